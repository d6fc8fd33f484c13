// The named-settings command and the move of the project backups when their
// folder changes.

#include "commands/globalcommands.h"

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
    QStringList failed;
    if (!QDir().mkpath(toFolder)) {
        qCWarning(lcCmdImpl) << "the backup folder" << toFolder << "could not be made; the backups stay in"
                             << fromFolder;
        return names;
    }
    const QDir to(toFolder);
    for (const QString& name : names) {
        if (!QFile::copy(from.filePath(name), to.filePath(name)))
            failed << name;
    }
    if (!failed.isEmpty()) {
        qCWarning(lcCmdImpl) << "backups not copied to" << toFolder << ":" << failed
                             << "; every backup stays in" << fromFolder;
        return failed;
    }
    for (const QString& name : names) {
        if (!QFile::remove(from.filePath(name)))
            failed << name;
    }
    if (!failed.isEmpty())
        qCWarning(lcCmdImpl) << "backups copied to" << toFolder << "but not removed from" << fromFolder << ":"
                             << failed;
    return failed;
}

// ---- SysSetting ------------------------------------------------------------------

SysSetting::SysSetting(const QVariantMap& settings) : m_settings(settings)
{
    VDataPack::packArgs(m_arguments, settings);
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
    // A peer never chooses this host's folders, so the backups move only for a local change.
    if (local && m_settings.contains(kBackupPath))
        moveBackupFiles(config->getString(kBackupPath), m_settings.value(kBackupPath).toString());
    QStringList rejected;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        if (!local && !peerMayChangeSetting(it.key())) {
            rejected << it.key();
            continue;
        }
        config->setValue(it.key(), it.value());
        m_applied << it.key();
    }
    if (!rejected.isEmpty())
        qCWarning(lcCmdImpl) << "settings received from a LAN peer and not taken:" << rejected;
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, Any(m_applied), true);
}

}  // namespace CmdImpl::GlobalCtrl
