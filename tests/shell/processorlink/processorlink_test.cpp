// The processor link as the operator meets it in the main window: processor
// mode shows the status label, red while the stand-in processor is silent and
// green once it answers; a lost processor turns it red and its return green
// again; changed link settings confirmed in the settings move the link; the
// end of processor mode hides the label and closes the link. Screenshots of
// the window go into the build folder.
#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "devicelib/simulator.h"
#include "display/processor/r6manager.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"
#include "tests/display/processor/linkfixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace processortest;
using devicesim::Simulator;

namespace {

void screenshot(QWidget* window, const char* name)
{
    settle(100);
    window->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

bool showsConnected(QLabel* label)
{
    return label->isVisible() && label->text() == QStringLiteral("已连接到R6设备") &&
           !label->styleSheet().contains(QStringLiteral("red"));
}

bool showsNotConnected(QLabel* label)
{
    return label->isVisible() && label->text() == QStringLiteral("未连接到R6设备") &&
           label->styleSheet().contains(QStringLiteral("red"));
}

}  // namespace

TEST(ProcessorLinkInTheWindow, TheStatusLabelFollowsProcessorModeAndTheLink)
{
    KeepLinkSettings keep;
    OstrevaneWindow* window = OstrevaneWindow::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // As the program's start-up does: the binding exists before any mode switch.
    connectProcessorLink();
    auto* label = window->findChild<QLabel*>(QStringLiteral("label_R6ConntStat"));
    ASSERT_NE(label, nullptr);
    setProcessorMode(false);
    EXPECT_FALSE(label->isVisible()) << "hidden while processor mode is off";

    Simulator processor;
    const int port = processor.startUdp();
    ASSERT_GT(port, 0);
    processor.setSilent(true);
    useNetwork(port);
    setProcessorMode(true);
    ASSERT_TRUE(waitFor([&] { return showsNotConnected(label); }, 5000)) << label->text().toStdString();
    screenshot(window, "processor_link_not_connected.png");

    // The processor answers: the binding finds it on its next attempt.
    processor.setSilent(false);
    ASSERT_TRUE(waitFor([&] { return showsConnected(label); })) << label->text().toStdString();
    screenshot(window, "processor_link_connected.png");

    // Lost, then back.
    processor.setSilent(true);
    ASSERT_TRUE(waitFor([&] { return showsNotConnected(label); })) << "a silent processor was not noticed";
    processor.setSilent(false);
    ASSERT_TRUE(waitFor([&] { return showsConnected(label); })) << "the processor's return was not noticed";

    // New link settings confirmed in the settings dialog move the link.
    Simulator other;
    const int otherPort = other.startUdp();
    ASSERT_GT(otherPort, 0);
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(QVariantMap{
        {QStringLiteral("R6OfIpAddressSplitPort"), QStringLiteral("127.0.0.1:%1").arg(otherPort)}}));
    ASSERT_TRUE(waitFor([&] { return R6Manager::instance()->heldLink().port == otherPort; }, 5000));
    ASSERT_TRUE(waitFor([&] { return showsConnected(label) && other.countOf(0xA5, 1) > 0; }));

    setProcessorMode(false);
    EXPECT_TRUE(waitFor([&] { return !label->isVisible(); }, 5000));
    EXPECT_FALSE(R6Manager::instance()->isConnected());
    EXPECT_EQ(R6Manager::instance()->heldLink().kind, R6LinkTarget::Kind::None);
}
