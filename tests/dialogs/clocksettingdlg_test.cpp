// The digital clock's settings page: the date styles and the lunar box by
// language, how a stored date format selects a style and comes back from Ok,
// the fields the page has no control for, the colour and font questions
// through the library's real dialogs (rejected ones change nothing), and the
// page in its frame. Screenshots go into the build folder.
#include "core/configer.h"
#include "platform/fontaliases.h"
#include "tests/fontaliasesfirst.h"
#include "dialogs/clocksettingdlg.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Info = st_ClockMediaStru::_ClockInfo;

using Language = UiTest::LanguageScope;

// Finds a control anywhere below the page by object name and type, so each name used in these
// tests must match the one the page gives its control.
template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    // A fatal gtest assertion returns without a value, which a function returning a pointer cannot
    // do. A miss is therefore recorded with the name, and null goes back to the caller.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A record whose fields are set to recognisable values, so a field that gets lost or swapped shows
// up. The two-digit year in the date format is deliberate: the page offers only four-digit styles,
// so the tests can see the format being normalised.
Info sample()
{
    Info info = Info::newClock();
    info._bDate = true;
    info._bTime = false;
    info._bLunarDate = true;
    info._bWeek = true;
    info._fmtOfDate = "yy-MM-dd";
    info._prefixStr = "Today";
    info.font = QFont("DejaVu Sans", 20);
    info._color = QColor(250, 200, 10);
    info._bkgColor = QColor(5, 6, 7);
    info._bHalfDay = true;
    info._fmtOfTime = "hh:mm";
    info._iWidth = 500;
    info._iHeight = 60;
    info._bMultiLine = true;
    info._iDayDiff = -2;
    info._timeDiff = QTime(1, 30, 0);
    info._bAdvance = false;
    return info;
}

}  // namespace

TEST(ClockSettingPage, DateStylesAndTheLunarBoxFollowTheLanguage)
{
    // The style list shows today's date written in each style, not the format strings, so the
    // expected texts are built from the current date.
    const QDate today = QDate::currentDate();
    {
        // The language is set before the page is built, and each block builds its own page. The
        // number of styles and the hidden lunar box are checked straight after construction,
        // before any record is loaded.
        Language chinese(0);
        VClockSettingDlg page;
        auto* styles = child<QComboBox>(&page, "comboBox_dateFmt");
        ASSERT_EQ(styles->count(), 3);
        EXPECT_EQ(styles->itemText(0), today.toString("yyyy-MM-dd"));
        EXPECT_EQ(styles->itemText(1), today.toString("dd/MM/yyyy"));
        EXPECT_EQ(styles->itemText(2), today.toString(QString::fromUtf8("yyyy年MM月dd日")));
        EXPECT_FALSE(child<VUILIB::VToolButton>(&page, "checkBox_lunarDate")->isHidden());
        // A page without a record shows its default font with the unit "pt"; after setData the
        // label has the bare size, as in "DejaVu Sans,20".
        EXPECT_EQ(child<QPushButton>(&page, "pushButton_font")->text(), QString::fromUtf8("宋体,9pt"));
        int w = 0, h = 0;
        page.getDialogSize(w, h);
        EXPECT_EQ(QSize(w, h), QSize(487, 131));
    }
    {
        Language english(1);
        VClockSettingDlg page;
        EXPECT_EQ(child<QComboBox>(&page, "comboBox_dateFmt")->count(), 2);
        EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "checkBox_lunarDate")->isHidden());
        // A format of the Chinese style selects nothing here, and Ok writes none.
        Info info = sample();
        // English offers two styles and neither matches this format, so the combo box ends at -1.
        // getParam then yields an empty format although the record's date flag is on.
        info._fmtOfDate = QString::fromUtf8("yyyy年MM月dd日");
        page.setData(&info);
        EXPECT_EQ(child<QComboBox>(&page, "comboBox_dateFmt")->currentIndex(), -1);
        Info out = info;
        page.getParam(&out);
        EXPECT_EQ(out._fmtOfDate, QString());
    }
}

