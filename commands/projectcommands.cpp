/*
 * Runs the project commands: creating, opening, closing and saving a project, copying it to a LAN
 * peer and sending the peer media. A command built here acts on the path it was given; Create,
 * Open and Save rebuilt from a received pack use this host's standby file instead. Synchronize
 * carries the project and its thumbnails, and on the receiving side stores them and runs a nested
 * Open. The work itself is done by the project, media and program managers and by optional hooks;
 * an unset hook is noted and its step skipped.
 */
#include "commands/projectcommands.h"

#include "commands/operationnotes.h"
#include "core/appfolders.h"
#include "core/configer.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/questionservice.h"
#include "media/mediamanager.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace CmdImpl::Project {

namespace {

// Open writes and reads its two flags under these names. A missing attribute reads as false, so a
// name changed on one side only would silently drop the flag.
const QString kSyncKey = QStringLiteral("__sync");
const QString kAutoOpenKey = QStringLiteral("__autoOpenProject");

// The project node itself travels as child 0 (not a copy), the thumbnails as child 1.
void packProject(VDataPack& arguments, const VDataPack& project, const QMap<QString, QImage>& thumbnails)
{
    arguments.appendChild(project);
    arguments.appendChild(packThumbnails(thumbnails));
}

// Must run before a command is built from the pack, as the constructors take children 0 and 1
// unchecked. Only the project has to be valid; an invalid thumbnail node just gives an empty map.
bool carriesProject(const VDataPack& pack, int type)
{
    if (pack.isValid() && pack.childCount() >= 2 && pack.childAt(0).isValid())
        return true;
    qCWarning(lcCmdImpl) << "command" << type << "refused: it carries no project and thumbnails";
    return false;
}

// Saves a received project to the standby file; the project manager writes
// it only while a project is open here.
void keepAtStandby(const VDataPack& project)
{
    VProjectManager::instance()->saveProject(standbyProjectPath(), true, true, project);
}

}  // namespace

// Creates the folder on each call, so a caller can write to the returned path at once.
QString standbyProjectPath()
{
    const QString folder = mediaCacheDir();
    QDir().mkpath(folder);
    // One fixed name, so whatever is kept at standby later goes to the same file as before.
    return folder + QStringLiteral("/standby") + QStringLiteral(".orv");
}

// The zeros packed here are child indexes. For one thumbnail "a", the node has argument 0 pointing
// to its child 0, the list; the list has one entry with the arguments ("a", 0), where 0 points to
// the entry's child holding the image.
VDataPack packThumbnails(const QMap<QString, QImage>& thumbnails)
{
    VDataPack node;
    VDataPack list;
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it) {
        VDataPack entry;
        VDataPack image;
        image.setImage(it.value());
        entry.appendChild(image);
        VDataPack::packArgs(entry, it.key(), 0);
        list.appendChild(entry);
    }
    node.appendChild(list);
    VDataPack::packArgs(node, 0);
    return node;
}

QMap<QString, QImage> unpackThumbnails(const VDataPack& node)
{
    QMap<QString, QImage> thumbnails;
    if (!node.isValid())
        return thumbnails;
    // Follows the index stored in the argument instead of assuming child 0, so it must stay in
    // step with packThumbnails.
    const VDataPack list = node.childAt(node.arg(0).toInt());
    if (!list.isValid())
        return thumbnails;
    for (int i = 0; i < list.childCount(); ++i) {
        const VDataPack entry = list.childAt(i);
        const QString key = entry.arg(0).toString();
        // An entry without a valid image still keeps its key, with a null QImage as the value.
        const VDataPack image = entry.childAt(entry.arg(1).toInt());
        // A repeated key keeps the last image.
        thumbnails.insert(key, image.isValid() ? image.image() : QImage());
    }
    return thumbnails;
}

// ---- Create ----------------------------------------------------------------------------

Create::Create(const QString& path) : m_path(path) { VDataPack::packArgs(m_arguments, path); }

