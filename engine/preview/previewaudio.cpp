// The preview player's sound: an SDL2 playback device that pulls decoded
// audio through its callback, resampled to signed 16-bit, and drives the
// audio clock.
#include "engine/media/ffplayer.h"
#include "engine/preview/previewcore.h"

#include "engine/base/sdlinit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pellumar {

namespace {

// SDL audio is initialised at most once per process, and the outcome, failure included, is kept
// for later calls. The function-local static also makes two threads that arrive together wait for
// a single initialisation.
bool initAudio()
{
    static const bool ok = [] {
        if (!initSdlSubSystem(SDL_INIT_AUDIO)) {
            av_log(nullptr, AV_LOG_ERROR, "Could not initialize SDL - %s\n", SDL_GetError());
            return false;
        }
        return true;
    }();
    return ok;
}

// SDL takes a plain function, so the player travels through the userdata pointer set in
// openAudioDevice and must outlive the device.
void callbackTrampoline(void* state, Uint8* stream, int len)
{
    static_cast<VideoState*>(state)->audioCallback(stream, len);
}

} // namespace

// Opens a device as close as possible to the asked form, falling back over channel counts and then
// lower rates. What SDL grants becomes target_, the form nextAudioChunk converts to. On failure
// the device is closed here and audioDevice_ is left as it was.
bool VideoState::openAudioDevice(int channels, int rate)
{
    // Indexed by the channel count that just failed, giving the next one to try: 6 leads to 4,
    // then 2, then 1, then 0, which means that this rate is exhausted. Counts above 7 use the last
    // entry.
    static const int nextChannels[] = {0, 0, 1, 6, 2, 6, 4, 6};
    static const int nextRates[] = {0, 44100, 48000, 96000, 192000};
    if (!initAudio())
        return false;
    // The environment variable overrides the stream's channel count. Text that is not a number
    // gives 0 from atoi and is refused by the check below.
    if (const char* env = std::getenv("SDL_AUDIO_CHANNELS"))
        channels = std::atoi(env);
    if (rate <= 0 || channels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        return false;
    }
    // Finds the highest fallback rate strictly below the wanted one. For 48000 the search stops at
    // index 1, so 44100 is tried next, and after it the 0 entry ends the attempts.
    int rateIndex = 4;
    while (rateIndex > 0 && nextRates[rateIndex] >= rate)
        --rateIndex;

    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.channels = static_cast<Uint8>(std::min(channels, 255));
    wanted.format = AUDIO_S16SYS;
    wanted.silence = 0;
    // Picks the power of two just above a thirtieth of a second, but at least 512 frames. At 48000
    // Hz, 1600 has a log2 of 10 and 2 << 10 gives 2048 frames, about 43 ms.
    wanted.samples = static_cast<Uint16>(std::max(512, 2 << av_log2(static_cast<unsigned>(rate / 30))));
    wanted.callback = callbackTrampoline;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    SDL_AudioDeviceID device = 0;
    // SDL may change rate and channels, because the resampler adapts to them, but not the sample
    // format, which the copying and mixing code takes as signed 16-bit.
    while (!(device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE))) {
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d Hz): %s\n", wanted.channels, wanted.freq,
               SDL_GetError());
        wanted.channels = static_cast<Uint8>(nextChannels[std::min(7, static_cast<int>(wanted.channels))]);
        // With no channel count left, the search starts again from the requested count at the next
        // lower rate.
        if (!wanted.channels) {
            wanted.freq = nextRates[rateIndex--];
            wanted.channels = static_cast<Uint8>(std::min(channels, 255));
            if (!wanted.freq || rateIndex < -1) {
                av_log(nullptr, AV_LOG_ERROR, "No more combinations to try, audio open failed\n");
                return false;
            }
        }
    }
    if (granted.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", granted.format);
        SDL_CloseAudioDevice(device);
        return false;
    }
    if (granted.channels == 0) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", granted.channels);
        SDL_CloseAudioDevice(device);
        return false;
    }
    // A 48000 Hz stereo device has 4 bytes per frame and 192000 bytes per second. These two
    // figures convert between buffer sizes and time in the rest of the file.
    target_.rate = granted.freq;
    target_.channels = granted.channels;
    target_.frameBytes = 2 * granted.channels;
    target_.bytesPerSecond = granted.freq * target_.frameBytes;
    if (target_.bytesPerSecond <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        SDL_CloseAudioDevice(device);
        return false;
    }
    hardwareBufferBytes_ = static_cast<int>(granted.size);
    sourceFormat_ = AV_SAMPLE_FMT_S16;
    sourceRate_ = target_.rate;
    sourceChannels_ = target_.channels;
    chunk_ = nullptr;
    chunkSize_ = 0;
    chunkIndex_ = 0;
    // SDL opens devices paused, so the callback cannot run before startAudioDevice and the fields
    // above are set without a lock.
    audioDevice_ = device;
    return true;
}

