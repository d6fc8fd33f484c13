// Host B of the two-host link (see twohost.h): connects to host A on the
// loopback port given as its only argument, replays the commands A forwards
// and answers A's calls about its model. Ends when A closes the link.

#include "twohost.h"

#include "commands/projectcommands.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/recordingengine.h"
#include "modeldump.h"
#include "peerops_commands.h"
#include "peerops_filesettings.h"
#include "peerops_global.h"
#include "peerops_monitor.h"
#include "peerops_textmedia.h"
#include "programcalls.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/floorregistrations.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QHostAddress>
#include <QImage>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// These functions are declared here directly, not through a header, so their signatures must match
// the definitions exactly or the link fails. Each receives the op table by reference.
void registerFileItemPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
void registerPreplanLibraryPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
void registerPlayListPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
void registerClockPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
void registerLotteryPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
#ifdef OST_PEER_HOST_LAN
// Host B as the backup machine of a real LAN link (tests/network/lanpeer.cpp).
void startLanBackup(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops);
#endif

namespace {

// Serves one socket from a table that maps op names to handlers. Command frames go to the command
// manager and get no answer; call frames run a handler and get exactly one reply. Several handlers
// capture this, so the object must stay where it was built for as long as the table is used.
class PeerHost
{
public:
    explicit PeerHost(QTcpSocket* socket) : m_socket(socket)
    {
        // These run before the assignments below, so an op of the same name assigned later in this
        // constructor would replace theirs without notice.
        registerFileItemPeerOps(m_ops);
        registerPreplanLibraryPeerOps(m_ops);
        registerPlayListPeerOps(m_ops);
        registerClockPeerOps(m_ops);
        registerLotteryPeerOps(m_ops);
        m_ops["ping"] = [](const QVariantMap&) { return QVariantMap{{"pong", true}}; };
        // The media library with one preplan sub-group and one clip, under the given ids.
        m_ops["library.setUp"] = [](const QVariantMap& a) {
            // The stand-in lives as long as host B.
            static FakeMediaEngine* const mediaEngine = new FakeMediaEngine;
            (void)mediaEngine;
            auto* library = VMediaManager::instance();
            // Must come first: the sub-group is added under group 8 and the clip into group 1, and
            // both are looked up right afterwards.
            library->createDefaultGroups();
            library->addGroup(a.value("groupGuid").toString(), a.value("groupName").toString(), 8,
                              library->getMediaGroup(8), -1, true, true);
            VMediaItemBase* clip = library->addFile(a.value("clipGuid").toString(), library->getMediaGroup(1),
                                                    a.value("clipPath").toString(), 10, false);
            // Blocks until the pool's jobs have ended, so that no job still running there competes
            // with the ready state set next.
            library->initPool()->waitForDone();
            if (clip)
                clip->setInitState(InitReady);
            return QVariantMap{{"ok", clip != nullptr}};
        };
        // A preplan loaded from its record (Base64 pack) into the named sub-group.
        m_ops["preplan.load"] = [](const QVariantMap& a) {
            auto* library = VMediaManager::instance();
            VMediaGroup* subGroup = nullptr;
            // The loop does not stop at a match, so among sub-groups of the same name the last one
            // is used. Nodes that are not groups fail the cast and are passed over.
            if (VMediaGroup* preplans = library->getMediaGroup(8))
                for (VMediaListNodeItem* node : preplans->nodes())
                    if (auto* group = dynamic_cast<VMediaGroup*>(node); group && group->name() == a.value("group").toString())
                        subGroup = group;
            st_PreplanMediaStru record;
            record.load(VDataPack::fromBase64(a.value("record").toString()));
            VPrePlanMediaItem* preplan = subGroup ? library->loadPrePlan(subGroup, record) : nullptr;
            // An empty guid tells host A that nothing was loaded, either because no sub-group has
            // that name or because the library returned null.
            return QVariantMap{{"guid", preplan ? preplan->guid() : QString()}};
        };
        m_ops["canvas.create"] = [](const QVariantMap& a) {
            VCanvasItem* canvas =
                VCanvasManager::instance()->createCanvas(a.value("guid").toString(), a.value("name").toString(), 1920, 1080);
            if (a.value("current").toBool())
                VCanvasManager::instance()->setCurrentCanvas(canvas);
            return QVariantMap{{"ok", canvas != nullptr}};
        };
        m_ops["program.create"] = [this](const QVariantMap& a) {
            auto program = std::make_unique<VProgramItem>(a.value("guid").toString(), a.value("name").toString());
            // If no canvas has this name, the program is still created and kept, but belongs to no
            // canvas, and "current" has no effect.
            if (VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(a.value("canvas").toString())) {
                // The canvas gets only a plain pointer; the program stays owned by m_programs,
                // where it lives until the host is destroyed.
                canvas->addProgram(program.get());
                if (a.value("current").toBool())
                    canvas->setCurrentProgram(program.get());
            }
            // Has to come after the canvas calls, because the local pointer is empty once it has
            // been moved from.
            m_programs.push_back(std::move(program));
            return QVariantMap{{"ok", true}};
        };
        // A program made by the program manager: useFlag 1 output, 2 edit; layers by guid.
        m_ops["program.createManaged"] = [](const QVariantMap& a) {
            // Unlike program.create, the result is not put into m_programs, so this host does not
            // own it.
            VProgramItem* program = VProgramManager::instance()->createProgram(
                VProgramManager::buildProgramPack(a.value("guid").toString(), a.value("useFlag").toInt(),
                                                  a.value("name").toString(), a.value("layers").toStringList()),
                true);
            return QVariantMap{{"ok", program != nullptr}};
        };
        // The length the stand-in engine reports for a program, in ms.
        m_ops["program.setDuration"] = [this](const QVariantMap& a) {
            auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(a.value("guid").toString());
            // Goes from the guid to the model program and from there to the engine's entry for it.
            // A miss at either step leaves the pointer null and is answered with ok false.
            auto* engineProgram = program ? m_engine.program(program->engineProgram()) : nullptr;
            if (engineProgram)
                engineProgram->duration = a.value("ms").toLongLong();
            return QVariantMap{{"ok", engineProgram != nullptr}};
        };
        m_ops["canvas.programs"] = [](const QVariantMap& a) {
            // An unknown canvas name gives the same empty list as a canvas without programs.
            QStringList guids;
            if (VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(a.value("name").toString()))
                for (VProgramItem* program : canvas->programs())
                    guids << program->guid();
            return QVariantMap{{"programs", guids}};
        };
        // The whole model as text (see modeldump.h); settings: names to include.
        m_ops["model.dump"] = [](const QVariantMap& a) {
            // Only a missing "settings" key selects the default names; an empty list that was sent
            // is used as it is.
            const QStringList names = a.contains("settings") ? a.value("settings").toStringList() : modelDumpSettings();
            return QVariantMap{{"dump", modelDump(names)}};
        };
        m_ops["project.state"] = [](const QVariantMap&) {
            VProjectManager* projects = VProjectManager::instance();
            QVariantMap thumbnails;
            const QMap<QString, QImage>& map = projects->thumbnailMap();
            // Images are reduced to size and first pixel so that they can be compared as text: a
            // 320 by 180 image starting with opaque red becomes "320x180 #ffff0000". A null image
            // has no pixel to read, so 0 is used, padded with spaces to eight places.
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                thumbnails.insert(it.key(), QStringLiteral("%1x%2 #%3")
                                                .arg(it.value().width())
                                                .arg(it.value().height())
                                                .arg(it.value().isNull() ? 0u : it.value().pixel(0, 0), 8, 16));
            return QVariantMap{{"open", projects->isProjectOpen()},
                               {"path", projects->projectPath()},
                               {"guid", projects->guid()},
                               {"thumbnails", thumbnails}};
        };
        m_ops["program.state"] = [this](const QVariantMap& a) { return programState(a.value("guid").toString()); };
        m_ops["layer.state"] = [](const QVariantMap& a) {
            // Looked up afresh by guid on every call, so a layer that has since been removed is
            // answered with exists false and no pointer is kept between calls.
            auto* layer = VSafeObjectRegistry::instance().findAs<VProgramLayerItem>(a.value("guid").toString());
            if (!layer)
                return QVariantMap{{"exists", false}};
            return QVariantMap{{"exists", true},
                               {"program", layer->program() ? layer->program()->guid() : QString()},
                               {"index", layer->index()},
                               {"name", layer->name()},
                               {"locked", layer->isLocked()},
                               {"visible", layer->isVisible()},
                               {"muted", layer->layerInfo().mute}};
        };
        addFileSettingPeerOps(m_ops);
        registerGlobalPeerOps(m_ops);
        registerMonitorPeerOps(m_ops);
        registerTextMediaPeerOps(m_ops);
        registerCommandManagerPeerOps(m_ops);
#ifdef OST_PEER_HOST_LAN
        // Called last, so the table it receives already holds the ops registered above.
        startLanBackup(m_ops);
#endif
    }

