// The engine root: owns the renderer, the render thread "MainLoopRender", its
// call queue and the lists of every scene object the host created. Each tick
// reads the master clock, aligns the tick time to the base-time frame grid,
// composes one frame and presents the windows when something changed.
#pragma once

#include "engine/core/basetime.h"
#include "engine/include/pellumar.h"
#include "engine/base/performfunction.h"
#include "engine/base/renderwake.h"
#include "engine/render/d3drender.h"
#include "engine/base/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pellumar {

class CRenderItem;
class CRenderTarget;
class CProgramRender;
class CVirtualSource;
class CEffectInstance;
class CFileRender;
class CFileItemLink;
class CPlaylist;
class COutput;
class VLiveOutputStream;
class IFileRender;

// Values the render loop publishes for the files' information text.
struct RenderStatistics {
    std::atomic<float> fps{0};
    std::atomic<int> maxFrameMs{0};
    std::atomic<int> maxShowMs{0};
    std::atomic<std::int64_t> renderClock{0};
    std::atomic<std::uint32_t> presentedFrames{0};
};
RenderStatistics& renderStatistics();

// Set while the root draws into windows: the items drawn then are placed in the
// window's own pixels (screen space) instead of through the canvas camera.
bool windowDrawingFlag();
void setWindowDrawingFlag(bool on);

class CProgramListRender final : public CThread {
public:
    explicit CProgramListRender(IVideoPlayerCallback* relay);
    ~CProgramListRender() override;
    CProgramListRender(const CProgramListRender&) = delete;
    CProgramListRender& operator=(const CProgramListRender&) = delete;

    // Direct settings (caller's thread).
    HRESULT SetFPS(int fps);
    HRESULT SetHardwareDecoding(int on);
    HRESULT SetContinuousRender(int on);
    HRESULT RequestRedraw();
    HRESULT EnableBaseTimeSync(int on);
    HRESULT EnableSyncLog(int on);
    HRESULT SetBackupMode(int mode);
    HRESULT SetDropFrame(int on);
    HRESULT GetAdapter(std::int32_t* index);
    HRESULT GetAdapterCount(std::int32_t* count);
    HRESULT GetAdapterInfo(int index, AdapterInfo* info);
    HRESULT GetAntiAliasMax(std::int32_t* level);
    HRESULT GetAntiAlias(std::int32_t* level);
    HRESULT SetRenderBaseTime(int ms);
    HRESULT GetRenderBaseTime(std::int32_t* ms);
    HRESULT GetAlignedTime(int frames, std::int64_t* ms);
    HRESULT BeginUpdate();
    HRESULT EndUpdate();

    // Start and the calls that run on the render thread.
    HRESULT SetAdapter(int index);
    HRESULT Close();
    HRESULT SetAntiAlias(int level);
    // Live preview outputs: a stream listening on a free port of the host named; its URL is
    // returned in url (1 when the stream refuses). With a receiver, only
    // connections from the receiver's address are served. RemoveOutput takes that URL.
    HRESULT CreateOutput(BSTR* name, BSTR* url);
    HRESULT CreateOutput(BSTR* name, BSTR* receiver, BSTR* url);
    HRESULT RemoveOutput(BSTR* name);
    HRESULT StartEncode(int type);
    HRESULT CancelEncode();
    bool encodingOffline() const { return encoding_.load() && encodeType_ == kEncodeTypeOffline; }
    // The offline frame clock stood still in this tick (render thread).
    bool encodeHeld() const { return encodeHeld_; }
    // Writes a region of a render object to an image file: waits up to 5000 ms
    // for the picture (render thread: queues it and returns).
    HRESULT Capture(IUnknown* object, PointRect region, int outWidth, int outHeight, const char16_t* imagePath);

    // Scene object factories and removals.
    HRESULT CreateRenderItem(IOstrevaneRenderItem** item);
    HRESULT RemoveRenderItem(IOstrevaneRenderItem* item);
    HRESULT CreateRenderTarget(IOstrevaneRenderTarget** target);
    HRESULT RemoveRenderTarget(IOstrevaneRenderTarget* target);
    HRESULT CreateVirtualSource(IOstrevaneVirtualSource** source);
    HRESULT RemoveVirtualSource(IOstrevaneVirtualSource* source);
    HRESULT CreateEffectInstance(const char16_t* effectName, IOstrevaneEffectInstance** instance);
    HRESULT RemoveEffectInstance(IOstrevaneEffectInstance* instance);
    HRESULT CreateProgram(IOstrevaneProgram** program);
    HRESULT RemoveProgram(IOstrevaneProgram* program);
    HRESULT ProgramSetLayer(IOstrevaneProgram* program, int destIndex);
    HRESULT ProgramGetLayer(IOstrevaneProgram* program, std::int32_t* destIndex);
    HRESULT CreateFrame(IOstrevaneFrame** frame);
    HRESULT CreateFile(IOstrevaneFile** file);
    HRESULT RemoveFile(IOstrevaneFile* file);
    HRESULT CreatePlayList(IOstrevanePlaylist** playlist);
    HRESULT CreateOutput2(IOstrevaneOutput** output);
    HRESULT RemoveOutput2(IOstrevaneOutput* output);
    HRESULT RemovePlayList(IOstrevanePlaylist* playlist);

