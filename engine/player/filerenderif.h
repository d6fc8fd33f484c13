// IFileRender: how programs, render items, play lists and the render loop
// drive a media player once per frame, and the records they hand over.
#pragma once

#include "engine/base/com.h"
#include "engine/base/strings.h"
#include "engine/playrecords.h"
#include "engine/render/effectchain.h"
#include "engine/render/videorender.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pellumar {

class IOstrevaneRenderItem;
class IVideoPlayerCallback;

// Size of the effect block handed to the host's effect event; its first 176
// bytes are the item's display parameters (44), padding (4) and the source
// and destination quadrilaterals (64 each); the volume sits at offset 248.
inline constexpr std::size_t kEffectBlockBytes = 256;
inline constexpr std::size_t kEffectStateBytes = 176;
inline constexpr std::size_t kEffectVolumeOffset = 248;

// What a media player needs from a render item that shows it.
class IFileItem {
public:
    // The item as the host knows it (handed to the effect event).
    virtual IOstrevaneRenderItem* hostItem() = 0;
    // The host changed the placement or display parameters in the effect event.
    virtual void setEffectState(const std::uint8_t* state) = 0;
    // Takes the item's pending changes over; true when something changed.
    virtual bool applyPendingChanges() = 0;
    // Takes the pending parameters of the item's effect instances over.
    virtual void applyEffectChanges() = 0;
    // Whether an enabled effect of the item animates by itself.
    virtual bool effectsAnimate(bool stillImageRunning) = 0;

protected:
    ~IFileItem() = default;
};

// The active settings of a render item as the player reads and draws them.
struct FileItemRecord {
    PLAY_PROPERTY playProperty{};
    RenderItemParams draw;         // display parameters, quadrilaterals and flags
    float third = 0;               // unused display value carried along
    std::int32_t audioVolume = -1; // -1 leaves the volume
    std::vector<EffectPass> effects;
    EffectBuffers* effectBuffers = nullptr;
    bool twoD = true; // target pixels; false: the canvas camera of the current target
};

// Fills the first 176 bytes of an effect block from a record, and back.
void effectStateFromRecord(const FileItemRecord& record, std::uint8_t* block);
void recordFromEffectState(const std::uint8_t* block, FileItemRecord* record);

class IFileRender {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual ~IFileRender() = default;
    virtual HRESULT Play(std::int64_t execTime) = 0;
    virtual HRESULT Pause(std::int64_t execTime) = 0;
    virtual HRESULT Stop(std::int64_t execTime) = 0;
    virtual HRESULT Seek(std::int64_t position, std::int64_t execTime) = 0;
    virtual HRESULT Open(std::int32_t async) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* position) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetPlayLength(std::int64_t* length) = 0;
    virtual HRESULT GetPlayStatus(std::int32_t* status) = 0;
    virtual HRESULT GetInfoText(BSTR* text) = 0;
    virtual HRESULT SetRefcount(std::int32_t unused) = 0;
    virtual HRESULT GetAudioVolume(std::int32_t* volume) = 0;
    virtual HRESULT SetAudioVolume(std::int32_t volume) = 0;
    virtual HRESULT GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) = 0;
    virtual HRESULT GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits) = 0;
    virtual HRESULT SetHardwareDecoding(std::int32_t enable) = 0;
    virtual void SetDropFrame(std::int32_t drop) = 0;
    virtual void RunPendingCalls(bool* hadCalls) = 0;
    virtual void Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                        bool* changed, std::int64_t renderTime, std::int64_t framePeriod) = 0;
    virtual void Draw(IFileItem* item, std::int64_t time, FileItemRecord* record) = 0;
    virtual int EndFrame() = 0;
    virtual bool OnDeviceLost() = 0;
    virtual bool OnDeviceReset() = 0;
    virtual void SetRender(std::shared_ptr<IVideoRender> render) = 0;
    virtual void SetCallback(IVideoPlayerCallback* callback) = 0;
    virtual bool IsSync() = 0;
    virtual bool IsFirstFrameReady() = 0;
    virtual bool IsSeeked() = 0;
    virtual bool IsAudioEnabled() = 0;
    virtual bool IsVideoEnabled() = 0;
    virtual bool IsAudioOnly() = 0;
    virtual void SetAudioEnabled(bool on) = 0;
    virtual void SetVideoEnabled(bool on) = 0;
    virtual int GetCurrentStatus() = 0;
    virtual void SetAcceptCalls(bool on) = 0;
    virtual bool GetAcceptCalls() = 0;
    virtual void ShiftClocks(std::int64_t delta) = 0;
    virtual bool AttachItem(IFileItem* item) = 0;
    virtual bool DetachItem(IFileItem* item) = 0;
    virtual void StartAudioEncode(int waitMode, std::int64_t length) = 0;
    virtual void StopAudioEncode() = 0;
    // The load test as the host reads it (1 loaded, 0 not yet).
    virtual HRESULT IsLoaded(std::int32_t* loaded) = 0;
};

} // namespace pellumar
