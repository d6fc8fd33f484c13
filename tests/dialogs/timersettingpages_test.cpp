// The count-down's and the count-up's settings pages, each case run over both
// twins: what the page shows of a record, the time correction against now,
// the size rules, the computed length, the mode switch that only hides rows,
// the colour and style buttons through the library's real colour dialog, and
// the page in its frame handing the record back on Ok only. Screenshots go
// into the build folder.
#include "dialogs/timersettingpages.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Info = st_CountDownMediaStru::_CountDownInfo;

// The two forms use the same object names for opposite rows: the count-down's time row is frame_3
// and its length row frame_2, while the count-up has them the other way round. A case must
// therefore take panel names from its Twin, because a fixed name would look at the wrong row for
// one of the pages.
struct Twin
{
    const char* name;
    bool countDown;
    int width;
    const char* timeEdit;
    const char* timePanel;
    const char* durationPanel;
    const char* prefix;
};

const Twin kTwins[] = {
    {"countDown", true, 408, "ArriveTimeEdit", "frame_3", "frame_2", "距离"},
    {"countUp", false, 383, "dateTimeEdit", "frame_2", "frame_3", "已开始"},
};

class TimerPages : public ::testing::TestWithParam<Twin>
{
protected:
    // The page comes back through the base class, so each case can use only what both twins share.
    // It has no parent, and the unique_ptr deletes it when the case ends.
    std::unique_ptr<VTimerSettingPage> makePage() const
    {
        if (GetParam().countDown)
            return std::make_unique<VCountDownDlg>();
        return std::make_unique<VPositiveTime>();
    }
    // Finds a field by its object name in the form. A wrong name is reported with the name itself,
    // but the cases use the result at once, so the names here must follow any renaming in the
    // form.
    template <class T>
    static T* child(QWidget* page, const char* name)
    {
        T* found = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Returns a reference, so a case can set the time the page edits and later compare it with the
    // same call. For the count-down that is _strTargetDate, for the count-up _strBeginDate.
    QDateTime& timeOf(Info& info) const { return GetParam().countDown ? info._strTargetDate : info._strBeginDate; }
    QDateTime& otherTimeOf(Info& info) const
    {
        return GetParam().countDown ? info._strBeginDate : info._strTargetDate;
    }
    // The four unit flags alternate, day and minute on, hour and second off, so mixing up two
    // neighbours would show. Neither time is set here; a case that depends on a time sets it
    // through timeOf. Changing a value here shifts expectations in several cases, such as 5 with
    // unit 1 giving 300 seconds.
    static Info sample()
    {
        Info info;
        info.name = "Kickoff";
        info._prefixStr = "until";
        info.font = QFont("DejaVu Sans", 24);
        info.font.setItalic(true);
        info._color = QColor(200, 30, 40);
        info._bkgColor = QColor(10, 20, 30);
        info._iWidth = 333;
        info._iHeight = 77;
        info._bCountDown = true;
        info._bMultiLine = true;
        info._bViewMode = false;
        info._bRelative = false;
        info._iNum = 5;
        info._iUnit = 1;
        info._bDayShow = true;
        info._bHourShow = false;
        info._bMinuteShow = true;
        info._bSecShow = false;
        return info;
    }
};

}  // namespace

