/*
 * Sets up the single project manager and keeps its path, its installed callbacks, the coding of
 * saved item states and the crash-recovery list. installProjectManager makes the object and
 * registers lambdas that ask it again on each run, so they follow later changes of path or
 * transform. On saving, item states go from a bus message into a map, then into bytes and Base64
 * text; loading takes the reverse way and posts the decoded map. The recovery list is read once in
 * the constructor and afterwards lives in m_backupList, which writeBackupList stores as a whole.
 */
#include "model/projectmanager.h"

#include "core/appfolders.h"
#include "core/statemapstream.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediainfo.h"
#include "media/mediaitembase.h"
#include "model/modelinstall.h"
#include "model/projectbackup.h"
#include "model/videorecordmanager.h"

#include <atomic>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <optional>

namespace {

// Braces and lower case give the guids made here one fixed spelling.
QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toLower(); }

}  // namespace

// The document exists from start-up on, so the save and open commands find it.
void installProjectManager()
{
    VProjectManager* manager = VProjectManager::instance();
    VVideoRecordManager::instance();
    // Media items save their file paths through the transform of the save in progress.
    VMediaItemBase::setMediaPathTransform([manager](QString& path, QString& referPath) {
        // Both strings are rewritten in place, and each passes through the same transform.
        manager->applyPathTransform(path);
        manager->applyPathTransform(referPath);
    });
    // Saved "_" paths are relative to the folder of the open project file.
    setProjectFolderProvider([manager] {
        // The path is fetched each time the provider runs, so a later setProjectPath needs no new
        // registration. An empty result stands for "no project path".
        const QString path = manager->projectPath();
        return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    });
}

namespace {
// Constant-initialised, so it can already be read while other namespace-scope objects are being
// constructed.
std::atomic<bool> g_projectManagerMade{false};
}  // namespace

// The static local runs the lambda once, on the first call. Its result is a plain pointer that
// nothing here deletes, so pointers captured elsewhere, as in installProjectManager, stay usable
// until the process ends.
VProjectManager* VProjectManager::instance()
{
    static VProjectManager* manager = [] {
        auto* made = new VProjectManager;
        // Set only after the constructor has returned: exists() still answers false while the
        // object is being built. The release store pairs with the acquire load in exists().
        g_projectManagerMade.store(true, std::memory_order_release);
        return made;
    }();
    return manager;
}

// The timer is created and connected but not started here. As a child of this object it needs no
// delete of its own.
VProjectManager::VProjectManager() : m_backupTimer(new QTimer(this))
{
    connect(m_backupTimer, &QTimer::timeout, this, &VProjectManager::autoBackup);
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : {int(MsgId::SettingsApplied), int(MsgId::ProjectCloseStarted), int(MsgId::ProjectOpened),
                   int(MsgId::ProjectClosing)})
        bus->subscribe(this, id);
    // A damaged list does not stop start-up: it is logged, and the manager goes on with the empty
    // list that readBackupList leaves behind.
    if (QFile::exists(backupListPath()) && !readBackupList())
        qWarning() << "VProjectManager: the crash-recovery list" << backupListPath() << "is damaged and was not used";
}

VProjectManager::~VProjectManager() { VMsgEngine::instance()->unsubscribeAll(this); }

// Replaces the whole set, so a callback left empty in the argument unsets one installed earlier.
// To change a single entry, take services(), alter the copy and set it again.
void VProjectManager::setServices(VProjectManagerServices services) { m_services = std::move(services); }

VProjectManagerServices VProjectManager::services() const { return m_services; }

void VProjectManager::setCommands(VProjectCommands commands) { m_commands = std::move(commands); }

VProjectCommands VProjectManager::commands() const { return m_commands; }

// Changes the project path and the backup path together. It creates no project file and does not
// touch m_open, m_guid or m_lastSavedPack.
void VProjectManager::setProjectPath(const QString& path)
{
    // Nothing is written at the new backup path yet: the next backup writes
    // it, whatever was written at the one before.
    m_lastBackupPack = VDataPack(std::shared_ptr<_Package>());
    if (path.isEmpty()) {
        m_projectPath.clear();
        m_backupPath.clear();
        return;
    }
    const QString folder = usableBackupFolder(VConfiger::instance()->getString(QStringLiteral("AutoBackupPath")));
    // The path is kept exactly as given; the separators are changed only in the copy used below to
    // find the file name.
    m_projectPath = path;
    // The copy has the project extension once, whatever the project file's name ends in.
    const QString suffix = QStringLiteral(".orv");
    // With "D:\shows\a.ORV" the slashes are turned first, so that fileName() gives "a.ORV" on a
    // platform that does not split at backslashes too. The extension is cut whatever its case,
    // leaving "a", and the copy is named folder, "/", guid, "a.orv".
    QString name = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        name.chop(suffix.size());
    // The new guid keeps backups of equally named projects from different folders apart. It also
    // means that setting the same path twice gives two different backup names.
    m_backupPath = folder + QLatin1Char('/') + newGuid() + name + suffix;
}

// ---- the project pack ----------------------------------------------------------------

QByteArray VProjectManager::encodeVariantMap(const QMap<QString, QVariant>& map)
{
    // Skipped entries do not make the save fail: the remaining states are still encoded, and the
    // warning lists the names left out.
    QStringList skipped;
    const QByteArray bytes = encodeStateMap(map, &skipped);
    if (!skipped.isEmpty())
        qWarning() << "VProjectManager: saved item states must be byte arrays; the states of" << skipped
                   << "were not saved";
    return bytes;
}

