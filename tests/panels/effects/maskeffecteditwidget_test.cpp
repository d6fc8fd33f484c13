// The cover-mask editor on a real X server: the regular polygon, picking,
// dragging (kept inside the area), typed reference coordinates, the Delete
// key, the vertex count, image mode and the change signal.

#include "panels/effects/maskeffecteditwidget.h"
#include "ui/uilib/toolbutton.h"

#include "tests/filedialogchoice.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using MaskEffectEditWidget_::RenderArea;
using MaskEffectEditWidget_::VMaskEffectEditWidget;

namespace {

void expectPoints(const QVector<QPointF>& actual, const QVector<QPointF>& expected, double tolerance = 0.11)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).x(), expected.at(i).x(), tolerance) << "vertex " << i;
        EXPECT_NEAR(actual.at(i).y(), expected.at(i).y(), tolerance) << "vertex " << i;
    }
}

// An area of exactly that size, shown, with its regular polygon of n vertices.
struct ShownArea
{
    ShownArea(int w, int h, int n = 6)
    {
        area.setFixedSize(w, h);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
        area.resetPolygon(n);
    }
    RenderArea area;
};

// An editor whose area is laid out at 600 x 220 and shown.
struct ShownEditor
{
    ShownEditor()
    {
        editor.resize(630, 300);
        editor.show();
        editor.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        editor.renderArea()->setFixedSize(600, 220);
        QApplication::processEvents();
        editor.renderArea()->resetPolygon(6);
    }
    RenderArea* area() { return editor.renderArea(); }
    void press(QPointF at) { QTest::mousePress(area(), Qt::LeftButton, {}, at.toPoint()); }
    VMaskEffectEditWidget editor;
};