TEST_P(TimerPages, ShowsTheRecordAndWritesItBackWithTheLengthAndTheFixedFields)
{
    const Twin& twin = GetParam();
    auto page = makePage();
    EXPECT_EQ(page->width(), twin.width);
    EXPECT_EQ(page->height(), 240);
    EXPECT_EQ(child<QLineEdit>(page.get(), "lineEdit_prefix")->text(), QString::fromUtf8(twin.prefix))
        << "the form's own text before a record is set";
    // isHidden is asked rather than isVisible because the page is not shown in this case, and a
    // child of an unshown window is never visible. The sample is absolute, so setData later has to
    // swap the two rows.
    EXPECT_FALSE(child<QFrame>(page.get(), twin.durationPanel)->isHidden()) << "relative layout at first";
    EXPECT_TRUE(child<QFrame>(page.get(), twin.timePanel)->isHidden());

    Info info = sample();
    // A time that needs no correction: the count-down's target lies ahead, the count-up's start behind.
    const QDateTime chosen = QDateTime::currentDateTime().addDays(twin.countDown ? 3 : -3).addMSecs(0);
    // Three days keep the time on its right side of now even though the seconds are replaced. The
    // odd 7 seconds make the later equality check fail if the page drops seconds.
    timeOf(info) = QDateTime(chosen.date(), QTime(chosen.time().hour(), chosen.time().minute(), 7));
    // A date in 2001 cannot be mistaken for now or for the chosen time, so any write to the field
    // this page does not show would be noticed.
    otherTimeOf(info) = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    page->setData(&info);

    EXPECT_EQ(child<QLineEdit>(page.get(), "lineEdit_name")->text(), "Kickoff");
    EXPECT_EQ(child<QLineEdit>(page.get(), "lineEdit_prefix")->text(), "until");
    EXPECT_EQ(child<QComboBox>(page.get(), "cbFontSize")->currentText(), "24");
    // Index 1 is the absolute mode, matching _bRelative false; index 0 is the relative one.
    EXPECT_EQ(child<QComboBox>(page.get(), "timerModelCom")->currentIndex(), 1);
    EXPECT_TRUE(child<QFrame>(page.get(), twin.durationPanel)->isHidden()) << "absolute: the time row only";
    EXPECT_FALSE(child<QFrame>(page.get(), twin.timePanel)->isHidden());
    EXPECT_EQ(child<QDateTimeEdit>(page.get(), twin.timeEdit)->dateTime(), timeOf(info));
    EXPECT_EQ(child<QSpinBox>(page.get(), "spinBox")->value(), 5);
    EXPECT_EQ(child<QComboBox>(page.get(), "comboBox")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(page.get(), "viewFornatCom")->currentIndex(), 1);
    // This button has the opposite sense of its field: _bMultiLine is true, so the single-line
    // button is up. getParam has to turn the value round again, which the check of out._bMultiLine
    // covers.
    EXPECT_FALSE(child<VUILIB::VToolButton>(page.get(), "SingleLineCHK")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(page.get(), "btnItal")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(page.get(), "btnBold")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(page.get(), "dayCheck")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(page.get(), "secCheck")->isChecked());
    EXPECT_EQ(child<VUILIB::VColorSelectBtn>(page.get(), "btnFColor")->color(), info._color);
    EXPECT_EQ(child<VUILIB::VColorSelectBtn>(page.get(), "btnBKColor")->color(), info._bkgColor);

    // out begins as a copy of the record, so most checks below show that a value survives the
    // round trip. Only _timingLength is spoiled first: -1 has to be replaced by the length worked
    // out from number and unit.
    Info out = info;
    out._timingLength = -1;
    page->getParam(&out);
    EXPECT_EQ(out.name, "Kickoff");
    EXPECT_EQ(out._timingLength, 5 * 60) << "five minutes";
    EXPECT_EQ(timeOf(out), timeOf(info));
    EXPECT_EQ(otherTimeOf(out), otherTimeOf(info)) << "the other time is neither shown nor changed";
    EXPECT_EQ(out.font.family(), "DejaVu Sans");
    EXPECT_EQ(out.font.pointSize(), 24);
    EXPECT_TRUE(out.font.italic());
    EXPECT_EQ(out._color, info._color);
    EXPECT_EQ(out._bkgColor, info._bkgColor);
    EXPECT_EQ(out._iWidth, 333);
    EXPECT_EQ(out._iHeight, 77);
    EXPECT_TRUE(out._bCountDown);
    EXPECT_TRUE(out._bMultiLine);
    EXPECT_FALSE(out._bViewMode);
    EXPECT_FALSE(out._bRelative);
    EXPECT_TRUE(out._bDayShow && out._bMinuteShow && !out._bHourShow && !out._bSecShow);

    // There is no expectation here; the case passes if both calls return without touching a
    // record.
    page->setData(nullptr);
    page->getParam(nullptr);  // nothing happens for no record
}