    bool onRenderThread() const;
    int frameRate() const { return fps_.load(); }
    int tickPeriod() const { return tickPeriod_.load(); }
    std::int64_t tickTime() const { return tickTime_.load(); }
    std::shared_ptr<CD3DRenderEx> renderer() const { return render_; }

    // One frame: scene update, resources, drawing and presentation (render thread).
    void RenderFrame();

protected:
    int ThreadProc() override;

private:
    // Completion of one capture: 0 pending, 1 written, -1 failed.
    struct CaptureDone {
        std::mutex mutex;
        std::condition_variable wake;
        int state = 0;
        void finish(bool ok);
    };
    struct CaptureRequest {
        IUnknown* object = nullptr; // counted reference
        PointRect region;
        int outWidth = 0, outHeight = 0;
        std::string path;
        std::shared_ptr<CaptureDone> done;
    };
    static constexpr int kEncodeTypeOffline = 1;
    // Encoding (render thread): the per-tick step (progress, the end, the offline frame clock),
    // the per-frame capture of the canvas into the output, and the end.
    void encodeTick();
    // A play list waits for its next entry: the offline frame clock does not step (at most
    // the hold limit).
    bool offlineClockHeld();
    void encodeFrame();
    void finishEncode();
    // The play lists that render items outside programs show.
    std::vector<CPlaylist*> rootPlaylists() const;
    // The output's picture of this frame drawn and handed over; false when it has none. The
    // milliseconds of preparation, frame time, drawing and hand-over go to timings when given.
    bool encodeOutputFrame(COutput* output, bool offline, int* timings);

    // Live preview (render thread): small copies of the windows that show a canvas with
    // capture-to-mobile on, queued for the preview-output thread, which sends them on.
    void previewCapture();
    void startPreviewThread();
    void stopPreviewThread();
    void previewThreadProc();

    // Serves the capture requests of the frame (render thread).
    void serveCaptures();
    // Draws a capture's picture into a new target texture; false when there is none.
    bool capturePicture(const CaptureRequest& request, TargetHandle* texture, int* width, int* height);
    // The canvas content: items placed on the canvas, then every program's items for it.
    void drawCanvasItems(CRenderTarget* canvas);

    HRESULT marshal(const char* name, std::function<HRESULT()> call, bool wait);
    bool sceneUpdate();
    void resourcePass();
    void clearPass();
    void virtualSourcesPass();
    void canvasesInWindows();
    void drawCanvasContent(CRenderTarget* canvas, CRenderTarget* window);
    void drawFrames(CRenderTarget* target, int kind, int pass, bool entries, bool twoD);
    void testOutput();
    // The host's effect state of each item outside media players; running is set while the
    // host says an effect of some item runs on its own clock.
    void renderEffectEvents(bool* changed, bool* running);
    // Nothing in the scene moves on its own: no media player, playing program, encode,
    // capture, preview stream, LAN clock or call due later (render thread).
    bool stillScene() const;
    void presentWindows(std::int64_t now);
    void releaseDeviceResources();
    void deviceLost();
    void setWindowView(CRenderTarget* window);
    void openStatistics();
    void writeStatistics(const char* format, int value);
    void shutdownScene();
    bool inAnyProgram(const CRenderItem* item) const;
    // A jump of the master clock: every program and media player shifts its clocks back by it.
    void shiftClocks(std::int64_t jump);
    // The frame step of the files shown by render items outside programs; files collects every
    // player that an item advanced this frame (those of program items included).
    void renderItemFiles(bool* changed, std::vector<CFileRender*>* shown);
    // The frame step without an item of the players that no item advanced this frame.
    void renderIdleFiles(const std::vector<CFileRender*>& shown);
    // The player of a render item draws it into the current render target.
    void drawPlayerItem(CRenderItem* item, bool twoD);
    // Render items that show a media player straight on a window target.
    void drawWindowItems();
    // The item as its player sees it (kept while the item is listed).
    CFileItemLink* linkOf(CRenderItem* item);
    // Thumbnails and the end of the frame of every player.
    void filesEndFrame();
    // Whether some program shows the file inside its time window now.
    static bool fileActive(void* root, CFileRender* file);

