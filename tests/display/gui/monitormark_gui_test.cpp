// The display-number marks on a real X screen (xvfb-run), the displays coming
// from a fake display source of the display manager.
#include "display/desktopdetector.h"
#include "display/monitormanager.h"
#include "display/monitormark.h"
#include "../displaytesthelpers.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Loads the expected number picture from the resources. Numbers start at 1, so the mark at index i
// is compared with picture i + 1.
QImage numberPicture(int n)
{
    return QImage(QStringLiteral(":/monitor/Resources/monitor/icon_%1.png").arg(n));
}

// Points the display manager at fixed displays and takes every mark down after.
class MarkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but googletest still calls TearDown(), which
        // therefore repeats this check; otherwise it would install the m_saved that was never
        // filled.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (xvfb-run)";
        m_saved = VMonitorManager::instance()->displaySource();
    }
    void TearDown() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        // The marker and the manager are shared by all tests in the process. Marks left standing
        // would break the next test, which expects to start with none.
        VMonitorMark::instance()->clearMarks();
        VMonitorManager::instance()->setDisplaySource(m_saved);
    }
    static void useDisplays(const QList<SystemDisplayInfo>& displays)
    {
        // Replacing the source does not touch marks already shown; they follow at the next
        // screenCountChanged signal.
        VMonitorManager::instance()->setDisplaySource(VDisplaySource::fixed(displays));
    }

private:
    VDisplaySource m_saved;
};

// Checks the size and place calculation alone, on plain rectangles and ratios, without any window.
// A mark's side is 356 times the ratio: 1.25 gives 445, 1.5 gives 534 and 2.0 gives 712.
TEST(MarkGeometry, SizesFollowEachScreensPixelRatio)
{
    const QList<QRect> three{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080), QRect(3840, 0, 1280, 1024)};
    struct Case
    {
        QList<qreal> ratios;
        // The expected side for each of the three displays, also where fewer ratios are given.
        // With {1.25, 1.0} the third display repeats the second one's 356; with no ratio at all
        // the side starts at 356.
        QList<int> sizes;
    } cases[] = {
        {{1.0, 1.0, 1.0}, {356, 356, 356}},
        {{1.0, 1.5, 2.0}, {356, 534, 712}},
        // Beyond the toolkit's screens the previous display's size stays.
        {{1.5}, {534, 534, 534}},
        {{}, {356, 356, 356}},
        {{1.25, 1.0}, {445, 356, 356}},
    };
    for (const Case& c : cases) {
        const QList<QRect> marks = VMonitorMark::markGeometries(three, c.ratios);
        ASSERT_EQ(marks.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const int size = c.sizes.at(i);
            // The mark ends one pixel inside the display's right and bottom edges.
            EXPECT_EQ(marks.at(i), QRect(three.at(i).right() - size, three.at(i).bottom() - size, size, size))
                << "display " << i << " ratios " << c.ratios.size();
        }
    }
    // The displays decide the number of marks; a ratio without a display adds none.
    EXPECT_TRUE(VMonitorMark::markGeometries({}, {1.0}).isEmpty());
}

