#include "engine/output/liveoutputstream.h"

#include "engine/base/log.h"
#include "engine/base/renderwake.h"
#include "engine/base/routines.h"
#include "engine/base/threadname.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <chrono>
#include <cstdio>

namespace pellumar {

bool isPlainHost(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (const unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' && c != ']')
            return false;
    return true;
}

// ---------------------------------------------------------------- one stream

FFOutputTcpStream::FFOutputTcpStream(std::string url, const AVCodecParameters* parameters, AVRational timeBase,
                                     std::atomic<int>* receivers)
    : url_(std::move(url))
    , timeBase_(timeBase)
    , receivers_(receivers)
{
    if (url_.size() > 4095)
        url_.resize(4095);
    parameters_ = avcodec_parameters_alloc();
    if (parameters_ && parameters && avcodec_parameters_copy(parameters_, parameters) < 0)
        avcodec_parameters_free(&parameters_);
}

FFOutputTcpStream::~FFOutputTcpStream()
{
    Close();
    avcodec_parameters_free(&parameters_);
}

int FFOutputTcpStream::interrupted(void* self) { return static_cast<FFOutputTcpStream*>(self)->closing_.load() ? 1 : 0; }

void FFOutputTcpStream::Start()
{
    closing_.store(false);
    headerWritten_ = false;
    connecting_.store(true);
    connection_ = std::thread([this] { Run(); });
}

void FFOutputTcpStream::Run()
{
    setCurrentThreadName("PreviewStream");
    std::lock_guard lock(writeMutex_);
    while (!closing_.load()) {
        if (!parameters_)
            break;
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "mpegts", url_.c_str()) < 0 || !context) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        context->interrupt_callback.callback = &FFOutputTcpStream::interrupted;
        context->interrupt_callback.opaque = this;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "timeout", "3000000", 0);
        av_dict_set_int(&options, "rw_timeout", static_cast<std::int64_t>(kReadWriteTimeoutMs) * 1000, 0);
        // Waits here until a receiver connects or the stream closes.
        const int opened = avio_open2(&context->pb, url_.c_str(), AVIO_FLAG_WRITE, &context->interrupt_callback,
                                      &options);
        av_dict_free(&options);
        if (opened == AVERROR_EXIT || closing_.load()) {
            if (context->pb)
                avio_closep(&context->pb);
            avformat_free_context(context);
            break;
        }
        if (opened < 0) {
            avformat_free_context(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        AVStream* stream = avformat_new_stream(context, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, parameters_) < 0) {
            avio_closep(&context->pb);
            avformat_free_context(context);
            continue;
        }
        stream->time_base = AVRational{1, 90000};
        context_ = context;
        stream_ = stream;
        if (receivers_)
            receivers_->fetch_add(1);
        // A render loop resting with nothing moving starts sending pictures.
        wakeRenderLoops();
        break;
    }
    connecting_.store(false);
}

bool FFOutputTcpStream::connected()
{
    if (connecting_.load())
        return false;
    std::lock_guard lock(writeMutex_);
    return context_ != nullptr;
}

int FFOutputTcpStream::WritePacket(const AVPacket* packet)
{
    if (connecting_.load())
        return 0;
    std::unique_lock lock(writeMutex_, std::try_to_lock);
    if (!lock.owns_lock() || !context_ || !stream_)
        return 0;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy)
        return 0;
    const AVRational from = timeBase_;
    copy->pts = av_rescale_q(copy->pts, from, stream_->time_base);
    copy->dts = av_rescale_q(copy->dts, from, stream_->time_base);
    copy->duration = av_rescale_q(copy->duration, from, stream_->time_base);
    copy->stream_index = 0;
    int result = 0;
    if (!headerWritten_) {
        result = avformat_write_header(context_, nullptr);
        headerWritten_ = result >= 0;
    }
    if (result >= 0) {
        result = av_interleaved_write_frame(context_, copy);
        if (result >= 0) {
            avio_flush(context_->pb);
            result = context_->pb && context_->pb->error < 0 ? context_->pb->error : 0;
        }
    }
    av_packet_free(&copy);
    if (result >= 0) {
        written_.fetch_add(1);
        return 0;
    }
    // The receiver went away: listen again on the same port.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    writeLog("Preview stream %s: the receiver went away (%s)", url_.c_str(), text);
    lock.unlock();
    Close();
    Start();
    return result;
}

void FFOutputTcpStream::closeConnection()
{
    if (!context_)
        return;
    if (headerWritten_ && context_->pb && context_->pb->error >= 0)
        av_write_trailer(context_);
    if (context_->pb)
        avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
    headerWritten_ = false;
    if (receivers_)
        receivers_->fetch_sub(1);
}

void FFOutputTcpStream::Close()
{
    closing_.store(true);
    if (connection_.joinable())
        connection_.join();
    std::lock_guard lock(writeMutex_);
    closeConnection();
}

// ---------------------------------------------------------------- the manager