    IVideoPlayerCallback* relay_;
    CPerformFunction queue_;
    std::atomic<bool> stop_{false};
    // Wakes the render thread from its wait for the next tick when stop_ is set.
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    std::atomic<unsigned> renderThreadId_{0};
    std::atomic<bool> threadRan_{false};
    std::atomic<bool> started_{false}; // SetAdapter started this root's render thread

    int adapterCount_ = 0;
    std::atomic<int> adapter_{0};
    std::atomic<int> fps_{30};
    std::atomic<int> tickPeriod_{33};
    std::atomic<int> hardwareDecoding_{0};
    std::atomic<bool> dropFrame_{false};
    std::atomic<bool> redraw_{false};
    std::atomic<bool> continuous_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<bool> endPending_{false};

    std::atomic<std::int64_t> tickTime_{0};
    std::atomic<std::int64_t> rawTime_{0};
    std::int64_t clockJump_ = 0;
    // How far the last tick was moved onto the frame grid from the master time read (render thread).
    std::int64_t lastSnap_ = 0;

    std::atomic<bool> baseSync_{true};
    BaseTimeAligner aligner_;

    std::shared_ptr<CD3DRenderEx> render_;
    std::atomic<bool> hasRenderer_{false};

    // Scene lists: render thread only, one counted reference each.
    std::vector<CRenderItem*> items_;
    std::vector<CRenderTarget*> targets_;
    std::vector<CEffectInstance*> effects_;
    std::vector<CProgramRender*> programs_;
    std::vector<CVirtualSource*> sources_;
    std::vector<CFileRender*> files_;
    std::vector<CPlaylist*> playlists_;
    std::vector<COutput*> outputs_;
    std::map<CRenderItem*, std::unique_ptr<CFileItemLink>> itemLinks_;
    std::vector<CaptureRequest> captures_;

    // Live preview stream and its frame queue (at most kPreviewQueue entries).
    static constexpr std::size_t kPreviewQueue = 3;
    static constexpr int kPreviewWidth = 640;
    static constexpr int kPreviewHeight = 360;
    std::unique_ptr<VLiveOutputStream> live_;
    std::mutex previewMutex_;
    std::deque<std::pair<VideoTexture*, std::int32_t>> previewFrames_;
    std::uint32_t lastPreviewCapture_ = 0;
    std::int32_t previewStamp_ = 0;
    std::thread previewThread_;
    std::atomic<bool> previewStop_{false};

    // Encode state (render thread; encoding_ also read by the loop's pacing).
    std::atomic<bool> encoding_{false};
    int encodeType_ = 0;
    bool offlineFrameDue_ = false; // the offline frame clock stepped in this tick
    // A play list waits for its next entry: the offline frame clock stands (at most the limit).
    static constexpr std::uint32_t kEncodeHoldLimitMs = 30000;
    bool encodeHeld_ = false;
    bool frameOnEncodeClock_ = false; // the frame time follows the offline encode's clock
    std::int64_t offlineBase_ = 0;    // the frame time at the offline encode's start
    std::uint32_t heldSince_ = 0;
    bool holdExpired_ = false;
    double encodeRate_ = 25.0;
    std::int64_t encodeDuration_ = 0;
    std::int64_t encodeStartTime_ = 0;
    IUnknown* referenceObject_ = nullptr; // the reference media player, counted while encoding

    // Statistics file and the test-output graphs.
    std::atomic<bool> syncLog_{false};
    std::FILE* statistics_ = nullptr;
    std::uint32_t renderStart_ = 0, previousRenderStart_ = 0;
    std::int64_t previousTick_ = 0, previousRaw_ = 0;
    std::int32_t previousOffset_ = 0;
    std::deque<int> startRing_, rawRing_;

    // Resting between ticks while nothing moves (see stillScene); quiet_: the last frame had
    // nothing to show. Window notices are counted by the device; windowEventFd_ is its
    // window system connection, which wakes a rest.
    RenderLoopRest rest_;
    bool quiet_ = false;
    std::atomic<bool> resting_{false};
    std::uint64_t windowNotices_ = 0;
    int windowEventFd_ = -1;

    // Presentation timing (render thread).
    std::uint32_t rateStart_ = 0;
    int presentsSinceRate_ = 0;
    std::uint32_t publishStart_ = 0;
    int maxFrame_ = 0, maxShow_ = 0;
};

// Milliseconds of the system's monotonic clock (the engine's tick count).
std::uint32_t tickCountMs();

} // namespace pellumar
