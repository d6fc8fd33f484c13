// The grid's header views: the size tip while a border is dragged, the Alt
// release that sizes every selected section, the drag machine's states and
// the hover look, driven by mouse events on a real grid.
#include "tablefixture.h"

#include "panels/table/tableheaderview.h"

#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QToolTip>

using TableTest::GridTest;

namespace {

// Drives the header views with synthetic mouse events and checks section sizes, tip texts, the
// drag state and painted colours. Events are delivered synchronously to the header's viewport, so
// the state can be read straight after each one; only repaints, tips that fade and the real
// keyboard need waiting. A drag is a press on the last pixel of a section, moves with the button
// held, and a release. Whether Alt is held comes from a replaceable reader, which lets tests fix
// the answer and count how often it is asked.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Idle is recognised by the current state's transitions: there is exactly one, and it waits for a
// mouse press. A machine without a current state does not count as idle.
bool isIdle(const VHeaderView* header)
{
    return header->current && header->current->transitions.size() == 1 &&
           header->current->transitions.contains(VHeaderViewSpace::MousePressEvent::kName);
}

class HeaderTest : public GridTest
{
protected:
    VHeaderView* columns() const { return view->columnHeader(); }

    // Drags the right border of a column to the new width in steps of 10
    // pixels; returns the size tips shown on the way.
    QStringList dragColumnBorder(int column, int newWidth, bool release = true)
    {
        QWidget* port = columns()->viewport();
        const int y = columns()->height() / 2;
        // The last pixel inside the section serves as the grip for its right border.
        const int start = columns()->sectionViewportPosition(column) + columns()->sectionSize(column) - 1;
        const int delta = newWidth - columns()->sectionSize(column);
        QStringList tips;
        sendMouse(port, QEvent::MouseButtonPress, QPoint(start, y), Qt::LeftButton, Qt::LeftButton);
        // Going from 80 to 120 gives a delta of 40 and four moves, at 10, 20, 30 and 40 pixels. At
        // least one move is sent even for a change below 10 pixels, and the last one lands exactly
        // on delta.
        const int steps = qMax(1, qAbs(delta) / 10);
        for (int i = 1; i <= steps; ++i) {
            sendMouse(port, QEvent::MouseMove, QPoint(start + delta * i / steps, y), Qt::NoButton, Qt::LeftButton);
            tips << QToolTip::text();
        }
        if (release)
            sendMouse(port, QEvent::MouseButtonRelease, QPoint(start + delta, y), Qt::LeftButton, Qt::NoButton);
        return tips;
    }

    void selectColumns(int first, int last) { select(0, first, view->rowCount() - 1, last); }

