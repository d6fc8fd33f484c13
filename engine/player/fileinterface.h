// The host's interfaces of media objects: IOstrevaneMedia (what files and
// play lists share) and IOstrevaneFile (the file player). Every operation
// keeps its slot.
#pragma once

#include "engine/base/com.h"
#include "engine/base/strings.h"
#include "engine/playrecords.h"

#include <cstdint>

namespace pellumar {

// A forward declaration is enough, because the interfaces only pass pointers to it.
struct FILE_INFO;
class IOstrevaneOutput;

// A capture region in window pixels.
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// The order of the virtual methods is the layout of the call table, so an insertion or a swap
// breaks callers that were built against the old order.
class IOstrevaneMedia : public IUnknown {
public:
    virtual HRESULT SetName(const char16_t* name) = 0;
    // The file player uses execTime as the due time of the call it posts to its render thread.
    virtual HRESULT Play(std::int64_t execTime) = 0;
    virtual HRESULT Pause(std::int64_t execTime) = 0;
    virtual HRESULT Stop(std::int64_t execTime) = 0;
    // With async nonzero the file player returns once the open is queued; with zero it waits for
    // the result up to a time limit.
    virtual HRESULT Open(std::int32_t async) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Seek(std::int64_t position, std::int64_t execTime) = 0;
    virtual HRESULT GetCurrentPosition(std::int64_t* position) = 0;
    virtual HRESULT GetDuration(std::int64_t* duration) = 0;
    virtual HRESULT GetPlayStatus(std::int32_t* status) = 0;
    // The file player writes the bit pattern of a float into third, so the caller must reinterpret
    // those 32 bits, not convert the integer.
    virtual HRESULT GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) = 0;
    virtual HRESULT GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits) = 0;
    virtual HRESULT SetAudioProperty(AUDIO_PROPERTY property) = 0;
    virtual HRESULT SetHardwareDecoding(std::int32_t enable) = 0;
    virtual HRESULT GetInfoText(BSTR* text) = 0;
    virtual HRESULT EnableStream(std::int32_t video, std::int32_t audio) = 0;

protected:
    // Protected and not virtual, so delete through an interface pointer does not compile and an
    // object's life ends through Release.
    ~IOstrevaneMedia() = default;
};

class IOstrevaneFile : public IOstrevaneMedia {
public:
    virtual HRESULT OpenFile(const char16_t* path) = 0;
    virtual HRESULT OpenDevice(std::int32_t index, const char16_t* name) = 0;
    virtual HRESULT OpenMemoryImage(const char16_t* name, std::int32_t width, std::int32_t height,
                                    std::int32_t live, std::int32_t push) = 0;
    virtual HRESULT OpenScreenCapture(const char16_t* name, std::uintptr_t window, RECT region,
                                      std::int32_t fps) = 0;
    virtual HRESULT GetFullInfo(FILE_INFO* info) = 0;
    virtual HRESULT SetStream(std::int32_t videoIndex, std::int32_t audioIndex) = 0;
    virtual HRESULT GetStream(std::int32_t* videoIndex, std::int32_t* audioIndex) = 0;
    // In the file player this touches no reference count: it resets the outputs, the stored seek
    // position and the render counter.
    virtual HRESULT SetRefcount(std::int32_t unused) = 0;
    // The answer is the result code itself, S_OK or E_FAIL; there is no out parameter.
    virtual HRESULT IsOpened() = 0;
    virtual HRESULT IsLoaded(std::int32_t* loaded) = 0;
    virtual HRESULT GetAudioClock(std::int64_t* ms) = 0;
    virtual HRESULT GetVideoClock(std::int64_t* ms) = 0;
    virtual HRESULT SetKeepOpen(std::int32_t keep) = 0;
    virtual HRESULT SetRealThumbnailSize(std::int32_t width, std::int32_t height) = 0;
    virtual HRESULT EnableRealThumbnail(std::int32_t enable) = 0;
    virtual HRESULT GetRealThumbnail(std::uint8_t* pixels, std::int32_t size) = 0;
    virtual HRESULT SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output) = 0;
    virtual HRESULT SetEncodeOffset(std::int64_t ms) = 0;

protected:
    ~IOstrevaneFile() = default;
};

// {6A3C1E52-8F0B-4D7A-9C61-2B5E7D40A913}
inline constexpr IID IID_IOstrevaneFile = {0x6A3C1E52, 0x8F0B, 0x4D7A, {0x9C, 0x61, 0x2B, 0x5E, 0x7D, 0x40, 0xA9, 0x13}};

} // namespace pellumar