    // Runs on each readyRead and handles frames until no complete one is left. Commands and calls
    // share one stream and are taken in order, so a reply reflects the commands that came before
    // the call. Bytes left over stay in m_buffer for the next signal.
    void read()
    {
        QString kind;
        QVariantMap body;
        // A replayed command may run the event loop (a weather fetch waits in
        // it); the socket does not signal again for data that arrived meanwhile,
        // so what came is read before every frame.
        while ((m_buffer += m_socket->readAll(), TwoHostFrames::take(m_buffer, kind, body))) {
            if (kind == QLatin1String("command")) {
                VCMD::VCommandManager::instance()->onPeerCommand(
                    body.value("typeId").toInt(), VDataPack::fromBase64(body.value("pack").toString()));
            } else if (kind == QLatin1String("call")) {
                // Uses find because operator[] would insert an empty function for an unknown name,
                // and calling that throws. An unknown op is still answered, with unknownOp, so the
                // caller is not left waiting.
                const auto op = m_ops.find(body.value("op").toString());
                const QVariantMap reply = op == m_ops.end() ? QVariantMap{{"unknownOp", true}}
                                                            : op->second(body.value("args").toMap());
                // The sequence number is returned unchanged, which lets host A match the reply to
                // its call.
                m_socket->write(TwoHostFrames::encode(
                    QStringLiteral("reply"), QVariantMap{{"seq", body.value("seq")}, {"body", reply}}));
                // Starts sending at once; otherwise the reply could sit in the socket's buffer
                // while the loop works through a long command.
                m_socket->flush();
            }
        }
    }

