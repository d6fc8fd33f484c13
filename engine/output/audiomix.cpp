/*
 * Mixes the sound of several sources into one interleaved float buffer whose first sample stands
 * at index start_ of the output's time line. Each frame goes through its source's own resampler,
 * is placed by its time and is added to what is already there. Flushing cuts the front of the
 * buffer into frames and moves start_ forward, after which sound for that stretch comes too late.
 * There is no locking here, so calls on one mix must not overlap.
 */
#include "engine/output/audiomix.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pellumar {

namespace {

constexpr int kChunkSamples = 1152;

// A layout without a native mask counts as 0; add compares the channel count as well, which still
// tells such layouts apart by size.
std::uint64_t layoutMask(const AVChannelLayout& layout)
{
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

} // namespace

AudioMix::AudioMix(int rate, int channels)
    : rate_(rate > 0 ? rate : 44100)
    , channels_(channels > 0 ? channels : 2)
{
}

AudioMix::~AudioMix()
{
    for (auto& [key, s] : sources_)
        swr_free(&s.converter);
}

void AudioMix::forget(const void* source)
{
    auto it = sources_.find(source);
    if (it == sources_.end())
        return;
    swr_free(&it->second.converter);
    sources_.erase(it);
}

bool AudioMix::add(const void* source, const AVFrame* frame, std::int64_t ms)
{
    if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || ms < 0)
        return false;
    Source& s = sources_[source];
    const std::uint64_t mask = layoutMask(frame->ch_layout);
    // A converter is set up for one input format, so a change of rate, sample format, layout or
    // channel count replaces it.
    if (!s.converter || s.rate != frame->sample_rate || s.format != frame->format || s.layout != mask
        || s.channels != frame->ch_layout.nb_channels) {
        swr_free(&s.converter);
        AVChannelLayout in{};
        if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return false;
        // An unspecified layout gives a channel count without positions, so the default layout for
        // that count stands in.
        if (in.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_uninit(&in);
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels_);
        const int r = swr_alloc_set_opts2(&s.converter, &out, AV_SAMPLE_FMT_FLT, rate_, &in,
                                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(s.converter) < 0) {
            swr_free(&s.converter);
            return false;
        }
        s.rate = frame->sample_rate;
        s.format = frame->format;
        s.layout = mask;
        s.channels = frame->ch_layout.nb_channels;
        // The new converter has no sound to continue, so the next frame is placed by its own time.
        s.next = -1;
    }
    // An upper bound that includes samples the resampler still holds; n below is the number really
    // written.
    const int capacity = swr_get_out_samples(s.converter, frame->nb_samples);
    if (capacity <= 0)
        return false;
    std::vector<float> converted(static_cast<std::size_t>(capacity) * channels_);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
    const int n = swr_convert(s.converter, outPlanes, capacity, const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n < 0)
        return false;
    // Frame times are whole milliseconds: sound that goes on where the last ended is kept seamless.
    std::int64_t at = samplesOf(ms);
    // The tolerance is 20 ms. At 44100 Hz a frame at 23 ms falls on sample 1014; if the last one
    // ended at 1024, the gap of 10 is within 882 and the frame starts at 1024.
    if (s.next >= 0 && std::llabs(at - s.next) <= rate_ / 50)
        at = s.next;
    s.next = at + n;
    // Samples that lie before start_: with start_ 1000, a frame of 300 at 900 loses its first 100
    // and adds 200 at the buffer's front. A frame wholly before start_ is dropped and still counts
    // as success.
    std::int64_t skip = start_ - at;
    if (skip >= n)
        return true;
    if (skip < 0)
        skip = 0;
    const std::size_t from = static_cast<std::size_t>(at + skip - start_) * channels_;
    const std::size_t count = static_cast<std::size_t>(n - skip) * channels_;
    // New room is filled with zeros, so a gap between sounds becomes silence.
    if (buffer_.size() < from + count)
        buffer_.resize(from + count, 0.0f);
    const float* in = converted.data() + static_cast<std::size_t>(skip) * channels_;
    for (std::size_t i = 0; i < count; ++i)
        buffer_[from + i] += in[i];
    end_ = std::max(end_, at + n);
    return true;
}

std::int64_t AudioMix::newestEnd() const
{
    return end_ < 0 ? -1 : end_ * 1000 / rate_;
}

void AudioMix::flush(std::int64_t ms, const std::function<void(AVFrame*, std::int64_t)>& send)
{
    // buffer_ holds whole sample groups, so this is the index just after the last one. A later ms
    // does not add silence beyond it.
    const std::int64_t available = start_ + static_cast<std::int64_t>(buffer_.size() / channels_);
    const std::int64_t until = ms < 0 ? available : std::min(available, samplesOf(ms));
    std::size_t used = 0;
    while (start_ < until) {
        const int n = static_cast<int>(std::min<std::int64_t>(kChunkSamples, until - start_));
        AVFrame* f = av_frame_alloc();
        if (!f)
            break;
        f->format = AV_SAMPLE_FMT_FLT;
        f->sample_rate = rate_;
        f->nb_samples = n;
        av_channel_layout_default(&f->ch_layout, channels_);
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            // What was sent so far is still removed below, and the rest stays for the next flush.
            break;
        }
        auto* out = reinterpret_cast<float*>(f->data[0]);
        // Sums may exceed full scale in the buffer; they are limited here, once all sources are
        // in.
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) * channels_; ++i)
            out[i] = std::clamp(buffer_[used + i], -1.0f, 1.0f);
        // The time is worked out from the running index, so rounding does not add up: at 44100 Hz
        // the chunks start at 0, 26, 52 and 78 ms. The frame is freed after the call, so a
        // receiver that keeps it needs its own reference.
        send(f, start_ * 1000 / rate_);
        av_frame_free(&f);
        used += static_cast<std::size_t>(n) * channels_;
        start_ += n;
    }
    // Keeps the first element of buffer_ at sample index start_.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used));
}

} // namespace pellumar
