// The tablet link against an independent peer: a Python tablet written with
// Debian's python3-websockets (linkpeer.py) talks to the real server over
// loopback while the program's own objects run it: the real engine serves
// the live preview stream of the program edit panel, which ffprobe reads.
// The peer also floods the link (from one socket, and from 200 sockets on
// 100 addresses, after which a tablet must get in and be answered), sends a
// 10 MiB message, opens 20 sockets, keeps eight squatters reconnecting while
// a tablet authenticates, holds 3,000 plain connections from 60 addresses
// while a tablet authenticates, gives wrong passwords from one address and
// from 40, keeps strangers guessing from 40 addresses while the known
// tablet reconnects, and has strangers on 40 addresses guess under the known
// tablet's own device id while the tablet comes from new addresses;
// meanwhile a timer of the main thread must keep firing,
// and the port holds no more descriptors than its limit.
#include "tests/commands/enginehelpers.h"
#include "tests/tablet/linktestkit.h"

#include "effects/effectcatalogue.h"
#include "core/logmsgmanage.h"
#include "panels/programeditwidget.h"
#include "platform/descriptors.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <memory>

using namespace linktest;

TEST(TabletPeer, APythonTabletIsServedAndRefusedAsTheLinkPromises)
{
    LinkSettings settings;
    if (effectCatalogue.isEmpty())
        initEffectCatalogue();
    ASSERT_NE(enginetest::installRealEngine(), nullptr);

    // The play page's panel on the output canvas: its picture is what the
    // preview stream carries.
    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output =
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), 1920, 1080);
    canvases->setCurrentCanvas(output);
    auto page = std::make_unique<QWidget>();
    auto* panel = new VProgramEditWidget(page.get());
    panel->setCanvasMode(0);
    panel->setCanvas(output);
    page->resize(960, 600);
    panel->resize(960, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));

    auto refusalLines = [] {
        int n = 0;
        for (const VLogMsgInfoPtr& r : VLogMsgManage::instance()->records())
            n += r->text.contains(QStringLiteral("平板远程控制：拒绝了")) ? 1 : 0;
        return n;
    };
    const int refusalLinesBefore = refusalLines();
    // The operator names one tablet's address, which never gave the password.
    writeRegistryValue(QStringLiteral("TabletAddresses"), QStringLiteral("127.0.7.50"));
    VWebSocketManager* manager = VWebSocketManager::instance();
    manager->setProgramEditPanel(panel);
    manager->setPort(0);
    manager->start();
    ASSERT_TRUE(manager->isListening());

    // The main thread's pulse, and its longest pause while the flood runs.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worstGap = 0;
    bool flooding = false;
    // The descriptors this process holds while the peer holds its 3,000 connections.
    bool holding = false;
    int heldBaseline = 0;
    int heldWorst = 0;
    QTimer pulse;
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (flooding)
            worstGap = std::max(worstGap, now - last);
        last = now;
        if (holding)
            heldWorst = std::max(heldWorst, OstPlatform::openDescriptorCount());
    });
    pulse.start();

    QProcess peer;
    QStringList lines;
    QByteArray buffer;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        buffer += peer.readAllStandardOutput();
        int end;
        while ((end = int(buffer.indexOf('\n'))) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
            buffer.remove(0, end + 1);
            lines << line;
            if (line == QLatin1String("flood begin")) {
                last = clock.elapsed();
                flooding = true;
            } else if (line == QLatin1String("flood end")) {
                flooding = false;
            } else if (line == QLatin1String("held begin")) {
                heldBaseline = heldWorst = OstPlatform::openDescriptorCount();
                holding = true;
            } else if (line == QLatin1String("held end")) {
                holding = false;
            }
        }
    });
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
    peer.start(python.isEmpty() ? QStringLiteral("/usr/bin/python3") : python,
               {QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + QStringLiteral("/tests/tablet/linkpeer.py"),
                QString::number(manager->serverPort()), kPassword});
    ASSERT_TRUE(peer.waitForStarted(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 600000))
        << lines.join('\n').toStdString();
    const QString report = lines.join('\n');
    EXPECT_EQ(peer.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("done"))) << report.toStdString();
    for (const char* step : {"ok authenticated", "ok preview-stream", "ok stream-closed-when-the-tablet-left",
                             "ok flood-all-answered-in-order", "ok huge-message-closes", "ok two-waiting-sockets-of-one-address-served",
                             "ok flood-from-many-ports-answered-once", "ok authenticated-after-flood",
                             "ok answered-after-flood", "ok squatters-cannot-keep-the-tablet-out",
                             "ok fifth-wrong-password-closes", "ok address-locked-out",
                             "ok wrong-passwords-limited-across-addresses", "ok right-password-waits-for-the-limit",
                             "ok held-connections-cannot-keep-the-tablet-out", "ok known-device-is-not-held-by-strangers",
                             "ok strangers-cannot-keep-the-known-tablet-out",
                             "ok strangers-claiming-the-tablets-id-cannot-keep-it-out",
                             "ok claiming-a-known-id-is-no-way-round-the-limit"})
        EXPECT_TRUE(lines.contains(QLatin1String(step))) << step << "\n" << report.toStdString();
    qInfo().noquote() << report << "\nlongest pause of the main thread during the flood:" << worstGap << "ms";
    // Draining the flood in one go would hold the main thread for seconds; in
    // slices it stands still for tens of milliseconds on a quiet machine
    // (printed above). The bound leaves room for a loaded machine's own
    // scheduling delays, which no code of ours can take away.
    EXPECT_LT(worstGap, 1000) << "the main thread stood still that long during the flood";
    // The port holds no more than its total of the 3,000 connections (and a
    // few of the toolkit's own besides).
    EXPECT_LE(heldWorst - heldBaseline, VWebSocketManager::kDoorTotal + 32)
        << "open descriptors grew from " << heldBaseline << " to " << heldWorst;
    // What strangers tried reaches the operation log, a line now and then.
    const int told = refusalLines() - refusalLinesBefore;
    EXPECT_GE(told, 2);
    EXPECT_LE(told, 20) << "one line now and then, not one per refusal";

    // The peer's sockets are all gone, and with them every preview stream.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->connections().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(manager->previewUrl().isEmpty());
    VWebSocketManager::destroyInstance();
    page.reset();
    enginetest::drain();
}
