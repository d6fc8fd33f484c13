#include "engine/media/memoryimage.h"

#include "engine/base/routines.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace pellumar {

std::string memoryImageProblem(const MemoryImageRequest& r)
{
    if (r.width <= 0 || r.height <= 0 || r.pitch <= 0)
        return "width, height and pitch must be positive";
    if (r.pitch < r.width)
        return "the pitch is shorter than the width";
    if (r.width > kMaxMemoryImageSide || r.height > kMaxMemoryImageSide || r.pitch > kMaxMemoryImageSide)
        return "the picture is larger than the engine takes";
    if (std::int64_t(r.pitch) * r.height * 4 > INT_MAX)
        return "the picture is larger than the engine takes";
    return {};
}

CMemoryImage::CMemoryImage() { trace(this, "CMemoryImage::CMemoryImage"); }

CMemoryImage::~CMemoryImage()
{
    Close();
    output_.Close();
}

bool CMemoryImage::Init()
{
    status_.store(kStatusReady);
    opened_.store(false);
    running_.store(true);
    endOfStream_.store(false);
    seekPending_.store(false);
    seekTarget_.store(-1);
    position_.store(0);
    width_.store(0);
    height_.store(0);
    callback_ = nullptr;
    lastTimestamp_.store(0);
    live_ = push_ = false;
    memoryImageFlag_ = true;
    return true;
}

bool CMemoryImage::Open(const char16_t* name, int width, int height, std::int64_t playLength, bool live, bool push)
{
    trace(this, "CMemoryImage::Open");
    name_ = name ? name : u"";
    playLength_ = playLength;
    {
        std::lock_guard lock(propertyMutex_);
        playProperty_.llPlayTime = playLength;
    }
    live_ = live;
    push_ = push; // pictures are always asked for; kept for clones
    status_.store(kStatusOpening);
    width_.store(width);
    height_.store(height);
    output_.Create("MemoryImageOutput", 3);
    output_.Start();
    opened_.store(true);
    return true;
}

CBaseInputSource* CMemoryImage::Clone()
{
    auto* copy = new CMemoryImage;
    copy->Init();
    if (!copy->Open(name_.c_str(), width_.load(), height_.load(), playLength_, live_, push_)) {
        copy->Release();
        return nullptr;
    }
    copy->SetCallback(callback_);
    copy->SetPlayProperty(&playProperty_);
    return copy;
}

void CMemoryImage::SetPlayProperty(const PLAY_PROPERTY* property)
{
    if (!property)
        return;
    std::lock_guard lock(propertyMutex_);
    playProperty_ = *property;
}

void CMemoryImage::start()
{
    running_.store(true);
    if (!threadRunning_.exchange(true))
        Start("MemoryImage");
}

void CMemoryImage::Play()
{
    trace(this, "CMemoryImage::Play");
    if (!opened_.load())
        return;
    status_.store(kStatusPlaying);
    start();
}

void CMemoryImage::Pause()
{
    trace(this, "CMemoryImage::Pause");
    if (!opened_.load())
        return;
    status_.store(kStatusPaused);
    start();
}

void CMemoryImage::Seek(std::int64_t position)
{
    traceFormat(this, "CMemoryImage::Seek", "%lld", static_cast<long long>(position));
    seekTarget_.store(position);
    seekPending_.store(true);
    endOfStream_.store(false);
}

void CMemoryImage::Close()
{
    trace(this, "CMemoryImage::Close");
    opened_.store(false);
    status_.store(kStatusClosing);
    running_.store(false);
    output_.Abort();
    Wait();
    threadRunning_.store(false);
    output_.Close();
    status_.store(kStatusClosed);
}

bool CMemoryImage::GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra)
{
    if (width)
        *width = width_.load();
    if (height)
        *height = height_.load();
    if (sampleAspect)
        *sampleAspect = 1.0f;
    if (extra)
        *extra = 0;
    return true;
}

int CMemoryImage::ThreadProc()
{
    // One record per request thread: the host's answers carry over from call to call.
    MemoryImageRequest request{};
    while (running_.load()) {
        bool delivered = false;
        const bool seek = seekPending_.load();
        // A live picture is asked for only once the render took the one
        // queued before: a host that has pictures faster than they are shown
        // (a slide show copied every 30 ms) otherwise fills the queue, and
        // every picture waits behind the ones before it on its way to the
        // screen. Asked for later, it is the host's newest.
        const bool room = !live_ || output_.Count() == 0;
        if (status_.load() == kStatusPlaying && ((callback_ && request.end == 0 && room) || seek)) {
            request.timestamp += request.duration;
            request.flushed = seek ? 1 : 0;
            if (seek) {
                output_.Flush();
                output_.Put(Sample::seekMarker(seekTarget_.load()));
                seekPending_.store(false);
                request.timestamp = seekTarget_.load();
                request.end = 0;
            }
            request.pixels = nullptr;
            if (IVideoPlayerCallback* host = callback_) {
                host->OnMemoryImageRequest(owner_, &request, memoryImageFlag_ ? 1 : 0);
                deliver(request);
                delivered = request.pixels != nullptr;
                // The host's picture is the host's again once the call returned.
                request.pixels = nullptr;
            }
        }
        if (!delivered)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

void CMemoryImage::deliver(MemoryImageRequest& request)
{
    // A picture that comes with the end is the last one: it is queued before the end marker.
    queuePicture(request);
    if (request.end != 0 && !endOfStream_.load()) {
        output_.Put(Sample::endMarker(0, false));
        endOfStream_.store(true);
    }
}

void CMemoryImage::queuePicture(MemoryImageRequest& request)
{
    if (!request.pixels)
        return;
    const std::string problem = memoryImageProblem(request);
    if (!problem.empty()) {
        refused_.fetch_add(1);
        writeLog("Memory image %p: picture refused (%d x %d, pitch %d): %s", static_cast<void*>(this), request.width,
                 request.height, request.pitch, problem.c_str());
        request.pixels = nullptr;
        return;
    }
    memoryImageFlag_ = false;
    width_.store(request.width);
    height_.store(request.height);
    const int bytes = request.pitch * request.height * 4;
    AVFrame* frame = allocBufferFrame(bytes);
    if (!frame) {
        writeLog("Memory image %p: no memory for a picture of %d bytes", static_cast<void*>(this), bytes);
        return;
    }
    std::memcpy(frame->data[0], request.pixels, static_cast<std::size_t>(bytes));
    frame->linesize[0] = request.pitch * 4;
    frame->width = request.width;
    frame->height = request.height;
    frame->format = request.alpha != 0 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    frame->pts = request.timestamp;
    Sample* sample = Sample::fromFrame(frame, kSampleVideo);
    av_frame_free(&frame);
    if (!sample)
        return;
    sample->pts = request.timestamp;
    sample->duration = request.duration;
    sample->position = request.timestamp;
    output_.Put(sample);
    lastTimestamp_.store(request.timestamp);
    position_.store(request.timestamp);
}

} // namespace pellumar
