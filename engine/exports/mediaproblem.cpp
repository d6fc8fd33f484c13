/*
 * Opens a file or stream address with FFmpeg and sorts the first obstacle into a kind the host can
 * explain. Cheap checks of the text, protocol and local file come first; then the container is
 * opened, its streams read and their decoders looked up. Error codes pass through one mapping that
 * also depends on whether the input is remote. The work runs on the calling thread, with the time
 * limit acting through FFmpeg's interrupt callback.
 */
#include "engine/exports/mediaproblem.h"

#include "engine/base/log.h"
#include "engine/media/inputtext.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace pellumar {

namespace {

// Polled by FFmpeg during blocking input; once it returns 1 the operation ends with AVERROR_EXIT,
// which fromAvError turns into a timeout.
int untilDeadline(void* opaque)
{
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(opaque);
    return std::chrono::steady_clock::now() >= *deadline ? 1 : 0;
}

// A code without a description is given as its number, such as "error -1234", so the detail is not
// left empty.
std::string avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return text;
}

MediaProblemResult failure(MediaProblem kind, int avError, std::string detail)
{
    MediaProblemResult r;
    r.kind = kind;
    r.avError = avError;
    r.detail = std::move(detail);
    return r;
}

// Replaces the exit code by ETIMEDOUT so that the host reads a timeout text. An exit before the
// deadline keeps its own code and text, though problemOfAvError sorts it as timed out too.
MediaProblemResult fromAvError(int code, bool remote, const std::chrono::steady_clock::time_point& deadline)
{
    // A read broken off by the deadline reports itself as an exit request.
    if (code == AVERROR_EXIT && std::chrono::steady_clock::now() >= deadline)
        return failure(kMediaTimedOut, AVERROR(ETIMEDOUT), avErrorText(AVERROR(ETIMEDOUT)));
    return failure(problemOfAvError(code, remote), code, avErrorText(code));
}

} // namespace

// The same code can mean different things for a file and an address: an early end of data is a
// truncated file locally but a server error remotely. Codes not listed become kMediaOtherProblem.
MediaProblem problemOfAvError(int avError, bool remote)
{
    switch (avError) {
    case 0:
        return kMediaUsable;
    case AVERROR(ENOENT):
        return remote ? kMediaRemoteNotFound : kMediaMissing;
    case AVERROR(EISDIR):
        return kMediaNotAFile;
    // A refusal by file permissions and an HTTP 401 or 403 share one kind.
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return kMediaNoAccess;
    case AVERROR_INVALIDDATA:
        return kMediaDamaged;
    case AVERROR_DEMUXER_NOT_FOUND:
        return kMediaUnknownFormat;
    case AVERROR_STREAM_NOT_FOUND:
        return kMediaNoStreams;
    case AVERROR_DECODER_NOT_FOUND:
        return kMediaNoDecoder;
    case AVERROR_EOF:
        return remote ? kMediaServerError : kMediaTruncated;
    case AVERROR(EIO):
        // Network inputs report a name that does not resolve as an input error.
        return remote ? kMediaUnreachable : kMediaReadError;
    case AVERROR(ETIMEDOUT):
    case AVERROR_EXIT:
        return kMediaTimedOut;
    case AVERROR(ECONNREFUSED):
    case AVERROR(ECONNRESET):
        return kMediaRefused;
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTDOWN):
    case AVERROR(ENETDOWN):
        return kMediaUnreachable;
    case AVERROR_HTTP_NOT_FOUND:
        return kMediaRemoteNotFound;
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
        return kMediaServerError;
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
        return kMediaBadAddress;
    default:
        return kMediaOtherProblem;
    }
}

