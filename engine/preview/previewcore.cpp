/*
 * Runs one preview from opening to closing on a thread of its own. The thread opens the source,
 * the sound device and the subtitles, then refreshes the picture until closing is requested or
 * nothing is left to present, and finally tears everything down. Other threads steer it through
 * atomics, while sourceMutex_ keeps a seek from meeting a source that is being closed. Seeks raise
 * the serials, which makes the audio and video clocks unreadable until output from the new place
 * sets them.
 */
#include "engine/preview/previewcore.h"

#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/media/ffplayer.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pellumar {

namespace {

bool isRealTime(const AVFormatContext* c)
{
    if (!c || !c->iformat)
        return false;
    const std::string name = c->iformat->name;
    if (name == "rtp" || name == "rtsp" || name == "sdp")
        return true;
    const std::string url = c->url ? c->url : "";
    // Finding the text at position 0, the only one searched, is a prefix test.
    return url.rfind("rtp:", 0) == 0 || url.rfind("udp:", 0) == 0;
}

} // namespace

// The audio and video clocks are tied to their serials and go stale on a seek. The external clock
// follows none, so it stays readable. The audio time is not-a-number until the first chunk is
// decoded, which keeps the callback from setting the clock.
VideoState::VideoState()
    : audioClock_(&audioSerial_),
      videoClock_(&videoSerial_),
      externalClock_(nullptr),
      audioClockValue_(std::numeric_limits<double>::quiet_NaN())
{
}

// The play thread uses the members, so it has to end before they are destroyed.
VideoState::~VideoState()
{
    requestClose();
    if (thread_.joinable())
        thread_.join();
}

void VideoState::start(const std::string& fileName, HWND window, bool loop)
{
    // A thread that has finished but was not joined is still joinable, so a start after the
    // playback ended does nothing either.
    if (thread_.joinable())
        return;
    state_.store(kPreviewOpening);
    loop_ = loop;
    window_ = window;
    fileName_ = fileName;
    videoOpen_.store(0);
    closeRequest_.store(false);
    paused_.store(true);
    try {
        thread_ = std::thread([this] { playThread(); });
    } catch (const std::system_error& e) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateThread(): %s\n", e.what());
        state_.store(kPreviewOpenFailed);
    }
}

void VideoState::setRect(int x, int y, int w, int h)
{
    std::lock_guard lock(rectMutex_);
    rect_ = {x, y, w, h};
}

void VideoState::setVolume(int volume)
{
    // Maps 0..100 to SDL's 0..128, so 50 gives 64. At 128 the audio callback copies samples
    // unmixed, and it clamps levels outside the range.
    level_.store(static_cast<int>(static_cast<float>(volume) * 128.0f / 100.0f));
}

void VideoState::applyPause(bool paused)
{
    if (paused_.load()) {
        // Moves the frame timer on by the time since the video clock was last set, so that the
        // pause does not make the next pictures look late. A clock set at 100 and resumed at 107
        // adds 7 seconds.
        frameTimer_.store(frameTimer_.load() + previewNow() - videoClock_.lastUpdated());
        videoClock_.setPaused(false);
        videoClock_.set(videoClock_.get(), videoClock_.serial());
    }
    // Has to come before the paused flags change: a running clock is frozen at its present
    // reading, and a frozen one runs on from its time without counting the pause.
    externalClock_.set(externalClock_.get(), externalClock_.serial());
    paused_.store(paused);
    audioClock_.setPaused(paused);
    videoClock_.setPaused(paused);
    externalClock_.setPaused(paused);
    step_.store(false);
}

void VideoState::setPause(bool paused)
{
    applyPause(paused);
}

void VideoState::togglePause()
{
    applyPause(!paused_.load());
}

