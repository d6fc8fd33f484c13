/*
 * Gives the host a COM-style object through which it drives the engine. Most calls are passed on
 * to one CProgramListRender, while volume goes to an object of its own and the clock calls go to
 * the clock functions. In the other direction the root and the log know only a relay, which looks
 * up the host's callback at each event, so the host can change its callback without the root being
 * told. GetVideoPlayerInstance makes the object on first use and hands out that same one until its
 * last reference is released; a call after that makes a new one.
 */
#include "engine/core/playercom.h"

#include "engine/base/log.h"
#include "engine/base/renderwake.h"
#include "engine/clock/masterclock.h"
#include "engine/media/audiorender.h"
#include "engine/clock/ptpclock.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <new>

namespace pellumar {

namespace {

// Held both where the instance is made and where Release clears it, so the pointer is not read
// half way through either.
std::mutex g_instanceMutex;
// A plain pointer that holds no reference: it does not keep the player alive, and Release has to
// clear it.
CVideoPlayerCOM* g_instance = nullptr;

// Declares a local that lives to the end of the method. The name must be a string literal, as it
// is joined to the class prefix at compile time, and a format has to follow, which is why calls
// with nothing to show still pass one.
#define TRACE(name, ...) ApiTrace trace_("CVideoPlayerCOM::" name, this, __VA_ARGS__)

// Once per process, while the player object is made.
void processSetUp()
{
    // Only the part inside call_once is limited to one run per process; the clock lines after it
    // run for each player object made.
    static std::once_flag once;
    std::call_once(once, [] {
        // Formats and codecs register themselves; networking does not. Device
        // formats are registered by the first device opened.
        avformat_network_init();
        routeFfmpegLog();
        // The audio driver is the system's own choice; audio output starts SDL's audio part itself.
        SDL_SetHint("SDL_WINDOWS_DISABLE_THREAD_NAMING", "0");
    });
    // The first network-clock read fixes its local time base.
    if (IBaseClock* device = getClock(false))
        device->SetTime(getClock(true)->GetTime());
}

} // namespace

// ---------------------------------------------------------------- relay

bool CallbackRelay::OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t time, void* block)
{
    // The pointer is loaded once into a local, so the test and the call use the same value even if
    // SetCallback changes the host in between. The other relay methods do the same.
    if (IVideoPlayerCallback* h = host_.load())
        return h->OnRenderEffectEvent(item, time, block);
    // With no host set the effect event counts as not handled.
    return false;
}

void CallbackRelay::OnNotify(EngineNotification* notification)
{
    // Without a host the notification is dropped, not kept for a callback set later.
    if (IVideoPlayerCallback* h = host_.load())
        h->OnNotify(notification);
}

void CallbackRelay::OnMemoryImageRequest(void* file, MemoryImageRequest* request, int firstPicture)
{
    if (IVideoPlayerCallback* h = host_.load())
        h->OnMemoryImageRequest(file, request, firstPicture);
}

void CallbackRelay::OnMessage(int code, const char16_t* text)
{
    if (IVideoPlayerCallback* h = host_.load())
        h->OnMessage(code, text);
}

// ---------------------------------------------------------------- object

CVideoPlayerCOM::CVideoPlayerCOM()
    : volume_(std::make_unique<CAudioVolume>())
{
    processSetUp();
    // The root is made after the process set-up, so networking and the log route are ready for it.
    // It keeps working with the address of relay_, which therefore has to outlive it.
    root_ = std::make_unique<CProgramListRender>(&relay_);
    setLogCallback(&relay_);
}

CVideoPlayerCOM::~CVideoPlayerCOM()
{
    // The parts go explicitly here, while relay_ still exists. The log callback is taken away
    // last, so messages written while the root shuts down can still reach the host.
    volume_.reset();
    root_.reset();
    setLogCallback(nullptr);
}

