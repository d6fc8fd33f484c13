// The core of the stand-alone preview player: one VideoState per player with
// a play thread that opens the file through the engine's demuxing source,
// then keeps the picture in step with the sound and draws it, with the file's
// subtitles over it, into the host's window, while SDL2 pulls the sound
// through its callback. The host's thread only writes single values (pause,
// seek request, volume, rectangle, close) and reads the clocks.
#pragma once

#include "engine/base/adapter.h"
#include "engine/preview/previewclock.h"
#include "engine/preview/previewsubtitles.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct SwrContext;
struct SwsContext;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace pellumar {

class FFPlayer;
struct Sample;

// Play states of the preview player (codes of the play status values).
inline constexpr int kPreviewCreated = 0;
inline constexpr int kPreviewOpening = 1;
inline constexpr int kPreviewOpened = 2;
inline constexpr int kPreviewOpenFailed = 3;
inline constexpr int kPreviewClosed = 15;

// Signed 16-bit sound as the audio device plays it.
struct PreviewAudioParams {
    int rate = 0;
    int channels = 0;
    int frameBytes = 0;  // bytes of one sample of every channel
    int bytesPerSecond = 0;
};

// A picture taken from the decoder with the media stretch it belongs to.
struct PreviewPicture {
    Sample* sample = nullptr;
    int serial = 0;
    double time = 0;     // seconds; not-a-number without a time stamp
    double duration = 0; // seconds
};

// A picture inside the display rectangle, aspect kept and centred.
struct PreviewRect {
    int x = 0, y = 0, w = 0, h = 0;
};
PreviewRect fitPictureRect(const PreviewRect& display, int pictureWidth, int pictureHeight, double sampleAspect);

class VideoState {
public:
    VideoState();
    ~VideoState();
    VideoState(const VideoState&) = delete;
    VideoState& operator=(const VideoState&) = delete;

    // Host thread --------------------------------------------------------
    void start(const std::string& fileName, HWND window, bool loop);
    void setRect(int x, int y, int w, int h);
    void setPause(bool paused);
    void requestSeek(std::int64_t ms);
    // volume 0 ... 100 gives the output level 0 ... 128 (not clamped).
    void setVolume(int volume);
    void requestClose() { closeRequest_.store(true); }
    int state() const { return state_.load(); }
    // Playing position in ms (master clock, else video, else external clock).
    std::int64_t position() const;
    // Container duration in ms; negative when the container has none.
    std::int64_t duration() const;

    // Read by tests and the host's trace.
    int outputLevel() const { return level_.load(); }
    bool paused() const { return paused_.load(); }
    bool hasVideo() const { return videoOpen_.load() == 0 && hasVideoStream_; }
    bool hasAudio() const { return audioMaster_.load(); }
    std::uint64_t picturesShown() const { return picturesShown_.load(); }
    // Time of the picture shown last, ms (-1 before the first).
    std::int64_t shownPictureMs() const { return shownPictureMs_.load(); }
    int droppedLate() const { return droppedLate_.load(); }
    // Whether a subtitle stream is shown, and whether a subtitle is on the
    // picture last drawn.
    bool hasSubtitles() const { return subtitles_.isOpen(); }
    bool subtitleDrawn() const { return subtitleDrawn_.load(); }
    // Time of the picture drawn into the window last, ms (-1 before the first).
    std::int64_t drawnPictureMs() const { return drawnPictureMs_.load(); }

    // SDL2's audio thread.
    void audioCallback(std::uint8_t* stream, int len);

private:
    void playThread();
    bool openStreams();
    void closeStreams();
    void togglePause();
    void applyPause(bool paused);
    const PreviewClock& masterClock() const;

    // Audio (previewaudio.cpp).
    bool openAudioDevice(int channels, int rate);
    void startAudioDevice();
    void closeAudioDevice();
    int nextAudioChunk();

    // Pictures (previewpicture.cpp).
    void refreshPicture(double& remaining);
    bool fillPictures();
    double pictureDuration(const PreviewPicture& a, const PreviewPicture& b) const;
    void showPicture();
    bool bindWindow();
    bool uploadPicture(const AVFrame* frame);
    // Brings the subtitle texture up to the overlay for the picture drawn.
    void updateSubtitleTexture(const PreviewRect& target);
    void openSubtitles();
    void releaseWindow();
    void releasePicture(PreviewPicture& picture);

