#pragma once
// The engine binding: the one holder of the engine's player object in the
// program. It starts the engine with the stored settings, registers itself as
// the engine's host callback, turns engine notifications into message-bus
// events for the main thread, and serves the model's engine calls (VEngineApi).
//
// The engine queues calls from other threads to its render thread and runs
// calls made on the render thread at once, so nothing here waits on the render
// thread from the render thread. The per-frame switch-effect query arrives on
// the render thread and goes straight to its route without waiting for the
// main thread.

#include "media/mediaengine.h"  // _PlayEventCode_Stru and _PlaylistEventStru, the payloads of 1614 and 1615
#include "engine/base/callback.h"
#include "model/engineapi.h"

#include <QImage>
#include <QObject>
#include <QReadWriteLock>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace pellumar {
class IVideoPlayerCOM;
}
class VProgramEngine;
class VEffectEngine;

// Where the binding hands engine events that belong to other parts of the
// program. The binding fills the entries of the media items' core registry and
// of the programs when it is created; the other parts fill theirs when they are
// created. An empty entry means the part is not there: what would go to it is
// dropped (the switch-effect query answers false), and the switch-effect query,
// the clock switch and the LAN reaction say so in the log.
struct VEngineRoutes
{
    // Media manager: the media item (a bus receiver) that created an engine media object.
    std::function<QObject*(void* core)> creatorOfCore;
    // Media manager: lets a memory-image producer fill the request (engine image thread).
    std::function<void(QObject* creator, void* core, void* request, bool firstPicture)> produceMemoryImage;
    // Program manager: the program (a bus receiver) of an engine program.
    std::function<QObject*(void* engineProgram)> programByEngineProgram;
    // Switch-effect controller: fills the effect block of one render item (render thread).
    std::function<bool(VEngineRenderItem* item, qint64 value, void* block)> applyFrame;
    // Commands: switch the clock type (1 the network clock).
    std::function<void(int type)> setClockType;
    // LAN: whether the server object exists and is connected; send a command to its clients.
    std::function<bool()> lanServerConnected;
    std::function<void(int command, const QString& text)> sendLanCommand;
    // LAN: whether any client link is validly connected.
    std::function<bool()> anyLanClientValid;
};


// The clock-type command, installed by the commands before the binding is
// made; the binding's setClockType route starts out as it.
void setClockTypeCommand(std::function<void(int type)> command);

class VRepeatedFaults;

class VVideoPlayerLoader : public QObject, public pellumar::IVideoPlayerCallback
{
    Q_OBJECT
public:
    // The binding, created (and the engine started) on the first call.
    static VVideoPlayerLoader* instance();
    // Whether instance() has made the object (never makes it).
    static bool exists();
    // The engine's player object; null when the engine library gave none.
    static pellumar::IVideoPlayerCOM* player();

    // Master time in ms of the frame that many frames ahead; 0 when the engine does not answer.
    qint64 alignedTime(int framesAhead);
    // Largest texture of the graphics adapter the engine renders on (0 without an engine);
    // read from the engine on the first call, not at start.
    void adapterValues(int& width, int& height) const;
    // Largest texture of the adapter the engine renders on now (its GetAdapter
    // index, then that adapter's GetAdapterInfo); nothing without an engine or
    // when the engine cannot tell.
    std::optional<QSize> currentAdapterTexture() const;
    // The model's engine calls, or null without an engine.
    VEngineApi* engineApi() const;
    // Media objects and engine programs on the real engine, or null without an
    // engine. Installed at start unless others were installed before.
    VMediaEngine* mediaEngine() const;
    VProgramEngine* programEngine() const;

    // Stops the engine and releases the player object (at the end of the
    // program, before its static objects go). Afterwards every engine call of
    // the model does nothing.
    void shutdown();

    // Routes to other parts; set on the main thread, read on engine threads.
    void setRoutes(const VEngineRoutes& routes);
    // Changes some entries, as each part fills its own.
    void updateRoutes(const std::function<void(VEngineRoutes&)>& change);
    VEngineRoutes routes() const;

    // Off-screen windows of the headless display, for window render targets
    // where no window system runs.
    static quint64 createOffscreenWindow(int width, int height);
    static void destroyOffscreenWindow(quint64 window);
    // The last picture presented into the window (null before the first).
    static QImage readOffscreenWindow(quint64 window);

    // Host callback, called by the engine on its threads.
    bool OnRenderEffectEvent(pellumar::IOstrevaneRenderItem* item, std::int64_t value, void* block) override;
    void OnNotify(pellumar::EngineNotification* notification) override;
    void OnMemoryImageRequest(void* core, pellumar::MemoryImageRequest* request, int flag) override;
    void OnMessage(int code, const char16_t* text) override;

protected:
    void customEvent(QEvent* event) override;

private:
    explicit VVideoPlayerLoader(pellumar::IVideoPlayerCOM* player);
    ~VVideoPlayerLoader() override;
    void start();
    void fillRoutesOfPresentParts();

    pellumar::IVideoPlayerCOM* m_player = nullptr;
    std::unique_ptr<VEngineApi> m_api;
    VMediaEngine* m_mediaEngine = nullptr;
    VProgramEngine* m_programEngine = nullptr;
    VEffectEngine* m_effectEngine = nullptr;
    // Engine threads read these while the main thread may change them.
    mutable QReadWriteLock m_routesLock;
    VEngineRoutes m_routes;
    std::atomic<bool> m_accepting{false};
    // The engine's failures as the log files get them: one the engine
    // repeats (a source retried every second) is one run (main thread).
    VRepeatedFaults* m_logFileFaults = nullptr;
    std::atomic<quint64> m_unansweredEffectQueries{0};
};