// Two rules are checked in each row: which style the stored format selects, and what getParam
// writes. "yy-MM-dd" selects style 0 and returns as "yyyy-MM-dd". With the date switched off the
// style is still selected, but the written format is empty, as in the last row. An empty stored
// format selects style 2.
TEST(ClockSettingPage, StoredFormatsSelectAStyleAndComeBackFromOk)
{
    Language chinese(0);
    struct Case
    {
        const char* stored;
        bool date;
        int style;
        const char* written;
    } cases[] = {
        {"yy-MM-dd", true, 0, "yyyy-MM-dd"},
        {"dd/MM/yy", true, 1, "dd/MM/yyyy"},
        {"yyyy年MM月dd日", true, 2, "yyyy年MM月dd日"},
        {"", false, 2, ""},
        {"yyyy-MM-dd", false, 0, ""},
    };
    for (const Case& c : cases) {
        VClockSettingDlg page;
        Info info = sample();
        info._fmtOfDate = QString::fromUtf8(c.stored);
        info._bDate = c.date;
        // The copy is taken before setData because the page edits the bound record directly.
        // Selecting a style while the page fills could otherwise write "yyyy-MM-dd" over
        // "yy-MM-dd" unnoticed.
        const Info before = info;
        page.setData(&info);
        EXPECT_EQ(child<QComboBox>(&page, "comboBox_dateFmt")->currentIndex(), c.style) << c.stored;
        EXPECT_EQ(child<VUILIB::VToolButton>(&page, "checkBox_date")->isChecked(), c.date);
        EXPECT_EQ(child<QLineEdit>(&page, "lineEdit_prefix")->text(), "Today");
        EXPECT_EQ(child<QPushButton>(&page, "pushButton_font")->text(), "DejaVu Sans,20") << "no unit once set";
        EXPECT_EQ(info, before) << "filling the page writes nothing";

        // The result goes into a separate record that still holds the stored values, so a
        // normalised or emptied format can only come from getParam.
        Info out = before;
        page.getParam(&out);
        EXPECT_EQ(out._fmtOfDate, QString::fromUtf8(c.written)) << c.stored;
        // The fields without a control come back unchanged.
        EXPECT_EQ(out._bHalfDay, before._bHalfDay);
        EXPECT_EQ(out._fmtOfTime, before._fmtOfTime);
        EXPECT_EQ(out._iWidth, before._iWidth);
        EXPECT_EQ(out._iHeight, before._iHeight);
        EXPECT_EQ(out._bMultiLine, before._bMultiLine);
        EXPECT_EQ(out._iDayDiff, before._iDayDiff);
        EXPECT_EQ(out._timeDiff, before._timeDiff);
        EXPECT_EQ(out._bAdvance, before._bAdvance);
        EXPECT_EQ(out._bWeek, before._bWeek);
        EXPECT_EQ(out._bLunarDate, before._bLunarDate);
        EXPECT_EQ(out._bTime, before._bTime);
        EXPECT_EQ(out.font, before.font);
    }
}

