/*
 * Turns engine thread names into names short enough for the operating system and applies them to
 * the calling thread. setCurrentThreadName passes its argument through osThreadName, which tries
 * the table first and cuts the name otherwise. The only shared data is the constant table, so
 * threads may call these functions at the same time.
 */
#include "engine/base/threadname.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pellumar {

namespace {

struct ShortName {
    std::string_view engineName;
    std::string_view osName;
};

// Every engine thread name, with the name the operating system shows for it.
constexpr ShortName kThreadNames[] = {
    {"MainLoopRender", "MainLoopRender"},
    {"FileRender", "FileRender"},
    {"Reader", "Reader"},
    {"CVideoDecoder", "CVideoDecoder"},
    {"CAudioDecoder", "CAudioDecoder"},
    {"VideoCaptureDecoder", "VideoCaptureDec"},
    {"CScreenCapture", "CScreenCapture"},
    {"CImageDecoder", "CImageDecoder"},
    {"MemoryImage", "MemoryImage"},
    {"NotifyQueue", "NotifyQueue"},
    {"DayLogWriter", "DayLogWriter"},
    {"TimeSyncMaster", "TimeSyncMaster"},
    {"TimeSyncSlave", "TimeSyncSlave"},
    {"PreviewOutput", "PreviewOutput"},
    {"PreviewConnection", "PreviewConn"},
    {"EncodeThread", "EncodeThread"},
    {"Encoder", "Encoder"},
    {"Muxer", "Muxer"},
    {"CaptureWriter", "CaptureWriter"},
    {"play_thread", "play_thread"},
    {"read_thread", "read_thread"},
    {"decoder", "decoder"},
};

// Stops the build when a table name is too long, since pthread_setname_np would reject it at run
// time.
static_assert([] {
    for (const auto& entry : kThreadNames)
        if (entry.osName.size() > kMaxThreadNameLength)
            return false;
    return true;
}());

} // namespace

// PreviewConnection becomes PreviewConn through the table, where a plain cut would give
// PreviewConnecti.
std::string osThreadName(std::string_view name)
{
    for (const auto& entry : kThreadNames)
        if (entry.engineName == name)
            return std::string(entry.osName);
    return std::string(name.substr(0, kMaxThreadNameLength));
}

void setCurrentThreadName(std::string_view name)
{
    if (name.empty())
        return;
    pthread_setname_np(pthread_self(), osThreadName(name).c_str());
}

std::string currentThreadName()
{
    // One extra byte holds the terminating zero; pthread_getname_np needs at least 16 bytes.
    char buffer[kMaxThreadNameLength + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

// This is the kernel's thread id, a different value from pthread_self.
unsigned currentThreadId()
{
    return static_cast<unsigned>(syscall(SYS_gettid));
}

} // namespace pellumar