// The sender's path stays in the pack but is not used: it belongs to the other host, so the new
// project goes to this host's standby file.
Create::Create(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath()) {}

// The order matters: the new project comes first, so the default groups and programs are made in
// it, and the save comes near the end, so the file contains them. Default monitors and demo media
// are made only on the host where the command started.
void Create::redo()
{
    VProjectManager* projects = VProjectManager::instance();
    const VProjectManagerServices services = projects->services();
    projects->newProject(m_path);
    VMediaManager::instance()->createDefaultGroups();
    VProgramManager::instance()->ensureDefaultPrograms();
    if (services.setWorkMode)
        services.setWorkMode(true, true);
    else
        VProjectManager::noteUnset("the work-mode command");
    if (isLocal()) {
        if (services.createDefaultMonitors)
            services.createDefaultMonitors(true);
        else
            VProjectManager::noteUnset("the default display ports");
        if (services.loadDemoMedia)
            services.loadDemoMedia();
        else
            VProjectManager::noteUnset("the demo media");
    }
    if (services.loadCardsFromDevice)
        services.loadCardsFromDevice();
    else
        VProjectManager::noteUnset("the processor's card model");
    VMsgEngine::instance()->postMessage(MsgId::MonitorsLoaded, false);
    if (isLocal())
        VProjectManager::logProjectAct("新建工程：%1", m_path);
    projects->saveProject();
    projects->addToRecentProjects();
    // Posted after the save, so listeners hear of the project once its file has been dealt with.
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
}

// ---- Open ------------------------------------------------------------------------------

Open::Open(const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails, bool autoOpen,
           bool sync)
    : m_path(path), m_project(project), m_thumbnails(thumbnails), m_sync(sync), m_autoOpen(autoOpen)
{
    // The path is not packed, only the project, the thumbnails and the two flags; a receiver takes
    // its standby path.
    packProject(m_arguments, m_project, m_thumbnails);
    m_arguments.setAttribute(kSyncKey, sync);
    m_arguments.setAttribute(kAutoOpenKey, autoOpen);
}

Open::Open(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath())
{
    m_project = m_arguments.childAt(0);
    m_thumbnails = unpackThumbnails(m_arguments.childAt(1));
    m_sync = m_arguments.attribute(kSyncKey, false).toBool();
    m_autoOpen = m_arguments.attribute(kAutoOpenKey, false).toBool();
}

// Gives back a null command for a pack without a project, so a malformed pack never reaches the
// constructor by this way.
VCMD::CommandPtr Open::create(VDataPack pack)
{
    if (!carriesProject(pack, Type))
        return {};
    return std::make_shared<Open>(std::move(pack));
}

