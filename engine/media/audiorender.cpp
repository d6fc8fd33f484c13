/*
 * Plays decoded audio through an SDL device, or lets another thread drain the same queue at the
 * pace of the player's time, and sets ALSA mixer volumes. Open negotiates a device format, Play
 * starts the device, and SDL then calls callback, which pulls samples, has convert turn them into
 * the device's 16-bit format and mixes them into SDL's buffer. TakeDecoded takes over the queue
 * when there is no device or while encoding. Control methods mostly set atomic flags that these
 * two loops read, while the conversion buffers belong to the callback until Close has shut the
 * device. Close also drops the queue and clock pointers, so they must be set again before reuse.
 */
#include "engine/media/audiorender.h"

#include "engine/base/strings.h"
#include "engine/playrecords.h"
#include "engine/base/routines.h"
#include "engine/base/sdlinit.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace pellumar {

namespace {

// One lock for all renders in the process, held around opening and closing SDL devices so that two
// players cannot do either at the same moment.
std::mutex& deviceMutex()
{
    static auto* m = new std::mutex; // never destroyed: devices close on engine threads during exit
    return *m;
}

// Uses the steady clock, so a change of the system time cannot stretch or cut the callback's wait
// for a frame.
std::int64_t monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives the speaker mask FFmpeg assumes for a channel count, for example front left and front
// right for 2. A count without a native default layout gives 0, which callers treat as unknown.
std::uint64_t defaultLayout(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    const std::uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

int layoutChannels(std::uint64_t mask)
{
    return __builtin_popcountll(mask);
}

// The stereo downmix pair is removed from a default mask before the channels are counted for the
// device.
constexpr std::uint64_t kDownmixBits = AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT;

bool initSdlAudio()
{
    // The static runs the initialisation once per process and keeps its result, so a failure is
    // remembered and later opens fail at once.
    static const bool ok = initSdlSubSystem(SDL_INIT_AUDIO);
    return ok;
}

} // namespace

CAudioRender::CAudioRender()
{
    resetFields();
}

CAudioRender::~CAudioRender()
{
    Close();
}

// Puts the playback state back to its starting values without releasing anything. The device, the
// converter, the conversion buffer and the samples are not touched, so Close must free them first.
// Volume returns to full and mute to off.
void CAudioRender::resetFields()
{
    input_ = nullptr;
    clock_ = nullptr;
    lastAudible_.store(0);
    highestEnd_.store(0);
    currentPts_.store(0);
    currentDuration_.store(0);
    seeking_.store(false);
    discarding_.store(false);
    running_.store(false);
    opened_.store(false);
    endOfStream_.store(false);
    fadeInRequest_.store(false);
    fadeOutRequest_.store(false);
    previousStatus_.store(0);
    volume_.store(128.0f);
    muted_.store(false);
    // This pointer may refer to the conversion buffer or to a frame's own data, both of which
    // Close has freed by now.
    output_ = nullptr;
    bufferSize_ = 0;
    bufferIndex_ = 0;
    writeBufferSize_ = 0;
    // NaN means that the end time of the current audio is unknown; the callback then leaves the
    // audible position alone.
    audioClock_ = std::numeric_limits<double>::quiet_NaN();
    played_.store(0);
    discontinuities_.store(0);
    encoding_.store(false);
    encodeOutput_ = nullptr;
    encodeTrack_ = nullptr;
    player_ = nullptr;
    encodeLimit_.store(0);
    encodePts_ = 0;
    encodeOffset_.store(0);
    // -1 marks that no sample has been taken for the encoder yet.
    firstSamplePts_ = -1;
    sourceRate_ = 0;
    sourceChannels_ = 0;
    sourceLayout_ = 0;
    sourceFormat_ = -1;
}

// Takes the largest power of two not above a thirtieth of a second and doubles it, with 512 as the
// floor. At 48000 Hz, 1600 samples lead to 1024 and then 2048; at 8000 Hz, 266 lead to 256 and
// then 512.
int CAudioRender::wantedBufferSamples(int rate)
{
    const int perTick = rate / 30;
    // __builtin_clz is undefined for 0, so rates below 30 must leave here.
    if (perTick < 1)
        return 512;
    const int log2 = 31 - __builtin_clz(static_cast<unsigned>(perTick));
    const int samples = 1 << (1 + log2);
    return samples > 512 ? samples : 512;
}

int CAudioRender::channelFallback(int count)
{
    // Indexed by the refused count. Starting from 8, which is read as 7, the tries go 6, 4, 2, 1
    // and then 0; odd counts from 3 up go to 6 first.
    static const int table[8] = {0, 0, 1, 6, 2, 6, 4, 6};
    if (count < 0)
        return 0;
    return table[count > 7 ? 7 : count];
}

// Scales sample k by (2k + 1) / m, where m is the ramp length in bytes. With 1024 bytes there are
// 512 samples, and the gain runs from 1/1024 to 1023/1024. The ramp counts interleaved samples, so
// the channels of one frame get slightly different gains.
void CAudioRender::fadeIn(std::uint8_t* buffer, int bytes)
{
    const int m = bytes < 1024 ? bytes : 1024;
    auto* s = reinterpret_cast<std::int16_t*>(buffer);
    const int count = m / 2;
    for (int k = 0; k < count; ++k) {
        const double v = s[k] * (2.0 * k + 1) / m;
        s[k] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
    }
}

void CAudioRender::fadeOut(std::uint8_t* buffer, int bytes)
{
    const int m = bytes < 1024 ? bytes : 1024;
    // The ramp covers the tail of the buffer, so the last sample is the quietest: with 1024 bytes
    // the gain falls from 1023/1024 to 1/1024.
    auto* s = reinterpret_cast<std::int16_t*>(buffer + (bytes - m));
    const int count = m / 2;
    for (int k = 0; k < count; ++k) {
        const double v = s[k] * (1.0 - (2.0 * k + 1) / m);
        s[k] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
    }
}

// A call on an already open render keeps the device and its format; it just stores the wanted
// values and sets the status. A device that cannot be opened is no failure here, but a channel
// count or rate of zero or less is.
bool CAudioRender::Open(std::int64_t channelLayout, int channels, int sampleRate)
{
    trace(this, "CAudioRender::Open");
    status_.store(kStatusOpening);
    wantedLayout_ = channelLayout;
    wantedChannels_ = channels;
    wantedRate_ = sampleRate;
    if (!opened_.load()) {
        ApiTrace scope("CAudioRender::Open", this, "%d, %d", channels, sampleRate);
        if (channels <= 0 || sampleRate <= 0) {
            running_.store(false);
            status_.store(kStatusOpenFailed);
            return false;
        }
        if (!openDevice()) {
            // Without a playback device the stream stays: the render thread takes its frames
            // (to an encoder output while recording) at the pace of the player's time.
            writeLog("[%p] AudioRender: no playback device, the sound is taken without one",
                     static_cast<void*>(this));
            device_ = 0;
        }
        // The converter's source starts out equal to the device format, so frames that already
        // match it are played without a converter.
        sourceRate_ = targetRate_;
        sourceChannels_ = targetChannels_;
        sourceLayout_ = targetLayout_;
        sourceFormat_ = AV_SAMPLE_FMT_S16;
        bufferSize_ = 0;
        bufferIndex_ = 0;
        opened_.store(true);
    }
    running_.store(true);
    status_.store(kStatusOpened);
    return opened_.load();
}

// Tries channel counts and rates until SDL accepts one, then stores what the device really uses in
// the target fields. Each failure path leaves device_ at 0, provided it was 0 on entry.
bool CAudioRender::openDevice()
{
    if (!initSdlAudio()) {
        writeLog("SDL audio init failed: %s", SDL_GetError());
        return false;
    }
    int channels = wantedChannels_;
    std::uint64_t layout = static_cast<std::uint64_t>(wantedLayout_);
    // The environment variable overrides the stream's channel count, and its layout is then
    // derived from the count alone.
    if (const char* env = SDL_getenv("SDL_AUDIO_CHANNELS")) {
        channels = std::atoi(env);
        layout = defaultLayout(channels);
    }
    // A mask that is missing or disagrees with the channel count is replaced by the default one.
    // If the count has no default either, the mask is 0, channels becomes 0 and the open fails
    // below.
    if (layout == 0 || layoutChannels(layout) != channels)
        layout = defaultLayout(channels) & ~kDownmixBits;
    channels = layoutChannels(layout);
    int rate = wantedRate_;
    if (rate <= 0 || channels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        return false;
    }
    static const int rates[] = {0, 44100, 48000, 96000, 192000};
    int rateIndex = 4;
    // Stops at the highest listed rate below the wanted one, or at entry 0. For 48000 that is
    // 44100; for 44100 it is entry 0, so there is no lower rate to try.
    while (rateIndex > 0 && rates[rateIndex] >= rate)
        --rateIndex;

    SDL_AudioSpec wanted{};
    SDL_AudioSpec got{};
    wanted.channels = static_cast<Uint8>(channels);
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.silence = 0;
    wanted.samples = static_cast<Uint16>(wantedBufferSamples(rate));
    wanted.callback = &CAudioRender::sdlCallback;
    wanted.userdata = this;
    {
        std::lock_guard lock(deviceMutex());
        for (;;) {
            device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
            // SDL returns 0 on failure and keeps id 1 for its older SDL_OpenAudio interface, so
            // real devices from this call start at 2.
            if (device_ >= 2)
                break;
            device_ = 0;
            av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d Hz): %s\n", wanted.channels, wanted.freq,
                   SDL_GetError());
            // Fewer or other channel counts are tried before a lower rate. Stereo at 48000 Hz goes
            // through 2 and 1 channels, then 2 and 1 at 44100 Hz, and then gives up.
            wanted.channels = static_cast<Uint8>(channelFallback(wanted.channels));
            if (wanted.channels == 0) {
                wanted.freq = rates[rateIndex];
                rateIndex = rateIndex > 0 ? rateIndex - 1 : 0;
                // A new rate begins again with the channel count first asked for.
                wanted.channels = static_cast<Uint8>(channels);
                if (wanted.freq == 0) {
                    av_log(nullptr, AV_LOG_ERROR, "No more combinations to try, audio open failed\n");
                    return false;
                }
            }
            // The layout must follow the count now being tried, since it becomes the converter's
            // output layout.
            layout = defaultLayout(wanted.channels);
        }
    }
    if (got.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", got.format);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        return false;
    }
    // SDL was allowed to change the channel count, so the layout has to be derived again from what
    // it chose.
    if (got.channels != wanted.channels) {
        layout = defaultLayout(got.channels);
        if (!layout) {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", got.channels);
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            return false;
        }
    }
    targetRate_ = got.freq;
    targetChannels_ = got.channels;
    targetLayout_ = layout;
    // Bytes of one sample across the channels, 4 for stereo. The next value is the byte rate,
    // 192000 for stereo at 48000 Hz, which turns buffer sizes into time.
    targetFrameBytes_ = av_samples_get_buffer_size(nullptr, got.channels, 1, AV_SAMPLE_FMT_S16, 1);
    targetBytesPerSecond_ = av_samples_get_buffer_size(nullptr, got.channels, got.freq, AV_SAMPLE_FMT_S16, 1);
    if (targetFrameBytes_ <= 0 || targetBytesPerSecond_ <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        return false;
    }
    hardwareBufferBytes_ = static_cast<int>(got.size);
    return true; // the device starts paused
}

