// The output window on a real X server: its flags and placement, the shared
// lock and dragging, the slogan picture while nothing plays, the context menu,
// what keys and close requests do, and the engine presenting into its play area.
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/analogmonitor.h"
#include "display/monitoritem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "core/safeobject.h"
#include "tests/commands/enginehelpers.h"
#include "tests/model/recordingengine.h"
#include "ui/widgetsubclasses.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Handlers may post further events while they run; the repeated rounds deliver those too.
void drainAll()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The picture lands beside the test program, whatever the working directory is.
void saveShot(const QPixmap& shot, const char* name)
{
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)));
}

// Opens the window's context menu, answers it with the menu's only action
// (or closes it) and returns the action's text.
QString runContextMenu(VAnalogMonitor& window, bool trigger)
{
    QString text;
    // The open menu holds sendEvent below in a loop of its own, so the answer must be armed
    // beforehand. It writes to the local text by reference, which is filled by the time sendEvent
    // returns.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The text is taken before the trigger, so it is the one the menu was opened with.
            if (!menu->actions().isEmpty())
                text = menu->actions().first()->text();
            if (trigger && !menu->actions().isEmpty())
                menu->actions().first()->trigger();
            // Ends the menu's loop even when no action was triggered; otherwise sendEvent would
            // not come back.
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&window, &event);
    // Empty when no menu came up or it had no action, so a comparison with an expected text fails.
    return text;
}

} // namespace

TEST(AnalogMonitor, IsAFramelessToolWindowWithAHiddenBlackPlayArea)
{
    // Every output window starts locked.
    EXPECT_TRUE(VAnalogMonitor::isLocked());
    VAnalogMonitor window;
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.objectName(), "VSimulationMonitor");
    EXPECT_EQ(window.windowTitle(), "输出窗口");
    EXPECT_EQ(window.background().size(), QSize(3840, 2160));
    ASSERT_NE(window.playArea(), nullptr);
    EXPECT_EQ(window.playArea()->styleSheet(), "background:rgb(0, 0, 0)");
    // With updates off Qt sends this widget no paint events, so it does not draw over what the
    // engine presents there.
    EXPECT_FALSE(window.playArea()->updatesEnabled());
    window.show();
    drainAll();
    // No program holds a file item: the picture shows, not the play area.
    EXPECT_FALSE(window.playArea()->isVisible());
    EXPECT_EQ(window.monitorItem(), nullptr);
}

TEST(AnalogMonitor, PlacementKeepsOnTopOnlyOffThePrimaryScreen)
{
    VAnalogMonitor window;
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The centre of the rectangle decides: inside the primary screen the window is not kept on
    // top, outside it is. With x at right - 100 and a width of 201 the centre falls exactly on
    // right.
    const struct
    {
        QRect rect;
        bool onTop;
    } cases[] = {
        {QRect(primary.x() + 10, primary.y() + 20, 300, 200), false},
        {QRect(primary.right() + 1, primary.y(), 400, 300), true},
        // The centre on the right border still counts as inside.
        {QRect(primary.right() - 100, primary.y(), 201, 100), false},
    };
    // One window goes through the cases in turn, so the flag must be cleared, set and cleared
    // again, while the other two flags survive each change.
    for (const auto& c : cases) {
        window.placeOnDisplay(c.rect);
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), c.onTop) << c.rect.x();
        EXPECT_TRUE(flags.testFlag(Qt::Tool));
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        // Checked after the flags, since changing them on a Qt window can disturb its placement.
        EXPECT_EQ(window.geometry(), c.rect);
    }
}

