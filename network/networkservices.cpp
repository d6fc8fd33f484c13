#include "network/networkservices.h"

#include "commands/globalcommands.h"
#include "commands/preplaninvoker.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/programreplace.h"
#include "model/projectbackup.h"
#include "model/projectmanager.h"
#include "model/videoplayerloader.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"

namespace {

bool waitPeers(int kind, const QStringList& guids, int timeoutMs, bool checkLocal)
{
    return VLanNetWorkManager::waitPeersReady(kind, &guids, timeoutMs, checkLocal);
}

}  // namespace

void installLanCommandLink()
{
    VCMD::VCommandManager::instance()->setLanLink(VLanNetWorkManager::instance());

    CmdImpl::GlobalCtrl::VGlobalCtrlServices global = CmdImpl::GlobalCtrl::globalCtrlServices();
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
    preplans.waitPeersReady = [](int kind, const QStringList& guids, int timeoutMs, bool includeSelf) {
        waitPeers(kind, guids, timeoutMs, includeSelf);
    };
    setPreplanInvokerServices(preplans);

    VFileReplaceServices replace = fileReplaceServices();
    replace.waitPeersReady = waitPeers;
    setFileReplaceServices(replace);

    VProgramCommands programCommands = programCommandHooks();
    programCommands.waitPeersReady = [](int kind, const QString& guid, int timeoutMs, int flag) {
        waitPeers(kind, {guid}, timeoutMs, flag != 0);
    };
    setProgramCommands(programCommands);

    VProgramManagerServices programs = VProgramManager::instance()->services();
    programs.waitPeersReady = [](int kind, const QStringList& guids, int timeoutMs, bool firstPhase) {
        waitPeers(kind, guids, timeoutMs, firstPhase);
    };
    VProgramManager::instance()->setServices(programs);

    VProjectManagerServices projects = VProjectManager::instance()->services();
    projects.waitPeersReady = waitPeers;
    VProjectManager::instance()->setServices(projects);

    VProjectBackupServices backup = projectBackupServices();
    backup.masterReplicaValid = [] {
        VLanClient* client = VLanNetWorkManager::instance()->backupClient();
        return client && client->isReplicaValid();
    };
    setProjectBackupServices(backup);

    VEngineRoutes routes = VVideoPlayerLoader::instance()->routes();
    routes.lanServerConnected = [] { return VLanNetWorkManager::instance()->isMasterConnected(); };
    routes.sendLanCommand = [](int command, const QString& text) {
        if (VLanServer* server = VLanNetWorkManager::instance()->server())
            server->sendCommand(command, text);
    };
    routes.anyLanClientValid = [] {
        for (VLanClient* client : VLanNetWorkManager::instance()->clients())
            if (client->isReplicaValid())
                return true;
        return false;
    };
    VVideoPlayerLoader::instance()->setRoutes(routes);

    // A backup or slave hosts the link from the start. A master links to the
    // backup of its settings from the start when the operator has given it
    // the link secret (the switch of the connection settings is off at every
    // start, and nothing links without a secret).
    VConfiger* settings = VConfiger::instance();
    if (settings->getInt(QStringLiteral("OstrevaneDeviceRole")) != 0)
        manager->applyRoleFromSettings();
    else if (!lanLinkSecret().isEmpty())
        manager->applyRole(0, settings->getString(QStringLiteral("OstrevaneServerIp")));
}
