// Test media made once per run by the ffmpeg program, in a temporary folder.
#pragma once

#include <string>

namespace mediatest {

// Folder of the generated media (valid after the environment set up).
const std::string& mediaDir();
// Path of one generated file.
std::string mediaPath(const std::string& name);
// Runs a shell command; its exit status.
int run(const std::string& command);
// Output of a shell command.
std::string capture(const std::string& command);

} // namespace mediatest
