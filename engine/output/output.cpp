/*
 * Turns captured pictures and mixed sound into one encoded output, written to a file, an RTMP
 * address or a TCP listener. Settings gather in pending_ and reach active_ through ApplyChanges;
 * Start builds the muxer, the encoders and the encode thread from them. Textures circle between
 * two queues: the render side takes a free one and pushes it filled, the encode thread reads it
 * and gives it back. Sound comes in through OnAudioSample, passes the mix and goes to the audio
 * encoder. lifeMutex_ orders starting and stopping, encodeMutex_ guards the picture being encoded,
 * audioMutex_ the list of audio tracks.
 */
#include "engine/output/output.h"

#include "engine/base/log.h"
#include "engine/base/notify.h"
#include "engine/base/routines.h"
#include "engine/media/bgratoyuv.h"
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace pellumar {

namespace {

// Stamps and durations here count milliseconds; they are rescaled from this base to the encoder's
// own just before a frame is sent.
constexpr AVRational kMilliseconds{1, 1000};
// How far the mixed sound stays behind the newest file's frames before it is encoded (ms).
constexpr std::int64_t kMixLatency = 1000;

// The steady clock ignores changes of the system time, so the time differences written to the log
// cannot turn negative.
std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}


} // namespace

COutput::COutput(std::shared_ptr<IVideoRender> render)
    : CBaseObject(u"Output")
    , render_(std::move(render))
{
}

// The thread is joined before anything it uses goes away: it reads textures and works with the
// encoders, the frames and the scaler. pending_ and active_ hold separate references, so both sets
// are released.
COutput::~COutput()
{
    stop_.store(true);
    frameReady_.notify_all();
    if (encodeThread_.joinable())
        encodeThread_.join();
    ReleaseTextures();
    CloseOutput();
    releaseParams(pending_);
    releaseParams(active_);
    sws_freeContext(scaler_);
}

// Both queues are emptied under their locks and the textures deleted afterwards, so the renderer
// is not called with a queue lock held. A texture taken with PopFreeTexture and not yet pushed is
// in neither queue and is not deleted here.
void COutput::ReleaseTextures()
{
    if (render_ && captureTexture_)
        render_->ReleaseTargetTexture(captureTexture_, true);
    captureTexture_ = TargetHandle{};
    std::deque<std::pair<VideoTexture*, std::int64_t>> frames;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        frames.swap(frames_);
    }
    std::deque<VideoTexture*> free;
    {
        std::lock_guard<std::mutex> lock(freeMutex_);
        free.swap(freeTextures_);
    }
    if (!render_)
        return;
    for (auto& f : frames)
        if (f.first)
            render_->DeleteVideoTexture(f.first);
    for (VideoTexture* t : free)
        render_->DeleteVideoTexture(t);
}

// ---------------------------------------------------------------- parameters

void COutput::releaseParams(OutputParams& p)
{
    for (IUnknown* o : {static_cast<IUnknown*>(p.videoInput), static_cast<IUnknown*>(p.referFile),
                        static_cast<IUnknown*>(p.audioInput)})
        if (o)
            o->Release();
    // Cleared so that a second release, or a later copyParams into this set, does not release the
    // same objects again.
    p.videoInput = nullptr;
    p.referFile = nullptr;
    p.audioInput = nullptr;
}

// The new references are taken before the old ones are dropped. An object present in both sets, as
// when only a number has changed, could otherwise reach a count of zero and be destroyed in
// between.
void COutput::copyParams(OutputParams& to, const OutputParams& from)
{
    for (IUnknown* o : {static_cast<IUnknown*>(from.videoInput), static_cast<IUnknown*>(from.referFile),
                        static_cast<IUnknown*>(from.audioInput)})
        if (o)
            o->AddRef();
    for (IUnknown* o : {static_cast<IUnknown*>(to.videoInput), static_cast<IUnknown*>(to.referFile),
                        static_cast<IUnknown*>(to.audioInput)})
        if (o)
            o->Release();
    // Copies bare pointers; the references taken above belong to them from here on.
    to = from;
}

