// The screen colour picker on the real X server: a press reports the desktop
// pixel 10 left of and 10 below the press as "#rrggbb" and closes the picker.

#include "ui/uilib/piccolordlg.h"

#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ScreenColourPicker, PressReportsTheDesktopPixelBelowLeftOfIt)
{
    QWidget patch;
    patch.setWindowFlags(Qt::FramelessWindowHint);
    patch.setAutoFillBackground(true);
    QPalette palette = patch.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0xab, 0xcd));
    patch.setPalette(palette);
    patch.setGeometry(200, 200, 80, 80);
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));
    QTest::qWait(50);
    const QPoint inside = patch.geometry().center();
    ASSERT_EQ(VPicColorDlg::desktopColorAt(inside + QPoint(10, -10)), QColor(0x12, 0xab, 0xcd))
        << "the window manager placed the patch elsewhere";

    VPicColorDlg picker;
    QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
    // The picker is not shown: on a server without compositing it would cover the patch.
    const QPoint press = picker.mapFromGlobal(inside + QPoint(10, -10));
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "#12abcd");
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));
}
