// The media probe: the FILE_INFO record that describes a media file, filled
// from an open container, and the exported GetFileInfo that probes by path.
#pragma once

#include "engine/base/strings.h"

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace pellumar {

struct VIDEO_STREAM_INFO {
    std::int32_t width;
    std::int32_t height;
    float frameRate;
    float sampleAspect;
    BSTR codecName;
    BSTR pixelFormat;
    BSTR reserved;
    std::int32_t streamIndex;
    std::int32_t padding;
};
static_assert(sizeof(VIDEO_STREAM_INFO) == 48);

struct AUDIO_STREAM_INFO {
    std::int32_t channels;
    std::int32_t sampleRate;
    std::int32_t bitsPerSample;
    std::int32_t padding;
    BSTR codecName;
    BSTR sampleFormat;
    BSTR reserved;
    BSTR language;
    std::int32_t streamIndex;
    std::int32_t padding2;
};
static_assert(sizeof(AUDIO_STREAM_INFO) == 56);

inline constexpr int kMaxInfoStreams = 16;

// Allocated and zero-filled by the caller; every non-null string in it
// belongs to the caller after the call, also after a failure.
struct FILE_INFO {
    BSTR fileName;
    BSTR formatName;
    std::int64_t durationMs;
    VIDEO_STREAM_INFO video[kMaxInfoStreams];
    std::int32_t videoCount;
    std::int32_t padding1;
    AUDIO_STREAM_INFO audio[kMaxInfoStreams];
    std::int32_t audioCount;
    std::int32_t padding2;
};
static_assert(sizeof(FILE_INFO) == 1704);
static_assert(offsetof(FILE_INFO, video) == 24);
static_assert(offsetof(FILE_INFO, videoCount) == 792);
static_assert(offsetof(FILE_INFO, audio) == 800);
static_assert(offsetof(FILE_INFO, audioCount) == 1696);

// Frees every string of the record and zeroes it.
void freeFileInfo(FILE_INFO* info);

// The probe of GetFileInfo: 1 when the record was filled within the probe's deadline.
inline constexpr std::chrono::milliseconds kProbeDeadline{10000};
int getFileInfoImpl(const char16_t* path, FILE_INFO* out);
// The probe with its own deadline: 0 once the limit has passed, also while a decoder is still
// busy with a picture (it finishes on its own thread and its result is dropped).
int getFileInfoWithin(const char16_t* path, FILE_INFO* out, std::chrono::milliseconds limit);
// Fills the record from a container whose stream information has been read.
bool fillFileInfo(AVFormatContext* container, FILE_INFO* out);
// Duration of the first video stream by the media-information library; 0 when unknown.
std::int32_t mediaInfoDuration(const std::string& utf8Path);
float guessSampleAspect(AVStream* stream);

} // namespace pellumar

extern "C" {
// 1 when the record was filled, 0 on any failure.
PELLUMAR_API int GetFileInfo(const char16_t* path, pellumar::FILE_INFO* out);
}
