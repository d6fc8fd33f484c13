// Senders announced and found through a real avahi-daemon of the test's own
// (tests/avahidaemon.h) on the loopback interface.
#include "avahidaemon.h"
#include "runtimetest.h"
#include "streampeers.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace streamtest;

namespace {

class DiscoveryTest : public RuntimeTest
{
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        if (!AvahiDaemon::shared().start())
            GTEST_SKIP() << AvahiDaemon::shared().reason();
    }

    // A name no other case or test program announces.
    static std::string unique(const std::string& name)
    {
        static int count = 0;
        return name + " " + std::to_string(::getpid()) + "-" + std::to_string(++count);
    }

    // The name a source called name is announced under on this machine.
    static std::string announced(const std::string& name)
    {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        const std::string h(host);
        return h.substr(0, h.find('.')) + " (" + name + ")";
    }

    // Waits (woken by the finder) until the sources it sees pass the check.
    static bool waitUntil(nv::Finder* finder, const std::function<bool(const std::vector<nv::Source>&)>& check,
                          std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (check(nv::realRuntime().findCurrentSources(finder)))
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            nv::realRuntime().findWaitForSources(finder, int(left.count()));
        }
    }

    static std::function<bool(const std::vector<nv::Source>&)> has(const nv::Source& source)
    {
        return [source](const std::vector<nv::Source>& all) {
            return std::find(all.begin(), all.end(), source) != all.end();
        };
    }
    static std::function<bool(const std::vector<nv::Source>&)> lacks(const std::string& name)
    {
        return [name](const std::vector<nv::Source>& all) {
            return std::none_of(all.begin(), all.end(), [&](const nv::Source& s) { return s.name == name; });
        };
    }
    static std::string local(nv::Sender* s) { return "127.0.0.1:" + std::to_string(nv::listeningPort(s)); }
};

}  // namespace

TEST_F(DiscoveryTest, ASenderIsFoundWithItsNameAndAddressAndGoesWhenDestroyed)
{
    nv::Finder* finder = find();
    ASSERT_NE(finder, nullptr) << nv::lastError();
    EXPECT_EQ(nv::lastError(), "");
    const std::string name = unique("screen");
    nv::Sender* s = create(name);
    ASSERT_NE(s, nullptr) << nv::lastError();
    const nv::Source expected{announced(name), local(s)};
    EXPECT_TRUE(waitUntil(finder, has(expected))) << expected.name << " at " << expected.url;
    // The daemon may show the service to the finder before it tells the
    // sender that its name is established.
    EXPECT_TRUE(eventually([s, &expected] { return nv::realSender(s)->announcedName() == expected.name; }))
        << nv::realSender(s)->announcedName();

    destroy(s);
    EXPECT_TRUE(waitUntil(finder, lacks(expected.name)));
}

TEST_F(DiscoveryTest, ALongNameIsCutToWhatDnsSdTakesWithoutBreakingACharacter)
{
    nv::Finder* finder = find();
    ASSERT_NE(finder, nullptr) << nv::lastError();
    // Forty Chinese characters, three bytes each, and a mark of this case.
    const std::string mark = unique("long");
    std::string name = mark;
    for (int i = 0; i < 40; ++i)
        name += "屏";
    nv::Sender* s = create(name);
    ASSERT_NE(s, nullptr) << nv::lastError();
    const std::string prefix = announced(name).substr(0, announced(name).find(" (") + 2);
    std::string found;
    EXPECT_TRUE(waitUntil(finder, [&](const std::vector<nv::Source>& all) {
        for (const nv::Source& source : all)
            if (source.url == local(s))
                found = source.name;
        return !found.empty();
    }));
    EXPECT_LE(found.size(), 63u);
    EXPECT_EQ(found.rfind(prefix + mark, 0), 0u) << found;
    EXPECT_EQ(found.back(), ')');
    // Only whole characters: the name is valid UTF-8 after the cut.
    const std::string inner = found.substr(prefix.size(), found.size() - prefix.size() - 1);
    EXPECT_TRUE(QString::fromUtf8(inner.data(), int(inner.size())).toUtf8() == QByteArray::fromStdString(inner));
    EXPECT_EQ(name.rfind(inner, 0), 0u) << "the name is cut at its end only";
}