void moveHeld(QWidget* w, QPoint at)
{
    // A move with the left button held (QTest::mouseMove carries no buttons).
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(MaskEditor, RegularPolygonFitsTheArea)
{
    struct Case
    {
        int w, h, n;
        QVector<QPointF> expected;
    };
    const Case cases[] = {
        {600, 220, 6, {{450, 214}, {150, 214}, {6, 110}, {150, 6}, {450, 6}, {594, 110}}},
        {400, 400, 4, {{341.42, 341.42}, {58.58, 341.42}, {58.58, 58.58}, {341.42, 58.58}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 n=%3").arg(c.w).arg(c.h).arg(c.n).toStdString());
        ShownArea shown(c.w, c.h, c.n);
        expectPoints(shown.area.vertices(), c.expected, 0.01);
        expectPoints(shown.area.referencePoints(),
                     [&] {
                         QVector<QPointF> ref;
                         for (const QPointF& p : c.expected)
                             ref << QPointF(p.x() * 1920.0 / c.w, p.y() * 1080.0 / c.h);
                         return ref;
                     }(),
                     0.05);
    }
}

TEST(MaskEditor, ResizeKeepsReferenceCoordinatesAndTheFirstShowFitsAnUntouchedPolygon)
{
    QWidget parent;
    auto* area = new RenderArea(&parent);
    // Built at the toolkit's initial child size.
    expectPoints(area->vertices(), {{75, 24}, {25, 24}, {6, 15}, {25, 6}, {75, 6}, {94, 15}}, 0.01);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    area->resize(600, 220);
    expectPoints(area->vertices(), {{450, 176}, {150, 176}, {36, 110}, {150, 44}, {450, 44}, {564, 110}});
    const QVector<QPointF> reference = area->referencePoints();
    area->resize(333, 97);
    expectPoints(area->referencePoints(), reference, 0.05);

    // Sized before its first show, an untouched polygon is fitted to that size.
    QWidget second;
    auto* fitted = new RenderArea(&second);
    fitted->resize(600, 220);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    expectPoints(fitted->vertices(), {{450, 214}, {150, 214}, {6, 110}, {150, 6}, {450, 6}, {594, 110}});

    // A polygon placed before the first show is the user's: it stays.
    QWidget third;
    auto* placed = new RenderArea(&third);
    placed->resize(600, 220);
    const QVector<QPointF> points{{100, 100}, {1800, 100}, {960, 1000}};
    placed->setReferencePoints(QSize(1920, 1080), points);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    expectPoints(placed->referencePoints(), points, 0.05);
    EXPECT_EQ(placed->pointCount(), 3);
}

TEST(MaskEditor, PressPicksTheFirstVertexWithinHalfAHandle)
{
    struct Case
    {
        const char* what;
        QPointF offset;
        int expected;
    };
    const Case cases[] = {{"4.9 px away", {4.9, 0}, 0}, {"5 px away", {5, 0}, -1}, {"on it", {0, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownArea shown(600, 220);
        QSignalSpy changed(&shown.area, &RenderArea::currentPointChanged);
        // Sub-pixel presses: the event carries the exact position.
        const QPointF at = shown.area.vertices().at(0) + c.offset;
        QMouseEvent press(QEvent::MouseButtonPress, at, shown.area.mapToGlobal(at.toPoint()), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&shown.area, &press);
        EXPECT_EQ(shown.area.currentIndex(), c.expected);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.expected);
    }
    // Of two overlapping handles the earlier vertex wins.
    ShownArea shown(600, 220, 3);
    shown.area.setReferencePoints(QSize(600, 220), {{100, 100}, {104, 100}, {300, 200}});
    QTest::mousePress(&shown.area, Qt::LeftButton, {}, QPoint(102, 100));
    EXPECT_EQ(shown.area.currentIndex(), 0);
}

TEST(MaskEditor, AVertexFollowsOnlyBeyondTheDragThresholdAndStaysInsideTheArea)
{
    ShownEditor e;
    QSignalSpy changed(&e.editor, &VMaskEffectEditWidget::maskDataChangedSignal);
    QSignalSpy clicked(e.area(), &RenderArea::clicked);
    const QPoint press = e.area()->vertices().at(3).toPoint();  // (150, 6)

    // 20 px (Manhattan): not yet a drag; the release is a click.
    e.press(press);
    const QPointF held = e.area()->vertices().at(3);
    moveHeld(e.area(), press + QPoint(10, 10));
    EXPECT_EQ(e.area()->vertices().at(3), held);
    QTest::mouseRelease(e.area(), Qt::LeftButton, {}, press + QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(changed.count(), 0);

    // Past 25 px the vertex follows, and each move says the mask changed.
    e.press(press);
    moveHeld(e.area(), press + QPoint(20, 10));
    EXPECT_EQ(e.area()->vertices().at(3), QPointF(press + QPoint(20, 10)));
    moveHeld(e.area(), QPoint(300, 100));
    EXPECT_EQ(e.area()->vertices().at(3), QPointF(300, 100));
    EXPECT_EQ(changed.count(), 2);
    // The shown coordinates follow, in the reference space.
    EXPECT_EQ(e.editor.xEdit()->text(), "960");
    EXPECT_EQ(e.editor.yEdit()->text(), "491");

    // Beyond the edges the vertex stops at the border.
    moveHeld(e.area(), QPoint(-80, 900));
    EXPECT_EQ(e.area()->vertices().at(3), QPointF(0, 220));
    moveHeld(e.area(), QPoint(5000, -3));
    EXPECT_EQ(e.area()->vertices().at(3), QPointF(600, 0));
    QTest::mouseRelease(e.area(), Qt::LeftButton, {}, QPoint(599, 0));
    EXPECT_EQ(clicked.count(), 1) << "a drag is no click";
    e.editor.grab().save(OST_SCREENSHOT_DIR "/maskeditor_dragged.png");
}

TEST(MaskEditor, TypedCoordinatesMoveTheSelectedVertexInTheReferenceSpace)
{
    ShownEditor e;
    QSignalSpy changed(&e.editor, &VMaskEffectEditWidget::maskDataChangedSignal);
    // A vertex at reference x 100.5 shows 100 (ties to even) and moves there
    // (a reference space of twice the area's size keeps the halves exact).
    e.area()->setReferencePoints(QSize(1200, 440), {{100.5, 300}, {1100, 100}, {960, 400}, {200, 420}});
    e.press(e.area()->vertices().at(0));
    EXPECT_EQ(e.editor.xEdit()->text(), "100");
    EXPECT_EQ(e.editor.yEdit()->text(), "300");
    EXPECT_NEAR(e.area()->referencePoints().at(0).x(), 100.0, 0.01);

    e.editor.xEdit()->clear();
    QTest::keyClicks(e.editor.xEdit(), "1500");
    EXPECT_NEAR(e.area()->referencePoints().at(0).x(), 1500.0, 0.05);
    EXPECT_NEAR(e.area()->referencePoints().at(0).y(), 300.0, 0.05);
    // "3007" is an intermediate text (as many digits as 1080): passed on as
    // typed; a fifth digit is refused.
    QTest::keyClicks(e.editor.yEdit(), "7");
    QTest::keyClicks(e.editor.yEdit(), "1");
    EXPECT_EQ(e.editor.yEdit()->text(), "3007");
    EXPECT_NEAR(e.area()->referencePoints().at(0).y(), 3007.0, 0.05);
    // An empty field reads as 0.
    e.editor.yEdit()->clear();
    EXPECT_NEAR(e.area()->referencePoints().at(0).y(), 0.0, 0.05);
    EXPECT_EQ(changed.count(), 0) << "typing applies nothing by itself";

    // Without a selection typing moves nothing.
    e.press(QPointF(590, 60));
    EXPECT_EQ(e.area()->currentIndex(), -1);
    const QVector<QPointF> before = e.area()->vertices();
    e.editor.xEdit()->clear();
    QTest::keyClicks(e.editor.xEdit(), "9");
    EXPECT_EQ(e.area()->vertices(), before);
}

TEST(MaskEditor, DeleteKeyKeepsAtLeastThreeVertices)
{
    ShownEditor e;
    e.editor.setPointCount(4);
    QSignalSpy changed(&e.editor, &VMaskEffectEditWidget::maskDataChangedSignal);
    const QVector<QPointF> before = e.area()->vertices();

    // The last vertex of the list: removed, and then nothing is selected.
    e.press(before.at(3));
    QTest::mouseRelease(e.area(), Qt::LeftButton, {}, before.at(3).toPoint());
    ASSERT_EQ(e.area()->currentIndex(), 3);
    ASSERT_TRUE(e.area()->hasFocus());
    QTest::keyClick(e.area(), Qt::Key_Delete);
    EXPECT_EQ(e.area()->pointCount(), 3);
    EXPECT_EQ(e.editor.pointNumberBox()->value(), 3);
    EXPECT_EQ(e.area()->vertices(), before.mid(0, 3)) << "no rebuild";
    EXPECT_TRUE(e.editor.xEdit()->text().isEmpty());
    EXPECT_EQ(changed.count(), 1);

    // Three left: Delete does nothing.
    e.press(before.at(0));
    QTest::keyClick(e.area(), Qt::Key_Delete);
    EXPECT_EQ(e.area()->pointCount(), 3);
    EXPECT_EQ(changed.count(), 1);
    e.editor.grab().save(OST_SCREENSHOT_DIR "/maskeditor_triangle.png");
}

TEST(MaskEditor, VertexCountIsClampedInTheBoxButNotInTheArea)
{
    ShownEditor e;
    QSignalSpy changed(&e.editor, &VMaskEffectEditWidget::maskDataChangedSignal);
    struct Case
    {
        int n, box, vertices;
    };
    for (const Case& c : {Case{25, 20, 25}, Case{0, 3, 0}, Case{8, 8, 8}}) {
        e.editor.setPointCount(c.n);
        EXPECT_EQ(e.editor.pointNumberBox()->value(), c.box) << c.n;
        EXPECT_EQ(e.area()->vertices().size(), c.vertices) << c.n;
        EXPECT_EQ(e.area()->currentIndex(), -1);
    }
    // The spin box, as a user steps it: a new regular polygon and a change.
    const int before = changed.count();
    e.editor.pointNumberBox()->setFocus();
    QTest::keyClick(e.editor.pointNumberBox(), Qt::Key_Up);
    EXPECT_EQ(e.area()->vertices().size(), 9);
    EXPECT_EQ(changed.count(), before + 1);
    e.editor.grab().save(OST_SCREENSHOT_DIR "/maskeditor_polygon.png");
}

TEST(MaskEditor, ImageModeShowsTheMaskFileAndPickingAFileSaysSo)
{
    QTemporaryDir dir;
    const QString png = dir.path() + "/mask.png";
    QImage mask(64, 36, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter(&mask).fillRect(0, 0, 32, 36, Qt::black);
    ASSERT_TRUE(mask.save(png));

    ShownEditor e;
    QSignalSpy changed(&e.editor, &VMaskEffectEditWidget::maskDataChangedSignal);
    e.editor.setImageMode(true);
    EXPECT_TRUE(e.editor.selectFileFrame()->isVisible());
    EXPECT_FALSE(e.editor.vertexInfoFrame()->isVisible());
    e.editor.setMaskFilePath(png);
    EXPECT_EQ(e.editor.maskFilePath(), png);
    EXPECT_FALSE(e.area()->maskImage().isNull());
    EXPECT_EQ(changed.count(), 0);
    // Presses are ignored in image mode.
    QSignalSpy picked(e.area(), &RenderArea::currentPointChanged);
    QTest::mouseClick(e.area(), Qt::LeftButton, {}, QPoint(150, 6));
    EXPECT_EQ(picked.count(), 0);
    e.editor.grab().save(OST_SCREENSHOT_DIR "/maskeditor_image.png");

    // An unreadable file leaves no picture.
    e.editor.setMaskFilePath(dir.path() + "/missing.png");
    EXPECT_TRUE(e.area()->maskImage().isNull());

    // The file button: a cancelled dialog changes nothing, a chosen file is taken.
    for (bool accept : {false, true}) {
        // Answers the dialog once it runs.
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(10, answer);
                return;
            }
            if (accept) {
                chooseInFileDialog(dialog, png);
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        };
        QTimer::singleShot(0, answer);
        e.editor.maskFileEdit()->clear();
        QTest::mouseClick(e.editor.selectFileButton(), Qt::LeftButton);
        EXPECT_EQ(e.editor.maskFilePath(), accept ? png : QString());
        EXPECT_EQ(changed.count(), accept ? 1 : 0);
    }
    EXPECT_FALSE(e.area()->maskImage().isNull());

    e.editor.setImageMode(false);
    EXPECT_FALSE(e.editor.selectFileFrame()->isVisible());
    EXPECT_TRUE(e.editor.vertexInfoFrame()->isVisible());
}
