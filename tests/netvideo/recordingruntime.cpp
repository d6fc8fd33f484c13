/*
 * Answers the runtime interface from memory, so that a test can script the answers, run code
 * against them and read back which calls and frames arrived. One mutex guards the scripted
 * answers, the logs, the counters and the set of live senders. A frame taken by sendVideo and a
 * new list from setSources change that state under the lock and then notify the one condition
 * variable on which waitForFrames and findWaitForSources sleep. Handles are heap records owned
 * here from their create call to their destroy call.
 */
#include "netvideo/recordingruntime.h"

#include <cstring>

namespace netvideo {

// The opaque handles are small records of this file only.
class Sender
{
public:
    // Given out by sendCreate from 1 upwards, so a 0 in a logged call means that no sender was
    // involved.
    int number = 0;
};
class Finder
{
public:
    // Starts equal to the initial m_sourcesVersion: a new finder's first wait sleeps if setSources
    // was never called and returns at once if it was.
    std::uint64_t seenVersion = 0;
};

namespace {
// Uses memcpy because a row need not start at an address aligned for a 32-bit read. The caller
// keeps x and y inside the picture.
std::uint32_t pixelAt(const VideoFrame& f, int x, int y)
{
    if (!f.data || f.xres <= 0 || f.yres <= 0)
        return 0;
    // No stride given means packed rows: 640 pixels take 2560 bytes.
    const int stride = f.lineStrideBytes > 0 ? f.lineStrideBytes : f.xres * 4;
    std::uint32_t v = 0;
    std::memcpy(&v, f.data + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
    return v;
}
}  // namespace

void RecordingRuntime::setInitializeResult(bool ok)
{
    std::lock_guard lock(m_mutex);
    m_initialize = ok;
}

void RecordingRuntime::setCreateSenders(bool create)
{
    std::lock_guard lock(m_mutex);
    m_createSenders = create;
}

void RecordingRuntime::setCreateFinders(bool create)
{
    std::lock_guard lock(m_mutex);
    m_createFinders = create;
}

void RecordingRuntime::setSources(std::vector<Source> sources)
{
    {
        std::lock_guard lock(m_mutex);
        m_sources = std::move(sources);
        // Counts calls, not differences: setting an equal list again also ends the waits.
        ++m_sourcesVersion;
    }
    m_changed.notify_all();
}

std::vector<RecordingRuntime::Call> RecordingRuntime::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<RecordingRuntime::SentFrame> RecordingRuntime::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

int RecordingRuntime::liveSenders() const
{
    std::lock_guard lock(m_mutex);
    return m_liveSenders;
}

int RecordingRuntime::strayFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_strayFrames;
}

int RecordingRuntime::liveFinders() const
{
    std::lock_guard lock(m_mutex);
    return m_liveFinders;
}

bool RecordingRuntime::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

// Forgets only what was logged. Live senders, their numbering, the sources and the scripted
// answers stay, so the next sender does not start at 1 again.
void RecordingRuntime::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_frames.clear();
    m_strayFrames = 0;
}

bool RecordingRuntime::initialize()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({"initialize", 0, {}});
    return m_initialize;
}

Sender* RecordingRuntime::sendCreate(const SendSettings& settings)
{
    std::lock_guard lock(m_mutex);
    if (!m_createSenders) {
        m_calls.push_back({"sendCreate", 0, settings.name, settings.lossless});
        return nullptr;
    }
    auto* sender = new Sender;
    sender->number = ++m_senderCount;
    ++m_liveSenders;
    m_live.insert(sender);
    m_calls.push_back({"sendCreate", sender->number, settings.name, settings.lossless});
    return sender;
}

void RecordingRuntime::sendVideo(Sender* sender, const VideoFrame& frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (!sender || !m_live.count(sender)) {
            // Never read: the handle may point at a sender that is gone.
            ++m_strayFrames;
            return;
        }
        SentFrame f;
        f.sender = sender->number;
        f.xres = frame.xres;
        f.yres = frame.yres;
        f.fourCC = frame.fourCC;
        f.frameRateN = frame.frameRateN;
        f.frameRateD = frame.frameRateD;
        f.lineStrideBytes = frame.lineStrideBytes;
        f.timecode = frame.timecode;
        // The pixels are read during the call, as the record keeps no pointer to the picture. For
        // 640x360 the centre is pixel (320, 180).
        f.firstPixel = pixelAt(frame, 0, 0);
        f.centrePixel = pixelAt(frame, frame.xres / 2, frame.yres / 2);
        m_frames.push_back(f);
    }
    m_changed.notify_all();
}

void RecordingRuntime::sendDestroy(Sender* sender)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({"sendDestroy", sender ? sender->number : 0, {}});
    if (sender && m_live.erase(sender)) {
        --m_liveSenders;
        delete sender;
    }
}

Finder* RecordingRuntime::findCreate()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({"findCreate", 0, {}});
    if (!m_createFinders)
        return nullptr;
    ++m_liveFinders;
    return new Finder;
}

bool RecordingRuntime::findWaitForSources(Finder* finder, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The wait lets go of the mutex, so setSources can get in. Two changes since the last wait are
    // reported as one, because only the versions are compared.
    const bool changed = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [&] { return finder->seenVersion != m_sourcesVersion; });
    finder->seenVersion = m_sourcesVersion;
    return changed;
}

std::vector<Source> RecordingRuntime::findCurrentSources(Finder*)
{
    std::lock_guard lock(m_mutex);
    return m_sources;
}

void RecordingRuntime::findDestroy(Finder* finder)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({"findDestroy", 0, {}});
    if (finder) {
        --m_liveFinders;
        delete finder;
    }
}

}  // namespace netvideo
