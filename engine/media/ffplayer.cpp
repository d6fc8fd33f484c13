#include "engine/media/ffplayer.h"

#include "engine/base/strings.h"
#include "engine/exports/fileinfo.h"
#include "engine/media/inputtext.h"
#include "engine/media/ondemandlibs.h"
#include "netvideo/netvideo.h"

#include <cstring>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace pellumar {

namespace {

constexpr int kEnoughPackets = 50;
// A live stream is probed briefly: its data comes in real time, and the
// default probe reads five seconds of it (every second of which the picture
// then starts late). A stream whose parameters are not all found in this time
// (one joined between two key frames, say) is probed again with the defaults.
constexpr std::int64_t kLiveProbeBytes = 2'000'000;
constexpr std::int64_t kLiveProbeUs = 500'000;
constexpr std::int64_t kDefaultProbeBytes = 5'000'000;
// A network video source starts with a key frame that may be large (a
// lossless picture), so its probe is bounded by time more than by size.
constexpr std::int64_t kNdiProbeBytes = 32'000'000;
// Seconds a source's given address has to answer before the source is looked
// up by its name, and how long that look-up may take.
constexpr int kNdiAnswerSeconds = 3;
constexpr int kNdiLookupMs = 3000;

std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Whether every picture and sound stream of the container has what its
// decoder and the outputs need; false when there is neither.
bool streamParametersComplete(const AVFormatContext* container)
{
    bool any = false;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVCodecParameters* p = container->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (container->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                continue;
            if (p->width <= 0 || p->height <= 0 || p->format < 0)
                return false;
            any = true;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0 || p->format < 0)
                return false;
            any = true;
        }
    }
    return any;
}

} // namespace

// ---------------------------------------------------------------------------
// CReader

CReader::CReader() = default;

CReader::~CReader()
{
    Close();
}

void CReader::reset()
{
    if (countedVideo_) {
        countVideoSource(-1);
        countedVideo_ = false;
    }
    abort_.store(false);
    watchStart_.store(0);
    timeout_.store(3);
    inputText_.clear();
    container_ = nullptr;
    videoIndex_.store(-1);
    audioIndex_.store(-1);
    subtitleIndex_.store(-1);
    seekByBytes_ = -1;
    {
        std::lock_guard lock(seekMutex_);
        seekRequest_ = false;
        seekTarget_ = 0;
        seekFlags_ = 0;
    }
    endOfInput_.store(false);
    loopCount_.store(1);
    live_ = false;
    maxBufferedBytes_ = 10485760;
    switchRequest_.store(false);
    switchIndex_.store(-1);
}

int CReader::interruptCallback(void* opaque)
{
    auto* self = static_cast<CReader*>(opaque);
    if (self->abort_.load())
        return 1;
    const std::int64_t start = self->watchStart_.load();
    if (start > 0 && nowSeconds() - start >= self->timeout_.load())
        return 1;
    return 0;
}

