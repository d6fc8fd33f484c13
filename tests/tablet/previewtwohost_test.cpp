// The live preview across two machines: this process is the program at
// 10.77.0.1 (the tablet link and the real engine serving the preview of the
// program edit panel), each machine in a network namespace of its own joined
// by a virtual Ethernet pair. On the other machine a tablet at 10.77.0.2
// authenticates and reads the preview with ffprobe, and a stranger at
// 10.77.0.9 of the same machine connects to the stream before and while the
// tablet watches: it is closed at once and gets nothing, and the tablet's
// stream goes on (previewpeer.py).
#include "tests/privatenetwork.h"
#include "tests/commands/enginehelpers.h"
#include "tests/tablet/linktestkit.h"

#include "effects/effectcatalogue.h"
#include "panels/programeditwidget.h"
#include "platform/machineload.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <memory>

namespace {

const char kInNamespace[] = "OST_PREVIEW_NETNS";
const char kPeerNamespace[] = "OST_PREVIEW_PEER_NETNS";

// Runs this case again inside a new user and network namespace (this
// machine, 10.77.0.1), which holds a second network namespace for the other
// machine (10.77.0.2 and 10.77.0.9); a veth pair joins the two.
void runInPrivateNetwork()
{
    privatenetwork::runCase(kInNamespace, kPeerNamespace,
                            {{QStringLiteral("10.77.0.1")}, {QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.9")}},
                            QStringLiteral("TabletPreviewTwoHosts.*"), 600000);
}

}  // namespace

TEST(TabletPreviewTwoHosts, OnlyTheAuthenticatedTabletReadsThePreviewAndAStrangerCannotTakeIt)
{
    if (qgetenv(kInNamespace) != "1") {
        runInPrivateNetwork();
        return;
    }
    // The process holding the other machine's namespace ends with the case.
    struct EndPeerNamespace
    {
        ~EndPeerNamespace() { ::kill(qgetenv(kPeerNamespace).toInt(), SIGTERM); }
    } endPeerNamespace;

    linktest::LinkSettings settings;
    if (effectCatalogue.isEmpty())
        initEffectCatalogue();
    ASSERT_NE(enginetest::installRealEngine(), nullptr);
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

    VWebSocketManager* manager = VWebSocketManager::instance();
    manager->setProgramEditPanel(panel);
    manager->setPort(0);
    manager->start();
    ASSERT_TRUE(manager->isListening());

    QProcess peer;
    QStringList lines;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        while (peer.canReadLine())
            lines << QString::fromUtf8(peer.readLine()).trimmed();
    });
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
    const QString nsenter = QStandardPaths::findExecutable(QStringLiteral("nsenter"), {"/usr/bin", "/bin"});
    peer.start(nsenter, {"-t", QString::fromLatin1(qgetenv(kPeerNamespace)), "-n",
                         python.isEmpty() ? QStringLiteral("/usr/bin/python3") : python,
                         QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + QStringLiteral("/tests/tablet/previewpeer.py"),
                         QStringLiteral("10.77.0.1"), QString::number(manager->serverPort()), linktest::kPassword,
                         QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.9")});
    ASSERT_TRUE(peer.waitForStarted(linktest::kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; },
                                OstPlatform::MachineLoad::stretchedMs(400000)))
        << lines.join('\n').toStdString();
    lines << QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const std::string report = lines.join('\n').toStdString();
    EXPECT_EQ(peer.exitCode(), 0) << report;
    for (const char* step : {"ok tablet-authenticated", "ok stranger-refused-before-the-tablet",
                             "ok tablet-reads-the-preview", "ok tablet-stream-flows",
                             "ok stranger-refused-while-the-tablet-watches", "ok tablet-undisturbed", "done"})
        EXPECT_TRUE(lines.contains(QLatin1String(step))) << step << "\n" << report;

    VWebSocketManager::destroyInstance();
    page.reset();
    enginetest::drain();
}
