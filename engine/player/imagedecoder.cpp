/*
 * Decodes a still picture into a BGRA buffer and feeds it through a sample queue as if it were a
 * very short video. Open decodes on the calling thread and starts the queue; the first Play or
 * Pause starts the thread, which pushes the picture and an end marker and then sleeps. Seek and
 * OnDeviceReset share one request flag that makes the thread flush the queue and deliver the
 * picture again. The request and running flags are atomics, and wakeMutex_ with wakeCond_ carries
 * their changes to whoever sleeps.
 */
#include "engine/player/imagedecoder.h"

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/media/inputtext.h"
#include "engine/render/videorender.h"
#include "engine/base/routines.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace pellumar {

// Sizes are compared as unsigned, so a negative width or height counts as too large. With a limit
// of 2048 x 2048, 8000 x 4000 has ratio 2 and becomes 2048 x 1024, while 5000 x 2 gives 2048 /
// 2500, which truncates to a height of 0; decodeImageFile tests for that. A zero height skips the
// scaling because the ratio would divide by it.
void scaledImageSize(int w, int h, int maxW, int maxH, int* outW, int* outH)
{
    int rw = w, rh = h;
    const auto uw = static_cast<unsigned>(w), uh = static_cast<unsigned>(h);
    if (h != 0 && (uw > static_cast<unsigned>(maxW) || uh > static_cast<unsigned>(maxH))) {
        const float a = static_cast<float>(w) / static_cast<float>(h);
        const bool wide = uw > static_cast<unsigned>(maxW);
        const bool tall = uh > static_cast<unsigned>(maxH);
        if (wide && tall) {
            // With both sides too large, the longer side is set to its limit and the other follows
            // from the ratio; a square takes the height branch.
            if (a > 1.0f) {
                rw = maxW;
                rh = static_cast<int>(static_cast<float>(maxW) / a);
            } else {
                rh = maxH;
                rw = static_cast<int>(static_cast<float>(maxH) * a);
            }
        } else if (wide) {
            rw = maxW;
            rh = static_cast<int>(static_cast<float>(maxW) / a);
        } else {
            rh = maxH;
            rw = static_cast<int>(static_cast<float>(maxH) * a);
        }
    }
    *outW = rw;
    *outH = rh;
}

namespace {

// The first decoded picture of the file, or null.
AVFrame* decodeFirstPicture(const std::string& path)
{
    AVFormatContext* container = nullptr;
    // As for video files: the file protocol only, so that no name reaches the network or another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&container, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    AVFrame* result = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Runs once; each break lands on the shared cleanup below, whose free functions accept
    // pointers that are still null.
    do {
        if (!packet || !frame || avformat_find_stream_info(container, nullptr) < 0)
            break;
        const int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            break;
        const AVCodec* decoder = avcodec_find_decoder(container->streams[index]->codecpar->codec_id);
        if (!decoder || !(codec = avcodec_alloc_context3(decoder)))
            break;
        if (avcodec_parameters_to_context(codec, container->streams[index]->codecpar) < 0
            || avcodec_open2(codec, decoder, nullptr) < 0)
            break;
        bool drained = false;
        while (!result) {
            const int got = avcodec_receive_frame(codec, frame);
            // Ownership of the frame moves to result, and the null left behind keeps the cleanup
            // from freeing it.
            if (got == 0) {
                result = frame;
                frame = nullptr;
                break;
            }
            // EAGAIN asks for more input and continues the loop. Once drained, the decoder has no
            // more input to come, so the loop ends without a picture, as it does on an error.
            if (got != AVERROR(EAGAIN) || drained)
                break;
            int read = 0;
            while ((read = av_read_frame(container, packet)) == 0 && packet->stream_index != index)
                av_packet_unref(packet);
            if (read < 0) {
                // A null packet tells the decoder that the input has ended, so that it gives out
                // pictures it was holding back.
                avcodec_send_packet(codec, nullptr);
                drained = true;
            } else {
                avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
            }
        }
    } while (false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&container);
    return result;
}

} // namespace

