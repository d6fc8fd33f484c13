// The engine's start, shutdown and callbacks; with the engine binding
// (playerengineapi.cpp) the only place in the program that sees the engine's interface.
#include "model/videoplayerloader.h"

#include "core/lanrole.h"
#include "model/enginemessages.h"
#include "core/hookledger.h"
#include "model/playerengineapi.h"

#include "media/mediamanager.h"
#include "model/rendereffectcontroller.h"

#include "core/configer.h"
#include "core/instance.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/repeatedfaults.h"
#include "effects/effectengine.h"
#include "engine/include/pellumar.h"
#include "media/corebases.h"
#include "media/coremedia.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <atomic>
#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <cstring>
#include <optional>
#include <vector>

using namespace pellumar;

namespace {
// Both sides of the time sync take this port: the master when it starts answering, and the other
// machines when they connect to the announced master.
constexpr int kTimeSyncPort = 57000;
}  // namespace

// An installed interface wins. Without one, this call makes the loader on first use and so starts
// the engine. The result is null when the engine gave no player.
VEngineApi* VEngineApi::current()
{
    if (VEngineApi* installed = VEngineApi::installed())
        return installed;
    return VVideoPlayerLoader::instance()->engineApi();
}

namespace {
// Set once the constructor has returned, so exists() can answer without making the loader, and
// stays false while the constructor is still starting the engine.
std::atomic<bool> g_videoPlayerLoaderMade{false};
}  // namespace

VVideoPlayerLoader* VVideoPlayerLoader::instance()
{
    return onceOnlyInstance<VVideoPlayerLoader>([] {
        auto* made = new VVideoPlayerLoader(GetVideoPlayerInstance());
        g_videoPlayerLoaderMade.store(true, std::memory_order_release);
        return made;
    });
}

IVideoPlayerCOM* VVideoPlayerLoader::player()
{
    return instance()->m_player;
}

namespace {
Q_LOGGING_CATEGORY(lcEngineFailures, "ost.engine")
}  // namespace

VVideoPlayerLoader::VVideoPlayerLoader(IVideoPlayerCOM* player) : m_player(player)
{
    m_logFileFaults = new VRepeatedFaults(
        [](int, int, const QString& text) { qCWarning(lcEngineFailures).noquote() << text; }, this);
    // Bus events reach the binding on the main thread, whichever thread made it;
    // the engine stops before the program's static objects go.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued calls that name this object as their context, as OnNotify and OnMessage make
        // them, run on the thread it lives in. Moving it here is what brings them to the main
        // thread.
        moveToThread(app->thread());
        connect(app, &QCoreApplication::aboutToQuit, this, &VVideoPlayerLoader::shutdown);
        // A process that never runs the event loop to its end stops the engine
        // when its application object goes: the render thread may still be
        // building its device, and must not run on into the exit handlers.
        qAddPostRoutine([] { VVideoPlayerLoader::instance()->shutdown(); });
    }
    // The binding comes before start(), which installs the three engines taken from it. Without a
    // player the loader still exists: routes are filled and messages subscribed, but customEvent
    // then handles only a missing time device.
    if (m_player) {
        VPlayerEngineBinding binding = createPlayerEngineBinding(m_player);
        m_mediaEngine = binding.media;
        m_programEngine = binding.program;
        m_effectEngine = binding.effect;
        m_api = std::move(binding.api);
        start();
    }
    fillRoutesOfPresentParts();
    for (int id : std::initializer_list<int>{MsgId::LanRoleApplied, MsgId::LanMasterAnnounced, MsgId::LanPeersSilent, MsgId::LanClientValid,
                   MsgId::LanClientLost, MsgId::TimeDeviceMissing})
        VMsgEngine::instance()->subscribe(this, id);
}

namespace {
// A local static is made on first use, so the command can be set before the loader exists and
// during the set-up of other static objects.
std::function<void(int)>& clockTypeCommand()
{
    static std::function<void(int)> command;
    return command;
}
}  // namespace

// The loader's constructor copies the command into its routes through fillRoutesOfPresentParts.
// Set it before the loader is first made; a later command changes the routes only when they are
// filled again.
void setClockTypeCommand(std::function<void(int type)> command)
{
    clockTypeCommand() = std::move(command);
}

