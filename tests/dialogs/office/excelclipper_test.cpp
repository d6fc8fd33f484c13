// The workbook's page clipping page: the page sizes, the minimum content
// rule, the preview's page navigation and sheets, settings that come back
// unchanged, the margin overlay (screenshot in the build folder), and the
// page run from the item's settings operation with the settings command on
// Ok and nothing on Cancel.
#include "dialogs/office/excelclipper.h"
#include "media/coremedia.h"
#include "media/office/excelmediaitem.h"
#include "media/office/excelpages.h"
#include "panels/office/officesettingspages.h"
#include "tests/dialogs/office/officedialogtestkit.h"
#include "tests/ui/guitestkit.h"
#include "ui/imageviewer.h"
#include "ui/programlook.h"
#include "ui/simplebuttongroup.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using OfficeDialogTest::child;

namespace {

// A light sheet with dark text marks, its edges every 100 pixels.
st_ExcelSheetStru sheet(const QString& name, int width, int height)
{
    // Builds a sheet in memory, so the tests need no workbook file. The edges run from 100 up to
    // and including the size: a 300 x 200 sheet has columns ending at 100, 200 and 300 and rows
    // ending at 100 and 200.
    st_ExcelSheetStru s;
    s.name = name;
    s.image = QImage(width, height, QImage::Format_ARGB32);
    // The fill has a grey value far above 40, so the overlay test, which counts pixels darker than
    // that, does not count the sheet itself.
    s.image.fill(QColor(250, 240, 200));
    for (int x = 100; x <= width; x += 100)
        s.columnEdges << x;
    for (int y = 100; y <= height; y += 100)
        s.rowEdges << y;
    return s;
}

// Sheet "Big": 2000 x 1200, nine landscape pages (3 x 3); "Small": one page.
QVector<st_ExcelSheetStru> twoSheets()
{
    // Pages break at column and row edges, so these sizes decide the page counts that the tests
    // below expect.
    return {sheet("Big", 2000, 1200), sheet("Small", 300, 200)};
}

// Enters text the way a user finishes it. setText() alone changes the field without finishing the
// edit; Return finishes it, but only if the field's validator accepts the text. The tests use that
// difference on purpose.
void finishEdit(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A shown clipper with the two test sheets, and short ways to reach its fields by object name; a
// name passed here has to match the one set on the widget exactly.
struct Page
{
    Page() : page(twoSheets())
    {
        page.show();
        // An EXPECT, because gtest's fatal assertions return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    QString text(const char* name) { return child<QLineEdit>(&page, name)->text(); }
    QLineEdit* field(const char* name) { return child<QLineEdit>(&page, name); }
    QString total() { return child<QLabel>(&page, "tatalPage")->text(); }
    VExcelClipper page;
};

TEST(ExcelClipper, StartsLandscapeAndPortraitSwapsTheFixedSize)
{
    Page p;
    EXPECT_EQ(p.text("width"), "1124");
    EXPECT_EQ(p.text("height"), "794");
    EXPECT_FALSE(p.field("width")->isEnabled());
    // The settings read from a fresh page equal a default-constructed record, so opening the page
    // and pressing Ok changes nothing by itself.
    EXPECT_EQ(p.page.clipSettings(), st_ExcelClipStru()) << "the defaults";
    // The default margins take 136 pixels off the width and 204 off the height, leaving 988 x 590
    // of the 1124 x 794 page. Cut at the 100 pixel edges, columns end at 900, 1800 and 2000 and
    // rows at 500, 1000 and 1200: 3 x 3 pages.
    EXPECT_EQ(p.page.previewPageCount(), 9);
    EXPECT_EQ(p.total(), QStringLiteral("共9页"));

    // Index 0 is landscape, 1 portrait and 2 a custom size; the same numbers are used as the page
    // type in the settings.
    child<QComboBox>(&p.page, "pageBox")->setCurrentIndex(1);
    EXPECT_EQ(p.text("width"), "794");
    EXPECT_EQ(p.text("height"), "1124");
    EXPECT_FALSE(p.field("width")->isEnabled());
    EXPECT_FALSE(p.field("height")->isEnabled());
    // Content 658 x 920: columns cut at 600, 1200, 1800, 2000; rows at 900, 1200.
    EXPECT_EQ(p.page.previewPageCount(), 8);
    EXPECT_EQ(p.total(), QStringLiteral("共8页"));

    // The custom type is the one that opens the size fields, and it takes over the portrait 794
    // rather than going back to the landscape size.
    child<QComboBox>(&p.page, "pageBox")->setCurrentIndex(2);
    EXPECT_TRUE(p.field("width")->isEnabled());
    EXPECT_EQ(p.text("width"), "794") << "a custom page starts from the size shown";
}

TEST(ExcelClipper, FinishingAnEditKeepsTwoHundredPixelsOfContent)
{
    Page p;
    child<QComboBox>(&p.page, "pageBox")->setCurrentIndex(2);
    finishEdit(p.field("width"), "1000");
    EXPECT_EQ(p.text("width"), "1000");
    // The two margins are set without finishing their edits; it is the finished width below that
    // applies them. They need 500 + 500 + 200 = 1200, so the 1000 typed for the width is raised to
    // 1200.
    p.field("leftMargin")->setText("500");
    p.field("rightMargin")->setText("500");
    finishEdit(p.field("width"), "1000");
    EXPECT_EQ(p.text("width"), "1200") << "left + right + 200";
    EXPECT_EQ(p.text("height"), "794");
    // The height had room enough for its margins and stays at 794.
    EXPECT_EQ(p.page.clipSettings().pageSize, QSize(1200, 794));

    // A margin beyond what the page leaves does not finish its edit.
    finishEdit(p.field("topMargin"), "700");
    // The settings are read from the texts of the fields, so a value that was refused and never
    // applied still appears in them.
    EXPECT_EQ(p.page.clipSettings().margins.top(), 700) << "the text stands";
    EXPECT_EQ(p.text("height"), "794") << "but nothing was applied";

    // A preset size with margins leaving no content: one error page, no loop.
    p.field("topMargin")->setText("102");
    child<QComboBox>(&p.page, "pageBox")->setCurrentIndex(1);
    // Portrait is 794 wide and the side margins take 1000, so no content width is left. The
    // preview must still come to an end, with a single page.
    EXPECT_EQ(p.page.previewPageCount(), 1);
    EXPECT_EQ(p.total(), QStringLiteral("共1页"));
}

TEST(ExcelClipper, PreviousNextTypedPagesAndSheets)
{
    Page p;
    EXPECT_EQ(p.text("currentPage"), "1");
    EXPECT_FALSE(p.page.previousButton()->isEnabled());
    EXPECT_TRUE(p.page.nextButton()->isEnabled());

    p.page.nextButton()->click();
    EXPECT_EQ(p.text("currentPage"), "2");
    EXPECT_TRUE(p.page.previousButton()->isEnabled());

    finishEdit(p.field("currentPage"), "3");
    EXPECT_EQ(p.text("currentPage"), "3");
    // There are nine pages, so the validator refuses 99 and Return does not finish the edit. The
    // text stays although the preview is still on page 3.
    finishEdit(p.field("currentPage"), "99");
    EXPECT_EQ(p.text("currentPage"), "99") << "refused by the validator: no page change";
    // Brings the field back in line with the page that is really shown before the next edit.
    p.field("currentPage")->setText("3");

    finishEdit(p.field("currentPage"), "9");
    EXPECT_FALSE(p.page.nextButton()->isEnabled()) << "the last page";
    EXPECT_TRUE(p.page.previousButton()->isEnabled());
    // A click on a disabled button does nothing, so the preview cannot run past page nine.
    p.page.nextButton()->click();
    EXPECT_EQ(p.text("currentPage"), "9");
    p.page.previousButton()->click();
    EXPECT_EQ(p.text("currentPage"), "8");
    EXPECT_TRUE(p.page.nextButton()->isEnabled());

    // Another sheet: its own count, from page 1; one page leaves both disabled.
    child<QComboBox>(&p.page, "sheets")->setCurrentIndex(1);
    EXPECT_EQ(p.total(), QStringLiteral("共1页"));
    EXPECT_EQ(p.text("currentPage"), "1");
    EXPECT_FALSE(p.page.previousButton()->isEnabled());
    EXPECT_FALSE(p.page.nextButton()->isEnabled());
    child<QComboBox>(&p.page, "sheets")->setCurrentIndex(0);
    EXPECT_EQ(p.total(), QStringLiteral("共9页"));
}

TEST(ExcelClipper, GoingAwayWhileAFieldIsBeingEditedIsSafe)
{
    // The field loses the focus while the page is destroyed, which finishes
    // its edit: nothing of the page may run then.
    for (const char* name : {"currentPage", "leftMargin"}) {
        // Held by a pointer so that the test chooses the moment of destruction, with a field still
        // focused.
        auto page = std::make_unique<VExcelClipper>(twoSheets());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // A field gets the keyboard focus only in an active window.
        page->activateWindow();
        auto* field = child<QLineEdit>(page.get(), name);
        field->setFocus();
        // "2" is a valid value in both fields, so losing the focus would finish the edit and not
        // be held back by the validator.
        field->setText("2");
        // Without the focus the destruction would not finish any edit and the test would prove
        // nothing, so it waits up to five seconds for it.
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus() || QApplication::focusWidget() == field, 5000);
        // There is nothing to compare afterwards; the test passes by getting through this
        // destruction.
        page.reset();
    }
}

TEST(ExcelClipper, StoredSettingsComeBackUnchanged)
{
    // Four different margins show up a mix-up of sides, and the two centring flags differ from
    // each other for the same reason.
    st_ExcelClipStru custom;
    custom.margins = QMargins(11, 22, 33, 44);
    custom.pageType = 2;
    custom.pageSize = QSize(900, 700);
    custom.hCenter = false;
    custom.vCenter = true;
    custom.downThenAcross = true;
    // The portrait record has its two centring flags the other way round from the custom one and
    // leaves its margins at their defaults.
    st_ExcelClipStru portrait;
    portrait.pageType = 1;
    portrait.pageSize = QSize(794, 1124);
    portrait.hCenter = true;
    portrait.vCenter = false;
    for (const st_ExcelClipStru& clip : {custom, portrait, st_ExcelClipStru()}) {
        VExcelClipper page(twoSheets());
        page.loadClipSettings(clip);
        EXPECT_EQ(page.clipSettings(), clip) << clip.pageType;
        // Loading must also set the state of the fields: the size can be edited for the custom
        // type alone.
        EXPECT_EQ(child<QLineEdit>(&page, "width")->isEnabled(), clip.pageType == 2);
    }
}

TEST(ExcelClipper, TheMarginOverlayDrawsFourLinesOverTheSamePage)
{
    // The style sheet belongs to the whole application, so it is kept here and put back at the end
    // for the tests that run later in this process.
    const QString sheetBefore = qApp->styleSheet();
    installProgramLook(qApp);
    auto* page = new VExcelClipper(twoSheets());
    VFrameDialog frame(QStringLiteral("Excel设置"), page, nullptr, VFrameDialog::Ok | VFrameDialog::Cancel,
                       VFrameDialog::Ok, 10, false, QMargins(20, 26, 20, 26));
    bool checked = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        // Leaves page 1, so that the check further down can tell a preview that kept its page from
        // one that was rebuilt from the start.
        page->nextButton()->click();
        QTest::qWait(600);  // the preview's buttons finished fading in
        auto darkPixels = [&] {
            const QImage shot = page->viewer()->grab().toImage();
            // Cuts 20 pixels from three sides and 60 from the bottom, so that what lies along the
            // viewer's edges is not counted.
            const QRect inner = shot.rect().adjusted(20, 20, -20, -60);
            int count = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x)
                    count += qGray(shot.pixel(x, y)) < 40;
            return count;
        };
        // The page fills the viewer's middle; the overlay's lines cross it.
        const int before = darkPixels();
        page->marginButton()->click();
        EXPECT_TRUE(page->marginButton()->isChecked());
        QTest::qWait(50);
        const int with = darkPixels();
        EXPECT_GT(with, before + 300) << "four black lines";
        EXPECT_EQ(child<QLineEdit>(page, "currentPage")->text(), "2") << "the page stays";
        EXPECT_EQ(page->previewPageCount(), 9);
        // Brings the preview's buttons up for the screenshot; the wait lets them finish fading in.
        page->previewButtons()->setShown(true);
        QTest::qWait(600);
        wrapper->grab().save(UiTest::screenshotPath("excel_clipper_margins.png"));
        page->marginButton()->click();
        QTest::qWait(50);
        EXPECT_LT(darkPixels(), with - 300) << "off again";
        // Set after the last check, so the test fails if the callback never ran or stopped early.
        checked = true;
        UiTest::buttonWithCode(running, VFrameDialog::Cancel)->click();
    });
    EXPECT_EQ(frame.exec(), VFrameDialog::Cancel);
    EXPECT_TRUE(checked);
    qApp->setStyleSheet(sheetBefore);
}

