// The sender window on two screens side by side (the nested X server of
// main.cpp), sending through the recording network video runtime: what it
// lists, what it captures and hands to the runtime, its frame-rate label,
// its tray menu, hiding, leaving, language and dragging.
#include "ndisender/sendthread.h"
#include "ndisender/skelnaro.h"
#include "ndisender/vregistry.h"
#include "netvideo/recordingruntime.h"
#include "platform/registry.h"
#include "twoscreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using netvideo::RecordingRuntime;
using namespace std::chrono_literals;

constexpr int kWait = 30000;

// A window of one solid colour at a place of the virtual desktop.
class Patch : public QWidget
{
public:
    Patch(const QRect& where, const QColor& colour)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(where);
        show();
    }
};

// A picture's pixel as the runtime records it (BGRX read as a little-endian
// word), without the filler byte.
std::uint32_t rgbOf(std::uint32_t bgrx)
{
    return bgrx & 0xFFFFFFu;
}
std::uint32_t rgbOf(const QColor& c)
{
    return std::uint32_t(c.red()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue());
}

QString labelText(const Skelnaro& w, const char* name)
{
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no %1>").arg(name);
}

QPushButton* sendButton(const Skelnaro& w)
{
    return w.findChild<QPushButton*>("sendButton");
}

QAction* trayAction(const Skelnaro& w, const char* name)
{
    return w.trayMenu()->findChild<QAction*>(name);
}

int countCalls(const RecordingRuntime& r, const std::string& name)
{
    int n = 0;
    for (const auto& c : r.calls())
        n += c.name == name;
    return n;
}

class SenderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TwoScreens::running)
            GTEST_SKIP() << "needs Xephyr and an X display to nest it in";
        forgetLanguage();
    }
    void TearDown() override { forgetLanguage(); }

    static void forgetLanguage() { QFile::remove(OstPlatform::registryFilePath(VRegistry::location())); }

    // Waits until the runtime has n frames more than it had.
    bool framesGrow(std::size_t n)
    {
        return runtime.waitForFrames(runtime.frames().size() + n, std::chrono::milliseconds(kWait));
    }

    RecordingRuntime runtime;
    netvideo::ScopedRuntime scoped{runtime};
};

TEST_F(SenderWindow, ListsTheSystemsScreensAndChoosesTheFirst)
{
    Skelnaro w;
    auto* combo = w.findChild<QComboBox*>("screenCmb");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString("屏幕 1"));
    EXPECT_EQ(combo->itemText(1), QString("屏幕 2"));
    EXPECT_EQ(w.screenRects(), (QList<QRect>{TwoScreens::kFirst, TwoScreens::kSecond}));
    EXPECT_EQ(w.chosenRect(), TwoScreens::kFirst);
    EXPECT_EQ(combo->currentIndex(), 0);
    // The sound row is not offered.
    EXPECT_FALSE(w.findChild<QWidget*>("audioCmb")->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QWidget*>("label_2")->isVisibleTo(&w));
    EXPECT_EQ(labelText(w, "fpsLable"), QString("0"));
}

TEST_F(SenderWindow, SendsTheChosenScreenAsBgrxFramesOfItsSizeAndColours)
{
    // One colour at the centre of each screen, the rest of the screens black.
    const QColor first(200, 40, 10), second(20, 160, 230);
    Patch a(QRect(TwoScreens::kFirst.center() - QPoint(100, 100), QSize(200, 200)), first);
    Patch b(QRect(TwoScreens::kSecond.center() - QPoint(100, 100), QSize(200, 200)), second);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a) && QTest::qWaitForWindowExposed(&b));

    struct Case
    {
        int entry;
        QRect screen;
        QColor centre;
    };
    for (const Case& c : {Case{1, TwoScreens::kSecond, second}, Case{0, TwoScreens::kFirst, first}}) {
        SCOPED_TRACE(c.entry);
        runtime.clear();
        Skelnaro w;
        w.move(520, 300);  // clear of both patches and of both screens' top-left corners
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.findChild<QComboBox*>("screenCmb")->setCurrentIndex(c.entry);
        EXPECT_EQ(w.chosenRect(), c.screen);

        QTest::mouseClick(sendButton(w), Qt::LeftButton);
        ASSERT_TRUE(w.isSending());
        EXPECT_EQ(sendButton(w)->text(), QString("停止发送"));
        // The patches are drawn by now: a frame shows them.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto frames = runtime.frames();
                return !frames.empty() && rgbOf(frames.back().centrePixel) == rgbOf(c.centre);
            },
            kWait));
        const auto frames = runtime.frames();
        const auto& f = frames.back();
        EXPECT_EQ(f.xres, c.screen.width());
        EXPECT_EQ(f.yres, c.screen.height());
        EXPECT_EQ(f.fourCC, netvideo::kFourCCBGRX);
        EXPECT_EQ(f.frameRateN, 30000);
        EXPECT_EQ(f.frameRateD, 1001);
        EXPECT_EQ(f.lineStrideBytes, 0);
        EXPECT_EQ(f.timecode, std::numeric_limits<std::int64_t>::max());
        // The screen's top-left corner is the black root window: the rows are not flipped or shifted.
        EXPECT_EQ(rgbOf(f.firstPixel), 0u);

        const auto calls = runtime.calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].name, "initialize");
        EXPECT_EQ(calls[1].name, "sendCreate");
        EXPECT_EQ(calls[1].detail, "NDI");
        EXPECT_FALSE(calls[1].lossless);
        EXPECT_EQ(f.sender, calls[1].sender);

        QTest::mouseClick(sendButton(w), Qt::LeftButton);
        EXPECT_FALSE(w.isSending());
        EXPECT_EQ(sendButton(w)->text(), QString("开始发送"));
    }
}

