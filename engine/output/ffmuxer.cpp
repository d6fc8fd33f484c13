/*
 * Takes encoded packets from one or more encoders and writes them into a container, either on the
 * delivering thread or through a bounded queue drained by the muxer's own thread. Streams are
 * added first, then Open sets the output going; OnPacket copies a packet, rescales its times and
 * passes it to WritePacket, directly or through the queue that PacketLoop empties. The queue's
 * send and receive errors double as control signals: Close sets both to end-of-file, and what is
 * queued still comes out before the thread sees it. The network variants run PacketLoop in a loop
 * that rebuilds the output context from the stored stream records after a failure.
 */
#include "engine/output/ffmuxer.h"

#include "engine/base/log.h"

#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/threadmessage.h>
}

namespace pellumar {

namespace {

// The queue stores AVPacket pointers, so the message is the address of a stored pointer. FFmpeg
// calls this for packets still queued when the queue is freed.
void freeQueuedPacket(void* message)
{
    av_packet_free(static_cast<AVPacket**>(message));
}

} // namespace

FFMuxer::FFMuxer(std::string url, std::string container)
    : FFMuxer(std::move(url), std::move(container), 1)
{
}

FFMuxer::FFMuxer(std::string url, std::string container, int queueSize)
    : url_(std::move(url))
    , container_(std::move(container))
    , queueSize_(queueSize)
{
    // A failure leaves output_ null: valid() then says false, and AddStream, openConnection and
    // WritePacket refuse to work.
    if (avformat_alloc_output_context2(&output_, nullptr, container_.c_str(), url_.c_str()) < 0)
        output_ = nullptr;
}

FFMuxer::~FFMuxer()
{
    // Virtual calls no longer reach a derived class here, so the network muxers call Close in
    // their own destructors, while their overrides still apply. The thread has to be finished
    // before the queue and the context are freed.
    FFMuxer::Close();
    if (queue_)
        av_thread_message_queue_free(&queue_);
    av_dict_free(&options_);
    for (StreamRecord& r : streams_)
        avcodec_parameters_free(&r.parameters);
    avformat_free_context(output_);
}

void FFMuxer::SetOption(const char* name, const char* value)
{
    av_dict_set(&options_, name, value, 0);
}

bool FFMuxer::NeedsGlobalHeader() const
{
    return output_ && (output_->oformat->flags & AVFMT_GLOBALHEADER);
}

AVStream* FFMuxer::createStream(const StreamRecord& record)
{
    AVStream* stream = avformat_new_stream(output_, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, record.parameters) < 0)
        return nullptr;
    // Only a proposal to the format, which may settle on another base when the header is written.
    stream->time_base = record.timeBase;
    return stream;
}

// The codec parameters are copied into the record, so that reset can recreate the stream later
// without asking the encoder.
int FFMuxer::AddStream(FFMediaEncoder* encoder, AVRational timeBase)
{
    if (!output_ || !encoder || !encoder->context())
        return -1;
    StreamRecord record;
    record.encoder = encoder;
    record.timeBase = timeBase;
    record.parameters = avcodec_parameters_alloc();
    AVStream* stream = nullptr;
    if (!record.parameters || avcodec_parameters_from_context(record.parameters, encoder->context()) < 0 ||
        !(stream = createStream(record))) {
        avcodec_parameters_free(&record.parameters);
        return -1;
    }
    record.index = stream->index;
    streams_.push_back(record);
    avStreams_.push_back(stream);
    return record.index;
}

int FFMuxer::interruptCallback(void* self)
{
    return static_cast<FFMuxer*>(self)->IsStopped() ? 1 : 0;
}

// Does nothing when a connection is already there or the format does its own I/O, so the thread
// can call it again after Open has connected.
int FFMuxer::openConnection()
{
    if (!output_)
        return -1;
    if (output_->pb || (output_->oformat->flags & AVFMT_NOFILE))
        return 0;
    const AVIOInterruptCB callback{&FFMuxer::interruptCallback, this};
    output_->interrupt_callback = callback;
    // avio_open2 replaces the dictionary it is given with the entries it did not use; a copy keeps
    // options_ whole for the header and for a reconnect.
    AVDictionary* options = nullptr;
    av_dict_copy(&options, options_, 0);
    const int r = avio_open2(&output_->pb, url_.c_str(), AVIO_FLAG_WRITE, &callback, &options);
    av_dict_free(&options);
    return r;
}