    QList<int> widths() const
    {
        QList<int> result;
        for (int i = 0; i < view->columnCount(); ++i)
            result << view->columnWidth(i);
        return result;
    }
};

TEST_F(HeaderTest, DraggingABorderShowsTheSizeAndWithoutAltSizesOnlyThatColumn)
{
    // A fixed answer keeps the result independent of the keys held on the machine that runs the
    // test.
    columns()->setAltKeyReader([] { return false; });
    selectColumns(1, 3);
    const QStringList tips = dragColumnBorder(2, 120);
    // Four moves give four tips, and each shows the width reached so far: 90 first, 120 last.
    ASSERT_EQ(tips.size(), 4);
    EXPECT_EQ(tips.first(), QStringLiteral("90像素"));
    EXPECT_EQ(tips.last(), QStringLiteral("120像素"));
    EXPECT_EQ(widths(), (QList<int>{80, 80, 120, 80, 80, 80, 80, 80}));
    EXPECT_TRUE(isIdle(columns()));
}

TEST_F(HeaderTest, AnAltReleaseSizesTheSelectedSectionsOnlyWhenTheDraggedOneIsSelected)
{
    struct Case
    {
        const char* name;
        int firstSelected, lastSelected;
        QList<int> after;
    };
    const Case cases[] = {
        {"B to D selected", 1, 3, {80, 120, 120, 120, 80, 80, 80, 80}},
        {"C not selected", 4, 5, {80, 80, 120, 80, 80, 80, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one view, so the widths left by the previous case are reset first.
        for (int i = 0; i < view->columnCount(); ++i)
            view->setColumnWidth(i, 80);
        int asked = 0;
        columns()->setAltKeyReader([&asked] {
            ++asked;
            return true;
        });
        selectColumns(c.firstSelected, c.lastSelected);
        dragColumnBorder(2, 120);
        // The reader is asked once for the whole drag of a press, four moves and a release.
        EXPECT_EQ(asked, 1);
        // In the second case Alt is reported as held too, but column 2 lies outside the selected
        // columns 4 to 5. Only the dragged column changes and the selection keeps its 80 pixels.
        EXPECT_EQ(widths(), c.after);
        EXPECT_TRUE(isIdle(columns()));
    }
}

TEST_F(HeaderTest, TheRowHeaderSizesSelectedRowsToo)
{
    VHeaderView* rows = view->rowHeader();
    rows->setAltKeyReader([] { return true; });
    select(2, 0, 4, 7);
    QWidget* port = rows->viewport();
    const int x = rows->width() / 2;
    // Row 3 is dragged, the middle one of the selected rows 2 to 4. Its 30 pixels plus the 25 of
    // the move make the 55 that the tip shows and all three rows receive.
    const int start = rows->sectionViewportPosition(3) + rows->sectionSize(3) - 1;
    sendMouse(port, QEvent::MouseButtonPress, QPoint(x, start), Qt::LeftButton, Qt::LeftButton);
    sendMouse(port, QEvent::MouseMove, QPoint(x, start + 25), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("55像素"));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(x, start + 25), Qt::LeftButton, Qt::NoButton);
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(view->rowHeight(row), row >= 2 && row <= 4 ? 55 : 30) << row;
}

TEST_F(HeaderTest, AClickAndResizesByCodeLeaveTheMachineIdleWithoutATip)
{
    QToolTip::hideText();
    // A tip left by an earlier test may take a moment to vanish, and it would spoil the visibility
    // check at the end.
    EXPECT_TRUE(TableTest::waitFor([&] { return !QToolTip::isVisible(); }));
    int asked = 0;
    columns()->setAltKeyReader([&asked] {
        ++asked;
        return true;
    });
    QWidget* port = columns()->viewport();
    // 40 pixels into a section 80 wide is its middle, well away from both borders.
    const QPoint middle(columns()->sectionViewportPosition(2) + 40, columns()->height() / 2);
    sendMouse(port, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    // Any press leaves the idle state, even one that grips no border. The release has to bring the
    // machine back without a size change.
    EXPECT_FALSE(isIdle(columns()));
    sendMouse(port, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(isIdle(columns()));
    EXPECT_EQ(widths(), (QList<int>{80, 80, 80, 80, 80, 80, 80, 80}));

    view->setColumnWidth(3, 150);
    columns()->setDefaultSectionSize(90);
    // Sizes set by code go through the same header but must not look like a drag: no state change,
    // no tip and no question about Alt.
    EXPECT_TRUE(isIdle(columns()));
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(asked, 0);
}

TEST_F(HeaderTest, TheRealAltKeyOfTheXServerSizesTheSelectedSections)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    auto press = [&](const char* action) {
        QProcess run;
        run.start(xdotool, {QString::fromLatin1(action), QStringLiteral("alt")});
        return run.waitForFinished(10000) && run.exitCode() == 0;
    };
    // Alt must be up at the start, or the wait below would succeed without the simulated key
    // press.
    ASSERT_FALSE(VHeaderView::platformAltHeld());
    ASSERT_TRUE(press("keydown"));
    // A failed ASSERT returns from the test at once. The destructor still sends the key release
    // then, so Alt does not stay held on the X server for whatever runs next.
    struct Release
    {
        std::function<bool(const char*)> press;
        ~Release() { press("keyup"); }
    } release{press};
    // The tool can finish before the new key state is visible here, so the state is polled.
    ASSERT_TRUE(TableTest::waitFor([&] { return VHeaderView::platformAltHeld(); }));

    selectColumns(1, 3);
    dragColumnBorder(2, 120);
    EXPECT_EQ(widths(), (QList<int>{80, 120, 120, 120, 80, 80, 80, 80}));

    ASSERT_TRUE(press("keyup"));
    ASSERT_TRUE(TableTest::waitFor([&] { return !VHeaderView::platformAltHeld(); }));
    dragColumnBorder(2, 100);
    // With Alt up, the same kind of drag reaches column 2 alone; columns 1 and 3 keep the 120 from
    // the first drag.
    EXPECT_EQ(widths(), (QList<int>{80, 120, 100, 120, 80, 80, 80, 80}));
}

TEST_F(HeaderTest, TheSectionUnderTheMouseIsPaintedWithTheHoverLookUntilTheMouseLeaves)
{
    VHeaderView* rows = view->rowHeader();
    const QRect section5(0, rows->sectionViewportPosition(5), rows->width(), rows->sectionSize(5));
    // A spot close to the left edge and 8 pixels above the middle, away from the centre of the
    // section.
    const QPoint inside = section5.center() + QPoint(-rows->width() / 2 + 3, -8);
    // Each call grabs the viewport anew, so the waits below see the current painting.
    auto colourAt = [&](const QPoint& at) { return rows->viewport()->grab().toImage().pixelColor(at); };
    const QColor plain = colourAt(inside);
    EXPECT_EQ(plain, QColor(223, 227, 232));

    // No button is held, so this is plain hovering and not part of a drag.
    sendMouse(rows->viewport(), QEvent::MouseMove, section5.center(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rows->hoveredSection(), 5);
    EXPECT_TRUE(TableTest::waitFor([&] { return colourAt(inside) != plain; }));
    const QColor hover = colourAt(inside);
    EXPECT_EQ(hover.red(), 255);
    EXPECT_GE(hover.green(), 224);
    EXPECT_LE(hover.blue(), 162);
    // Only section 5 has the hover look.
    EXPECT_EQ(colourAt(inside - QPoint(0, rows->sectionSize(4))), plain);
    ASSERT_TRUE(view->grab().toImage().save(TableTest::screenshotPath("table_header_hover.png")));

    QEvent leave(QEvent::Leave);
    // The leave event goes to the header itself, while the moves go to its viewport.
    QApplication::sendEvent(rows, &leave);
    EXPECT_EQ(rows->hoveredSection(), -1);
    EXPECT_TRUE(TableTest::waitFor([&] { return colourAt(inside) == plain; }));
}

}  // namespace
