// Test media made once per run by the ffmpeg program, in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mediatest {

// One file: its name in the media folder and the ffmpeg arguments that make it
// (the output path follows them). A shell file is made by the command in args
// as it stands, with every "{out}" replaced by the output path.
struct MediaFile {
    std::string name;
    std::string args;
    bool shell = false;
};

// The environment that makes the files once per build folder (guarded by a lock file).
::testing::Environment* makeMediaEnvironment(std::vector<MediaFile> files);

// Folder of the generated media (valid after the environment set up).
const std::string& mediaDir();
// Path of one generated file.
std::string mediaPath(const std::string& name);
// Runs a shell command; its exit status.
int run(const std::string& command);
// Output of a shell command.
std::string capture(const std::string& command);

} // namespace mediatest