// Takes the new reference first, so that setting the object already in the slot cannot destroy it.
// A null object just empties the slot.
template <class T> static void replaceReference(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// A null region keeps the one set earlier, while a null target clears the input.
HRESULT COutput::SetVideoInput(IOstrevaneRenderObject* target, const PointRect* region)
{
    ApiTrace trace("COutput::SetVideoInput", this, "%s", "");
    PendingWrite write(*this);
    replaceReference(pending_.videoInput, target);
    if (region)
        pending_.region = *region;
    return S_OK;
}

// In a running output the new media is bound to the first audio track at once. An output started
// without an audio input has no track, so there the media waits for the next Start.
HRESULT COutput::SetAudioInput(IOstrevaneMedia* media)
{
    ApiTrace trace("COutput::SetAudioInput", this, "%s", "");
    {
        PendingWrite write(*this);
        replaceReference(pending_.audioInput, media);
    }
    // The pending write ended with the block above and is not held while waiting here: Start keeps
    // this lock while ApplyChanges tries to read the pending set.
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (running_.load()) {
        std::lock_guard<std::mutex> lock(audioMutex_);
        if (!audioTracks_.empty())
            bindAudio(audioTracks_.front().get(), media);
    }
    return S_OK;
}

HRESULT COutput::SetReferFile(IOstrevaneMedia* media)
{
    ApiTrace trace("COutput::SetReferFile", this, "%s", "");
    PendingWrite write(*this);
    replaceReference(pending_.referFile, media);
    return S_OK;
}

// Also reaches a running output: the encode loop calls ApplyChanges after a picture, which passes
// the value on to SendAudio.
HRESULT COutput::SetEncodeDuration(std::int32_t ms)
{
    ApiTrace trace("COutput::SetEncodeDuration", this, "%s", "");
    PendingWrite write(*this);
    pending_.encodeDuration = ms;
    return S_OK;
}

HRESULT COutput::SetVideoEncodeParam(std::int32_t codec, std::int32_t width, std::int32_t height, double frameRate,
                                     std::int32_t kbps)
{
    ApiTrace trace("COutput::SetVideoEncodeParam", this, "%s", "");
    // YUV 4:2:0 shares one colour sample among 2 x 2 pixels, so both sides are made even: 641
    // becomes 640, and a side of 1 becomes 0 and is refused below.
    const int w = width & ~1;
    const int h = height & ~1;
    // Refused before anything is stored or allocated.
    if (width > kOutputMaxSide || height > kOutputMaxSide || w <= 0 || h <= 0 || !std::isfinite(frameRate) ||
        frameRate < kOutputMinFrameRate || frameRate > kOutputMaxFrameRate || kbps < 0)
        return E_FAIL;
    // A running output keeps the encoder it opened; these values count from the next Start.
    PendingWrite write(*this);
    pending_.videoCodec = codec;
    pending_.width = w;
    pending_.height = h;
    pending_.frameRate = frameRate;
    pending_.videoKbps = kbps;
    return S_OK;
}

HRESULT COutput::SetAudioEncodeParam(std::int32_t format, std::int32_t channels, std::int32_t bits,
                                     std::int32_t sampleRate, std::int32_t kbps)
{
    ApiTrace trace("COutput::SetAudioEncodeParam", this, "%s", "");
    if (channels > kOutputMaxChannels || sampleRate <= 0 || sampleRate > kOutputMaxSampleRate || kbps < 0)
        return E_FAIL;
    PendingWrite write(*this);
    pending_.audioFormat = format;
    // Zero or a negative count means stereo, while a count above the limit was refused above and
    // not cut down.
    pending_.channels = channels <= 0 ? 2 : channels;
    pending_.bitsPerSample = bits;
    pending_.sampleRate = sampleRate;
    pending_.audioKbps = kbps;
    return S_OK;
}

HRESULT COutput::SetMuxFormat(const char16_t* format)
{
    ApiTrace trace("COutput::SetMuxFormat", this, "%s", "");
    PendingWrite write(*this);
    pending_.muxFormat = format ? format : u"";
    return S_OK;
}

// The beginning of this text picks the muxer in OpenOutput: rtmp, tcp, or otherwise a file. Null
// is stored as empty text.
HRESULT COutput::SetOutputUrl(const char16_t* url)
{
    ApiTrace trace("COutput::SetOutputUrl", this, "%s", "");
    PendingWrite write(*this);
    pending_.url = url ? url : u"";
    return S_OK;
}

// The address is made on the first successful call and kept, so later calls return the same port
// and also the same host, whatever host they pass. When no port is found the result is 1 and *url
// is left untouched.
HRESULT COutput::GetStreamUrl(const char16_t* host, BSTR* url)
{
    if (!url)
        return E_POINTER;
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (streamUrl_.empty()) {
        const int port = findFreeTcpPort();
        if (port <= 0)
            return 1;
        char text[4096];
        std::snprintf(text, sizeof text, "tcp://%s:%d", toUtf8(host).c_str(), port);
        streamUrl_ = text;
    }
    *url = allocStringUtf8(streamUrl_);
    return S_OK;
}

// Does not wait: if the read lock is not to be had, active_ keeps its old values and the result is
// false. The encode loop tries again after the next picture, so a change missed once arrives a
// little later.
bool COutput::ApplyChanges()
{
    if (!TryLockRead())
        return false;
    {
        std::lock_guard<std::mutex> lock(activeMutex_);
        copyParams(active_, pending_);
        // Kept apart as an atomic so that SendAudio can read the limit without taking
        // activeMutex_.
        encodeDuration_.store(active_.encodeDuration);
    }
    UnlockRead();
    return true;
}

// The copy takes no references of its own: its object pointers are good only as long as active_
// holds the same objects.
OutputParams COutput::activeParams() const
{
    std::lock_guard<std::mutex> lock(activeMutex_);
    return active_;
}

// ---------------------------------------------------------------- render thread

void COutput::GetCaptureSize(int* width, int* height) const
{
    if (width)
        *width = captureWidth_.load();
    if (height)
        *height = captureHeight_.load();
}

// The size the render side captures at. It is separate from the encode size, and FetchFrame drops
// a picture when the two differ.
void COutput::SetCaptureSize(int width, int height)
{
    captureWidth_.store(width);
    captureHeight_.store(height);
}

int COutput::GetQueuedFrameCount() const
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    return static_cast<int>(frames_.size());
}