TEST_F(SenderWindow, StopReleasesTheSenderAfterItsLastFrameAndAStartMakesANewOne)
{
    Skelnaro w;
    w.OnSendBtn();
    ASSERT_TRUE(w.isSending());
    ASSERT_TRUE(framesGrow(3));
    w.OnSendBtn();
    EXPECT_EQ(runtime.liveSenders(), 0);
    auto calls = runtime.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "sendDestroy");
    EXPECT_EQ(calls.back().sender, 1);
    const std::size_t sent = runtime.frames().size();

    // Nothing goes out between the stop and the next start.
    QTest::qWait(200);
    EXPECT_EQ(runtime.frames().size(), sent);

    w.OnSendBtn();
    ASSERT_TRUE(framesGrow(3));
    EXPECT_EQ(runtime.frames().back().sender, 2);
    EXPECT_EQ(countCalls(runtime, "sendCreate"), 2);
    EXPECT_EQ(countCalls(runtime, "initialize"), 2);
    w.OnSendBtn();
    EXPECT_EQ(runtime.liveSenders(), 0);
    // No call ever named a sender that was gone.
    EXPECT_EQ(runtime.strayFrames(), 0);
}

TEST_F(SenderWindow, LosslessChoiceReachesTheSender)
{
    Skelnaro w;
    w.setLossless(true);
    w.OnSendBtn();
    w.OnSendBtn();
    const auto calls = runtime.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "sendCreate");
    EXPECT_TRUE(calls[1].lossless);
}

TEST_F(SenderWindow, FrameRateLabelShowsWholeFramesAndFallsToZeroHalfASecondAfterStop)
{
    Skelnaro w;
    struct Case
    {
        float fps;
        const char* shown;
    };
    // Cut toward zero; a value that is no rate leaves the label alone.
    for (const Case& c : {Case{29.97f, "29"}, Case{30.0f, "30"}, Case{0.9f, "0"}, Case{59.94f, "59"},
                          Case{std::nanf(""), "59"}, Case{-3.0f, "59"},
                          Case{std::numeric_limits<float>::infinity(), "59"}}) {
        w.ShowCurFPS(c.fps);
        EXPECT_EQ(labelText(w, "fpsLable"), QString(c.shown)) << c.fps;
    }

    w.ShowCurFPS(0.0f);
    w.OnSendBtn();
    // Reports come every ten frames, through the event loop. The first one
    // of a run may measure the frames that waited in the queue; after thirty
    // frames the label shows the rate of a later one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(w, "fpsLable") != "0"; }, kWait));
    ASSERT_TRUE(framesGrow(30));
    // The capture keeps to 29.97 frames a second.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int shown = labelText(w, "fpsLable").toInt();
            return shown >= 1 && shown <= 31;
        },
        kWait))
        << labelText(w, "fpsLable").toStdString();

    w.OnSendBtn();
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(labelText(w, "fpsLable"), QString("0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(w, "fpsLable") == "0"; }, kWait));
    EXPECT_GE(clock.elapsed(), 450);
}

TEST_F(SenderWindow, WithoutASenderNothingIsSentAndTheWindowStaysIdle)
{
    struct Case
    {
        bool initializes;
        bool creates;
        int creations;
    };
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 1}}) {
        SCOPED_TRACE(c.initializes);
        runtime.clear();
        runtime.setInitializeResult(c.initializes);
        runtime.setCreateSenders(c.creates);
        Skelnaro w;
        w.OnSendBtn();
        EXPECT_FALSE(w.isSending());
        EXPECT_EQ(sendButton(w)->text(), QString("开始发送"));
        EXPECT_EQ(w.trayIcon()->toolTip(), QString("NDI Sender"));
        EXPECT_EQ(countCalls(runtime, "sendCreate"), c.creations);
        QTest::qWait(200);
        EXPECT_TRUE(runtime.frames().empty());
        EXPECT_EQ(runtime.strayFrames(), 0);
    }
}