bool VProjectManager::decodeVariantMap(const QByteArray& bytes, QMap<QString, QVariant>& map, QString* error)
{
    return decodeStateMap(bytes, map, error);
}

QString VProjectManager::gatherSerialization()
{
    // Listeners get the address of this local map, and it is encoded right after the call. They
    // must therefore fill it before the post returns and must not keep the pointer.
    QMap<QString, QVariant> map;
    VMsgEngine::instance()->postDataFiltered(this, MsgId::SerializationOut, &map, false);
    return QString::fromLatin1(encodeVariantMap(map).toBase64());
}

bool VProjectManager::readSerialization(const VDataPack& node, QMap<QString, QVariant>& map, QString* error)
{
    // Undoes gatherSerialization. Base64 is plain ASCII, so passing through Latin-1 loses nothing.
    const QByteArray bytes = QByteArray::fromBase64(node.attribute(QStringLiteral("data")).toString().toLatin1());
    // A node without data (an empty map was never written as nothing) holds no states.
    if (bytes.isEmpty()) {
        map.clear();
        return true;
    }
    return decodeVariantMap(bytes, map, error);
}

bool VProjectManager::applySerialization(const VDataPack& node)
{
    QMap<QString, QVariant> map;
    QString error;
    // Decoding is finished before anything is posted, so listeners never get a map from data that
    // failed to decode.
    if (!readSerialization(node, map, &error)) {
        qWarning().noquote() << "VProjectManager:" << error << "- the items' saved states were not restored";
        return false;
    }
    VMsgEngine::instance()->postDataFiltered(this, MsgId::SerializationIn, &map, false);
    return true;
}

// ---- the crash-recovery list ---------------------------------------------------------

QString VProjectManager::backupListPath()
{
    // Asking for the path also creates the folder, so both the reader and the writer can use the
    // result directly.
    const QString folder = backupDir();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/backup.dat");
}

bool VProjectManager::readBackupList()
{
    // Cleared first, so every failing return below leaves an empty list instead of the previous
    // entries.
    m_backupList.clear();
    QFile file(backupListPath());
    // A failed open counts as success only when there is no file; one that exists but cannot be
    // opened gives false.
    if (!file.open(QIODevice::ReadOnly))
        return !file.exists();
    QDataStream stream(&file);
    // Read into a local map and copied over only when the stream ended well, so a truncated file
    // cannot leave half a list in the member.
    QMap<QString, QString> list;
    stream >> list;
    if (stream.status() != QDataStream::Ok)
        return false;
    m_backupList = list;
    return true;
}

bool VProjectManager::writeBackupList(QString* error)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << m_backupList;
    }
    const QString path = backupListPath();
    return writeFileAtomically(path, temporaryPath(path), bytes, error);
}

bool VProjectManager::exists()
{
    return g_projectManagerMade.load(std::memory_order_acquire);
}

// The hooks above, in the hook ledger.
namespace {

// The function returns no value until the manager exists, so querying the hooks does not create it
// as a side effect. A callback added to VProjectManagerServices needs its own entry here to be
// listed.
const VHookGroup kModelProjectManagerHooks(
    "model.projectManager",
    []() -> std::optional<VProjectManagerServices> {
        if (!VProjectManager::exists())
            return std::nullopt;
        return VProjectManager::instance()->services();
    },
    OST_HOOK(VProjectManagerServices, saveMonitorLayout),
    OST_HOOK(VProjectManagerServices, loadMonitorLayout),
    OST_HOOK(VProjectManagerServices, saveScheduledTasks),
    OST_HOOK(VProjectManagerServices, loadScheduledTasks),
    OST_HOOK(VProjectManagerServices, clearMonitors),
    OST_HOOK(VProjectManagerServices, setVolume),
    OST_HOOK(VProjectManagerServices, setMute),
    OST_HOOK(VProjectManagerServices, blackScreen),
    OST_HOOK(VProjectManagerServices, setWorkMode),
    OST_HOOK(VProjectManagerServices, createDefaultMonitors),
    OST_HOOK(VProjectManagerServices, loadDemoMedia),
    OST_HOOK(VProjectManagerServices, loadCardsFromDevice),
    OST_HOOK(VProjectManagerServices, waitPeersReady),
    OST_HOOK(VProjectManagerServices, sysSetting),
    OST_HOOK(VProjectManagerServices, hasLanClient),
    OST_HOOK(VProjectManagerServices, cancelClientTransfer),
    OST_HOOK(VProjectManagerServices, queryClientMedias),
    OST_HOOK(VProjectManagerServices, startClientTransfer));

// Works like the group above, but for the commands; the result is again a copy of the current set.
const VHookGroup kModelProjectCommandsHooks(
    "model.projectCommands",
    []() -> std::optional<VProjectCommands> {
        if (!VProjectManager::exists())
            return std::nullopt;
        return VProjectManager::instance()->commands();
    },
    OST_HOOK(VProjectCommands, create),
    OST_HOOK(VProjectCommands, open),
    OST_HOOK(VProjectCommands, close),
    OST_HOOK(VProjectCommands, save),
    OST_HOOK(VProjectCommands, synchronize),
    OST_HOOK(VProjectCommands, update));

}  // namespace
