// The engine's one player object: the host's interface to the engine root,
// and the relay through which every engine object reaches the host callback.
#pragma once

#include "engine/core/programlistrender.h"
#include "engine/include/pellumar.h"

#include <atomic>
#include <memory>

namespace pellumar {

// Known only by name here, which is enough for the unique_ptr member below. Its deleter needs the
// full type, so the player's constructor and destructor must be defined where CAudioVolume is
// complete.
class CAudioVolume;

// Forwards each callback operation to the host's registered callback, when there is one.
class CallbackRelay final : public IVideoPlayerCallback {
public:
    // The pointer is stored as given, without AddRef: the host has to keep its callback object
    // alive for as long as it is set here.
    void setHost(IVideoPlayerCallback* host) { host_.store(host); }
    IVideoPlayerCallback* host() const { return host_.load(); }

    bool OnRenderEffectEvent(IOstrevaneRenderItem* item, std::int64_t time, void* block) override;
    void OnNotify(EngineNotification* notification) override;
    void OnMemoryImageRequest(void* file, MemoryImageRequest* request, int firstPicture) override;
    void OnMessage(int code, const char16_t* text) override;

private:
    std::atomic<IVideoPlayerCallback*> host_{nullptr};
};

// With two interface bases, one player can be known by two different pointer values, and the
// overrides below serve both. The slot order the host relies on comes from the interfaces, not
// from the order of the declarations here.
class CVideoPlayerCOM final : public IVideoPlayerCOM, public IVideoPlayerEx {
public:
    CVideoPlayerCOM();
    ~CVideoPlayerCOM();

    // IUnknown (both faces share one count).
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IDispatch: the host uses the slots only.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void** info) override;
    HRESULT GetIDsOfNames(const IID&, char16_t**, std::uint32_t, std::uint32_t, std::int32_t*) override;
    HRESULT Invoke(std::int32_t, const IID&, std::uint32_t, std::uint16_t, void*, void*, void*,
                   std::uint32_t*) override;

    HRESULT SetCallback(IVideoPlayerCallback* callback) override;

    HRESULT SetVolume(std::int32_t volume) override;
    HRESULT Capture(IUnknown* object, PointRect source, std::int32_t outWidth, std::int32_t outHeight,
                    const char16_t* imagePath) override;
    HRESULT Close() override;
    HRESULT SetMessageWindow(HWND window) override;
    HRESULT OnWindowSizeChange() override;
    HRESULT GetAdapterCount(std::int32_t* count) override;
    HRESULT GetAdapterInfo(std::int32_t index, AdapterInfo* info) override;
    // In the root this does more than choose a screen: it also starts the render thread, and it
    // can succeed only once. Objects may be created earlier; their registration then stays queued.
    HRESULT SetAdapter(std::int32_t index) override;
    HRESULT GetAdapter(std::int32_t* index) override;
    HRESULT SetDeviceCount() override;
    HRESULT SetAdapterForDevice() override;
    HRESULT NotifyDisplayChange() override;
    HRESULT SetHardwareDecoding(std::int32_t on) override;
    HRESULT SetFPS(std::int32_t fps) override;
    HRESULT SetDropFrame(std::int32_t on) override;
    HRESULT GetAntiAliasMax(std::int32_t* level) override;
    HRESULT SetAntiAlias(std::int32_t level) override;
    HRESULT GetAntiAlias(std::int32_t* level) override;
    HRESULT CreateFileW(IOstrevaneFile** file) override;
    HRESULT RemoveFile(IOstrevaneFile* file) override;
    HRESULT CreateVirtualSource(IOstrevaneVirtualSource** source) override;
    HRESULT RemoveVirtualSource(IOstrevaneVirtualSource* source) override;
    HRESULT CreateProgram(IOstrevaneProgram** program) override;
    HRESULT RemoveProgram(IOstrevaneProgram* program) override;
    // destIndex is the place the program has after the move, from 0 to the number of programs less
    // one. The root queues the move, so success does not tell that it took place.
    HRESULT ProgramSetLayer(IOstrevaneProgram* program, std::int32_t destIndex) override;
    // The root reports success for a program it does not hold as well and then leaves *destIndex
    // as it was. Presetting it to -1 tells the two cases apart.
    HRESULT ProgramGetLayer(IOstrevaneProgram* program, std::int32_t* destIndex) override;
    HRESULT CreatePlayList(IOstrevanePlaylist** playlist) override;
    HRESULT RemovePlayList(IOstrevanePlaylist* playlist) override;
    HRESULT CreateRenderItem(IOstrevaneRenderItem** item) override;
    HRESULT RemoveRenderItem(IOstrevaneRenderItem* item) override;
    HRESULT CreateRenderTarget(IOstrevaneRenderTarget** target) override;
    HRESULT RemoveRenderTarget(IOstrevaneRenderTarget* target) override;
    HRESULT CreateFrame(IOstrevaneFrame** frame) override;
    HRESULT RemoveFrame(IOstrevaneFrame* frame) override;
    HRESULT RequestRedraw() override;
    HRESULT CreateOutput2(IOstrevaneOutput** output) override;
    HRESULT RemoveOutput2(IOstrevaneOutput* output) override;
    HRESULT CreateOutput(BSTR* name, BSTR* url) override;
    HRESULT CreateOutputFor(BSTR* name, BSTR* receiver, BSTR* url) override;
    HRESULT RemoveOutput(BSTR* name) override;
    HRESULT CreateEffectInstance(const char16_t* effectName, IOstrevaneEffectInstance** instance) override;
    HRESULT RemoveEffectInstance(IOstrevaneEffectInstance* instance) override;
    HRESULT SetTimeServer(const char* address, std::int32_t port) override;
    HRESULT SetBackupMode(std::int32_t mode) override;
    HRESULT StartTimeSync(std::int32_t role, const char* masterAddress, std::int32_t port) override;
    HRESULT SetClockType(std::int32_t type) override;
    HRESULT GetMasterTime(std::int64_t* ms) override;
    HRESULT GetAlignedTime(std::int32_t frames, std::int64_t* ms) override;
    HRESULT GetTimeSyncState(std::int32_t* state) override;
    HRESULT SetContinuousRender(std::int32_t on) override;
    HRESULT SetRenderBaseTime(std::int32_t ms) override;
    HRESULT GetRenderBaseTime(std::int32_t* ms) override;
    HRESULT EnableBaseTimeSync(std::int32_t on) override;
    HRESULT EnableSyncLog(std::int32_t on) override;
    // Updates do not nest in the root: a second BeginUpdate fails, and so does one made while the
    // flag left by the previous EndUpdate still stands.
    HRESULT BeginUpdate() override;
    HRESULT EndUpdate() override;
    HRESULT StartEncode(std::int32_t type) override;
    HRESULT CancelEncode() override;

    CProgramListRender& root() { return *root_; }
    // The address stays the same whichever host callback is set, so engine objects can keep it
    // while the host changes or clears its own. It points into this player and ends with it.
    IVideoPlayerCallback* relay() { return &relay_; }

private:
    // Starts at zero, so a new player carries no reference for its creator: the first AddRef
    // brings the count to 1.
    std::atomic<std::uint32_t> refs_{0};
    std::atomic<HWND> messageWindow_{0};
    CallbackRelay relay_;
    std::unique_ptr<CAudioVolume> volume_;
    // Declared last so that it is destroyed first. The root's destructor still runs queued calls
    // and stops the notification queue, and the relay it reports through must be alive until then.
    std::unique_ptr<CProgramListRender> root_;
};

} // namespace pellumar
