/*
 * Holds the scene lists of one engine root and brings the host's calls to the render thread that
 * owns them. Plain settings go into atomics and, where the loop must react, wake it; changes to
 * the lists are wrapped as calls and passed through marshal(). A create method builds its object
 * on the caller's thread, returns it with a reference of its own and queues the registration,
 * while a removal looks the object up by address on the render thread and drops the list's
 * reference. SetAdapter starts that thread, and until then calls are queued in order without
 * waiting. The destructor stops and joins it before the shared renderer's output stream goes.
 */
#include "engine/core/programlistrender.h"
#include "engine/output/liveoutputstream.h"
#include "engine/output/output.h"

#include "engine/player/playlist.h"

#include "engine/player/filereleases.h"
#include "engine/player/filerender.h"
#include "engine/scene/fileitem.h"

#include "engine/base/threadname.h"
#include "engine/base/log.h"
#include "engine/clock/masterclock.h"
#include "engine/base/notify.h"
#include "engine/scene/program.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"
#include "engine/scene/sceneobjects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace pellumar {

namespace {

// One flag for the whole process, shared by all engine roots.
std::atomic<bool> g_windowDrawing{false};

// Position of the object that handed out the interface pointer (never dereferenced), or -1.
template <class T, class I> int indexIn(const std::vector<T*>& list, const I* object)
{
    // The list entry is converted to the interface, not the other way round: the interface part of
    // an object may lie at another address than the object itself, and converting back would have
    // to trust a pointer that may be stale.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (static_cast<const I*>(list[i]) == object)
            return static_cast<int>(i);
    return -1;
}

// Drops the list's reference of the object at i.
template <class T> void dropAt(std::vector<T*>& list, int i)
{
    // i must be a valid position, so callers test indexIn for -1 first. The entry leaves the list
    // before Release, since that may destroy the object and the list must not hold a dead pointer
    // meanwhile.
    T* object = list[static_cast<std::size_t>(i)];
    list.erase(list.begin() + i);
    object->Release();
}

} // namespace

RenderStatistics& renderStatistics()
{
    // Built on the first call, which the language makes thread-safe, and shared by everyone who
    // asks. That covers the construction only, not later access to the fields.
    static RenderStatistics stats;
    return stats;
}

bool windowDrawingFlag() { return g_windowDrawing.load(); }
void setWindowDrawingFlag(bool on) { g_windowDrawing.store(on); }

// Cut to 32 bits, the value wraps after about 49.7 days. Compare two readings by unsigned
// subtraction, not by size: from 4294967290 to 4 the difference still comes out as 10.
std::uint32_t tickCountMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CProgramListRender::CProgramListRender(IVideoPlayerCallback* relay)
    : relay_(relay)
    , queue_({}, false)
{
    // A snapshot for the root's lifetime: SetAdapter and SetAntiAlias check against this count,
    // while GetAdapterCount asks the system again.
    adapterCount_ = renderAdapterCount();
    NotifyQueue::instance().setCallback(relay_);
}

CProgramListRender::~CProgramListRender()
{
    Close();
    {
        // The flag is set under the mutex so that a thread which has just tested it, and is about
        // to sleep on stopWake_, cannot miss the notification that follows.
        std::lock_guard lock(stopMutex_);
        stop_.store(true);
    }
    stopWake_.notify_all();
    rest_.wake();
    Wait();
    // Calls queued while no render thread ran: registrations still hold the lists' references.
    if (!threadRan_.load()) {
        // Example: a host creates a file but never calls SetAdapter. The queued registration runs
        // here on the destroying thread, and only then does shutdownScene find the file in the
        // list; the other order would leave its reference behind.
        queue_.setOwnerRunning(false);
        queue_.RunPending();
        shutdownScene();
    }
    // File players close their sources on their own workers: none may outlive the engine.
    while (!waitForFileReleases(5000))
        writeLog("Still waiting for file players to close their sources");
    stopPreviewThread();
    // The renderer holds a bare pointer to the live stream and is itself shared with other
    // objects, so it may outlive this root. The pointer is cleared before the stream is deleted.
    if (render_)
        render_->SetOutputManager(nullptr);
    live_.reset();
    // Stopped last, so that the steps above can still post notifications.
    NotifyQueue::instance().stop();
}

bool CProgramListRender::onRenderThread() const
{
    return isOwnerThread(renderThreadId_);
}