bool decodeImageFile(const std::string& path, int maxW, int maxH, std::vector<std::uint8_t>* pixels, int* width,
                     int* height)
{
    pixels->clear();
    *width = 0;
    *height = 0;
    // A regular local file only: a FIFO or a device would block the open without end.
    if (!isLocalPath(path))
        return false;
    if (const std::string problem = localFileProblem(path); !problem.empty()) {
        writeLog("The picture %s is not opened: %s", redactInput(path).c_str(), problem.c_str());
        return false;
    }
    AVFrame* picture = decodeFirstPicture(path);
    if (!picture)
        return true; // unreadable content: an empty picture, refused later by the presentation
    int w = 0, h = 0;
    scaledImageSize(picture->width, picture->height, maxW, maxH, &w, &h);
    SwsContext* scaler = nullptr;
    // A side may have been truncated to 0; the buffer then stays empty and the size 0 x 0,
    // although the result is true.
    if (w > 0 && h > 0)
        scaler = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), w, h,
                                AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (scaler) {
        pixels->assign(static_cast<std::size_t>(w) * h * 4, 0);
        std::uint8_t* dst[4] = {pixels->data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
        sws_freeContext(scaler);
        // Formats without alpha come out opaque.
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
        if (d && !(d->flags & AV_PIX_FMT_FLAG_ALPHA))
            for (std::size_t i = 3; i < pixels->size(); i += 4)
                (*pixels)[i] = 255;
        *width = w;
        *height = h;
    }
    av_frame_free(&picture);
    return true;
}

CImageDecoder::CImageDecoder()
{
    trace(this, "CImageDecoder::CImageDecoder");
}

CImageDecoder::~CImageDecoder()
{
    Close();
    output_.Close();
}

bool CImageDecoder::Init()
{
    status_.store(kStatusReady);
    opened_.store(false);
    running_.store(true);
    endOfStream_.store(false);
    seekPending_.store(false);
    seekTarget_.store(0);
    position_.store(0);
    width_ = height_ = frameRate_ = 0;
    pixels_.clear();
    return true;
}

bool CImageDecoder::Open(const char16_t* path)
{
    trace(this, "CImageDecoder::Open");
    status_.store(kStatusOpening);
    path_ = path ? path : u"";
    // An undecodable file still opens, with no pixels; pushImage then fails and the end marker
    // follows without a picture.
    if (!decodeImageFile(toUtf8(path_), maxTextureWidth(), maxTextureHeight(), &pixels_, &width_, &height_))
        return false;
    opened_.store(true);
    frameRate_ = 30;
    output_.Create("ImageDecoderOutput", 3);
    output_.Start();
    return true;
}

// Decodes the file again from path_ instead of sharing the pixels. The copy starts with a seek
// target of 0, whatever position this source had, and takes over the callback and the play
// property.
CBaseInputSource* CImageDecoder::Clone()
{
    auto* copy = new CImageDecoder;
    copy->Init();
    if (!copy->Open(path_.c_str())) {
        copy->Close();
        copy->Release();
        return nullptr;
    }
    copy->SetCallback(callback_);
    std::lock_guard lock(propertyMutex_);
    copy->SetPlayProperty(&playProperty_);
    return copy;
}

void CImageDecoder::SetPlayProperty(const PLAY_PROPERTY* property)
{
    if (!property)
        return;
    std::lock_guard lock(propertyMutex_);
    playProperty_ = *property;
}

void CImageDecoder::start()
{
    running_.store(true);
    // The exchange lets one caller start the thread even when Play and Pause arrive together.
    if (!threadRunning_.exchange(true))
        Start("CImageDecoder");
}

void CImageDecoder::Play()
{
    trace(this, "CImageDecoder::Play");
    if (!opened_.load())
        return;
    status_.store(kStatusPlaying);
    start();
}

void CImageDecoder::Pause()
{
    trace(this, "CImageDecoder::Pause");
    if (!opened_.load())
        return;
    status_.store(kStatusPaused);
    start();
}

void CImageDecoder::Seek(std::int64_t position)
{
    // The target is stored before the flag, so the thread that takes the request reads this
    // position or a newer one. A seek made before the first Play stays pending and causes a second
    // delivery after the first.
    seekTarget_.store(position);
    seekPending_.store(true);
    wake();
}