// The cast matters because each interface is a separate base with its own address. IUnknown is
// answered with the IVideoPlayerCOM face each time, as COM compares that pointer to tell whether
// two interfaces belong to one object.
HRESULT CVideoPlayerCOM::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IVideoPlayerCOM || iid == IID_IDispatch) {
        *object = static_cast<IVideoPlayerCOM*>(this);
    } else if (iid == IID_IVideoPlayerEx) {
        *object = static_cast<IVideoPlayerEx*>(this);
    } else {
        *object = nullptr;
        // COM asks for a null result along with E_NOINTERFACE, and no reference is added on this
        // path.
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t CVideoPlayerCOM::AddRef() { return ++refs_; }

std::uint32_t CVideoPlayerCOM::Release()
{
    // The new count is kept in a local because refs_ is gone once the object has deleted itself.
    const std::uint32_t left = --refs_;
    if (left == 0) {
        {
            // The pointer is cleared before the delete, so that a later GetVideoPlayerInstance
            // does not return a dead object. The inner block ends the lock first: the whole engine
            // shutdown in the destructor runs without it.
            std::lock_guard lock(g_instanceMutex);
            if (g_instance == this)
                g_instance = nullptr;
        }
        delete this;
    }
    return left;
}

// A count of zero tells automation clients that there is no type information. QueryInterface does
// answer to IDispatch, but calls by name end in E_NOTIMPL, so the methods are reached through the
// interface itself.
HRESULT CVideoPlayerCOM::GetTypeInfoCount(std::uint32_t* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT CVideoPlayerCOM::GetTypeInfo(std::uint32_t, std::uint32_t, void** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CVideoPlayerCOM::GetIDsOfNames(const IID&, char16_t**, std::uint32_t, std::uint32_t, std::int32_t*)
{
    return E_NOTIMPL;
}

HRESULT CVideoPlayerCOM::Invoke(std::int32_t, const IID&, std::uint32_t, std::uint16_t, void*, void*, void*,
                                std::uint32_t*)
{
    return E_NOTIMPL;
}

HRESULT CVideoPlayerCOM::SetCallback(IVideoPlayerCallback* callback)
{
    TRACE("SetCallback", "%s", "");
    // Only the relay changes; the root and the log keep the relay address they got in the
    // constructor.
    relay_.setHost(callback);
    return S_OK;
}

// ---------------------------------------------------------------- operations

HRESULT CVideoPlayerCOM::SetVolume(std::int32_t volume)
{
    TRACE("SetVolume", "lVolume[%d]", volume);
    // Volume does not pass through the root, and the result is S_OK whatever the value.
    volume_->SetVolume(0, volume);
    return S_OK;
}

HRESULT CVideoPlayerCOM::Capture(IUnknown* object, PointRect source, std::int32_t outWidth, std::int32_t outHeight,
                                 const char16_t* imagePath)
{
    // The traced size comes from the corners: topLeft (100,50), topRight (740,50) and bottomLeft
    // (100,410) give 640 by 360. The casts cut fractions for the log only; the root gets the
    // rectangle as it came.
    TRACE("Capture", "pObject[0x%p] srcWidth[%d] srcHeight[%d] lOutWidth[%d] lOutHeight[%d] ImagePath[%s]",
          static_cast<void*>(object), static_cast<int>(source.topRight.x - source.topLeft.x),
          static_cast<int>(source.bottomLeft.y - source.topLeft.y), outWidth, outHeight, toUtf8(imagePath).c_str());
    return root_->Capture(object, source, outWidth, outHeight, imagePath);
}

HRESULT CVideoPlayerCOM::Close()
{
    TRACE("Close", "%s", "");
    // Closes the root but keeps the object: root_ is freed only in the destructor, so calls made
    // after Close still reach it.
    return root_->Close();
}

HRESULT CVideoPlayerCOM::SetMessageWindow(HWND window)
{
    TRACE("SetMessageWindow", "%s", "");
    // The handle is just stored; no window call is made here.
    messageWindow_.store(window);
    return S_OK;
}

HRESULT CVideoPlayerCOM::OnWindowSizeChange()
{
    TRACE("OnWindowSizeChange", "%s", "");
    return S_OK;
}

HRESULT CVideoPlayerCOM::GetAdapterCount(std::int32_t* count)
{
    TRACE("GetAdapterCount", "%s", "");
    return root_->GetAdapterCount(count);
}

HRESULT CVideoPlayerCOM::GetAdapterInfo(std::int32_t index, AdapterInfo* info)
{
    TRACE("GetAdapterInfo", "%s", "");
    return root_->GetAdapterInfo(index, info);
}

HRESULT CVideoPlayerCOM::SetAdapter(std::int32_t index)
{
    TRACE("SetAdapter", "%s", "");
    return root_->SetAdapter(index);
}

HRESULT CVideoPlayerCOM::GetAdapter(std::int32_t* index)
{
    TRACE("GetAdapter", "%s", "");
    return root_->GetAdapter(index);
}

HRESULT CVideoPlayerCOM::SetDeviceCount()
{
    TRACE("SetDeviceCount", "%s", "");
    return S_OK;
}

HRESULT CVideoPlayerCOM::SetAdapterForDevice()
{
    TRACE("SetAdapterForDevice", "%s", "");
    return S_OK;
}

HRESULT CVideoPlayerCOM::NotifyDisplayChange() { return S_OK; }

HRESULT CVideoPlayerCOM::SetHardwareDecoding(std::int32_t on)
{
    TRACE("SetHardwareDecoding", "%s", "");
    return root_->SetHardwareDecoding(on);
}

HRESULT CVideoPlayerCOM::SetFPS(std::int32_t fps)
{
    TRACE("SetFPS", "%s", "");
    return root_->SetFPS(fps);
}

HRESULT CVideoPlayerCOM::SetDropFrame(std::int32_t on)
{
    TRACE("SetDropFrame", "%s", "");
    // Unlike its neighbours this does not pass the root's code on: a failure of whatever kind
    // becomes E_FAIL, and another success code such as S_FALSE becomes S_OK.
    return failed(root_->SetDropFrame(on)) ? E_FAIL : S_OK;
}

HRESULT CVideoPlayerCOM::GetAntiAliasMax(std::int32_t* level)
{
    TRACE("GetAntiAliasMax", "%s", "");
    return root_->GetAntiAliasMax(level);
}

HRESULT CVideoPlayerCOM::SetAntiAlias(std::int32_t level)
{
    TRACE("SetAntiAlias", "%s", "");
    return root_->SetAntiAlias(level);
}

HRESULT CVideoPlayerCOM::GetAntiAlias(std::int32_t* level)
{
    TRACE("GetAntiAlias", "%s", "");
    return root_->GetAntiAlias(level);
}

HRESULT CVideoPlayerCOM::CreateFileW(IOstrevaneFile** file)
{
    // The trace runs before the call, so it shows the address of the caller's pointer variable,
    // not of the new object. The Remove methods log the object itself, so the two values do not
    // match up. The other Create methods with an output pointer log it the same way.
    TRACE("CreateFileW", "ppFile[0x%p]", static_cast<void*>(file));
    return root_->CreateFile(file);
}

HRESULT CVideoPlayerCOM::RemoveFile(IOstrevaneFile* file)
{
    TRACE("RemoveFile", "pFile[0x%p]", static_cast<void*>(file));
    return root_->RemoveFile(file);
}

HRESULT CVideoPlayerCOM::CreateVirtualSource(IOstrevaneVirtualSource** source)
{
    TRACE("CreateVirtualSource", "ppVirtualSource[0x%p]", static_cast<void*>(source));
    return root_->CreateVirtualSource(source);
}

HRESULT CVideoPlayerCOM::RemoveVirtualSource(IOstrevaneVirtualSource* source)
{
    TRACE("RemoveVirtualSource", "pVirtualSource[0x%p]", static_cast<void*>(source));
    return root_->RemoveVirtualSource(source);
}

HRESULT CVideoPlayerCOM::CreateProgram(IOstrevaneProgram** program)
{
    TRACE("CreateProgram", "ppPorgram[0x%p]", static_cast<void*>(program));
    return root_->CreateProgram(program);
}

HRESULT CVideoPlayerCOM::RemoveProgram(IOstrevaneProgram* program)
{
    TRACE("RemoveProgram", "pProgram[0x%p]", static_cast<void*>(program));
    return root_->RemoveProgram(program);
}

HRESULT CVideoPlayerCOM::ProgramSetLayer(IOstrevaneProgram* program, std::int32_t destIndex)
{
    TRACE("ProgramSetLayer", "pProgram[0x%p],destIndex[%d]", static_cast<void*>(program), destIndex);
    return root_->ProgramSetLayer(program, destIndex);
}

HRESULT CVideoPlayerCOM::ProgramGetLayer(IOstrevaneProgram* program, std::int32_t* destIndex)
{
    TRACE("ProgramGetLayer", "pProgram[0x%p] destIndex[0x%p]", static_cast<void*>(program),
          static_cast<void*>(destIndex));
    return root_->ProgramGetLayer(program, destIndex);
}

HRESULT CVideoPlayerCOM::CreatePlayList(IOstrevanePlaylist** playlist)
{
    TRACE("CreatePlayList", "ppPlayList[0x%p]", static_cast<void*>(playlist));
    return root_->CreatePlayList(playlist);
}

HRESULT CVideoPlayerCOM::RemovePlayList(IOstrevanePlaylist* playlist)
{
    TRACE("RemovePlayList", "pPlayList[0x%p]", static_cast<void*>(playlist));
    return root_->RemovePlayList(playlist);
}

HRESULT CVideoPlayerCOM::CreateRenderItem(IOstrevaneRenderItem** item)
{
    TRACE("CreateRenderItem", "ppRenderItem[0x%p]", static_cast<void*>(item));
    return root_->CreateRenderItem(item);
}

HRESULT CVideoPlayerCOM::RemoveRenderItem(IOstrevaneRenderItem* item)
{
    TRACE("RemoveRenderItem", "pRenderItem[0x%p]", static_cast<void*>(item));
    return root_->RemoveRenderItem(item);
}

HRESULT CVideoPlayerCOM::CreateRenderTarget(IOstrevaneRenderTarget** target)
{
    TRACE("CreateRenderTarget", "ppObject[0x%p]", static_cast<void*>(target));
    return root_->CreateRenderTarget(target);
}

HRESULT CVideoPlayerCOM::RemoveRenderTarget(IOstrevaneRenderTarget* target)
{
    TRACE("RemoveRenderTarget", "pObject[0x%p]", static_cast<void*>(target));
    return root_->RemoveRenderTarget(target);
}

HRESULT CVideoPlayerCOM::CreateFrame(IOstrevaneFrame** frame)
{
    TRACE("CreateFrame", "ppFrame[0x%p]", static_cast<void*>(frame));
    return root_->CreateFrame(frame);
}

HRESULT CVideoPlayerCOM::RemoveFrame(IOstrevaneFrame* frame)
{
    TRACE("RemoveFrame", "pFrame[0x%p]", static_cast<void*>(frame));
    return E_NOTIMPL;
}

HRESULT CVideoPlayerCOM::RequestRedraw() { return root_->RequestRedraw(); }

HRESULT CVideoPlayerCOM::CreateOutput2(IOstrevaneOutput** output)
{
    TRACE("CreateOutput2", "ppOutput[0x%p]", static_cast<void*>(output));
    return root_->CreateOutput2(output);
}

HRESULT CVideoPlayerCOM::RemoveOutput2(IOstrevaneOutput* output)
{
    TRACE("RemoveOutput2", "pOutput[0x%p]", static_cast<void*>(output));
    return root_->RemoveOutput2(output);
}

HRESULT CVideoPlayerCOM::CreateOutput(BSTR* name, BSTR* url)
{
    // The null test is needed here because the trace reads the name before the root has checked
    // it. The converted text is a temporary that dies at the end of this statement, so ApiTrace
    // can use the pointer only in its constructor.
    TRACE("CreateOutput", "name[%s]", name ? toUtf8(*name).c_str() : "");
    return root_->CreateOutput(name, url);
}

HRESULT CVideoPlayerCOM::CreateOutputFor(BSTR* name, BSTR* receiver, BSTR* url)
{
    TRACE("CreateOutputFor", "name[%s] receiver[%s]", name ? toUtf8(*name).c_str() : "",
          receiver ? toUtf8(*receiver).c_str() : "");
    // A null receiver makes this the same as CreateOutput; a receiver pointer with an empty string
    // does not, since the root goes by the pointer.
    return root_->CreateOutput(name, receiver, url);
}

HRESULT CVideoPlayerCOM::RemoveOutput(BSTR* name)
{
    TRACE("RemoveOutput", "name[%s]", name ? toUtf8(*name).c_str() : "");
    return root_->RemoveOutput(name);
}

HRESULT CVideoPlayerCOM::CreateEffectInstance(const char16_t* effectName, IOstrevaneEffectInstance** instance)
{
    TRACE("CreateEffectInstance", "%s", "");
    return root_->CreateEffectInstance(effectName, instance);
}

HRESULT CVideoPlayerCOM::RemoveEffectInstance(IOstrevaneEffectInstance* instance)
{
    TRACE("RemoveEffectInstance", "%s", "");
    return root_->RemoveEffectInstance(instance);
}

HRESULT CVideoPlayerCOM::SetTimeServer(const char* address, std::int32_t port)
{
    // Checked before the cast to 16 bits, which would otherwise turn 65537 into port 1 and -1 into
    // 65535. Port 0 passes.
    if (port < 0 || port > 0xFFFF) {
        writeLog("Time server port out of range: %d\n", port);
        return E_INVALIDARG;
    }
    return networkClock().SetServer(address, static_cast<std::uint16_t>(port)) ? S_OK : E_FAIL;
}

HRESULT CVideoPlayerCOM::SetBackupMode(std::int32_t mode) { return root_->SetBackupMode(mode); }

HRESULT CVideoPlayerCOM::StartTimeSync(std::int32_t role, const char* masterAddress, std::int32_t port)
{
    if (port < 0 || port > 0xFFFF) {
        writeLog("Time sync port out of range: %d\n", port);
        return E_INVALIDARG;
    }
    // The role is handed over unchecked; a refusal by the clock comes back as E_FAIL, while a port
    // out of range has already returned E_INVALIDARG.
    return networkClock().Configure(role, masterAddress, static_cast<std::uint16_t>(port)) ? S_OK : E_FAIL;
}

HRESULT CVideoPlayerCOM::SetClockType(std::int32_t type)
{
    // The type is set before the wake-up: the other way round, the woken loop could take its tick
    // with the old clock and rest again.
    setClockType(type);
    // The render loop reads the chosen clock at its next tick (and reports a missing time
    // device then): a resting loop takes that tick now.
    wakeRenderLoops();
    return S_OK;
}

HRESULT CVideoPlayerCOM::GetMasterTime(std::int64_t* ms)
{
    // A null pointer skips the clock read altogether and still gives S_OK.
    if (ms)
        *ms = readMasterTime(nullptr);
    return S_OK;
}

HRESULT CVideoPlayerCOM::GetAlignedTime(std::int32_t frames, std::int64_t* ms)
{
    return root_->GetAlignedTime(frames, ms);
}

HRESULT CVideoPlayerCOM::GetTimeSyncState(std::int32_t* state)
{
    // Only the low byte of the state reaches the caller: 0x0102 would be reported as 2.
    if (state)
        *state = networkClock().GetState() & 0xFF;
    return S_OK;
}

HRESULT CVideoPlayerCOM::SetContinuousRender(std::int32_t on) { return root_->SetContinuousRender(on); }
HRESULT CVideoPlayerCOM::SetRenderBaseTime(std::int32_t ms) { return root_->SetRenderBaseTime(ms); }
HRESULT CVideoPlayerCOM::GetRenderBaseTime(std::int32_t* ms) { return root_->GetRenderBaseTime(ms); }
HRESULT CVideoPlayerCOM::EnableBaseTimeSync(std::int32_t on) { return root_->EnableBaseTimeSync(on); }
HRESULT CVideoPlayerCOM::EnableSyncLog(std::int32_t on) { return root_->EnableSyncLog(on); }
HRESULT CVideoPlayerCOM::BeginUpdate() { return root_->BeginUpdate(); }
HRESULT CVideoPlayerCOM::EndUpdate() { return root_->EndUpdate(); }
HRESULT CVideoPlayerCOM::StartEncode(std::int32_t type)
{
    TRACE("StartEncode", "type[%d]", type);
    // The root refuses with E_FAIL unless there is exactly one output and no encode is running, so
    // CreateOutput2 has to come first.
    return root_->StartEncode(type);
}

// Gives S_OK from the root even when no encode is running, so it can be called at any time during
// the object's life.
HRESULT CVideoPlayerCOM::CancelEncode() { return root_->CancelEncode(); }

#undef TRACE

} // namespace pellumar

using namespace pellumar;

extern "C" PELLUMAR_API IVideoPlayerCOM* GetVideoPlayerInstance()
{
    // Held through the whole construction, so two first callers at once cannot make two players;
    // the second waits and gets the finished one.
    std::lock_guard lock(g_instanceMutex);
    if (g_instance)
        return static_cast<IVideoPlayerCOM*>(g_instance);
    // With nothrow, a failed allocation of the object gives null, which the caller has to test
    // for.
    auto* player = new (std::nothrow) CVideoPlayerCOM();
    if (!player)
        return nullptr;
    void* face = nullptr;
    // The query both picks the right interface address and adds the reference that the caller
    // gives back with Release.
    player->QueryInterface(IID_IVideoPlayerCOM, &face);
    g_instance = player;
    return static_cast<IVideoPlayerCOM*>(face);
}
