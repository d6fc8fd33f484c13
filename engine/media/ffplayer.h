// The demuxing source: files, network streams and capture devices opened
// through FFmpeg's demuxer, read by the "Reader" thread into the packet
// queues of a video and an audio decoder, and, where the owner asks for
// them, of its subtitle stream (the owner decodes those itself).
#pragma once

#include "engine/media/decoders.h"
#include "engine/media/inputsource.h"
#include "engine/media/sample.h"

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVInputFormat;

namespace pellumar {

class CReader : public CThread {
public:
    CReader();
    ~CReader() override;

    bool Open(const std::string& inputText);
    void Close();
    // Starts the thread when a stream is open and it does not run yet.
    void StartReading();
    void Seek(std::int64_t ms);
    int SwitchAudioStream(int index);
    void AttachVideoDecoder(CVideoDecoder* decoder) { videoDecoder_ = decoder; }
    void AttachAudioDecoder(CAudioDecoder* decoder) { audioDecoder_ = decoder; }
    void DetachVideoDecoder();
    void DetachAudioDecoder();
    // The decoders' packet queues; the reader is woken when either is taken from.
    void SetQueues(Queue* video, Queue* audio);
    // Where the packets of a subtitle stream go (set before Open; none: no
    // subtitle stream is read).
    void SetSubtitleQueue(Queue* subtitles) { subtitlePackets_ = subtitles; }
    // Interrupts a blocking open or read and ends the thread loop.
    void SetAbort() { abort_.store(true); }
    void SetLoopCount(int count)
    {
        loopCount_.store(count);
        wake_.Signal();
    }

    AVFormatContext* container() const { return container_; }
    int videoStreamIndex() const { return videoIndex_.load(); }
    int audioStreamIndex() const { return audioIndex_.load(); }
    int subtitleStreamIndex() const { return subtitleIndex_.load(); }
    bool IsEndOfInput() const { return endOfInput_.load(); }
    bool HasEnoughData() const;
    std::int64_t DurationUs() const;
    std::int64_t MaxBufferedBytes() const { return maxBufferedBytes_; }
    Queue* videoPackets() const { return videoPackets_; }
    Queue* audioPackets() const { return audioPackets_; }
    // Seconds a watched demuxer call may block.
    int timeout() const { return timeout_.load(); }

    static int interruptCallback(void* reader);

protected:
    int ThreadProc() override;

private:
    void reset();
    // A new container with the interrupt callback; false (options freed) when none.
    bool allocateContainer(AVDictionary*& options);
    // Opens target into a new container and probes its streams; options are
    // used up. A live input whose short probe leaves its parameters
    // incomplete is opened once more and probed with the default limits. A
    // network video source (networkSource) must answer within a few seconds
    // and hold a picture stream. Negative, with no container left, on failure.
    int openAndProbe(const std::string& target, const AVInputFormat* format, AVDictionary*& options,
                     bool networkSource, int containerFlags);
    // The stream URL of the network video source announced under name, looked
    // up on the network; empty when none answers or it is failedUrl again.
    std::string lookUpNdiSource(const std::string& name, const std::string& failedUrl);
    // Puts a marker into the queue of every stream read (video, audio, subtitles).
    void putToAll(Sample* (*make)(std::int64_t, int), std::int64_t value);
    // The subtitle stream that goes with the chosen audio stream, else with
    // the video stream; -1 when there is none or no picture to show it on.
    int chooseSubtitleStream() const;
    // Raw elementary streams: packets carry no time stamps, only bytes can be sought.
    bool withoutTimestamps() const;
    // Seeks the container; where a time cannot be found it starts over from
    // the first byte (the decoders drop what lies before the target).
    int seekContainer(std::int64_t target, int flags);
    bool streamHasEnough(int index, Queue* queue) const;

