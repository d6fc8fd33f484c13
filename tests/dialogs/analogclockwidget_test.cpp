// The analogue clock's settings page in the real dialog frame, and the frame
// check button and colour button: what each control shows of a record, what
// each edit changes in the edited record, cancelled and chosen colours, the
// size field's limits. Screenshots go into the build folder.
#include "dialogs/analogclockwidget.h"
#include "media/analogclockpainter.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/framebuttons.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Answers colour questions with a fixed answer (or a cancel) while it lives.
class FixedColours
{
public:
    // Installs the same answer in both classes, held by value in each picker. A cancel returns
    // false and leaves the colour passed in untouched.
    explicit FixedColours(std::optional<QColor> answer)
    {
        VClockWidget::setColorPicker([answer](QColor& c) {
            if (!answer)
                return false;
            c = *answer;
            return true;
        });
        VColorButton::setColorPicker([answer](QColor& c) {
            if (!answer)
                return false;
            c = *answer;
            return true;
        });
    }
    // Sets empty pickers instead of bringing back earlier ones, so two of these must not overlap;
    // the tests give each its own block.
    ~FixedColours()
    {
        VClockWidget::setColorPicker({});
        VColorButton::setColorPicker({});
    }
};

// Finds a control by its object name and puts that name into the failure message when it is
// missing.
template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace

TEST(AnalogClockPage, ShowsTheRecordAndChangesTheEditedCopyOnly)
{
    st_SimulateClockMediaStru::_SimulateClockInfo record;
    // 5 is 1 + 4, two flags of the state: the date and lunar buttons must be on, the week and mult
    // buttons off.
    record.state = 5;
    record.fixedText = "Oslo";
    record.font = QFont("Liberation Sans", 28);
    VClockWidget page(&record);
    EXPECT_EQ(page.windowTitle(), QString::fromUtf8("模拟时钟"));
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "checkDate")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(&page, "checkWeek")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "checkLuar")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(&page, "checkMult")->isChecked());
    EXPECT_EQ(child<QLineEdit>(&page, "fixedText")->text(), "Oslo");
    EXPECT_EQ(child<QComboBox>(&page, "fontSize")->currentText(), "28");
    EXPECT_EQ(page.clockInfo().state, 5);
    EXPECT_EQ(page.clockInfo().fixedText, "Oslo");
    EXPECT_EQ(clockDateText(page.clockInfo(), QDate(2026, 3, 9)).count('\t'), 1) << "date and lunar line on one line";

    {
        FixedColours cancel(std::nullopt);
        auto* hour = child<QPushButton>(&page, "hourHand");
        // Taken before the click, so the cancelled choice can be shown to leave the button's look
        // as well as the record alone.
        const QString look = hour->styleSheet();
        hour->click();
        EXPECT_EQ(page.clockInfo().hourHandColor, record.hourHandColor);
        EXPECT_EQ(hour->styleSheet(), look);
    }
    {
        FixedColours chosen(QColor(10, 20, 30, 40));
        auto* point = child<QPushButton>(&page, "secondPoint");
        point->click();
        EXPECT_EQ(point->styleSheet(), "background-color:rgb(10,20,30);");
        // The record lists alpha first, so the chosen alpha of 40 is kept there, while the
        // button's style shows only red, green and blue.
        EXPECT_EQ(page.clockInfo().secondPointColor, (VColorRecord{40, 10, 20, 30}));
    }

    auto* size = child<QComboBox>(&page, "fontSize");
    size->setCurrentText("36");
    EXPECT_EQ(page.clockInfo().font.pointSize(), 36);
    int at = 0;
    QString typed = "101";
    // Checks only that 101 is not accepted, which leaves room for the validator to call it
    // unfinished; letters must be invalid outright. validate() takes its arguments by reference,
    // hence the named variables.
    EXPECT_NE(size->validator()->validate(typed, at), QValidator::Acceptable);
    typed = "ab";
    EXPECT_EQ(size->validator()->validate(typed, at), QValidator::Invalid);

    child<VUILIB::VToolButton>(&page, "checkMult")->click();
    // The mult button adds the flag 8 and keeps the others: 5 | 8 is 13.
    EXPECT_EQ(page.clockInfo().state, 5 | 8);
    child<QLineEdit>(&page, "fixedText")->setText("Bergen");
    EXPECT_EQ(page.clockInfo().fixedText, "Bergen");
    EXPECT_EQ(record.fixedText, "Oslo") << "the page edits a copy";
}

