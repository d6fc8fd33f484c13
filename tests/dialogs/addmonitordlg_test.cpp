// The add-monitor dialog: its defaults, Ok refused with the information box
// while the name or a size box is empty, a name of blanks and letters in the
// sizes accepted (read as 0), Cancel ending with 0. Screenshot in the build folder.
#include "dialogs/addmonitordlg.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Answers the next message box with Ok and records its title and text.
void answerNextBox(QString* title, QString* text)
{
    // Polls because the box runs its own event loop while the caller is blocked in it. Start it
    // before the action that opens the box; title and text must outlive the answer.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title, text] {
        auto* tip = qobject_cast<VTipDlg*>(UiTest::runningFrame());
        QAbstractButton* ok = tip && tip->isVisible() ? UiTest::buttonWithCode(tip, VFrameDialog::Ok) : nullptr;
        if (!ok)
            return;
        *title = tip->windowTitle();
        *text = tip->textLabel()->text();
        // Stopped before the click so it cannot answer a later box, and deleted later because its
        // own slot is still running.
        timer->stop();
        timer->deleteLater();
        ok->click();
    });
    timer->start(20);
}

}  // namespace

// One dialog runs three rounds, each with a different field empty. Every round must show the box,
// stay open and then close with 1 once the field is filled.
TEST(AddMonitorDialog, EmptyFieldsAreRefusedWithTheBoxAndNothingElseIs)
{
    VAddMonitorDlg dialog;
    EXPECT_EQ(dialog.objectName(), "uiAddMonitorDlg");
    EXPECT_EQ(dialog.size(), QSize(330, 165));
    EXPECT_EQ(dialog.nameEdit()->text(), "Monitor");
    EXPECT_EQ(dialog.monitorWidth(), 1920);
    EXPECT_EQ(dialog.monitorHeight(), 1080);
    for (const char* colour : {"lineEdit_red", "lineEdit_green", "lineEdit_blue"})
        EXPECT_EQ(dialog.findChild<QLineEdit*>(colour)->text(), "255");

    QLineEdit* fields[] = {dialog.nameEdit(), dialog.widthEdit(), dialog.heightEdit()};
    for (QLineEdit* empty : fields) {
        SCOPED_TRACE(empty->objectName().toStdString());
        // All three fields are filled again so that only the one cleared below can cause the
        // refusal.
        dialog.nameEdit()->setText("Side");
        dialog.widthEdit()->setText("1280");
        dialog.heightEdit()->setText("720");
        empty->clear();
        bool closed = false;
        QString title, text;
        answerNextBox(&title, &text);
        // Fires once exec() has started its event loop. The first click returns after the box has
        // been answered, so the visibility read next tells whether the refusal left the dialog
        // open.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            // Still open after the box: the operator corrects the field, then Ok.
            closed = !dialog.isVisible();
            // A size of 0 is enough here: the dialog objects to an empty box, not to the value.
            empty->setText(empty == dialog.nameEdit() ? "Side" : "0");
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 1);
        EXPECT_FALSE(closed);
        EXPECT_EQ(title, "信息错误");
        EXPECT_EQ(text, "请输入正确的显示器信息");
    }
}

TEST(AddMonitorDialog, BlanksAndLettersPassAndCancelGivesNothing)
{
    // The name comes back exactly as typed, blanks included. For the sizes, "wide" and "12x" both
    // read as 0, so a leading number does not count, while the blanks around " 3840 " are ignored.
    const struct
    {
        QString name, width, height;
        int w, h;
    } cases[] = {
        {"   ", "1920", "1080", 1920, 1080},
        {"LED wall", "wide", "12x", 0, 0},
        {"Back", " 3840 ", "2160", 3840, 2160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        VAddMonitorDlg dialog;
        QTimer::singleShot(0, [&] {
            QTest::qWaitForWindowExposed(&dialog);
            dialog.nameEdit()->setText(c.name);
            dialog.widthEdit()->setText(c.width);
            dialog.heightEdit()->setText(c.height);
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        });
        ASSERT_EQ(dialog.exec(), 1);
        EXPECT_EQ(dialog.monitorName(), c.name);
        EXPECT_EQ(dialog.monitorWidth(), c.w);
        EXPECT_EQ(dialog.monitorHeight(), c.h);
    }

    // Typing into the name first shows that Cancel ends with 0 even after an edit.
    VAddMonitorDlg dialog;
    QTimer::singleShot(0, [&] {
        QTest::qWaitForWindowExposed(&dialog);
        QTest::keyClicks(dialog.nameEdit(), " 2");
        QCoreApplication::processEvents();
        dialog.grab().save(UiTest::screenshotPath("add_monitor_dialog.png"));
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 0);
}
