// Audio output of one media player: an SDL2 playback device whose callback
// takes decoded frames from the source's queue, converts them to the device's
// format, applies volume, mute and fades, and records the audible position.
// Without a device, and while recording, the render thread takes the frames
// instead, up to the player's time (TakeDecoded); recording hands them to the
// encoder output. Also the system mixer volume.
#pragma once

#include "engine/base/log.h"
#include "engine/clock/mediaclock.h"
#include "engine/media/sample.h"
#include "engine/base/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct SwrContext;

namespace pellumar {

class IFileRender;

// Receives the audio frames of a player while it records to an encoder output.
class IAudioSampleSink {
public:
    virtual ~IAudioSampleSink() = default;
    // The sample belongs to the sink after the call.
    virtual void OnAudioSample(void* track, Sample* sample, IFileRender* player) = 0;
};

class CAudioRender : public CThread, public CObjectLogger {
public:
    CAudioRender();
    ~CAudioRender() override;

    bool Open(std::int64_t channelLayout, int channels, int sampleRate);
    void Close();
    void Play();
    void Pause();
    void Seek(std::int64_t position);
    void ResetParams(bool seeking);
    int SetVolume(int volume);
    int GetVolume() const;
    void SetMute(bool muted);
    bool IsMuted() const { return muted_.load(); }
    void SetDiscard(bool discard) { discarding_.store(discard); }
    void SetInputQueue(Queue* queue) { input_ = queue; }
    void SetMasterClock(IClock* clock) { clock_ = clock; }
    std::int64_t GetAudioLag();
    std::int64_t GetHighestEndTime() const { return highestEnd_.load(); }
    bool IsEndOfStream() const { return endOfStream_.load(); }
    bool HasData() const { return input_ && input_->Count() > 0; }
    bool IsSeekDone() const { return !seeking_.load(); }
    void SetEncodeOutput(void* track, IAudioSampleSink* output)
    {
        encodeTrack_ = track;
        encodeOutput_ = output;
    }
    void SetPlayer(IFileRender* player) { player_ = player; }
    void StartEncode(void* unused, std::int64_t durationLimit);
    void StopEncode();
    void SetEncodeOffset(std::int64_t offset);
    // Render thread: without a playback device, or while recording, takes the
    // decoded frames before until (media ms) from the queue, to the encoder
    // output while recording, else dropped as if played.
    void TakeDecoded(std::int64_t until);
    std::u16string GetStatusText();

    int status() const { return status_.load(); }
    std::int64_t lastAudiblePosition() const { return lastAudible_.load(); }
    int deviceRate() const { return targetRate_; }
    int deviceChannels() const { return targetChannels_; }
    int discontinuities() const { return discontinuities_.load(); }

    // Samples per device buffer wanted for a sample rate.
    static int wantedBufferSamples(int sampleRate);
    // The channel count tried after count was refused (0: try a lower rate).
    static int channelFallback(int count);
    // Fade ramps over the first or last min(bytes, 1024) bytes of signed 16-bit samples.
    static void fadeIn(std::uint8_t* buffer, int bytes);
    static void fadeOut(std::uint8_t* buffer, int bytes);

protected:
    int ThreadProc() override { return 0; }

private:
    static void sdlCallback(void* self, std::uint8_t* stream, int length);
    void callback(std::uint8_t* stream, int length);
    bool openDevice();
    int convert(Sample* sample);
    void resetFields();

    Queue* input_ = nullptr;
    IClock* clock_ = nullptr;
    Sample* current_ = nullptr;
    Sample* held_ = nullptr; // render thread: the next frame, not due yet
    std::uint32_t device_ = 0;
    std::atomic<std::int64_t> lastAudible_{0};
    std::atomic<std::int64_t> highestEnd_{0};
    std::atomic<std::int64_t> currentPts_{0};
    std::atomic<std::int64_t> currentDuration_{0};
    std::int64_t wantedLayout_ = 0;
    int wantedChannels_ = 0;
    int wantedRate_ = 0;
    std::atomic<bool> seeking_{false};
    std::atomic<bool> discarding_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> opened_{false};
    std::atomic<bool> endOfStream_{false};
    std::atomic<bool> fadeInRequest_{false};
    std::atomic<bool> fadeOutRequest_{false};
    std::atomic<int> status_{0};
    std::atomic<int> previousStatus_{0};
    std::atomic<float> volume_{128.0f};
    std::atomic<bool> muted_{false};
    std::int64_t callbackStart_ = 0;
    // Source format of the converter and the device's format.
    int sourceRate_ = 0;
    int sourceChannels_ = 0;
    std::uint64_t sourceLayout_ = 0;
    int sourceFormat_ = -1;
    int targetRate_ = 0;
    int targetChannels_ = 0;
    std::uint64_t targetLayout_ = 0;
    int targetFrameBytes_ = 0;
    int targetBytesPerSecond_ = 0;
    int hardwareBufferBytes_ = 0;
    SwrContext* converter_ = nullptr;
    std::uint8_t* conversion_ = nullptr;
    unsigned conversionSize_ = 0;
    const std::uint8_t* output_ = nullptr;
    int bufferSize_ = 0;
    int bufferIndex_ = 0;
    int writeBufferSize_ = 0;
    double audioClock_ = 0;
    std::atomic<int> played_{0};
    std::atomic<int> discontinuities_{0};
    std::atomic<bool> encoding_{false};
    IAudioSampleSink* encodeOutput_ = nullptr;
    void* encodeTrack_ = nullptr;
    IFileRender* player_ = nullptr;
    std::atomic<std::int64_t> encodeLimit_{0};
    std::int64_t encodePts_ = 0;
    std::atomic<std::int64_t> encodeOffset_{0};
    std::int64_t firstSamplePts_ = -1;
    std::int64_t seekPosition_ = 0;
};

// The system mixer as CAudioVolume sees it.
class IAudioMixer {
public:
    virtual ~IAudioMixer() = default;
    virtual bool Open() = 0;
    // Finds the volume control of a line (0 speakers, 1 wave output, 2 synthesizer, 3 microphone).
    virtual bool FindControl(int kind, long* maximum) = 0;
    virtual bool SetControl(long value) = 0;
    virtual void Close() = 0;
};

// The ALSA simple mixer of the default card.
std::unique_ptr<IAudioMixer> createAlsaMixer();

class CAudioVolume {
public:
    explicit CAudioVolume(std::unique_ptr<IAudioMixer> mixer = createAlsaMixer());
    // volume 0..100 on the line of kind; true when the control took it.
    bool SetVolume(int kind, int volume);

private:
    std::unique_ptr<IAudioMixer> mixer_;
    int scale_ = 100;
};

} // namespace pellumar
