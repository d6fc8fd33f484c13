// The named-settings command and the move of the project backups when their
// folder changes.

#include "commands/globalcommands.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace CmdImpl::GlobalCtrl {

namespace {

const QString kBackupPath = QStringLiteral("AutoBackupPath");
const QString kProjectSuffix = QStringLiteral(".orv");

// The settings of the show that a LAN master hands to its backup: what the
// settings dialog, the backup synchronisation, the free layout and the central
// control change. Folders, addresses, identity, password, device role and the
// machine's own engine set-up are not among them.
const QSet<QString>& peerSettings()
{
    static const QSet<QString> names{
        QStringLiteral("AudioMode"),
        QStringLiteral("AutoBackup"),
        QStringLiteral("AutoBackupInterval"),
        QStringLiteral("AutoCachePreplan"),
        QStringLiteral("AutoLoadProject"),
        QStringLiteral("BlackForbidEdit"),
        QStringLiteral("BlackNoAudio"),
        QStringLiteral("CanvasEditMode"),
        QStringLiteral("ChangeLayout"),
        QStringLiteral("ImageOptimize"),
        QStringLiteral("KeepSubtileTopLevel"),
        QStringLiteral("Language"),
        QStringLiteral("MediaThumbSize"),
        QStringLiteral("OfficeUltraTurning"),
        QStringLiteral("OutputSlogan"),
        QStringLiteral("PPTImageMode"),
        QStringLiteral("PrePlanLinkAgeEnable"),
        QStringLiteral("ProgramOutputMode"),
        QStringLiteral("ProgramSync"),
        QStringLiteral("ProgressCountdown"),
        QStringLiteral("ReplaceCopyPlayModeEndMode"),
        QStringLiteral("SwitchEffLen"),
        QStringLiteral("SwtichEffType"),
        QStringLiteral("SyncCommandEnable"),
        QStringLiteral("WindowLayout"),
        QStringLiteral("enableQuvMode"),
    };
    return names;
}

bool sameFolder(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

}  // namespace

bool peerMayChangeSetting(const QString& name)
{
    return peerSettings().contains(name) && VConfiger::instance()->canSync(name);
}

QStringList moveBackupFiles(const QString& fromFolder, const QString& toFolder)
{
    if (fromFolder.isEmpty() || toFolder.isEmpty() || sameFolder(fromFolder, toFolder))
        return {};
    const QDir from(fromFolder);
    if (!from.exists())
        return {};
    QStringList names;
    for (const QFileInfo& entry : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Regular files only (no links, no devices) with exactly the project suffix.
        if (entry.isSymLink() || !entry.isFile() || !entry.fileName().endsWith(kProjectSuffix) ||
            entry.fileName() == kProjectSuffix)
            continue;
        names << entry.fileName();
    }
    if (names.isEmpty())
        return {};
    if (!folderTakesFiles(toFolder)) {
        qCWarning(lcCmdImpl) << "the backup folder" << toFolder << "does not exist or cannot be written; the backups"
                             << "stay in" << fromFolder;
        return names;
    }
    // Each backup is copied, the copy's size checked, and only then is the
    // original deleted; a backup of the same name in the new folder is left
    // alone, and so is its original.
    const QDir to(toFolder);
    QStringList failed;
    for (const QString& name : names) {
        const QString source = from.filePath(name);
        const QString target = to.filePath(name);
        if (QFileInfo::exists(target) || !QFile::copy(source, target)) {
            failed << name;
            continue;
        }
        if (QFileInfo(target).size() != QFileInfo(source).size()) {
            QFile::remove(target);
            failed << name;
            continue;
        }
        // A copy from the program's own data is the user's alone; in the operator's folder it is as the rest.
        giveOperatorsMode(target);
        if (!QFile::remove(source))
            qCWarning(lcCmdImpl) << "the backup" << name << "was copied to" << toFolder << "but not removed from"
                                 << fromFolder;
    }
    if (!failed.isEmpty())
        qCWarning(lcCmdImpl) << "backups not moved to" << toFolder << ":" << failed << "; they stay in" << fromFolder;
    return failed;
}

// ---- SysSetting ------------------------------------------------------------------

SysSetting::SysSetting(const QVariantMap& settings) : m_settings(settings)
{
    // The arguments are what LAN peers receive: settings that are never
    // synchronised (passwords, secrets, this machine's own set-up) stay out
    // of them, while this run still applies every one.
    QVariantMap shared;
    VConfiger* config = VConfiger::instance();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        if (config->canSync(it.key()))
            shared.insert(it.key(), it.value());
    VDataPack::packArgs(m_arguments, shared);
}

SysSetting::SysSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_settings);
}

void SysSetting::redo()
{
    m_applied.clear();
    if (m_settings.isEmpty())
        return;
    VConfiger* config = VConfiger::instance();
    const bool local = isLocal();
    // A peer never chooses this host's folders, so the backups move only for
    // a local change, and only into a folder that can take them: otherwise the
    // folder setting stays as it is, with the backups.
    bool keepBackupFolder = false;
    if (local && m_settings.contains(kBackupPath)) {
        const QString folder = m_settings.value(kBackupPath).toString();
        keepBackupFolder = !folderTakesFiles(folder);
        if (keepBackupFolder)
            qCWarning(lcCmdImpl) << "the backup folder" << folder << "does not exist or cannot be written; the"
                                 << "backups stay in" << config->getString(kBackupPath);
        else
            moveBackupFiles(config->getString(kBackupPath), folder);
    }
    QStringList rejected;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        if (keepBackupFolder && it.key() == kBackupPath)
            continue;
        if (!local && !peerMayChangeSetting(it.key())) {
            rejected << it.key();
            continue;
        }
        config->setValue(it.key(), it.value());
        m_applied << it.key();
    }
    if (!rejected.isEmpty())
        qCWarning(lcCmdImpl) << "settings received from a LAN peer and not taken:" << rejected;
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, m_applied, true);
}

}  // namespace CmdImpl::GlobalCtrl
