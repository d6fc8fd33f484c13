#include "engine/media/inputtext.h"

#include "netvideo/sourceaddress.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace pellumar {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view part)
{
    return text.substr(0, part.size()) == part;
}

bool endsWith(std::string_view text, std::string_view part)
{
    return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

std::string trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// The value after key: the longest run of letters, digits, commas (and asterisks when allowed).
std::string optionValue(std::string_view text, std::string_view key, bool allowAsterisk)
{
    const auto at = text.find(key);
    if (at == std::string_view::npos)
        return {};
    std::string value;
    for (std::size_t i = at + key.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ',' || (allowAsterisk && c == '*'))
            value += c;
        else
            break;
    }
    return value;
}

std::atomic<DeviceInputMapping> g_deviceMapping{DeviceInputMapping::V4l2};

// The URL scheme in lower case, or empty when the text is a path.
std::string schemeOf(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) // none, or a drive letter
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                        (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return {}; // "dir/a:b" and similar are paths
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

} // namespace

std::int32_t sourceTypeOf(std::string_view t, std::int64_t durationMs)
{
    if (contains(t, "rtsp://") || contains(t, "rtmp://") || contains(t, "rtp://") || contains(t, "udp://") ||
        contains(t, "tcp://") || contains(t, "srt://"))
        return 3;
    if (contains(t, "http://") || contains(t, "https://"))
        return endsWith(t, ".m3u8") && durationMs == 0 ? 3 : 4;
    if (contains(t, "NDI:"))
        return 3;
    if (contains(t, "DEVICE:"))
        return 1;
    return 2;
}

std::string protocolWhitelist(std::string_view text)
{
    const std::string scheme = schemeOf(text);
    if (scheme.empty() || scheme == "file")
        return "file";
    if (scheme == "http" || scheme == "https")
        return "http,https,tcp,tls,crypto";
    if (scheme == "rtsp" || scheme == "rtsps")
        return "rtsp,rtsps,rtp,srtp,udp,tcp,tls";
    if (scheme == "rtmp" || scheme == "rtmps")
        return "rtmp,rtmps,tcp,tls";
    if (scheme == "srt")
        return "srt";
    if (scheme == "rtp")
        return "rtp,udp";
    if (scheme == "udp")
        return "udp";
    if (scheme == "tcp")
        return "tcp";
    return {};
}

bool isLocalPath(std::string_view text)
{
    const std::string scheme = schemeOf(text);
    return scheme.empty() || scheme == "file";
}

std::string localFileProblem(std::string_view text)
{
    std::string path(text);
    if (schemeOf(text) == "file")
        path = path.substr(path.find(':') + 1); // the demuxer strips "file:" the same way
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "no such file";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    return {};
}

std::string redactInput(std::string_view text)
{
    std::string out(text);
    // User information: "scheme://user:password@host".
    const auto sep = out.find("://");
    if (sep != std::string::npos) {
        const std::size_t hostStart = sep + 3;
        const std::size_t hostEnd = out.find_first_of("/?#", hostStart);
        const std::size_t at = out.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd - 1);
        if (at != std::string::npos && at >= hostStart && (hostEnd == std::string::npos || at < hostEnd))
            out.replace(hostStart, at - hostStart, "***");
    }
    // Query values: "?key=value&key2=value2".
    const auto q = out.find('?');
    if (q != std::string::npos) {
        std::string rebuilt = out.substr(0, q + 1);
        std::size_t i = q + 1;
        while (i <= out.size()) {
            std::size_t amp = out.find('&', i);
            if (amp == std::string::npos)
                amp = out.size();
            const std::string_view part(out.data() + i, amp - i);
            const auto eq = part.find('=');
            if (eq != std::string_view::npos)
                rebuilt.append(part.substr(0, eq + 1)).append("***");
            else if (!part.empty())
                rebuilt.append("***");
            if (amp < out.size())
                rebuilt += '&';
            i = amp + 1;
        }
        out = rebuilt;
    }
    return out;
}

DeviceText parseDeviceText(std::string_view text, std::string_view prefix)
{
    DeviceText d;
    std::string_view body = text.substr(std::min(text.size(), prefix.size()));
    const auto comma = body.rfind(',');
    d.name = std::string(comma == std::string_view::npos ? body : body.substr(0, comma));
    d.videoSize = optionValue(text, "video_size=", true);
    d.pixelFormat = optionValue(text, "pixel_format=", false);
    d.frameRate = optionValue(text, "framerate=", false);
    d.formatCode = optionValue(text, "format_code=", false);
    d.videoInput = optionValue(text, "video_input=", false);
    d.rawFormat = optionValue(text, "raw_format=", false);
    return d;
}

NdiText parseNdiText(std::string_view text)
{
    NdiText n;
    const std::string_view body = text.substr(std::min<std::size_t>(text.size(), 4));
    n.rest = std::string(body);
    const auto comma = body.rfind(',');
    if (comma == std::string_view::npos) {
        n.name = trim(body);
        return n;
    }
    n.hasAddress = true;
    n.name = trim(body.substr(0, comma));
    n.address = trim(body.substr(comma + 1));
    return n;
}

std::string ndiStreamUrl(std::string_view address)
{
    if (!netvideo::isSourceAddress(address))
        return {};
    return "tcp://" + std::string(address);
}

void setDeviceInputMapping(DeviceInputMapping mapping)
{
    g_deviceMapping.store(mapping);
}

DeviceInputMapping deviceInputMapping()
{
    return g_deviceMapping.load();
}

std::string v4l2DevicePath(const std::string& name)
{
    if (startsWith(name, "/dev/")) {
        // Only a video4linux2 capture node: the name comes with the input text,
        // which must not reach any other file or device.
        std::error_code ec;
        const std::string real = std::filesystem::canonical(name, ec).string();
        struct stat st {};
        if (ec || ::stat(real.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            return {};
        constexpr std::string_view node = "/dev/video";
        if (!startsWith(real, node) || real.size() == node.size() ||
            real.find_first_not_of("0123456789", node.size()) != std::string::npos)
            return {};
        return real;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/video4linux", ec)) {
        std::ifstream in(entry.path() / "name");
        std::string deviceName;
        std::getline(in, deviceName);
        if (trim(deviceName) == trim(name))
            return "/dev/" + entry.path().filename().string();
    }
    return {};
}

} // namespace pellumar
