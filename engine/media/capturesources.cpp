/*
 * Turns a video4linux2 device or a region of the X11 screen into a queue of decoded video frames,
 * both through one FFmpeg input path. The calls go Init, Open, then Play or Pause: Open prepares
 * the input and its decoder, and the first Play or Pause starts the thread that reads, decodes and
 * queues. Atomic status and stop flags carry control from the callers to that thread. Close stops
 * the thread before it frees what the thread uses, and Clone opens the same source again as an
 * independent copy.
 */
#include "engine/media/capturesources.h"

#include "engine/base/strings.h"
#include "engine/media/inputtext.h"
#include "engine/media/ondemandlibs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pellumar {

namespace {

// Scans back over the trailing digits, so "/dev/video10" gives 10, and a name without any gives
// -1. Comparing numbers puts video2 before video10, which comparing the names as text would not.
int nodeNumber(const std::string& node)
{
    std::size_t i = node.size();
    while (i > 0 && node[i - 1] >= '0' && node[i - 1] <= '9')
        --i;
    return i == node.size() ? -1 : std::atoi(node.c_str() + i);
}

} // namespace

std::vector<CaptureDevice> enumerateCaptureDevices()
{
    std::vector<CaptureDevice> devices;
    std::error_code ec;
    // With the error code passed in, a missing directory gives an empty loop instead of an
    // exception, and so an empty list.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/video4linux", ec)) {
        const std::string node = entry.path().filename().string();
        if (node.rfind("video", 0) != 0)
            continue;
        std::ifstream in(entry.path() / "name");
        std::string name;
        // Devices whose name cannot be read are left out.
        if (!in || !std::getline(in, name))
            continue;
        CaptureDevice d;
        d.friendlyName = name.substr(0, 127);
        d.displayName = ("/dev/" + node).substr(0, 255);
        devices.push_back(d);
    }
    std::sort(devices.begin(), devices.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
        return nodeNumber(a.displayName) < nodeNumber(b.displayName);
    });
    // The index is the place in the sorted list, not the node number: with only video0 and video2
    // present, video2 has index 1. It must be given after the sort.
    for (std::size_t i = 0; i < devices.size(); ++i)
        devices[i].index = static_cast<int>(i);
    return devices;
}

// For display ":0" and a region with left 100 and top 50 this gives ":0+100,50". The size is not
// part of the text; it travels as the video_size option.
std::string screenGrabTarget(const std::string& display, const RECT& region)
{
    return display + "+" + std::to_string(region.left) + "," + std::to_string(region.top);
}

// ---------------------------------------------------------------- capture input

CCaptureInput::CCaptureInput(const char* threadName, const char* queueName)
    : threadName_(threadName)
    , queueName_(queueName)
{
}

// The thread uses the queue and the FFmpeg contexts, so it has to be stopped before the members go
// away.
CCaptureInput::~CCaptureInput()
{
    Close();
    output_.Close();
}

// Has to run again before an input is reopened after Close: Close leaves abort_ set, and with it
// set the interrupt callback tells FFmpeg to give up at once.
bool CCaptureInput::Init()
{
    status_.store(kStatusReady);
    opened_.store(false);
    running_.store(true);
    endOfStream_.store(false);
    seekPending_.store(false);
    position_.store(0);
    width_ = height_ = extra_ = 0;
    abort_.store(false);
    streamIndex_ = -1;
    return true;
}

// FFmpeg polls this during blocking calls; a result other than 0 makes the call return with an
// error, so Close need not wait for a device that delivers nothing.
int CCaptureInput::interrupt(void* self) { return static_cast<CCaptureInput*>(self)->abort_.load() ? 1 : 0; }

// Owns options from the call on, so each way out frees them. A failure after the open goes through
// closeInput, which leaves no half-open input behind.
bool CCaptureInput::openInput(const char* format, const std::string& target, AVDictionary* options)
{
    registerDeviceFormats();
    const AVInputFormat* input = av_find_input_format(format);
    if (!input) {
        writeLog("Capture input %s is not available", format);
        av_dict_free(&options);
        return false;
    }
    // The context is allocated here rather than by the open, so that the interrupt callback is
    // already in place while the open itself may block.
    input_ = avformat_alloc_context();
    if (!input_) {
        av_dict_free(&options);
        return false;
    }
    input_->interrupt_callback.callback = &CCaptureInput::interrupt;
    input_->interrupt_callback.opaque = this;
    av_dict_set(&options, "rw_timeout", "3000000", 0);
    const int opened = avformat_open_input(&input_, target.c_str(), input, &options);
    // The open takes out the entries it recognised and leaves the others in the dictionary; either
    // way what remains is released here.
    av_dict_free(&options);
    if (opened < 0) {
        writeLog("Capture input %s (%s) cannot be opened", format, target.c_str());
        logAvError(opened);
        input_ = nullptr; // freed by the failed open
        return false;
    }
    if (avformat_find_stream_info(input_, nullptr) < 0) {
        closeInput();
        return false;
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            streamIndex_ = static_cast<int>(i);
            break;
        }
    if (streamIndex_ < 0) {
        writeLog("Capture input %s (%s) has no video", format, target.c_str());
        closeInput();
        return false;
    }
    const AVCodecParameters* par = input_->streams[streamIndex_]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0 || avcodec_open2(codec_, decoder, nullptr) < 0) {
        writeLog("Capture input %s (%s): no decoder for its video", format, target.c_str());
        closeInput();
        return false;
    }
    width_ = codec_->width;
    height_ = codec_->height;
    output_.Create(queueName_, 3);
    output_.Start();
    // Set last: Play and Pause do nothing until then, so the thread cannot start before the input,
    // the decoder and the queue exist.
    opened_.store(true);
    return true;
}

