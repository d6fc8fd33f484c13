// The engine's encoder output: the render thread hands it captured textures
// with their time stamps, its encode thread reads them back, converts them to
// YUV420P and feeds the H.264 encoder. Sound arrives from the render thread,
// which takes each sounding file's decoded frames up to the frame's time: the
// frames of every file in the encode are mixed into the one audio track that
// feeds the MP3 encoder. Both deliver to one muxer: an MP4 file, an RTMP
// stream or MPEG-TS to one TCP receiver.
#pragma once

#include "engine/base/criticaldata.h"
#include "engine/include/pellumar.h"
#include "engine/media/audiorender.h"
#include "engine/media/framepool.h"
#include "engine/output/audiomix.h"
#include "engine/output/ffmuxer.h"
#include "engine/render/videorender.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct SwsContext;

namespace pellumar {

// How StartEncode drives the render loop: 1 offline (unpaced, its own frame
// clock from 0), anything else real time.
using tagEncodeType = std::int32_t;
inline constexpr tagEncodeType kEncodeOffline = 1;

// Largest picture side an output takes, and the frame rates it accepts.
inline constexpr int kOutputMaxSide = 4096;
inline constexpr double kOutputMinFrameRate = 1.0;
inline constexpr double kOutputMaxFrameRate = 240.0;
inline constexpr int kOutputMaxSampleRate = 192000;
inline constexpr int kOutputMaxChannels = 8;

struct OutputParams {
    IOstrevaneRenderObject* videoInput = nullptr; // referenced per copy
    PointRect region{};
    IOstrevaneMedia* referFile = nullptr;  // referenced per copy
    IOstrevaneMedia* audioInput = nullptr; // referenced per copy
    std::int32_t videoCodec = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frameRate = 0;
    std::int32_t videoKbps = 0;
    std::int32_t audioFormat = 0;
    std::int32_t channels = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t sampleRate = 0;
    std::int32_t audioKbps = 0;
    std::u16string url;
    std::u16string muxFormat;
    std::int32_t encodeDuration = 0;
};

// One encoder of an output with the time line of what it was sent (ms).
struct EncoderTrack {
    std::int64_t firstPts = AV_NOPTS_VALUE;
    std::int64_t lastPts = AV_NOPTS_VALUE;
    std::int64_t duration = 0;
    std::unique_ptr<FFMediaEncoder> encoder;
    IOstrevaneMedia* boundMedia = nullptr; // audio tracks; referenced
    std::int32_t streamIndex = -1;
    std::unique_ptr<AudioMix> mix; // audio tracks: the sound of every file in the encode
};

class COutput final : public IOstrevaneOutput, public IAudioSampleSink, public CCriticalData, public CBaseObject {
public:
    explicit COutput(std::shared_ptr<IVideoRender> render);
    ~COutput() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetVideoInput(IOstrevaneRenderObject* target, const PointRect* region) override;
    HRESULT SetAudioInput(IOstrevaneMedia* media) override;
    HRESULT SetReferFile(IOstrevaneMedia* media) override;
    HRESULT SetEncodeDuration(std::int32_t ms) override;
    HRESULT SetVideoEncodeParam(std::int32_t codec, std::int32_t width, std::int32_t height, double frameRate,
                                std::int32_t kbps) override;
    HRESULT SetAudioEncodeParam(std::int32_t format, std::int32_t channels, std::int32_t bits,
                                std::int32_t sampleRate, std::int32_t kbps) override;
    HRESULT SetMuxFormat(const char16_t* format) override;
    HRESULT SetOutputUrl(const char16_t* url) override;
    HRESULT GetStreamUrl(const char16_t* host, BSTR* url) override;
    HRESULT Start() override;
    HRESULT Stop() override;

    // Pending parameters become active; true when something was taken over.
    bool ApplyChanges() override;
    // A copy of the active parameters (no references taken).
    OutputParams activeParams() const;

    // Render thread.
    bool IsRunning() const { return running_.load(); }
    TargetHandle GetCaptureTexture() const { return captureTexture_; }
    void SetCaptureTexture(TargetHandle texture) { captureTexture_ = texture; }
    void GetCaptureSize(int* width, int* height) const;
    void SetCaptureSize(int width, int height);
    std::int64_t GetLastCaptureTime() const { return lastCaptureTime_.load(); }
    void SetLastCaptureTime(std::int64_t ms) { lastCaptureTime_.store(ms); }
    // Captured pictures not yet encoded.
    int GetQueuedFrameCount() const;
    // A texture the encode thread has read back, for reuse; null when none.
    VideoTexture* PopFreeTexture();
    // Hands a captured picture with its time (ms) to the encode thread; the
    // texture comes back through PopFreeTexture.
    void PushFrame(VideoTexture* texture, std::int64_t pts);

