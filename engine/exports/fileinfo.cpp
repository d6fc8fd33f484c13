/*
 * Probes a local media file with FFmpeg and fills a fixed-layout record with its names, duration
 * and audio and video streams. The path is checked first, then a shared job goes to a detached
 * thread while the caller waits for it until a deadline. The job's mutex settles who owns the
 * strings found: the caller when the job was done in time, the thread when the caller gave up
 * first. The media-information library is asked only for a duration the container does not give.
 * Records are appended to rather than reset, so they must arrive zero-filled.
 */
#include "engine/exports/fileinfo.h"

#include "engine/base/log.h"
#include "engine/media/inputtext.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

// The media-information library's C interface (wide-text form).
extern "C" {
// Declared by hand, so these signatures must match the linked library; with C linkage the linker
// does not notice a mismatch.
void* MediaInfo_New();
void MediaInfo_Delete(void* handle);
std::size_t MediaInfo_Open(void* handle, const wchar_t* file);
void MediaInfo_Close(void* handle);
const wchar_t* MediaInfo_Get(void* handle, int streamKind, std::size_t streamNumber, const wchar_t* parameter,
                             int infoKind, int searchKind);
}

namespace pellumar {

namespace {

// Together these ask for the text value of a video stream's parameter, looked up by the
// parameter's name.
constexpr int kMediaInfoStreamVideo = 1;
constexpr int kMediaInfoText = 1;
constexpr int kMediaInfoName = 0;

// Builds text with one wchar_t per code point, which relies on wchar_t being 32 bits wide, as on
// Linux.
std::wstring toWide(const std::string& utf8)
{
    const std::u16string u16 = toUtf16(utf8);
    std::wstring out;
    for (std::size_t i = 0; i < u16.size(); ++i) {
        char32_t c = u16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size()) {
            // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra increment then skips the second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// The reverse of toWide; a null pointer gives an empty string.
std::string fromWide(const wchar_t* text)
{
    std::u16string u16;
    for (; text && *text; ++text) {
        char32_t c = static_cast<char32_t>(*text);
        if (c >= 0x10000) {
            // Splits a code point above 0xFFFF: 0x1F600 leaves 0xF600, whose upper bits give
            // 0xD83D and lower ten bits 0xDE00.
            c -= 0x10000;
            u16 += static_cast<char16_t>(0xD800 + (c >> 10));
            u16 += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            u16 += static_cast<char16_t>(c);
        }
    }
    return toUtf8(u16);
}

// Returns a handle only for a file the library opened. After a failed open the handle is deleted
// here, so a null result leaves the caller nothing to release.
void* mediaInfoOpen(const std::string& utf8Path)
{
    void* handle = MediaInfo_New();
    if (!handle)
        return nullptr;
    const std::wstring wide = toWide(utf8Path);
    if (MediaInfo_Open(handle, wide.c_str()) == 1)
        return handle;
    MediaInfo_Delete(handle);
    return nullptr;
}

// Accepts null, so mediaInfoDuration can call it whether or not the open succeeded.
void mediaInfoClose(void* handle)
{
    if (!handle)
        return;
    MediaInfo_Close(handle);
    MediaInfo_Delete(handle);
}

// Clearing the pointer keeps a second cleanup of the same record from releasing the string twice.
void freeString(BSTR& s)
{
    PellumarFreeString(s);
    s = nullptr;
}

} // namespace

std::int32_t mediaInfoDuration(const std::string& utf8Path)
{
    void* handle = mediaInfoOpen(utf8Path);
    std::string text;
    if (handle) {
        const wchar_t* value =
            MediaInfo_Get(handle, kMediaInfoStreamVideo, 0, L"Duration", kMediaInfoText, kMediaInfoName);
        // The text belongs to the library, so it is copied before the handle is closed.
        text = fromWide(value);
    }
    mediaInfoClose(handle);
    if (text.empty())
        return 0;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Text without leading digits, and values that do not fit 32 bits (above 2147483647 ms, about
    // 24.8 days), count as unknown. Anything after the digits is ignored: "5000.4" gives 5000.
    if (end == text.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(v);
}

// Width to height ratio of one pixel. FFmpeg's guess wins; a zero numerator means it had none.
// Next come the stream's own ratio, if it differs from the codec's, and the codec's; with none of
// them pixels count as square. A ratio of 16:15 gives about 1.067.
float guessSampleAspect(AVStream* stream)
{
    const AVRational guess = av_guess_sample_aspect_ratio(nullptr, stream, nullptr);
    if (guess.num != 0)
        return static_cast<float>(guess.num) / static_cast<float>(guess.den);
    const AVRational own = stream->sample_aspect_ratio;
    const AVRational codec = stream->codecpar->sample_aspect_ratio;
    if (own.num != 0 && av_cmp_q(own, codec) != 0 && own.den != 0)
        return static_cast<float>(own.num) / static_cast<float>(own.den);
    if (codec.num != 0 && codec.den != 0)
        return static_cast<float>(codec.num) / static_cast<float>(codec.den);
    return 1.0f;
}

// Appends at videoCount and audioCount, so both must be zero on entry. On failure the strings and
// streams stored so far stay in the record, and the caller has to free them.
bool fillFileInfo(AVFormatContext* container, FILE_INFO* out)
{
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    if (!ctx) {
        writeLog("Error: avcodec_alloc_context3");
        return false;
    }
    out->durationMs = 0;
    // FFmpeg counts the container's duration in microseconds: 90500000 becomes 90500 ms.
    if (container->duration != AV_NOPTS_VALUE)
        out->durationMs = container->duration / 1000;
    else
        out->durationMs = mediaInfoDuration(container->url ? container->url : "");
    out->formatName = allocStringUtf8(container->iformat && container->iformat->long_name ? container->iformat->long_name : "");
    out->fileName = allocStringUtf8(container->url ? container->url : "");

    bool ok = true;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        AVStream* stream = container->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        // One context serves all streams in turn; each call overwrites the codec parameters of the
        // stream before.
        const int ret = avcodec_parameters_to_context(ctx, stream->codecpar);
        if (ret < 0) {
            logAvError(ret);
            ok = false;
            break;
        }
        ctx->pkt_timebase = stream->time_base;
        const AVCodec* codec = avcodec_find_decoder(ctx->codec_id);
        // A missing decoder ends the whole probe with false. The test comes before the
        // attached-picture check, so it applies to cover pictures too.
        if (!codec) {
            writeLog("Error: avcodec_find_decoder");
            ok = false;
            break;
        }
        if (type == AVMEDIA_TYPE_VIDEO) {
            // Cover pictures are not listed as video, and streams beyond the 16 slots are passed
            // over without an error.
            if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || out->videoCount >= kMaxInfoStreams)
                continue;
            VIDEO_STREAM_INFO& v = out->video[out->videoCount];
            // The index within the container, not within this array: a first video stream that
            // follows one audio stream gets slot 0 and index 1.
            v.streamIndex = static_cast<std::int32_t>(i);
            v.sampleAspect = guessSampleAspect(stream);
            // Dividing as doubles keeps the fraction: 30000/1001 gives about 29.97.
            v.frameRate = static_cast<float>(static_cast<double>(stream->avg_frame_rate.num) /
                                             static_cast<double>(stream->avg_frame_rate.den));
            v.width = stream->codecpar->width;
            v.height = stream->codecpar->height;
            v.codecName = allocStringUtf8(codec->long_name ? codec->long_name : "");
            const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
            v.pixelFormat = allocStringUtf8(pix ? pix : "");
            out->videoCount += 1;
        } else if (ctx->codec_type == AVMEDIA_TYPE_AUDIO && out->audioCount < kMaxInfoStreams) {
            AUDIO_STREAM_INFO& a = out->audio[out->audioCount];
            // Without a language tag the field keeps the null of the zero-filled record.
            if (const AVDictionaryEntry* lang = av_dict_get(stream->metadata, "language", nullptr, 0))
                a.language = allocStringUtf8(lang->value);
            a.streamIndex = static_cast<std::int32_t>(i);
            const auto fmt = static_cast<AVSampleFormat>(stream->codecpar->format);
            // The size comes from the sample format of the codec parameters: signed 16-bit samples
            // take 2 bytes and give 16. An unknown format gives 0.
            const int bytes = fmt == AV_SAMPLE_FMT_NONE ? 0 : av_get_bytes_per_sample(fmt);
            a.bitsPerSample = 8 * bytes;
            a.sampleRate = stream->codecpar->sample_rate;
            a.channels = stream->codecpar->ch_layout.nb_channels;
            a.codecName = allocStringUtf8(codec->long_name ? codec->long_name : "");
            const char* name = av_get_sample_fmt_name(fmt);
            a.sampleFormat = allocStringUtf8(name ? name : "");
            out->audioCount += 1;
        }
    }
    avcodec_free_context(&ctx);
    return ok;
}

namespace {

// Pictures with more pixels than this are not decoded by the probe (a 16384 x 16384 picture
// already needs a gigabyte).
constexpr int kProbeMaxPixels = 16384 * 16384;

// FFmpeg calls this while it waits for input, and a non-zero return makes it give up. It reads the
// deadline through a pointer, so that value must outlive the container.
int probeInterrupt(void* opaque)
{
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(opaque);
    return std::chrono::steady_clock::now() >= *deadline ? 1 : 0;
}

// One probe, shared by the caller and the thread that reads the file: the caller waits until the
// deadline at most; a probe still decoding then (a picture's decoder does not stop at the deadline)
// finishes on its own and frees what it found.
struct ProbeJob {
    std::string path;
    std::chrono::steady_clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;      // guarded by mutex
    bool abandoned = false; // guarded by mutex
    // Written without the lock while the probe runs. The caller reads result and info only after
    // seeing done under the mutex, which makes the finished values visible to it.
    int result = 0;
    FILE_INFO info{};
};

// Runs on whichever thread calls it and keeps a pointer to the deadline until the container is
// closed. A 0 can still leave strings in the record when fillFileInfo stopped halfway.
int probeFile(const std::string& utf8, const std::chrono::steady_clock::time_point& deadline, FILE_INFO* out)
{
    AVFormatContext* container = avformat_alloc_context();
    if (!container) {
        writeLog("Error: avformat_alloc_context");
        return 0;
    }
    container->interrupt_callback.callback = &probeInterrupt;
    container->interrupt_callback.opaque = const_cast<std::chrono::steady_clock::time_point*>(&deadline);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // Also holds for files that the opened one refers to, such as playlist entries: none is
    // fetched over a network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&container, utf8.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        logAvError(ret);
        return 0; // a failed open frees the context
    }
    av_format_inject_global_side_data(container);
    // The decoders that read the stream information refuse pictures past the probe's size.
    std::vector<AVDictionary*> streamOptions(container->nb_streams, nullptr);
    // avformat_find_stream_info expects one dictionary for each stream known at this point, hence
    // the array sized by nb_streams.
    for (AVDictionary*& o : streamOptions)
        av_dict_set_int(&o, "max_pixels", kProbeMaxPixels, 0);
    ret = avformat_find_stream_info(container, streamOptions.empty() ? nullptr : streamOptions.data());
    // Options a decoder did not take remain in the dictionaries, so they are freed after success
    // and failure alike.
    for (AVDictionary*& o : streamOptions)
        av_dict_free(&o);
    // Stays 0 when the deadline passed while the streams were read; the record is then not filled,
    // as the caller has stopped waiting.
    int result = 0;
    if (ret < 0)
        logAvError(ret);
    else if (std::chrono::steady_clock::now() < deadline)
        result = fillFileInfo(container, out) ? 1 : 0;
    avformat_close_input(&container);
    return result;
}

void runProbeJob(const std::shared_ptr<ProbeJob>& job)
{
    // Runs before the lock is taken; holding the mutex here would keep the caller from waking at
    // its deadline.
    job->result = probeFile(job->path, job->deadline, &job->info);
    std::lock_guard lock(job->mutex);
    job->done = true;
    // The caller sets this under the same mutex, so exactly one side ends up with the strings. If
    // it is set, nobody will collect the record and it is freed here.
    if (job->abandoned) {
        writeLog("The probe of %s ended after its caller had given up", redactInput(job->path).c_str());
        freeFileInfo(&job->info);
    }
    job->finished.notify_all();
}

} // namespace

int getFileInfoImpl(const char16_t* path, FILE_INFO* out)
{
    return getFileInfoWithin(path, out, kProbeDeadline);
}

// Leaves the caller's record untouched when a check fails or the time runs out. Once the probe has
// finished the record is overwritten even if the result is 0, so strings already in it would be
// lost.
int getFileInfoWithin(const char16_t* path, FILE_INFO* out, std::chrono::milliseconds limit)
{
    if (!path || !out)
        return 0;
    std::string utf8 = toUtf8(path);
    if (utf8.size() > kMaxPathBytes) {
        writeLog("Error: path too long (%zu bytes)", utf8.size());
        return 0;
    }
    // The probe is for local regular files: no protocol, FIFO or device is reached.
    if (!isLocalPath(utf8)) {
        writeLog("Error: input kind not supported (%s)", redactInput(utf8).c_str());
        return 0;
    }
    if (const std::string problem = localFileProblem(utf8); !problem.empty()) {
        writeLog("Error: %s (%s)", problem.c_str(), redactInput(utf8).c_str());
        return 0;
    }
    auto job = std::make_shared<ProbeJob>();
    job->path = std::move(utf8);
    job->deadline = std::chrono::steady_clock::now() + limit;
    try {
        // The lambda holds its own reference to the job, so path, deadline and mutex outlive a
        // caller that returns early.
        std::thread([job] { runProbeJob(job); }).detach();
    } catch (const std::system_error&) {
        // The job is done when this returns, so the wait below ends at once, even past the
        // deadline.
        runProbeJob(job); // no thread to be had: the probe runs here
    }
    std::unique_lock lock(job->mutex);
    // Testing done again ignores spurious wake-ups, and accepts a job that finished just as the
    // time ran out.
    if (!job->finished.wait_until(lock, job->deadline, [&] { return job->done; })) {
        job->abandoned = true;
        writeLog("Error: the probe of %s did not finish within %lld ms", redactInput(job->path).c_str(),
                 static_cast<long long>(limit.count()));
        return 0;
    }
    // The record moves to the caller with its strings.
    *out = job->info;
    // Leaves the caller's record as the only holder of the string pointers.
    job->info = FILE_INFO{};
    return job->result;
}

// Goes through all 16 slots of both arrays, not just the counted ones, so the record must have
// been zero-filled before use. Afterwards it is zeroed and can be filled again.
void freeFileInfo(FILE_INFO* info)
{
    if (!info)
        return;
    freeString(info->fileName);
    freeString(info->formatName);
    for (auto& v : info->video) {
        freeString(v.codecName);
        freeString(v.pixelFormat);
        freeString(v.reserved);
    }
    for (auto& a : info->audio) {
        freeString(a.codecName);
        freeString(a.sampleFormat);
        freeString(a.reserved);
        freeString(a.language);
    }
    std::memset(info, 0, sizeof(*info));
}

} // namespace pellumar

// The host must release the strings after a 0 as well: a file whose second stream has no decoder
// has already stored its names and first stream.
extern "C" PELLUMAR_API int GetFileInfo(const char16_t* path, pellumar::FILE_INFO* out)
{
    return pellumar::getFileInfoImpl(path, out);
}
