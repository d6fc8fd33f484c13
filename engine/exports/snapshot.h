// One still picture of a video file, written by the ffmpeg program.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pellumar {

// The program's arguments (without its name) for a picture at positionMs; the
// size part only when width and height are both above 0. Paths are handed on
// as single arguments, the input read as a local file.
std::vector<std::string> snapshotArguments(const std::string& input, std::int64_t positionMs, int width, int height,
                                           const std::string& output);

// The converter program: "ffmpeg" in the host program's folder, else the system's.
std::string snapshotTool();

// How long a snapshot waits for the program.
constexpr std::chrono::milliseconds kSnapshotWait{5000};

// 1 when the program ended with exit code 0 within kSnapshotWait and wrote the
// picture, else 0. A program that outlives the wait may still deliver the
// picture later. The picture appears at output whole or not at all.
int saveVideoSnapshotImpl(const char16_t* input, std::int64_t positionMs, int width, int height,
                          const char16_t* output);

} // namespace pellumar
