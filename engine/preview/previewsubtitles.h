// The preview player's subtitles: the file's subtitle stream decoded on a
// thread of its own ("decoder") from the packets the reader queues, kept in a
// queue of at most 16 subtitles, and drawn for the picture on screen into an
// overlay that the picture output lays over the picture. Picture subtitles
// (DVD, Blu-ray, DVB) are shown one at a time, as their times say; text
// subtitles (SubRip, SSA/ASS and the like) are laid out and styled by libass.
//
// Times are those of the pictures: seconds from the video stream's start.
// Picture subtitles belong to a stretch of play like the pictures do: a seek
// starts a new one on both sides at once, and each side starts the next one
// where it meets the reader's loop marker, so a picture subtitle is shown only
// over pictures of its own stretch. Text events are kept for the whole file
// once read: each shows whenever a picture within its times is on screen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVSubtitle;
struct ass_library;
struct ass_renderer;
struct ass_track;

namespace pellumar {

class Queue;

// What the subtitles put over the picture: BGRA rows (not premultiplied),
// width * 4 bytes apart, to be stretched over the picture's rectangle; empty
// when nothing is shown.
struct SubtitleOverlay {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    bool empty() const { return bgra.empty(); }
};

class PreviewSubtitles {
public:
    PreviewSubtitles() = default;
    ~PreviewSubtitles();
    PreviewSubtitles(const PreviewSubtitles&) = delete;
    PreviewSubtitles& operator=(const PreviewSubtitles&) = delete;

    // Opens a decoder for the container's stream and starts the decoding
    // thread on the packet queue (the reader's, which outlives the thread
    // until close). videoWidth x videoHeight is the picture the subtitles go
    // with, videoStartUs the video stream's start (AV_TIME_BASE units; 0 when
    // it has none). False, with the reason in FFmpeg's log, when the stream
    // cannot be decoded or laid out; the file then plays without subtitles.
    bool open(AVFormatContext* container, int streamIndex, Queue* packets, int videoWidth, int videoHeight,
              std::int64_t videoStartUs);
    // Stops the thread (the packet queue is aborted) and frees everything.
    void close();
    bool isOpen() const { return codec_ != nullptr; }
    bool isText() const { return text_; }

    // Host thread, when a seek is asked for: what is queued and what comes
    // before the reader's seek marker belongs to the stretch the seek leaves;
    // subtitles from then on belong to the stretch numbered serial.
    void seekRequested(int serial);

    // Play thread: the overlay for the picture shown (its stretch, its time in
    // seconds) stretched over target width x height pixels. True when the
    // overlay was made anew (out then holds it); false when the last one made
    // still holds.
    bool overlay(int pictureSerial, double pictureTime, int targetWidth, int targetHeight, SubtitleOverlay& out);

    // Subtitles decoded so far (for tests and the log).
    int decodedCount() const { return decoded_.load(); }

private:
    struct Entry {
        AVSubtitle* subtitle = nullptr;
        int serial = 0;
        double start = 0, end = 0; // seconds; end <= start: until the next one
        std::uint64_t id = 0;
    };

    void decodeThread();
    // Waits for room in the queue; false when closing.
    bool push(Entry entry);
    void release(Entry& entry);
    bool openText(int videoWidth, int videoHeight);
    bool bitmapOverlay(int pictureSerial, double pictureTime, SubtitleOverlay& out);
    bool textOverlay(int pictureSerial, double pictureTime, int targetWidth, int targetHeight, SubtitleOverlay& out);

    AVCodecContext* codec_ = nullptr;
    Queue* packets_ = nullptr;
    bool text_ = false;
    int canvasWidth_ = 0, canvasHeight_ = 0; // what picture subtitles are placed on
    double startOffset_ = 0;                 // the video stream's start, seconds
    std::thread thread_;
    std::atomic<int> decoded_{0};

    // The decoded subtitles waiting, oldest first.
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Entry> entries_;
    bool closing_ = false;
    int serial_ = 0;            // stretch of what the decoder puts out (under the mutex)
    bool awaitingSeek_ = false; // dropping until the reader's seek marker (under the mutex)
    std::uint64_t nextId_ = 1;

    // Play thread: what was drawn last.
    std::uint64_t shownId_ = 0; // picture subtitle on the overlay, 0 none
    bool shownAny_ = false;     // the last overlay made held something
    int lastWidth_ = 0, lastHeight_ = 0;

    // Text subtitles.
    ass_library* assLibrary_ = nullptr;
    ass_renderer* assRenderer_ = nullptr;
    ass_track* assTrack_ = nullptr;
    std::set<std::string> knownEvents_; // times and line of each event in the track
    int nextReadOrder_ = 0;
};

} // namespace pellumar
