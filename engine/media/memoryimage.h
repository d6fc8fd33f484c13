// Memory-image source: pictures the host draws itself, asked for one at a
// time through the host callback and copied into video frames during the call.
#pragma once

#include "engine/include/pellumar.h"
#include "engine/media/inputsource.h"
#include "engine/media/sample.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pellumar {

// The largest picture side a host may deliver, in pixels.
inline constexpr std::int32_t kMaxMemoryImageSide = 16384;

// Why a delivered picture cannot be taken (empty when it can): sizes must be
// positive, the pitch at least the width and the whole picture addressable.
std::string memoryImageProblem(const MemoryImageRequest& request);

class CMemoryImage final : public CBaseInputSource, public CThread {
public:
    CMemoryImage();
    ~CMemoryImage() override;

    bool Open(const char16_t* name, int width, int height, std::int64_t playLength, bool live, bool push);

    bool Init() override;
    void Uninit() override { Init(); }
    CBaseInputSource* Clone() override;
    void Close() override;
    void Play() override;
    void Pause() override;
    void Seek(std::int64_t position) override;
    std::int64_t GetCurrentPosition() override { return lastTimestamp_.load(); }
    std::int64_t GetDuration() override { return 0; }
    std::int32_t GetSourceType() override { return live_ ? kSourceLiveLocal : kSourceSeekableLocal; }
    Queue* GetVideoOutput() override { return &output_; }
    Queue* GetAudioOutput() override { return nullptr; }
    bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) override;
    bool GetAudioInfo(int*, int*, int*) override { return false; }
    bool GetFileInfo(FILE_INFO*) override { return false; }
    void SetPlayProperty(const PLAY_PROPERTY* property) override;

    // Pictures refused because their sizes did not fit (for tests and statistics).
    int refusedPictures() const { return refused_.load(); }

protected:
    int ThreadProc() override;

private:
    void start();
    // Takes the picture of the request just answered: copies it into a frame and queues it.
    void deliver(MemoryImageRequest& request);
    void queuePicture(MemoryImageRequest& request);

    std::u16string name_;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    bool live_ = false;
    bool push_ = false;
    std::int64_t playLength_ = 0;
    std::atomic<std::int64_t> lastTimestamp_{0};
    std::atomic<int> refused_{0};
    std::atomic<bool> threadRunning_{false};
    std::mutex propertyMutex_;
    Queue output_;
};

} // namespace pellumar