    std::atomic<bool> abort_{false};
    std::atomic<std::int64_t> watchStart_{0};
    std::atomic<int> timeout_{3};
    std::string inputText_; // as logged (credentials removed)
    WakeCondition wake_;
    AVFormatContext* container_ = nullptr;
    std::atomic<int> videoIndex_{-1};
    std::atomic<int> audioIndex_{-1};
    CVideoDecoder* videoDecoder_ = nullptr;
    CAudioDecoder* audioDecoder_ = nullptr;
    Queue* videoPackets_ = nullptr;
    Queue* audioPackets_ = nullptr;
    std::atomic<int> subtitleIndex_{-1};
    Queue* subtitlePackets_ = nullptr;
    int seekByBytes_ = -1;
    // Seek request: written by the owner, taken by the reader thread.
    std::mutex seekMutex_;
    bool seekRequest_ = false;
    std::int64_t seekTarget_ = 0;
    int seekFlags_ = 0;
    std::atomic<bool> endOfInput_{false};
    // A live network stream: probed briefly, read as it comes, and its video
    // decoder told of each packet so that it can catch up.
    bool live_ = false;
    // Counted among the video sources (countVideoSource) since the open began.
    bool countedVideo_ = false;
    std::atomic<int> loopCount_{1};
    std::int64_t maxBufferedBytes_ = 10485760;
    std::atomic<bool> switchRequest_{false};
    std::atomic<int> switchIndex_{-1};
};

class FFPlayer : public CBaseInputSource {
public:
    FFPlayer();
    ~FFPlayer() override;

    bool Open(const char16_t* inputText);

    bool Init() override { return true; }
    void Uninit() override { Close(); }
    CBaseInputSource* Clone() override;
    void Abort() override;
    void Close() override;
    void Play() override;
    void Pause() override;
    void Seek(std::int64_t position) override;
    std::int64_t GetCurrentPosition() override;
    std::int64_t GetDuration() override;
    std::int32_t GetSourceType() override;
    void GetBufferedBytes(int* video, int* audio) override;
    bool HasEnoughData() override;
    Queue* GetVideoOutput() override;
    Queue* GetAudioOutput() override;
    bool GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra) override;
    bool GetAudioInfo(int* channelLayout, int* channels, int* sampleRate) override;
    bool GetFileInfo(FILE_INFO* info) override;
    void SetPlayProperty(const PLAY_PROPERTY* property) override;
    void EnableStream(bool video, bool audio) override;
    void OnDeviceLost() override { videoDecoder_.OnDeviceLost(); }
    void OnDeviceReset() override { videoDecoder_.OnDeviceReset(); }
    void SetLoopCount(int count) override { reader_.SetLoopCount(count); }
    bool IsEndOfStream() override { return reader_.IsEndOfInput(); }
    bool IsStarving() override;
    int SetStream(int videoIndex, int audioIndex) override;
    int GetStream(int* videoIndex, int* audioIndex) override;

    CReader& reader() { return reader_; }
    // Reads the file's subtitle stream too (asked before Open): its packets,
    // with the seek, loop and end markers, go into the subtitle packet queue.
    void EnableSubtitles(bool on) { subtitlesWanted_ = on; }
    // The subtitle packets while a subtitle stream is read, else none.
    Queue* GetSubtitlePackets();
    // The buffers the video decoder decodes into (set before Open).
    void SetFramePool(std::shared_ptr<DecodedFramePool> pool) { videoDecoder_.SetFramePool(std::move(pool)); }
    // The size the player draws the pictures at (set before Open).
    void SetDrawnSizeRequest(std::shared_ptr<const DrawnSizeRequest> request)
    {
        videoDecoder_.SetDrawnSizeRequest(std::move(request));
    }
    // Where a live stream is shown (set before Open; see CVideoDecoder).
    void SetLivePresentation(std::shared_ptr<const LivePresentation> presentation)
    {
        videoDecoder_.SetLivePresentation(std::move(presentation));
    }

private:
    // The queues outlive the decoders that feed them, the decoders the reader.
    Queue videoOutput_;
    Queue audioOutput_;
    Queue subtitlePackets_;
    bool subtitlesWanted_ = false;
    CVideoDecoder videoDecoder_;
    CAudioDecoder audioDecoder_;
    CReader reader_;
    std::u16string inputText_;
};

} // namespace pellumar