// Accepts a partly opened input, where either context may be null. The thread must not be running.
// Resetting the stream index matters because openInput takes any index from 0 up as a video stream
// found.
void CCaptureInput::closeInput()
{
    avcodec_free_context(&codec_);
    if (input_)
        avformat_close_input(&input_);
    streamIndex_ = -1;
}

// The order matters. The flags and the queue's abort come first, to get the thread out of a
// blocking read or a waiting Put; only after Wait are the queue closed and the contexts freed,
// since the thread uses them until it returns.
void CCaptureInput::Close()
{
    abort_.store(true);
    opened_.store(false);
    running_.store(false);
    status_.store(kStatusClosing);
    output_.Abort();
    Wait();
    threadRunning_.store(false);
    output_.Close();
    closeInput();
    status_.store(kStatusClosed);
}

void CCaptureInput::Play()
{
    if (!opened_.load())
        return;
    status_.store(kStatusPlaying);
    running_.store(true);
    // The exchange lets just one of several Play and Pause calls start the thread; later calls
    // only change the status it looks at. The flag stays set until Close.
    if (!threadRunning_.exchange(true))
        Start(threadName_);
}

// Also starts the thread when nothing has played yet. It then idles without reading from the input
// until Play changes the status.
void CCaptureInput::Pause()
{
    if (!opened_.load())
        return;
    status_.store(kStatusPaused);
    running_.store(true);
    if (!threadRunning_.exchange(true))
        Start(threadName_);
}

bool CCaptureInput::GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra)
{
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    if (sampleAspect)
        *sampleAspect = 1.0f;
    if (extra)
        *extra = 0;
    return true;
}

void CCaptureInput::SetPlayProperty(const PLAY_PROPERTY* property)
{
    if (property)
        playProperty_ = *property;
}