    // Render thread: the sample (its pts already on the output's time line)
    // belongs to the output after the call; the samples of each player are
    // mixed into the track.
    void OnAudioSample(void* track, Sample* sample, IFileRender* player) override;
    // 0 sent, negative error (AVERROR_EOF at or beyond the encode duration).
    int SendAudio(EncoderTrack* track, AVFrame* frame, std::int64_t ptsMs);

    // Encodes one BGRA picture of the output's size at once, as if captured
    // with that time (ms); E_FAIL-style negative when the output has no video.
    int EncodePixels(const std::uint8_t* bgra, int width, int height, std::int64_t pts);
    // Render thread: gives back the capture texture and every queued texture.
    void ReleaseTextures();

    // The track the audio input is bound to while running, else null.
    EncoderTrack* audioTrack();

    // Error (negative) that ended the output on its own, else 0.
    int failure() const { return failure_.load(); }
    // Encode-thread counters.
    int framesEncoded() const { return framesEncoded_.load(); }
    int framesDropped() const { return framesDropped_.load(); }

private:
    bool OpenOutput();
    std::unique_ptr<EncoderTrack> addTrack(std::unique_ptr<FFMediaEncoder> encoder, const char* kind);
    void CloseOutput();
    void EncodeLoop();
    // The next queued picture read into the pixel buffer; false when none came.
    bool FetchFrame(std::int64_t* pts);
    // Waits a little for a queued picture; true when one is there.
    bool waitForFrame();
    // Ends the waits of encoders and muxer that cannot go on without a receiver.
    void abortQueues();
    // Converts the BGRA picture (encode size, rows of 4 x width bytes) and
    // hands it to the video encoder; the encode lock is held.
    void EncodeVideo(const std::uint8_t* bgra, std::int64_t pts);
    // Converts the BGRA picture into videoFrame_'s planes (YUV 4:2:0 of the
    // encode size); false when the conversion failed.
    bool convertToYuv(const std::uint8_t* bgra);
    void bindAudio(EncoderTrack* track, IOstrevaneMedia* media);
    // Sends the track's mixed sound before ms (all of it when ms < 0). Audio lock held.
    void flushMix(EncoderTrack* track, std::int64_t ms);
    // The muxer failed for good: notify the host and end the output.
    void endOnFailure(int error);
    void releaseParams(OutputParams& p);
    static void copyParams(OutputParams& to, const OutputParams& from);

    OutputParams pending_;
    OutputParams active_;
    mutable std::mutex activeMutex_;
    std::shared_ptr<IVideoRender> render_;

    std::thread encodeThread_;
    std::atomic<bool> stop_{false};
    TargetHandle captureTexture_;
    std::atomic<int> captureWidth_{0};
    std::atomic<int> captureHeight_{0};
    std::vector<std::uint8_t> pixels_;
    // The YUV pictures handed to the encoder: buffers come back once the
    // encoder's queue lets go of them, instead of new memory a picture.
    FrameBufferPool encodeBuffers_;
    std::atomic<std::int64_t> lastCaptureTime_{0};
    std::atomic<bool> running_{false};
    std::mutex lifeMutex_; // Start, Stop and audio re-binding

    mutable std::mutex frameMutex_;
    std::condition_variable frameReady_;
    std::deque<std::pair<VideoTexture*, std::int64_t>> frames_;
    mutable std::mutex freeMutex_;
    std::deque<VideoTexture*> freeTextures_;

    std::string streamUrl_;
    std::int64_t ptsBase_ = 0;
    std::unique_ptr<EncoderTrack> videoTrack_;
    std::vector<std::unique_ptr<EncoderTrack>> audioTracks_;
    std::mutex audioMutex_; // audio tracks against the audio output's thread
    std::unique_ptr<FFMuxer> muxer_;
    AVFrame* audioFrame_ = nullptr;
    AVFrame* videoFrame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int encodeWidth_ = 0, encodeHeight_ = 0;
    double encodeRate_ = 0;
    int audioChannels_ = 2;
    std::atomic<std::int64_t> encodeDuration_{0};
    std::mutex encodeMutex_; // pixel buffer, video track and scaler
    std::atomic<int> failure_{0};
    std::atomic<int> framesEncoded_{0};
    std::atomic<int> framesDropped_{0};
};

COutput* asOutput(IUnknown* object);

} // namespace pellumar