TEST_F(SenderWindow, AnEntryWithoutAScreenBehindItStartsNothing)
{
    Skelnaro w;
    // A negative index (the combo emptied) keeps the choice.
    w.OnScreenChange(-1);
    EXPECT_EQ(w.chosenRect(), TwoScreens::kFirst);
    // Entries past the rectangle list (more than four screens, mirrored screens).
    w.OnScreenChange(2);
    EXPECT_TRUE(w.chosenRect().isNull());
    w.OnScreenChange(7);
    EXPECT_TRUE(w.chosenRect().isNull());
    w.OnSendBtn();
    EXPECT_FALSE(w.isSending());
    EXPECT_TRUE(runtime.calls().empty());
    // A real entry again.
    w.OnScreenChange(1);
    EXPECT_EQ(w.chosenRect(), TwoScreens::kSecond);
}

TEST_F(SenderWindow, TrayMenuTogglesTheSendAndTheTrayShowsIt)
{
    Skelnaro w;
    QStringList texts;
    for (QAction* a : w.trayMenu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"显示主窗口", "开始发送", "停止发送", "退出"}));
    EXPECT_EQ(w.trayIcon()->contextMenu(), w.trayMenu());
    EXPECT_TRUE(w.trayIcon()->isVisible());
    EXPECT_EQ(w.trayIcon()->toolTip(), QString("NDI Sender"));
    const QImage idlePicture = w.trayIcon()->icon().pixmap(32, 32).toImage();
    EXPECT_FALSE(idlePicture.isNull());

    // "停止发送" while idle starts the send.
    trayAction(w, "actionStop")->trigger();
    ASSERT_TRUE(w.isSending());
    ASSERT_TRUE(framesGrow(1));
    EXPECT_EQ(w.trayIcon()->toolTip(), QString("NDI Sender - 正在发送 屏幕 1"));
    const QImage sendingPicture = w.trayIcon()->icon().pixmap(32, 32).toImage();
    EXPECT_NE(sendingPicture, idlePicture);

    // "开始发送" while sending stops it.
    trayAction(w, "actionStart")->trigger();
    EXPECT_FALSE(w.isSending());
    EXPECT_EQ(runtime.liveSenders(), 0);
    EXPECT_EQ(w.trayIcon()->toolTip(), QString("NDI Sender"));
    EXPECT_EQ(w.trayIcon()->icon().pixmap(32, 32).toImage(), idlePicture);
}

TEST_F(SenderWindow, CloseButtonHidesTheWindowAndTheSendGoesOn)
{
    Skelnaro w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.OnSendBtn();
    ASSERT_TRUE(framesGrow(1));

    QTest::mouseClick(w.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.isSending());
    EXPECT_TRUE(w.trayIcon()->isVisible());
    EXPECT_TRUE(framesGrow(5));

    // A single click on the tray icon does nothing; a double click shows the window.
    w.OnSystemActive(QSystemTrayIcon::Trigger);
    w.OnSystemActive(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(w.isVisible());
    w.OnSystemActive(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w.isVisible());

    // Hidden again, the tray's first entry shows it.
    w.OnCloseBtn();
    EXPECT_FALSE(w.isVisible());
    trayAction(w, "actionShow")->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isSending());

    // The context reason shows the tray menu.
    w.OnSystemActive(QSystemTrayIcon::Context);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.trayMenu()->isVisible(); }, kWait));
    w.trayMenu()->hide();
    w.OnSendBtn();
}

TEST_F(SenderWindow, ExitClosesTheWindowAndTheProgramsEndStopsTheSend)
{
    {
        auto w = std::make_unique<Skelnaro>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->OnSendBtn();
        ASSERT_TRUE(framesGrow(1));
        trayAction(*w, "actionExit")->trigger();
        EXPECT_FALSE(w->isVisible());
        // The program's end destroys the window: the send stops, the sender goes.
        w.reset();
        EXPECT_EQ(runtime.liveSenders(), 0);
        const auto calls = runtime.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().name, "sendDestroy");
        const std::size_t sent = runtime.frames().size();
        QTest::qWait(200);
        EXPECT_EQ(runtime.frames().size(), sent);
    }
    // A window that never sent ends without a call to the runtime.
    runtime.clear();
    {
        Skelnaro w;
    }
    EXPECT_TRUE(runtime.calls().empty());
    EXPECT_EQ(runtime.strayFrames(), 0);
}