// Relies on openInput having succeeded, as it uses the input and the stream index unchecked. If
// the packet or the frame cannot be allocated, the loop is skipped and the thread ends.
int CCaptureInput::ThreadProc()
{
    AVStream* stream = input_->streams[streamIndex_];
    const AVRational rate = av_guess_frame_rate(input_, stream, nullptr);
    const AVRational base = stream->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ended = false;
    while (running_.load() && packet && frame) {
        if (status_.load() == kStatusPlaying) {
            // A seek does not move a live input: the output is flushed and a marker for position 0
            // is queued, then reading goes on where it was.
            if (seekPending_.exchange(false)) {
                output_.Flush();
                output_.Put(Sample::seekMarker(0));
            }
            const int read = av_read_frame(input_, packet);
            if (read == AVERROR_EOF) {
                ended = true;
                break;
            }
            // A read error skips the packet; the next read comes after the pause below.
            if (read >= 0 && packet->stream_index == streamIndex_ && avcodec_send_packet(codec_, packet) >= 0) {
                // One packet can yield no frame or several. Taking frames until the decoder wants
                // more input leaves it ready to accept the next packet.
                for (;;) {
                    const int got = avcodec_receive_frame(codec_, frame);
                    if (got == AVERROR_EOF) {
                        ended = true;
                        break;
                    }
                    if (got < 0)
                        break;
                    // Milliseconds per frame, rounded down: 30 frames a second give 1000 * 1 / 30
                    // = 33. An unknown rate gives 0.
                    const std::int64_t duration = rate.num && rate.den ? 1000LL * rate.den / rate.num : 0;
                    const std::int64_t pts = frame->best_effort_timestamp;
                    const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
                    // Milliseconds since the stream's start: with a time base of 1/1000000, a
                    // start of 5000000 and a time stamp of 7500000, the position is 2500. Device
                    // time stamps need not begin at 0, hence the subtraction.
                    const std::int64_t position =
                        pts == AV_NOPTS_VALUE ? 0 : static_cast<std::int64_t>((pts - start) * av_q2d(base) * 1000);
                    // Back from milliseconds to stream ticks: 40 ms at a time base of 1/1000 are
                    // 40 ticks. The test avoids a division by zero.
                    if (base.num)
                        frame->pkt_duration = static_cast<std::int64_t>(duration / (av_q2d(base) * 1000));
                    Sample* sample = Sample::fromFrame(frame, kSampleVideo);
                    av_frame_unref(frame);
                    // Leaves the inner loop only, so the packet is still released below. The outer
                    // loop then ends because Close clears running_ before it aborts the queue.
                    if (sample && !output_.Put(sample))
                        break; // aborted: the source closes
                    position_.store(position);
                }
            }
            av_packet_unref(packet);
            if (ended)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached with ended set only when the stream itself ran out; a thread stopped by Close queues
    // no end marker.
    if (ended) {
        avcodec_flush_buffers(codec_);
        output_.Put(Sample::endMarker(0, false));
        endOfStream_.store(true);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return 0;
}

// ---------------------------------------------------------------- capture device

CVideoCaptureDecoder::CVideoCaptureDecoder()
    : CCaptureInput("VideoCaptureDecoder", "VideoCaptureDecoder")
{
}

bool CVideoCaptureDecoder::Init()
{
    CCaptureInput::Init();
    deviceIndex_ = -1;
    return true;
}

// The list is read anew on each call, so an index may mean another device once nodes have come or
// gone. With two devices, 0 and 1 are accepted. The name does not choose the device here.
bool CVideoCaptureDecoder::Open(int index, const char16_t* name)
{
    name_ = name ? name : u"";
    if (deviceInputMapping() == DeviceInputMapping::LavfiTestSource) {
        // Test set-up: the name describes an FFmpeg test source.
        deviceIndex_ = index;
        displayName_ = toUtf8(name_);
        status_.store(kStatusOpening);
        if (!openInput("lavfi", displayName_, nullptr))
            return false;
        status_.store(kStatusOpened);
        return true;
    }
    const std::vector<CaptureDevice> devices = enumerateCaptureDevices();
    if (devices.empty()) {
        writeLog("No video capture device found");
        return false;
    }
    if (index < 0 || index >= static_cast<int>(devices.size())) {
        writeLog("No video capture device at index %d (%zu found)", index, devices.size());
        return false;
    }
    deviceIndex_ = index;
    displayName_ = devices[static_cast<std::size_t>(index)].displayName;
    status_.store(kStatusOpening);
    if (!openInput("video4linux2", displayName_, nullptr))
        return false;
    status_.store(kStatusOpened);
    return true;
}

// The copy has its own input, decoder and queue, and stays idle until it is played. The callback
// and the properties are handed over only once its open has succeeded.
CBaseInputSource* CVideoCaptureDecoder::Clone()
{
    auto* copy = new CVideoCaptureDecoder;
    copy->Init();
    if (!copy->Open(deviceIndex_, name_.c_str())) {
        copy->Close();
        copy->Release();
        return nullptr;
    }
    copy->SetCallback(callback_);
    copy->SetPlayProperty(&playProperty_);
    return copy;
}

bool CVideoCaptureDecoder::GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra)
{
    if (extra)
        extra_ = *extra;
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    if (sampleAspect)
        *sampleAspect = 1.0f;
    return true;
}

// ---------------------------------------------------------------- screen

CScreenCapture::CScreenCapture()
    : CCaptureInput("CScreenCapture", "ScreenCaptureOutput")
{
}

bool CScreenCapture::Init()
{
    CCaptureInput::Init();
    fps_ = 1;
    window_ = 0;
    region_ = RECT{};
    return true;
}

// The arguments are stored as given, before the checks, so that Clone can repeat the same call; a
// rate below 1 is corrected again there.
bool CScreenCapture::Open(const char16_t* name, std::uintptr_t window, RECT region, int fps)
{
    name_ = name ? name : u"";
    fps_ = fps;
    region_ = region;
    window_ = window;
    // Right and bottom lie just outside the region: left 100 and right 740 make a width of 640.
    const int w = region.right - region.left;
    const int h = region.bottom - region.top;
    if (w < 1 || h < 1) {
        writeLog("Screen capture: empty region (%d x %d)", w, h);
        return false;
    }
    if (fps < 1) {
        // A rate of 0 would mean pictures without end: one picture a second instead.
        writeLog("Screen capture: frame rate %d taken as 1", fps);
        fps = 1;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        writeLog("Screen capture: no X display");
        return false;
    }
    // Created only after the checks above, so their early returns have nothing to free; openInput
    // takes it over.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_size", (std::to_string(w) + "x" + std::to_string(h)).c_str(), 0);
    av_dict_set(&options, "framerate", std::to_string(fps).c_str(), 0);
    av_dict_set(&options, "draw_mouse", "0", 0);
    if (window != 0)
        av_dict_set(&options, "window_id", std::to_string(window).c_str(), 0);
    // With a window the offsets count from the window's corner.
    const std::string target = screenGrabTarget(display, region);
    return openInput("x11grab", target, options);
}

// A capture never opened has the empty region set by Init, so its clone fails on the size check
// and null is returned.
CBaseInputSource* CScreenCapture::Clone()
{
    auto* copy = new CScreenCapture;
    copy->Init();
    if (!copy->Open(name_.c_str(), window_, region_, fps_)) {
        copy->Close();
        copy->Release();
        return nullptr;
    }
    copy->SetCallback(callback_);
    copy->SetPlayProperty(&playProperty_);
    return copy;
}

} // namespace pellumar