TEST_P(TimerPages, ATimeOnTheWrongSideOfNowBecomesNowOnOpeningAndWhenTyped)
{
    const Twin& twin = GetParam();
    auto page = makePage();
    Info info = sample();
    timeOf(info) = QDateTime::currentDateTime().addSecs(twin.countDown ? -7200 : 7200);
    // The page reads the clock itself somewhere between this line and the check, so the result is
    // held between two readings with a second of slack on each side instead of being compared for
    // equality.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    page->setData(&info);
    auto* editor = child<QDateTimeEdit>(page.get(), twin.timeEdit);
    EXPECT_GE(editor->dateTime(), before);
    EXPECT_LE(editor->dateTime(), QDateTime::currentDateTime().addSecs(1));
    Info out = info;
    page->getParam(&out);
    EXPECT_LE(qAbs(timeOf(out).secsTo(QDateTime::currentDateTime())), 2) << "Ok stores the corrected time";

    // Typed afterwards: the wrong side turns into now, the right side stays.
    editor->setDateTime(QDateTime::currentDateTime().addDays(twin.countDown ? -1 : 1));
    // The correction runs inside setDateTime, as the very next read already gives now. A change
    // made in code thus goes the same way as one made in the field.
    EXPECT_LE(qAbs(editor->dateTime().secsTo(QDateTime::currentDateTime())), 2);
    const QDateTime fine = QDateTime::currentDateTime().addDays(twin.countDown ? 10 : -10);
    editor->setDateTime(fine);
    EXPECT_EQ(editor->dateTime(), fine);

    // The correction on its own, to the second.
    const QDateTime now(QDate(2030, 1, 1), QTime(12, 0, 0));
    // With now at 12:00:00, the count-down turns 11:59:59 into 12:00:00 and the count-up keeps it.
    // One second later than now, the roles are swapped.
    EXPECT_EQ(page->correctedTime(now.addSecs(-1), now), twin.countDown ? now : now.addSecs(-1));
    EXPECT_EQ(page->correctedTime(now.addSecs(1), now), twin.countDown ? now.addSecs(1) : now);
    // This matters for the count-up, where 400 ms ahead would be the wrong side. The difference is
    // 0 whole seconds, so the time is kept, milliseconds included.
    EXPECT_EQ(page->correctedTime(now.addMSecs(400), now), now.addMSecs(400)) << "whole seconds are compared";
}

