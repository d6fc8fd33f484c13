// Interlaced pictures made whole on the decoding thread. Each field of an
// interlaced frame becomes a full picture of its own, shown for half the
// frame's time: libavfilter's bwdif in its one-picture-per-field mode fills in
// the other field's lines from both fields around it, so that motion keeps
// the field rate and no line pairs of two moments (combing) reach the screen.
#pragma once

#include <cstdint>
#include <deque>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVFilterContext;
struct AVFilterGraph;

namespace pellumar {

class FieldDeinterlacer {
public:
    FieldDeinterlacer() = default;
    ~FieldDeinterlacer();
    FieldDeinterlacer(const FieldDeinterlacer&) = delete;
    FieldDeinterlacer& operator=(const FieldDeinterlacer&) = delete;

    // Threads the filter may slice a picture across (from the next graph on).
    void setThreads(int threads) { threads_ = threads; }

    // Whether a frame goes through the deinterlacer: an interlaced one, and
    // every frame once a graph runs, so that the pictures keep their order.
    bool takes(const AVFrame* frame) const;

    // Hands a decoded frame over (its pts in timeBase; a frame without one is
    // timed one frame after the one before, frameTicks in timeBase). The
    // frame itself is left as it was. False when no deinterlacer could be set
    // up for it (logged once): the caller shows the frame as it is.
    bool push(AVFrame* frame, AVRational timeBase, std::int64_t frameTicks);
    // The next whole picture into out (unreferenced first): its pts in
    // outputTimeBase(), and whether it stands for one field (shown half a
    // frame) or a progressive frame passed through. False when none waits.
    bool pull(AVFrame* out, bool* field);
    // The end of the stream: the fields still held come out through pull;
    // the next frame taken sets up a new graph.
    void finish();
    // Drops the frames held (a seek or a new stream).
    void reset();

    bool running() const { return graph_ != nullptr; }
    AVRational outputTimeBase() const { return outputTimeBase_; }
    // Pictures made since the set-up (fields and frames passed through).
    int pictures() const { return pictures_; }

private:
    bool build(const AVFrame* frame, AVRational timeBase);

    struct Pushed {
        std::int64_t pts; // in the output time base
        bool interlaced;
    };

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0, height_ = 0, format_ = -1;
    AVRational timeBase_{0, 1};
    AVRational outputTimeBase_{0, 1};
    std::int64_t nextPts_ = 0;
    bool haveNext_ = false;
    bool finished_ = false;
    bool failedLogged_ = false;
    int threads_ = 1;
    int pictures_ = 0;
    std::deque<Pushed> pushed_;
};

} // namespace pellumar