VLiveOutputStream::~VLiveOutputStream()
{
    std::map<std::string, std::unique_ptr<FFOutputTcpStream>> streams;
    {
        std::lock_guard lock(mutex_);
        streams.swap(streams_);
    }
    // Closed outside the lock: a connection thread may be about to count its receiver.
    streams.clear();
    std::lock_guard lock(mutex_);
    encoder_.reset();
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    avcodec_parameters_free(&parameters_);
}

std::unique_ptr<FFMediaH264Encoder> VLiveOutputStream::makeEncoder(bool open, int* result)
{
    *result = -1;
    auto encoder = std::make_unique<FFMediaH264Encoder>();
    if (!encoder->context())
        return nullptr;
    encoder->SetBitRate(kBitRate);
    encoder->SetFrameRate(kFrameRate);
    encoder->SetSize(width_, height_);
    encoder->context()->gop_size = kFrameRate;
    encoder->AddReceiver(this);
    if (open && (*result = encoder->Open()) < 0)
        return nullptr;
    *result = 0;
    return encoder;
}

int VLiveOutputStream::Init(int width, int height, int)
{
    std::lock_guard lock(mutex_);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (width & 1) || (height & 1))
        return -1;
    width_ = width;
    height_ = height;
    frame_ = av_frame_alloc();
    if (!frame_)
        return -1;
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 64) < 0)
        return -1;
    // What the streams carry is known from the encoder's settings; it is
    // opened only when a receiver wants pictures.
    int result = 0;
    const auto encoder = makeEncoder(false, &result);
    if (!encoder)
        return -1;
    parameters_ = avcodec_parameters_alloc();
    if (!parameters_ || avcodec_parameters_from_context(parameters_, encoder->context()) < 0)
        return -1;
    timeBase_ = encoder->timeBase();
    return 0;
}

bool VLiveOutputStream::encoding()
{
    std::lock_guard lock(mutex_);
    return encoder_ != nullptr;
}

int VLiveOutputStream::SendFrame(const std::uint8_t* rgb, int width, int height, int stamp)
{
    std::lock_guard lock(mutex_);
    if (streams_.empty()) {
        encoder_.reset();
        return 0;
    }
    if (!rgb || !frame_ || !parameters_ || width != width_ || height != height_)
        return -1;
    if (receivers_.load() == 0) {
        // Nobody receives: nothing is encoded, and an encoder left from the
        // last receiver closes.
        encoder_.reset();
        return 0;
    }
    if (!encoder_) {
        int opened = 0;
        encoder_ = makeEncoder(true, &opened);
        if (!encoder_) {
            writeLog("Preview stream: the encoder did not open (%d)", opened);
            return -1;
        }
    }
    scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_RGB24, width_, height_, AV_PIX_FMT_YUV420P,
                                   SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_ || av_frame_make_writable(frame_) < 0)
        return -1;
    const std::uint8_t* planes[1] = {rgb};
    const int strides[1] = {width * 3};
    if (sws_scale(scaler_, planes, strides, 0, height, frame_->data, frame_->linesize) != height_)
        return -1;
    frame_->pts = av_rescale_q(stamp, AVRational{1, 1000}, AVRational{1, kFrameRate});
    const int sent = encoder_->framesSent();
    const int result = encoder_->SendFrame(frame_);
    framesEncoded_.fetch_add(encoder_->framesSent() - sent);
    // The last receiver went away while its packets were written.
    if (receivers_.load() == 0)
        encoder_.reset();
    return result < 0 ? -1 : 0;
}

void VLiveOutputStream::OnPacket(AVPacket* packet, FFMediaEncoder*)
{
    // Every stream gets the same packets, in the order the streams were keyed.
    for (auto& [url, stream] : streams_)
        stream->WritePacket(packet);
}

int VLiveOutputStream::OpenStream(const char* host, std::string* url)
{
    std::lock_guard lock(mutex_);
    if (!host || !url || !parameters_)
        return -1;
    if (!isPlainHost(host)) {
        writeLog("Preview stream: \"%s\" is not a host name or address", host);
        return -1;
    }
    const int port = findFreeTcpPort();
    if (port < 0)
        return -1;
    char text[4096];
    std::snprintf(text, sizeof text, "tcp://%s:%d?listen=1", host, port);
    auto stream = std::make_unique<FFOutputTcpStream>(text, parameters_, timeBase_, &receivers_);
    stream->Start();
    streams_[text] = std::move(stream);
    *url = text;
    return 0;
}

int VLiveOutputStream::CloseStream(const std::string& url)
{
    std::unique_ptr<FFOutputTcpStream> closing;
    {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(url);
        if (it == streams_.end())
            return 0;
        closing = std::move(it->second);
        streams_.erase(it);
    }
    // Closing interrupts a wait for a receiver; packets no longer reach the stream.
    closing.reset();
    std::lock_guard lock(mutex_);
    if (receivers_.load() == 0)
        encoder_.reset();
    return 0;
}

int VLiveOutputStream::GetStreamCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

} // namespace pellumar
