#include "netvideo/netvideo.h"

namespace netvideo {

namespace {

// Placeholder until the encoder, the TCP server and the DNS-SD announcer land.
class RealRuntime final : public Runtime
{
public:
    bool initialize() override { return false; }
    Sender* sendCreate(const SendSettings&) override { return nullptr; }
    void sendVideo(Sender*, const VideoFrame&) override {}
    void sendDestroy(Sender*) override {}
    Finder* findCreate() override { return nullptr; }
    bool findWaitForSources(Finder*, int) override { return false; }
    std::vector<Source> findCurrentSources(Finder*) override { return {}; }
    void findDestroy(Finder*) override {}
};

}  // namespace

Runtime& realRuntime()
{
    static RealRuntime runtime;
    return runtime;
}

std::string resolveSource(const std::string&, int)
{
    return {};
}

}  // namespace netvideo