// Holds sourceMutex_ throughout, so closeStreams cannot take the source away between the check and
// the Seek call.
void VideoState::requestSeek(std::int64_t ms)
{
    std::lock_guard lock(sourceMutex_);
    if (!source_ || state_.load() != kPreviewOpened)
        return;
    // A request the outputs have not met yet wins over a newer one.
    if (videoAwaitsSeek_.load() || audioAwaitsSeek_.load())
        return;
    // What the outputs still hold belongs to the old stretch: they drop it
    // until they meet the seek's flush marker, and the clocks read nothing
    // until the first picture or sound after the target sets them.
    videoAwaitsSeek_.store(hasVideoStream_);
    // Waiting flags are set before the serials are raised, so the audio callback, which reads them
    // in the opposite order, cannot tag old sound with the new serial. Sound waits only when it
    // has a device, because nextAudioChunk clears this flag and a flag left set would refuse every
    // later seek.
    audioAwaitsSeek_.store(audioMaster_.load());
    const int serial = videoSerial_.fetch_add(1) + 1;
    audioSerial_.fetch_add(1);
    subtitles_.seekRequested(serial);
    // The external clock takes the target at once, so position() can report it while the other
    // clocks are stale.
    externalClock_.set(static_cast<double>(ms) / 1000.0, externalClock_.serial());
    source_->Seek(ms);
    // Seeking while paused shows the picture at the new place, then pauses again.
    if (paused_.load()) {
        applyPause(false);
        // Set after applyPause, which clears it.
        step_.store(true);
    }
}

const PreviewClock& VideoState::masterClock() const
{
    return audioMaster_.load() ? audioClock_ : externalClock_;
}

// Tries the master clock, then the video clock, then the external one, skipping those without a
// reading. Before opening and after closing the position is 0.
std::int64_t VideoState::position() const
{
    if (state_.load() != kPreviewOpened)
        return 0;
    double t = masterClock().get();
    if (std::isnan(t))
        t = videoClock_.get();
    if (std::isnan(t))
        t = externalClock_.get();
    if (std::isnan(t))
        return 0;
    // Times are counted from the stream's start already.
    return static_cast<std::int64_t>(t * 1000.0);
}

std::int64_t VideoState::duration() const
{
    if (state_.load() != kPreviewOpened)
        return 0;
    return durationUs_ / 1000;
}

// On failure, what was opened so far is left in place for playThread to release through
// closeStreams.
bool VideoState::openStreams()
{
    auto* source = new FFPlayer;
    source->EnableSubtitles(true);
    {
        std::lock_guard lock(sourceMutex_);
        source_ = source;
    }
    source->SetLoopCount(loop_ ? -1 : 1);
    if (!source->Open(toUtf16(fileName_).c_str())) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to open file '%s' or configure filtergraph\n", fileName_.c_str());
        return false;
    }
    AVFormatContext* c = source->reader().container();
    durationUs_ = c->duration;
    // Formats whose timestamps may jump get a far lower limit on a believable frame duration.
    maxFrameDuration_ = (c->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    realTime_ = isRealTime(c);
    hasVideoStream_ = source->GetVideoOutput() != nullptr;

    int channelLayout = 0, channels = 0, rate = 0;
    if (source->GetAudioOutput() && source->GetAudioInfo(&channelLayout, &channels, &rate)) {
        if (!openAudioDevice(channels, rate)) {
            // Without a device the sound is not decoded at all: its queue
            // would otherwise fill up and hold the reader.
            source->EnableStream(true, false);
        }
    }
    videoOpen_.store(hasVideoStream_ ? 0 : -1);
    openSubtitles();
    // With neither pictures nor a sound device there is nothing to present, so opening fails.
    if (!hasVideoStream_ && audioDevice_ == 0) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to open file '%s' or configure filtergraph\n", fileName_.c_str());
        return false;
    }
    source->Play();
    if (audioDevice_ != 0) {
        // Sound becomes the master clock only once its device is open; otherwise the external
        // clock leads.
        audioMaster_.store(true);
        startAudioDevice();
    }
    return true;
}

