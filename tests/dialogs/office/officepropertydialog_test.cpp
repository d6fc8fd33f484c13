// The property page of presentations and text documents: the interval in
// whole seconds (at least 1), the rows a text document does without, the mode
// buttons' width in English, and the page run from the item's settings
// operation: the command on Ok, nothing on Cancel.
#include "dialogs/office/officepropertydialog.h"
#include "core/configer.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "panels/office/officesettingspages.h"
#include "tests/dialogs/office/officedialogtestkit.h"
#include "tests/ui/guitestkit.h"
#include "ui/programlook.h"
#include "ui/uilib/toolbutton.h"

#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using OfficeDialogTest::child;

namespace {

using Language = UiTest::LanguageScope;

// Checks how the office settings page turns an item's stored milliseconds and mode into controls
// and back again. Each case builds its own Items, sets the stored state through the item's
// setters, and constructs the page over that item, so state must be set before the page exists.
// The first three cases read the page directly. The last goes through runOfficeSettings, where a
// step registered beforehand works the open dialog and the item is read once the call returns.
struct Items
{
    QTemporaryDir folder;
    VWordImageMediaItem word{VSafeObjectRegistry::createGuid(), folder.filePath("a.docx"), false, 10000};
    VPowerPointMediaItem ppt{VSafeObjectRegistry::createGuid(), folder.filePath("a.pptx"), false, 10000};
};

TEST(OfficePropertyDialog, IntervalsInWholeSecondsOfAtLeastOne)
{
    Items items;
    struct Case
    {
        int stored;
        int shown;
        // The milliseconds the page hands back, which differ from the stored value whenever
        // rounding or a limit applied.
        int back;
    } cases[] = {{500, 1, 1000}, {0, 1, 1000}, {12500, 12, 12000}, {10000, 10, 10000}, {99999000, 10000, 10000000}};
    // Division drops the remainder, so 12500 shows 12 and comes back as 12000. Values under a
    // second are raised to 1, and 99999000 would be 99999 seconds but stops at the box's upper
    // limit of 10000.
    for (const Case& c : cases) {
        items.word.setAutoPlay(true, c.stored);
        VOfficePropertyDialog page(&items.word);
        EXPECT_EQ(child<QSpinBox>(&page, "spaceTime")->value(), c.shown) << c.stored;
        EXPECT_EQ(page.intervalMs(), c.back) << c.stored;
        EXPECT_TRUE(page.isAutoPlay());
    }
    items.word.setAutoPlay(false, 3000);
    VOfficePropertyDialog page(&items.word);
    EXPECT_FALSE(page.isAutoPlay());
}

TEST(OfficePropertyDialog, TextDocumentsHaveNoModeRowAndEnglishWidensTheModes)
{
    Items items;
    {
        // The inner block ends this language scope, and destroys both pages built under it, before
        // the English one begins.
        Language chinese(0);
        VOfficePropertyDialog word(&items.word);
        word.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&word));
        // isHidden() tells whether the widget itself is hidden, whatever its parents are, so the
        // presentation page below can be checked without being shown.
        EXPECT_TRUE(child<QWidget>(&word, "pptMode")->isHidden());
        EXPECT_TRUE(child<QWidget>(&word, "label")->isHidden());
        EXPECT_FALSE(child<QWidget>(&word, "aaa")->isHidden());
        EXPECT_EQ(word.height(), 80);

        VOfficePropertyDialog ppt(&items.ppt);
        EXPECT_FALSE(child<QWidget>(&ppt, "pptMode")->isHidden());
        // The counterpart of the English check: 120 must come from the language, not from the
        // form's ordinary layout.
        EXPECT_NE(child<QWidget>(&ppt, "imageMode")->width(), 120);
        EXPECT_EQ(child<QWidget>(&ppt, "label")->styleSheet(), "color: #999999;");
    }
    Language english(1);
    VOfficePropertyDialog ppt(&items.ppt);
    // Equal minimum and maximum mean the width is fixed, so a layout cannot stretch or shrink the
    // button.
    EXPECT_EQ(child<QWidget>(&ppt, "imageMode")->minimumWidth(), 120);
    EXPECT_EQ(child<QWidget>(&ppt, "imageMode")->maximumWidth(), 120);
    EXPECT_EQ(child<QWidget>(&ppt, "captureMode")->maximumWidth(), 120);
}