void VVideoPlayerLoader::fillRoutesOfPresentParts()
{
    QWriteLocker lock(&m_routesLock);
    if (clockTypeCommand())
        m_routes.setClockType = clockTypeCommand();
    // The media library: the item that made an engine media object; creators
    // outside the library are found in the core registry.
    m_routes.creatorOfCore = [](void* core) -> QObject* {
        auto* engineCore = static_cast<VEngineObject*>(core);
        // exists() is asked first so that looking up a creator, which may happen in an engine
        // callback, does not make the media library as a side effect.
        if (VMediaManager::exists()) {
            if (auto item = VMediaManager::instance()->creatorOfCore(engineCore))
                return item.get();
        }
        return VCoreRegistry::instance().creatorOf(engineCore);
    };
    m_routes.produceMemoryImage = [](QObject* creator, void* core, void* request, bool firstPicture) {
        // A creator that does not implement the producer interface gives null here, as does a null
        // creator, and the request is left as it came.
        auto* producer = dynamic_cast<VMemoryImageProducer*>(creator);
        if (!producer || !request)
            return;
        producer->produceMemoryImage(static_cast<VEngineObject*>(core), *static_cast<VMemoryImageRequest*>(request),
                                     firstPicture);
    };
    // The switch-effect controller fills the effect block of each render item.
    m_routes.applyFrame = [](VEngineRenderItem* item, qint64 value, void* block) {
        return VRenderEffectController::instance()->applyFrame(item, value, block);
    };
    // Programs by their engine program.
    // The program manager's programs; programs outside it are found in the
    // program registry.
    m_routes.programByEngineProgram = [](void* engineProgram) -> QObject* {
        if (VProgramManager::exists()) {
            if (VProgramItem* program = VProgramManager::instance()->programByEngineProgram(engineProgram))
                return program;
        }
        return VProgramItem::byEngineProgram(engineProgram);
    };
}

// Connects the callbacks first, then passes on the stored settings, then opens the ways by which
// later settings, media items and programs reach the engine. The constructor calls it only with a
// player, so m_player is not tested here.
void VVideoPlayerLoader::start()
{
    IVideoPlayerEx* ex = nullptr;
    if (succeeded(m_player->QueryInterface(IID_IVideoPlayerEx, reinterpret_cast<void**>(&ex))) && ex) {
        // Set before SetCallback, so that the first callback is not turned away. The routes are
        // still empty at this point, which is why each callback tests its route before calling it.
        m_accepting = true;
        ex->SetCallback(this);
        // QueryInterface added a reference for this pointer; it is given back here, while m_player
        // keeps its own until shutdown.
        ex->Release();
    }
    qDebug() << "VVideoPlayerLoader:获取播放器接口成功";

    const st_ConfigerValuesStru values = VConfiger::instance()->values();
    // The other stored settings are passed on only when the adapter was accepted. The hooks below
    // are set in either case, so a setting changed later still goes to the player.
    if (succeeded(m_player->SetAdapter(values.Adapter))) {
        m_player->SetHardwareDecoding(values.HWDecode ? 1 : 0);
        m_player->SetAntiAlias(values.AntiAliasingLevel);
        m_player->SetFPS(values.FPS);
        m_player->SetDropFrame(values.DropFrames ? 1 : 0);
        m_player->EnableBaseTimeSync(0);
    }

    // Settings changed at run time reach the engine through the store's hooks.
    VConfigerHooks& hooks = VConfiger::hooks();
    // The hooks hold the bare player pointer and take no reference, so shutdown has to clear them
    // before it releases the player.
    IVideoPlayerCOM* p = m_player;
    hooks.setHardwareDecoding = [p](bool on) { p->SetHardwareDecoding(on ? 1 : 0); };
    hooks.setFps = [p](int fps) { p->SetFPS(fps); };
    hooks.setDropFrame = [p](bool on) { p->SetDropFrame(on ? 1 : 0); };
    hooks.setAntiAlias = [p](int level) { p->SetAntiAlias(level); };

    // Media items and programs reach the engine through these unless another
    // one was put in their place first.
    if (!VMediaEngine::current())
        VMediaEngine::install(m_mediaEngine);
    if (!VProgramEngine::current())
        VProgramEngine::install(m_programEngine);
    if (!VEffectEngine::current())
        VEffectEngine::install(m_effectEngine);
}