TEST_F(MarkFixture, NumbersTheDetectedDisplaysInTheManagersOrder)
{
    // The manager lists the right-hand display first: it gets number 1.
    useDisplays({fakeDisplay(0, 640, 0, 640, 480), fakeDisplay(1, 0, 0, 640, 480), fakeDisplay(2, 0, 480, 800, 600)});
    VMonitorMark* marker = VMonitorMark::instance();
    ASSERT_FALSE(marker->isMarking());
    marker->markAll();
    ASSERT_TRUE(marker->isMarking());
    const QList<VMarkScreen*> marks = marker->marks();
    ASSERT_EQ(marks.size(), 3);
    // Right and bottom edges less 356: the first display spans x 640 to 1279 and the third y 480
    // to 1079. The side of 356 holds for a toolkit screen with a pixel ratio of 1.
    const QList<QRect> expected{QRect(1279 - 356, 479 - 356, 356, 356), QRect(639 - 356, 479 - 356, 356, 356),
                                QRect(799 - 356, 1079 - 356, 356, 356)};
    for (int i = 0; i < 3; ++i) {
        VMarkScreen* mark = marks.at(i);
        EXPECT_TRUE(mark->isVisible());
        // The marks are top-level windows, so no parent deletes them; clearMarks() has to.
        EXPECT_EQ(mark->parent(), nullptr);
        EXPECT_EQ(mark->geometry(), expected.at(i)) << i;
        EXPECT_EQ(mark->numberImage(), numberPicture(i + 1)) << i;
        EXPECT_FALSE(mark->logoImage().isNull());
        EXPECT_TRUE(mark->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(mark->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(mark->objectName(), "VMarkScreen");
        EXPECT_EQ(mark->windowTitle(), "VMarkScreen");
    }

    // A second request while shown changes nothing.
    marker->markAll();
    // The lists hold pointers, so equality means the very same windows and not new ones in the
    // same places.
    EXPECT_EQ(marker->marks(), marks);

    // A click does not hide a mark as it would a splash screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(marks.at(0)));
    QTest::mouseClick(marks.at(0), Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_TRUE(marks.at(0)->isVisible());
    EXPECT_EQ(marker->marks().size(), 3);

    // A QPointer turns null when its object is deleted. No events are processed between
    // clearMarks() and the check, so the windows must be gone when the call returns, not at some
    // later deleteLater().
    QList<QPointer<VMarkScreen>> guarded;
    for (VMarkScreen* m : marks)
        guarded << m;
    marker->clearMarks();
    EXPECT_FALSE(marker->isMarking());
    for (const auto& m : guarded)
        EXPECT_TRUE(m.isNull()) << "a mark window outlived clearMarks";
}

TEST_F(MarkFixture, PaintsTheFrameTheNumberAndTheLogo)
{
    useDisplays({fakeDisplay(0, 0, 0, 800, 600)});
    VMonitorMark::instance()->markAll();
    ASSERT_EQ(VMonitorMark::instance()->marks().size(), 1);
    VMarkScreen* mark = VMonitorMark::instance()->marks().at(0);
    // QImage comparison also compares the format, so the shot is brought to the RGB32 that
    // composed() uses.
    const QImage shot = mark->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/display_mark.png"));
    ASSERT_EQ(shot.size(), QSize(356, 356));

    const QColor blue(57, 106, 164), inner(42, 46, 58);
    // Together with the inner points below, these fix the frame at four pixels: 3 is still blue
    // and 4 is not, 352 is blue and 351 is not.
    for (QPoint p : {QPoint(0, 0), QPoint(3, 200), QPoint(355, 355), QPoint(200, 352)})
        EXPECT_EQ(shot.pixelColor(p), blue) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(4, 4), QPoint(351, 351), QPoint(20, 200)})
        EXPECT_EQ(shot.pixelColor(p), inner) << p.x() << "," << p.y();

    // The number at (83, 54) and the logo at (48, 260), each over the inner colour.
    auto composed = [&](const QImage& picture) {
        QImage out(picture.size(), QImage::Format_RGB32);
        out.fill(inner);
        // The painter is a temporary and ends with this statement, so the image is no longer being
        // painted on when it is returned.
        QPainter(&out).drawImage(0, 0, picture);
        return out;
    };
    // Images of different sizes are unequal, so this checks the picture's size of 190 x 190 as
    // well as its place and its pixels.
    EXPECT_EQ(shot.copy(83, 54, 190, 190), composed(numberPicture(1)));
    EXPECT_EQ(shot.copy(48, 260, 251, 58), composed(mark->logoImage()));
}

// Covers the end of the number pictures: the sixth display still has one, while the seventh has a
// null image and must still be painted.
TEST_F(MarkFixture, ASeventhDisplayGetsTheFrameAndLogoButNoNumber)
{
    useDisplays(displaysInARow(7, 400, 400));
    VMonitorMark::instance()->markAll();
    const QList<VMarkScreen*> marks = VMonitorMark::instance()->marks();
    ASSERT_EQ(marks.size(), 7);
    EXPECT_EQ(marks.at(5)->numberImage(), numberPicture(6));
    EXPECT_TRUE(marks.at(6)->numberImage().isNull());
    EXPECT_FALSE(marks.at(6)->logoImage().isNull());
    const QImage shot = marks.at(6)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // This point lies near the middle of the number's area, which spans x 83 to 272 and y 54 to
    // 243, so a drawn number would be likely to show here.
    EXPECT_EQ(shot.pixelColor(178, 150), QColor(42, 46, 58)) << "no number drawn";
}

// Emits the detector's signal by hand, so no real display has to come or go; the new displays come
// from the fixed source.
TEST_F(MarkFixture, ADisplayCountChangeRebuildsShownMarksOnly)
{
    VDesktopDetector* detector = VDesktopDetector::instance();
    VMonitorMark* marker = VMonitorMark::instance();
    useDisplays(displaysInARow(2, 640, 480));

    // Not marking: a change puts nothing up.
    emit detector->screenCountChanged(2);
    EXPECT_FALSE(marker->isMarking());

    marker->markAll();
    ASSERT_EQ(marker->marks().size(), 2);
    QPointer<VMarkScreen> old = marker->marks().at(0);

    // The source is changed before the signal, because the rebuild reads the displays when the
    // signal arrives.
    useDisplays(displaysInARow(3, 640, 480));
    emit detector->screenCountChanged(3);
    ASSERT_EQ(marker->marks().size(), 3);
    EXPECT_TRUE(old.isNull()) << "the old marks are taken down";
    // The third display in the row covers x 1280 to 1919, so this geometry can only come from the
    // new source.
    EXPECT_EQ(marker->marks().at(2)->geometry(), QRect(1919 - 356, 479 - 356, 356, 356));
    EXPECT_EQ(marker->marks().at(2)->numberImage(), numberPicture(3));
    for (VMarkScreen* m : marker->marks())
        EXPECT_TRUE(m->isVisible());

    useDisplays(displaysInARow(1, 640, 480));
    emit detector->screenCountChanged(1);
    EXPECT_EQ(marker->marks().size(), 1);
}

}  // namespace
