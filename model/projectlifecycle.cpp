// Opening, applying, saving, creating and closing projects; the media path
// transforms of a save; the backup timer and the manager's bus handler.
#include "model/projectmanager.h"

#include "core/configer.h"
#include "core/configloader.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/thumbnails.h"
#include "model/programmanager.h"
#include "model/projectupgrade.h"
#include "model/videorecordmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <utility>

namespace {

constexpr int kProjectChildren = 7;

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toLower(); }

// Project paths may come with either separator; this platform's file
// functions take "/".
QString slashed(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

}  // namespace

void VProjectManager::noteUnset(const char* what)
{
    static QSet<QByteArray> said;
    if (said.contains(what))
        return;
    said.insert(what);
    qWarning() << "VProjectManager: nothing provides" << what << "yet; that step is left out";
}

void VProjectManager::logProjectAct(const char* text, const QString& path)
{
    constexpr int kProjectModule = 2;
    VLogMsgManage::instance()->logInfo(
        kProjectModule, QCoreApplication::translate("VProjectManager", text).arg(QDir::toNativeSeparators(slashed(path))));
}

bool VProjectManager::sameProjectPath(const QString& a, const QString& b)
{
    return !a.isEmpty() && slashed(a) == slashed(b);
}

// ---- opening ---------------------------------------------------------------------------

bool VProjectManager::openProject(const QString& path, bool startup)
{
    if (path.isEmpty())
        return false;
    const QString file = slashed(path);
    if (sameProjectPath(file, m_projectPath))
        return false;
    checkCrashRecovery(file);
    const std::shared_ptr<VProjectData> data = VProjectUpgrade::instance()->loadAndUpgrade(file);
    if (!data)
        return false;
    if (!m_commands.open) {
        noteUnset("the open-project command");
        return false;
    }
    m_commands.open(file, data->project, QMap<QString, QImage>(data->thumbnails), startup);
    return true;
}

QString VProjectManager::checkProjectPack(const VDataPack& pack)
{
    // Every part is taken by its position; a pack without all of them (a file
    // always has them, the upgrade refuses others) is not applied in part.
    if (!pack.isValid() || pack.childCount() < kProjectChildren)
        return QStringLiteral("the project has %1 of its %2 parts")
            .arg(pack.isValid() ? pack.childCount() : 0)
            .arg(kProjectChildren);
    // A library node that is refused would open the project without its
    // files, and the next save would write it without them.
    const QString library = VMediaManager::checkMedialibs(pack.childAt(2));
    if (!library.isEmpty())
        return QStringLiteral("its media library is refused: %1").arg(library);
    QMap<QString, QVariant> states;
    QString error;
    if (!readSerialization(pack.childAt(6), states, &error))
        return error;
    return QString();
}

bool VProjectManager::applyProjectPack(const VDataPack& pack, const QMap<QString, QImage>& thumbnails, bool startup)
{
    // Everything that can refuse the project is checked before any part is
    // applied: a project is opened whole or not at all.
    QString problem = checkProjectPack(pack);
    if (problem.isEmpty())
        problem = VMediaManager::instance()->checkLoad(pack.childAt(2), startup);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VProjectManager: the project was not loaded:" << problem;
        return false;
    }
    m_lastSavedPack = pack;
    m_thumbnails = thumbnails;
    const QString guid = pack.attribute(QStringLiteral("guid")).toString();
    m_guid = guid.isEmpty() ? newGuid() : guid;

    const int volume = pack.attribute(QStringLiteral("volume"), 0).toInt();
    if (m_services.setVolume)
        m_services.setVolume(volume);
    else
        noteUnset("the volume command");
    const bool mute = pack.attribute(QStringLiteral("mute")).toBool();
    if (m_services.setMute)
        m_services.setMute(mute);
    else
        noteUnset("the mute command");
    const bool black = pack.attribute(QStringLiteral("black")).toBool();

    loadMonitorLayout(pack.childAt(0), startup);
    VMsgEngine* bus = VMsgEngine::instance();
    if (!startup)
        bus->postMessage(MsgId::MediaLibraryLoadStarted, false);
    if (!VMediaManager::instance()->loadMedialibs(pack.childAt(2), startup, nullptr))
        qWarning() << "VProjectManager: the media library of the project was refused after it was checked";
    VMediaManager::instance()->loadPrePlans(pack.childAt(3));
    if (!startup)
        bus->postMessage(MsgId::MediaLibraryLoaded, false);
    VProgramManager::instance()->loadFromPack(pack.childAt(1), startup);
    // The scheduled tasks of the file do not run at a start-up load.
    if (!startup)
        loadScheduledTasks(pack.childAt(4));
    VVideoRecordManager::instance()->loadFromPack(pack.childAt(5));
    applySerialization(pack.childAt(6));
    if (startup) {
        if (m_services.blackScreen)
            m_services.blackScreen(black);
        else
            noteUnset("the black screen command");
    }
    return true;
}