VVideoPlayerLoader::~VVideoPlayerLoader()
{
    shutdown();
}

// Reached from aboutToQuit, from the application's post routine and from the destructor, so it
// must bear being run again: m_player is null after the first full run and ends later ones early.
// The order matters: callbacks are refused first, then hooks and installed engines are withdrawn,
// then the binding is detached while the player still exists, and only then is the player closed
// and released.
void VVideoPlayerLoader::shutdown()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    m_accepting = false;
    if (!m_player)
        return;
    VConfigerHooks& hooks = VConfiger::hooks();
    hooks.setHardwareDecoding = nullptr;
    hooks.setFps = nullptr;
    hooks.setDropFrame = nullptr;
    hooks.setAntiAlias = nullptr;
    // Only the loader's own engine is withdrawn. One that was put in its place stays installed,
    // matching the test in start().
    if (VMediaEngine::current() == m_mediaEngine)
        VMediaEngine::install(nullptr);
    if (VProgramEngine::current() == m_programEngine)
        VProgramEngine::install(nullptr);
    if (VEffectEngine::current() == m_effectEngine)
        VEffectEngine::install(nullptr);
    // m_api itself is kept, so a pointer handed out by engineApi() still points to an existing
    // object after shutdown.
    detachPlayerEngineBinding(m_api.get());
    m_player->Close();
    m_player->Release();
    m_player = nullptr;
}

qint64 VVideoPlayerLoader::alignedTime(int framesAhead)
{
    return m_api ? m_api->alignedTime(framesAhead) : 0;
}

void VVideoPlayerLoader::adapterValues(int& width, int& height) const
{
    width = height = 0;
    if (!m_player)
        return;
    // Describing the adapter may build a device: asked for when needed, never at start.
    std::int32_t count = 0;
    // With two or more adapters the second one, index 1, is described, otherwise index 0; a count
    // that could not be read stays 0 and also gives index 0. Both sizes remain 0 when the
    // description fails. This need not be the adapter in use, which currentAdapterTexture
    // describes.
    m_player->GetAdapterCount(&count);
    AdapterInfo info{};
    if (succeeded(m_player->GetAdapterInfo(count >= 2 ? 1 : 0, &info))) {
        width = info.maxTextureWidth;
        height = info.maxTextureHeight;
        PellumarFreeString(info.description);
        PellumarFreeString(info.deviceId);
    }
}

std::optional<QSize> VVideoPlayerLoader::currentAdapterTexture() const
{
    // Starting from -1 makes a call that succeeds without naming an adapter count as no adapter.
    std::int32_t adapter = -1;
    if (!m_player || !succeeded(m_player->GetAdapter(&adapter)) || adapter < 0)
        return std::nullopt;
    AdapterInfo info{};
    if (!succeeded(m_player->GetAdapterInfo(adapter, &info)))
        return std::nullopt;
    // The description's strings come from the engine and go back through its own free function,
    // even though only the texture sizes are used.
    PellumarFreeString(info.description);
    PellumarFreeString(info.deviceId);
    return QSize(info.maxTextureWidth, info.maxTextureHeight);
}

VEngineApi* VVideoPlayerLoader::engineApi() const
{
    return m_api.get();
}

VMediaEngine* VVideoPlayerLoader::mediaEngine() const
{
    return m_mediaEngine;
}

VProgramEngine* VVideoPlayerLoader::programEngine() const
{
    return m_programEngine;
}

// Replaces the whole set, including the routes the constructor filled in. To change single routes
// and keep the rest, use updateRoutes.
void VVideoPlayerLoader::setRoutes(const VEngineRoutes& routes)
{
    QWriteLocker lock(&m_routesLock);
    m_routes = routes;
}

void VVideoPlayerLoader::updateRoutes(const std::function<void(VEngineRoutes&)>& change)
{
    QWriteLocker lock(&m_routesLock);
    // Runs with the write lock held, so engine callbacks that need the routes wait until it
    // returns; keep the change to setting fields.
    change(m_routes);
}

