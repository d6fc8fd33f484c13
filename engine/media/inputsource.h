// The interface every input source of a media player implements, with the
// defaults shared by all of them.
#pragma once

#include "engine/base/callback.h"
#include "engine/base/log.h"
#include "engine/playrecords.h"
#include "engine/base/thread.h"

#include <atomic>
#include <cstdint>

namespace pellumar {

class IFileRender;
class Queue;
struct FILE_INFO;

class CBaseInputSource : public CBaseObject, public CObjectLogger {
public:
    CBaseInputSource();
    ~CBaseInputSource() override = default;

    // Set-up by the player between construction and opening.
    void SetPlayer(IFileRender* player) { player_ = player; }
    // A: the thread that opens and closes; B: the thread that plays, pauses and seeks.
    void SetOwnerThreads(unsigned threadA, unsigned threadB)
    {
        ownerThreadA_ = threadA;
        ownerThreadB_ = threadB;
    }

    virtual bool Init() = 0;
    virtual void Uninit() = 0;
    virtual bool IsOpened() { return opened_.load(); }
    virtual CBaseInputSource* Clone() = 0;
    virtual void Abort() { running_.store(false); }
    virtual void Close() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Seek(std::int64_t position);
    virtual std::int64_t GetCurrentPosition() { return position_.load(); }
    virtual std::int64_t GetDuration() = 0;
    virtual std::int32_t GetStatus() { return status_.load(); }
    virtual std::int32_t GetSourceType() = 0;
    virtual void SetOwner(void* owner) { owner_ = owner; }
    virtual void* GetOwner() { return owner_; }
    virtual void GetBufferedBytes(int* video, int* audio)
    {
        if (video)
            *video = -1;
        if (audio)
            *audio = -1;
    }
    virtual bool HasEnoughData() { return false; }
    virtual Queue* GetVideoOutput() = 0;
    virtual Queue* GetAudioOutput() = 0;
    virtual bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) = 0;
    virtual bool GetAudioInfo(int* channelLayout, int* channels, int* sampleRate) = 0;
    virtual bool GetFileInfo(FILE_INFO* info) = 0;
    virtual void SetCallback(IVideoPlayerCallback* callback) { callback_ = callback; }
    virtual void SetPlayProperty(const PLAY_PROPERTY* property) = 0;
    virtual void EnableStream(bool video, bool audio) {}
    virtual void SetHardwareDecoding(bool on) { hardwareDecoding_ = on; }
    virtual void OnDeviceLost() {}
    virtual void OnDeviceReset() {}
    virtual void SetLoopCount(int count) {}
    virtual bool IsEndOfStream() { return endOfStream_.load(); }
    virtual bool IsStarving() { return false; }
    virtual int SetStream(int videoIndex, int audioIndex) { return 0; }
    virtual int GetStream(int* videoIndex, int* audioIndex)
    {
        if (videoIndex)
            *videoIndex = 0;
        if (audioIndex)
            *audioIndex = -1;
        return 0;
    }

    bool hardwareDecoding() const { return hardwareDecoding_; }
    IVideoPlayerCallback* callback() const { return callback_; }
    const PLAY_PROPERTY& playProperty() const { return playProperty_; }
    bool seekPending() const { return seekPending_.load(); }
    std::int64_t seekTarget() const { return seekTarget_.load(); }

protected:
    // Logs a call made on the wrong owner thread (0 = not assigned); the call still proceeds.
    void checkOwnerThread(unsigned expected) const;

    IFileRender* player_ = nullptr;
    void* owner_ = nullptr;
    IVideoPlayerCallback* callback_ = nullptr;
    PLAY_PROPERTY playProperty_{};
    bool hardwareDecoding_ = true;
    std::atomic<std::int32_t> status_{kStatusReady};
    std::atomic<bool> opened_{false};
    std::atomic<bool> running_{true};
    std::atomic<bool> seekPending_{false};
    std::atomic<std::int64_t> seekTarget_{0};
    std::atomic<bool> endOfStream_{false};
    std::atomic<std::int64_t> position_{0};
    bool memoryImageFlag_ = true;
    unsigned ownerThreadA_ = 0;
    unsigned ownerThreadB_ = 0;
};

} // namespace pellumar
