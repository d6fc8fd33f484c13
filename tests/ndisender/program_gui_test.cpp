// The sender program itself on the nested X server (two screens side by
// side), driven as an operator drives it (xdotool: drag, send button) and
// read by an independent peer: ffprobe and ffmpeg take the stream it serves.
// Ctrl+C ends it as closing its window does, with exit status 0.
#include "netvideo/netvideo.h"
#include "twoscreens.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kWait = 30000;

struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& program, const QStringList& arguments, int timeoutMs = kWait)
{
    QProcess p;
    p.start(program, arguments);
    ToolRun r;
    r.finished = p.waitForStarted(kWait) && p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished(kWait);
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The program under test, ended with Ctrl+C (and killed when that fails) at
// the end of the case.
class SenderProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TwoScreens::running)
            GTEST_SKIP() << "needs Xephyr and an X display to nest it in";
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(kWait);
        }
    }

    bool start(const QStringList& arguments)
    {
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(OST_SKELNARO_PROGRAM), arguments);
        if (!m_program.waitForStarted(kWait))
            return false;
        const ToolRun found = runTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Skelnaro$"});
        m_window = QString::fromLatin1(found.out).split('\n', Qt::SkipEmptyParts).value(0);
        return found.finished && found.exitCode == 0 && !m_window.isEmpty();
    }

    // The window's top-left corner on the screen.
    QPoint windowPosition()
    {
        const ToolRun r = runTool("xdotool", {"getwindowgeometry", "--shell", m_window});
        const QRegularExpression x("X=(-?\\d+)"), y("Y=(-?\\d+)");
        const QString text = QString::fromLatin1(r.out);
        return QPoint(x.match(text).captured(1).toInt(), y.match(text).captured(1).toInt());
    }

    // A press, a move and a release of the left button, as a hand does it.
    void drag(QPoint from, QPoint to)
    {
        runTool("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        runTool("xdotool", {"mousemove", QString::number((from.x() + to.x()) / 2),
                            QString::number((from.y() + to.y()) / 2)});
        runTool("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    }

    void clickSendButton()
    {
        const QPoint button = windowPosition() + QPoint(10 + 346 + 44, 5 + 273 + 13);
        runTool("xdotool", {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    }

    // The TCP port the program listens on, once it does; 0 when it does not within the wait.
    int listeningPort()
    {
        const QString owner = QStringLiteral("pid=%1,").arg(m_program.processId());
        const QRegularExpression port(":(\\d+)\\s");
        int found = 0;
        [[maybe_unused]] const bool listening = QTest::qWaitFor(
            [&] {
                const ToolRun r = runTool("ss", {"-ltnpH"});
                for (const QString& line : QString::fromLatin1(r.out).split('\n')) {
                    if (line.contains(owner))
                        found = port.match(line).captured(1).toInt();
                }
                return found != 0;
            },
            kWait);
        return found;
    }

    // Ctrl+C; true when the program then ended normally with status 0.
    bool interrupt()
    {
        if (::kill(pid_t(m_program.processId()), SIGINT) != 0)
            return false;
        return m_program.waitForFinished(kWait) && m_program.exitStatus() == QProcess::NormalExit
            && m_program.exitCode() == 0;
    }

    QString output() { return QString::fromLocal8Bit(m_program.readAll()); }

    QProcess m_program;
    QString m_window;
};

TEST_F(SenderProgram, CtrlCEndsTheProgramCleanly)
{
    ASSERT_TRUE(start({})) << output().toStdString();
    EXPECT_TRUE(interrupt()) << output().toStdString();
}

TEST_F(SenderProgram, UnknownOptionIsRefused)
{
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.start(QStringLiteral(OST_SKELNARO_PROGRAM), {"--no-such-option"});
    ASSERT_TRUE(m_program.waitForFinished(kWait));
    EXPECT_NE(m_program.exitCode(), 0);
    EXPECT_TRUE(output().contains("no-such-option"));
}

TEST_F(SenderProgram, SendsTheFirstScreenThatFfprobeReadsAtTheDeclaredRateAndSize)
{
    ASSERT_TRUE(start({})) << output().toStdString();
    clickSendButton();
    const int port = listeningPort();
    ASSERT_GE(port, netvideo::kFirstPort) << output().toStdString();
    ASSERT_LT(port, netvideo::kFirstPort + netvideo::kPortTries);

    const ToolRun probe = runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=codec_name,width,height,r_frame_rate", "-of", "default=nw=1",
                                          QStringLiteral("tcp://127.0.0.1:%1").arg(port)},
                              60000);
    ASSERT_TRUE(probe.finished) << probe.err.toStdString();
    const QString read = QString::fromLatin1(probe.out);
    EXPECT_TRUE(read.contains("codec_name=h264")) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("width=%1").arg(TwoScreens::kFirst.width()))) << read.toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("height=%1").arg(TwoScreens::kFirst.height()))) << read.toStdString();
    EXPECT_TRUE(read.contains("r_frame_rate=30000/1001")) << read.toStdString();

    // Ctrl+C while sending: the program ends cleanly and its port closes.
    EXPECT_TRUE(interrupt()) << output().toStdString();
    const ToolRun after = runTool("ss", {"-ltnH", QStringLiteral("sport = :%1").arg(port)});
    EXPECT_TRUE(QString::fromLatin1(after.out).trimmed().isEmpty()) << after.out.toStdString();
}

TEST_F(SenderProgram, LosslessSendCarriesAKnownColourExactly)
{
    ASSERT_TRUE(start({"--lossless"})) << output().toStdString();
    // The window dragged by its title row onto the second screen, clear of the first.
    const QPoint target = TwoScreens::kSecond.topLeft() + QPoint(100, 100);
    drag(windowPosition() + QPoint(200, 20), target + QPoint(200, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowPosition() == target; }, kWait)) << windowPosition().x();

    // A colour at the first screen's centre; the rest of the screen is the black root.
    const QColor colour(201, 37, 118);
    QWidget patch;
    patch.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    patch.setAutoFillBackground(true);
    QPalette p = patch.palette();
    p.setColor(QPalette::Window, colour);
    patch.setPalette(p);
    patch.setGeometry(QRect(TwoScreens::kFirst.center() - QPoint(60, 60), QSize(120, 120)));
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));
    patch.repaint();

    clickSendButton();
    const int port = listeningPort();
    ASSERT_NE(port, 0) << output().toStdString();

    const int w = TwoScreens::kFirst.width(), h = TwoScreens::kFirst.height();
    const ToolRun decoded = runTool("ffmpeg", {"-v", "error", "-i", QStringLiteral("tcp://127.0.0.1:%1").arg(port),
                                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr0", "-"},
                                60000);
    ASSERT_TRUE(decoded.finished) << decoded.err.toStdString();
    ASSERT_EQ(decoded.out.size(), w * h * 4) << decoded.err.toStdString();
    auto pixel = [&](int x, int y) {
        const auto* b = reinterpret_cast<const unsigned char*>(decoded.out.constData()) + (y * w + x) * 4;
        return QColor(b[2], b[1], b[0]);
    };
    EXPECT_EQ(pixel(w / 2, h / 2), colour);
    EXPECT_EQ(pixel(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(pixel(w - 1, 0), QColor(0, 0, 0));
    EXPECT_TRUE(interrupt()) << output().toStdString();
}

}  // namespace