void CImageDecoder::Abort()
{
    CBaseInputSource::Abort();
    wake();
}

void CImageDecoder::wake()
{
    // Taking the lock orders the change before a waiter's test of it.
    { std::lock_guard lock(wakeMutex_); }
    wakeCond_.notify_all();
}

bool CImageDecoder::GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra)
{
    if (status_.load() == kStatusClosed)
        return false;
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    if (sampleAspect)
        *sampleAspect = 1.0f;
    if (extra)
        *extra = frameRate_;
    return true;
}

// Queues one sample built from the decoded pixels. Its timestamp is the last seek target and its
// duration the current llPlayTime, so a changed play property shows from the next delivery on.
bool CImageDecoder::pushImage()
{
    trace(this, "CImageDecoder::PushImage");
    if (pixels_.empty() || width_ <= 0 || height_ <= 0)
        return false;
    AVFrame* frame = allocVideoFrame(width_, height_);
    if (!frame)
        return false;
    std::memcpy(frame->data[0], pixels_.data(), pixels_.size());
    // The rows were copied without padding, so the stride must be exactly four bytes per pixel: a
    // width of 100 gives 400.
    frame->linesize[0] = width_ * 4;
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width_;
    frame->height = height_;
    frame->key_frame = 1;
    frame->pts = 0;
    std::int64_t length = 0;
    {
        std::lock_guard lock(propertyMutex_);
        length = playProperty_.llPlayTime;
    }
    Sample* sample = Sample::fromFrame(frame, kSampleVideo);
    av_frame_free(&frame);
    if (!sample)
        return false;
    sample->pts = seekTarget_.load();
    sample->duration = length;
    sample->position = sample->pts;
    position_.store(sample->pts);
    return output_.Put(sample);
}

int CImageDecoder::ThreadProc()
{
    if (!pushImage())
        writeLog("PushImage = Failed!");
    trace(this, "CImageDecoder::EndOfStream");
    output_.Put(Sample::endMarker(0, false));
    endOfStream_.store(true);
    while (running_.load()) {
        // The flag is cleared before the target is read, so a seek that arrives during the
        // delivery sets it again and gets its own round. The wake frees OnDeviceLost, which waits
        // for the request to be taken.
        if (seekPending_.exchange(false)) {
            wake();
            trace(this, "CImageDecoder::Flush");
            output_.Flush();
            output_.Put(Sample::seekMarker(seekTarget_.load()));
            if (!pushImage())
                writeLog("PushImage = Failed!");
            trace(this, "CImageDecoder::EndOfStream");
            output_.Put(Sample::endMarker(0, false));
            endOfStream_.store(true);
        } else {
            std::unique_lock lock(wakeMutex_);
            wakeCond_.wait(lock, [this] { return seekPending_.load() || !running_.load(); });
        }
    }
    return 0;
}

void CImageDecoder::OnDeviceLost()
{
    trace(this, "CImageDecoder::OnDeviceLost");
    // Without a running thread nothing would clear seekPending_, and this wait would not end.
    if (IsRunning()) {
        std::unique_lock lock(wakeMutex_);
        wakeCond_.wait(lock, [this] { return !running_.load() || !seekPending_.load(); });
    }
    output_.Flush();
}

void CImageDecoder::OnDeviceReset()
{
    trace(this, "CImageDecoder::OnDeviceReset");
    // Reuses the seek request with the target unchanged, so the picture returns with the same
    // timestamp.
    seekPending_.store(true);
    wake();
}

// running_ is cleared before the wake, since the sleeping thread tests it. The pixels and
// threadRunning_ are touched after Wait, because the thread reads the buffer without a lock and
// start must not launch a second thread beside it.
void CImageDecoder::Close()
{
    trace(this, "CImageDecoder::Close");
    opened_.store(false);
    running_.store(false);
    wake();
    status_.store(kStatusClosing);
    output_.Abort();
    Wait();
    threadRunning_.store(false);
    output_.Close();
    pixels_.clear();
    pixels_.shrink_to_fit();
    status_.store(kStatusClosed);
}

} // namespace pellumar