int FFMuxer::startQueue()
{
    if (queue_) {
        av_thread_message_queue_set_err_send(queue_, 0);
        av_thread_message_queue_set_err_recv(queue_, 0);
        return 0;
    }
    if (av_thread_message_queue_alloc(&queue_, static_cast<unsigned>(queueSize_), sizeof(AVPacket*)) < 0)
        return -1;
    av_thread_message_queue_set_free_func(queue_, freeQueuedPacket);
    // Started last, as PacketLoop uses queue_ without testing it.
    return worker_.Start(std::string()) ? 0 : -1;
}

int FFMuxer::Open()
{
    stop_.store(false);
    interrupt_.store(false);
    failure_.store(0);
    // Connects on the caller's thread, so a connection that cannot be made is reported by Open
    // itself.
    const int r = openConnection();
    if (r < 0)
        return r;
    if (!threaded_)
        return r;
    return startQueue();
}

void FFMuxer::OnPacket(AVPacket* packet, FFMediaEncoder* encoder)
{
    const StreamRecord* record = nullptr;
    for (const StreamRecord& r : streams_)
        if (r.encoder == encoder)
            record = &r;
    if (!record)
        return;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy)
        return;
    const AVRational from = encoder->timeBase();
    // A missing duration counts as one tick of the encoder's time base. From 1/25 to 1/1000, a
    // packet with pts 3 and no duration leaves with pts 120 and duration 40.
    const std::int64_t duration = copy->duration > 0 ? copy->duration : 1;
    av_packet_rescale_ts(copy, from, record->timeBase);
    copy->duration = av_rescale_q(duration, from, record->timeBase);
    copy->stream_index = record->index;
    if (!threaded_) {
        WritePacket(copy);
        av_packet_free(&copy);
        return;
    }
    // A successful send hands the copy to the queue; it waits while the queue is full, which holds
    // back the encoder. Once the queue has been ended the send fails and the copy is freed here.
    if (!queue_ || av_thread_message_queue_send(queue_, &copy, 0) < 0)
        av_packet_free(&copy);
}

int FFMuxer::WritePacket(AVPacket* packet)
{
    if (!output_)
        return AVERROR(EINVAL);
    if (packet->stream_index < 0 || packet->stream_index >= static_cast<int>(avStreams_.size()))
        return AVERROR(EINVAL);
    const StreamRecord& record = streams_[static_cast<std::size_t>(packet->stream_index)];
    AVStream* stream = avStreams_[static_cast<std::size_t>(packet->stream_index)];
    if (!headerWritten_) {
        AVDictionary* options = nullptr;
        av_dict_copy(&options, options_, 0);
        const int r = avformat_write_header(output_, &options);
        av_dict_free(&options);
        if (r < 0)
            return r;
    }
    // Packets arrive in the stream's first time base; the header may have chosen another.
    av_packet_rescale_ts(packet, record.timeBase, stream->time_base);
    av_log(nullptr, AV_LOG_VERBOSE, "send packet ,pts=%lld, index=%d\n", static_cast<long long>(packet->pts),
           packet->stream_index);
    // Takes over the packet's data even on failure; the caller still frees the emptied AVPacket.
    int r = av_interleaved_write_frame(output_, packet);
    // A frame can be accepted while its bytes still sit in the I/O buffer. The flush makes a
    // broken connection show up with this packet instead of a later one.
    if (r == 0 && output_->pb) {
        avio_flush(output_->pb);
        if (output_->pb->error < 0)
            r = output_->pb->error;
    }
    if (r != 0) {
        av_log(nullptr, AV_LOG_DEBUG, "send packet failed\n");
        return r;
    }
    packetsWritten_.fetch_add(1);
    return 0;
}

int FFMuxer::PacketLoop()
{
    int result = 0;
    for (;;) {
        AVPacket* packet = nullptr;
        // Queued packets come out before the receive error set by Close, so AVERROR_EOF means that
        // the queue is empty.
        result = av_thread_message_queue_recv(queue_, &packet, 0);
        if (result < 0)
            break;
        result = WritePacket(packet);
        headerWritten_ = true;
        av_packet_free(&packet);
        if (result < 0 && result != AVERROR(EAGAIN))
            break;
    }
    // Without this, encoders would fill a queue that nobody empties and block in OnPacket. The
    // network muxers lift the error again in reset.
    av_thread_message_queue_set_err_send(queue_, result);
    threadResult_.store(result);
    return result;
}

int FFMuxer::threadBody()
{
    const int r = PacketLoop();
    if (r < 0 && r != AVERROR_EOF) {
        failure_.store(r);
        writeLog("Output %s: writing failed (%d)\n", url_.c_str(), r);
    }
    return r;
}

