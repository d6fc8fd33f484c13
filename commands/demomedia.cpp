/*
 * Looks up the media files for the configured interface language and runs one add-file command
 * that puts them in media group 1. The data goes from the Language setting to a folder, then to a
 * filtered directory listing, then to parallel lists of paths and new guids. installDemoMedia only
 * stores a function pointer, so the folder is listed when the project manager calls it.
 */
#include "commands/demomedia.h"

#include "commands/mediacommands.h"
#include "core/appfolders.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"

#include <QDebug>
#include <QDir>

namespace CmdImpl::Media {

QString demoMediaFolder(int language)
{
    const char* name = language == 0 ? "zh_cn" : language == 1 ? "en" : "zh-cn";
    return QDir::cleanPath(appDirPath() + QStringLiteral("/Language/") + QLatin1String(name) +
                           QStringLiteral("/Demo"));
}

void loadDemoMedia()
{
    VConfiger* settings = VConfiger::instance();
    const QString folder = demoMediaFolder(settings->getInt(QStringLiteral("Language")));
    QStringList filters;
    // The pattern supplies the dot, so "mp4" becomes "*.mp4".
    for (int type : {1, 2, 4})
        for (const QString& extension : VMediaManager::extensionsOfType(type))
            filters << QStringLiteral("*.") + extension.trimmed();
    const QFileInfoList entries = QDir(folder).entryInfoList(filters, QDir::Files, QDir::Name);
    VMediaManager* media = VMediaManager::instance();
    VMediaGroup* group = media->getMediaGroup(1);
    // Leaves before the two started messages, which would otherwise go out without their finished
    // counterparts.
    if (!group)
        return;
    // An empty or absent folder is only logged; the command still runs with empty lists and the
    // finished messages still follow.
    if (entries.isEmpty())
        qInfo().noquote() << "demo media: none in" << folder;

    VMsgEngine* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::MediaBatchAddStarted, false);
    bus->postMessage(MsgId::MediaLibraryLoadStarted, false);
    QStringList paths;
    QStringList ids;
    // Both lists grow together, so ids[i] belongs to paths[i].
    for (const QFileInfo& entry : entries) {
        paths << entry.absoluteFilePath();
        ids << VSafeObjectRegistry::createGuid();
    }
    // The operator's file dialogs keep starting where the operator last took a file.
    const QString lastFolder = settings->getString(QStringLiteral("LastOpenDir"));
    auto add = std::make_shared<AddFile>(group->guid(), paths, ids);
    if (settings->getInt(QStringLiteral("OstrevaneDeviceRole")) == OstrevaneRole_Slave) {
        VCMD::runCommand(add);
    } else {
        add->setHostOnly(true);
        VCMD::VCommandManager::instance()->execute(add);
    }
    settings->setValue(QStringLiteral("LastOpenDir"), lastFolder);
    bus->postMessage(MsgId::MediaBatchAddFinished, false);
    bus->postMessage(MsgId::MediaLibraryLoaded, false);
}

void installDemoMedia()
{
    VProjectManager* projects = VProjectManager::instance();
    // Changes one entry in the current set and writes the set back, which keeps the hooks
    // installed by others.
    VProjectManagerServices services = projects->services();
    services.loadDemoMedia = &loadDemoMedia;
    projects->setServices(services);
}

namespace {

// A new project's redo asks the project manager for the demo media.

}  // namespace

}  // namespace CmdImpl::Media