TEST_F(DiscoveryTest, AWaitingFinderWakesWhenASourceAppears)
{
    nv::Finder* finder = find();
    ASSERT_NE(finder, nullptr) << nv::lastError();
    // What was there at the start is taken in first.
    while (nv::realRuntime().findWaitForSources(finder, 500)) {
    }
    EXPECT_FALSE(nv::realRuntime().findWaitForSources(finder, 100));

    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = nv::realRuntime().findWaitForSources(finder, 60000); });
    const std::string name = unique("wake");
    nv::Sender* s = create(name);
    ASSERT_NE(s, nullptr) << nv::lastError();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(waitUntil(finder, has({announced(name), local(s)})));
}

TEST_F(DiscoveryTest, ResolveSourceGivesTheAddressOfANameOrNothing)
{
    const std::string name = unique("resolve");
    nv::Sender* s = create(name);
    ASSERT_NE(s, nullptr) << nv::lastError();
    EXPECT_EQ(nv::resolveSource(announced(name), 30000), local(s));
    EXPECT_EQ(nv::resolveSource(announced(unique("nobody")), 300), "");
}

TEST_F(DiscoveryTest, TwoSendersOfOneNameAreBothFoundUnderTwoNames)
{
    nv::Finder* finder = find();
    ASSERT_NE(finder, nullptr) << nv::lastError();
    const std::string name = unique("twin");
    nv::Sender* a = create(name);
    ASSERT_NE(a, nullptr) << nv::lastError();
    ASSERT_TRUE(waitUntil(finder, has({announced(name), local(a)})));
    nv::Sender* b = create(name);
    ASSERT_NE(b, nullptr) << nv::lastError();
    // Avahi's rename of a taken name: the number after it.
    EXPECT_TRUE(waitUntil(finder, has({announced(name) + " #2", local(b)})));
    EXPECT_TRUE(waitUntil(finder, has({announced(name), local(a)})));
    EXPECT_TRUE(eventually([b, &name] { return nv::realSender(b)->announcedName() == announced(name) + " #2"; }))
        << nv::realSender(b)->announcedName();
}

TEST_F(DiscoveryTest, WithoutTheDaemonNothingIsFoundButSendersServeAndAreAnnouncedWhenItComes)
{
    AvahiDaemon& avahi = AvahiDaemon::shared();
    nv::Finder* before = find();
    ASSERT_NE(before, nullptr) << nv::lastError();
    const std::string early = unique("early");
    nv::Sender* announced1 = create(early);
    ASSERT_NE(announced1, nullptr);
    ASSERT_TRUE(waitUntil(before, has({announced(early), local(announced1)})));

    avahi.stop();
    // A finder that was looking loses what it saw; a new one cannot be made.
    EXPECT_TRUE(waitUntil(before, [](const std::vector<nv::Source>& all) { return all.empty(); }));
    EXPECT_EQ(find(), nullptr);
    EXPECT_NE(nv::lastError(), "");
    EXPECT_EQ(nv::resolveSource(announced(early), 30000), "");
    EXPECT_NE(nv::lastError(), "");

    // A sender needs no daemon: it serves a typed address.
    const std::string late = unique("late");
    nv::Sender* s = create(late);
    ASSERT_NE(s, nullptr) << nv::lastError();
    Feeder feeder(s, halves(160, 120));
    Peer probe("ffprobe", {"-v", "error", "-show_entries", "stream=width", "-of", "default=nw=1",
                           url(nv::listeningPort(s))});
    ASSERT_TRUE(probe.finish()) << probe.err().toStdString();
    EXPECT_EQ(value(probe.out(), "width"), "160");
    feeder.stop();

    // When the daemon comes (back), both senders are announced.
    ASSERT_TRUE(avahi.start()) << avahi.reason();
    nv::Finder* after = find();
    ASSERT_NE(after, nullptr) << nv::lastError();
    EXPECT_TRUE(waitUntil(after, has({announced(late), local(s)})));
    EXPECT_TRUE(waitUntil(after, has({announced(early), local(announced1)})));
}