TEST_P(TimerPages, SizeLengthAndModeRules)
{
    auto page = makePage();
    Info info = sample();
    info._bRelative = true;
    page->setData(&info);
    auto* size = child<QComboBox>(page.get(), "cbFontSize");
    auto* number = child<QSpinBox>(page.get(), "spinBox");
    auto* unit = child<QComboBox>(page.get(), "comboBox");
    auto* mode = child<QComboBox>(page.get(), "timerModelCom");

    // The units run 0 to 3 as seconds, minutes, hours and days: 9999 days x 86400 = 863913600
    // seconds, 1 hour = 3600, 59 seconds = 59. Sizes below 10 and an empty size are stored as 10,
    // while 500 passes unchanged.
    struct Case
    {
        const char* size;
        int points;
        int number;
        int unit;
        qint64 length;
    } cases[] = {
        {"5", 10, 9999, 3, 863913600LL}, {"", 10, 0, 0, 0}, {"500", 500, 1, 2, 3600}, {"12", 12, 59, 0, 59},
    };
    for (const Case& c : cases) {
        // Text set from code is not checked by the validator, so "5" and the empty text do reach
        // getParam, and the lower limit has to be applied there.
        size->setEditText(QString::fromLatin1(c.size));
        number->setValue(c.number);
        unit->setCurrentIndex(c.unit);
        Info out = info;
        page->getParam(&out);
        EXPECT_EQ(out.font.pointSize(), c.points) << c.size;
        EXPECT_EQ(out._timingLength, c.length) << c.number << " x unit " << c.unit;
        EXPECT_EQ(out._iNum, c.number);
        EXPECT_EQ(out._iUnit, c.unit);
    }
    // Invalid, unlike Intermediate, makes a line edit refuse the keystroke, so 501 cannot even be
    // typed.
    int at = 0;
    for (const auto& [typed, state] : {std::pair{"500", QValidator::Acceptable}, std::pair{"501", QValidator::Invalid},
                                       std::pair{"0", QValidator::Invalid}, std::pair{"x", QValidator::Invalid}}) {
        QString text = QString::fromLatin1(typed);
        EXPECT_EQ(size->validator()->validate(text, at), state) << typed;
    }
    // A spin box clamps setValue to its range, so the 9999 case above depends on this maximum.
    EXPECT_EQ(number->maximum(), 9999);

    // Switching the mode only shows or hides rows: both the time and the length are written.
    const QDateTime time = timeOf(info);
    mode->setCurrentIndex(1);
    EXPECT_TRUE(child<QFrame>(page.get(), GetParam().durationPanel)->isHidden());
    EXPECT_FALSE(child<QFrame>(page.get(), GetParam().timePanel)->isHidden());
    // The length row is hidden now, yet its fields still count: 3 with unit 0 must be stored as 3
    // seconds.
    number->setValue(3);
    unit->setCurrentIndex(0);
    Info out = info;
    page->getParam(&out);
    EXPECT_FALSE(out._bRelative);
    EXPECT_EQ(out._timingLength, 3);
    EXPECT_EQ(timeOf(out), timeOf(info));
    // out is reused on purpose: it holds _bRelative false from the absolute round, so the switch
    // back has to overwrite it, while the time stays as it was.
    mode->setCurrentIndex(0);
    EXPECT_FALSE(child<QFrame>(page.get(), GetParam().durationPanel)->isHidden());
    page->getParam(&out);
    EXPECT_TRUE(out._bRelative);
    EXPECT_EQ(timeOf(out), time);
}

TEST_P(TimerPages, StyleButtonsAndColoursThroughTheLibrarysColourDialog)
{
    auto page = makePage();
    Info info = sample();
    page->setData(&info);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));

    // The sample font is italic but neither bold nor underlined, so one click on each button
    // reverses all three. The family is changed afterwards and must not disturb them.
    child<VUILIB::VToolButton>(page.get(), "btnBold")->click();
    child<VUILIB::VToolButton>(page.get(), "btnItal")->click();
    child<VUILIB::VToolButton>(page.get(), "btnUnder")->click();
    child<QFontComboBox>(page.get(), "fontComboBox")->setCurrentFont(QFont("DejaVu Serif"));

    // A rejected dialog changes nothing; an accepted one takes the colour.
    auto* text = child<VUILIB::VColorSelectBtn>(page.get(), "btnFColor");
    // Without this flag the case would also pass if no dialog had opened, since the colour stays
    // the same either way.
    bool asked = false;
    // The handler has to be set up before the click, because click returns only after the dialog
    // has been closed by it.
    UiTest::whenRunning<VUILIB::VSubColorDialog>([&asked](VUILIB::VSubColorDialog* d) {
        asked = true;
        d->setCurrentColor(QColor(1, 2, 3));
        d->reject();
    });
    text->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(text->color(), info._color);
    UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
        d->setCurrentColor(QColor(0, 255, 128));
        d->accept();
    });
    auto* back = child<VUILIB::VColorSelectBtn>(page.get(), "btnBKColor");
    back->click();
    // No flag is needed here: the sample's background is 10, 20, 30, so the new colour can only
    // come from the accepted dialog.
    EXPECT_EQ(back->color(), QColor(0, 255, 128));

    Info out = info;
    page->getParam(&out);
    EXPECT_TRUE(out.font.bold());
    EXPECT_EQ(out.font.weight(), QFont::Bold);
    EXPECT_FALSE(out.font.italic());
    EXPECT_TRUE(out.font.underline());
    EXPECT_EQ(out.font.family(), "DejaVu Serif");
    EXPECT_EQ(out._color, info._color);
    EXPECT_EQ(out._bkgColor, QColor(0, 255, 128));
}