VEngineRoutes VVideoPlayerLoader::routes() const
{
    QReadLocker lock(&m_routesLock);
    // The copy lets customEvent and OnMemoryImageRequest call routes without holding the lock, so
    // a slow route does not hold up a change of routes.
    return m_routes;
}

quint64 VVideoPlayerLoader::createOffscreenWindow(int width, int height)
{
    return PellumarCreateOffscreenWindow(width, height);
}

void VVideoPlayerLoader::destroyOffscreenWindow(quint64 window)
{
    PellumarDestroyOffscreenWindow(window);
}

QImage VVideoPlayerLoader::readOffscreenWindow(quint64 window)
{
    std::int32_t width = 0, height = 0;
    // The first call has no buffer and only asks for the size. A window of 1920 by 1080 needs 1920
    // * 1080 * 4 = 8294400 bytes; a smaller answer is refused because the row copy below would
    // read past the end.
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &width, &height);
    if (needed <= 0 || width <= 0 || height <= 0 || needed < width * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);  // BGRA bytes on little-endian machines
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(needed));
    // A byte count that differs from the first call means the buffer no longer fits the window, so
    // no picture is returned.
    if (PellumarReadWindowPixels(window, pixels.data(), needed, &width, &height) != needed)
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
    return image;
}

bool VVideoPlayerLoader::OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t value, void* block)
{
    // Render thread, once per item and frame: no waiting for the main thread.
    if (!m_accepting.load(std::memory_order_acquire))
        return false;
    // The lock is held while the route itself runs. applyFrame must therefore not call setRoutes
    // or updateRoutes, which would wait for this very read lock to be released.
    QReadLocker lock(&m_routesLock);
    if (!m_routes.applyFrame) {
        // Said on the first query and then every 10000th, not once per frame and item.
        const quint64 unanswered = m_unansweredEffectQueries.fetch_add(1, std::memory_order_relaxed);
        if (unanswered % 10000 == 0)
            qWarning() << "VVideoPlayerLoader: no switch-effect controller answers the render effect query"
                       << "(unanswered:" << unanswered + 1 << ")";
        return false;
    }
    return m_routes.applyFrame(reinterpret_cast<VEngineRenderItem*>(item), value, block);
}