    QVariantMap programState(const QString& guid)
    {
        auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid);
        if (!program)
            return {{"exists", false}};
        const QStringList engineCalls = programCalls(m_engine, program->engineProgram());
        QStringList layers;
        for (VProgramLayerItem* layer : program->layerList())
            layers << layer->guid();
        return {{"exists", true}, {"playing", program->isPlaying()}, {"engineCalls", engineCalls}, {"layers", layers}};
    }

    // Not owned; main declares the socket before the host, so it outlives this pointer.
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    // Declared before m_programs because members are destroyed in reverse order: the programs go
    // first, while the engine still exists.
    FakeProgramEngine m_engine;
    std::vector<std::unique_ptr<VProgramItem>> m_programs;
    std::map<QString, std::function<QVariantMap(const QVariantMap&)>> m_ops;
};

}  // namespace

// Sets up registrations, invoker, effect catalogue and project commands before connecting, so that
// everything is in place when the first frame is read. Exit code 2 means no port was given, 3 that
// the connection failed; otherwise it is the event loop's result.
int main(int argc, char** argv)
{
    // The display manager is a widget.
    QApplication app(argc, argv);
    installTestRegistrations();
    // The peer has no preplan-group list; its preplans are added by the stand-in's rows.
    const PrePlanGroupNamesStandIn preplanGroupList;
    // Checked after QApplication is built, since that removes Qt's own options from argc and argv.
    // With "-platform offscreen 5000" the port is argv[1] by now.
    if (argc < 2)
        return 2;
    InvokerHelper::instance()->enable();
    // Built at start-up, as the program's is: the library's effect group lists it.
    initEffectCatalogue();
    CmdImpl::Project::installProjectCommands();
    RecordingEngine engineApi;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(QString::fromLatin1(argv[1]).toUInt()));
    // Waits up to 60 seconds, blocking, which is possible here because the event loop has not
    // started and nothing else needs serving yet.
    if (!socket.waitForConnected(60000))
        return 3;
    PeerHost host(&socket);
    // The handler refers to the local host, which stays valid because main does not leave its
    // scope until exec returns.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&host] { host.read(); });
    // Ties the life of this process to the link: when host A closes it or ends, the event loop
    // quits and no peer is left running.
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    return app.exec();
}
