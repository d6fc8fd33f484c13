/*
 * Resolves the program's folders, creating most of them on demand, and wraps the platform calls
 * for permissions and displays. The permission helpers ask isInsideAppData first and leave the
 * program's own tree out of the usual modes. The remaining functions pick translation files, post
 * a project from the command line to the message bus and provide the branding singleton.
 */
#include "core/appfolders.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/startuptables.h"
#include "platform/display.h"
#include "platform/filemodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <mutex>

namespace {

QString ensured(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString underAppData(const char* sub)
{
    // sub must begin with "/", as it is appended directly to the path. appDataPath makes the
    // parent first.
    return ensured(appDataPath() + sub);
}

}  // namespace

QString appDataPath()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString documentsPath()
{
    // The user's own folder, not the program's: made as the user's other programs make it.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo::exists(path))
        OstPlatform::makeUsualFolders(path);
    return path;
}

QString dumpDir() { return underAppData("/dump"); }
QString logDir() { return underAppData("/Log"); }
QString mediaCacheDir() { return underAppData("/mediaCache"); }
QString pictureCacheDir() { return underAppData("/KVPic"); }
QString backupDir() { return underAppData("/backup"); }

QString appDirPath()
{
    // applicationDirPath needs an application object; before one exists the Linux link to the
    // running executable gives the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

bool isInsideAppData(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString base = QDir::cleanPath(QFileInfo(appDataPath()).absoluteFilePath());
    const QString candidate = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added "/" keeps siblings out: for a base "/a/data", "/a/data/Log" is inside but
    // "/a/data2" is not. Both paths are made absolute and cleaned above, so "." and ".." do not
    // disturb the comparison.
    return candidate == base || candidate.startsWith(base + "/");
}

bool makeAppDataPrivate()
{
    const QString folder = appDataPath();
    // Folders and files made from now on are private anyway; a tree that an
    // earlier run left open is closed once (its top folder tells).
    if ((QFileInfo(folder).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) == 0)
        return true;
    // Reached when the top folder grants something beyond the owner's bits: 0755 leads here, 0700
    // has already returned true.
    return OstPlatform::makeTreePrivate(folder);
}

bool giveOperatorsMode(const QString& path)
{
    // Inside the program's data nothing is changed and the answer is true; only a path outside it
    // gets the usual mode.
    return isInsideAppData(path) || OstPlatform::giveUsualMode(path);
}

bool makeOperatorsFolders(const QString& path)
{
    if (isInsideAppData(path))
        return QDir().mkpath(path);
    return OstPlatform::makeUsualFolders(path);
}

bool folderTakesFiles(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The X's are replaced to give a unique name, so no existing file is touched, and the probe is
    // removed when it goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

QStringList loadTranslations(int languageIndex)
{
    const QString dir = appDirPath();
    switch (languageIndex) {
    case 0:
        return {dir + "//translations//qt_zh_CN.qm", dir + "//translations//widgets.qm"};
    case 1:
        return {dir + "//Language//en//ostrevane_en.qm", dir + "//Language//en//vuilib_en.qm"};
    default:
        return {};
    }
}

QString languageName(int index)
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    return languageNames()[index];
}

int currentDisplayTopology()
{
    return OstPlatform::displayTopology();
}

bool runDisplaySwitch(const QString& parameters)
{
    if (!OstPlatform::switchDisplays(parameters))
        return false;
    // Let the desktop settle and the display change reach the program.
    QEventLoop loop;
    // The local loop blocks the caller but goes on delivering events, so other handlers may run
    // before this function returns.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

bool openProjectFromArguments(QStringList arguments)
{
    if (arguments.isEmpty())
        arguments = QCoreApplication::arguments();
    // Argument 0 is the program itself, so a list of one holds no project.
    if (arguments.size() < 2)
        return false;
    const QString argument = arguments.at(1);
    // True says only that there was an argument 1; without the ".orv" ending, in either case,
    // nothing is posted.
    if (!argument.endsWith(".orv", Qt::CaseInsensitive))
        return true;
    // The full path of an existing file; empty when it cannot be determined.
    const QFileInfo info(argument);
    // A file that does not exist is still posted, as an empty text.
    const QString longPath = info.exists() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
    VMsgEngine::instance()->postString(MsgId::OpenProjectFromCommandLine, nullptr, longPath.toLocal8Bit().toStdString(), true);
    return true;
}

VFileIniManager* VFileIniManager::instance()
{
    static std::once_flag once;
    // Made once even when several threads ask first, and kept until the process ends.
    static VFileIniManager* manager = nullptr;
    std::call_once(once, [] { manager = new VFileIniManager; });
    return manager;
}

QString VFileIniManager::value(const QString&, int) const
{
    return {};
}
