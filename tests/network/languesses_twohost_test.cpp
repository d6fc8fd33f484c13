// The limit on strangers' wrong proofs of the link secret between two
// machines, each in a network namespace of its own joined by a virtual
// Ethernet pair: this process is a backup at 10.77.0.2 serving the link on
// its port 6666 as the program does (role 1, the secret from the settings);
// on the other machine strangers on 40 addresses each connect about once a
// second with a wrong proof, while a master at 10.77.0.3 that linked before
// proves the secret every three seconds (lanstrangers.py, written with
// Python's own library). However the strangers' handshakes overlap, no more
// of their proofs are looked at within the limit's window than the limit,
// and the master is never held.
#include "tests/privatenetwork.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "network/lannetworkmanager.h"
#include "network/lanserver.h"
#include "platform/machineload.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

const char kInNamespace[] = "OST_LAN_GUESS_NETNS";
const char kPeerNamespace[] = "OST_LAN_GUESS_PEER_NETNS";
const char kSecret[] = "hall-secret 0c41";
constexpr int kStrangers = 40;
const char kFirstStranger[] = "10.77.0.100";
// The limit's window, shortened so that three of them pass in the case.
constexpr qint64 kWindowMs = 15000;
constexpr int kWindows = 3;

// Runs this case again inside a new user and network namespace (the backup,
// 10.77.0.2), which holds a second one for the other machine (the master at
// 10.77.0.3 and the strangers at 10.77.0.100 to .139).
void runInPrivateNetwork()
{
    privatenetwork::Layout layout{{QStringLiteral("10.77.0.2")}, {QStringLiteral("10.77.0.3")}, false};
    for (int i = 0; i < kStrangers; ++i)
        layout.peerAddresses << QStringLiteral("10.77.0.%1").arg(100 + i);
    privatenetwork::runCase(kInNamespace, kPeerNamespace, layout, QStringLiteral("LanGuessesTwoHosts.*"), 300000);
}

// The most of the times (seconds, ascending) that lie within any span of
// the given length.
int mostWithin(const QList<double>& times, double span)
{
    int most = 0;
    for (int first = 0, last = 0; last < times.size(); ++last) {
        while (times.at(last) - times.at(first) >= span)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

}  // namespace

TEST(LanGuessesTwoHosts, StrangersOnManyAddressesGetNoMoreProofsCheckedThanTheLimitAndTheMasterLinks)
{
    if (qgetenv(kInNamespace) != "1") {
        runInPrivateNetwork();
        return;
    }
    struct EndPeerNamespace
    {
        ~EndPeerNamespace() { ::kill(qgetenv(kPeerNamespace).toInt(), SIGTERM); }
    } endPeerNamespace;

    InvokerHelper::instance()->enable();
    VConfiger* settings = VConfiger::instance();
    settings->setValue(QStringLiteral("LanLinkSecret"), QString::fromLatin1(kSecret));
    writeRegistryValue(QStringLiteral("LanKnownMasters"), QString());
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    manager->setLinkPort(kLanLinkPort);
    manager->applyRole(1, QString());
    auto restore = qScopeGuard([manager, settings] {
        manager->applyRole(0, QString());
        settings->setValue(QStringLiteral("LanLinkSecret"), QString());
    });
    VLanServer* server = manager->server();
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->isListening());
    ASSERT_EQ(server->serverPort(), kLanLinkPort);
    server->setGuessWindow(kWindowMs);

    QProcess peer;
    QStringList lines;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        while (peer.canReadLine())
            lines << QString::fromUtf8(peer.readLine()).trimmed();
    });
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString nsenter = QStandardPaths::findExecutable(QStringLiteral("nsenter"), {"/usr/bin", "/bin"});
    const double seconds = kWindows * kWindowMs / 1000.0;
    peer.start(nsenter, {"-t", QString::fromLatin1(qgetenv(kPeerNamespace)), "-n", QStringLiteral("/usr/bin/python3"),
                         QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + QStringLiteral("/tests/network/lanstrangers.py"),
                         QStringLiteral("10.77.0.2"), QString::number(kLanLinkPort), QString::fromLatin1(kSecret),
                         QStringLiteral("10.77.0.3"), QString::fromLatin1(kFirstStranger), QString::number(kStrangers),
                         QString::number(seconds)});
    ASSERT_TRUE(peer.waitForStarted(30000));
    const bool ended = !InvokerHelper::waitUntil(int(OstPlatform::MachineLoad::stretchedMs(240000)),
                                                 [&] { return peer.state() == QProcess::NotRunning; });
    while (peer.canReadLine())
        lines << QString::fromUtf8(peer.readLine()).trimmed();
    const std::string report = lines.join('\n').toStdString();
    ASSERT_TRUE(ended) << report;
    EXPECT_EQ(peer.exitCode(), 0) << report;
    ASSERT_TRUE(lines.contains(QStringLiteral("master linked"))) << report;
    ASSERT_TRUE(lines.contains(QStringLiteral("done"))) << report;

    auto value = [&](const QString& name) {
        const QStringList found = lines.filter(QRegularExpression(QStringLiteral("^%1( |$)").arg(name)));
        return found.isEmpty() ? QString() : found.last().mid(name.size()).trimmed();
    };
    QList<double> checked;
    for (const QString& at : value(QStringLiteral("checked")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        checked << at.toDouble();
    std::sort(checked.begin(), checked.end());
    const int blocked = value(QStringLiteral("blocked")).toInt();
    // Each window: the limit's proofs looked at, and no more; a second less
    // than the window leaves room for the time the answers took.
    const int most = mostWithin(checked, kWindowMs / 1000.0 - 1.0);
    qInfo().noquote() << QStringLiteral("strangers' proofs checked: %1 in %2 s (at most %3 within a window of %4 s), "
                                        "refused unread: %5; master: %6")
                             .arg(checked.size())
                             .arg(seconds)
                             .arg(most)
                             .arg(kWindowMs / 1000)
                             .arg(blocked)
                             .arg(value(QStringLiteral("master")));
    EXPECT_LE(most, VLanServer::kMaxGuesses) << report;
    EXPECT_GE(checked.size(), VLanServer::kMaxGuesses) << "the strangers hardly tried: " << report;
    EXPECT_LE(checked.size(), (kWindows + 1) * VLanServer::kMaxGuesses) << report;
    EXPECT_GT(blocked, kStrangers * 10) << report;
    const QStringList master = value(QStringLiteral("master")).split(QStringLiteral(" of "));
    ASSERT_EQ(master.size(), 2) << report;
    EXPECT_GE(master.at(1).toInt(), kWindows * 4) << report;
    EXPECT_EQ(master.at(0), master.at(1)) << "the master was held: " << report;
    EXPECT_TRUE(server->isKnownMaster(QHostAddress(QStringLiteral("10.77.0.3"))));
}
