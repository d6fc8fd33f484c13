// The library's copy of the processor's state: configuration blocks and the
// smaller status records, their defaults, the payloads of set frames and the
// decoding of replies.
#pragma once

#include "devicelib/frame.h"
#include "devicelib/r6func.h"

#include <array>
#include <string>
#include <vector>

namespace corvexa {

// Block flags of a configuration set.
enum ConfigBlock : int {
    BlockDeviceByte = 1,
    BlockOutputPorts = 2,
    BlockInputPorts = 4,
    BlockWindows = 8,
    BlockAreas = 16,
};

enum BlockTag : std::uint8_t { TagF0 = 0xF0, TagF1 = 0xF1, TagF2 = 0xF2, TagF3 = 0xF3, TagF4 = 0xF4 };

constexpr int MaxWindowsPerGroup = 255;

struct DeviceConfig {
    int deviceByte = 0;
    std::array<int, R6CardCount> outputPortCount{};
    R6OutputPort outputs[R6CardCount][R6PortsPerCard];
    std::array<int, R6CardCount> inputPortCount{};
    R6InputPort inputs[R6CardCount][R6PortsPerCard];
    std::vector<R6Window> windows[2];
    R6Area areas[2][R6AreaCount];
};

struct DeviceCache {
    DeviceConfig config;
    R6SwitchEffect switchEffect;
    int switchValue = 0;
    int switchDuration = 2000;
    R6HardwareInfo hardware;
    R6InputInfo inputInfo;
    R6ExtendedStatus extended;
    int byteSetting = 0;
    int playState = 1;  // 0 playing, 1 paused

    // Defaults as a newly built object holds them; the hardware dates are
    // the given local date and time.
    static DeviceCache defaults(int year, int month, int day, int hour, int minute, int second);
};

// Timing values of one standard output size.
struct OutputTiming {
    int pixelClock, width, height, hFront, hSync, hBack, vFront, vSync, vBack;
};
extern const std::array<OutputTiming, 11> outputTimingTable;
// Copies the table's timing into the record when its active size is listed.
void applyStandardTiming(R6OutputPort& record);

// Payload of a set frame of the sub-command as hexadecimal text, with the
// number of blocks it holds.
std::string setPayload(std::uint8_t subCommand, int blockFlags, const DeviceCache& cache, int& blockCount);

// What decoding a reply did to the cache.
struct DecodeResult {
    bool wellFormed = true;  // false: the frame is malformed and the cache is untouched
    bool changed = false;
};

// Decodes a reply (command 0xA6) of sub-commands 2, 3 and 5 to 9 into the
// cache. Every count and length is checked against the frame before any
// value is stored.
DecodeResult decodeReply(const std::uint8_t* frame, std::size_t length, DeviceCache& cache);
// True when the frame can be decoded (or carries nothing to decode).
bool replyWellFormed(const std::uint8_t* frame, std::size_t length);

// Window list operations of one group.
void moveWindowLayer(std::vector<R6Window>& group, int from, int to);
void removeWindowLayer(std::vector<R6Window>& group, int layer);

} // namespace corvexa