// Fades out if sound is playing, stops the device, and then frees what the callback used. The
// render thread must be out of TakeDecoded by now, because held_ is freed without a lock.
void CAudioRender::Close()
{
    trace(this, "CAudioRender::Close");
    ApiTrace scope("CAudioRender::Close", this, "%s", "");
    if (device_ && status_.load() == kStatusPlaying && !fadeOutRequest_.load()) {
        // The status has to leave playing before the request is raised, because the callback fades
        // out on a status other than playing. The request itself keeps the callback taking frames
        // meanwhile.
        status_.store(kStatusClosing);
        fadeOutRequest_.store(true);
        // Waits for the callback to clear the request after it has faded a buffer. The wait is
        // bounded at 1000 sleeps of 1 ms, as a muted or starved callback does not clear it; the
        // end of the stream also ends it.
        for (int i = 0; i < 1000 && fadeOutRequest_.load() && !endOfStream_.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    status_.store(kStatusClosing);
    running_.store(false);
    if (device_) {
        SDL_PauseAudioDevice(device_, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::lock_guard lock(deviceMutex());
        // SDL does not call the callback after this returns, so the converter, the buffers and
        // current_ can be freed below. Freeing them earlier would pull memory from under a running
        // callback.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    swr_free(&converter_);
    av_freep(&conversion_);
    conversionSize_ = 0;
    freeSample(current_);
    freeSample(held_);
    resetFields();
    status_.store(kStatusClosed);
}

// Without a device the status alone lets TakeDecoded run. With one, a fade-in is requested if the
// render was not playing, and a pending fade-out is dropped.
void CAudioRender::Play()
{
    trace(this, "CAudioRender::Play");
    if (!opened_.load())
        return;
    if (!device_) {
        status_.store(kStatusPlaying);
        return;
    }
    if (status_.load() != kStatusPlaying && !fadeInRequest_.load()) {
        fadeInRequest_.store(true);
        fadeOutRequest_.store(false);
    }
    status_.store(kStatusPlaying);
    SDL_PauseAudioDevice(device_, 0);
}

// The device keeps running. The callback plays what is left of the current frame and then, unless
// a seek, a discard or a fade-out is under way, stops taking samples and writes silence.
void CAudioRender::Pause()
{
    trace(this, "CAudioRender::Pause");
    if (!opened_.load())
        return;
    status_.store(kStatusPaused);
}

// Marks a seek as pending; it ends when a discontinuity sample arrives from the queue. Until then
// both consumers drop the frames they take. The position is kept just for the status text.
void CAudioRender::Seek(std::int64_t position)
{
    trace(this, "CAudioRender::Seek");
    writeLog("[%p] AudioRender Seek", static_cast<void*>(this));
    seekPosition_ = position;
    // Raised before the end flag is cleared, so that an old end marker still in the queue is
    // dropped instead of ending the stream again.
    seeking_.store(true);
    endOfStream_.store(false);
}

// Clears the end of the stream. With seeking false, frames play at once, without waiting for a
// discontinuity sample.
void CAudioRender::ResetParams(bool seeking)
{
    trace(this, "CAudioRender::ResetParams");
    writeLog("[%p] AudioRender ResetParams", static_cast<void*>(this));
    endOfStream_.store(false);
    seeking_.store(seeking);
}

int CAudioRender::SetVolume(int volume)
{
    trace(this, "CAudioRender::SetVolume");
    // Maps 0..100 to SDL's 0..128 in whole numbers: 100 gives 128 and 50 gives 64. Rounding can
    // lose a step on the way back, as 33 is stored as 42 and read as 32.
    volume_.store(static_cast<float>(volume * 128 / 100));
    return volume;
}

int CAudioRender::GetVolume() const
{
    return static_cast<int>(volume_.load() * 100 / 128);
}

void CAudioRender::SetMute(bool muted)
{
    trace(this, "CAudioRender::SetMute");
    muted_.store(muted);
}

// Positive when the master clock is ahead of what is heard, in ms; 0 while no clock is set.
std::int64_t CAudioRender::GetAudioLag()
{
    if (!clock_)
        return 0;
    return clock_->GetTime(false) - lastAudible_.load();
}

// The time fields are reset before encoding_ is raised, because from that moment TakeDecoded hands
// frames to the output and the callback plays silence.
void CAudioRender::StartEncode(void*, std::int64_t durationLimit)
{
    encodeLimit_.store(durationLimit);
    encodePts_ = 0;
    firstSamplePts_ = -1;
    encoding_.store(true);
}

void CAudioRender::StopEncode()
{
    encoding_.store(false);
    encodeLimit_.store(0);
    encodePts_ = 0;
}

void CAudioRender::SetEncodeOffset(std::int64_t offset)
{
    encodeOffset_.store(offset);
    writeLevelLog(2, "CAudioRender SetEncodeOffset Offset=%lld", static_cast<long long>(offset));
}

void CAudioRender::sdlCallback(void* self, std::uint8_t* stream, int length)
{
    static_cast<CAudioRender*>(self)->callback(stream, length);
}

// Points output_ at device-format bytes for one frame and updates the time fields. Returns the
// byte count, or a negative value on failure, for which the callback plays silence.
int CAudioRender::convert(Sample* sample)
{
    AVFrame* f = sample->frame;
    if (!f || f->sample_rate <= 0)
        return -1;
    const int frameChannels = f->ch_layout.nb_channels;
    std::uint64_t frameLayout = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask : 0;
    // Frames without a usable native mask get the default layout for their channel count, so the
    // comparison below works on masks alone.
    if (layoutChannels(frameLayout) != frameChannels)
        frameLayout = defaultLayout(frameChannels);
    // The converter is rebuilt just when the frame format changes. The source fields are updated
    // after success, so a format that failed is tried again with the next frame.
    if (f->format != sourceFormat_ || frameLayout != sourceLayout_ || f->sample_rate != sourceRate_) {
        swr_free(&converter_);
        AVChannelLayout in{};
        AVChannelLayout out{};
        av_channel_layout_from_mask(&in, frameLayout);
        av_channel_layout_from_mask(&out, targetLayout_);
        const int ret = swr_alloc_set_opts2(&converter_, &out, AV_SAMPLE_FMT_S16, targetRate_, &in,
                                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        if (ret < 0 || swr_init(converter_) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   f->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format)), frameChannels,
                   targetRate_, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), targetChannels_);
            swr_free(&converter_);
            return -1;
        }
        sourceFormat_ = f->format;
        sourceLayout_ = frameLayout;
        sourceRate_ = f->sample_rate;
        sourceChannels_ = frameChannels;
    }
    if (converter_) {
        // Room for the frame at the device rate plus 256 samples of slack for what the resampler
        // still holds. 1024 samples from 44100 to 48000 Hz give 1114 + 256 = 1370. The product is
        // 64-bit because samples times rate can overflow an int.
        const int capacity = static_cast<int>(static_cast<std::int64_t>(f->nb_samples) * targetRate_ / f->sample_rate) + 256;
        const int bytes = av_samples_get_buffer_size(nullptr, targetChannels_, capacity, AV_SAMPLE_FMT_S16, 0);
        if (bytes < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        // Reuses the buffer while it is large enough; its old contents are not kept when it grows.
        av_fast_malloc(&conversion_, &conversionSize_, static_cast<std::size_t>(bytes));
        if (!conversion_)
            return AVERROR(ENOMEM);
        std::uint8_t* outPlanes[1] = {conversion_};
        const int converted = swr_convert(converter_, outPlanes, capacity,
                                          const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
        if (converted < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        // A completely filled buffer suggests that the converter has more output waiting.
        // Initialising it again drops that remainder so it does not build up as delay.
        if (converted == capacity) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(converter_) < 0)
                swr_free(&converter_);
        }
        output_ = conversion_;
        bufferSize_ = converted * 2 * targetChannels_;
    } else {
        // The output points straight into the frame, so current_ must stay alive until the
        // callback has used up these bytes.
        output_ = f->data[0];
        bufferSize_ = av_samples_get_buffer_size(nullptr, frameChannels, f->nb_samples,
                                                 static_cast<AVSampleFormat>(f->format), 1);
    }
    const int rate = f->sample_rate;
    // Frame times count samples, so 96000 at 48000 Hz becomes 2000 ms. A frame without a time
    // leaves the previous position in place.
    if (f->pts != AV_NOPTS_VALUE)
        currentPts_.store(f->pts * 1000 / rate);
    currentDuration_.store(static_cast<std::int64_t>(f->nb_samples) * 1000 / rate);
    const std::int64_t end = currentPts_.load() + currentDuration_.load();
    if (end > highestEnd_.load())
        highestEnd_.store(end);
    // The time in seconds at which this frame ends, from which the callback subtracts what has not
    // been heard yet.
    audioClock_ = f->pts != AV_NOPTS_VALUE
                      ? static_cast<double>(f->pts) / rate + static_cast<double>(f->nb_samples) / rate
                      : std::numeric_limits<double>::quiet_NaN();
    return bufferSize_;
}

// Runs on SDL's audio thread and must fill exactly length bytes. It copies from the current block
// and fetches a new one when that is used up, putting silence where no frame is ready.
void CAudioRender::callback(std::uint8_t* stream, int length)
{
    // Recording: the render thread takes the frames to the encoder output instead of the loudspeaker.
    if (encoding_.load()) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    callbackStart_ = monotonicUs();
    const int requested = length;
    std::uint8_t* const start = stream;
    bool ranShort = false;
    bool playedSound = false;
    // Half the play time of one device buffer: 8192 bytes at 192000 bytes per second last 42666
    // us, so the limit is 21333. It applies to the whole callback, so several waits share it.
    const std::int64_t waitLimitUs =
        targetBytesPerSecond_ > 0 ? static_cast<std::int64_t>(hardwareBufferBytes_) * 1000000 / targetBytesPerSecond_ / 2
                                  : 0;

    while (length > 0) {
        if (bufferIndex_ >= bufferSize_) {
            bool haveFrame = false;
            // Seeking, discarding and a requested fade-out also take samples, so a seek can finish
            // while playback is paused.
            while ((status_.load() == kStatusPlaying || seeking_.load() || discarding_.load() ||
                    fadeOutRequest_.load()) &&
                   !endOfStream_.load()) {
                freeSample(current_);
                Sample* s = nullptr;
                if (input_)
                    input_->TryGet(&s);
                if (!s && input_) {
                    const std::int64_t left = waitLimitUs - (monotonicUs() - callbackStart_);
                    if (left > 0)
                        input_->TryGetFor(&s, std::chrono::microseconds(left));
                }
                if (!s) {
                    discontinuities_.fetch_add(1);
                    ranShort = true;
                    break;
                }
                if (s->discontinuity) {
                    seeking_.store(false);
                    // The old clock belongs to the place before the seek; NaN holds the audible
                    // position until a new frame sets it.
                    audioClock_ = std::numeric_limits<double>::quiet_NaN();
                    delete s;
                    writeLog("[%p] AudioRender Get Seeked!", static_cast<void*>(this));
                    write("%p AudioRender Get Seeked!", static_cast<void*>(this));
                    continue;
                }
                if (s->end) {
                    // An end marker met during a seek comes from before the new position, so it
                    // must not end the stream.
                    if (seeking_.load()) {
                        delete s;
                        continue;
                    }
                    seeking_.store(false);
                    discarding_.store(false);
                    endOfStream_.store(true);
                    delete s;
                    writeLog("[%p] AudioRender Get EndOfStream!", static_cast<void*>(this));
                    write("%p AudioRender Get EndOfStream!", static_cast<void*>(this));
                    break;
                }
                if (discarding_.load() || !s->isFrame) {
                    delete s;
                    continue;
                }
                current_ = s;
                haveFrame = true;
                break;
            }
            if (haveFrame && !seeking_.load()) {
                if (convert(current_) < 0) {
                    haveFrame = false;
                } else {
                    played_.fetch_add(1);
                }
            } else {
                haveFrame = false;
            }
            if (!haveFrame) {
                output_ = nullptr;
                // Silence comes in blocks of about 512 bytes cut to whole sample frames, so the
                // channels stay in step: with 6 channels a frame is 12 bytes and the block 504.
                bufferSize_ = targetFrameBytes_ > 0 ? 512 / targetFrameBytes_ * targetFrameBytes_ : 512;
            }
            bufferIndex_ = 0;
        }
        int n = bufferSize_ - bufferIndex_;
        if (n > length)
            n = length;
        const float volume = volume_.load();
        if (!muted_.load() && output_ && volume == 128.0f) {
            std::memcpy(stream, output_ + bufferIndex_, static_cast<std::size_t>(n));
            playedSound = true;
        } else {
            // SDL_MixAudioFormat adds to what is in the buffer, so it has to be zeroed first.
            std::memset(stream, 0, static_cast<std::size_t>(n));
            if (!muted_.load() && output_) {
                SDL_MixAudioFormat(stream, output_ + bufferIndex_, AUDIO_S16SYS, static_cast<Uint32>(n),
                                   static_cast<int>(volume));
                playedSound = true;
            }
        }
        length -= n;
        stream += n;
        bufferIndex_ += n;
    }
    writeBufferSize_ = bufferSize_ - bufferIndex_;
    // Counts two device buffers plus the unread rest of the block as not heard yet. With a clock
    // of 10 s, 8192-byte buffers, 1024 bytes left and 192000 bytes per second, the result is 9909
    // ms. The position stands still after a shortage, during a seek and at the end.
    if (!std::isnan(audioClock_) && !endOfStream_.load() && !seeking_.load() && !ranShort && targetBytesPerSecond_ > 0)
        lastAudible_.store(static_cast<std::int64_t>(
            (audioClock_ - static_cast<double>(2 * hardwareBufferBytes_ + writeBufferSize_) / targetBytesPerSecond_) *
            1000));
    // Requests wait for a buffer with real sound, since a ramp over silence would be lost.
    // previousStatus_ is the status at the last handled request; together with the current one it
    // selects the ramp.
    if (playedSound && (fadeInRequest_.load() || fadeOutRequest_.load())) {
        const int current = status_.load();
        const int previous = previousStatus_.load();
        if (previous != kStatusPlaying) {
            write("%p CAudioRender %s, %s -> %s", static_cast<void*>(this), "FadeIn", playStatusNameA(previous),
                  playStatusNameA(current));
            fadeIn(start, requested);
        }
        if (current != kStatusPlaying) {
            write("%p CAudioRender %s, %s -> %s", static_cast<void*>(this), "FadeOut", playStatusNameA(previous),
                  playStatusNameA(current));
            fadeOut(start, requested);
        }
        fadeInRequest_.store(false);
        fadeOutRequest_.store(false);
        previousStatus_.store(current);
    }
}

// Stands in for the callback, and returns at once when a device is playing normally so that the
// two do not share the queue. Markers are handled as in the callback, but an empty queue ends the
// call without waiting.
void CAudioRender::TakeDecoded(std::int64_t until)
{
    const bool encoding = encoding_.load();
    if (!input_ || !opened_.load() || (device_ && !encoding))
        return;
    while ((status_.load() == kStatusPlaying || seeking_.load() || discarding_.load()) && !endOfStream_.load()) {
        // A frame taken too early cannot go back to the queue, so held_ keeps it for the next
        // call.
        if (!held_ && (!input_->TryGet(&held_) || !held_))
            break;
        Sample* s = held_;
        if (s->discontinuity) {
            seeking_.store(false);
            freeSample(held_);
            writeLog("[%p] AudioRender Get Seeked!", static_cast<void*>(this));
            continue;
        }
        if (s->end) {
            if (!seeking_.load()) {
                discarding_.store(false);
                endOfStream_.store(true);
                writeLog("[%p] AudioRender Get EndOfStream!", static_cast<void*>(this));
            }
            freeSample(held_);
            continue;
        }
        if (discarding_.load() || seeking_.load() || !s->isFrame || !s->frame) {
            freeSample(held_);
            continue;
        }
        // A frame after the player's time waits for a later frame of the render thread.
        if (s->pts >= until)
            break;
        // From here the sample is deleted or handed on, so held_ must let go of it to avoid a
        // second release.
        held_ = nullptr;
        AVFrame* f = s->frame;
        if (f->pts != AV_NOPTS_VALUE && f->sample_rate > 0) {
            currentPts_.store(f->pts * 1000 / f->sample_rate);
            currentDuration_.store(static_cast<std::int64_t>(f->nb_samples) * 1000 / f->sample_rate);
        }
        const std::int64_t end = currentPts_.load() + currentDuration_.load();
        if (end > highestEnd_.load())
            highestEnd_.store(end);
        // With no device buffer in between, the end of the frame counts as heard straight away.
        lastAudible_.store(end);
        played_.fetch_add(1);
        if (!encoding) {
            delete s;
            continue;
        }
        if (firstSamplePts_ == -1) {
            firstSamplePts_ = currentPts_.load();
            writeLevelLog(2, "CAudioRender First Sample! PTS=%lld", static_cast<long long>(firstSamplePts_));
        }
        // Moves the time to start at the encode offset. If the first sample was at 5000 and the
        // offset is 200, a sample at 5040 gets 240; with a limit of 1000, samples pass while below
        // 1200.
        encodePts_ = s->pts - firstSamplePts_ + encodeOffset_.load();
        if (encodeOutput_ && encodePts_ < encodeOffset_.load() + encodeLimit_.load()) {
            s->pts = encodePts_;
            // The sink owns the sample from here on, so it is neither deleted nor used again.
            encodeOutput_->OnAudioSample(encodeTrack_, s, player_);
        } else {
            delete s;
        }
    }
}

// Builds one padded label and value per line. The text is empty while no queue is set, which
// includes the time after Close.
std::u16string CAudioRender::GetStatusText()
{
    if (!input_)
        return {};
    std::string text;
    char line[256];
    auto add = [&](const char* label, const std::string& value) {
        std::snprintf(line, sizeof line, "%-15s = %s\r\n", label, value.c_str());
        text += line;
    };
    char v[128];
    std::snprintf(v, sizeof v, "%lld", static_cast<long long>(currentPts_.load()));
    add("CurrentPts", v);
    std::snprintf(v, sizeof v, "%d/%d  %lld(ms)", input_->Count(), static_cast<int>(input_->Capacity()),
                  static_cast<long long>(input_->Duration()));
    add("AudioQueue", v);
    std::snprintf(v, sizeof v, "%d/%d", played_.load(), static_cast<int>(input_->PutCount()));
    add("Play/Decode", v);
    add("EndOfStream", endOfStream_.load() ? "true" : "false");
    add("PlayStatus", playStatusNameA(status_.load()));
    add("DropFrameNum", "0");
    add("Discontinuity", std::to_string(discontinuities_.load()));
    add("CurrentVolume", std::to_string(static_cast<int>(volume_.load() * 100 / 128)));
    add("AudioMuted", muted_.load() ? "1" : "0");
    add("CurrentDuraion", std::to_string(currentDuration_.load()));
    add("SeekPos", std::to_string(seekPosition_));
    return toUtf16(text);
}

// ---------------------------------------------------------------------------
// System volume

namespace {

class AlsaMixer final : public IAudioMixer {
public:
    ~AlsaMixer() override { Close(); }
    bool Open() override
    {
        if (snd_mixer_open(&mixer_, 0) < 0)
            return false;
        // The simple mixer needs these steps in this order: attach a card, register the element
        // class, then load the elements. Close undoes a partial open.
        if (snd_mixer_attach(mixer_, "default") < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
            snd_mixer_load(mixer_) < 0) {
            Close();
            return false;
        }
        return true;
    }
    bool FindControl(int kind, long* maximum) override
    {
        static const char* const names[] = {"Master", "PCM", "Synth", "Mic"};
        // A kind outside 0..3 falls back to the master control.
        const char* name = names[(kind >= 0 && kind <= 3) ? kind : 0];
        snd_mixer_selem_id_t* id = nullptr;
        // The id lives on this function's stack and is needed just for the lookup.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        element_ = snd_mixer_find_selem(mixer_, id);
        // The microphone is set through its capture volume, the other lines through playback;
        // SetControl relies on this choice.
        capture_ = kind == 3;
        if (!element_)
            return false;
        long minimum = 0;
        if (capture_ ? snd_mixer_selem_get_capture_volume_range(element_, &minimum, maximum) < 0
                     : snd_mixer_selem_get_playback_volume_range(element_, &minimum, maximum) < 0)
            return false;
        return true;
    }
    bool SetControl(long value) override
    {
        if (!element_)
            return false;
        return (capture_ ? snd_mixer_selem_set_capture_volume_all(element_, value)
                         : snd_mixer_selem_set_playback_volume_all(element_, value)) == 0;
    }
    void Close() override
    {
        if (mixer_)
            snd_mixer_close(mixer_);
        mixer_ = nullptr;
        // The element belongs to the mixer handle and is invalid once that is closed. Clearing
        // both makes a second Close harmless, as from the destructor.
        element_ = nullptr;
    }

private:
    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_elem_t* element_ = nullptr;
    bool capture_ = false;
};

} // namespace

std::unique_ptr<IAudioMixer> createAlsaMixer()
{
    return std::make_unique<AlsaMixer>();
}

CAudioVolume::CAudioVolume(std::unique_ptr<IAudioMixer> mixer)
    : mixer_(std::move(mixer))
{
}

// Opens the mixer for this one change and closes it again, even when the control is not found.
bool CAudioVolume::SetVolume(int kind, int volume)
{
    if (!mixer_ || !mixer_->Open())
        return false;
    long maximum = 0;
    bool ok = mixer_->FindControl(kind, &maximum);
    // Scales the percentage to the control's own range, rounding down: 33 with a maximum of 87
    // gives 28.
    if (ok)
        ok = mixer_->SetControl(static_cast<long>(volume) * maximum / scale_);
    mixer_->Close();
    return ok;
}

} // namespace pellumar