TEST(OfficePropertyDialog, PresentationModesAreExclusive)
{
    Items items;
    for (bool pictures : {true, false}) {
        items.ppt.setImageMode(pictures);
        VOfficePropertyDialog page(&items.ppt);
        EXPECT_EQ(child<VUILIB::VToolButton>(&page, "imageMode")->isChecked(), pictures);
        EXPECT_EQ(child<VUILIB::VToolButton>(&page, "captureMode")->isChecked(), !pictures);
        EXPECT_EQ(page.imageMode(), pictures ? 1 : 0);
        // Clicks the button that is not checked, so each pass switches the mode away from the
        // stored one, once in each direction.
        child<VUILIB::VToolButton>(&page, pictures ? "captureMode" : "imageMode")->click();
        EXPECT_EQ(page.imageMode(), pictures ? 0 : 1);
        EXPECT_NE(child<VUILIB::VToolButton>(&page, "imageMode")->isChecked(),
                  child<VUILIB::VToolButton>(&page, "captureMode")->isChecked());
    }
}

TEST(OfficePropertyDialog, OkRunsTheKindsCommandAndCancelNothing)
{
    // The style sheet belongs to the application and would outlast this case, so it is kept here
    // and put back at the end.
    const QString sheetBefore = qApp->styleSheet();
    installProgramLook(qApp);
    OfficeDialogTest::CommandsRun commands;
    Items items;
    items.word.setAutoPlay(false, 500);
    // Registered before runOfficeSettings, because that call returns only after the dialog has
    // closed; the button click at the end of the step is what closes it.
    UiTest::whenShown([](QDialog*, VFrameDialog* running) {
        auto* page = running->findChild<VOfficePropertyDialog*>();
        ASSERT_NE(page, nullptr);
        child<VUILIB::VToolButton>(page, "autoPlay")->click();
        child<QSpinBox>(page, "spaceTime")->setValue(4);
        UiTest::buttonWithCode(running, VFrameDialog::Cancel)->click();
    });
    runOfficeSettings(&items.word, nullptr);
    EXPECT_FALSE(items.word.autoPlay()) << "Cancel runs nothing";
    EXPECT_EQ(items.word.autoPlayInterval(), 500);

    UiTest::whenShown([](QDialog* wrapper, VFrameDialog* running) {
        auto* page = running->findChild<VOfficePropertyDialog*>();
        ASSERT_NE(page, nullptr);
        QTest::qWait(100);
        wrapper->grab().save(UiTest::screenshotPath("office_property_word.png"));
        // Ok without touching a control still writes the page's values: the stored 500 became 1 in
        // the box, and 1 is written as 1000.
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    runOfficeSettings(&items.word, nullptr);
    EXPECT_FALSE(items.word.autoPlay());
    EXPECT_EQ(items.word.autoPlayInterval(), 1000) << "500 ms showed as 1 s";

    items.ppt.setImageMode(true);
    UiTest::whenShown([](QDialog* wrapper, VFrameDialog* running) {
        auto* page = running->findChild<VOfficePropertyDialog*>();
        ASSERT_NE(page, nullptr);
        // The item starts with automatic play off, so one click turns it on; 12 in the box must
        // then arrive as 12000.
        child<VUILIB::VToolButton>(page, "autoPlay")->click();
        child<QSpinBox>(page, "spaceTime")->setValue(12);
        child<VUILIB::VToolButton>(page, "captureMode")->click();
        QTest::qWait(100);
        wrapper->grab().save(UiTest::screenshotPath("office_property_ppt.png"));
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    runOfficeSettings(&items.ppt, nullptr);
    EXPECT_TRUE(items.ppt.autoPlay());
    EXPECT_EQ(items.ppt.autoPlayInterval(), 12000);
    EXPECT_FALSE(items.ppt.isImageMode());
    qApp->setStyleSheet(sheetBefore);
}

}  // namespace
