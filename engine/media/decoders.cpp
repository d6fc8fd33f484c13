#include "engine/media/decoders.h"

#include "engine/media/inputtext.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

namespace pellumar {

namespace {

constexpr int kDefaultDecoderThreads = 2;
// How far a live video decoder may be behind the newest packet before its
// stream is shown: past the first, frames nothing refers to are skipped until
// it is back within the second (and past kLiveLostMs, below, it goes on at a
// later key frame). A decoder keeping up is still a few frames behind: the
// pictures waiting to be shown (up to five), the frames the codec holds to
// reorder them, and its frame threads' own.
constexpr std::int64_t kLiveBehindMs = 400;
constexpr std::int64_t kLiveCaughtUpMs = 150;
// Once the stream is shown, the same is measured from the stream time shown
// to the packet's decoding time. The render shows a picture up to three
// frames late and drops it after that; a packet's picture comes up to two
// frames after its decoding time: a packet later than the first would only
// make a picture the render drops. Past the third, packets are left out up to
// a later key frame queued, until a key frame is no longer that far behind.
constexpr std::int64_t kLiveLateMs = 200;
constexpr std::int64_t kLiveInTimeMs = 0;
constexpr std::int64_t kLiveFarLateMs = 800;
// And however it is shown, a stream this far behind its newest packet goes on
// at a later key frame in the same way. The presentation follows a stream
// whose pictures stopped coming for a while (a stalled render) back to them,
// and would stay that far behind live; and a decoder slower than its stream
// (a busy machine) falls further behind it with every picture, while the
// presentation shows what it decodes. Its pictures come this much later than
// live and a few frames more (those waiting to be shown, the codec's
// reordering): 400 ms keeps a stream within a second of live, where a decoder
// that keeps up sits less than 300 ms behind its newest packet.
constexpr std::int64_t kLiveLostMs = 400;

std::int64_t decodingTime(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}
constexpr int kMaxDecoderThreads = 16;

int threadCountFromEnvironment()
{
    const char* text = std::getenv("PELLUMAR_DECODER_THREADS");
    if (!text || !*text)
        return kDefaultDecoderThreads;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > kMaxDecoderThreads) {
        writeLog("PELLUMAR_DECODER_THREADS=%s is not a thread count from 1 to %d; using %d", text,
                 kMaxDecoderThreads, kDefaultDecoderThreads);
        return kDefaultDecoderThreads;
    }
    return static_cast<int>(n);
}

std::atomic<int>& decoderThreads()
{
    static std::atomic<int> count{threadCountFromEnvironment()};
    return count;
}

std::atomic<int>& videoSources()
{
    static std::atomic<int> count{0};
    return count;
}

// Allocates and opens a decoding context for the stream on threads threads,
// decoding into pool when one is given; null (with the log lines) when no
// decoder exists, the open fails or an option is left over.
AVCodecContext* openCodecContext(AVFormatContext* container, int index, int threads,
                                 DecodedFramePool* pool = nullptr)
{
    AVStream* stream = container->streams[index];
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    if (!ctx)
        return nullptr;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(ctx->codec_id);
    if (!codec) {
        writeLog("No codec could be found with id %d\n", static_cast<int>(ctx->codec_id));
        avcodec_free_context(&ctx);
        return nullptr;
    }
    if (pool)
        pool->attach(ctx);
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "threads", threads, 0);
    if (avcodec_open2(ctx, codec, &options) < 0) {
        av_dict_free(&options);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    if (const AVDictionaryEntry* left = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        av_log(nullptr, AV_LOG_ERROR, "Option %s not found.\n", left->key);
        av_dict_free(&options);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    av_dict_free(&options);
    return ctx;
}

} // namespace

int decoderThreadCount()
{
    return decoderThreads().load();
}

void setDecoderThreadCount(int count)
{
    decoderThreads().store(std::clamp(count, 1, kMaxDecoderThreads));
}

void countVideoSource(int change)
{
    videoSources().fetch_add(change);
}

int videoDecoderThreadCount(int sources)
{
    // A count set in the environment is taken as it stands, to compare with.
    static const bool setInEnvironment = std::getenv("PELLUMAR_DECODER_THREADS") != nullptr;
    if (setInEnvironment)
        return decoderThreadCount();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(cores / std::max(1, sources), 1, decoderThreadCount());
}

int videoDecoderThreadCount()
{
    return videoDecoderThreadCount(videoSources().load());
}

// ---------------------------------------------------------------------------
// Shared by both decoders

bool CDecoderBase::attach(AVFormatContext* container, int index, WakeCondition* wake)
{
    if (!container || index < 0 || index >= static_cast<int>(container->nb_streams))
        return false;
    container_ = container;
    streamIndex_ = index;
    stream_ = container->streams[index];
    wake_ = wake;
    seekTarget_.store(kNoSeekTarget);
    return true;
}

void CDecoderBase::startQueues(const char* inputName)
{
    stream_->discard = AVDISCARD_DEFAULT;
    input_.Create(inputName, kPacketQueueCapacity);
    input_.Start();
    output_->Start();
    opened_.store(true);
}

void CDecoderBase::startPlaying(const char* threadName)
{
    {
        std::lock_guard lock(stateMutex_);
        running_.store(true);
        paused_.store(false);
    }
    stateChanged_.notify_all();
    if (!IsRunning())
        Start(threadName);
}

void CDecoderBase::setPaused(bool paused)
{
    {
        std::lock_guard lock(stateMutex_);
        paused_.store(paused);
    }
    stateChanged_.notify_all();
}

void CDecoderBase::requestSeek(std::int64_t ms)
{
    seekTarget_.store(ms);
    seekPending_.store(true);
}

bool CDecoderBase::waitWhilePaused()
{
    std::unique_lock lock(stateMutex_);
    stateChanged_.wait(lock, [this] { return !paused_.load() || !running_.load(); });
    return running_.load();
}

void CDecoderBase::stopAndRelease()
{
    {
        std::lock_guard lock(stateMutex_);
        running_.store(false);
    }
    stateChanged_.notify_all();
    input_.Abort();
    if (output_)
        output_->Abort();
    Wait();
    input_.Close();
    if (output_)
        output_->Close();
    avcodec_free_context(&codec_);
    if (stream_)
        stream_->discard = AVDISCARD_ALL;
}

// ---------------------------------------------------------------------------
// Video

CVideoDecoder::CVideoDecoder()
    : liveEdge_(AV_NOPTS_VALUE)
    , liveKey_(AV_NOPTS_VALUE)
{
}

void CVideoDecoder::NoteLivePacket(const AVPacket* packet)
{
    const std::int64_t at = decodingTime(packet);
    if (at == AV_NOPTS_VALUE)
        return;
    liveEdge_.store(at);
    if (packet->flags & AV_PKT_FLAG_KEY)
        liveKey_.store(at);
}

bool CVideoDecoder::catchUp(const AVPacket* packet)
{
    const std::int64_t at = decodingTime(packet);
    const std::int64_t edge = liveEdge_.load();
    if (at == AV_NOPTS_VALUE || edge == AV_NOPTS_VALUE || !stream_)
        return true;
    const AVRational ms{1, 1000};
    const std::int64_t behindEdge = av_rescale_q(edge - at, stream_->time_base, ms);
    const std::int64_t shownAt = presentation_ ? presentation_->get() : LivePresentation::kNone;
    std::int64_t behind = behindEdge;
    std::int64_t far = kLiveLostMs, enter = kLiveBehindMs, leave = kLiveCaughtUpMs;
    if (shownAt != LivePresentation::kNone) {
        const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
        behind = shownAt - av_rescale_q(at - start, stream_->time_base, ms);
        far = kLiveFarLateMs;
        enter = kLiveLateMs;
        leave = kLiveInTimeMs;
    }
    const std::int64_t key = liveKey_.load();
    const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    const bool lost = behind > far || behindEdge > kLiveLostMs;
    // Once packets were left out, every packet up to the next key frame is:
    // the frames among them refer to frames the codec never saw.
    if ((jumped_ && !isKey) || (lost && key != AV_NOPTS_VALUE && key > at)) {
        jumped_ = true;
        skippedPackets_.fetch_add(1);
        return false;
    }
    if (jumped_) {
        // Frames still inside the codec are older than the ones left out.
        avcodec_flush_buffers(codec_);
        jumped_ = false;
    }
    if (!skippingNonReference_ && behind > enter) {
        skippingNonReference_ = true;
    } else if (skippingNonReference_ && behind < leave) {
        skippingNonReference_ = false;
    }
    codec_->skip_frame = skippingNonReference_ ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    return true;
}

bool CVideoDecoder::beforeLiveEdge(std::int64_t position)
{
    if (!joining_)
        return false;
    const std::int64_t edge = liveEdge_.load();
    if (!live_.load() || edge == AV_NOPTS_VALUE || !stream_ || input_.Count() == 0) {
        joining_ = false;
        return false;
    }
    const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    const std::int64_t edgeMs = av_rescale_q(edge - start, stream_->time_base, AVRational{1, 1000});
    if (position >= edgeMs - kLiveCaughtUpMs) {
        joining_ = false;
        return false;
    }
    return true;
}

CVideoDecoder::~CVideoDecoder()
{
    Close();
}

bool CVideoDecoder::Open(AVFormatContext* container, int index, WakeCondition* wake)
{
    traceFormat(this, "CVideoDecoder::Open", "%d", index);
    if (!attach(container, index, wake))
        return false;
    // There is no hardware decoder on this platform: every codec opens in software.
    texturePath_ = false;
    codec_ = openCodecContext(container, index, videoDecoderThreadCount(), framePool_.get());
    deinterlacer_.setThreads(videoDecoderThreadCount());
    if (!codec_ || !output_) {
        writeLog("video decoder open failed!!!");
        avcodec_free_context(&codec_);
        return false;
    }
    const char* pixName = av_get_pix_fmt_name(codec_->pix_fmt);
    writeLog("Video format : Format = %s, Width = %d, Height = %d\r\n", pixName ? pixName : "none",
             codec_->coded_width, codec_->coded_height);
    startQueues("VideoDecoderInput");
    return true;
}

void CVideoDecoder::Play()
{
    trace(this, "CVideoDecoder::Play");
    if (!opened_.load())
        return;
    startPlaying("CVideoDecoder");
}

void CVideoDecoder::Pause()
{
    trace(this, "CVideoDecoder::Pause");
    setPaused(true);
}

void CVideoDecoder::Seek(std::int64_t ms)
{
    requestSeek(ms);
}

void CVideoDecoder::SetOutputQueue(Queue* queue)
{
    trace(this, "CVideoDecoder::SetOutputQueue");
    output_ = queue;
}

void CVideoDecoder::Close()
{
    trace(this, "CVideoDecoder::Close");
    stopAndRelease();
    freeSample(pending_);
    container_ = nullptr;
    stream_ = nullptr;
    streamIndex_ = -1;
    wake_ = nullptr;
    paused_.store(false);
    position_.store(0);
    nextPosition_ = 0;
    seekPending_.store(false);
    seekTarget_.store(kNoSeekTarget);
    texturePath_ = false;
    deviceLost_ = false;
    mapper_.Reset();
    deinterlacer_.reset();
    av_frame_free(&fieldPicture_);
    live_.store(false);
    liveEdge_.store(AV_NOPTS_VALUE);
    liveKey_.store(AV_NOPTS_VALUE);
    skippedPackets_.store(0);
    jumped_ = false;
    skippingNonReference_ = false;
    joining_ = true;
    opened_.store(false);
}

void CVideoDecoder::SetFramePool(std::shared_ptr<DecodedFramePool> pool)
{
    if (!codec_)
        framePool_ = std::move(pool);
}

void CVideoDecoder::SetDrawnSizeRequest(std::shared_ptr<const DrawnSizeRequest> request)
{
    if (!IsRunning())
        drawnSize_ = std::move(request);
}

void CVideoDecoder::SetLivePresentation(std::shared_ptr<const LivePresentation> presentation)
{
    if (!IsRunning())
        presentation_ = std::move(presentation);
}

void CVideoDecoder::OnDeviceLost()
{
    trace(this, "CVideoDecoder::OnDeviceLost");
    if (deviceLost_)
        return;
    deviceLost_ = true;
    // Only decoding into the renderer's device has to stop; software frames survive a device loss.
    if (!texturePath_)
        return;
}

void CVideoDecoder::OnDeviceReset()
{
    trace(this, "CVideoDecoder::OnDeviceReset");
    if (!deviceLost_)
        return;
    deviceLost_ = false;
}

int CVideoDecoder::decodeFrame(AVFrame* frame)
{
    for (;;) {
        if (!running_.load())
            return -1;
        int ret = avcodec_receive_frame(codec_, frame);
        if (ret >= 0) {
            // The codec's guess turns to the decoding times once time stamps
            // looked out of order, as they do to a live decoder that leaves
            // frames out: there a picture keeps its own time stamp.
            if (!live_.load() || frame->pts == AV_NOPTS_VALUE)
                frame->pts = frame->best_effort_timestamp;
            return 1;
        }
        if (ret == AVERROR_EOF) {
            avcodec_flush_buffers(codec_);
            finishFields();
            if (output_)
                output_->Put(Sample::endMarker(0, false));
            return 0;
        }
        if (ret != AVERROR(EAGAIN))
            continue;

        if (input_.Count() == 0 && wake_)
            wake_->Signal();
        Sample* s = pending_;
        pending_ = nullptr;
        if (!s) {
            s = input_.Get();
            if (!s)
                return -1;
        }
        if (s->end) {
            writeLog("VideoDecoder Get EndOfStream!");
            if (s->endCode != 0) {
                avcodec_flush_buffers(codec_);
                finishFields();
                if (output_)
                    output_->Put(Sample::endMarker(s->endCode, false));
                delete s;
                return 0;
            }
        }
        if (s->discontinuity) {
            if (s->flush) {
                avcodec_flush_buffers(codec_);
                deinterlacer_.reset();
                if (output_)
                    output_->Flush();
            } else {
                // The input starts over: the last fields of the pass go out before the marker.
                finishFields();
            }
            if (s->loopRestart)
                seekTarget_.store(kNoSeekTarget);
            // Where the input starts over (a loop, or a seek of a raw stream
            // to its start), frames without a time stamp count from 0 again.
            nextPosition_ = 0;
            seekPending_.store(false);
            if (output_)
                output_->Put(s);
            else
                delete s;
            s = nullptr;
        } else if (live_.load() && s->packet && !catchUp(s->packet)) {
            // Left out: the decoder goes on at a later key frame.
        } else {
            ret = avcodec_send_packet(codec_, s->packet);
            if (ret == AVERROR(EAGAIN)) {
                av_log(codec_, AV_LOG_ERROR,
                       "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
                pending_ = s;
                s = nullptr;
            }
        }
        delete s;
        if (!running_.load())
            return -1;
    }
}

void CVideoDecoder::putPicture(AVFrame* frame, AVRational timeBase, std::int64_t duration)
{
    const AVRational tb = stream_->time_base;
    // A frame without a time stamp follows on from the one before: with
    // position 0 for all of them a raw stream would end after its first frame.
    std::int64_t position = nextPosition_;
    if (frame->pts != AV_NOPTS_VALUE) {
        const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
        if (av_cmp_q(timeBase, tb) == 0)
            position = static_cast<std::int64_t>((frame->pts - start) * av_q2d(tb) * 1000.0);
        else
            position = static_cast<std::int64_t>((frame->pts * av_q2d(timeBase) - start * av_q2d(tb)) * 1000.0);
    }
    nextPosition_ = position + duration;
    if (tb.num && tb.den)
        frame->pkt_duration = static_cast<std::int64_t>(duration / 1000.0 / av_q2d(tb));
    position_.store(position);
    // Pictures go on in a layout the renderer draws; one that cannot be shown is dropped here.
    if (!seekPending_.load() && position + duration >= seekTarget_.load() && !beforeLiveEdge(position)
        && mapper_.Map(frame, drawnSize_ ? drawnSize_->get() : DrawnSize{})) {
        const MappedPicture& mapped = mapper_.lastPicture();
        // Pictures halved or quartered here come so reduced by the codec from
        // then on, while their rows are still in the cache; a deinterlaced
        // picture is made anew from them, so their reduction would be of no use.
        if (framePool_) {
            const bool bands = mapped.bandFactor && mapped.scaled() && !deinterlacer_.running();
            framePool_->reduceBands(bands ? mapped.decodedWidth : 0, bands ? mapped.decodedHeight : 0,
                                    mapped.bandFactor);
        }
        Sample* s = Sample::fromFrame(frame, kSampleVideo);
        if (s) {
            s->duration = duration;
            s->pts = position;
            s->decodedWidth = mapped.decodedWidth;
            s->decodedHeight = mapped.decodedHeight;
            s->levelsExpanded = mapped.levelsExpanded;
            output_->Put(s);
        }
    }
}

void CVideoDecoder::putFields()
{
    if (!fieldPicture_)
        fieldPicture_ = av_frame_alloc();
    if (!fieldPicture_)
        return;
    bool field = false;
    while (deinterlacer_.pull(fieldPicture_, &field)) {
        putPicture(fieldPicture_, deinterlacer_.outputTimeBase(), field ? frameDuration_ / 2 : frameDuration_);
        av_frame_unref(fieldPicture_);
    }
}

void CVideoDecoder::finishFields()
{
    if (!deinterlacer_.running())
        return;
    deinterlacer_.finish();
    if (output_)
        putFields();
    deinterlacer_.reset();
}

int CVideoDecoder::ThreadProc()
{
    trace(this, "CVideoDecoder::ThreadProc");
    if (!container_ || !stream_ || !output_ || !codec_)
        return -1;
    const AVRational rate = av_guess_frame_rate(container_, stream_, nullptr);
    const AVRational tb = stream_->time_base;
    frameDuration_ = (rate.num && rate.den) ? static_cast<std::int64_t>(1000.0 * rate.den / rate.num) : 0;
    const std::int64_t frameTicks = (rate.num && rate.den && tb.num && tb.den) ? av_rescale_q(1, av_inv_q(rate), tb) : 0;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return -1;
    while (waitWhilePaused()) {
        const int got = decodeFrame(frame);
        if (got < 0)
            break;
        if (got == 0)
            continue;
        frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(container_, stream_, frame);
        // Interlaced frames go on as one whole picture per field.
        if (deinterlacer_.takes(frame) && deinterlacer_.push(frame, tb, frameTicks))
            putFields();
        else
            putPicture(frame, tb, frameDuration_);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return 0;
}

// ---------------------------------------------------------------------------
// Audio

CAudioDecoder::CAudioDecoder()
{
    Reset();
}

CAudioDecoder::~CAudioDecoder()
{
    Close();
}

bool CAudioDecoder::Reset()
{
    wake_ = nullptr;
    container_ = nullptr;
    streamIndex_ = -1;
    stream_ = nullptr;
    running_.store(false);
    paused_.store(false);
    opened_.store(false);
    position_.store(0);
    seekPending_.store(false);
    seekTarget_.store(kNoSeekTarget);
    nextPts_ = AV_NOPTS_VALUE;
    nextPtsTbNum_ = 0;
    nextPtsTbDen_ = 1;
    startPts_ = AV_NOPTS_VALUE;
    startPtsTbNum_ = 0;
    startPtsTbDen_ = 1;
    return true;
}

bool CAudioDecoder::openCodec(int index)
{
    codec_ = openCodecContext(container_, index, decoderThreadCount());
    if (!codec_) {
        writeLog("audio decoder open failed!!! (%s)", redactInput(container_->url ? container_->url : "").c_str());
        return false;
    }
    return true;
}

bool CAudioDecoder::Open(AVFormatContext* container, int index, WakeCondition* wake)
{
    if (!attach(container, index, wake))
        return false;
    if (!openCodec(index) || !output_) {
        avcodec_free_context(&codec_);
        return false;
    }
    running_.store(true);
    const AVInputFormat* format = container->iformat;
    if (format && (format->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) ==
                      (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK) &&
        !format->read_seek) {
        startPts_ = stream_->start_time;
        startPtsTbNum_ = stream_->time_base.num;
        startPtsTbDen_ = stream_->time_base.den;
    }
    startQueues("AudioDecoderInput");
    return true;
}

void CAudioDecoder::Play()
{
    if (!opened_.load())
        return;
    startPlaying("CAudioDecoder");
}

void CAudioDecoder::Seek(std::int64_t ms)
{
    requestSeek(ms);
}

void CAudioDecoder::Close()
{
    stopAndRelease();
    Queue* output = output_;
    Reset();
    output_ = output;
}

void CAudioDecoder::drain(AVFrame* frame)
{
    while (codec_) {
        const int ret = avcodec_receive_frame(codec_, frame);
        if (ret == AVERROR_EOF) {
            avcodec_flush_buffers(codec_);
            if (output_)
                output_->Put(Sample::endMarker(0, false));
            return;
        }
        if (ret == AVERROR(EAGAIN))
            return;
        if (ret < 0)
            continue;
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : 1;
        const AVRational tb{1, rate};
        std::int64_t pts = AV_NOPTS_VALUE;
        if (frame->pts == AV_NOPTS_VALUE) {
            if (nextPts_ != AV_NOPTS_VALUE)
                pts = av_rescale_q(nextPts_, AVRational{nextPtsTbNum_, nextPtsTbDen_}, tb);
        } else {
            const std::int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
            pts = av_rescale_q(frame->pts - start, codec_->pkt_timebase, tb);
        }
        if (pts != AV_NOPTS_VALUE) {
            nextPts_ = pts + frame->nb_samples;
            nextPtsTbNum_ = tb.num;
            nextPtsTbDen_ = tb.den;
        }
        frame->pts = pts;
        const std::int64_t duration = static_cast<std::int64_t>(frame->nb_samples) * 1000 / rate;
        const bool hasPosition = pts != AV_NOPTS_VALUE;
        const std::int64_t position = hasPosition ? pts * 1000 / rate : 0;
        if (hasPosition)
            position_.store(position);
        const bool drop = !output_ || seekPending_.load() || (hasPosition && position + duration < seekTarget_.load());
        if (!drop) {
            Sample* s = Sample::fromFrame(frame, kSampleAudio);
            if (s) {
                s->duration = duration;
                s->pts = position;
                output_->Put(s);
            }
        }
        av_frame_unref(frame);
    }
}

int CAudioDecoder::ThreadProc()
{
    if (!container_ || !stream_ || !output_)
        return -1;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return -1;
    while (waitWhilePaused()) {
        drain(frame);
        Sample* s = input_.Get();
        if (!s)
            break;
        if (s->streamChange) {
            if (s->newStreamIndex != streamIndex_ && s->newStreamIndex >= 0 &&
                s->newStreamIndex < static_cast<int>(container_->nb_streams)) {
                avcodec_free_context(&codec_);
                if (openCodec(s->newStreamIndex)) {
                    streamIndex_ = s->newStreamIndex;
                    stream_ = container_->streams[streamIndex_];
                }
            }
            output_->Flush();
            delete s;
            continue;
        }
        if (s->end)
            writeLog("AudioDecoder Get EndOfStream!");
        if (s->discontinuity) {
            if (s->flush) {
                if (codec_)
                    avcodec_flush_buffers(codec_);
                output_->Flush();
            }
            if (s->loopRestart)
                seekTarget_.store(kNoSeekTarget);
            nextPts_ = startPts_;
            nextPtsTbNum_ = startPtsTbNum_;
            nextPtsTbDen_ = startPtsTbDen_;
            seekPending_.store(false);
            output_->Put(s);
            continue;
        }
        if (!seekPending_.load() && codec_ && s->packet)
            avcodec_send_packet(codec_, s->packet);
        delete s;
    }
    av_frame_free(&frame);
    return 0;
}

} // namespace pellumar