// The category decides what the object pointer is: a playlist record, a media core or an engine
// program. Playlist and file reports go to the object that made the core and are dropped when none
// is found.
void VVideoPlayerLoader::OnNotify(EngineNotification* n)
{
    if (!n || !m_accepting.load(std::memory_order_acquire))
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    switch (n->category) {
    case kNotifyPlaylist: {
        const auto* record = static_cast<const PlaylistNotification*>(n->object);
        if (!record)
            return;
        QObject* creator = nullptr;
        {
            // The inner block ends the read lock before the message is sent, so a receiver may
            // change the routes.
            QReadLocker lock(&m_routesLock);
            if (m_routes.creatorOfCore)
                creator = m_routes.creatorOfCore(record->playlist);
        }
        if (!creator)
            return;
        auto* copy = new _PlaylistEventStru;  // owned by the receiver
        copy->code = record->code;
        copy->playlist = record->playlist;
        copy->entryId = quint32(record->entryId);
        bus->sendDataTo(MsgId::EnginePlaylistEvent, copy, creator, true);
        return;
    }
    case kNotifyFile: {
        // Only the listed states are passed on; another code ends here, before the registry and
        // the routes are asked.
        switch (n->code) {
        case kStatusOpened: case kStatusOpenFailed: case kStatusSeeking: case kStatusPaused:
        case kStatusPlaying: case kStatusLooped: case kStatusPlayComplete: case kStatusStopped:
        case kStatusClosed:
            break;
        default:
            return;
        }
        // The serial is read before the creator: a core registered again in
        // between makes the report stale, never the other way round.
        const quint64 serial = VCoreRegistry::instance().serialOf(static_cast<VEngineObject*>(n->object));
        QObject* creator = nullptr;
        {
            QReadLocker lock(&m_routesLock);
            if (m_routes.creatorOfCore)
                creator = m_routes.creatorOfCore(n->object);
        }
        if (!creator)
            return;
        // The value travels only with the end of playback; for the other states the receiver gets
        // 0.
        _PlayEventCode_Stru event{n->object, qint32(n->code), n->code == kStatusPlayComplete ? n->value : 0, serial};
        bus->sendAnyTo(MsgId::EngineMediaEvent, event, creator, true);
        return;
    }
    case kNotifyProgram: {
        // Programs are removed on the main thread: the program is looked up
        // there, never held here while it may be deleted.
        void* engineProgram = n->object;
        const int code = int(n->code);
        // The engine program serves only as a key for the lookup and is not dereferenced here. If
        // the program is gone by the time the call runs, the lookup gives null and the status is
        // dropped. Naming this object as the context also discards the call if the loader goes
        // first.
        QMetaObject::invokeMethod(
            this,
            [this, engineProgram, code] {
                QObject* program = nullptr;
                {
                    QReadLocker lock(&m_routesLock);
                    if (m_routes.programByEngineProgram)
                        program = m_routes.programByEngineProgram(engineProgram);
                }
                if (program)
                    VMsgEngine::instance()->sendAnyTo(MsgId::ProgramStatus, code, program, false);
            },
            Qt::QueuedConnection);
        return;
    }
    case kNotifyTimeSync:
        // Ticks and failed alignments share one message id and differ in their text: number 40
        // with value 1000 gives "40,1000", while a failure with number 5 gives "error,5". A
        // receiver has to look for "error" before reading two numbers.
        if (n->code == kNotifyBaseTimeTick)
            bus->postAny(MsgId::BaseTimeTick,
                         QStringLiteral("%1,%2").arg(qint64(n->number)).arg(qint64(n->value)), true);
        else if (n->code == kNotifyBaseAlignFailed)
            bus->postAny(MsgId::BaseTimeTick, QStringLiteral("error,%1").arg(qint32(n->number)), true);
        else if (n->code == kNotifyTimeDeviceFailed)
            bus->postMessage(MsgId::TimeDeviceMissing, true);
        return;
    case kNotifyEncoding:
        if (n->code == kNotifyEncodeProgress)
            bus->postAny(MsgId::EncodingProgress, float(qint32(n->number)), true);
        else if (n->code == kNotifyEncodeFinished)
            bus->postMessage(MsgId::EncodingDone, true);
        return;
    default:
        return;
    }
}

void VVideoPlayerLoader::OnMemoryImageRequest(void* core, MemoryImageRequest* request, int flag)
{
    if (!m_accepting.load(std::memory_order_acquire))
        return;
    // Works on a copy of the routes, so producing a picture does not hold the lock. The core, the
    // request and the flag pass through unchanged, apart from the flag becoming true for any value
    // but 0.
    VEngineRoutes r = routes();
    if (!r.creatorOfCore || !r.produceMemoryImage)
        return;
    if (QObject* creator = r.creatorOfCore(core))
        r.produceMemoryImage(creator, core, request, flag != 0);
}


void VVideoPlayerLoader::OnMessage(int code, const char16_t* text)
{
    // The engine writes its lines to the log files at verbose level only; what
    // the operator must know (a failure of the show) goes to the operation
    // log in the program's language, and as the engine said it to the log
    // files at every level.
    const QString line = QString::fromUtf16(text ? text : u"");
    // An empty answer means the line does not concern the operator; it then goes to neither the
    // operation log nor the log files from here.
    const QString forOperator = operatorEngineMessage(line);
    if (forOperator.isEmpty())
        return;
    // Written on the main thread, where a run of the same line (its time
    // stamp aside) is folded.
    static const QRegularExpression timeStamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d:\\d{3}\\] "));
    // "[12:34:56:789] device lost" becomes "device lost", so that the same fault at two times
    // gives equal text and can be folded.
    const QString fault = QString(line).remove(timeStamp);
    QMetaObject::invokeMethod(
        this, [this, fault] { m_logFileFaults->note(2, 0, fault); }, Qt::QueuedConnection);
    // Code 3 with the text "device lost" gives "3*####*device lost". The operator's text is filled
    // in last, so a percent sign followed by a digit in it is not taken for a place marker.
    const QString message = QStringLiteral("%1%2%3").arg(code).arg(QStringLiteral("*####*")).arg(forOperator);
    VMsgEngine::instance()->postString(MsgId::EngineTextMessage, nullptr, message.toStdString(), true);
}