// setData binds the page to the record: later edits change info without any call to getParam, so
// the record has to stay alive while the page is edited.
TEST(ClockSettingPage, EditsWriteThroughAndRejectedDialogsChangeNothing)
{
    Language chinese(0);
    VClockSettingDlg page;
    Info info = sample();
    page.setData(&info);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // The sample's format selected index 0, so index 1 is a real change. Setting the index it
    // already has would emit no change signal and prove nothing.
    child<QComboBox>(&page, "comboBox_dateFmt")->setCurrentIndex(1);
    EXPECT_EQ(info._fmtOfDate, "dd/MM/yyyy") << "a style change reaches the record at once";
    // The sample has the time switched off, so one click must turn it on.
    child<VUILIB::VToolButton>(&page, "checkBox_time")->click();
    child<QLineEdit>(&page, "lineEdit_prefix")->setText("Now");
    EXPECT_EQ(info._prefixStr, "Now");
    EXPECT_TRUE(info._bTime);

    auto* fontColour = child<VUILIB::VColorSelectBtn>(&page, "pushButton_fontClr");
    auto* backColour = child<VUILIB::VColorSelectBtn>(&page, "pushButton_bkgClor");
    EXPECT_EQ(fontColour->color(), QColor(250, 200, 10));
    EXPECT_EQ(backColour->color(), QColor(5, 6, 7));
    // The answer is armed before the click, because the click returns only after the dialog has
    // closed. Choosing a colour before rejecting shows that a mere selection does not leak into
    // the record or the button.
    UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
        d->setCurrentColor(QColor(1, 2, 3));
        d->reject();
    });
    fontColour->click();
    EXPECT_EQ(info._color, QColor(250, 200, 10));
    EXPECT_EQ(fontColour->color(), QColor(250, 200, 10));
    UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
        d->setCurrentColor(QColor(40, 50, 60));
        d->accept();
    });
    // Only the background colour may change here; the text colour is checked again at the end, so
    // a result written to the wrong field would be noticed.
    backColour->click();
    EXPECT_EQ(info._bkgColor, QColor(40, 50, 60));
    EXPECT_EQ(backColour->color(), QColor(40, 50, 60));

    auto* font = child<QPushButton>(&page, "pushButton_font");
    // The same pair of runs for the font: the rejected choice must leave both family and label
    // alone, the accepted one must change family, size and label.
    UiTest::whenRunning<VUILIB::VSubFontDialog>([](VUILIB::VSubFontDialog* d) {
        d->setCurrentFont(QFont("DejaVu Serif", 30));
        d->reject();
    });
    font->click();
    EXPECT_EQ(info.font.family(), "DejaVu Sans");
    EXPECT_EQ(font->text(), "DejaVu Sans,20");
    UiTest::whenRunning<VUILIB::VSubFontDialog>([](VUILIB::VSubFontDialog* d) {
        d->setCurrentFont(QFont("DejaVu Serif", 30));
        d->accept();
    });
    font->click();
    EXPECT_EQ(info.font.family(), "DejaVu Serif");
    EXPECT_EQ(info.font.pointSize(), 30);
    EXPECT_EQ(font->text(), "DejaVu Serif,30");

    // Starts from a fresh sample rather than from info, so "Now", the switched-on time and the new
    // font must come from the page itself.
    Info out = sample();
    page.getParam(&out);
    EXPECT_EQ(out._fmtOfDate, "dd/MM/yyyy");
    EXPECT_EQ(out._prefixStr, "Now");
    EXPECT_TRUE(out._bTime);
    EXPECT_EQ(out.font.family(), "DejaVu Serif");
    EXPECT_EQ(out._bkgColor, QColor(40, 50, 60));
    EXPECT_EQ(out._color, QColor(250, 200, 10));
}

TEST(ClockSettingPage, RunsInItsFrame)
{
    Language chinese(0);
    Info info = sample();
    auto* page = new VClockSettingDlg;
    VFrameDialog frame(QString::fromUtf8("数字时钟"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    frame.setContentData(&info);
    // Armed before exec, which blocks until the frame closes. The step therefore has to end with
    // the click on Ok, or the test would not get past exec.
    UiTest::whenShown([page](QDialog* wrapper, VFrameDialog* running) {
        EXPECT_EQ(page->size(), QSize(487, 131));
        // The typed text lands behind the loaded prefix: "Today" and " Oslo" give "Today Oslo".
        QTest::keyClicks(page->findChild<QLineEdit*>("lineEdit_prefix"), " Oslo");
        wrapper->grab().save(UiTest::screenshotPath("clock_settings_page.png"));
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
    // Reads the page back through the frame after Ok. The untouched date format also changes, from
    // "yy-MM-dd" to "yyyy-MM-dd".
    frame.getContentData(&info);
    EXPECT_EQ(info._prefixStr, "Today Oslo");
    EXPECT_EQ(info._fmtOfDate, "yyyy-MM-dd");
}

TEST(ClockSettingPage, ANewClocksFontOfAnotherSystemNamesTheInstalledFontItIsDrawnWith)
{
    // The aliases must be in place before the page resolves the font, since the tool tip and the
    // picker both depend on them.
    ASSERT_TRUE(installFontAliases());
    Language chinese(0);
    VClockSettingDlg page;
    Info info = Info::newClock();
    ASSERT_EQ(info.font.family(), QString::fromUtf8("微软雅黑"));
    info.font.setPointSize(40);
    page.setData(&info);
    auto* font = child<QPushButton>(&page, "pushButton_font");
    // The label keeps the stored family, while the tool tip adds the installed font in brackets.
    // The record itself is never rewritten to the substitute.
    EXPECT_EQ(font->text(), QString::fromUtf8("微软雅黑,40"));
    EXPECT_EQ(font->toolTip(), QString::fromUtf8("微软雅黑（Noto Sans CJK SC）,40"));
    // The picker starts at that installed font, not at the toolkit's default.
    QString offered;
    UiTest::whenRunning<VUILIB::VSubFontDialog>([&](VUILIB::VSubFontDialog* d) {
        offered = d->currentFont().family();
        d->reject();
    });
    font->click();
    EXPECT_EQ(offered, QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(info.font.family(), QString::fromUtf8("微软雅黑")) << "cancelled: the record keeps its family";
}