TEST_P(TimerPages, RunsInItsFrameAndHandsTheRecordBackOnOkOnly)
{
    const Twin& twin = GetParam();
    const QString title = QString::fromUtf8(twin.countDown ? "倒计时" : "正计时");
    for (const int button : {int(VFrameDialog::Cancel), int(VFrameDialog::Ok)}) {
        Info info = sample();
        info._bRelative = true;
        const Info before = info;
        // Both branches need the cast, since pointers to two sibling classes have no common type
        // for the conditional operator.
        VTimerSettingPage* page = twin.countDown ? static_cast<VTimerSettingPage*>(new VCountDownDlg)
                                                 : static_cast<VTimerSettingPage*>(new VPositiveTime);
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel);
        frame.setContentData(&info);
        // The name holds the twin but not the button, so the Ok round overwrites the picture of
        // the Cancel round.
        const std::string shot = std::string("timer_page_") + twin.name + ".png";
        // Runs while exec is blocking, so it must be registered first and must end with the click
        // that closes the frame. The keys are added after the existing text, giving "Kickoff B".
        UiTest::whenShown([page, button, shot](QDialog* wrapper, VFrameDialog* running) {
            QTest::keyClicks(page->findChild<QLineEdit*>("lineEdit_name"), " B");
            page->findChild<QSpinBox*>("spinBox")->setValue(90);
            wrapper->grab().save(UiTest::screenshotPath(shot.c_str()));
            UiTest::buttonWithCode(running, button)->click();
        });
        const int result = frame.exec();
        EXPECT_EQ(result, button);
        // The frame does not write the record by itself when it closes; the caller fetches it
        // after Ok. The Cancel round shows that editing and closing alone leave info as it was.
        if (result == VFrameDialog::Ok)
            frame.getContentData(&info);
        if (button == VFrameDialog::Ok) {
            EXPECT_EQ(info.name, "Kickoff B");
            // Only the number was changed, and the sample's unit is minutes, so 90 gives 5400
            // seconds.
            EXPECT_EQ(info._timingLength, 90 * 60);
        } else {
            EXPECT_EQ(info, before);
            EXPECT_EQ(info.name, before.name);
        }
    }
}

// The lambda ends each case's name with countDown or countUp instead of an index. GoogleTest
// accepts only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(BothTwins, TimerPages, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<Twin>& i) { return std::string(i.param.name); });

namespace {

// The display-style list (显示风格) opens under its field in the program's look,
// as every drop-down list of the program does.
TEST(TimerPageLook, TheDisplayStyleListOpensUnderItsField)
{
    // Declared first, so that the page and the frame are built while the look is in force and the
    // frame is destroyed before the scope ends.
    UiTest::ProgramLookScope look;
    auto* page = new VCountDownDlg;
    VFrameDialog frame(QStringLiteral("倒计时"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    UiTest::DropDown seen;
    UiTest::whenShown([page, &seen](QDialog*, VFrameDialog* running) {
        auto* style = page->findChild<QComboBox*>(QStringLiteral("viewFornatCom"));
        // If the field is missing, seen keeps its initial value, but Cancel is still clicked
        // below, so exec returns and the case cannot hang.
        if (style)
            seen = UiTest::openDropDown(style, UiTest::screenshotPath("timer_page_style_list.png"));
        UiTest::buttonWithCode(running, VFrameDialog::Cancel)->click();
    });
    frame.exec();
    EXPECT_TRUE(seen.opensUnderItsField()) << "field " << seen.field.y() << "+" << seen.field.height() << ", list at "
                                           << seen.list.y();
}

}  // namespace
