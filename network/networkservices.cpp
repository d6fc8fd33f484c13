/*
 * Fills the hook records of the command, model and player layers with functions that reach the LAN
 * link, so those layers can ask it without including its headers. Each installer copies the
 * current record, changes the link's fields and hands the copy back, which keeps fields filled
 * elsewhere. The hooks look up the manager's client or server when they run, not when they are
 * installed, so a later change of role needs no new wiring. The stored role is applied last, once
 * the hooks are in place.
 */
#include "network/networkservices.h"

#include "commands/globalcommands.h"
#include "commands/preplaninvoker.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/logmsgmanage.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/programreplace.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "model/videoplayerloader.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/transfermanager.h"

namespace {

// The media update after a synchronisation goes to the backup's client; each
// file's outcome lands in the operation log.
void installMediaTransfer(VProjectManagerServices& projects)
{
    projects.hasLanClient = [] { return VLanNetWorkManager::instance()->backupClient() != nullptr; };
    projects.cancelClientTransfer = [] {
        if (VLanClient* client = VLanNetWorkManager::instance()->backupClient())
            client->cancelTransfer();
    };
    // With no backup client the answer is the fixed code 3, so a caller gets a value in either
    // case.
    projects.queryClientMedias = [] {
        VLanClient* client = VLanNetWorkManager::instance()->backupClient();
        return client ? client->queryMediasInfo() : 3;
    };
    projects.startClientTransfer = [] {
        if (VLanClient* client = VLanNetWorkManager::instance()->backupClient())
            client->startTransfer();
    };
    // The connections below outlive this call, so they are made once per process: a second pass
    // would log each file twice. The hooks above come before the guard and are filled again on
    // each call.
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    VTransferManager* transfer = VTransferManager::instance();
    // The transfer manager is sender and context at once, so the connection ends with it. Progress
    // short of 100 is not logged: 99 passes silently, 100 writes the line.
    QObject::connect(transfer, &VTransferBase::onProgressValueChanged, transfer, [](const QString& file, int progress) {
        if (progress >= 100)
            VLogMsgManage::instance()->logInfo(kLanLogModule, QStringLiteral("媒体文件已传输到备端：%1").arg(file));
    });
    QObject::connect(transfer, &VTransferBase::onTransferFileError, transfer, [](const QString& file, int code) {
        VLogMsgManage::instance()->logError(kLanLogModule,
                                            QStringLiteral("媒体文件传输到备端失败：%1（代码%2）").arg(file).arg(code));
    });
}

}  // namespace

bool lanPeerWait(int kind, const QStringList& guids, int timeoutMs, bool checkLocal)
{
    // The list is lent by address and stays the caller's; it has to live until the wait returns,
    // which a temporary in the calling expression does.
    return VLanNetWorkManager::waitPeersReady(kind, &guids, timeoutMs, checkLocal);
}

void installLanCommandLink()
{
    VCMD::VCommandManager::instance()->setLanLink(VLanNetWorkManager::instance());

    CmdImpl::GlobalCtrl::VGlobalCtrlServices global = CmdImpl::GlobalCtrl::globalCtrlServices();
    // On a machine that hosts no server the announcement is dropped.
    global.masterConnected = [](const QStringList& hostInfo) {
        if (VLanServer* server = VLanNetWorkManager::instance()->server())
            server->onMasterConnect(hostInfo);
    };
    CmdImpl::GlobalCtrl::setGlobalCtrlServices(global);
}

void installNetworkServices()
{
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    installLanCommandLink();

    VPreplanInvokerServices preplans = preplanInvokerServices();
    // This hook returns nothing, so the result of the wait ends here, and its caller cannot tell
    // peers that are ready from a wait that ran out.
    preplans.waitPeersReady = [](int kind, const QStringList& guids, int timeoutMs, bool includeSelf) {
        lanPeerWait(kind, guids, timeoutMs, includeSelf);
    };
    setPreplanInvokerServices(preplans);

    VFileReplaceServices replace = fileReplaceServices();
    // The signatures agree here, so the function itself is the hook and its result reaches the
    // caller.
    replace.waitPeersReady = lanPeerWait;
    setFileReplaceServices(replace);

    VProgramCommands programCommands = programCommandHooks();
    // One guid becomes a list of one, and a flag other than 0 asks for this machine to be checked
    // too: 0 gives false, 2 gives true.
    programCommands.waitPeersReady = [](int kind, const QString& guid, int timeoutMs, int flag) {
        lanPeerWait(kind, {guid}, timeoutMs, flag != 0);
    };
    setProgramCommands(programCommands);

    VProgramManagerServices programs = VProgramManager::instance()->services();
    programs.waitPeersReady = [](int kind, const QStringList& guids, int timeoutMs, bool firstPhase) {
        lanPeerWait(kind, guids, timeoutMs, firstPhase);
    };
    VProgramManager::instance()->setServices(programs);

    VProjectManagerServices projects = VProjectManager::instance()->services();
    projects.waitPeersReady = lanPeerWait;
    // Has to come before setServices, since it works on this local copy and nothing it fills
    // counts until the copy is handed back.
    installMediaTransfer(projects);
    VProjectManager::instance()->setServices(projects);

    VProjectBackupServices backup = projectBackupServices();
    // No client and a client without a valid replica both read as false.
    backup.masterReplicaValid = [] {
        VLanClient* client = VLanNetWorkManager::instance()->backupClient();
        return client && client->isReplicaValid();
    };
    backup.cancelMasterTransfer = [] {
        if (VLanClient* client = VLanNetWorkManager::instance()->backupClient())
            client->cancelTransfer();
    };
    setProjectBackupServices(backup);

    VEngineRoutes routes = VVideoPlayerLoader::instance()->routes();
    routes.lanServerConnected = [] { return VLanNetWorkManager::instance()->isMasterConnected(); };
    routes.sendLanCommand = [](int command, const QString& text) {
        if (VLanServer* server = VLanNetWorkManager::instance()->server())
            server->sendCommand(command, text);
    };
    // One valid client is enough and ends the search; an empty client list gives false.
    routes.anyLanClientValid = [] {
        for (VLanClient* client : VLanNetWorkManager::instance()->clients())
            if (client->isReplicaValid())
                return true;
        return false;
    };
    VVideoPlayerLoader::instance()->setRoutes(routes);

    // The role the settings hold applies from the start: a backup or slave
    // hosts the link, a master links to its backup while the connection
    // page's backup switch is on (nothing links without the link secret).
    manager->applyRoleFromSettings();
}