TEST(AnalogMonitor, ContextMenuFlipsTheLockOfEveryWindowAndOnlyUnlockedWindowsDrag)
{
    VAnalogMonitor first, second;
    first.placeOnDisplay(QRect(100, 100, 320, 240));
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    const QPoint start = first.pos();

    // Locked: a press and a move leave the window where it is.
    QTest::mousePress(&first, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand so that it states the left button as held, which makes it a drag.
    QMouseEvent moveLocked(QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&first, &moveLocked);
    QTest::mouseRelease(&first, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(first.pos(), start);

    // The action names what it will do, not the present state: a locked window offers unlocking.
    EXPECT_EQ(runContextMenu(first, true), "解锁窗口");
    EXPECT_FALSE(VAnalogMonitor::isLocked());
    // The other window now offers locking again.
    EXPECT_EQ(runContextMenu(second, false), "锁定窗口");

    QTest::mousePress(&first, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPoint(30, 25), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&first, &move);
    QTest::mouseRelease(&first, Qt::LeftButton, {}, QPoint(30, 25));
    // The window moves by the distance from the press to the move: (30, 25) less (10, 10) is (20,
    // 15).
    EXPECT_EQ(first.pos(), start + QPoint(20, 15));

    // Also puts the shared lock back; it outlives both windows, and the first test expects a
    // locked start.
    EXPECT_EQ(runContextMenu(second, true), "锁定窗口");
    EXPECT_TRUE(VAnalogMonitor::isLocked());
}

TEST(AnalogMonitor, EscapeAndCloseRequestsLeaveTheWindowOpen)
{
    VAnalogMonitor window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
    // QWidget::close returns false when the close event was refused.
    EXPECT_FALSE(window.close());
    // A hide that was merely queued would take effect here, before the visibility check.
    drainAll();
    EXPECT_TRUE(window.isVisible());
}

TEST(AnalogMonitor, SloganFollowsTheSettingAndIsPaintedOverThePicture)
{
    VConfiger* settings = VConfiger::instance();
    // The setting is shared, so it is emptied before the window is built; the first picture then
    // serves as the one without text.
    settings->setValue("OutputSlogan", QString());
    VAnalogMonitor window;
    window.resize(480, 270);
    EXPECT_TRUE(window.slogan().isEmpty());
    const QImage plain = window.composedPicture().toImage();

    settings->setValue("OutputSlogan", QStringLiteral("WELCOME OSTREVANE"));
    // A change that does not name the slogan leaves it alone.
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, QStringList{"AutoBackup"}, false);
    EXPECT_TRUE(window.slogan().isEmpty());
    // The message lists the changed keys, and the window takes up the slogan when its key is among
    // them. The false has it delivered before the call returns, which the next check relies on, as
    // nothing is drained in between.
    VMsgEngine::instance()->postAny(MsgId::SettingsApplied, QStringList{"OutputSlogan"}, false);
    EXPECT_EQ(window.slogan(), "WELCOME OSTREVANE");

    const QImage withText = window.composedPicture().toImage();
    // Every eighth pixel in both directions is compared. The band begins at row 1780 of the large
    // picture, not of the 480 x 270 window, so the first sampled row in it is 1784; a change above
    // it means the text left its place.
    int changedInBand = 0, changedElsewhere = 0;
    for (int y = 0; y < plain.height(); y += 8)
        for (int x = 0; x < plain.width(); x += 8)
            if (plain.pixel(x, y) != withText.pixel(x, y))
                ++(y >= 1780 ? changedInBand : changedElsewhere);
    EXPECT_GT(changedInBand, 0);
    EXPECT_EQ(changedElsewhere, 0);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveShot(window.grab(), "analogmonitor_slogan.png");
    // Later tests read the same settings object, so the slogan must not stay behind.
    settings->setValue("OutputSlogan", QString());
}

TEST(AnalogMonitor, AFileItemShowsThePlayAreaOverTheWholeWindow)
{
    VAnalogMonitor window;
    window.resize(320, 200);
    window.show();
    drainAll();
    EXPECT_FALSE(window.playArea()->isVisible());
    // The message carries no item: the notice alone brings up the play area, and at once, since it
    // is not queued.
    VMsgEngine::instance()->postData(MsgId::FileItemAdded, nullptr, false);
    EXPECT_TRUE(window.playArea()->isVisible());
    EXPECT_EQ(window.playArea()->geometry(), window.rect());
}

TEST(AnalogMonitor, RenderTargetTakesThePortsMappingSize)
{
    // Declared before the window and so destroyed after it; calls made while the window goes away
    // still find the recorder.
    RecordingEngine engine;
    VAnalogMonitor window;
    window.resize(300, 150);

    VEngineObject* target = nullptr;
    PointRect area;
    window.renderTarget(target, area);
    ASSERT_NE(target, nullptr);
    // The corners run top left, top right, bottom left, bottom right, here over the whole 300 x
    // 150 window.
    EXPECT_EQ(area, (PointRect{0, 0, 300, 0, 0, 150, 300, 150}));
    // No port: no canvas size.
    EXPECT_TRUE(engine.callsStartingWith("targetSetCanvasSize").isEmpty());
    EXPECT_EQ(engine.callsStartingWith("targetBindWindow").size(), 1);
    EXPECT_EQ(engine.callsStartingWith("targetSetName").size(), 1);

    // Destroyed before the window, being declared later; the window is detached from it at the end
    // of the test.
    VMonitorItem port(QStringLiteral("{analog-monitor-test-port}"));
    // The fractions show how the size becomes whole numbers: 1919.6 is cut to 1919, not rounded to
    // 1920, and 1080.2 gives 1080.
    port.getInfo().posInSrceenMangeDlg = PointRect{0, 0, 1919.6, 0, 0, 1080.2, 1919.6, 1080.2};
    window.setMonitorItem(&port);
    // Cutting at the first comma drops the target argument, whose value differs between runs. With
    // no such call, value(0) is empty and the check fails.
    EXPECT_EQ(engine.callsStartingWith("targetSetCanvasSize").value(0).section(',', 1), "1919,1080)");

    // A change of another item changes nothing; one of the bound port resizes.
    engine.clearCalls();
    VMonitorItem other(QStringLiteral("{analog-monitor-test-other}"));
    VMsgEngine::instance()->postDataFiltered(&other, MsgId::MonitorChanged, &other, false);
    EXPECT_TRUE(engine.callsStartingWith("targetSetCanvasSize").isEmpty());
    // Writing the field tells nobody; the window reads the new size when the message below
    // arrives.
    port.getInfo().posInSrceenMangeDlg = PointRect{0, 0, 640, 0, 0, 360, 640, 360};
    VMsgEngine::instance()->postDataFiltered(&port, MsgId::MonitorChanged, &port, false);
    EXPECT_EQ(engine.callsStartingWith("targetSetCanvasSize").value(0).section(',', 1), "640,360)");

    // Freeing the window takes the target out of the engine.
    window.setMonitorItem(nullptr);
    // The count starts from clearCalls above, so the target was removed exactly once, by the
    // detaching.
    EXPECT_EQ(engine.callsStartingWith("removeRenderTarget").size(), 1);
    EXPECT_EQ(window.currentRenderTarget(), nullptr);
}

// The engine presents into the play area: the window laid over the left half
// of a canvas (green there, blue on the right) shows green all over.
TEST(AnalogMonitor, EnginePresentsItsPartOfTheCanvasIntoThePlayArea)
{
    VEngineApi* api = VEngineApi::current();
    ASSERT_NE(api, nullptr);
    const int w = 320, h = 180;
    VCanvasManager canvases;
    // Twice as wide as the window, 640 x 180, so that a wrong source area would bring the blue
    // half into view.
    VCanvasItem* canvas = canvases.createCanvas(VSafeObjectRegistry::createGuid(), "Output", 2 * w, h);
    ASSERT_NE(canvas->renderTarget(), nullptr);
    canvas->setBackColor(QColor(0, 0, 0));
    // Lays a frame of one colour, w wide and h high, on the canvas from the given left edge. The
    // render rectangle takes over the engine's frame; null means it could not be created.
    auto filled = [&](quint32 argb, double left) {
        VEngineObject* f = api->createFrame();
        VFrameStyle style;
        style.outlineKind = 3;
        style.outlineColor = argb;
        api->frameSetStyle(f, style);
        st_RenderRectInfoStru r;
        r.engineObject = f;
        r.objectKind = int(VEngineObjectKind::Frame);
        r.targetObject = canvas->renderTarget();
        r.destRect = enginetest::axisRect(left, 0, left + w, h);
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(r);
        if (rect)
            rect->setOwnsEngineObject(true);
        return rect;
    };
    ASSERT_NE(filled(0xFF00C000, 0), nullptr);
    ASSERT_NE(filled(0xFF0000C0, w), nullptr);

    VAnalogMonitor window;
    window.placeOnDisplay(QRect(40, 40, w, h));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.updatePlayErea(true);
    VEngineObject* target = nullptr;
    PointRect area;
    window.renderTarget(target, area);
    ASSERT_NE(target, nullptr);
    // No port is bound here, and without one the window sets no canvas size, so the test gives it
    // directly.
    api->targetSetCanvasSize(target, w, h);
    api->targetSetBackColor(target, 0xFFC00000);  // red where nothing is laid

    st_RenderRectInfoStru info;
    // The owner is the key by which destroyRenderRectsOf finds this rectangle at the end.
    info.owner = &window;
    info.engineObject = canvas->renderTarget();
    info.objectKind = int(VEngineObjectKind::RenderTarget);
    // In canvas coordinates: the left 320 of 640, the green half, which is stretched over the play
    // area given as destRect.
    info.sourceRect = enginetest::axisRect(0, 0, w, h);
    info.targetObject = target;
    info.destRect = area;
    ASSERT_NE(VRenderRectManager::instance()->createRenderRect(info), nullptr);

    QScreen* screen = QGuiApplication::primaryScreen();
    QImage shot;
    // The engine's picture may take a while to reach the screen, so each try asks for a redraw and
    // grabs anew until the colours fit or the wait gives up.
    const bool shown = enginetest::waitFor([&] {
        api->requestRedraw();
        // Grabbed from the screen by window id, as the engine's picture does not pass through Qt's
        // painting and a widget grab could miss it.
        shot = screen->grabWindow(window.playArea()->winId()).toImage();
        // The width is tested first so that the pixels read lie inside the picture. The samples
        // are at x 40 and 280, y 90; were the whole canvas squeezed in, x 280 would show canvas
        // column 560, which is blue.
        return shot.width() >= w && enginetest::near(shot.pixel(w / 8, h / 2), qRgb(0, 0xC0, 0)) &&
               enginetest::near(shot.pixel(7 * w / 8, h / 2), qRgb(0, 0xC0, 0));
    });
    // Saved before the check, so a failed run leaves its picture too.
    saveShot(QPixmap::fromImage(shot), "analogmonitor_engine.png");
    EXPECT_TRUE(shown) << "left " << std::hex << shot.pixel(w / 8, h / 2) << " right " << shot.pixel(7 * w / 8, h / 2);
    // The rectangle refers to the window and its target, so it has to go before the window leaves
    // scope.
    VRenderRectManager::instance()->destroyRenderRectsOf(&window);
}