TEST_F(SenderWindow, LanguageComesFromTheMainProgramsSettings)
{
    struct Case
    {
        const char* stored;  // nullptr: no value
        const char* loaded;  // the end of the loaded file's path; "" when none
        const char* title;
        const char* send;
        const char* firstScreen;
    };
    for (const Case& c : {Case{nullptr, "/translations//qt_zh_CN.qm", "Ostrevane NDI 发送端", "开始发送", "屏幕 1"},
                          Case{"0", "/translations//qt_zh_CN.qm", "Ostrevane NDI 发送端", "开始发送", "屏幕 1"},
                          Case{"1", "/Language//en//skelnaro_en.qm", "Ostrevane NDI Sender", "Send",
                               "Screen 1"},
                          Case{"2", "", "Ostrevane NDI 发送端", "开始发送", "屏幕 1"},
                          Case{"abc", "/translations//qt_zh_CN.qm", "Ostrevane NDI 发送端", "开始发送", "屏幕 1"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        forgetLanguage();
        if (c.stored) {
            ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(VRegistry::location(), "Language", QString(c.stored)));
        }
        Skelnaro w;
        auto* translator = w.findChild<QTranslator*>();
        ASSERT_NE(translator, nullptr);
        if (*c.loaded) {
            EXPECT_TRUE(translator->filePath().endsWith(c.loaded)) << translator->filePath().toStdString();
            EXPECT_TRUE(QFileInfo::exists(translator->filePath()));
            EXPECT_FALSE(translator->isEmpty());
        } else {
            EXPECT_TRUE(translator->isEmpty());
        }
        EXPECT_EQ(labelText(w, "label_5"), QString(c.title));
        EXPECT_EQ(sendButton(w)->text(), QString(c.send));
        EXPECT_EQ(w.findChild<QComboBox*>("screenCmb")->itemText(0), QString(c.firstScreen));
    }
    // The window's translator leaves with it.
    EXPECT_EQ(QCoreApplication::translate("Skelnaro", "开始发送"), QString("开始发送"));
}

TEST_F(SenderWindow, DraggingMovesTheWindowWithTheLeftButtonOnly)
{
    Skelnaro w;
    w.move(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pos() == QPoint(100, 100); }, kWait));

    auto send = [&w](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, local, w.mapToGlobal(QPoint(0, 0)) + local, button, held, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
        return e.isAccepted();
    };
    const QPoint grip(60, 20);
    EXPECT_TRUE(send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton));
    EXPECT_TRUE(send(QEvent::MouseMove, grip + QPoint(100, 60), Qt::NoButton, Qt::LeftButton));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pos() == QPoint(200, 160); }, kWait)) << w.pos().x() << "," << w.pos().y();
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton));
    // After the release a move does nothing.
    send(QEvent::MouseMove, grip + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w.pos(), QPoint(200, 160));

    // The right button pressed, then both held: no move.
    send(QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, grip + QPoint(50, 50), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QTest::qWait(100);
    EXPECT_EQ(w.pos(), QPoint(200, 160));
    send(QEvent::MouseButtonRelease, grip, Qt::RightButton, Qt::NoButton);
}

TEST_F(SenderWindow, LooksAsDesignedIdleAndSending)
{
    // The pointer away from the window, so that no control is drawn hovered.
    QCursor::setPos(5, 590);
    Skelnaro w;
    w.move(520, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.size(), QSize(474, 329));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(w.windowTitle(), QString("Skelnaro"));
    EXPECT_FALSE(w.windowIcon().isNull());

    const QImage idle = w.grab().toImage();
    idle.save(QStringLiteral(OST_SCREENSHOT_DIR "/skelnaro_idle.png"));
    // Only the inner frame is painted; its face is the dark panel colour.
    EXPECT_EQ(qAlpha(idle.pixel(2, 2)), 0);
    EXPECT_EQ(QColor(idle.pixel(10 + 200, 5 + 230)), QColor(25, 30, 42));
    // The border line and the two separators.
    EXPECT_EQ(QColor(idle.pixel(10, 5 + 150)), QColor(47, 56, 78));
    EXPECT_EQ(QColor(idle.pixel(10 + 200, 5 + 40)), QColor(47, 56, 78));
    EXPECT_EQ(QColor(idle.pixel(10 + 200, 5 + 262)), QColor(47, 56, 78));
    // The send button's face: blue while idle, red while sending.
    const QPoint face(10 + 346 + 4, 5 + 273 + 4);
    EXPECT_EQ(QColor(idle.pixel(face)), QColor("#2687fe"));

    w.OnSendBtn();
    ASSERT_TRUE(w.isSending());
    const QImage sending = w.grab().toImage();
    sending.save(QStringLiteral(OST_SCREENSHOT_DIR "/skelnaro_sending.png"));
    EXPECT_EQ(QColor(sending.pixel(face)), QColor("#e5484d"));
    w.OnSendBtn();
}

}  // namespace
