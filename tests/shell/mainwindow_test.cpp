// The main window built in the test process: layout, status bar with load
// labels that update, the pixel-ratio message, double clicks on the caption,
// and the lock sheet. A screenshot of the window goes into the build folder.
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/version.h"
#include "shell/captionwidget.h"
#include "shell/globallockframe.h"
#include "shell/mainwindow.h"
#include "shell/pages.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class Recorder : public QObject
{
public:
    QList<int> ratios;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::ScreenPixelRatio)
            ratios.append(VMsgEngine::anyData(MsgId::ScreenPixelRatio, event));
    }
};

Recorder* ratioRecorder()
{
    static Recorder* recorder = [] {
        auto* r = new Recorder;
        VMsgEngine::instance()->subscribe(r, MsgId::ScreenPixelRatio);
        return r;
    }();
    return recorder;
}

OstrevaneWindow* window()
{
    ratioRecorder();
    OstrevaneWindow* w = OstrevaneWindow::instance();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    return w;
}

template <class T = QWidget>
T* child(const char* name)
{
    return window()->findChild<T*>(QLatin1String(name));
}

}  // namespace

TEST(MainWindow, HoldsCaptionPagesAndStatusBar)
{
    OstrevaneWindow* w = window();
    EXPECT_EQ(w->objectName(), QStringLiteral("OstrevaneClass"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(OstrevaneWindow::existingInstance(), w);

    ASSERT_TRUE(child<VCaptionWidget>("captionWidget"));
    EXPECT_EQ(child("captionWidget")->height(), 40);
    EXPECT_EQ(child("frame_3")->height(), 28);
    EXPECT_EQ(child<QLabel>("label_Version")->text(), QStringLiteral("版本：") + QLatin1String(kProgramVersion));
    for (const char* hidden : {"label_R6ConntStat", "labelDispPanel", "label_GM", "label_Disk"})
        EXPECT_FALSE(child(hidden)->isVisible()) << hidden;
    for (const char* shown : {"label_CPU", "label_Memory", "label_Version", "frame"})
        EXPECT_TRUE(child(shown)->isVisible()) << shown;
    EXPECT_EQ(child("label_CPU")->width(), 70);
    EXPECT_EQ(w->menuBar()->objectName(), QStringLiteral("menuBar"));
    EXPECT_LE(w->menuBar()->height(), 10);

    // Both pages sit in the page area. The test's own options are taken off
    // the command line, so the window starts without arguments and, with
    // "AutoLoadProject" off, shows the start page with only the file menu of
    // the project menus enabled.
    ASSERT_TRUE(w->startPage());
    ASSERT_TRUE(w->playPage());
    EXPECT_EQ(w->startPage()->parentWidget(), child("frame"));
    EXPECT_TRUE(w->startPage()->isVisible());
    EXPECT_FALSE(w->playPage()->isVisible());
    EXPECT_TRUE(child("btnFileMenu")->isEnabled());
    EXPECT_FALSE(child("btnCanvarsMenu")->isEnabled());

    // The window's screen ratio went onto the bus.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ratioRecorder()->ratios.isEmpty(); }, 10000));
    EXPECT_EQ(ratioRecorder()->ratios.last(), int(w->windowHandle()->screen()->devicePixelRatio()));
    EXPECT_FLOAT_EQ(screenPixelRatio, float(w->windowHandle()->screen()->devicePixelRatio()));
}

TEST(MainWindow, LoadLabelsUpdateAndTheScreenshotShowsTheWindow)
{
    OstrevaneWindow* w = window();
    auto* cpu = child<QLabel>("label_CPU");
    auto* memory = child<QLabel>("label_Memory");
    // Until the first sample the labels carry their built texts.
    const bool updated = QTest::qWaitFor(
        [&] { return cpu->text() != QLatin1String("CPU:10%") && memory->text() != QStringLiteral("内存:0%"); }, 4000);
    ASSERT_TRUE(updated) << cpu->text().toStdString() << " " << memory->text().toStdString();
    EXPECT_TRUE(cpu->text().contains(QRegularExpression(QStringLiteral("^CPU:\\d{1,3}%$")))) << cpu->text().toStdString();
    EXPECT_TRUE(memory->text().contains(QRegularExpression(QStringLiteral("^内存:\\d{1,3}%$"))));
    EXPECT_EQ(memory->width(), memory->fontMetrics().horizontalAdvance(memory->text()));
    EXPECT_EQ(cpu->width(), 70);

    // Let a second sample arrive and the window paint it.
    QTest::qWait(1200);
    QScreen* screen = w->windowHandle()->screen();
    const QImage shot = screen->grabWindow(w->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/mainwindow.png"));
    const qreal ratio = shot.devicePixelRatio();
    // The caption's frame and the status bar are #2b2a2a; the page area
    // beside the start page's centred column #1d1d1d.
    const QPoint inCaption = child("captionWidget")->mapTo(w, QPoint(child("captionWidget")->width() / 3, 3));
    const QPoint inStatus = child("frame_3")->mapTo(w, QPoint(child("frame_3")->width() / 3, 14));
    const QPoint inPages = child("frame")->mapTo(w, QPoint(3, child("frame")->height() / 2));
    EXPECT_EQ(shot.pixelColor(inCaption * ratio), QColor(0x2b, 0x2a, 0x2a));
    EXPECT_EQ(shot.pixelColor(inStatus * ratio), QColor(0x2b, 0x2a, 0x2a));
    EXPECT_EQ(shot.pixelColor(inPages * ratio), QColor(0x1d, 0x1d, 0x1d));
}

TEST(MainWindow, DoubleClickOnTheCaptionTogglesMaximised)
{
    OstrevaneWindow* w = window();
    w->showMaximized();
    QTest::qWaitFor([&] { return w->isMaximized(); }, 1000);
    ASSERT_TRUE(w->isMaximized());
    const QPoint inCaption(w->width() / 2 + 100, 20);
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, inCaption);
    EXPECT_FALSE(w->isMaximized());
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
    EXPECT_FALSE(w->isMaximized()) << "below the caption nothing happens";
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, inCaption);
    EXPECT_TRUE(w->isMaximized());
}

TEST(MainWindow, LockSheetCoversTheWindowAndItsButtonAsksToUnlock)
{
    OstrevaneWindow* w = window();
    QList<bool> requests;
    OstrevaneWindow::hooks().runLockCommand = [&](bool locked) { requests.append(locked); };
    w->showLockFrame(true);
    VGlobalLockFrame* sheet = w->lockFrame();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->geometry(), w->geometry());

    const QImage picture = sheet->grab().toImage();
    picture.save(QStringLiteral(OST_SCREENSHOT_DIR "/lockframe.png"));
    const qreal ratio = picture.devicePixelRatio();
    const int width = sheet->width();
    const int height = sheet->height();
    const int barY = (height - 4) / 2 + 1;
    const QColor bar(0, 37, 68);
    // The bars reach from the edges to 188 pixels either side of the centre.
    EXPECT_EQ(picture.pixelColor(QPoint(2, barY) * ratio), bar);
    EXPECT_EQ(picture.pixelColor(QPoint(width / 2 - 189, barY) * ratio), bar);
    EXPECT_EQ(picture.pixelColor(QPoint(width - 3, barY) * ratio), bar);
    const QColor sheetColour = picture.pixelColor(QPoint(2, 2) * ratio);
    EXPECT_EQ(sheetColour.alpha(), 200);
    EXPECT_NEAR(sheetColour.blue(), 20, 1);

    QTest::mouseClick(sheet->unlockButton(), Qt::LeftButton);
    EXPECT_EQ(requests, QList<bool>{false});
    EXPECT_TRUE(sheet->isVisible()) << "the sheet goes with the lock message, not the click";
    OstrevaneWindow::hooks().runLockCommand = nullptr;

    // The lock message shows or hides the sheet by the run-time setting.
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_FALSE(sheet->isVisible());
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), true);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(w->lockFrame(), sheet) << "one sheet for the window's life";
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_FALSE(sheet->isVisible());
}