// Null when no texture is free. The one returned is in neither queue until PushFrame hands it
// over, so the caller must not lose it.
VideoTexture* COutput::PopFreeTexture()
{
    std::lock_guard<std::mutex> lock(freeMutex_);
    if (freeTextures_.empty())
        return nullptr;
    VideoTexture* t = freeTextures_.front();
    freeTextures_.pop_front();
    return t;
}

// Hands the texture to the encode thread; it returns to the free list once FetchFrame has read it.
// The lock is released before the notify, so the woken thread does not have to wait for it.
void COutput::PushFrame(VideoTexture* texture, std::int64_t pts)
{
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        frames_.emplace_back(texture, pts);
    }
    frameReady_.notify_one();
}

// ---------------------------------------------------------------- start and stop

HRESULT COutput::Start()
{
    ApiTrace trace("COutput::Start", this, "%s", "");
    std::lock_guard<std::mutex> life(lifeMutex_);
    if (running_.load())
        return S_OK;
    // An output that ended on its own keeps its thread until now.
    if (encodeThread_.joinable()) {
        stop_.store(true);
        frameReady_.notify_all();
        encodeThread_.join();
        CloseOutput();
    }
    ApplyChanges();
    // A failed OpenOutput leaves behind what it had built so far; CloseOutput takes that down, so
    // that another Start can begin anew.
    if (!OpenOutput()) {
        CloseOutput();
        return 1;
    }
    failure_.store(0);
    stop_.store(false);
    // Set before the thread exists: endOnFailure clears it on that thread, and storing true
    // afterwards would show an ended output as running.
    running_.store(true);
    encodeThread_ = std::thread([this] { EncodeLoop(); });
    return S_OK;
}

HRESULT COutput::Stop()
{
    ApiTrace trace("COutput::Stop", this, "%s", "");
    std::lock_guard<std::mutex> life(lifeMutex_);
    // EncodePixels tests this under encodeMutex_, so once Stop has held that lock further down, no
    // later picture can get in while the output closes.
    running_.store(false);
    stop_.store(true);
    frameReady_.notify_all();
    if (encodeThread_.joinable()) {
        // A thread cannot join itself. The flags are already set, so the loop ends after the
        // current picture; the thread stays joinable, and a later Start, a Stop from another
        // thread or the destructor joins it and closes the output.
        if (encodeThread_.get_id() == std::this_thread::get_id()) {
            writeLog("COutput::Stop from its own encode thread: %s\n",
                     std::make_error_code(std::errc::resource_deadlock_would_occur).message().c_str());
            return S_OK;
        }
        // The encoders may wait on a muxer without a receiver: end their queues first.
        abortQueues();
        // Joined before encodeMutex_ is taken: the loop needs that lock for its current picture,
        // and holding it here would block both threads for good.
        encodeThread_.join();
    }
    // A picture being encoded by EncodePixels finishes first.
    std::lock_guard<std::mutex> lock(encodeMutex_);
    CloseOutput();
    return S_OK;
}

// Called with lifeMutex_ held, which keeps OpenOutput and CloseOutput from changing the tracks
// while they are walked without the audio lock.
void COutput::abortQueues()
{
    // A file muxer always makes progress: its tail is kept. A stream without
    // receiver would hold its senders for good.
    if (!muxer_ || !muxer_->isNetwork())
        return;
    muxer_->Abort();
    if (videoTrack_ && videoTrack_->encoder)
        videoTrack_->encoder->Abort();
    // Read only: the audio thread may hold the audio lock while it waits.
    for (auto& t : audioTracks_)
        if (t->encoder)
            t->encoder->Abort();
}