void FFMuxer::discardQueued()
{
    AVPacket* packet = nullptr;
    while (av_thread_message_queue_recv(queue_, &packet, AV_THREAD_MESSAGE_NONBLOCK) >= 0)
        av_packet_free(&packet);
}

// Runs on the muxer's thread between two connections. The records are replayed in order, so the
// indexes returned by AddStream stay valid. After a failure output_ is null, openConnection
// refuses, and the thread's loop comes back here.
void FFMuxer::reset()
{
    if (output_ && output_->pb)
        avio_closep(&output_->pb);
    avformat_free_context(output_);
    output_ = nullptr;
    headerWritten_ = false;
    if (avformat_alloc_output_context2(&output_, nullptr, container_.c_str(), url_.c_str()) < 0) {
        output_ = nullptr;
        return;
    }
    avStreams_.clear();
    for (const StreamRecord& r : streams_) {
        AVStream* stream = createStream(r);
        if (!stream) {
            avformat_free_context(output_);
            output_ = nullptr;
            avStreams_.clear();
            return;
        }
        avStreams_.push_back(stream);
    }
    // Close and Abort set stop_ and the end-of-file error under this lock; otherwise their error
    // could arrive between the test and the call below and be wiped out.
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Packets are taken again; a queue ended by Close stays ended.
    if (!stop_.load())
        av_thread_message_queue_set_err_send(queue_, 0);
}

bool FFMuxer::pause(int ms)
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    return !stop_.load();
}

// Ends only the sending side: a thread waiting in PacketLoop for a packet stays there until Close
// sets the receive error too.
void FFMuxer::Abort()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    stop_.store(true);
    interrupt_.store(true);
    if (queue_)
        av_thread_message_queue_set_err_send(queue_, AVERROR_EOF);
    wake_.notify_all();
}

int FFMuxer::Close()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        stop_.store(true);
        if (isNetwork())
            interrupt_.store(true);
        if (queue_) {
            av_thread_message_queue_set_err_send(queue_, AVERROR_EOF);
            av_thread_message_queue_set_err_recv(queue_, AVERROR_EOF);
        }
    }
    wake_.notify_all();
    // Waits without the lock, because the thread takes it in reset and pause and could otherwise
    // never finish. The trailer comes after the wait, when the thread no longer writes to output_.
    worker_.Wait();
    if (output_ && output_->pb) {
        if (headerWritten_ && av_write_trailer(output_) < 0)
            writeLog("Output %s: the trailer could not be written\n", url_.c_str());
        avio_closep(&output_->pb);
    }
    headerWritten_ = false;
    return 0;
}

// ---------------------------------------------------------------- network muxers

FFRtmpMuxer::FFRtmpMuxer(std::string url)
    : FFMuxer(std::move(url), "flv", 10)
{
}

int FFRtmpMuxer::Open()
{
    return FFMuxer::Open();
}

// In the first pass openConnection finds the connection made by Open. After a loss, packets still
// queued go to the next connection. stop_ is tested beside AVERROR_EOF because Close also
// interrupts a write under way, which ends PacketLoop with another error.
int FFRtmpMuxer::threadBody()
{
    int result = 0;
    while (!stop_.load()) {
        if (openConnection() >= 0) {
            result = PacketLoop();
            if (result == AVERROR_EOF || stop_.load())
                break;
            writeLog("Output %s: connection lost (%d), reconnecting\n", url_.c_str(), result);
        }
        reset();
        if (!pause(1000))
            break;
    }
    return result;
}

FFTcpMuxer::FFTcpMuxer(std::string url)
    : FFMuxer(std::move(url), "mpegts", 1)
{
    threaded_ = true;
}

// Does not connect, since the wait for a receiver has no fixed end: the thread does that, and Open
// returns as soon as the queue and thread exist.
int FFTcpMuxer::Open()
{
    stop_.store(false);
    interrupt_.store(false);
    failure_.store(0);
    if (!output_)
        return -1;
    return startQueue();
}

int FFTcpMuxer::threadBody()
{
    int result = 0;
    while (!stop_.load()) {
        if (openConnection() >= 0) {
            // What was queued while nobody listened is stale.
            discardQueued();
            result = PacketLoop();
            if (result == AVERROR_EOF || stop_.load())
                break;
            writeLog("Output %s: receiver gone (%d), waiting for the next\n", url_.c_str(), result);
        }
        reset();
        if (!pause(1000))
            break;
    }
    return result;
}

} // namespace pellumar