void Open::redo()
{
    VProjectManager* projects = VProjectManager::instance();
    // A project that cannot be opened whole leaves the open one as it is.
    const QString problem = VProjectManager::checkProjectPack(m_project);
    if (!problem.isEmpty()) {
        qCWarning(lcCmdImpl).noquote() << "Open: the project for" << m_path << "was refused:" << problem;
        return;
    }
    // A peer's project is kept at the standby file first; the save runs
    // nested, so it goes no further.
    if (!isLocal())
        keepAtStandby(m_project);
    // Must follow both the check and the standby save: a refused project must not cost the open
    // one, and the standby file is written only while a project is still open.
    VCMD::runCommand(std::make_shared<Close>());
    // Set after the close, so the old project is closed under its own path; cleared again below if
    // loading fails.
    projects->setProjectPath(m_path);
    VMsgEngine::instance()->postMessage(MsgId::ProjectLoadStarted, false);
    VMediaManager::instance()->createDefaultGroups();
    // A project opened by itself (at start-up or as a peer's copy) is loaded
    // as at start-up: its black output is taken over, its scheduled tasks wait.
    if (!projects->applyProjectPack(m_project, m_thumbnails, m_sync || m_autoOpen)) {
        // Nothing of it was applied: no project is open, none is reported opened.
        qCWarning(lcCmdImpl) << "Open: the project for" << m_path << "was not loaded";
        projects->setProjectPath(QString());
        // Closes the phase that ProjectLoadStarted announced above, so listeners are not left
        // waiting after a failed load.
        VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
        return;
    }
    VProgramManager* programs = VProgramManager::instance();
    const QList<VProgramItem*> outputs = programs->outputCanvasPrograms();
    // Only the host where the open was started waits for the peers, and it does so before
    // ProjectOpened is posted and before any playback begins.
    if (isLocal()) {
        QStringList guids;
        for (VProgramItem* program : outputs)
            guids << program->guid();
        const VProjectManagerServices services = projects->services();
        if (services.waitPeersReady) {
            services.waitPeersReady(0, guids, 20000, true);
            services.waitPeersReady(0, guids, 5000, false);
        } else {
            VProjectManager::noteUnset("the wait for the LAN peers");
        }
    }
    VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    // The operator's open here (a peer's copy is told by the LAN link's line).
    if (isLocal() && !m_sync)
        VProjectManager::logProjectAct("打开工程：%1", m_path);
    // Playback starts only for an unattended open that is not a peer's copy: autoOpen true with
    // sync false plays, while Synchronize passes true for both and stays silent.
    if (!m_sync && m_autoOpen) {
        const int role = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
        // The last argument is false only on a host configured as slave.
        programs->playControl(true, PlayCommandPlay, 2, false, false, role != OstrevaneRole_Slave);
    }
    projects->addToRecentProjects();
}

// ---- Close -----------------------------------------------------------------------------

void Close::redo()
{
    // A close that came from a peer leaves the project here open.
    if (isLocal())
        VProjectManager::instance()->closeProject();
}

// ---- Save ------------------------------------------------------------------------------

Save::Save(const QString& path, const VDataPack& project) : m_path(path), m_project(project)
{
    // Only the path is sent, not the project.
    VDataPack::packArgs(m_arguments, path);
}

// The project is built here and not in redo(), so it holds this host's state at the moment the
// command is rebuilt.
Save::Save(VDataPack pack) : VCommand(std::move(pack)), m_path(standbyProjectPath())
{
    // The received pack carries no project: this host's own goes to its standby file.
    m_project = VProjectManager::instance()->buildProjectPack(false);
}

void Save::redo()
{
    QString error;
    // The result is kept in m_written, so the outcome can still be told after redo() has returned.
    m_written = VProjectManager::instance()->writeProjectFile(m_path, m_project, &error);
    if (!m_written)
        qCWarning(lcCmdImpl) << "Save:" << error;
}

// ---- Synchronize -----------------------------------------------------------------------

Synchronize::Synchronize()
{
    // Project and thumbnails are captured when the command is built; changes made between that and
    // its sending are not included.
    VProjectManager* projects = VProjectManager::instance();
    m_project = projects->buildProjectPack(true);
    m_thumbnails = projects->thumbnailMap();
    packProject(m_arguments, m_project, m_thumbnails);
}

Synchronize::Synchronize(VDataPack pack) : VCommand(std::move(pack))
{
    m_project = m_arguments.childAt(0);
    m_thumbnails = unpackThumbnails(m_arguments.childAt(1));
}

VCMD::CommandPtr Synchronize::create(VDataPack pack)
{
    if (!carriesProject(pack, Type))
        return {};
    return std::make_shared<Synchronize>(std::move(pack));
}

void Synchronize::redo()
{
    // The sending host already has this project open, so for it the command is only the carrier of
    // the pack.
    if (isLocal())
        return;
    // Kept at the standby file, then opened from there without playback;
    // both run nested, so neither goes further.
    keepAtStandby(m_project);
    // The two flags work together: autoOpen or sync makes Open load as at start-up, and sync alone
    // keeps it from starting playback.
    VCMD::runCommand(std::make_shared<Open>(standbyProjectPath(), m_project, m_thumbnails, true, true));
}

// ---- Update ----------------------------------------------------------------------------

Update::Update() : VCommand(VProjectManager::instance()->buildProjectPack(false)) {}