// Opens the encoder on its own thread and gives its packets a stream of the
// muxer; null when either fails.
std::unique_ptr<EncoderTrack> COutput::addTrack(std::unique_ptr<FFMediaEncoder> encoder, const char* kind)
{
    // Both settings must come before Open: a codec decides when it opens whether its headers go
    // into the stream or are kept apart for the container.
    encoder->SetThreaded(true);
    encoder->SetGlobalHeader(muxer_->NeedsGlobalHeader());
    if (encoder->Open() < 0) {
        writeLog("COutput: the %s encoder did not open\n", kind);
        return nullptr;
    }
    encoder->AddReceiver(muxer_.get());
    auto track = std::make_unique<EncoderTrack>();
    // Added after Open, since codec data such as H.264 parameter sets for a global header exists
    // only once the codec is open.
    track->streamIndex = muxer_->AddStream(encoder.get(), kMilliseconds);
    track->encoder = std::move(encoder);
    if (track->streamIndex < 0)
        return nullptr;
    return track;
}

// Works in a fixed order: the muxer, the encoders with their streams, opening the muxer, and last
// the sound source. On false the parts already made stay in the members for the caller to close.
bool COutput::OpenOutput()
{
    const OutputParams p = activeParams();
    if (!p.videoInput && !p.audioInput) {
        writeLog("COutput: neither a video nor an audio input\n");
        return false;
    }
    std::string url = toUtf8(p.url);
    if (url.size() > 1023)
        url.resize(1023);
    if (!audioFrame_)
        audioFrame_ = av_frame_alloc();
    if (!videoFrame_)
        videoFrame_ = av_frame_alloc();
    if (!audioFrame_ || !videoFrame_)
        return false;

    // A search that may match only at position 0 is a prefix test, so rtmps addresses take this
    // branch as well.
    if (url.rfind("rtmp", 0) == 0) {
        muxer_ = std::make_unique<FFRtmpMuxer>(url);
        // FFmpeg takes this in microseconds: a read or write that makes no progress fails after
        // three seconds.
        muxer_->SetOption("rw_timeout", "3000000");
    } else if (url.rfind("tcp", 0) == 0) {
        const std::string listen = url + "?listen=1";
        // The suffix adds nine characters, so an address of 54 is accepted and one of 55 is
        // refused.
        if (listen.size() > 63) {
            writeLog("COutput: stream address too long: %s\n", url.c_str());
            return false;
        }
        muxer_ = std::make_unique<FFTcpMuxer>(listen);
        muxer_->SetOption("rw_timeout", "3000000");
        muxer_->SetOption("timeout", "3000000");
    } else {
        muxer_ = std::make_unique<FFMuxer>(url, "mp4");
        // Fragments of at most a second keep the file playable up to a write failure.
        muxer_->SetOption("movflags", "+frag_keyframe+empty_moov+default_base_moof");
        muxer_->SetOption("frag_duration", "1000000");
    }
    muxer_->SetThreaded(true);
    if (!muxer_->valid()) {
        writeLog("COutput: no muxer for %s\n", url.c_str());
        return false;
    }

    if (p.videoInput) {
        if (p.width <= 0 || p.height <= 0 || p.frameRate <= 0) {
            writeLog("COutput: no video size or frame rate set\n");
            return false;
        }
        auto encoder = std::make_unique<FFMediaH264Encoder>();
        // A kilobit counts as 1024 here: 2000 kbps asks the encoder for 2,048,000 bits per second.
        encoder->SetBitRate(static_cast<std::int64_t>(p.videoKbps) * 1024);
        encoder->SetFrameRate(p.frameRate);
        encoder->SetSize(p.width, p.height);
        auto track = addTrack(std::move(encoder), "video");
        if (!track)
            return false;
        videoTrack_ = std::move(track);
        // Fixed until the next OpenOutput. Pictures are checked against these values and not
        // against active_, so a size set meanwhile does not disturb the open encoder.
        encodeWidth_ = p.width;
        encodeHeight_ = p.height;
        encodeRate_ = p.frameRate;
        ptsBase_ = 0;
        // The conversion's one check at this size (bgratoyuv.h) is made
        // here, not in the middle of the first picture.
        bgraToYuv420MatchesScaler(p.width, p.height);
    }
    if (p.audioInput) {
        auto encoder = std::make_unique<FFMediaAudioEncoder>(AV_CODEC_ID_MP3);
        encoder->SetBitRate(static_cast<std::int64_t>(p.audioKbps) * 1024);
        encoder->SetChannels(p.channels > 0 ? p.channels : 2);
        encoder->SetSampleRate(p.sampleRate);
        auto track = addTrack(std::move(encoder), "audio");
        if (!track)
            return false;
        audioChannels_ = p.channels > 0 ? p.channels : 2;
        // The mix gets the same rate and channel count as the encoder it feeds.
        track->mix = std::make_unique<AudioMix>(p.sampleRate, audioChannels_);
        std::lock_guard<std::mutex> lock(audioMutex_);
        audioTracks_.push_back(std::move(track));
    }
    // The muxer starts once its streams are complete.
    if (muxer_->Open() < 0) {
        writeLog("COutput: %s did not open\n", url.c_str());
        return false;
    }
    // The source is bound last: samples can arrive as soon as it knows its track, and the packets
    // made from them need an open muxer.
    if (p.audioInput) {
        std::lock_guard<std::mutex> lock(audioMutex_);
        bindAudio(audioTracks_.front().get(), p.audioInput);
    }
    return true;
}