TEST(AnalogClockPage, RunsInItsFrameAndHandsBackTheEditOnOk)
{
    st_SimulateClockMediaStru::_SimulateClockInfo record;
    auto* page = new VClockWidget(&record);
    VFrameDialog frame(QString::fromUtf8("模拟时钟"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    frame.setDefaultButton(VFrameDialog::Ok, true);
    // Registered before exec(), which blocks until the frame closes; the callback makes the edit
    // and presses Ok from inside that loop.
    UiTest::whenShown([page](QDialog* wrapper, VFrameDialog* shownFrame) {
        page->findChild<QLineEdit*>("fixedText")->setText("Reykjavik");
        QTest::qWait(600);  // the preview repaints on its own tick
        wrapper->grab().save(UiTest::screenshotPath("analogclock_settings_page.png"));
        UiTest::buttonWithCode(shownFrame, VFrameDialog::Ok)->click();
    });
    EXPECT_EQ(frame.exec(), VFrameDialog::Ok);
    // Read while the frame is still in scope, after Ok has closed it.
    EXPECT_EQ(page->clockInfo().fixedText, "Reykjavik");
}

TEST(FrameButtons, TheCheckButtonFramesItsStateAndTheColourButtonReportsChoices)
{
    QWidget host;
    host.resize(200, 80);
    auto* check = new VCheckButton(&host);
    check->setGeometry(10, 10, 60, 30);
    auto* colour = new VColorButton(&host);
    colour->move(100, 10);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    check->setChecked(true);
    // Set by hand together with the checked state, so the order of the two colours is tested
    // without depending on the pointer.
    check->hover = true;
    QImage shot = check->grab().toImage();
    // The point (0, 15) lies on the left edge, halfway down the 30-pixel height, where the frame
    // is drawn.
    EXPECT_EQ(shot.pixelColor(0, 15), check->hoverColor) << "hover wins over checked";
    check->hover = false;
    shot = check->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 15), check->checkedColor);
    // The X server reports the pointer's entry in its own time.
    QTest::mouseMove(check, QPoint(20, 15));
    // hover was put back to false above, so only the mouse move can make it true; the wait allows
    // up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return check->hover; }, 10000));

    colour->setColor(QColor(10, 20, 30, 40));
    // The swatch is painted opaque, with 255 in place of the alpha of 40, but color() still
    // returns the alpha it was given.
    EXPECT_TRUE(colour->swatch()->styleSheet().startsWith("QPushButton{ background-color: rgba(10,20,30,255);}"));
    EXPECT_EQ(colour->color().alpha(), 40);
    // Created after setColor(), so the counts below cover the button clicks alone; they add up
    // across both blocks.
    QSignalSpy clicks(colour, &VColorButton::clicked);
    {
        FixedColours none(std::nullopt);
        colour->swatch()->click();
        EXPECT_EQ(clicks.count(), 1) << "the swatch reports a click and opens nothing";
        colour->chooser()->click();
        EXPECT_EQ(clicks.count(), 1) << "a cancelled choice reports nothing";
    }
    {
        FixedColours blue(QColor(0, 0, 255));
        QColor shownWhenReported;
        // Reads the colour inside the signal, which proves the new colour is already stored when
        // listeners are told.
        QObject::connect(colour, &VColorButton::clicked, [&] { shownWhenReported = colour->color(); });
        colour->chooser()->click();
        // One from the swatch earlier and one from this accepted choice.
        EXPECT_EQ(clicks.count(), 2);
        EXPECT_EQ(shownWhenReported, QColor(0, 0, 255));
    }
    host.grab().save(UiTest::screenshotPath("frame_buttons.png"));
}
