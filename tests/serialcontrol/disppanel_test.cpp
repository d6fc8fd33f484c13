// The display-panel controller: its drawing frames byte for byte, the screen
// it draws, and on a real pty (socat pair, Python peer) the greeting repeated
// until the panel answers and then the redraw once a second.
#include "serialpeer.h"

#include "serialcontrol/disppanelcontrol.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

const QByteArray kTail = hex("cc33c33c");

// The rectangle frames of a screen, in order: style and area.
QList<QPair<int, QRect>> rects(const QByteArray& screen)
{
    QList<QPair<int, QRect>> out;
    int pos = 0;
    while ((pos = screen.indexOf(hex("aa71"), pos)) >= 0) {
        auto at = [&](int i) { return uint8_t(screen[pos + 3 + 2 * i]) * 255 + uint8_t(screen[pos + 4 + 2 * i]); };
        out.append({int(uint8_t(screen[pos + 2])), QRect(QPoint(at(0), at(1)), QPoint(at(2) - 1, at(3) - 1))});
        pos += 19;
    }
    return out;
}

// The texts drawn, in order.
QStringList texts(const QByteArray& screen)
{
    QStringList out;
    int pos = 0;
    while ((pos = screen.indexOf(hex("aa98"), pos)) >= 0) {
        const int end = screen.indexOf(kTail, pos);
        out.append(QString::fromLatin1(screen.mid(pos + 13, end - pos - 13)));
        pos = end;
    }
    return out;
}

}  // namespace

TEST(DispPanelFrames, FramesAreWrittenByteForByte)
{
    EXPECT_EQ(VDispPanelFrames::hello().toHex(), QByteArray("aa00cc33c33c"));
    EXPECT_EQ(VDispPanelFrames::power(true).toHex(), QByteArray("aa7001cc33c33c"));
    EXPECT_EQ(VDispPanelFrames::power(false).toHex(), QByteArray("aa7000cc33c33c"));
    // 277 = 1 * 255 + 22, 395 = 1 * 255 + 140; the end corner is start plus
    // size; the start again.
    EXPECT_EQ(VDispPanelFrames::rect(1, QRect(277, 66, 118, 14)).toHex(),
              QByteArray("aa7101" "0116" "0042" "018c" "0050" "0116" "0042" "cc33c33c"));
    const QByteArray text = VDispPanelFrames::text(20, 79, "0,129,1,255,255,31", QStringLiteral("01:00:00"));
    EXPECT_EQ(text.size(), 17 + 8);
    EXPECT_EQ(text.toHex(), QByteArray("aa98" "0014" "004f" "0081" "01ffff1f" "00") + QByteArray("01:00:00").toHex() +
                                "cc33c33c");
}

TEST(DispPanelFrames, GaugesAndUptime)
{
    const struct
    {
        int percent;
        int style;
    } gauges[] = {{0, 2}, {69, 2}, {70, 3}, {89, 3}, {90, 4}, {100, 4}};
    for (const auto& g : gauges)
        EXPECT_EQ(VDispPanelFrames::gaugeStyle(g.percent), g.style) << g.percent;
    EXPECT_EQ(VDispPanelFrames::uptimeText(0), QLatin1String("00:00:00"));
    EXPECT_EQ(VDispPanelFrames::uptimeText(3661), QLatin1String("01:01:01"));
    EXPECT_EQ(VDispPanelFrames::uptimeText(25 * 3600), QLatin1String("01:00:00"));
}

TEST(DispPanelScreen, LoadsCardsAndDisplaysAreDrawnInTheirSlots)
{
    CSerialPortDispPanelControl panel(QStringLiteral("none"));
    panel.setLoadSource([] {
        VMachineLoad load;
        load.cpu = 100;
        load.disk = 70;
        return load;
    });
    panel.setScreenSources({[] { return QList<QSize>{{1920, 1080}}; },
                            [] { return QList<QSize>{{3840, 2160}, {1280, 720}}; }});
    const QByteArray screen = panel.screenFrames();
    const QList<QPair<int, QRect>> drawn = rects(screen);
    // Uptime, CPU (100 % fills the bar), disk (70 %), two capture slots, four display slots.
    const QList<QPair<int, QRect>> expected = {
        {1, {15, 78, 106, 17}},
        {1, {277, 66, 118, 14}}, {1, {192, 67, 75, 10}}, {4, {192, 67, 75, 10}},
        {1, {277, 89, 118, 21}}, {1, {192, 90, 75, 10}}, {3, {192, 90, 52, 10}},
        {5, {25, 152, 17, 17}}, {5, {47, 153, 73, 14}},
        {4, {25, 186, 17, 17}}, {4, {49, 187, 71, 19}},
        {5, {160, 142, 55, 18}}, {5, {155, 166, 75, 18}},
        {5, {240, 142, 55, 18}}, {5, {235, 166, 75, 18}},
        {4, {160, 189, 55, 18}}, {4, {155, 206, 75, 18}},
        {4, {240, 189, 55, 18}}, {4, {235, 206, 75, 18}},
    };
    ASSERT_EQ(drawn.size(), expected.size());
    for (int i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].first, expected[i].first) << i;
        EXPECT_EQ(drawn[i].second, expected[i].second) << i;
    }
    const QStringList shown = texts(screen);
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.mid(1), QStringList({"100%", "70%", "1920x1080", "3840x2160", "1280x720"}));
}

