// Input texts of the demuxing source: kinds of input, the protocols each may
// use, device option parsing and the form of a text that log lines may show.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellumar {

// Source type of an input text (1 live local, 2 local file, 3 live network,
// 4 network file); duration is what the open input reports (0 = none).
std::int32_t sourceTypeOf(std::string_view text, std::int64_t durationMs);

// FFmpeg's protocol whitelist for a text handed to the demuxer; empty when
// the scheme is not one the engine plays (the open is refused).
std::string protocolWhitelist(std::string_view text);

// The longest input text or path the engine opens, in bytes: the system's own
// path limit (PATH_MAX counts the closing zero). Longer texts are refused,
// never cut.
inline constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;

// Whether the text is a local path (no scheme, or "file:").
bool isLocalPath(std::string_view text);

// For a local path: empty when it names an existing regular file, otherwise
// why it may not be opened ("no such file", "not a regular file"); FIFOs and
// devices would block an open without end.
std::string localFileProblem(std::string_view text);

// The text with URL user information and query values replaced by "***".
std::string redactInput(std::string_view text);

// Capture-device text "PREFIX:" name "," options.
struct DeviceText {
    std::string name;
    std::string videoSize;
    std::string pixelFormat;
    std::string frameRate;
    std::string formatCode;
    std::string videoInput;
    std::string rawFormat;
};
DeviceText parseDeviceText(std::string_view text, std::string_view prefix);

// "NDI:" name "," address: a network video source (netvideo/). The address
// follows the last comma (a name may hold commas); hasAddress is false
// without a comma, and the name is then all of the text after "NDI:". Both
// are trimmed.
struct NdiText {
    bool hasAddress = false;
    std::string name;
    std::string address;
    std::string rest; // everything after "NDI:"
};
NdiText parseNdiText(std::string_view text);

// "tcp://" + address when the address is a source's "host:port"
// (netvideo::isSourceAddress); empty otherwise, so that nothing else (another
// protocol, options, a path) reaches the demuxer through it.
std::string ndiStreamUrl(std::string_view address);

// Where "DEVICE:" inputs go: a V4L2 capture device (default), or, for tests,
// the device name taken as an FFmpeg lavfi source description.
enum class DeviceInputMapping { V4l2, LavfiTestSource };
void setDeviceInputMapping(DeviceInputMapping mapping);
DeviceInputMapping deviceInputMapping();

// The V4L2 device node for a device name: a "/dev/..." name is taken when it
// leads to a character device /dev/video<number>, other names are looked up
// among the capture devices' names. Empty when there is none.
std::string v4l2DevicePath(const std::string& name);

} // namespace pellumar
