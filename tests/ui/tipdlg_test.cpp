// The message box: results of its static helpers, its size for a text, and
// the question service it fills for the floors below the widgets.
#include "guitestkit.h"

#include "core/questionservice.h"
#include "ui/tipdlg.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace UiTest;
using FD = VFrameDialog;

enum class Close { Button, CloseButton, Escape };

// Shows a box through the helper and closes it the given way.
int answer(int (*helper)(QWidget*, const QString&, const QString&, int, int), int buttons, int defaultCode,
           Close how, int code = 0)
{
    // The helper blocks until its box is closed, so the closing action has to be registered before
    // the call and runs while the box is open. The code matters only for Close::Button.
    whenShown([how, code](QDialog* wrapper, VFrameDialog* f) {
        switch (how) {
        case Close::Button:
            QTest::mouseClick(buttonWithCode(f, code), Qt::LeftButton);
            break;
        case Close::CloseButton:
            QTest::mouseClick(closeButton(f), Qt::LeftButton);
            break;
        case Close::Escape:
            // The key goes to the outer dialog, whereas the clicks go to buttons found in the
            // frame inside it.
            QTest::keyClick(wrapper, Qt::Key_Escape);
            break;
        }
    });
    return helper(nullptr, QStringLiteral("Title"), QStringLiteral("A question for the operator?"), buttons,
                  defaultCode);
}

TEST(TipDlg, HelpersReturnTheChosenCode)
{
    // Closing a box without choosing gives Cancel if it has that button, else No, else Ok. The
    // default button plays no part: with Yes, No and Cancel and Yes as default, Escape still
    // returns Cancel.
    const struct
    {
        int (*helper)(QWidget*, const QString&, const QString&, int, int);
        int buttons;
        int defaultCode;
        Close how;
        int click;
        int result;
    } cases[] = {
        {&VTipDlg::question, FD::Yes | FD::No, FD::Yes, Close::Button, FD::Yes, FD::Yes},
        {&VTipDlg::question, FD::Yes | FD::No, FD::No, Close::Button, FD::No, FD::No},
        {&VTipDlg::question, FD::Yes | FD::No, 0, Close::CloseButton, 0, FD::No},
        {&VTipDlg::information, FD::Ok, 0, Close::Button, FD::Ok, FD::Ok},
        {&VTipDlg::information, FD::Ok, FD::Ok, Close::Escape, 0, FD::Ok},
        {&VTipDlg::information, FD::Ok, 0, Close::CloseButton, 0, FD::Ok},
        {&VTipDlg::warning, FD::Yes | FD::Cancel, 0, Close::CloseButton, 0, FD::Cancel},
        {&VTipDlg::critical, FD::Yes | FD::No | FD::Cancel, FD::Yes, Close::Escape, 0, FD::Cancel},
        {&VTipDlg::critical, FD::Close, 0, Close::Button, FD::Close, FD::Close},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(c.helper, c.buttons, c.defaultCode, c.how, c.click), c.result)
            << std::hex << c.buttons << " click " << c.click;
}

// The media items, the model and the commands ask the operator through the
// question service; the widget framework fills it with this box: the
// question's kind is the icon, its title, text, buttons and default button
// are the box's, and the answer is the code of the button clicked.
TEST(TipDlg, TheQuestionServiceAsksInThisBox)
{
    ASSERT_TRUE(questionServices().ask) << "the widget framework fills the question service";
    const struct
    {
        VQuestion::Kind kind;
        int buttons;
        int defaultCode;
        int click;
    } cases[] = {
        {VQuestion::Question, FD::Yes | FD::No | FD::Cancel, FD::Yes, FD::No},
        {VQuestion::Information, FD::Ok, FD::NoButton, FD::Ok},
        {VQuestion::Warning, FD::Ok, FD::Ok, FD::Ok},
        {VQuestion::Critical, FD::Retry | FD::Cancel, FD::NoButton, FD::Retry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        QString title;
        QString text;
        // The -1 here and in defaultCode matches no case, so the checks fail if the callback never
        // ran. The values are copied out while the box is open, because askOperator() returns only
        // after it has closed.
        int icon = -1;
        int codes = 0;
        int defaultCode = -1;
        whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
            auto* box = qobject_cast<VTipDlg*>(frame);
            ASSERT_NE(box, nullptr);
            title = frame->windowTitle();
            text = box->textLabel()->text();
            icon = box->iconLabel()->property("__icon__").toInt();
            // Joining the codes rebuilds the mask that was asked for, so a missing button or one
            // with another code shows up as a different number.
            for (const QAbstractButton* b : frame->buttons())
                codes |= VFrameDialog::standardButtonOf(b);
            // A box without a default button gives 0, which is what the cases with NoButton
            // expect.
            defaultCode = frame->defaultButton() ? VFrameDialog::standardButtonOf(frame->defaultButton()) : 0;
            if (c.kind == VQuestion::Question)
                wrapper->grab().save(screenshotPath("question_service_box.png"));
            QTest::mouseClick(buttonWithCode(frame, c.click), Qt::LeftButton);
        });
        const int answer =
            askOperator({c.kind, QStringLiteral("保存工程"), QStringLiteral("是否保存工程?"), c.buttons, c.defaultCode});
        EXPECT_EQ(answer, c.click);
        EXPECT_EQ(title, QStringLiteral("保存工程"));
        EXPECT_EQ(text, QStringLiteral("是否保存工程?"));
        EXPECT_EQ(icon, int(c.kind));
        EXPECT_EQ(codes, c.buttons);
        EXPECT_EQ(defaultCode, c.defaultCode);
    }
}

