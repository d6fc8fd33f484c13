/*
 * Wraps an FFmpeg encoder that takes frames either on the caller's thread or through a bounded
 * queue and a thread of its own, and hands the packets to its receivers. Settings go into the
 * codec context before Open; SendFrame then drops frames whose time does not advance and passes
 * the others on. The audio encoder puts a filter graph in front of the codec, which brings the
 * sound to the codec's format, rate, channels and frame size. Stop ends the thread first and then
 * drains the codec, so the context is not used from two threads at once.
 */
#include "engine/output/ffencoder.h"

#include "engine/base/log.h"
#include "engine/media/ondemandlibs.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/threadmessage.h>
}

namespace pellumar {

namespace {

// The queue passes the address of its stored message, and the message is itself a frame pointer,
// hence the double pointer.
void freeQueuedFrame(void* message)
{
    av_frame_free(static_cast<AVFrame**>(message));
}

} // namespace

// Without a codec context_ stays null; the setters then do nothing and Open returns -1.
FFMediaEncoder::FFMediaEncoder(AVCodecID id, bool video)
{
    // libx264 is the H.264 encoder wanted; any other H.264 encoder of the build stands in.
    codec_ = video && id == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : nullptr;
    if (!codec_)
        codec_ = avcodec_find_encoder(id);
    if (codec_)
        context_ = avcodec_alloc_context3(codec_);
    packet_ = av_packet_alloc();
    av_dict_set(&options_, "tune", "zerolatency", 0);
    av_dict_set(&options_, "preset", "superfast", 0);
}

FFMediaEncoder::~FFMediaEncoder()
{
    // Draining still calls the receivers, so they must outlive the encoder or its last Stop.
    Stop();
    avcodec_free_context(&context_);
    av_dict_free(&options_);
    av_packet_free(&packet_);
}

void FFMediaEncoder::SetBitRate(std::int64_t bitsPerSecond)
{
    if (context_)
        context_->bit_rate = bitsPerSecond;
}

void FFMediaEncoder::SetFrameRate(double fps)
{
    if (!context_)
        return;
    // The time base is the length of one frame, so pts counts frames: 25 fps gives 1/25, and 29.97
    // gives 2997/100 with a time base of 100/2997.
    const AVRational rate = av_d2q(fps, 1001000);
    context_->framerate = rate;
    context_->time_base = av_inv_q(rate);
    context_->gop_size = 100;
}

void FFMediaEncoder::SetSize(int width, int height)
{
    if (!context_)
        return;
    context_->width = width;
    context_->height = height;
}

void FFMediaEncoder::SetChannels(int count)
{
    if (!context_)
        return;
    av_channel_layout_uninit(&context_->ch_layout);
    av_channel_layout_default(&context_->ch_layout, count);
}

void FFMediaEncoder::SetSampleRate(int hz)
{
    if (!context_)
        return;
    context_->sample_rate = hz;
    // Here pts counts samples: at 48000 Hz a frame of 1024 samples moves the next pts on by 1024.
    context_->time_base = AVRational{1, hz};
}

int FFMediaEncoder::AddReceiver(IFFEncoderDelegate* receiver)
{
    receivers_.push_back(receiver);
    // The new number of receivers, not an index. The pointers are not owned.
    return static_cast<int>(receivers_.size());
}

int FFMediaEncoder::Open()
{
    if (!context_)
        return -1;
    // Has to be set before the codec opens, because the headers are then placed in the context's
    // extradata instead of in the stream.
    if (globalHeader_)
        context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // avcodec_open2 replaces the dictionary it is given with the options it did not recognise, so
    // it works on a copy and options_ stays whole.
    av_dict_copy(&options, options_, 0);
    const int result = avcodec_open2(context_, codec_, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    // Set before the thread starts, since encoding refuses frames while it is false.
    opened_ = true;
    if (!threaded_)
        return result;
    // The messages are frame pointers, not frames, so queueSize_ limits how many frames wait.
    if (av_thread_message_queue_alloc(&queue_, static_cast<unsigned>(queueSize_), sizeof(AVFrame*)) < 0)
        return -1;
    av_thread_message_queue_set_free_func(queue_, freeQueuedFrame);
    return CThread::Start(std::string()) ? 0 : -1;
}

int FFMediaEncoder::SendFrame(AVFrame* frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    // Times must rise strictly: after pts 10, frames at 10 or 9 are counted as skipped and
    // reported as success, and 11 goes on.
    if (lastPts_ != AV_NOPTS_VALUE && lastPts_ >= frame->pts) {
        framesSkipped_.fetch_add(1);
        return 0;
    }
    lastPts_ = frame->pts;
    if (!threaded_)
        return Encode(frame);
    if (!queue_)
        return AVERROR(EINVAL);
    // The clone is a new reference to the same data, so the caller keeps its own frame and may
    // free it at once.
    AVFrame* copy = av_frame_clone(frame);
    if (!copy)
        return AVERROR(ENOMEM);
    // Without the non-blocking flag this waits while the queue is full, which slows the caller to
    // the encoder's pace. On failure the queue has not taken the clone, so it is freed here.
    const int result = av_thread_message_queue_send(queue_, &copy, 0);
    if (result < 0)
        av_frame_free(&copy);
    return result;
}

int FFMediaEncoder::ThreadProc()
{
    for (;;) {
        AVFrame* frame = nullptr;
        // A receive error set by Abort is reported once the queue is empty, so frames already
        // queued are still encoded before the thread ends.
        const int taken = av_thread_message_queue_recv(queue_, &frame, 0);
        if (taken < 0) {
            // Makes later sends fail instead of waiting for room that nobody will make.
            av_thread_message_queue_set_err_send(queue_, taken);
            threadResult_.store(taken);
            return taken;
        }
        const int result = Encode(frame);
        av_frame_free(&frame);
        // One frame that fails does not end the thread; the next is taken as usual.
        if (result < 0)
            av_log(nullptr, AV_LOG_ERROR, "encode frame failed, errno:%d", result);
    }
}

int FFMediaEncoder::Encode(AVFrame* frame)
{
    if (frame->width)
        av_log(nullptr, AV_LOG_VERBOSE, "encode video frame, pts=%lld\n", static_cast<long long>(frame->pts));
    else
        av_log(nullptr, AV_LOG_VERBOSE, "encode audio frame, pts=%lld\n", static_cast<long long>(frame->pts));
    return encodeAndDeliver(frame);
}

// Returns the number of packets delivered for this frame, or a negative error. Zero is normal
// while the codec is still collecting input.
int FFMediaEncoder::encodeAndDeliver(AVFrame* frame)
{
    if (!opened_)
        return AVERROR(EINVAL);
    const int sent = avcodec_send_frame(context_, frame);
    if (sent < 0)
        return sent;
    if (frame)
        framesSent_.fetch_add(1);
    int packets = 0;
    for (;;) {
        const int r = avcodec_receive_packet(context_, packet_);
        // The codec wants more input. Reading until then also makes room for the next
        // avcodec_send_frame.
        if (r == AVERROR(EAGAIN))
            return packets;
        if (r < 0)
            return r;
        ++packets;
        packetsProduced_.fetch_add(1);
        // Receivers run on the thread that encodes. packet_ is reused and cleared after the loop,
        // so one that keeps the data needs its own reference.
        for (IFFEncoderDelegate* receiver : receivers_)
            receiver->OnPacket(packet_, this);
        av_packet_unref(packet_);
    }
}

// Both directions are set: a sender waiting for room fails, and the thread waiting for a frame
// wakes and ends.
void FFMediaEncoder::Abort()
{
    if (queue_) {
        av_thread_message_queue_set_err_send(queue_, AVERROR_EOF);
        av_thread_message_queue_set_err_recv(queue_, AVERROR_EOF);
    }
}

void FFMediaEncoder::Stop()
{
    if (queue_) {
        Abort();
        // The thread must have ended before the queue is freed and before the drain below uses the
        // context and packet_.
        Wait();
        av_thread_message_queue_free(&queue_);
    }
    if (!opened_)
        return;
    // Drain: the end of stream, then every packet the codec still holds.
    if (avcodec_send_frame(context_, nullptr) >= 0) {
        for (;;) {
            const int r = avcodec_receive_packet(context_, packet_);
            if (r < 0)
                break;
            packetsProduced_.fetch_add(1);
            for (IFFEncoderDelegate* receiver : receivers_)
                receiver->OnPacket(packet_, this);
            av_packet_unref(packet_);
        }
    }
    // A second Stop, as from the destructors, finds no queue and a closed encoder and does
    // nothing. Forgetting the last pts lets times start again from a lower value.
    opened_ = false;
    lastPts_ = AV_NOPTS_VALUE;
}

// ---------------------------------------------------------------- H.264

FFMediaH264Encoder::FFMediaH264Encoder()
    : FFMediaEncoder(AV_CODEC_ID_H264, true)
{
    // At most three pictures wait before a threaded SendFrame blocks.
    queueSize_ = 3;
    if (!context_)
        return;
    context_->profile = FF_PROFILE_H264_MAIN;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Without B-frames pictures are coded in the order they are shown, so none is held back for a
    // later one.
    context_->max_b_frames = 0;
    av_dict_set(&options_, "b_strategy", "0", 0);
}

// ---------------------------------------------------------------- audio

FFMediaAudioEncoder::FFMediaAudioEncoder(AVCodecID id)
    : FFMediaEncoder(id, false)
{
    queueSize_ = 200;
    if (context_) {
        context_->codec_type = AVMEDIA_TYPE_AUDIO;
        // The sample format the filter graph converts to, whatever format the frames arrive in.
        context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    }
}

FFMediaAudioEncoder::~FFMediaAudioEncoder()
{
    // The thread must end before the graph it uses goes.
    Stop();
    freeGraph();
}

void FFMediaAudioEncoder::freeGraph()
{
    // A graph exists only once the filter library has been loaded.
    if (graph_)
        filterLibrary()->graphFree(&graph_);
    // Both contexts belong to the graph and went with it. The -1 values mark that no input format
    // is set up.
    source_ = nullptr;
    sink_ = nullptr;
    av_frame_free(&filtered_);
    graphRate_ = graphFormat_ = graphChannels_ = -1;
}

// Builds the chain abuffer, aformat, abuffersink for the format of this frame, and notes that
// format so that Encode can tell when it changes. On an error the partly built graph is freed and
// the code returned.
int FFMediaAudioEncoder::buildGraph(const AVFrame* frame)
{
    freeGraph();
    const FilterLibrary* filters = filterLibrary();
    if (!filters)
        return AVERROR_FILTER_NOT_FOUND;
    filtered_ = av_frame_alloc();
    graph_ = filters->graphAlloc();
    if (!filtered_ || !graph_) {
        freeGraph();
        return AVERROR(ENOMEM);
    }
    AVChannelLayout layout{};
    if (frame->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &frame->ch_layout);
    else
        av_channel_layout_default(&layout, 2);
    // An unspecified layout has no name the filter could be given, so the default for its count is
    // used: two channels become stereo.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = layout.nb_channels;
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, n);
    }
    char layoutText[128] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    const char* formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    char args[512];
    // The time base is one sample at the encoder's rate, while sample_rate is the frame's own:
    // incoming pts are counted in the encoder's units even when the sound has another rate.
    std::snprintf(args, sizeof args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channels=%d:channel_layout=%s", 1,
                  context_->sample_rate, frame->sample_rate, formatName ? formatName : "s16", layout.nb_channels,
                  layoutText);
    int r = filters->graphCreateFilter(&source_, filters->getByName("abuffer"), "ain", args, nullptr, graph_);
    if (r >= 0)
        r = filters->graphCreateFilter(&sink_, filters->getByName("abuffersink"), "aout", nullptr, nullptr, graph_);
    if (r >= 0)
        r = av_opt_set_int(sink_, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
    AVFilterContext* format = nullptr;
    if (r >= 0) {
        std::string options;
        char part[128];
        if (context_->sample_fmt != 0) {
            std::snprintf(part, sizeof part, "sample_fmts=%s:", av_get_sample_fmt_name(context_->sample_fmt));
            options += part;
        }
        if (context_->sample_rate != 0) {
            std::snprintf(part, sizeof part, "sample_rates=%d:", context_->sample_rate);
            options += part;
        }
        if (context_->ch_layout.nb_channels != 0) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, context_->ch_layout.nb_channels);
            // The layout is passed as its channel mask; two channels give 3.
            std::snprintf(part, sizeof part, "channel_layouts=%llu:",
                          static_cast<unsigned long long>(out.u.mask));
            options += part;
            av_channel_layout_uninit(&out);
        }
        // Each part ends in a colon, and the last one has to go:
        // sample_fmts=fltp:sample_rates=48000:channel_layouts=3.
        if (!options.empty())
            options.pop_back();
        char name[64];
        std::snprintf(name, sizeof name, "format_out_%p", static_cast<void*>(this));
        r = filters->graphCreateFilter(&format, filters->getByName("aformat"), name, options.c_str(), nullptr,
                                       graph_);
    }
    if (r >= 0)
        r = filters->link(source_, 0, format, 0);
    if (r >= 0)
        r = filters->link(format, 0, sink_, 0);
    if (r >= 0)
        r = filters->graphConfig(graph_, nullptr);
    // Codecs with a fixed frame size need exactly that many samples per frame, so the sink
    // regroups them. frame_size is filled in when the codec opens, so the graph must be built
    // after Open.
    if (r >= 0 && !(codec_->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && context_->frame_size > 0)
        filters->buffersinkSetFrameSize(sink_, static_cast<unsigned>(context_->frame_size));
    const int channels = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    if (r < 0) {
        freeGraph();
        return r;
    }
    graphRate_ = frame->sample_rate;
    graphFormat_ = frame->format;
    graphChannels_ = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : channels;
    return 0;
}

