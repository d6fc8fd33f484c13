#include "guitestkit.h"
#include "ui/simplebuttongroup.h"
#include "ui/uilib/toolbutton.h"

#include <QCursor>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void moveMouse(QWidget* w, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Page
{
    Page()
    {
        // The real pointer stays outside the window, so that only the
        // events the cases send reach it; it goes back where it was after
        // the case, for the cases that follow in the same process.
        parent.setGeometry(0, 0, 500, 350);
        QCursor::setPos(630, 470);
        group = new VSimpleButtonGroup(&parent);
        group->resize(150, 30);
        for (int id : {2, 1, 0})
            group->addButton(id, QSize(30, 30));
        group->addButton(3, QSize(30, 30));
        margins = group->addButton(5, QSize(30, 30));
        margins->setCheckable(true);
        group->setPlacement(Qt::AlignBottom | Qt::AlignHCenter);
        group->setHoverMargins(QMargins(-300, -100, 300, 0));
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    ~Page() { QCursor::setPos(pointerBefore); }
    bool fadedOut()
    {
        return QTest::qWaitFor([&] { return group->isHidden(); }, 2000);
    }
    const QPoint pointerBefore = QCursor::pos();
    QWidget parent;
    VSimpleButtonGroup* group;
    VUILIB::VToolButton* margins;
};

}  // namespace

TEST(SimpleButtonGroup, PlacedAtTheBottomCentreAndKeptThereOnResize)
{
    Page page;
    EXPECT_TRUE(page.group->isVisible());
    EXPECT_EQ(page.group->geometry(), QRect(175, 320, 150, 30));
    page.parent.resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.group->geometry(), QRect(225, 370, 150, 30));
    EXPECT_EQ(page.group->findChildren<VUILIB::VToolButton*>().size(), 5);
}

TEST(SimpleButtonGroup, FadesWithTheHoverAreaAndStaysWhileHovered)
{
    Page page;
    // Already shown: a show request starts no animation.
    page.group->setShown(true);
    EXPECT_NE(page.group->animation()->state(), QAbstractAnimation::Running);

    moveMouse(&page.parent, QPoint(250, 100));  // inside the parent, outside the hover area
    EXPECT_FALSE(page.group->isShownState());
    EXPECT_EQ(page.group->animation()->duration(), 500);
    EXPECT_TRUE(page.fadedOut());

    moveMouse(&page.parent, QPoint(20, 300));  // in the widened area, left of the group
    EXPECT_TRUE(page.group->isVisible());
    EXPECT_TRUE(page.group->isShownState());

    // The five-second timer does not fade while the mouse is inside the parent.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&page.parent, &enter);
    page.group->fadeOut();
    EXPECT_TRUE(page.group->isShownState());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&page.parent, &leave);
    EXPECT_TRUE(page.fadedOut());

    // Once the mouse is gone, the timer's fade-out hides a shown group.
    QApplication::sendEvent(&page.parent, &enter);
    QApplication::sendEvent(&page.parent, &leave);
    page.group->setShown(true);
    QTest::qWait(600);
    page.group->fadeOut();
    EXPECT_TRUE(page.fadedOut());
}

TEST(SimpleButtonGroup, CheckedMarginButtonOnTeal)
{
    Page page;
    QTest::qWait(600);
    page.margins->setChecked(true);
    const QImage button = page.margins->grab().toImage();
    page.group->grab().save(UiTest::screenshotPath("simplebuttongroup.png"));
    const QColor corner = button.pixelColor(1, 1);
    EXPECT_GT(corner.green(), corner.red() + 30);
    EXPECT_GT(corner.blue(), corner.red() + 30);
}