void VideoState::startAudioDevice()
{
    SDL_PauseAudioDevice(audioDevice_, 0);
}

// Once the device is closed no callback can use the resampler or the buffer, so both are freed
// without a lock. The handle and pointers are reset, which makes a second call harmless.
void VideoState::closeAudioDevice()
{
    if (audioDevice_ != 0) {
        // Returns once the callback has run for the last time.
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
    }
    swr_free(&resampler_);
    av_freep(&chunkBuffer_);
    chunkCapacity_ = 0;
    chunk_ = nullptr;
}

// Takes samples from the queue until one holds playable sound, converts it into chunkBuffer_ and
// returns its size in bytes; -1 makes the callback play silence. Each sample taken belongs to this
// method and has to be deleted on every way out.
int VideoState::nextAudioChunk()
{
    if (paused_.load() || !source_)
        return -1;
    Queue* queue = source_->GetAudioOutput();
    if (!queue)
        return -1;
    // Waiting is limited to half the duration of the device buffer, counted from the start of the
    // callback, so that an empty queue does not make the callback miss its deadline. With 8192
    // bytes at 192000 bytes per second that is about 21 ms.
    const double patience = static_cast<double>(hardwareBufferBytes_) / target_.bytesPerSecond / 2.0;
    for (;;) {
        Sample* sample = nullptr;
        if (!queue->TryGet(&sample)) {
            if (queue->IsAborted() || previewNow() - lastCallback_.load() > patience)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A sample without a frame carries only a marker, either the start of a new stretch or the
        // end of the stream. It is handled here and the search goes on.
        if (!sample->isFrame || !sample->frame) {
            if (sample->discontinuity) {
                audioEnded_.store(false);
                // A seek started its stretch when it was asked for; a loop
                // starts one here, unless it lies before a pending seek.
                if (sample->flush)
                    audioAwaitsSeek_.store(false);
                else if (!audioAwaitsSeek_.load())
                    audioSerial_.fetch_add(1);
            } else if (sample->end) {
                audioEnded_.store(true);
            }
            delete sample;
            continue;
        }
        // The serial is read before the seek flag: sound from before a seek
        // request either carries the old serial or is dropped here.
        const int serial = audioSerial_.load();
        if (audioAwaitsSeek_.load()) {
            delete sample;
            continue;
        }
        AVFrame* frame = sample->frame;
        // A frame without a rate is taken to be at the device's rate.
        const int rate = frame->sample_rate > 0 ? frame->sample_rate : target_.rate;
        AVChannelLayout layout{};
        if (av_channel_layout_check(&frame->ch_layout))
            av_channel_layout_copy(&layout, &frame->ch_layout);
        else
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 2);
        // Two layouts can have the same channel count but different speakers. The mask tells them
        // apart, so that such a change also rebuilds the resampler.
        const std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
        const bool sameAsTarget = frame->format == AV_SAMPLE_FMT_S16 && rate == target_.rate &&
                                  layout.nb_channels == target_.channels;
        // The resampler is rebuilt only when the incoming form changes or none exists. Sound
        // already in the device's form bypasses it.
        if (!sameAsTarget && (frame->format != sourceFormat_ || rate != sourceRate_ ||
                              layout.nb_channels != sourceChannels_ || mask != sourceLayout_ || !resampler_)) {
            swr_free(&resampler_);
            AVChannelLayout out{};
            av_channel_layout_default(&out, target_.channels);
            if (swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, target_.rate, &layout,
                                    static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr) < 0 ||
                swr_init(resampler_) < 0) {
                char name[64] = {};
                av_channel_layout_describe(&layout, name, sizeof(name));
                av_log(nullptr, AV_LOG_ERROR,
                       "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                       "channels!\n",
                       rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)),
                       layout.nb_channels, target_.rate, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16),
                       target_.channels);
                swr_free(&resampler_);
                av_channel_layout_uninit(&layout);
                delete sample;
                return -1;
            }
            // The new source form is remembered only after the resampler was initialised.
            sourceFormat_ = frame->format;
            sourceRate_ = rate;
            sourceChannels_ = layout.nb_channels;
            sourceLayout_ = mask;
        }
        av_channel_layout_uninit(&layout);

        int bytes = 0;
        if (!sameAsTarget && resampler_) {
            // Leaves 256 frames of slack for rounding and for samples the resampler still held.
            // 1024 frames from 44100 to 48000 Hz give 1114 + 256 = 1370. The product is formed in
            // 64 bits so that it cannot overflow an int.
            const int capacity = static_cast<int>(static_cast<std::int64_t>(frame->nb_samples) * target_.rate / rate) + 256;
            const int size = av_samples_get_buffer_size(nullptr, target_.channels, capacity, AV_SAMPLE_FMT_S16, 0);
            if (size < 0) {
                av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
                delete sample;
                return -1;
            }
            // The buffer is reallocated only when it is too small, and its old contents are not
            // kept.
            av_fast_malloc(&chunkBuffer_, &chunkCapacity_, static_cast<size_t>(size));
            if (!chunkBuffer_) {
                delete sample;
                return -1;
            }
            std::uint8_t* out = chunkBuffer_;
            const int converted = swr_convert(resampler_, &out, capacity,
                                              const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (converted < 0) {
                av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
                delete sample;
                return -1;
            }
            // A completely filled buffer suggests that more output was left in the resampler. It
            // is initialised again, and if that fails it is freed, which makes the next frame
            // build a new one.
            if (converted == capacity) {
                av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
                if (swr_init(resampler_) < 0)
                    swr_free(&resampler_);
            }
            bytes = converted * target_.frameBytes;
        } else {
            // Only sound in the device's form gets here. It is packed in data[0] and is copied
            // because the sample that owns it is deleted below.
            bytes = frame->nb_samples * target_.frameBytes;
            av_fast_malloc(&chunkBuffer_, &chunkCapacity_, static_cast<size_t>(bytes));
            if (!chunkBuffer_) {
                delete sample;
                return -1;
            }
            std::memcpy(chunkBuffer_, frame->data[0], static_cast<size_t>(bytes));
        }
        chunk_ = chunkBuffer_;
        // The clock value is the time at the end of this chunk, in seconds. The length uses the
        // source rate because nb_samples counts source frames: pts 2000 with 1024 frames at 48000
        // Hz gives about 2.021.
        audioClockValue_.store(static_cast<double>(sample->pts) / 1000.0 +
                               static_cast<double>(frame->nb_samples) / rate);
        audioClockSerial_ = serial;
        delete sample;
        if (step_.load() && !hasVideoStream_)
            paused_.store(true);
        return bytes;
    }
}