// ---- saving ----------------------------------------------------------------------------

void VProjectManager::applyPathTransform(QString& path) const
{
    if (m_pathTransform)
        m_pathTransform(path);
}

void VProjectManager::setPathTransform(std::function<void(QString&)> transform)
{
    m_pathTransform = std::move(transform);
}

QString VProjectManager::exportMirrorPath(const QString& mediaPath)
{
    QString mirrored = mediaPath;
    if (!mirrored.startsWith(QLatin1Char('_'))) {
        mirrored.remove(QLatin1Char(':'));
        mirrored.prepend(QLatin1Char('_'));
    }
    mirrored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    mirrored = QDir::cleanPath(mirrored);
    // Only a name below the export folder names a copy inside it.
    if (mirrored == QLatin1String(".") || mirrored == QLatin1String("..")
        || mirrored.startsWith(QLatin1String("../")) || mirrored.startsWith(QLatin1Char('/')))
        return QString();
    return mirrored;
}

void VProjectManager::toRelativePath(QString& path)
{
    path = exportMirrorPath(path);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

std::function<void(QString&)> VProjectManager::absolutePathTransform(const QString& target)
{
    const QString project = slashed(target);
    return [project](QString& path) {
        if (!path.startsWith(QLatin1Char('_')))
            return;
        const QString folder = QDir::currentPath();
        const bool inside = project.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
        if (inside) {
            // Stays relative to the project folder, in the file's own form.
            path.replace(QLatin1Char('/'), QLatin1Char('\\'));
            return;
        }
        // An absolute path in this platform's form, which the loader opens as it stands.
        path = QDir(folder).filePath(slashed(path));
    };
}

bool VProjectManager::saveProject(const QString& path, bool resolve, bool allMedia, const VDataPack& pack)
{
    m_lastSaveError.clear();
    if (!m_open)
        return false;
    const QString target = path.isEmpty() ? m_projectPath : path;
    // A project that has no file yet has nowhere to be saved: nothing failed
    // that the operator could mend, so no box is shown.
    if (target.isEmpty()) {
        qWarning() << "VProjectManager: the open project has no file to save to";
        return false;
    }
    setPathTransform(resolve ? absolutePathTransform(target) : std::function<void(QString&)>(&toRelativePath));
    VConfiger::instance()->setValue(QStringLiteral("RT_OnlySaveUsedMedia"), !allMedia);
    // On every way out, skipped or not.
    const auto restore = qScopeGuard([this] {
        VConfiger::instance()->setValue(QStringLiteral("RT_OnlySaveUsedMedia"), false);
        setPathTransform({});
    });

    // Without the command nothing is written, so nothing counts as saved either.
    if (!m_commands.save) {
        noteUnset("the save-project command");
        return false;
    }
    const VDataPack project = pack.isValid() ? pack : buildProjectPack(false);
    if (sameProjectPath(target, m_projectPath)) {
        if (project == m_lastSavedPack)
            return false;
        m_lastSavedPack = project;
    } else if (sameProjectPath(target, m_backupPath)) {
        if (project == m_lastBackupPack)
            return false;
        m_lastBackupPack = project;
    }
    m_commands.save(target, project);
    if (!m_lastSaveError.isEmpty()) {
        tellSaveFailure(target);
        return false;
    }
    if (sameProjectPath(target, m_backupPath))
        m_backupFailureTold = false;
    // The operator's saves, not the automatic backups or the export copies.
    if (sameProjectPath(target, m_projectPath))
        logProjectAct("保存工程：%1", target);

    QList<VMediaItemBase*> items;
    VMediaManager::instance()->allMediaItems(items);
    VThumbnailManager::instance()->makeProjectThumbnail(target, items);
    return true;
}

// ---- new, close, recent ----------------------------------------------------------------

void VProjectManager::newProject(const QString& path)
{
    // The open project is saved under its own guid before the new one takes over.
    const QString guid = newGuid();
    if (m_open) {
        saveProject();
        closeProjectCommand();
    }
    m_guid = guid;
    setProjectPath(slashed(path));
    VMsgEngine::instance()->postMessage(MsgId::ProjectClosing, false);
    VMsgEngine::instance()->postMessage(MsgId::NewProjectSetUp, false);
}

void VProjectManager::closeProject()
{
    if (!m_open)
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    if (!m_projectPath.isEmpty())
        logProjectAct("关闭工程：%1", m_projectPath);
    bus->postData(MsgId::ProjectCloseStarted, nullptr, false);
    VProgramManager::instance()->clearAll();
    VMediaManager::instance()->clear();
    if (m_services.clearMonitors)
        m_services.clearMonitors();
    else
        noteUnset("the display and processor screen clear");
    bus->postData(MsgId::ProjectLoadFinished, nullptr, false);
    setProjectPath(QString());
    m_thumbnails.clear();
}

bool VProjectManager::createProjectCommand(const QString& path)
{
    if (m_commands.create)
        m_commands.create(slashed(path));
    else
        noteUnset("the create-project command");
    return true;
}

void VProjectManager::closeProjectCommand()
{
    if (m_commands.close)
        m_commands.close();
    else
        noteUnset("the close-project command");
}

void VProjectManager::addToRecentProjects()
{
    if (m_projectPath.isEmpty())
        return;
    RecentProject entry;
    entry.name = QFileInfo(m_projectPath).fileName();
    entry.path = m_projectPath;
    entry.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    VConfigLoader::instance()->addProject(entry);
}

// ---- the backup timer and the bus ------------------------------------------------------

void VProjectManager::setAutoBackupTimer(bool on)
{
    VConfiger* settings = VConfiger::instance();
    if (!settings->getBool(QStringLiteral("AutoBackup")))
        return;
    if (on)
        m_backupTimer->start(qMax(1, settings->getInt(QStringLiteral("AutoBackupInterval"))) * 60000);
    else
        m_backupTimer->stop();
}

void VProjectManager::customEvent(QEvent* event)
{
    event->accept();
    VConfiger* settings = VConfiger::instance();
    switch (int(event->type())) {
    case MsgId::SettingsApplied: {
        QStringList names;
        try {
            names = VMsgEngine::anyData(MsgId::SettingsApplied, event);
        } catch (const Any::bad_cast_exception&) {
            return;
        }
        if (!names.contains(QStringLiteral("AutoBackup")) && !names.contains(QStringLiteral("AutoBackupInterval")))
            return;
        if (settings->getBool(QStringLiteral("AutoBackup")))
            m_backupTimer->start(qMax(1, settings->getInt(QStringLiteral("AutoBackupInterval"))) * 60000);
        else
            m_backupTimer->stop();
        return;
    }
    case MsgId::ProjectClosing:
    case MsgId::ProjectOpened:
        setAutoBackupTimer(true);
        m_open = true;
        return;
    case MsgId::ProjectCloseStarted: {
        m_open = false;
        m_backupTimer->stop();
        // Changes kept at the backup copy for a close no one was asked about
        // stay offered to the next open.
        if (std::exchange(m_keepRecoveryEntry, false))
            return;
        // A project closed normally needs no recovery.
        m_backupList.remove(m_projectPath);
        QString error;
        if (!writeBackupList(&error))
            qWarning() << "VProjectManager: the crash-recovery list was not written:" << error;
        return;
    }
    default:
        return;
    }
}