void Update::redo()
{
    const char* trace = "[VTransferFile]";
    const char* where = "CmdImpl::Project::Update::redo";
    qDebug().noquote() << trace << where;
    if (!isLocal())
        return;
    const VProjectManagerServices services = VProjectManager::instance()->services();
    // All four hooks are required before any is called; otherwise a running transfer could be
    // cancelled with no means of starting a new one.
    if (!services.hasLanClient || !services.cancelClientTransfer || !services.queryClientMedias ||
        !services.startClientTransfer) {
        VProjectManager::noteUnset("the LAN client's media transfer");
        return;
    }
    qDebug().noquote() << trace << where << "get client ";
    if (!services.hasLanClient())
        return;
    qDebug().noquote() << trace << where << "get client ok begin transfer ";
    // Cancelled before the query, so the query and the new start do not overlap with an earlier
    // transfer.
    services.cancelClientTransfer();
    qDebug().noquote() << trace << where << "queryMediasInfo";
    const int code = services.queryClientMedias();
    auto warn = [](const char* text) {
        tellOperator(VQuestion::Warning, QCoreApplication::translate("CmdImpl::Project::Update", "警告"),
                     QCoreApplication::translate("CmdImpl::Project::Update", text));
    };
    // Only code 0 starts a transfer; 1, 3, 4 and 5 warn the operator. Any other value, such as 2,
    // does neither and still reaches the message below.
    switch (code) {
    case 0:
        qDebug().noquote() << trace << where << "start Transfer ";
        services.startClientTransfer();
        break;
    case 1:
        warn("空间不足");
        break;
    case 3:
        warn("没有连接服务器，请检测后重试");
        break;
    case 4:
        warn("请求查询文件信息超时，请检测后重试");
        break;
    case 5:
        warn("未知错误，请重试");
        break;
    default:
        break;
    }
    // Posted after each query result, warnings included, but not after the early returns above.
    VMsgEngine::instance()->postMessage(MsgId::LanClientLoadHandled, false);
}

// ---- installation ----------------------------------------------------------------------

void installProjectCommands()
{
    // The project manager gets plain callbacks and the commands stay behind them, so its requests
    // go through runCommand like other commands.
    VProjectCommands commands;
    commands.create = [](const QString& path) { VCMD::runCommand(std::make_shared<Create>(path)); };
    commands.open = [](const QString& path, const VDataPack& project, const QMap<QString, QImage>& thumbnails,
                       bool autoOpen) {
        // The false marks an open made on this host; only Synchronize sets sync, which would
        // suppress the log line and the playback.
        VCMD::runCommand(std::make_shared<Open>(path, project, thumbnails, autoOpen, false));
    };
    commands.close = [] { VCMD::runCommand(std::make_shared<Close>()); };
    commands.save = [](const QString& path, const VDataPack& project) {
        VCMD::runCommand(std::make_shared<Save>(path, project));
    };
    commands.synchronize = [] { VCMD::runCommand(std::make_shared<Synchronize>()); };
    commands.update = [] { VCMD::runCommand(std::make_shared<Update>()); };
    VProjectManager::instance()->setCommands(commands);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerProjectCommands()
{
    registerCommand<Create>();
    registerCommand<Save>();
    registerCommand<Remove>();
    registerCommand<Update>();
    // These two register their own create(), which can refuse a pack; the commands above use the
    // common factory.
    VCMD::registerCommandFactory(Open::Type, &Open::create);
    VCMD::registerCommandFactory(Synchronize::Type, &Synchronize::create);
}

// ---- the operation log's lines -----------------------------------------------------
// Creating, opening, saving and closing a project are told by the project
// manager, which knows whether they succeeded.

VCMD::VOperationNote Synchronize::operationNote() const
{
    return note(NoteProject, noteText("同步工程到备端"));
}

VCMD::VOperationNote Update::operationNote() const
{
    return note(NoteProject, noteText("向备端传送缺少的素材"));
}

}  // namespace CmdImpl::Project