TEST(ExcelClipper, TheItemsSettingsRunTheCommandOnOkOnly)
{
    OfficeDialogTest::CommandsRun commands;
    QTemporaryDir folder;
    // The page works on the item's sheets; a missing workbook has none, which the page shows as no pages.
    std::unique_ptr<VExcelMediaItem> item(
        new VExcelMediaItem(VSafeObjectRegistry::createGuid(), folder.filePath("none.xlsx"), false, 10000));
    // Kept to compare with after the cancelled run.
    const st_ExcelClipStru before = item->clipSettings();

    // The settings operation runs its dialog modally and returns when it is closed, so the steps
    // must be registered first. The page is looked up in the running frame because the operation,
    // not the test, creates it.
    UiTest::whenShown([](QDialog*, VFrameDialog* running) {
        auto* page = running->findChild<VExcelClipper*>();
        ASSERT_NE(page, nullptr);
        child<QComboBox>(page, "pageBox")->setCurrentIndex(1);
        // Both a chosen size and a typed margin are pending at Cancel, so a page that wrote to the
        // item directly would be noticed.
        child<QLineEdit>(page, "leftMargin")->setText("40");
        UiTest::buttonWithCode(running, VFrameDialog::Cancel)->click();
    });
    runExcelSettings(item.get(), nullptr);
    EXPECT_EQ(item->clipSettings(), before) << "Cancel runs nothing";
    EXPECT_FALSE(item->autoPlay());

    UiTest::whenShown([](QDialog*, VFrameDialog* running) {
        auto* page = running->findChild<VExcelClipper*>();
        ASSERT_NE(page, nullptr);
        child<QComboBox>(page, "pageBox")->setCurrentIndex(1);
        // Return finishes the margin's edit and leaves the frame open.
        finishEdit(child<QLineEdit>(page, "leftMargin"), "40");
        EXPECT_TRUE(running->isVisible());
        // This button selects going down the rows before going across, which is downThenAcross in
        // the settings.
        child<VUILIB::VToolButton>(page, "rowFirst")->click();
        child<VUILIB::VToolButton>(page, "checkPlay")->click();
        // The field counts seconds and the item milliseconds: 7 becomes 7000.
        child<QSpinBox>(page, "space")->setValue(7);
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    runExcelSettings(item.get(), nullptr);
    // Starts from the defaults and names just the changed values, so any other setting that moved
    // would make the comparison fail.
    st_ExcelClipStru expected;
    expected.pageType = 1;
    expected.pageSize = QSize(794, 1124);
    expected.margins.setLeft(40);
    expected.downThenAcross = true;
    EXPECT_EQ(item->clipSettings(), expected);
    EXPECT_TRUE(item->autoPlay());
    EXPECT_EQ(item->autoPlayInterval(), 7000);
}

// Ok takes only settings the page's validators accept and that keep content
// between the margins; otherwise the page's message comes up over the dialog,
// the dialog stays open on the wrong field and nothing is applied.
TEST(ExcelClipper, OkRefusesWhatTheValidatorsRefuse)
{
    // One row of the table: what is typed into which fields, and either the message with the field
    // that must get the focus, or an empty message when Ok has to go through.
    struct Case {
        const char* name;
        int pageType;
        QList<QPair<const char*, QString>> typed;  // set without finishing the edit
        QString message;                            // empty: Ok is taken
        const char* wrongField;
    } cases[] = {
        {"600 + 600 on a 1124 page", 0, {{"leftMargin", "600"}, {"rightMargin", "600"}}, marginsProblemText(),
         "leftMargin"},
        {"margins leaving less than 200", 0, {{"rightMargin", "900"}}, marginsProblemText(), "rightMargin"},
        {"bottom beyond a portrait page", 1, {{"bottomMargin", "1000"}}, marginsProblemText(), "bottomMargin"},
        {"custom page of no width", 2, {{"width", "0"}}, pageSizeProblemText(QSize(0, 794)), "width"},
        {"margins that fit", 0, {{"leftMargin", "300"}, {"rightMargin", "300"}}, QString(), nullptr},
    };
    // On the 1124 wide page, 600 + 600 = 1200 is more than there is, and a right margin of 900
    // leaves 224 before the left one comes off, hence less than 200. On the 1124 high portrait
    // page, a bottom margin of 1000 leaves 124. The last row takes 600 in all and leaves 524,
    // which is accepted.
    for (const Case& c : cases) {
        OfficeDialogTest::CommandsRun commands;
        QTemporaryDir folder;
        std::unique_ptr<VExcelMediaItem> item(
            new VExcelMediaItem(VSafeObjectRegistry::createGuid(), folder.filePath("none.xlsx"), false, 10000));
        // Each row gets a new item, so a refused row is compared with settings that no earlier row
        // has touched.
        const st_ExcelClipStru before = item->clipSettings();
        UiTest::TipAnswers tips;
        bool refusedAndOpen = false;
        QString focused;
        UiTest::whenShown([&](QDialog*, VFrameDialog* running) {
            auto* page = running->findChild<VExcelClipper*>();
            ASSERT_NE(page, nullptr);
            child<QComboBox>(page, "pageBox")->setCurrentIndex(c.pageType);
            for (const auto& [name, text] : c.typed)
                child<QLineEdit>(page, name)->setText(text);
            // The click returns after any message has come up and been answered, so the state of
            // the dialog can be read on the next line.
            UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
            if (running->isVisible()) {
                refusedAndOpen = true;
                // Asks the window for its focus widget, which gives the field even when the window
                // is not the active one.
                if (QWidget* field = page->window()->focusWidget())
                    focused = field->objectName();
                // After a refusal the dialog is still running; without this the settings operation
                // would never return.
                UiTest::buttonWithCode(running, VFrameDialog::Cancel)->click();
            }
        });
        runExcelSettings(item.get(), nullptr);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(refusedAndOpen) << c.name;
            EXPECT_TRUE(tips.seen.isEmpty()) << c.name;
            // The margin was typed without finishing the edit, so its arrival in the item shows
            // that Ok reads the fields as they stand.
            EXPECT_EQ(item->clipSettings().margins.left(), 300) << c.name;
            continue;
        }
        EXPECT_TRUE(refusedAndOpen) << c.name;
        // The whole list is compared, so a second message for the same Ok would fail the test too.
        EXPECT_EQ(tips.seen, QStringList{QStringLiteral("Excel设置|") + c.message}) << c.name;
        EXPECT_EQ(focused, QString::fromLatin1(c.wrongField)) << c.name;
        EXPECT_EQ(item->clipSettings(), before) << c.name << ": nothing applied";
    }
}

}  // namespace
