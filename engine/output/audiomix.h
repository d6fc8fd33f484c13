// The sound of an encoder output's audio track: the decoded frames of every
// sounding file in the encode, each converted to the track's rate and channels
// and added at its time on the output's time line, handed on in order as
// interleaved float frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace pellumar {

class AudioMix {
public:
    AudioMix(int rate, int channels);
    ~AudioMix();
    AudioMix(const AudioMix&) = delete;
    AudioMix& operator=(const AudioMix&) = delete;

    // Adds a frame of one source (any pointer naming it) at ms on the output's
    // time line; false when it cannot be converted. Sound before what was
    // already handed on is dropped.
    bool add(const void* source, const AVFrame* frame, std::int64_t ms);
    // Hands on the mixed sound before ms (all of it when ms < 0) in frames of
    // at most 1152 samples with their time (ms); send owns nothing.
    void flush(std::int64_t ms, const std::function<void(AVFrame*, std::int64_t)>& send);
    // End of the newest sound added (ms), or -1.
    std::int64_t newestEnd() const;
    // A source that ends forgets its converter.
    void forget(const void* source);

private:
    struct Source {
        SwrContext* converter = nullptr;
        int rate = 0;
        int format = -1;
        std::uint64_t layout = 0;
        int channels = 0;
        std::int64_t next = -1; // sample index where its sound continues
    };
    std::int64_t samplesOf(std::int64_t ms) const { return ms * rate_ / 1000; }

    int rate_;
    int channels_;
    std::map<const void*, Source> sources_;
    std::vector<float> buffer_; // interleaved, from sample index start_
    std::int64_t start_ = 0;
    std::int64_t end_ = -1; // sample index after the newest sound
};

} // namespace pellumar
