// Host B of the command tests' two-host harness as the backup machine of a
// real LAN link: its own private home, the link secret from OST_LAN_SECRET
// (none when unset), role 1, and the link server on a free loopback port.
// Commands reach it only through the link; the harness's channel is left
// for the test's calls. Calls added here:
//   lan.state: the server's view (listening, port, linked masters, master);
//   lan.log:   the link's log lines so far;
//   transfer.state:       the media transfer's receiving end (its command
//                         port) and the folder received media go to;
//   transfer.addMissing:  a medium of the media group whose file this
//                         machine lacks ({id, path, size}).
//   main.hold:   holds this machine's main thread for {ms} as a slow
//                handler does (nothing of its event loop runs meanwhile).
//   switch.hold: a file replacement of this machine's own begins ({busy:
//                true}) or ends, so that its switch detector refuses a
//                switch meanwhile; answers {canSwitch}.
//   effects.engine: effects from now on are the engine library's own
//                instances (tests/commands/realeffectengine.h); answers
//                {created, covers}: instances made and covers handed over.

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/fileswitchdetector.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "network/networkservices.h"
#include "network/transfermanager.h"
#include "network/transferreceiver.h"
#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "tests/commands/realeffectengine.h"

#include <QMutex>
#include <QThread>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <functional>
#include <map>

namespace {

QStringList& linkLog()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler g_previousHandler = nullptr;

void keepLinkLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QByteArray(context.category).startsWith("ostrevane.lan"))
        linkLog() << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

}  // namespace

void startLanBackup(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    g_previousHandler = qInstallMessageHandler(keepLinkLines);
    VConfiger* settings = VConfiger::instance();
    settings->setValue(QStringLiteral("LanLinkSecret"), QString::fromUtf8(qgetenv("OST_LAN_SECRET")));
    settings->setValue(QStringLiteral("OstrevaneName"), QStringLiteral("backup-under-test"));
    settings->setValue(QStringLiteral("OstrevaneDeviceRole"), 1);
    installLanCommandLink();
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    manager->setLinkPort(0);
    VTransferManager::instance()->setReceiverPorts(0, 0);
    manager->applyRoleFromSettings();

    ops["lan.state"] = [](const QVariantMap&) {
        VLanServer* server = VLanNetWorkManager::instance()->server();
        if (!server)
            return QVariantMap{{"server", false}};
        return QVariantMap{{"server", true},
                           {"listening", server->isListening()},
                           {"remoting", server->isRemotingEnabled()},
                           {"port", int(server->serverPort())},
                           {"linked", server->linkedCount()},
                           {"connected", server->isMasterConnected()},
                           {"masterName", server->masterName()},
                           {"masterIp", server->masterIp()},
                           {"local", VCMD::VCommandManager::instance()->isLocal()}};
    };
    ops["lan.log"] = [](const QVariantMap&) { return QVariantMap{{"lines", linkLog()}}; };
    ops["transfer.state"] = [](const QVariantMap&) {
        VReceiver* receiver = VTransferManager::instance()->receiver();
        return QVariantMap{{"port", receiver ? int(receiver->commandPort()) : 0},
                           {"folder", VConfiger::instance()->getString(QStringLiteral("OstrevaneRemotePath"))}};
    };
    ops["main.hold"] = [](const QVariantMap& args) {
        QThread::msleep(ulong(qBound(0, args.value("ms").toInt(), 60000)));
        return QVariantMap{{"ok", true}};
    };
    ops["switch.hold"] = [](const QVariantMap& args) {
        VFileSwitchDetector* detector = VFileSwitchDetector::instance();
        VMsgEngine::instance()->postData(args.value("busy").toBool() ? MsgId::ReplaceBegin : MsgId::ReplaceEnd, nullptr,
                                         false);
        return QVariantMap{{"canSwitch", detector->canSwitch()}};
    };
    ops["effects.engine"] = [](const QVariantMap&) {
        // Lives as long as this machine.
        static RealEffectInstances* const effects = new RealEffectInstances;
        if (VEffectEngine::current() != effects)
            VEffectEngine::install(effects);
        return QVariantMap{{"created", effects->created.load()}, {"covers", effects->covers.load()}};
    };
    ops["transfer.addMissing"] = [](const QVariantMap& args) {
        VMediaManager* media = VMediaManager::instance();
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
        VMediaItemBase* item = media->addFile(args.value("id").toString(), media->getMediaGroup(1),
                                              args.value("path").toString(), args.value("size").toLongLong(), false);
        if (item)
            item->setSourceState(SourceMissing);
        return QVariantMap{{"ok", item != nullptr}};
    };
}