TEST(DispPanelPort, GreetsUntilThePanelAnswersThenRedrawsEverySecond)
{
    PtyPair pair;
    ASSERT_TRUE(pair.ready());
    SerialPeer peer(pair.peerEnd());
    ASSERT_TRUE(peer.ready());
    CSerialPortDispPanelControl panel(pair.programEnd());
    panel.setControlMode(2);
    panel.setLoadSource([] {
        VMachineLoad load;
        load.cpu = 42;
        load.disk = 95;
        return load;
    });
    panel.setScreenSources({[] { return QList<QSize>(); }, [] { return QList<QSize>{{1920, 1080}}; }});
    ASSERT_EQ(panel.status(), CSerialPortControl::Open);
    EXPECT_TRUE(panel.isGreeting());

    // The greeting (hello, power on) at once and again a second later.
    const QByteArray greeting = VDispPanelFrames::hello() + VDispPanelFrames::power(true);
    EXPECT_EQ(peer.read(greeting.size(), 30).toHex(), greeting.toHex());
    EXPECT_EQ(peer.read(greeting.size(), 30).toHex(), greeting.toHex());
    EXPECT_FALSE(panel.answered());

    // Any byte is the panel's answer: power on, then a screen every second.
    ASSERT_TRUE(peer.send(hex("01")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.answered() && panel.isRefreshing(); }, 30000));
    EXPECT_FALSE(panel.isGreeting()) << "an answered panel is not greeted again";
    QByteArray seen = peer.read(greeting.size() - 6, 30);
    const QByteArray power = VDispPanelFrames::power(true);
    // A greeting may have been on its way before the answer.
    while (seen.startsWith(VDispPanelFrames::hello()))
        seen = seen.mid(6) + peer.read(6, 30);
    EXPECT_EQ(seen.toHex(), power.toHex());

    const int screenSize = panel.screenFrames().size();
    QElapsedTimer clock;
    const QByteArray first = peer.read(screenSize, 30);
    clock.start();
    const QByteArray second = peer.read(screenSize, 30);
    const qint64 between = clock.elapsed();
    ASSERT_EQ(first.size(), screenSize);
    ASSERT_EQ(second.size(), screenSize);
    EXPECT_GE(between, 700) << "the screen is redrawn once a second, not faster";
    EXPECT_EQ(texts(second).mid(1), QStringList({"42%", "95%", "1920x1080"}));
    EXPECT_EQ(rects(second).value(6).first, 4) << "the disk gauge from 90 % is style 4";

    // Closing stops the redraw and powers the panel off; with no port the
    // panel is neither greeted nor redrawn.
    EXPECT_TRUE(panel.reopenPort(QString()));
    EXPECT_FALSE(panel.isRefreshing());
    EXPECT_FALSE(panel.isGreeting());
    QByteArray tail = peer.drain(1.5);
    EXPECT_TRUE(tail.endsWith(VDispPanelFrames::power(false))) << tail.toHex().toStdString();

    // The port open again: the panel is greeted anew.
    EXPECT_FALSE(panel.reopenPort(pair.programEnd()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.status() == CSerialPortControl::Open; }, 30000));
    EXPECT_TRUE(panel.isGreeting());
    EXPECT_FALSE(panel.answered());
    EXPECT_EQ(peer.read(greeting.size(), 30).toHex(), greeting.toHex());
}

TEST(DispPanelPort, WithoutAPortNothingIsGreetedOrDrawn)
{
    CSerialPortDispPanelControl panel(QStringLiteral("none"));
    EXPECT_EQ(panel.status(), CSerialPortControl::NotSet);
    EXPECT_FALSE(panel.isGreeting());
    EXPECT_FALSE(panel.isRefreshing());
}
