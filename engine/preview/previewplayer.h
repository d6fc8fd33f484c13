// The stand-alone preview player the library hands out through CreatePlayer:
// one file or stream played into a window of the host, with its own reader,
// decoders, clocks and sound, apart from the scene engine.
#pragma once

#include "engine/base/thread.h"
#include "engine/include/pellumar.h"

#include <cstdint>
#include <string>

namespace pellumar {

class VideoState;

class CFFPlay final : public IBasePlayer, public CBaseObject {
public:
    CFFPlay();
    ~CFFPlay() override;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    void SetVideoPostion(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override;
    bool Open(const char* fileName, HWND window, std::int32_t loop) override;
    void Play() override;
    void Pause() override;
    std::int64_t GetDuration() override;
    std::int64_t GetCurrentPosition() override;
    void Seek(std::int64_t ms) override;
    void SetVolume(std::int32_t volume) override;
    void SetMute(std::int32_t mute) override;
    std::int32_t GetState() override;
    void Close() override;

    // The core while opened (tests read its counters).
    VideoState* core() const { return core_; }

private:
    VideoState* core_ = nullptr;
    std::string fileName_;
    HWND window_ = 0;
    std::int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
    bool opened_ = false;
};

} // namespace pellumar
