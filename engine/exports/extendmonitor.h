// Switching the desktop between one display and one desktop over two
// displays, through the X server's RandR extension. The layout is read with
// the RandR library and changed by the xrandr program with fixed argument
// lists (the output names come from the server, never through a shell).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace pellumar {

// Layout codes: 1 internal (one display), 2 clone, 4 extend, 8 external; -1 unknown.
inline constexpr int kTopologyUnknown = -1;
inline constexpr int kTopologyInternal = 1;
inline constexpr int kTopologyClone = 2;
inline constexpr int kTopologyExtend = 4;
inline constexpr int kTopologyExternal = 8;

struct DisplayOutput {
    std::string name;
    bool connected = false;
    bool active = false; // drives a part of the desktop
    bool primary = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// The layout the outputs show: one active output is internal (external when
// it is not the first connected one), several at one place clone, else extend.
int topologyOf(const std::vector<DisplayOutput>& outputs);

// The xrandr arguments (without the program name) that bring the outputs to
// the layout; empty when the layout cannot be made (fewer than two connected
// outputs for clone, extend or external; an unknown layout code).
std::vector<std::string> topologyArguments(const std::vector<DisplayOutput>& outputs, int topology);

// The outputs of the display the process runs on; empty without a display or RandR.
std::vector<DisplayOutput> readDisplayOutputs();
int getDisplayTopology();
// How long the xrandr program may take to change the layout.
inline constexpr std::chrono::milliseconds kXrandrLimit{10000};

// Runs the xrandr program (found on the search path) with the arguments; true
// when it ended with status 0 within the limit. One still running at the limit
// is killed and reaped.
bool runXrandr(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

// 1 when the layout is set (or already was), 0 when refused or failed.
int setDisplayTopology(int topology);

} // namespace pellumar
