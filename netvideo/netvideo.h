#pragma once
// The network video layer: publishes a screen as a live video source on the
// LAN and finds the sources others publish. No Qt here.
//
// A source is an FFmpeg-encoded H.264 stream in MPEG-TS, served on a TCP port
// of the sending machine to every receiver that connects, and announced with
// DNS-SD (Avahi) under the service type kServiceType. A receiver opens
// "tcp://<address>:<port>" as an MPEG-TS input. This is a protocol of our own:
// receivers and senders of other network video systems do not understand it.
//
// The calls come in two families, as the sender and the receiving program use
// them: a sender (create, send video, destroy) and a finder (create, wait for
// a change, current sources, destroy). Both go through the process's runtime
// (runtime()): the real one below unless a test has put another in its place
// with ScopedRuntime.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace netvideo {

// The DNS-SD service type the senders are announced under.
inline constexpr const char* kServiceType = "_ostrevane-screen._tcp";

// A sender listens on the first free TCP port of kFirstPort and the
// kPortTries - 1 ports above it.
inline constexpr int kFirstPort = 17460;
inline constexpr int kPortTries = 16;

// "BGRX": 32-bit pixels, blue, green, red and a filler byte.
inline constexpr std::uint32_t kFourCCBGRX = 0x58524742;

struct SendSettings
{
    std::string name;        // the source's name; the announced name is "<host> (<name>)"
    bool clockVideo = true;  // pace sendVideo to the frame rate the frames declare
    bool clockAudio = true;  // kept for the record: this layer sends no sound
    bool lossless = false;   // lossless RGB H.264 instead of the low-latency 4:2:0 form
};

// One picture handed to sendVideo; data is read during the call only.
struct VideoFrame
{
    int xres = 0;
    int yres = 0;
    std::uint32_t fourCC = kFourCCBGRX;
    int frameRateN = 30000;
    int frameRateD = 1001;
    float pictureAspectRatio = 0.0f;  // 0: xres / yres
    int frameFormatType = 1;          // 1: progressive
    std::int64_t timecode = std::numeric_limits<std::int64_t>::max();  // max: made by the layer
    const std::uint8_t* data = nullptr;
    int lineStrideBytes = 0;  // 0: xres * 4
    const char* metadata = nullptr;
    std::int64_t timestamp = 0;
};

// A source seen on the network: its announced name and "address:port".
struct Source
{
    std::string name;
    std::string url;
    bool operator==(const Source&) const = default;
};

class Sender;
class Finder;

// The backend behind every call of this layer.
class Runtime
{
public:
    virtual ~Runtime() = default;
    // False when the layer cannot work on this machine.
    virtual bool initialize() = 0;
    // Null when no source could be published (no free port, no encoder).
    virtual Sender* sendCreate(const SendSettings& settings) = 0;
    // Encodes and serves one frame; a frame of another size than the first
    // one, another FourCC or without data is dropped. Never takes a null sender.
    virtual void sendVideo(Sender* sender, const VideoFrame& frame) = 0;
    virtual void sendDestroy(Sender* sender) = 0;

    // Null when sources cannot be looked for (no DNS-SD daemon).
    virtual Finder* findCreate() = 0;
    // True when the list of sources changed within timeoutMs.
    virtual bool findWaitForSources(Finder* finder, int timeoutMs) = 0;
    virtual std::vector<Source> findCurrentSources(Finder* finder) = 0;
    virtual void findDestroy(Finder* finder) = 0;
};

// The runtime every call goes through.
Runtime& runtime();
// The runtime of this machine: FFmpeg, TCP and Avahi.
Runtime& realRuntime();

// Puts a runtime in place of the current one for its own life (tests).
class ScopedRuntime
{
public:
    explicit ScopedRuntime(Runtime& replacement);
    ~ScopedRuntime();
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

private:
    Runtime* m_previous;
};

// The TCP port a sender of the real runtime listens on; 0 for any other handle.
int listeningPort(Sender* sender);

// Why the real runtime's last initialize, sendCreate or findCreate on this
// thread failed, in words for the operator; empty after one succeeded.
std::string lastError();

// "address:port" of the source announced under name, looked up through the
// real runtime's finder within timeoutMs; empty when none answers.
std::string resolveSource(const std::string& name, int timeoutMs);

}  // namespace netvideo