// Works in two steps: a missing time device is handled first because it needs no player, and the
// messages that steer the player follow after the null test.
void VVideoPlayerLoader::customEvent(QEvent* event)
{
    const int id = int(event->type());
    const VEngineRoutes r = routes();
    switch (id) {
    case MsgId::TimeDeviceMissing: {
        const int role = VConfiger::instance()->getInt(QStringLiteral("OstrevaneDeviceRole"));
        if (role == OstrevaneRole_Master) {
            if (r.setClockType)
                r.setClockType(1);
            else
                qWarning() << "VVideoPlayerLoader: time device missing, but nothing switches the clock type";
        } else if (role == OstrevaneRole_Backup) {
            // On a backup machine both LAN routes must be there before either is used. A server
            // that is present but not connected sends nothing and is not logged.
            if (!r.lanServerConnected || !r.sendLanCommand)
                qWarning() << "VVideoPlayerLoader: time device missing, but no LAN server passes it on";
            else if (r.lanServerConnected())
                r.sendLanCommand(0, QString());
        }
        return;
    }
    default:
        break;
    }
    if (!m_player)
        return;
    switch (id) {
    case MsgId::LanClientValid:
        m_player->SetContinuousRender(1);
        break;
    case MsgId::LanClientLost:
        // Continuous rendering stays on while another client is still valid. Without a route to
        // ask, no client is taken to be left and it is switched off.
        if (!r.anyLanClientValid || !r.anyLanClientValid())
            m_player->SetContinuousRender(0);
        break;
    case MsgId::LanMasterAnnounced: {
        m_player->SetContinuousRender(1);
        QStringList nameAndAddress;
        try {
            // anyData throws when the message carries another type; the announcement is then
            // ignored, though continuous rendering has already been switched on.
            nameAndAddress = VMsgEngine::anyData(MsgId::LanMasterAnnounced, event);
        } catch (const Any::bad_cast_exception&) {
            break;
        }
        // The address is the second entry, so a shorter list starts no time sync. The converted
        // bytes live until the call returns.
        if (nameAndAddress.size() >= 2)
            m_player->StartTimeSync(1, nameAndAddress.at(1).toLocal8Bit().constData(), kTimeSyncPort);
        break;
    }
    case MsgId::LanPeersSilent:
        m_player->SetContinuousRender(0);
        break;
    case MsgId::LanRoleApplied: {
        // No branch below matches -1, so only a role that was really read changes the engine.
        int mode = -1;
        try {
            mode = VMsgEngine::anyData(MsgId::LanRoleApplied, event);
        } catch (const Any::bad_cast_exception&) {
            break;
        }
        if (mode == 0) {
            m_player->SetBackupMode(0);
            // The master of a LAN group answers the other machines on every interface.
            m_player->StartTimeSync(0, "0.0.0.0", kTimeSyncPort);
        } else if (mode == 1 || mode == 2) {
            // Modes 1 and 2 start no time sync here; that waits for LanMasterAnnounced, which
            // brings the master's address.
            m_player->SetBackupMode(1);
        }
        break;
    }
    default:
        break;
    }
}

bool VVideoPlayerLoader::exists()
{
    return g_videoPlayerLoaderMade.load(std::memory_order_acquire);
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelEngineRoutesHooks(
    "model.engineRoutes",
    []() -> std::optional<VEngineRoutes> {
        // Listing the hooks must not start the engine, so without a loader the ledger gets no
        // routes at all.
        if (!VVideoPlayerLoader::exists())
            return std::nullopt;
        return VVideoPlayerLoader::instance()->routes();
    },
    OST_HOOK(VEngineRoutes, creatorOfCore),
    OST_HOOK(VEngineRoutes, produceMemoryImage),
    OST_HOOK(VEngineRoutes, programByEngineProgram),
    OST_HOOK(VEngineRoutes, applyFrame),
    OST_HOOK(VEngineRoutes, setClockType),
    OST_HOOK(VEngineRoutes, lanServerConnected),
    OST_HOOK(VEngineRoutes, sendLanCommand),
    OST_HOOK(VEngineRoutes, anyLanClientValid));

const VHookGroup kModelClockTypeCommandHooks(
    "model.clockTypeCommand",
    []() -> decltype(auto) { return clockTypeCommand(); });

}  // namespace