// wait is a wish, not a promise. RemoveFile asks for it, for instance, but before SetAdapter its
// call is only queued, and the caller does not learn what the call returned. A lambda passed here
// must therefore not refer to the caller's stack.
HRESULT CProgramListRender::marshal(const char* name, std::function<HRESULT()> call, bool wait)
{
    // Before the render thread runs (or after it ended) nobody would answer a
    // waiting call: it is queued in order instead and the caller goes on.
    return routeToOwner(queue_, onRenderThread(), name, std::move(call), wait && queue_.ownerRunning());
}

// ---------------------------------------------------------------- direct settings

HRESULT CProgramListRender::SetFPS(int fps)
{
    fps_.store(fps);
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramListRender::SetHardwareDecoding(int on)
{
    // Existing files are not touched: CreateFile hands the value to the files made after this.
    hardwareDecoding_.store(on);
    return S_OK;
}

HRESULT CProgramListRender::SetContinuousRender(int on)
{
    continuous_.store(on != 0);
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramListRender::RequestRedraw()
{
    // Set before the wake-up, so a loop that comes out of its rest finds the request.
    redraw_.store(true);
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramListRender::EnableBaseTimeSync(int on)
{
    baseSync_.store(on != 0);
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramListRender::EnableSyncLog(int on)
{
    syncLog_.store(on != 0);
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramListRender::SetBackupMode(int mode)
{
    aligner_.setBackupMode(mode);
    return S_OK;
}

HRESULT CProgramListRender::SetDropFrame(int on)
{
    // Stored before the call is queued, and read again when the call runs instead of being
    // captured. After SetDropFrame(1) and SetDropFrame(0) in quick succession both queued calls
    // may apply 0, so the players end with the latest value.
    dropFrame_.store(on != 0);
    // The media player list belongs to the render thread: the players take the switch there
    // (files created later take it from the root when they join the scene).
    return marshal("CProgramListRender::SetDropFrame", [this] {
        for (CFileRender* f : files_)
            f->SetDropFrame(dropFrame_.load() ? 1 : 0);
        for (CPlaylist* l : playlists_)
            l->SetDropFrame(dropFrame_.load() ? 1 : 0);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::GetAdapter(std::int32_t* index)
{
    if (!index)
        return E_FAIL;
    *index = adapter_.load();
    return S_OK;
}

HRESULT CProgramListRender::GetAdapterCount(std::int32_t* count)
{
    // Asked anew each time: screens come and go while the engine runs (the
    // adapter chosen at the start keeps rendering through the one device).
    if (count)
        *count = renderAdapterCount();
    return S_OK;
}

HRESULT CProgramListRender::GetAdapterInfo(int index, AdapterInfo* info)
{
    return renderAdapterInfo(index, info) ? S_OK : E_FAIL;
}

HRESULT CProgramListRender::GetAntiAliasMax(std::int32_t* level)
{
    // hasRenderer_ is set only after render_ has been assigned, so the flag must be tested before
    // render_ is used from a host thread.
    if (!level || !hasRenderer_.load())
        return E_FAIL;
    // Starts at zero so that the caller gets a defined level even if the query fails.
    int l = 0;
    const bool ok = render_->GetAntiAliasMax(&l);
    *level = l;
    return ok ? S_OK : E_FAIL;
}

HRESULT CProgramListRender::GetAntiAlias(std::int32_t* level)
{
    if (!level || !hasRenderer_.load())
        return E_FAIL;
    int l = 0;
    const bool ok = render_->GetAntiAlias(&l);
    *level = l;
    return ok ? S_OK : E_FAIL;
}

void CProgramListRender::writeStatistics(const char* format, int value)
{
    // format goes straight to fprintf with one int, so it must contain exactly one matching
    // conversion. The flush hands each line to the system at once, so it is not lost if the
    // process ends abruptly.
    if (syncLog_.load() && statistics_) {
        std::fprintf(statistics_, format, value);
        std::fflush(statistics_);
    }
}

HRESULT CProgramListRender::SetRenderBaseTime(int ms)
{
    // The statistics file belongs to the render thread: the line for the host's change is
    // written there, without making the caller wait.
    const bool ok = aligner_.setBaseOffset(ms, [this](const char* format, int value) {
        // The text of format is not copied, only its address, and it is used after
        // SetRenderBaseTime has returned. The aligner must pass a string that lives on, such as a
        // literal.
        queue_.Post([this, format, value] { writeStatistics(format, value); },
                    "CProgramListRender::SetRenderBaseTime");
    });
    return ok ? S_OK : E_FAIL;
}

HRESULT CProgramListRender::GetRenderBaseTime(std::int32_t* ms)
{
    if (ms)
        *ms = aligner_.baseOffset();
    return S_OK;
}

HRESULT CProgramListRender::GetAlignedTime(int frames, std::int64_t* ms)
{
    if (!ms)
        return E_FAIL;
    // A resting loop's last tick may lie far back: the time is taken from the master clock
    // as the next tick would read it.
    if (resting_.load()) {
        // Read once and used both as the last tick and as the present time, so the two cannot
        // differ by the time between two readings.
        const std::int64_t now = readMasterTime();
        *ms = alignedTime(now, now, fps_.load(), frames);
        return S_OK;
    }
    // Counted from the master clock, not from the frame in hand: a frame that
    // takes long to draw must not give a time that lies back before now.
    *ms = alignedTime(tickTime_.load(), readMasterTime(), fps_.load(), frames);
    return S_OK;
}

HRESULT CProgramListRender::BeginUpdate()
{
    // endPending_ is tested too, so that a new update cannot begin while the end of the previous
    // one is still marked as outstanding.
    if (frozen_.load() || endPending_.load())
        return E_FAIL;
    frozen_.store(true);
    return S_OK;
}

HRESULT CProgramListRender::EndUpdate()
{
    if (!frozen_.load())
        return E_FAIL;
    // The order matters: with endPending_ raised before frozen_ falls, there is no moment at which
    // both are clear. A render loop or a BeginUpdate looking in between still sees that an update
    // is being finished.
    endPending_.store(true);
    frozen_.store(false);
    wakeRenderLoops();
    return S_OK;
}

// ---------------------------------------------------------------- start and render-thread calls

HRESULT CProgramListRender::SetAdapter(int index)
{
    // One start per engine root; a later player object (after this one was released) starts its own.
    if (started_.load())
        return E_FAIL;
    // The unsigned comparison catches negative indexes as well. With 2 adapters last is 1: index 1
    // is kept, while 2 and -1 (which becomes 4294967295) fall back to 0. With no adapters last
    // itself wraps to 4294967295 and lets every index through, which is why the count is tested
    // right after.
    const unsigned last = static_cast<unsigned>(adapterCount_ - 1);
    adapter_.store(static_cast<unsigned>(index) <= last ? index : 0);
    if (adapterCount_ < 1)
        return E_FAIL; // nothing to render on
    if (!render_) {
        render_ = std::make_shared<CD3DRenderEx>();
        // Raised after the assignment: other threads take this flag as the sign that render_ can
        // be used.
        hasRenderer_.store(true);
        live_ = std::make_unique<VLiveOutputStream>();
        // A failed preview does not stop the start. The stream is dropped and the renderer is
        // given a null output manager below.
        if (live_->Init(kPreviewWidth, kPreviewHeight, 12) != 0) {
            writeLog("The live preview stream could not be set up");
            live_.reset();
        }
        render_->SetOutputManager(live_.get());
    }
    if (started_.exchange(true))
        return E_FAIL;
    // From here on waiting calls wait for the render thread; it fails them if the renderer cannot start.
    queue_.setOwnerRunning(true);
    if (!Start("MainLoopRender")) {
        writeLog("The render thread could not be started");
        // Taken back so that later calls are queued again instead of waiting for a thread that
        // does not exist. started_ stays set, so another SetAdapter on this root fails.
        queue_.setOwnerRunning(false);
        return E_FAIL;
    }
    // Objects made from now on know the render thread that runs their calls.
    std::unique_lock lock(stopMutex_);
    // The condition is tested before sleeping, so a thread that reported its id early is not
    // missed. Running out of time is only logged: the call still succeeds, and objects made
    // meanwhile get id 0 until their queued registration supplies the real one.
    if (!stopWake_.wait_for(lock, std::chrono::seconds(10), [this] { return renderThreadId_.load() != 0; }))
        writeLog("The render thread did not report its id within 10 s");
    return S_OK;
}

HRESULT CProgramListRender::Close()
{
    // On the render thread the call would wait for itself, and without a running thread nobody
    // would answer it.
    if (onRenderThread() || !queue_.ownerRunning())
        return S_OK;
    // The call does nothing itself. It stands in the queue behind the earlier ones, so its turn
    // comes when they have been run.
    queue_.Post([] {}, "CProgramListRender::Close", 0, true);
    return S_OK;
}

HRESULT CProgramListRender::SetAntiAlias(int level)
{
    if (!hasRenderer_.load() || adapter_.load() >= adapterCount_)
        return E_FAIL;
    if (onRenderThread()) {
        // Device resources are released only after the level was accepted; a refused level leaves
        // them as they are.
        if (!render_->SetAntiAlias(level))
            return E_FAIL;
        releaseDeviceResources();
        return S_OK;
    }
    // The render thread may still be building its device: the level is applied there once it
    // gets to the call, and the caller goes on at once.
    queue_.Post([this, level] { SetAntiAlias(level); }, "CProgramListRender::SetAntiAlias");
    return S_OK;
}

// ---------------------------------------------------------------- factories and removals

HRESULT CProgramListRender::CreateRenderItem(IOstrevaneRenderItem** item)
{
    if (!item)
        return E_FAIL;
    auto* object = new CRenderItem(render_);
    // This reference is the host's. The one the object is born with passes to the list and is
    // given back by dropAt, so the object lives until both sides have let go. The other factories
    // with a list work the same way.
    object->AddRef();
    *item = object;
    // The host may use the item before it is in the list. A removal sent right away from the same
    // thread is queued behind this call and so still finds it.
    return marshal("CProgramListRender::CreateRenderItem", [this, object] {
        items_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveRenderItem(IOstrevaneRenderItem* item)
{
    if (!item)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveRenderItem", [this, item] {
        // Posted before the lookup, so it goes out even for an item the list does not hold. For a
        // listed item the list's reference is still in place at this point.
        EngineNotification n;
        n.code = kNotifyRenderItemRemoved;
        n.category = kNotifyScene;
        n.object = item;
        NotifyQueue::instance().post(n, true);
        const int i = indexIn(items_, item);
        if (i < 0)
            return E_FAIL;
        // The links are keyed by the object's address. The entry must go before the object does,
        // or a later item allocated at the same address would inherit it.
        itemLinks_.erase(items_[static_cast<std::size_t>(i)]);
        dropAt(items_, i);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::CreateRenderTarget(IOstrevaneRenderTarget** target)
{
    if (!target)
        return E_FAIL;
    auto* object = new CRenderTarget();
    object->AddRef();
    *target = object;
    return marshal("CProgramListRender::CreateRenderTarget", [this, object] {
        targets_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveRenderTarget(IOstrevaneRenderTarget* target)
{
    if (!target)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveRenderTarget", [this, target] {
        const int i = indexIn(targets_, target);
        // An unknown target counts as removed, so removing one twice succeeds, unlike the other
        // removals, which return E_FAIL here.
        if (i < 0)
            return S_OK;
        CRenderTarget* t = targets_[static_cast<std::size_t>(i)];
        if (render_) {
            if (t->canvasHandle)
                render_->ReleaseTargetTexture(t->canvasHandle, false);
            if (t->swapChain)
                render_->ReleaseSwapChain(t->swapChain);
            if (t->windowTexture)
                render_->ReleaseTargetTexture(t->windowTexture, true);
        }
        // The host may still hold a reference after the removal, so the target must not keep
        // handles to textures and a swap chain that are gone.
        t->canvasHandle = TargetHandle{};
        t->swapChain = nullptr;
        t->windowTexture = TargetHandle{};
        t->textureWidth = t->textureHeight = 0;
        dropAt(targets_, i);
        return S_OK;
    }, true);
}

HRESULT CProgramListRender::CreateVirtualSource(IOstrevaneVirtualSource** source)
{
    if (!source)
        return E_FAIL;
    auto* object = new CVirtualSource();
    object->AddRef();
    *source = object;
    return marshal("CProgramListRender::CreateVirtualSource", [this, object] {
        sources_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveVirtualSource(IOstrevaneVirtualSource* source)
{
    if (!source)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveVirtualSource", [this, source] {
        const int i = indexIn(sources_, source);
        if (i < 0)
            return E_FAIL;
        CVirtualSource* s = sources_[static_cast<std::size_t>(i)];
        // render_ is still empty when the call runs without SetAdapter ever having made a
        // renderer. The handle is cleared in either case, as the host may keep the source.
        if (render_ && s->texture)
            render_->ReleaseTargetTexture(s->texture, true);
        s->texture = TargetHandle{};
        dropAt(sources_, i);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::CreateOutput2(IOstrevaneOutput** output)
{
    if (!output)
        return E_FAIL;
    auto* object = new COutput(render_);
    object->AddRef();
    *output = object;
    return marshal("CProgramListRender::CreateOutput2", [this, object] {
        outputs_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveOutput2(IOstrevaneOutput* output)
{
    if (!output)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveOutput2", [this, output] {
        const int i = indexIn(outputs_, output);
        if (i < 0)
            return E_FAIL;
        COutput* o = outputs_[static_cast<std::size_t>(i)];
        // The output is stopped before its textures are released, so that it is no longer working
        // when they go.
        o->Stop();
        o->ReleaseTextures();
        dropAt(outputs_, i);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::CreateEffectInstance(const char16_t* effectName, IOstrevaneEffectInstance** instance)
{
    if (!instance)
        return E_FAIL;
    // A null name becomes an empty one, since the effect is created either way and no error is
    // reported here.
    auto* object = new CEffectInstance(effectName ? effectName : u"", render_);
    object->AddRef();
    *instance = object;
    return marshal("CProgramListRender::CreateEffectInstance", [this, object] {
        effects_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveEffectInstance(IOstrevaneEffectInstance* instance)
{
    if (!instance)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveEffectInstance", [this, instance] {
        const int i = indexIn(effects_, instance);
        if (i < 0)
            return E_FAIL;
        dropAt(effects_, i);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::CreateFile(IOstrevaneFile** file)
{
    if (!file)
        return E_FAIL;
    auto* object = new CFileRender;
    // Without a running render thread nobody would answer the file's waiting calls.
    object->setRenderThreadId(queue_.ownerRunning() ? renderThreadId_.load() : 0);
    object->SetCallback(relay_);
    object->SetHardwareDecoding(hardwareDecoding_.load());
    object->AddRef();
    *file = object;
    return marshal("CProgramListRender::CreateFile", [this, object] {
        // A file made before the start was given id 0. By the time this call runs on the render
        // thread the real id is known, and so is the renderer, which may not have existed when the
        // host asked for the file.
        object->setRenderThreadId(renderThreadId_.load());
        object->SetRender(render_);
        object->SetDropFrame(dropFrame_.load() ? 1 : 0);
        files_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveFile(IOstrevaneFile* file)
{
    if (!file)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveFile", [this, file] {
        const int i = indexIn(files_, file);
        if (i < 0)
            return E_FAIL;
        // A removed file takes no more calls: callers waiting on it are released.
        files_[static_cast<std::size_t>(i)]->SetAcceptCalls(false);
        // Gives up the list's reference only: a file the host still holds lives on, but refuses
        // calls.
        dropAt(files_, i);
        return S_OK;
    }, true);
}

HRESULT CProgramListRender::CreatePlayList(IOstrevanePlaylist** playlist)
{
    if (!playlist)
        return E_FAIL;
    PlaylistPlayerAccess access;
    // Both callbacks capture the root, so the playlist may use them only while the root lives.
    // Files made this way take the same path as the host's own: they enter files_ and must be
    // removed through RemoveFile.
    access.createFile = [this](IOstrevaneFile** file) { return CreateFile(file); };
    access.removeFile = [this](IOstrevaneFile* file) { return RemoveFile(file); };
    auto* list = new CPlaylist(std::move(access));
    list->SetRenderThreadId(queue_.ownerRunning() ? renderThreadId_.load() : 0);
    list->AddRef(); // the host's reference; the root keeps the first
    *playlist = list;
    return marshal("CProgramListRender::CreatePlayList", [this, list] {
        list->SetRenderThreadId(renderThreadId_.load());
        list->SetCallback(relay_);
        list->SetDropFrame(dropFrame_.load() ? 1 : 0);
        playlists_.push_back(list);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemovePlayList(IOstrevanePlaylist* playlist)
{
    if (!playlist)
        return E_FAIL;
    return marshal("CProgramListRender::RemovePlayList", [this, playlist] {
        const int i = indexIn(playlists_, playlist);
        if (i < 0)
            return E_FAIL;
        // As with files, calls are refused before the reference is dropped, because the host may
        // still hold the playlist.
        playlists_[static_cast<std::size_t>(i)]->SetAcceptCalls(false);
        dropAt(playlists_, i);
        return S_OK;
    }, true);
}

// Static with an untyped root so that it can be handed to each program as a plain function pointer
// by CreateProgram. It walks programs_ without a lock and so belongs on the render thread. Both
// tests must hold for the same program: being shown in one and active in another is not enough.
bool CProgramListRender::fileActive(void* root, CFileRender* file)
{
    auto* self = static_cast<CProgramListRender*>(root);
    for (CProgramRender* p : self->programs_)
        if (p->showsFile(file) && p->isActive(file))
            return true;
    return false;
}

HRESULT CProgramListRender::CreateProgram(IOstrevaneProgram** program)
{
    if (!program)
        return E_FAIL;
    auto* object = new CProgramRender(render_, relay_, renderThreadId_.load(), queue_.ownerRunning());
    object->setActivityTest(this, &CProgramListRender::fileActive);
    object->AddRef();
    *program = object;
    return marshal("CProgramListRender::CreateProgram", [this, object] {
        // Repeats what the constructor was given, because a program made before the start was told
        // that no render thread runs.
        object->setRenderThread(renderThreadId_.load(), queue_.ownerRunning());
        programs_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::RemoveProgram(IOstrevaneProgram* program)
{
    if (!program)
        return E_FAIL;
    return marshal("CProgramListRender::RemoveProgram", [this, program] {
        const int i = indexIn(programs_, program);
        if (i < 0)
            return E_FAIL;
        dropAt(programs_, i);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::ProgramSetLayer(IOstrevaneProgram* program, int destIndex)
{
    if (!program)
        return E_FAIL;
    // Refused on the render thread, so a layer cannot be changed from code that runs there.
    if (onRenderThread())
        return E_FAIL;
    return marshal("CProgramListRender::ProgramSetLayer", [this, program, destIndex] {
        // Checked when the call runs, against the list as it is then. The size is converted to int
        // before 1 is taken off, so an empty list gives -1 and refuses every index instead of
        // wrapping to a huge limit.
        if (destIndex < 0 || destIndex > static_cast<int>(programs_.size()) - 1)
            return E_FAIL;
        const int i = indexIn(programs_, program);
        if (i < 0)
            return S_OK;
        CProgramRender* p = programs_[static_cast<std::size_t>(i)];
        // destIndex counts in the finished list. Moving A to 2 in A, B, C first leaves B, C and
        // then inserts at the end, giving B, C, A. The range check keeps the insertion within the
        // shortened list, and the list's reference simply moves along.
        programs_.erase(programs_.begin() + i);
        programs_.insert(programs_.begin() + destIndex, p);
        return S_OK;
    }, false);
}

HRESULT CProgramListRender::ProgramGetLayer(IOstrevaneProgram* program, std::int32_t* destIndex)
{
    if (!program || !destIndex)
        return E_FAIL;
    // Writes through the caller's pointer, so the caller must still be waiting when it runs. That
    // is why routeToOwner is called directly: marshal() would turn the call into a queued one
    // while no render thread runs, and the pointer could be dead by then.
    auto find = [this, program, destIndex] {
        const int i = indexIn(programs_, program);
        if (i >= 0)
            *destIndex = i;
        return S_OK;
    };
    // The answer needs the render thread: without it the call fails at once.
    return routeToOwner(queue_, onRenderThread(), "CProgramListRender::ProgramGetLayer", find, true);
}

HRESULT CProgramListRender::CreateFrame(IOstrevaneFrame** frame)
{
    // Frames are in no list of the root: nothing is queued, no second reference is taken, and the
    // one the frame is born with is the host's.
    if (!frame)
        return E_FAIL;
    *frame = new CRenderFrame();
    return S_OK;
}

bool CProgramListRender::inAnyProgram(const CRenderItem* item) const
{
    // Reads programs_ without a lock, so it must run where the list is changed, on the render
    // thread. With no programs the answer is false.
    return std::any_of(programs_.begin(), programs_.end(), [item](CProgramRender* p) { return p->contains(item); });
}

} // namespace pellumar