// Follows the data downstream: source, mix, encoders, muxer. It copes with a half-built output and
// with being called twice, because missing parts are skipped.
void COutput::CloseOutput()
{
    std::vector<std::unique_ptr<EncoderTrack>> audio;
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        for (auto& t : audioTracks_) {
            // The source is detached before the mix is flushed, so the flush sends the tail of the
            // sound. audioFrame_ must still exist here, as SendAudio uses it.
            bindAudio(t.get(), nullptr);
            flushMix(t.get(), -1);
        }
        // Once the list is empty, OnAudioSample no longer finds the track and discards late
        // samples. The encoders are then stopped without the audio lock.
        audio.swap(audioTracks_);
    }
    for (auto& t : audio)
        if (t->encoder)
            t->encoder->Stop();
    if (videoTrack_ && videoTrack_->encoder)
        videoTrack_->encoder->Stop();
    // Closed after the encoders have stopped, since their last packets go to it. The tracks are
    // destroyed before the muxer because their encoders hold a pointer to it from AddReceiver.
    if (muxer_)
        muxer_->Close();
    audio.clear();
    videoTrack_.reset();
    muxer_.reset();
    av_frame_free(&audioFrame_);
    av_frame_free(&videoFrame_);
}

// Callers hold audioMutex_. The source is given the track pointer and hands it back in
// OnAudioSample. Null media only detaches; media that is neither a file nor a playlist stays
// unbound. The old reference is dropped before the new one is taken, so the caller must own a
// reference to media, as pending_ or active_ does.
void COutput::bindAudio(EncoderTrack* track, IOstrevaneMedia* media)
{
    if (!track)
        return;
    if (track->boundMedia) {
        if (auto* file = dynamic_cast<CFileRender*>(track->boundMedia))
            file->SetAudioEncodeOutput(nullptr, nullptr);
        else if (CPlaylist* list = asPlaylist(track->boundMedia))
            list->SetAudioEncodeOutput(nullptr, nullptr);
        track->boundMedia->Release();
        track->boundMedia = nullptr;
    }
    if (!media)
        return;
    if (auto* file = dynamic_cast<CFileRender*>(media))
        file->SetAudioEncodeOutput(track, this);
    else if (CPlaylist* list = asPlaylist(media))
        list->SetAudioEncodeOutput(track, this);
    else
        return;
    track->boundMedia = media;
    media->AddRef();
}

// Runs on the encode thread, which cannot join itself, so the tracks and the thread stay until the
// next Start, Stop or destruction. The error is stored before running_ is cleared: whoever sees
// the output ended also finds the reason.
void COutput::endOnFailure(int error)
{
    failure_.store(error);
    running_.store(false);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    writeLog("COutput: the output failed (%s) and ends\n", text);
    // The trailer goes out now: the file stays playable up to the failure.
    if (muxer_)
        muxer_->Close();
    EngineNotification n;
    n.code = kNotifyEncodeFinished;
    n.category = kNotifyEncoding;
    n.number = 0;
    n.value = error;
    NotifyQueue::instance().post(n, true);
}

// ---------------------------------------------------------------- encode thread

