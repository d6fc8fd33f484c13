// Opens a project and saves it again and again with a changed pack, saying on
// its standard output when each save starts ("saving N") and ends ("saved N"),
// until it is killed. Before the first save it makes one automatic backup, so
// that the project stands in the crash-recovery list as not closed.
//
// Arguments: project path, application name (the backup folder of the test
// that runs it lies under that name).
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "tests/model/helpers/killsavepack.h"
#include "tests/floorregistrations.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    installTestRegistrations();
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s project-path application-name\n", argv[0]);
        return 2;
    }
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
    const QString project = QString::fromLocal8Bit(argv[1]);

    VProjectManager* manager = VProjectManager::instance();
    VProjectCommands commands;
    commands.save = [manager](const QString& path, const VDataPack& pack) { manager->writeProjectFile(path, pack); };
    manager->setCommands(commands);
    VConfiger::instance()->setValue(QStringLiteral("AutoBackupPath"), QString());
    manager->setProjectPath(project);
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    if (!manager->isProjectOpen()) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }
    manager->setLastSavedPack(killSavePack(0));
    manager->autoBackup();
    std::printf("backed-up %s\n", qPrintable(manager->backupPath()));
    std::fflush(stdout);
    for (int generation = 1;; ++generation) {
        std::printf("saving %d\n", generation);
        std::fflush(stdout);
        manager->saveProject(QString(), true, true, killSavePack(generation));
        std::printf("saved %d\n", generation);
        std::fflush(stdout);
    }
}
