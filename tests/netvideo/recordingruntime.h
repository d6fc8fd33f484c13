#pragma once
// A network video runtime that records what it is asked and publishes
// nothing: for tests of the sender program and of the source dialog.

#include "netvideo/netvideo.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace netvideo {

class RecordingRuntime final : public Runtime
{
public:
    // One sendVideo call as it arrived.
    struct SentFrame
    {
        int sender = 0;  // number of the sender, from 1 in creation order
        int xres = 0;
        int yres = 0;
        std::uint32_t fourCC = 0;
        int frameRateN = 0;
        int frameRateD = 0;
        int lineStrideBytes = 0;
        std::int64_t timecode = 0;
        std::uint32_t firstPixel = 0;  // the first four bytes of data, little-endian
        std::uint32_t centrePixel = 0; // the pixel in the middle of the picture
    };
    struct Call
    {
        std::string name;  // "initialize", "sendCreate", "sendDestroy", "findCreate", "findDestroy"
        int sender = 0;
        std::string detail;  // sendCreate: the settings' name
        bool lossless = false;  // sendCreate: the settings' lossless choice
    };

    // What initialize, sendCreate and findCreate answer.
    void setInitializeResult(bool ok);
    void setCreateSenders(bool create);
    void setCreateFinders(bool create);
    // Replaces the sources every finder sees; wakes the finders' waits.
    void setSources(std::vector<Source> sources);

    std::vector<Call> calls() const;
    std::vector<SentFrame> frames() const;
    int liveSenders() const;
    // sendVideo calls that named a sender that was null or already destroyed
    // (they are counted, not recorded as frames).
    int strayFrames() const;
    int liveFinders() const;
    // Waits until at least count frames have been sent, up to timeout.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear();

    bool initialize() override;
    Sender* sendCreate(const SendSettings& settings) override;
    void sendVideo(Sender* sender, const VideoFrame& frame) override;
    void sendDestroy(Sender* sender) override;
    Finder* findCreate() override;
    bool findWaitForSources(Finder* finder, int timeoutMs) override;
    std::vector<Source> findCurrentSources(Finder* finder) override;
    void findDestroy(Finder* finder) override;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_initialize = true;
    bool m_createSenders = true;
    bool m_createFinders = true;
    std::vector<Source> m_sources;
    std::uint64_t m_sourcesVersion = 0;
    std::vector<Call> m_calls;
    std::vector<SentFrame> m_frames;
    int m_senderCount = 0;
    int m_liveSenders = 0;
    std::set<const Sender*> m_live;
    int m_strayFrames = 0;
    int m_liveFinders = 0;
};

}  // namespace netvideo
