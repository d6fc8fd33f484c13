// Why a medium cannot be used: the input is opened the way the players open
// it (local files only as regular files, network addresses through their own
// protocols), its streams are read and their decoders looked for, and the
// first failure is sorted into a kind the host can explain in its own
// language, with FFmpeg's own text beside it.
#pragma once

#include "engine/base/strings.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace pellumar {

enum MediaProblem : std::int32_t {
    kMediaUsable = 0,          // opens, and holds a video or audio stream with a decoder
    kMediaMissing = 1,         // no such file
    kMediaNotAFile = 2,        // a folder, device or pipe
    kMediaNoAccess = 3,        // not readable by this user, or refused by the server (HTTP 401/403)
    kMediaDamaged = 4,         // data no demuxer recognises: a damaged file, or no media at all
    kMediaUnknownFormat = 5,   // a format this build does not read
    kMediaNoStreams = 6,       // neither video nor audio in it
    kMediaNoDecoder = 7,       // a stream this build cannot decode
    kMediaTruncated = 8,       // ends before its own header says
    kMediaReadError = 9,       // the file could not be read
    kMediaTimedOut = 10,       // no answer within the time
    kMediaRefused = 11,        // the address refused the connection
    kMediaUnreachable = 12,    // the host is not found or not reachable
    kMediaRemoteNotFound = 13, // the server has nothing at the address (HTTP 404)
    kMediaServerError = 14,    // the server answered with another error
    kMediaBadAddress = 15,     // an address of no protocol the players use
    kMediaOtherProblem = 99,   // anything else: FFmpeg's text tells
};

struct MediaProblemResult {
    MediaProblem kind = kMediaUsable;
    int avError = 0;      // FFmpeg's code of the failure; 0 when none was returned
    std::string detail;   // FFmpeg's text for it (English); empty when usable
};

// The kind of an FFmpeg error code for a local (remote false) or network input.
MediaProblem problemOfAvError(int avError, bool remote);

MediaProblemResult findMediaProblem(const std::string& utf8Input, std::chrono::milliseconds limit);

} // namespace pellumar

extern "C" {
// The kind of problem of a file path or stream address (0 when usable), found
// within timeoutMs (at least 100). detail, when not null, receives FFmpeg's
// text of the failure (or null when there is none), freed by the caller with
// PellumarFreeString.
PELLUMAR_API std::int32_t GetMediaProblem(const char16_t* input, std::int32_t timeoutMs, pellumar::BSTR* detail);
}