void COutput::EncodeLoop()
{
    int frames = 0;
    std::int64_t fetchUs = 0, encodeUs = 0;
    const std::int64_t start = nowUs();
    while (!stop_.load()) {
        if (muxer_ && muxer_->failure() < 0) {
            endOnFailure(muxer_->failure());
            break;
        }
        std::int64_t pts = 0;
        if (!waitForFrame())
            continue;
        // Held for reading and encoding one picture, because EncodePixels shares videoFrame_ and
        // the time stamps. It is not held while waiting for a picture.
        std::lock_guard<std::mutex> lock(encodeMutex_);
        const std::int64_t t0 = nowUs();
        const bool got = FetchFrame(&pts);
        const std::int64_t t1 = nowUs();
        if (!got)
            continue;
        writeLog("encode getdata_use_time use %lld us\n", static_cast<long long>(t1 - t0));
        fetchUs += t1 - t0;
        if (videoTrack_) {
            EncodeVideo(pixels_.data(), pts);
            const std::int64_t t2 = nowUs();
            writeLog("EncodeVideo use %lld us\n", static_cast<long long>(t2 - t1));
            encodeUs += t2 - t1;
            ++frames;
        }
        ApplyChanges();
    }
    // At least 1, because it is a divisor below. Microseconds / 10 / milliseconds gives percent:
    // 500,000 us of fetching in 2000 ms is 25.
    const std::int64_t total = std::max<std::int64_t>(1, (nowUs() - start) / 1000);
    writeLog("video encode finished, total %d video frames, use total time %lld ms, get data use %lld ms(%.2f%%), "
             "encode use %lld ms(%.2f%%)\n",
             frames, static_cast<long long>(total), static_cast<long long>(fetchUs / 1000),
             fetchUs / 10.0 / total, static_cast<long long>(encodeUs / 1000), encodeUs / 10.0 / total);
}

// False after a timeout or once stopping; pictures still queued then stay in the queue. Stop sets
// its flag without this lock, so its notify can slip in just before the wait begins, and the
// timeout limits that delay to 20 ms.
bool COutput::waitForFrame()
{
    std::unique_lock<std::mutex> lock(frameMutex_);
    // Wake now and then to notice a muxer failure.
    frameReady_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !frames_.empty() || stop_.load(); });
    return !frames_.empty() && !stop_.load();
}

// Called with encodeMutex_ held. Copies the oldest queued picture into pixels_, so its texture can
// be captured into again while the copy is being encoded.
bool COutput::FetchFrame(std::int64_t* pts)
{
    // Four bytes per pixel: 1280 x 720 needs 3,686,400 bytes. The buffer is reused while the size
    // stays the same.
    const std::size_t want = static_cast<std::size_t>(encodeWidth_) * encodeHeight_ * 4;
    if (pixels_.size() != want)
        pixels_.assign(want, 0);
    *pts = 0;
    std::pair<VideoTexture*, std::int64_t> entry{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        if (frames_.empty())
            return false;
        entry = frames_.front();
        frames_.pop_front();
    }
    if (!entry.first)
        return false;
    *pts = entry.second;
    bool read = false;
    if (entry.first->width == encodeWidth_ && entry.first->height == encodeHeight_ && !pixels_.empty()) {
        int size = static_cast<int>(pixels_.size());
        read = render_ && render_->ReadCapturedPixels(entry.first, pixels_.data(), &size);
    } else {
        writeLog("COutput: a %dx%d picture for a %dx%d output is dropped\n", entry.first->width,
                 entry.first->height, encodeWidth_, encodeHeight_);
    }
    {
        // Given back whether or not the read worked; a texture kept after a failure would be lost
        // to the render side.
        std::lock_guard<std::mutex> lock(freeMutex_);
        freeTextures_.push_back(entry.first);
    }
    if (!read)
        framesDropped_.fetch_add(1);
    return read;
}