TEST(TipDlg, EnterChoosesTheDefaultButton)
{
    // The default is No although Yes is offered as well, so the expected result can come only from
    // the default code passed to the helper, not from a fixed preference for Yes.
    whenShown([](QDialog* wrapper, VFrameDialog*) { QTest::keyClick(wrapper, Qt::Key_Return); });
    EXPECT_EQ(VTipDlg::question(nullptr, QStringLiteral("T"), QStringLiteral("Save?"), FD::Yes | FD::No, FD::No),
              FD::No);
}

TEST(TipDlg, SizeFollowsTheText)
{
    VTipDlg probe;
    const QFontMetrics metrics(probe.font());
    // Each line of text counts as the font height plus 8. With a font height of 16, three lines
    // make a box 3 * 24 + 97 = 169 high, while a single line would give 121 and so gets the
    // minimum of 135.
    const int lineHeight = metrics.height() + 8;

    const QString wide = QStringLiteral("The project could not be saved to the chosen folder.");
    const int wideWidth = metrics.horizontalAdvance(wide);
    // The narrowest box is 242 wide, which is 150 + 92. Only a text wider than 150 shows that the
    // width follows the text, so a shorter one would make the next check meaningless.
    ASSERT_GT(wideWidth, 150);
    VTipDlg one(VTipDlg::Warning, QStringLiteral("Save"), wide, FD::Ok);
    EXPECT_EQ(one.size(), QSize(wideWidth + 92, 135));

    VTipDlg shortText(VTipDlg::Information, QStringLiteral("Info"), QStringLiteral("Done."), FD::Ok);
    EXPECT_EQ(shortText.size(), QSize(242, 135));

    const QString three = QStringLiteral("First line\nSecond line\nThird");
    VTipDlg lines(VTipDlg::Question, QStringLiteral("Q"), three, FD::Yes | FD::No);
    EXPECT_EQ(lines.height(), 3 * lineHeight + 97);
    // The label has a minimum of its own: one line stays at 36, while three lines with a spacing
    // of 16 need 48.
    EXPECT_EQ(lines.textLabel()->height(), std::max(36, 3 * metrics.lineSpacing()));  // no line is cut
    EXPECT_EQ(one.textLabel()->height(), 36);
    EXPECT_EQ(lines.textLabel()->text(), three);
    EXPECT_EQ(lines.iconLabel()->property("__icon__").toInt(), int(VTipDlg::Question));
    EXPECT_FALSE(lines.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(lines.resizeBorder(), 0);

    EXPECT_EQ(VTipDlg::iconPath(VTipDlg::Critical), QStringLiteral(":/dialog/Resources/dialog/icon_cuowu.png"));
    // A kind outside the known ones gives an empty path instead of some default icon.
    EXPECT_EQ(VTipDlg::iconPath(9), QString());
}

TEST(TipDlg, ScreenshotShowsTheStyledMessageBox)
{
    VTipDlg box(VTipDlg::Question, QStringLiteral("Save project"),
                QStringLiteral("The project has changed. Save it before closing?"), FD::Yes | FD::No | FD::Cancel);
    box.setDefaultButton(FD::Yes, true);
    QImage shot;
    // Registered before exec(), which blocks until the click at the end of this callback closes
    // the box. The short wait lets the box finish painting before it is grabbed, and the image is
    // kept outside because the pixels are checked afterwards.
    whenShown([&shot](QDialog* wrapper, VFrameDialog* f) {
        QTest::qWait(100);
        shot = wrapper->grab().toImage();
        shot.save(screenshotPath("message_box.png"));
        QTest::mouseClick(buttonWithCode(f, FD::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), FD::Cancel);

    // Three lines: every line shows in full.
    VTipDlg lines(VTipDlg::Warning, QStringLiteral("Output"),
                  QStringLiteral("Screen 2 is not connected.\nScreen 3 is not connected.\nCheck the cables."),
                  FD::Ok);
    QImage linesShot;
    // The earlier callback belonged to the first box, so the second exec() needs its own; without
    // one nothing would close the box.
    whenShown([&linesShot](QDialog* wrapper, VFrameDialog* f) {
        QTest::qWait(100);
        linesShot = wrapper->grab().toImage();
        linesShot.save(screenshotPath("message_box_lines.png"));
        QTest::mouseClick(buttonWithCode(f, FD::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(lines.exec(), FD::Ok);
    EXPECT_GE(lines.textLabel()->height(), 3 * lines.textLabel()->fontMetrics().lineSpacing());
    // A null image has no pixels to read, so the test stops here if the callback never took the
    // picture.
    ASSERT_FALSE(shot.isNull());
    // The two points lie in the same row, five pixels apart, and must differ: the blue at the left
    // edge has to end before the second one, where the dark background starts.
    EXPECT_EQ(shot.pixelColor(18 + 1, 18 + 60).name(), QStringLiteral("#3472c0"));
    EXPECT_EQ(shot.pixelColor(18 + 6, 18 + 60).name(), QStringLiteral("#3c3d41"));
}

}  // namespace