    // Host-written controls.
    std::atomic<int> state_{kPreviewCreated};
    std::atomic<bool> closeRequest_{false};
    std::atomic<bool> paused_{true};
    std::atomic<bool> step_{false};
    // A seek stays pending until each output has met its flush marker.
    std::atomic<bool> videoAwaitsSeek_{false};
    std::atomic<bool> audioAwaitsSeek_{false};
    std::atomic<int> level_{128};
    std::mutex rectMutex_;
    PreviewRect rect_;

    std::string fileName_;
    HWND window_ = 0;
    bool loop_ = true;
    std::thread thread_;

    // The demuxing source: reader and decoders on their own threads. The
    // host's seek and the play thread's closing meet under the mutex.
    std::mutex sourceMutex_;
    FFPlayer* source_ = nullptr;
    // Sound plays, so the audio clock leads (set once the device is open).
    std::atomic<bool> audioMaster_{false};
    bool hasVideoStream_ = false;
    double maxFrameDuration_ = 3600.0;
    bool realTime_ = false;
    std::int64_t durationUs_ = 0;

    // Media stretches: raised as the outputs meet a seek or loop marker.
    std::atomic<int> videoSerial_{0};
    std::atomic<int> audioSerial_{0};
    std::atomic<int> externalSerial_{0};
    PreviewClock audioClock_;
    PreviewClock videoClock_;
    PreviewClock externalClock_;
    std::atomic<bool> videoEnded_{false};
    // The external clock stands at the end of the last picture (play thread).
    bool endHeld_ = false;

    // Audio output, SDL2's audio thread only (apart from opening and closing).
    std::uint32_t audioDevice_ = 0;
    PreviewAudioParams target_;
    int hardwareBufferBytes_ = 0;
    SwrContext* resampler_ = nullptr;
    int sourceFormat_ = -1, sourceRate_ = 0, sourceChannels_ = 0;
    std::uint64_t sourceLayout_ = 0;
    std::uint8_t* chunkBuffer_ = nullptr;
    unsigned chunkCapacity_ = 0;
    const std::uint8_t* chunk_ = nullptr;
    int chunkSize_ = 0;
    int chunkIndex_ = 0;
    std::atomic<double> audioClockValue_;
    int audioClockSerial_ = 0;
    std::atomic<double> lastCallback_{0};
    std::atomic<bool> audioEnded_{false};

    // Pictures, play thread only.
    std::deque<PreviewPicture> waiting_;
    PreviewPicture shown_;
    bool shownOnce_ = false;
    bool shownUploaded_ = false;
    std::atomic<double> frameTimer_{0};
    std::atomic<std::uint64_t> picturesShown_{0};
    std::atomic<std::int64_t> shownPictureMs_{-1};
    std::atomic<int> droppedLate_{0};
    std::atomic<int> videoOpen_{0}; // 0 opened, -1 none or failed
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::uint32_t textureFormat_ = 0;
    std::vector<std::uint32_t> rendererFormats_;
    bool flip_ = false;
    SwsContext* scaler_ = nullptr;

    // Subtitles: decoded on their own thread, drawn over the picture.
    PreviewSubtitles subtitles_;
    SDL_Texture* subtitleTexture_ = nullptr;
    int subtitleWidth_ = 0, subtitleHeight_ = 0;
    std::atomic<bool> subtitleDrawn_{false};
    std::atomic<std::int64_t> drawnPictureMs_{-1};
};

// The core's interface as the player object uses it.
VideoState* createPreviewState();
void startPreview(VideoState* state, const std::string& fileName, HWND window, int loop);
void setPreviewRect(VideoState* state, int x, int y, int w, int h);
void setPreviewPause(VideoState* state, bool paused);
void requestPreviewSeek(VideoState* state, std::int64_t ms);
void setPreviewVolume(VideoState* state, int volume);
int previewState(const VideoState* state);
std::int64_t previewPosition(const VideoState* state);
std::int64_t previewDuration(const VideoState* state);
void requestPreviewClose(VideoState* state);

} // namespace pellumar