// Runs on SDL's audio thread and has to fill all len bytes. Chunks are consumed across calls, with
// chunkIndex_ marking how far the current one has been played.
void VideoState::audioCallback(std::uint8_t* stream, int len)
{
    const double callbackTime = previewNow();
    lastCallback_.store(callbackTime);
    // Read once, so that one callback is either silent throughout or not at all.
    const bool silent = paused_.load() || step_.load();
    while (len > 0) {
        // Sound of a stretch a seek has left behind is not played on.
        if (audioClockSerial_ != audioSerial_.load())
            chunkIndex_ = chunkSize_;
        if (chunkIndex_ >= chunkSize_) {
            const int size = silent ? -1 : nextAudioChunk();
            if (size < 0) {
                chunk_ = nullptr;
                // Silence is a null chunk_ with a size rounded down to whole frames, so that
                // channels stay aligned: with 12 bytes per frame, 512 becomes 504.
                chunkSize_ = 512 / target_.frameBytes * target_.frameBytes;
            } else {
                chunkSize_ = size;
            }
            chunkIndex_ = 0;
        }
        // Leaves the loop without advancing chunkIndex_, so a partly played chunk goes on from the
        // same place after the pause unless a seek has outdated it.
        if (silent) {
            std::memset(stream, 0, static_cast<size_t>(len));
            break;
        }
        const int n = std::min(len, chunkSize_ - chunkIndex_);
        const int level = level_.load();
        if (chunk_ && level == SDL_MIX_MAXVOLUME) {
            std::memcpy(stream, chunk_ + chunkIndex_, static_cast<size_t>(n));
        } else {
            // SDL's mixer adds to what is in the destination, so the stream is cleared first.
            // Without a chunk the zeros are the silence itself.
            std::memset(stream, 0, static_cast<size_t>(n));
            if (chunk_)
                SDL_MixAudioFormat(stream, chunk_ + chunkIndex_, AUDIO_S16SYS, static_cast<Uint32>(n),
                                   std::clamp(level, 0, SDL_MIX_MAXVOLUME));
        }
        len -= n;
        stream += n;
        chunkIndex_ += n;
    }
    const int left = chunkSize_ - chunkIndex_;
    const double value = audioClockValue_.load();
    if (!std::isnan(value)) {
        // The chunk's end time is moved back by what is not heard yet: the rest of the chunk and
        // two device buffers. With 8192-byte buffers, 1024 bytes left and 192000 bytes per second,
        // 2.021 becomes about 1.930. The time taken at entry is the anchor, so waiting for samples
        // does not shift the clock.
        audioClock_.setAt(value - static_cast<double>(2 * hardwareBufferBytes_ + left) / target_.bytesPerSecond,
                          audioClockSerial_, callbackTime);
        externalClock_.follow(audioClock_);
    }
}

} // namespace pellumar