// Returns at the first failure. For a local file the path is examined before FFmpeg sees it, so a
// missing file, a folder and an unreadable file are told apart early.
MediaProblemResult findMediaProblem(const std::string& utf8Input, std::chrono::milliseconds limit)
{
    // FFmpeg has not been asked yet, hence the error code 0.
    if (utf8Input.empty() || utf8Input.size() > kMaxPathBytes)
        return failure(kMediaBadAddress, 0, "no usable input text");
    const bool remote = !isLocalPath(utf8Input);
    std::string whitelist = "file";
    if (remote) {
        // An empty list means the address uses no protocol the players accept, and nothing is
        // opened.
        whitelist = protocolWhitelist(utf8Input);
        if (whitelist.empty())
            return failure(kMediaBadAddress, AVERROR_PROTOCOL_NOT_FOUND, avErrorText(AVERROR_PROTOCOL_NOT_FOUND));
    } else {
        const std::string problem = localFileProblem(utf8Input);
        // Depends on the exact wording localFileProblem returns; if that text changes there, a
        // missing file is reported as kMediaNotAFile.
        if (problem == "no such file")
            return failure(kMediaMissing, AVERROR(ENOENT), avErrorText(AVERROR(ENOENT)));
        if (!problem.empty())
            return failure(kMediaNotAFile, AVERROR(EISDIR), problem);
        // access() needs a plain path, so "file:/tmp/a.mp4" is tested as "/tmp/a.mp4". FFmpeg
        // still receives the text as given.
        std::string path = utf8Input;
        if (path.rfind("file:", 0) == 0)
            path = path.substr(5);
        if (::access(path.c_str(), R_OK) != 0)
            return failure(kMediaNoAccess, AVERROR(errno), avErrorText(AVERROR(errno)));
    }
    // Network setup runs once per process, at the first remote input; other threads arriving
    // meanwhile wait for it to finish.
    static std::once_flag networkReady;
    if (remote)
        std::call_once(networkReady, [] { avformat_network_init(); });

    // The container keeps a pointer to this local, so it must be closed or freed before the
    // function returns, as each path below does.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    AVFormatContext* container = avformat_alloc_context();
    if (!container)
        return failure(kMediaOtherProblem, AVERROR(ENOMEM), avErrorText(AVERROR(ENOMEM)));
    container->interrupt_callback.callback = &untilDeadline;
    container->interrupt_callback.opaque = const_cast<std::chrono::steady_clock::time_point*>(&deadline);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", whitelist.c_str(), 0);
    // FFmpeg takes this in microseconds: 5000 ms becomes 5000000. It bounds a single network read
    // or write, while the callback bounds the whole attempt.
    if (remote)
        av_dict_set_int(&options, "rw_timeout", std::chrono::microseconds(limit).count(), 0);
    int ret = avformat_open_input(&container, utf8Input.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0)
        return fromAvError(ret, remote, deadline); // a failed open frees the context
    ret = avformat_find_stream_info(container, nullptr);
    MediaProblemResult result;
    if (ret < 0) {
        result = fromAvError(ret, remote, deadline);
    } else {
        // Each flag can only be set once the one before it is, so the first that is still false
        // names the problem.
        bool media = false;
        bool decodable = false;
        bool described = false;
        for (unsigned i = 0; i < container->nb_streams; ++i) {
            const AVCodecParameters* p = container->streams[i]->codecpar;
            if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            media = true;
            // One stream without a decoder does not spoil the medium: an undecodable video beside
            // sound that decodes is still usable. fillFileInfo is stricter and fails on such a
            // stream.
            if (!avcodec_find_decoder(p->codec_id))
                continue;
            decodable = true;
            // A stream whose picture size or sound format could not be read from
            // its data (a picture file of random bytes) plays nothing.
            described = described || (p->codec_type == AVMEDIA_TYPE_VIDEO ? p->width > 0 && p->height > 0
                                                                          : p->sample_rate > 0);
        }
        // When all three flags are set the result keeps its defaults: kMediaUsable, code 0 and no
        // detail.
        if (!media)
            result = failure(kMediaNoStreams, AVERROR_STREAM_NOT_FOUND, avErrorText(AVERROR_STREAM_NOT_FOUND));
        else if (!decodable)
            result = failure(kMediaNoDecoder, AVERROR_DECODER_NOT_FOUND, avErrorText(AVERROR_DECODER_NOT_FOUND));
        else if (!described)
            result = failure(kMediaDamaged, AVERROR_INVALIDDATA, avErrorText(AVERROR_INVALIDDATA));
    }
    avformat_close_input(&container);
    return result;
}

} // namespace pellumar

extern "C" PELLUMAR_API std::int32_t GetMediaProblem(const char16_t* input, std::int32_t timeoutMs,
                                                     pellumar::BSTR* detail)
{
    // Cleared before anything can return, so the host finds either null or a string it has to
    // free.
    if (detail)
        *detail = nullptr;
    if (!input)
        return pellumar::kMediaBadAddress;
    const std::string utf8 = pellumar::toUtf8(input);
    // Limits below 100, including zero and negative ones, are raised to 100 ms.
    const pellumar::MediaProblemResult r =
        pellumar::findMediaProblem(utf8, std::chrono::milliseconds(timeoutMs < 100 ? 100 : timeoutMs));
    if (r.kind != pellumar::kMediaUsable)
        pellumar::writeLog("The medium %s cannot be used (%d): %s", pellumar::redactInput(utf8).c_str(),
                           static_cast<int>(r.kind), r.detail.c_str());
    // A usable medium has an empty detail, so the pointer stays null.
    if (detail && !r.detail.empty())
        *detail = pellumar::allocStringUtf8(r.detail);
    return r.kind;
}