bool CReader::Open(const std::string& text)
{
    // Counted from the start: the decoders of streams opened side by side
    // share the cores out by the count of all of them.
    if (videoDecoder_ && !countedVideo_) {
        countVideoSource(1);
        countedVideo_ = true;
    }
    inputText_ = redactInput(text.substr(0, kMaxPathBytes));
    if (text.size() > kMaxPathBytes) {
        writeLog("file open failed!!! (%s): input text too long (%zu bytes)", inputText_.c_str(), text.size());
        return false;
    }
    const auto colon = text.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : text.substr(0, colon);

    std::string target = text;
    const AVInputFormat* format = nullptr;
    AVDictionary* options = nullptr;
    std::string whitelist;
    enum class Kind { Other, Device, Decklink, Ndi } kind = Kind::Other;
    std::string ndiName;

    if (prefix == "NDI") {
        // A network video source: its sender's MPEG-TS on a TCP connection,
        // at the given address or, without one, where its name is announced.
        kind = Kind::Ndi;
        const NdiText n = parseNdiText(text);
        ndiName = n.name;
        target = ndiStreamUrl(n.address);
        if (target.empty() && !n.address.empty())
            writeLog("%s: the address is no host:port; the source is looked up by its name", inputText_.c_str());
        if (target.empty())
            target = lookUpNdiSource(ndiName, {});
        if (target.empty()) {
            writeLog("file open failed!!! (%s): no address for the source", inputText_.c_str());
            return false;
        }
        format = av_find_input_format("mpegts");
        whitelist = "tcp";
    }
    if (prefix == "DECKLINK") {
        writeLog("file open failed!!! (%s): no DeckLink capture device", inputText_.c_str());
        return false;
    }
    if (prefix == "DEVICE") {
        kind = Kind::Device;
        registerDeviceFormats();
        const DeviceText d = parseDeviceText(text, "DEVICE:");
        watchStart_.store(nowSeconds());
        timeout_.store(1);
        if (deviceInputMapping() == DeviceInputMapping::LavfiTestSource) {
            format = av_find_input_format("lavfi");
            target = d.name;
        } else {
            format = av_find_input_format("video4linux2");
            target = v4l2DevicePath(d.name);
            if (!d.videoSize.empty())
                av_dict_set(&options, "video_size", d.videoSize.c_str(), 0);
            if (!d.pixelFormat.empty())
                av_dict_set(&options, "pixel_format", d.pixelFormat.c_str(), 0);
            if (!d.frameRate.empty())
                av_dict_set(&options, "framerate", d.frameRate.c_str(), 0);
            whitelist = "file";
        }
        if (!format || (target.empty() && deviceInputMapping() == DeviceInputMapping::V4l2)) {
            writeLog("file open failed!!! (%s): no such capture device", inputText_.c_str());
            av_dict_free(&options);
            return false;
        }
    } else if (kind == Kind::Other) {
        whitelist = protocolWhitelist(text);
        if (whitelist.empty()) {
            writeLog("file open failed!!! (%s): input kind not supported", inputText_.c_str());
            return false;
        }
        // A FIFO or a device named as a file would block the open without end.
        if (isLocalPath(text)) {
            if (const std::string problem = localFileProblem(text); !problem.empty()) {
                writeLog("file open failed!!! (%s): %s", inputText_.c_str(), problem.c_str());
                return false;
            }
        }
    }

    if (kind == Kind::Device) {
        av_dict_set(&options, "rw_timeout", "10000000", 0);
    } else if (kind == Kind::Ndi) {
        av_dict_set(&options, "rw_timeout", "10000000", 0);
        live_ = true;
    } else if (startsWith(target, "rtsp:")) {
        av_dict_set(&options, "timeout", "3000000", 0);
        watchStart_.store(nowSeconds());
        timeout_.store(10);
        live_ = true;
    } else if (startsWith(target, "rtmp:") || startsWith(target, "rtmps:") || startsWith(target, "rtp:") ||
               startsWith(target, "tcp:") || startsWith(target, "udp:")) {
        av_dict_set(&options, "rw_timeout", "10000000", 0);
        watchStart_.store(nowSeconds());
        timeout_.store(10);
        live_ = true;
    } else if (startsWith(target, "http:") || startsWith(target, "https:")) {
        av_dict_set(&options, "timeout", "10000000", 0);
        av_dict_set(&options, "rw_timeout", "10000000", 0);
        av_dict_set(&options, "fpsprobesize", "0", 0);
        watchStart_.store(nowSeconds());
        timeout_.store(10);
    } else {
        av_dict_set(&options, "rw_timeout", "3000000", 0);
        watchStart_.store(nowSeconds());
        timeout_.store(10);
    }
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    av_dict_set(&options, "ignore_editlist", "1", 0);
    if (!whitelist.empty())
        av_dict_set(&options, "protocol_whitelist", whitelist.c_str(), 0);

    AVDictionary* retryOptions = nullptr;
    if (kind == Kind::Ndi)
        av_dict_copy(&retryOptions, options, 0);
    const int containerFlags = kind == Kind::Device ? AVFMT_FLAG_NONBLOCK : 0;
    int ret = openAndProbe(target, format, options, kind == Kind::Ndi, containerFlags);
    if (ret < 0 && kind == Kind::Ndi) {
        // The given address did not answer, or what answered there is no
        // source (another program took the port): where is the source
        // announced now?
        writeLog("%s: no source answers at the address", inputText_.c_str());
        const std::string found = lookUpNdiSource(ndiName, target);
        if (!found.empty()) {
            target = found;
            ret = openAndProbe(target, format, retryOptions, true, 0);
        }
    }
    av_dict_free(&retryOptions);
    if (ret < 0)
        return false;
    // A network video source has no length, and asking another reader would
    // open a second connection to its sender.
    if (kind != Kind::Ndi && (container_->duration == AV_NOPTS_VALUE || container_->duration <= 0)) {
        const std::int64_t ms = mediaInfoDuration(target);
        if (ms > 0)
            container_->duration = ms * 1000;
    }
    if (container_->bit_rate > 0) {
        const std::int64_t tenSeconds = container_->bit_rate / 8 * 10;
        maxBufferedBytes_ = tenSeconds >= 2097151 ? tenSeconds : 2097152;
    }
    if (container_->pb)
        container_->pb->eof_reached = 0;
    if (seekByBytes_ < 0)
        seekByBytes_ = (container_->iformat->flags & AVFMT_TS_DISCONT) && std::strcmp(container_->iformat->name, "ogg") != 0
                           ? 1
                           : 0;
    for (unsigned i = 0; i < container_->nb_streams; ++i)
        container_->streams[i]->discard = AVDISCARD_ALL;

    const int bestVideo = av_find_best_stream(container_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (bestVideo >= 0 && !(container_->streams[bestVideo]->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        videoDecoder_ && videoDecoder_->Open(container_, bestVideo, &wake_)) {
        videoIndex_.store(bestVideo);
        videoDecoder_->SetLive(live_);
    }

    int audio = -1;
    for (unsigned i = 0; i < container_->nb_streams; ++i) {
        AVStream* s = container_->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVDictionaryEntry* lang = av_dict_get(s->metadata, "language", nullptr, 0);
        if (lang && std::strncmp(lang->value, "chi", 3) == 0) {
            audio = static_cast<int>(i);
            break;
        }
        if (audio < 0)
            audio = static_cast<int>(i);
    }
    if (audio >= 0 && audioDecoder_ && audioDecoder_->Open(container_, audio, nullptr))
        audioIndex_.store(audio);

    if (subtitlePackets_) {
        const int subtitle = chooseSubtitleStream();
        if (subtitle >= 0) {
            container_->streams[subtitle]->discard = AVDISCARD_DEFAULT;
            subtitleIndex_.store(subtitle);
        }
    }

    if (videoIndex_.load() < 0 && countedVideo_) {
        countVideoSource(-1);
        countedVideo_ = false;
    }
    if (videoIndex_.load() < 0 && audioIndex_.load() < 0) {
        writeLog("file open failed!!! (%s)", inputText_.c_str());
        return false;
    }
    return true;
}

int CReader::chooseSubtitleStream() const
{
    const int video = videoIndex_.load();
    if (video < 0)
        return -1;
    const int audio = audioIndex_.load();
    const int subtitle =
        av_find_best_stream(container_, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video, nullptr, 0);
    return subtitle >= 0 ? subtitle : -1;
}

bool CReader::allocateContainer(AVDictionary*& options)
{
    container_ = avformat_alloc_context();
    if (!container_) {
        av_dict_free(&options);
        return false;
    }
    container_->interrupt_callback.callback = &CReader::interruptCallback;
    container_->interrupt_callback.opaque = this;
    return true;
}

int CReader::openAndProbe(const std::string& target, const AVInputFormat* format, AVDictionary*& options,
                          bool networkSource, int containerFlags)
{
    // FFmpeg frees what a probe keeps of each stream when the probe returns,
    // so a second probe of the same input would read freed state: a live
    // input whose short probe left its parameters incomplete is opened again
    // and probed once more with the default limits.
    AVDictionary* again = nullptr;
    if (live_)
        av_dict_copy(&again, options, 0);
    int ret = 0;
    for (int pass = 0; pass < 2; ++pass) {
        AVDictionary*& passOptions = pass == 0 ? options : again;
        const bool shortProbe = live_ && pass == 0;
        if (!allocateContainer(passOptions)) {
            ret = AVERROR(ENOMEM);
            break;
        }
        container_->flags |= containerFlags;
        if (networkSource) {
            // A sender that does not answer within a few seconds is looked up by name.
            watchStart_.store(nowSeconds());
            timeout_.store(kNdiAnswerSeconds);
        } else if (pass > 0) {
            watchStart_.store(nowSeconds());
        }
        ret = avformat_open_input(&container_, target.c_str(), format, &passOptions);
        av_dict_free(&passOptions);
        if (ret < 0) {
            logAvError(ret);
            writeLog("file open failed!!! (%s)", inputText_.c_str());
            container_ = nullptr;
            break;
        }
        av_format_inject_global_side_data(container_);
        if (networkSource) {
            // A sender starts every receiver with its stream at once: an
            // answer that brought no byte in the open's time is something else.
            if (container_->pb && container_->pb->bytes_read == 0) {
                writeLog("%s: %s answers but sends nothing", inputText_.c_str(), target.c_str());
                ret = AVERROR(ETIMEDOUT);
                avformat_close_input(&container_);
                container_ = nullptr;
                break;
            }
            // From here on the source is read like any live stream.
            timeout_.store(10);
            watchStart_.store(nowSeconds());
        }
        if (live_) {
            container_->probesize = networkSource ? kNdiProbeBytes : shortProbe ? kLiveProbeBytes : kDefaultProbeBytes;
            container_->max_analyze_duration = shortProbe ? kLiveProbeUs : 0;
        }
        ret = avformat_find_stream_info(container_, nullptr);
        if (ret >= 0 && shortProbe && !streamParametersComplete(container_)) {
            writeLog("%s: stream parameters not complete after a short probe; opened again and probed on",
                     inputText_.c_str());
            avformat_close_input(&container_);
            container_ = nullptr;
            continue;
        }
        break;
    }
    av_dict_free(&again);
    watchStart_.store(0);
    if (ret >= 0 && !container_)
        ret = AVERROR(EIO);
    // A network video source is a picture: an answer without one is no source.
    if (ret >= 0 && networkSource && av_find_best_stream(container_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0)
        ret = AVERROR_STREAM_NOT_FOUND;
    if (ret < 0 && container_) {
        logAvError(ret);
        avformat_close_input(&container_);
        container_ = nullptr;
    }
    return ret;
}

std::string CReader::lookUpNdiSource(const std::string& name, const std::string& failedUrl)
{
    if (name.empty() || abort_.load())
        return {};
    const std::string url = ndiStreamUrl(netvideo::resolveSource(name, kNdiLookupMs));
    if (url.empty())
        writeLog("%s: no source of this name answers on the network", inputText_.c_str());
    else if (url == failedUrl)
        return {};
    return url;
}

bool CReader::withoutTimestamps() const
{
    if (!container_ || !container_->iformat)
        return false;
    if (container_->iformat->flags & AVFMT_NOTIMESTAMPS)
        return true;
    // A raw elementary stream: neither a start time nor a duration.
    return container_->start_time == AV_NOPTS_VALUE && container_->duration <= 0;
}

int CReader::seekContainer(std::int64_t target, int flags)
{
    int ret = avformat_seek_file(container_, -1, INT64_MIN, target, INT64_MAX, flags);
    // Where no time can be found, the input starts over; the decoders drop
    // what lies before the target.
    if (ret < 0 && !(flags & AVSEEK_FLAG_BYTE))
        ret = avformat_seek_file(container_, -1, INT64_MIN, 0, INT64_MAX, flags | AVSEEK_FLAG_BYTE);
    if (ret >= 0 && container_->pb)
        container_->pb->eof_reached = 0;
    return ret;
}

void CReader::StartReading()
{
    if ((videoIndex_.load() >= 0 || audioIndex_.load() >= 0) && !IsRunning())
        Start("Reader");
}

void CReader::Seek(std::int64_t ms)
{
    if (!container_)
        return;
    std::lock_guard lock(seekMutex_);
    // A request that the reader has not taken yet is replaced: the latest wins.
    std::int64_t target = 0;
    int flags = seekFlags_;
    const std::int64_t durationMs = container_->duration > 0 ? container_->duration / 1000 : 0;
    const std::int64_t size = seekByBytes_ > 0 && container_->pb ? avio_size(container_->pb) : -1;
    if (withoutTimestamps()) {
        // Nothing to find a time in: start over, the decoders drop what lies before ms.
        target = 0;
        flags |= AVSEEK_FLAG_BYTE;
    } else if (seekByBytes_ > 0 && durationMs > 0 && size > 0) {
        target = static_cast<std::int64_t>(static_cast<double>(ms) / static_cast<double>(durationMs) *
                                           static_cast<double>(size));
        flags |= AVSEEK_FLAG_BYTE;
    } else {
        // Also without a known duration (an input written to a pipe): there is
        // no proportion to seek by, but the demuxer finds the time itself.
        target = ms * 1000 + (container_->start_time != AV_NOPTS_VALUE ? container_->start_time : 0);
        flags &= ~AVSEEK_FLAG_BYTE;
    }
    seekTarget_ = target;
    seekFlags_ = flags;
    seekRequest_ = true;
    wake_.Signal();
}

int CReader::SwitchAudioStream(int index)
{
    if (!container_ || index < 0 || index >= static_cast<int>(container_->nb_streams) ||
        container_->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return -1;
    if (index != audioIndex_.load()) {
        switchIndex_.store(index);
        switchRequest_.store(true);
        wake_.Signal();
    }
    return 0;
}

void CReader::DetachVideoDecoder()
{
    if (videoDecoder_)
        videoDecoder_->Close();
    videoDecoder_ = nullptr;
    videoIndex_.store(-1);
    if (countedVideo_) {
        countVideoSource(-1);
        countedVideo_ = false;
    }
}

void CReader::DetachAudioDecoder()
{
    if (audioDecoder_)
        audioDecoder_->Close();
    audioDecoder_ = nullptr;
    audioIndex_.store(-1);
}

void CReader::SetQueues(Queue* video, Queue* audio)
{
    for (Queue* q : {videoPackets_, audioPackets_})
        if (q)
            q->SetTakeWake(nullptr);
    videoPackets_ = video;
    audioPackets_ = audio;
    for (Queue* q : {videoPackets_, audioPackets_})
        if (q)
            q->SetTakeWake(&wake_);
}

void CReader::Close()
{
    abort_.store(true);
    wake_.Signal();
    // Wake a reader blocked in a full packet queue.
    if (videoDecoder_)
        videoDecoder_->GetInputQueue()->Abort();
    if (audioDecoder_)
        audioDecoder_->GetInputQueue()->Abort();
    // And the owner's subtitle decoder waiting for packets.
    if (subtitlePackets_)
        subtitlePackets_->Abort();
    Wait();
    if (videoDecoder_)
        videoDecoder_->Close();
    if (audioDecoder_)
        audioDecoder_->Close();
    videoDecoder_ = nullptr;
    audioDecoder_ = nullptr;
    SetQueues(nullptr, nullptr);
    if (container_)
        avformat_close_input(&container_);
    reset();
}

std::int64_t CReader::DurationUs() const
{
    return container_ && container_->duration != AV_NOPTS_VALUE ? container_->duration : 0;
}

bool CReader::streamHasEnough(int index, Queue* queue) const
{
    if (index < 0 || !queue || queue->IsAborted())
        return true;
    if (container_ && (container_->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return true;
    return queue->Count() > kEnoughPackets;
}

bool CReader::HasEnoughData() const
{
    return streamHasEnough(audioIndex_.load(), audioPackets_) && streamHasEnough(videoIndex_.load(), videoPackets_);
}

void CReader::putToAll(Sample* (*make)(std::int64_t, int), std::int64_t value)
{
    if (audioPackets_ && audioIndex_.load() >= 0)
        audioPackets_->Put(make(value, kSampleAudio));
    if (videoPackets_ && videoIndex_.load() >= 0)
        videoPackets_->Put(make(value, kSampleVideo));
    if (subtitlePackets_ && subtitleIndex_.load() >= 0)
        subtitlePackets_->Put(make(value, kSampleSubtitle));
}

int CReader::ThreadProc()
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return -1;
    auto endMarker = [](std::int64_t code, int) { return Sample::endMarker(static_cast<int>(code), true); };
    auto loopMarker = [](std::int64_t pos, int) { return Sample::loopMarker(pos); };

    while (!abort_.load()) {
        if (switchRequest_.load()) {
            const int index = switchIndex_.load();
            const int old = audioIndex_.load();
            if (old >= 0)
                container_->streams[old]->discard = AVDISCARD_ALL;
            audioIndex_.store(index);
            container_->streams[index]->discard = AVDISCARD_DEFAULT;
            switchRequest_.store(false);
            if (audioPackets_) {
                Sample* s = Sample::marker();
                s->streamChange = true;
                s->newStreamIndex = index;
                audioPackets_->Put(s);
            }
        }
        bool seek = false;
        std::int64_t target = 0;
        int flags = 0;
        {
            std::lock_guard lock(seekMutex_);
            seek = seekRequest_;
            seekRequest_ = false;
            target = seekTarget_;
            flags = seekFlags_;
        }
        if (seek) {
            const int ret = seekContainer(target, flags);
            if (ret < 0)
                av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", inputText_.c_str());
            if (audioPackets_ && audioIndex_.load() >= 0) {
                audioPackets_->Flush();
                audioPackets_->Put(Sample::seekMarker(target));
            }
            if (videoPackets_ && videoIndex_.load() >= 0) {
                videoPackets_->Flush();
                videoPackets_->Put(Sample::seekMarker(target));
            }
            if (subtitlePackets_ && subtitleIndex_.load() >= 0) {
                subtitlePackets_->Flush();
                subtitlePackets_->Put(Sample::seekMarker(target));
            }
            endOfInput_.store(false);
        }
        const std::uint64_t buffered = (videoPackets_ ? videoPackets_->Bytes() : 0) +
                                       (audioPackets_ ? audioPackets_->Bytes() : 0);
        // A live source is read as its data comes: held back, the data would
        // wait in the connection, out of sight of the decoder that catches up.
        if (static_cast<std::int64_t>(buffered) > maxBufferedBytes_ || (!live_ && HasEnoughData())) {
            // Woken as soon as a decoder takes a packet or its queue starts
            // again (or by a seek, a stream switch, a loop count or the close):
            // a paused player's reader sleeps until then.
            wake_.Wait();
            continue;
        }
        watchStart_.store(nowSeconds());
        const int ret = av_read_frame(container_, packet);
        watchStart_.store(0);
        if (ret < 0) {
            // An I/O context that failed (time-out, lost connection) is an error end, not a normal one.
            const bool ioError = container_->pb && container_->pb->error;
            // The flag is read, not avio_feof(): that one reads again and would
            // block a stalled connection for another whole time-out.
            const bool ioEof = !ioError && container_->pb && container_->pb->eof_reached;
            if ((ret == AVERROR_EOF || ioEof || ret == AVERROR(EIO)) && !endOfInput_.load()) {
                putToAll(endMarker, ret == AVERROR(EIO) ? AVERROR(EIO) : 0);
                endOfInput_.store(true);
            }
            if (endOfInput_.load() && loopCount_.load() != 1) {
                const int count = loopCount_.load();
                if (count > 1)
                    loopCount_.store(count - 1);
                int flags = 0;
                {
                    std::lock_guard lock(seekMutex_);
                    flags = seekFlags_;
                }
                if (withoutTimestamps())
                    flags |= AVSEEK_FLAG_BYTE;
                if (seekContainer(0, flags) < 0) {
                    // An input that cannot go back to its start ends here
                    // instead of ending again and again.
                    av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", inputText_.c_str());
                    loopCount_.store(1);
                    wake_.WaitFor(10);
                    continue;
                }
                putToAll(loopMarker, 0);
                endOfInput_.store(false);
                continue;
            }
            if (container_->pb && container_->pb->error) {
                if (!endOfInput_.load()) {
                    putToAll(endMarker, ret);
                    endOfInput_.store(true);
                }
                break;
            }
            // A file read to its end sleeps until a seek or a new loop count;
            // a live source looks again soon, its data may come any time.
            if (endOfInput_.load() && !live_)
                wake_.Wait();
            else
                wake_.WaitFor(10);
            continue;
        }
        endOfInput_.store(false);
        if (packet->stream_index == videoIndex_.load() && videoPackets_) {
            if (live_ && videoDecoder_)
                videoDecoder_->NoteLivePacket(packet);
            videoPackets_->Put(Sample::fromPacket(packet, kSampleVideo));
        } else if (packet->stream_index == audioIndex_.load() && audioPackets_) {
            audioPackets_->Put(Sample::fromPacket(packet, kSampleAudio));
        } else if (packet->stream_index == subtitleIndex_.load() && subtitlePackets_) {
            subtitlePackets_->Put(Sample::fromPacket(packet, kSampleSubtitle));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return 0;
}

// ---------------------------------------------------------------------------
// FFPlayer

FFPlayer::FFPlayer()
{
    trace(this, "FFPlayer::FFPlayer");
}

FFPlayer::~FFPlayer()
{
    trace(this, "FFPlayer::~FFPlayer");
    Close();
}

bool FFPlayer::Open(const char16_t* text)
{
    checkOwnerThread(ownerThreadA_);
    trace(this, "FFPlayer::Open");
    inputText_ = text ? std::u16string(text) : std::u16string();
    videoDecoder_.SetHardwareDecoding(hardwareDecoding_);
    reader_.AttachVideoDecoder(&videoDecoder_);
    videoOutput_.Create("VideoRenderInput", 3);
    // A picture decoded while the render loop rests (a paused player's seek)
    // is shown at once.
    videoOutput_.SetWakesRenderLoops(true);
    videoDecoder_.SetOutputQueue(&videoOutput_);
    reader_.AttachAudioDecoder(&audioDecoder_);
    audioOutput_.Create("AudioRenderInput", 200);
    audioDecoder_.SetOutputQueue(&audioOutput_);
    reader_.SetQueues(videoDecoder_.GetInputQueue(), audioDecoder_.GetInputQueue());
    if (subtitlesWanted_) {
        subtitlePackets_.Create("SubtitleDecoderInput", kPacketQueueCapacity);
        subtitlePackets_.Flush();
        subtitlePackets_.Start();
    }
    reader_.SetSubtitleQueue(subtitlesWanted_ ? &subtitlePackets_ : nullptr);
    const bool ok = reader_.Open(toUtf8(inputText_));
    if (!ok)
        reader_.Close();
    opened_.store(ok);
    return ok;
}

CBaseInputSource* FFPlayer::Clone()
{
    trace(this, "FFPlayer::Clone");
    auto* copy = new FFPlayer;
    if (!copy->Open(inputText_.c_str())) {
        copy->Close();
        copy->Release();
        return nullptr;
    }
    copy->SetCallback(callback_);
    copy->SetPlayProperty(&playProperty_);
    return copy;
}

void FFPlayer::Abort()
{
    trace(this, "FFPlayer::Abort");
    reader_.SetAbort();
}

void FFPlayer::Close()
{
    checkOwnerThread(ownerThreadA_);
    trace(this, "FFPlayer::Close");
    opened_.store(false);
    status_.store(kStatusClosing);
    reader_.Close();
    status_.store(kStatusClosed);
}

void FFPlayer::Play()
{
    checkOwnerThread(ownerThreadB_);
    trace(this, "FFPlayer::Play");
    if (!opened_.load())
        return;
    status_.store(kStatusPlaying);
    videoDecoder_.Play();
    audioDecoder_.Play();
    reader_.StartReading();
}

void FFPlayer::Pause()
{
    checkOwnerThread(ownerThreadB_);
    trace(this, "FFPlayer::Pause");
    if (!opened_.load())
        return;
    status_.store(kStatusPaused);
    videoDecoder_.Pause();
    audioDecoder_.Pause();
    reader_.StartReading();
}

void FFPlayer::Seek(std::int64_t ms)
{
    checkOwnerThread(ownerThreadB_);
    trace(this, "FFPlayer::Seek");
    if (!opened_.load())
        return;
    seekPending_.store(true);
    seekTarget_.store(ms);
    videoDecoder_.Seek(ms);
    audioDecoder_.Seek(ms);
    reader_.Seek(ms);
}

std::int64_t FFPlayer::GetCurrentPosition()
{
    trace(this, "FFPlayer::GetCurrentPosition");
    if (!opened_.load())
        return 0;
    if (videoDecoder_.IsOpened())
        return videoDecoder_.GetPosition();
    if (audioDecoder_.IsOpened())
        return audioDecoder_.GetPosition();
    return 0;
}

std::int64_t FFPlayer::GetDuration()
{
    if (!opened_.load())
        return 0;
    return reader_.DurationUs() * 1000 / 1000000;
}

std::int32_t FFPlayer::GetSourceType()
{
    return sourceTypeOf(toUtf8(inputText_), GetDuration());
}

void FFPlayer::GetBufferedBytes(int* video, int* audio)
{
    if (video)
        *video = static_cast<int>(videoDecoder_.GetInputQueue()->Bytes());
    if (audio)
        *audio = static_cast<int>(audioDecoder_.GetInputQueue()->Bytes());
}

bool FFPlayer::HasEnoughData()
{
    return reader_.HasEnoughData();
}

Queue* FFPlayer::GetVideoOutput()
{
    return opened_.load() && videoDecoder_.IsOpened() ? &videoOutput_ : nullptr;
}

Queue* FFPlayer::GetSubtitlePackets()
{
    return opened_.load() && reader_.subtitleStreamIndex() >= 0 ? &subtitlePackets_ : nullptr;
}

Queue* FFPlayer::GetAudioOutput()
{
    return opened_.load() && audioDecoder_.IsOpened() ? &audioOutput_ : nullptr;
}

bool FFPlayer::GetVideoInfo(int* width, int* height, float* sampleAspect, int* extra)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    const int index = reader_.videoStreamIndex();
    AVFormatContext* c = reader_.container();
    if (!c || index < 0)
        return false;
    AVStream* s = c->streams[index];
    if (width)
        *width = s->codecpar->width;
    if (height)
        *height = s->codecpar->height;
    if (sampleAspect)
        *sampleAspect = guessSampleAspect(s);
    return true;
}

bool FFPlayer::GetAudioInfo(int* channelLayout, int* channels, int* sampleRate)
{
    const int index = reader_.audioStreamIndex();
    AVFormatContext* c = reader_.container();
    if (!c || index < 0)
        return false;
    const AVCodecParameters* p = c->streams[index]->codecpar;
    if (channelLayout)
        *channelLayout = p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                             ? static_cast<int>(p->ch_layout.u.mask & 0xFFFFFFFFu)
                             : 0;
    if (channels)
        *channels = p->ch_layout.nb_channels;
    if (sampleRate)
        *sampleRate = p->sample_rate;
    return true;
}

bool FFPlayer::GetFileInfo(FILE_INFO* info)
{
    trace(this, "FFPlayer::GetFileInfo");
    AVFormatContext* c = reader_.container();
    return c && info && fillFileInfo(c, info);
}

void FFPlayer::SetPlayProperty(const PLAY_PROPERTY* property)
{
    trace(this, "FFPlayer::SetPlayProperty");
    if (property)
        playProperty_ = *property;
}

void FFPlayer::EnableStream(bool video, bool audio)
{
    trace(this, "FFPlayer::EnableStream");
    if (!opened_.load())
        return;
    if (!video)
        reader_.DetachVideoDecoder();
    if (!audio)
        reader_.DetachAudioDecoder();
}

bool FFPlayer::IsStarving()
{
    if (reader_.IsEndOfInput())
        return false;
    const std::uint64_t v = reader_.videoPackets() ? reader_.videoPackets()->Bytes() : 0;
    const std::uint64_t a = reader_.audioPackets() ? reader_.audioPackets()->Bytes() : 0;
    return v == 0 && a == 0;
}

int FFPlayer::SetStream(int videoIndex, int audioIndex)
{
    reader_.SwitchAudioStream(audioIndex);
    return 0;
}

int FFPlayer::GetStream(int* videoIndex, int* audioIndex)
{
    if (videoIndex)
        *videoIndex = 0;
    if (audioIndex)
        *audioIndex = reader_.audioStreamIndex();
    return 0;
}

} // namespace pellumar