// videoFrame_ must already have its size and buffers. The rows of bgra are taken as tightly
// packed, width * 4 bytes each.
bool COutput::convertToYuv(const std::uint8_t* bgra)
{
    // The scaler's values, converted here where this build's scaler gives
    // the same (bgratoyuv.h), by the scaler itself otherwise.
    std::uint8_t* const planes[3] = {videoFrame_->data[0], videoFrame_->data[1], videoFrame_->data[2]};
    if (convertBgraToYuv420(bgra, static_cast<std::ptrdiff_t>(encodeWidth_) * 4, encodeWidth_, encodeHeight_, planes,
                            videoFrame_->linesize))
        return true;
    const std::uint8_t* const rows[4] = {bgra, nullptr, nullptr, nullptr};
    const int pitches[4] = {encodeWidth_ * 4, 0, 0, 0};
    // Returns the same context while size and formats stay unchanged and replaces it otherwise, so
    // the result must be stored back.
    scaler_ = sws_getCachedContext(scaler_, encodeWidth_, encodeHeight_, AV_PIX_FMT_BGRA, encodeWidth_,
                                   encodeHeight_, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    return scaler_ && sws_scale(scaler_, rows, pitches, 0, encodeHeight_, videoFrame_->data, videoFrame_->linesize) > 0;
}

// Encodes on the caller's thread, beside the loop's own pictures. The size must match the open
// encoder exactly. 0 means the picture was accepted; it may still be dropped in EncodeVideo, which
// framesDropped_ counts.
int COutput::EncodePixels(const std::uint8_t* bgra, int width, int height, std::int64_t pts)
{
    std::lock_guard<std::mutex> lock(encodeMutex_);
    if (!bgra || !running_.load() || !videoTrack_ || width != encodeWidth_ || height != encodeHeight_)
        return AVERROR(EINVAL);
    // Converted straight from the caller's rows: the encode lock keeps them
    // in use until the converted picture is handed on.
    EncodeVideo(bgra, pts);
    return 0;
}

// Callers hold encodeMutex_. Converts the picture and turns its capture stamp into a stream time
// that starts at 0 and keeps rising, even when the capture stamps start over.
void COutput::EncodeVideo(const std::uint8_t* bgra, std::int64_t pts)
{
    if (!bgra || !videoTrack_ || !videoFrame_)
        return;
    EncoderTrack& track = *videoTrack_;
    const std::int64_t t0 = nowUs();
    // A buffer the encoder's queue no longer holds, a new one only while it holds them all.
    av_frame_unref(videoFrame_);
    videoFrame_->width = encodeWidth_;
    videoFrame_->height = encodeHeight_;
    videoFrame_->format = AV_PIX_FMT_YUV420P;
    PictureLayout layout;
    if (!pictureLayout(AV_PIX_FMT_YUV420P, encodeWidth_, encodeHeight_, &layout)
        || !encodeBuffers_.fill(videoFrame_, layout) || !convertToYuv(bgra)) {
        av_frame_unref(videoFrame_);
        framesDropped_.fetch_add(1);
        return;
    }
    videoFrame_->pts = pts;
    videoFrame_->pkt_duration = static_cast<std::int64_t>(1000 / encodeRate_);
    writeLog("encode rgb to yuv use %lld ms\n", static_cast<long long>((nowUs() - t0) / 1000));

    if (track.firstPts == AV_NOPTS_VALUE)
        track.firstPts = pts;
    // A stamp equal to the last one or up to 100 ms behind it is a repeat or a late picture and is
    // dropped. A larger step back is taken as a restart of the capture clock.
    if (track.lastPts != AV_NOPTS_VALUE && track.lastPts >= pts) {
        if (track.lastPts - pts <= 100) {
            av_log(nullptr, AV_LOG_VERBOSE, "drop video frame, src_pts=%lld\n", static_cast<long long>(pts));
            framesDropped_.fetch_add(1);
            av_frame_unref(videoFrame_);
            return;
        }
        // The capture stamps jumped back: a new segment continues where the last ended.
        ptsBase_ += std::max<std::int64_t>(0, track.duration + track.lastPts - track.firstPts);
        track.firstPts = AV_NOPTS_VALUE;
        track.lastPts = AV_NOPTS_VALUE;
        av_log(nullptr, AV_LOG_INFO, "reset video pts base=%ld\n", static_cast<long>(ptsBase_));
        track.firstPts = pts;
    }
    // With 40 ms pictures and stamps 1000 to 5000, the last goes out at 4000. If the next stamp is
    // 200, the base grows by 40 + 5000 - 1000 = 4040 and the first stamp becomes 200, so the
    // picture goes out at 4040, one picture later.
    const std::int64_t fixed = pts + ptsBase_ - track.firstPts;
    track.lastPts = pts;
    // Whole milliseconds, cut off: 33 at 30 pictures per second. It only spaces a new segment from
    // the previous one.
    track.duration = static_cast<std::int64_t>(1000 / encodeRate_);
    av_log(nullptr, AV_LOG_VERBOSE, "fix video pts=%lld\n", static_cast<long long>(fixed));
    videoFrame_->pts = av_rescale_q(fixed, kMilliseconds, track.encoder->timeBase());
    const std::int64_t t1 = nowUs();
    // Counts pictures the encoder accepted, not packets written.
    if (track.encoder->SendFrame(videoFrame_) >= 0)
        framesEncoded_.fetch_add(1);
    av_log(nullptr, AV_LOG_VERBOSE, "encode one video frame, pts=%lld\n", static_cast<long long>(fixed));
    writeLog("encode data use %lld ms\n", static_cast<long long>((nowUs() - t1) / 1000));
    av_frame_unref(videoFrame_);
}

// ---------------------------------------------------------------- audio

void COutput::OnAudioSample(void* track, Sample* sample, IFileRender* player)
{
    if (!sample)
        return;
    {
        // The pointer is only compared with the known tracks, not followed, because the track may
        // already be gone when a late sample arrives. Such a sample is simply deleted.
        std::lock_guard<std::mutex> lock(audioMutex_);
        EncoderTrack* known = nullptr;
        for (auto& t : audioTracks_)
            if (t.get() == track)
                known = t.get();
        if (known && sample->isFrame && sample->frame && known->mix) {
            known->mix->add(player, sample->frame, sample->pts);
            // A file whose frames come a little later still finds its time in the mix.
            const std::int64_t newest = known->mix->newestEnd();
            // With the newest sound ending at 5000 ms, the mix is sent up to 4000. Up to a newest
            // end of 1000 nothing leaves yet.
            if (newest > kMixLatency)
                flushMix(known, newest - kMixLatency);
        }
    }
    delete sample;
}

// Callers hold audioMutex_, so SendAudio runs under it and may wait there for room in the encoder.
void COutput::flushMix(EncoderTrack* track, std::int64_t ms)
{
    if (!track || !track->mix)
        return;
    track->mix->flush(ms, [this, track](AVFrame* frame, std::int64_t pts) { SendAudio(track, frame, pts); });
}

// Sends one mixed frame, filling a long gap before it with silence so that the encoder gets
// continuous sound. The result is negative when the frame was not sent.
int COutput::SendAudio(EncoderTrack* track, AVFrame* frame, std::int64_t pts)
{
    if (!track || !frame || !track->encoder || !audioFrame_ || pts == AV_NOPTS_VALUE)
        return -1;
    av_log(nullptr, AV_LOG_VERBOSE, "send audio frame, src_pts=%lld\n", static_cast<long long>(pts));
    const std::int64_t limit = encodeDuration_.load();
    // Compared unsigned: a negative limit becomes a huge number and so lets stamps from 0 up pass,
    // while under a limit of 0 or more a negative stamp is refused. With a limit of 60000, stamp
    // 59999 is sent and 60000 ends the sound.
    if (static_cast<std::uint64_t>(pts) >= static_cast<std::uint64_t>(limit))
        return AVERROR_EOF;
    const AVRational tb = track->encoder->timeBase();
    if (track->lastPts != AV_NOPTS_VALUE) {
        const std::int64_t expected = track->lastPts + track->duration;
        // Gaps of up to a second are left alone. With the last frame at 2000 lasting 26 ms and the
        // next at 5026, silence of 3000 ms, 132,300 samples, starts at 2026.
        if (pts - expected > 1000) {
            const std::int64_t ms = pts - expected;
            AVFrame* silence = av_frame_alloc();
            if (!silence)
                return AVERROR(ENOMEM);
            silence->format = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&silence->ch_layout, audioChannels_);
            silence->sample_rate = 44100;
            silence->pkt_duration = ms;
            silence->nb_samples = static_cast<int>(ms / 1000.0 * 44100);
            int r = av_frame_get_buffer(silence, 32);
            if (r >= 0) {
                av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, audioChannels_,
                                       AV_SAMPLE_FMT_S16);
                silence->pts = av_rescale_q(expected, kMilliseconds, tb);
                av_log(nullptr, AV_LOG_VERBOSE, "insert null audio frame, src_pts=%lld\n",
                       static_cast<long long>(silence->pts));
                r = track->encoder->SendFrame(silence);
            }
            av_frame_free(&silence);
            if (r < 0)
                return r;
            // Records the gap as filled up to pts. Should taking the frame reference below fail,
            // the next call does not insert the same silence again.
            track->duration = ms;
            track->lastPts = expected;
        }
    }
    // Shares the samples but has its own stamp, so the mix's frame is not changed. audioFrame_
    // must be empty here, which the unref below ensures for the next call.
    if (av_frame_ref(audioFrame_, frame) < 0)
        return AVERROR(ENOMEM);
    audioFrame_->pts = av_rescale_q(pts, kMilliseconds, tb);
    const int r = track->encoder->SendFrame(audioFrame_);
    // Read before the unref, which resets both fields.
    const int samples = audioFrame_->nb_samples;
    const int rate = audioFrame_->sample_rate > 0 ? audioFrame_->sample_rate : 44100;
    av_frame_unref(audioFrame_);
    track->lastPts = pts;
    // 1152 samples at 44100 Hz give 26 ms. The cut-off fraction does not add up, because lastPts
    // is taken from the incoming stamp each time.
    track->duration = static_cast<std::int64_t>(static_cast<float>(samples) / rate * 1000.0f);
    return r;
}

// The lock covers only the lookup; the pointer is good until CloseOutput destroys the track.
EncoderTrack* COutput::audioTrack()
{
    std::lock_guard<std::mutex> lock(audioMutex_);
    return audioTracks_.empty() ? nullptr : audioTracks_.front().get();
}

// Null when the object is null or of another class. No reference is added.
COutput* asOutput(IUnknown* object)
{
    return dynamic_cast<COutput*>(object);
}

} // namespace pellumar
