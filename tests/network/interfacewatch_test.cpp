// The adapters' news from the kernel's routing socket: in a network namespace
// of the test's own (its adapters are the test's to change), an IPv4 address
// added to an adapter, and the adapter taken down, are each told, and the UDP
// manager joins its group when an address and then a route bring the system
// online, with no poll of the adapters.
#include "tests/privatenetwork.h"
#include "network/interfacewatch.h"
#include "udptest.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace udptest;

const char kWatchInNamespace[] = "OST_WATCH_NETNS";
const char kWatchPeerNamespace[] = "OST_WATCH_PEER_NETNS";

// The running case again, alone in a network namespace of its own: the
// adapter vethA comes up there without an address; the other end has 10.78.0.2.
bool inWatchNetwork()
{
    if (qgetenv(kWatchInNamespace) == "1")
        return true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    privatenetwork::runCase(kWatchInNamespace, kWatchPeerNamespace,
                            privatenetwork::Layout{{}, {QStringLiteral("10.78.0.2")}, false},
                            QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name())),
                            120000);
    return false;
}

// ip with these arguments, in this namespace.
bool runIp(const QStringList& args)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    QProcess process;
    process.start(tool, args);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

struct EndWatchPeerNamespace
{
    ~EndWatchPeerNamespace() { ::kill(qgetenv(kWatchPeerNamespace).toInt(), SIGTERM); }
};

TEST(InterfaceWatch, AnAddressAddedAndAnAdapterTakenDownAreTold)
{
    if (!inWatchNetwork())
        return;
    EndWatchPeerNamespace endPeer;
    VInterfaceWatch watch;
    ASSERT_TRUE(watch.isWatching());
    QSignalSpy told(&watch, &VInterfaceWatch::changed);

    ASSERT_TRUE(runIp({"addr", "add", "10.78.0.3/24", "dev", "vethA"}));
    ASSERT_TRUE(waitFor([&] { return told.count() >= 1; })) << "an address added was not told";
    const int afterAddress = told.count();
    ASSERT_TRUE(runIp({"link", "set", "vethA", "down"}));
    EXPECT_TRUE(waitFor([&] { return told.count() > afterAddress; })) << "an adapter taken down was not told";
}

TEST(InterfaceWatch, TheUdpManagerJoinsItsGroupWhenAnAddressAndARouteBringTheSystemOnline)
{
    if (!inWatchNetwork())
        return;
    EndWatchPeerNamespace endPeer;
    Restore restore;
    // Offline: vethA is up without an IPv4 address, and no route leads to the group.
    auto manager = std::make_unique<VUDPManager>(VUDPManager::Endpoints{QStringLiteral("239.77.0.1"), 0, 0});
    const int joinedBefore = manager->receivers()->lastGroupResult();
    ASSERT_NE(joinedBefore, 0) << "the group was joined with no adapter online";

    // The address first (online, but no route leads to the group yet), then
    // the route: the adapters are not polled while their news comes, so only
    // the route's news can bring the join.
    // The news of each comes to the manager before the next change is made:
    // a watch of the test's own hears it at the same time.
    VInterfaceWatch heard;
    QSignalSpy news(&heard, &VInterfaceWatch::changed);
    ASSERT_TRUE(runIp({"addr", "add", "10.78.0.3/24", "dev", "vethA"}));
    ASSERT_TRUE(waitFor([&] { return news.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_NE(manager->receivers()->lastGroupResult(), 0) << "joined with no route to the group";
    ASSERT_TRUE(runIp({"route", "add", "224.0.0.0/4", "dev", "vethA"}));
    EXPECT_TRUE(waitFor([&] { return manager->receivers()->lastGroupResult() == 0; }))
        << "the receivers were not bound again when the system came online";
}

}  // namespace