void VideoState::openSubtitles()
{
    Queue* packets = source_->GetSubtitlePackets();
    if (!packets)
        return;
    AVFormatContext* c = source_->reader().container();
    const int videoIndex = source_->reader().videoStreamIndex();
    int width = 0, height = 0;
    source_->GetVideoInfo(&width, &height, nullptr, nullptr);
    // The video stream's start, in microseconds, is handed over as the origin for subtitle times;
    // it stays 0 when the stream gives none. A start of 126000 in units of 1/90000 gives 1400000.
    std::int64_t startUs = 0;
    if (videoIndex >= 0 && c->streams[videoIndex]->start_time != AV_NOPTS_VALUE)
        startUs = av_rescale_q(c->streams[videoIndex]->start_time, c->streams[videoIndex]->time_base, AV_TIME_BASE_Q);
    if (!subtitles_.open(c, source_->reader().subtitleStreamIndex(), packets, width, height, startUs)) {
        // Played without subtitles: the reader's packets for them are refused at once.
        packets->Abort();
        return;
    }
    av_log(nullptr, AV_LOG_VERBOSE, "Showing %s subtitles of stream %d\n", subtitles_.isText() ? "text" : "picture",
           source_->reader().subtitleStreamIndex());
}

// The audio device goes first because its callback uses source_ without taking the lock.
void VideoState::closeStreams()
{
    closeAudioDevice();
    FFPlayer* source = nullptr;
    {
        // A seek asked for from now on finds no source (nor subtitles).
        std::lock_guard lock(sourceMutex_);
        source = source_;
        source_ = nullptr;
    }
    // The subtitle decoder before the source: it reads the source's packet queue.
    subtitles_.close();
    if (source) {
        source->Close();
        source->Release();
    }
    for (PreviewPicture& p : waiting_)
        releasePicture(p);
    waiting_.clear();
    releasePicture(shown_);
    releaseWindow();
}

void VideoState::playThread()
{
    setCurrentThreadName("play_thread");
    if (!openStreams()) {
        av_log(nullptr, AV_LOG_ERROR, "Failed to initialize VideoState!\n");
        closeStreams();
        state_.store(kPreviewOpenFailed);
        // Holds the failed state until closing is requested, so that a caller polling the state
        // can see it before it turns to closed.
        while (!closeRequest_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state_.store(kPreviewClosed);
        return;
    }
    state_.store(kPreviewOpened);
    double remaining = 0.0;
    while (!closeRequest_.load()) {
        if (remaining > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
        // The wait before the next round is 10 ms unless refreshPicture changes it.
        remaining = 0.01;
        refreshPicture(remaining);
        // Ends the playback when there is neither video nor a sound device.
        if (videoOpen_.load() == -1 && audioDevice_ == 0)
            break;
    }
    closeStreams();
    state_.store(kPreviewClosed);
}

// ------------------------------------------------------------------ interface

VideoState* createPreviewState()
{
    // Returns null when memory runs out instead of throwing. The state, position and duration
    // queries below answer 0 for null.
    return new (std::nothrow) VideoState;
}

void startPreview(VideoState* state, const std::string& fileName, HWND window, int loop)
{
    state->start(fileName, window, loop != 0);
}

void setPreviewRect(VideoState* state, int x, int y, int w, int h)
{
    state->setRect(x, y, w, h);
}

void setPreviewPause(VideoState* state, bool paused)
{
    state->setPause(paused);
}

void requestPreviewSeek(VideoState* state, std::int64_t ms)
{
    state->requestSeek(ms);
}

void setPreviewVolume(VideoState* state, int volume)
{
    state->setVolume(volume);
}

int previewState(const VideoState* state)
{
    return state ? state->state() : 0;
}

std::int64_t previewPosition(const VideoState* state)
{
    return state ? state->position() : 0;
}

std::int64_t previewDuration(const VideoState* state)
{
    return state ? state->duration() : 0;
}

void requestPreviewClose(VideoState* state)
{
    state->requestClose();
}

} // namespace pellumar