int FFMediaAudioEncoder::Encode(AVFrame* frame)
{
    if (!frame)
        return AVERROR(EINVAL);
    if (!graph_ || frame->sample_rate != graphRate_ || frame->ch_layout.nb_channels != graphChannels_ ||
        frame->format != graphFormat_) {
        const int r = buildGraph(frame);
        if (r < 0)
            return r;
    }
    const FilterLibrary* filters = filterLibrary();
    // KEEP_REF leaves the frame with the caller. PUSH runs it through the graph at once, which the
    // loop below relies on because NO_REQUEST returns just what already waits in the sink.
    int r = filters->buffersrcAddFrameFlags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
    if (r < 0)
        return r;
    int packets = 0;
    for (;;) {
        r = filters->buffersinkGetFrameFlags(sink_, filtered_, AV_BUFFERSINK_FLAG_NO_REQUEST);
        if (r < 0)
            break;
        // The sink counts time in its own base, so pts is brought to the codec's before encoding.
        if (filtered_->pts != AV_NOPTS_VALUE)
            filtered_->pts = av_rescale_q(filtered_->pts, filters->buffersinkGetTimeBase(sink_), context_->time_base);
        r = FFMediaEncoder::Encode(filtered_);
        // Cleared before the result is tested, so filtered_ is empty for the next frame on either
        // path.
        av_frame_unref(filtered_);
        if (r < 0)
            return r;
        packets += r;
    }
    // EAGAIN means the sink has no full frame left. With 1152 samples in and a frame size of 1024,
    // one frame is encoded and 128 samples wait for the next call.
    return r == AVERROR(EAGAIN) ? packets : r;
}

} // namespace pellumar
