// The subtitle editor: what a fresh page holds and yields, the size check
// that refuses and undoes changes making the text too large (for the static
// limits, the scrolling limits and the memory its text images need), the
// area boxes' limits, the font size commit, the style and alignment buttons,
// filling from an item and reading back, Apply on the item (the changed mark,
// an item removed meanwhile), and the page in its frame with its preview.
// Screenshots go into the build folder.
#include "dialogs/subtitledlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/textimage.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

using Prop = st_SubtitleMediaStru::_SubtitleProp;

// Looks through the page's children at any depth by object name and type. A failed search is
// reported with the name that was asked for; EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QTextEdit* textBox(QWidget* page)
{
    return child<QTextEdit>(page, "textEdit");
}

using Warnings = UiTest::TipAnswers;

// Title and text joined by "|", the form in which the tips are compared with the seen list.
const QString kStaticTitle = QString::fromUtf8("字幕超出最大上限|字幕文本大小超出最大上限,修改已还原,建议缩小字体大小");
// The second comma is the full-width one here, unlike in the text above. The comparisons are
// exact, so both strings must keep their punctuation.
const QString kScrollTitle =
    QString::fromUtf8("滚动字幕超出最大上限|字幕文本大小超出滚动最大上限,修改已还原，建议缩小字体大小");

// A library subtitle of those settings, in the manager's media group.
VSubtitleMediaItem* librarySubtitle(const Prop& settings)
{
    // The manager is one instance shared by all tests, so group 1 may or may not exist yet and is
    // created on demand.
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    // The cast gives null when no item was added or it is of another type.
    return dynamic_cast<VSubtitleMediaItem*>(
        media->addSubtitle(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), settings));
}

// The order matters: work in the pool ends first, then the events it posted are delivered while
// the items still exist, and only then is the library emptied for the next test.
void clearLibrary()
{
    VMediaManager* media = VMediaManager::instance();
    media->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    media->clear();
}

// Size, alignment, scrolling and duration all differ from what a fresh page yields (40 points, 1
// and 128, speed 1, direction 0, 60000), so a setting the page fails to take over shows in the
// comparison.
Prop sample()
{
    Prop p;
    p.text = QStringLiteral("Doors open at eight");
    p.font = QFont(QStringLiteral("DejaVu Sans"), 30);
    p.font.setItalic(true);
    p.frontColor = QColor(250, 200, 10, 255);
    p.bkColor = QColor(10, 20, 30, 128);
    // The values match Qt's alignment flags: 4 is centred across and 64 is bottom, so the page
    // should check btnMiddle and btnBottom. Elsewhere 1 is left, 2 is right and 128 is centred
    // vertically.
    p.align = 4;
    p.valign = 64;
    p.areaWidth = 400;
    p.areaHeight = 80;
    p.setFixedArea = true;
    p.scrollSpeed = 3;
    p.scrollDirection = 2;
    // 90.5 seconds on purpose: the page's time field holds whole seconds, so reading back gives
    // 90000.
    p.duration = 90500;
    return p;
}

}  // namespace

TEST(SubtitleEditor, AFreshPageShowsItsStartValuesAndOkYieldsThem)
{
    VSubtitle page;
    EXPECT_EQ(page.size(), QSize(892, 607));
    EXPECT_EQ(textBox(&page)->toPlainText(), Prop().text);
    EXPECT_EQ(child<QComboBox>(&page, "cbFontSize")->currentText(), "40");
    EXPECT_EQ(child<QComboBox>(&page, "cbScroll")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(&page, "cbScroll")->itemText(2), QString::fromUtf8("从右向左"));
    // The speed controls appear only with a scrolling mode. isHidden() is asked because the page
    // itself is not shown, which makes isVisible() false for all its children.
    EXPECT_TRUE(child<QComboBox>(&page, "cbScrollSpeed")->isHidden());
    EXPECT_TRUE(child<QLabel>(&page, "lblScrollSpeed")->isHidden());
    auto* width = child<QLineEdit>(&page, "edtWidth");
    auto* height = child<QLineEdit>(&page, "edtHeight");
    // Without a set area the boxes and the tip show the text's own size.
    Prop shown;
    // The expected size is measured from the page's own settings, since it depends on the fonts of
    // the machine.
    page.getParam(&shown);
    const QSize own = VTextImage::measureText(shown);
    EXPECT_EQ(width->text(), QString::number(own.width()));
    EXPECT_EQ(height->text(), QString::number(own.height()));
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(height->isEnabled());
    EXPECT_EQ(child<QLabel>(&page, "lblInfo")->text(),
              QString::fromUtf8("提示：当前文字宽度为%1像素，高度为%2像素。").arg(own.width()).arg(own.height()));
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnLeft")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnVMiddle")->isChecked());
    EXPECT_TRUE(child<QTimeEdit>(&page, "playTime")->isHidden());
    EXPECT_EQ(page.staticLimits(), QSize(16300, 16300)) << "no engine runs in this test";

    Prop out;
    // A wrong width is put in beforehand, so the area check below fails if getParam leaves the
    // field alone.
    out.areaWidth = 1;
    page.getParam(&out);
    EXPECT_EQ(out.text, Prop().text);
    EXPECT_EQ(out.font.pointSize(), 40);
    EXPECT_EQ(out.font.weight(), 20);
    EXPECT_EQ(out.font.family(), child<QFontComboBox>(&page, "fontComboBox")->currentFont().family());
    EXPECT_EQ(out.frontColor, QColor(255, 255, 255, 255));
    EXPECT_EQ(out.bkColor, QColor(0, 0, 0, 255)) << "no background chosen reads as opaque black";
    EXPECT_EQ(out.align, 1);
    EXPECT_EQ(out.valign, 128);
    // Without a set area the area is the text's own size.
    Prop measured = out;
    EXPECT_EQ(QSize(out.areaWidth, out.areaHeight), VTextImage::measureText(measured));
    EXPECT_FALSE(out.setFixedArea);
    EXPECT_EQ(out.scrollSpeed, 1);
    EXPECT_EQ(out.scrollDirection, 0);
    EXPECT_EQ(out.duration, 60000);
}

TEST(SubtitleEditor, ChangesThatMakeTheTextTooLargeAreRefusedAndUndone)
{
    // 60 wide letters: about 2000 pixels at 40 points, far beyond 16300 at 500.
    const QString longText(60, QLatin1Char('W'));
    {
        SCOPED_TRACE("a font size beyond the static limit");
        VSubtitle page;
        // Passes at the starting 40 points; the same text becomes too wide only through the size
        // change that follows.
        textBox(&page)->setPlainText(longText);
        Warnings warnings;
        auto* size = child<QComboBox>(&page, "cbFontSize");
        // Typing into the box does not commit the size. The handler is called directly because the
        // page is not shown and gets no real focus change.
        size->setEditText("500");
        page.on_fontSize_focusOut();
        EXPECT_EQ(warnings.seen, QStringList{kStaticTitle});
        EXPECT_EQ(size->currentText(), "40");
        Prop out;
        page.getParam(&out);
        // The box and the text's format are separate, so both are checked for having gone back.
        EXPECT_EQ(out.font.pointSize(), 40) << "the format keeps the accepted size";
    }
    {
        SCOPED_TRACE("a scrolling mode for a text wider than 7680 pixels");
        VSubtitle page;
        child<QFontComboBox>(&page, "fontComboBox")->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
        // About 8700 pixels of letters: beyond the scrolling limit, within the still one.
        textBox(&page)->setPlainText(QString(100, QLatin1Char('W')));
        // The width of 100 letters is measured first, because it varies with the machine's fonts.
        Prop hundred;
        page.getParam(&hundred);
        // Guards the division below.
        ASSERT_GT(hundred.areaWidth, 0);
        // Scales the count to about 8700 pixels. If 100 letters take 4000 pixels, 8700 * 100 /
        // 4000 gives 217 letters, or about 8680 pixels.
        textBox(&page)->setPlainText(QString(8700 * 100 / hundred.areaWidth, QLatin1Char('W')));
        Prop measured;
        page.getParam(&measured);
        // These two checks keep the test meaningful: the text must break the scrolling limit of
        // 7680 yet stay well inside the still limit of 16300, or the refusal would have another
        // cause.
        ASSERT_GT(measured.areaWidth, 7680);
        ASSERT_LE(measured.areaWidth, 10000);
        Warnings warnings;
        auto* scroll = child<QComboBox>(&page, "cbScroll");
        scroll->setCurrentIndex(2);
        // Exactly one tip: setting the mode back to 0 must not raise a second one.
        EXPECT_EQ(warnings.seen, QStringList{kScrollTitle});
        EXPECT_EQ(scroll->currentIndex(), 0);
        Prop out;
        page.getParam(&out);
        EXPECT_EQ(out.scrollDirection, 0);
        EXPECT_TRUE(child<QComboBox>(&page, "cbScrollSpeed")->isHidden());
        // The same text scrolls once it is small enough.
        textBox(&page)->setPlainText(QString(50, QLatin1Char('W')));
        scroll->setCurrentIndex(2);
        EXPECT_EQ(scroll->currentIndex(), 2);
        // Still the one tip from before, so the second attempt was accepted silently.
        EXPECT_EQ(warnings.seen.size(), 1);
    }
    {
        SCOPED_TRACE("a text longer than a subtitle may carry");
        VSubtitle page;
        // The text of exactly the permitted length passes below under this same probe, so memory
        // plays no part in the refusal.
        page.setMemoryProbe([] { return qint64(-1); });
        auto* size = child<QComboBox>(&page, "cbFontSize");
        size->setEditText("10");
        page.on_fontSize_focusOut();
        // A set area keeps the area at 100 x 100, whatever the length of the text.
        child<VUILIB::VToolButton>(&page, "cbSetArea")->click();
        child<QLineEdit>(&page, "edtWidth")->setText("100");
        child<QLineEdit>(&page, "edtHeight")->setText("100");
        // Short lines, so that only the length is too much.
        auto lines = [](int length) {
            // Every 80th character becomes a line break (indexes 79, 159 and so on), giving lines
            // of 79 letters. Characters are replaced, not inserted, so the total stays exactly the
            // length asked for.
            QString text(length, QLatin1Char('a'));
            for (int i = 79; i < length; i += 80)
                text[i] = QLatin1Char('\n');
            return text;
        };
        Warnings warnings;
        // One character above the limit is refused and the starting text comes back; the limit
        // itself, set next, is accepted without another tip.
        textBox(&page)->setPlainText(lines(kMaxSubtitleText + 1));
        EXPECT_EQ(warnings.seen, QStringList{kStaticTitle});
        EXPECT_EQ(textBox(&page)->toPlainText(), Prop().text);
        textBox(&page)->setPlainText(lines(kMaxSubtitleText));
        EXPECT_EQ(warnings.seen.size(), 1);
        EXPECT_EQ(textBox(&page)->toPlainText().size(), kMaxSubtitleText);
    }
}

TEST(SubtitleEditor, TextImagesThatWouldNotFitTheMemoryAreRefusedBeforeAnythingIsDrawn)
{
    VSubtitle page;
    textBox(&page)->setPlainText(QStringLiteral("Mind the gap"));
    // Taken after the text is set, so that the memory budget below is worked out from what the
    // form holds now.
    Prop form;
    page.getParam(&form);
    const QSize text(form.areaWidth, form.areaHeight);
    // Room for exactly the image the text needs now: the item's and the
    // preview's alike, with the text's own size around it (no area is set).
    EXPECT_EQ(child<QLineEdit>(&page, "edtWidth")->text(), QString::number(text.width()));
    const QSize itemImage = VTextImage::imageSizeOf(text, text);
    // Widened before multiplying, so the product is computed in 64 bits.
    const qint64 pixels = qint64(itemImage.width()) * itemImage.height();
    // Just enough for the present image: one of 400 x 60 has 24000 pixels, and the probe then
    // reports 288000. Each change below needs a larger image and must be refused. The count is
    // captured by value, so the probe does not refer to a local.
    page.setMemoryProbe([pixels] { return pixels * 4 * 3; });

    Warnings warnings;
    // The cases share one page and run in order. Each change has to be fully undone, as the budget
    // fits the first state only and a leftover would make the next case start from a larger image.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> undone;
    } cases[] = {
        {"bold", [&] { child<VUILIB::VToolButton>(&page, "btnBold")->click(); },
         [&] { return !child<VUILIB::VToolButton>(&page, "btnBold")->isChecked(); }},
        {"a longer text", [&] { textBox(&page)->setPlainText(QStringLiteral("Mind the gap, please")); },
         [&] { return textBox(&page)->toPlainText() == QStringLiteral("Mind the gap"); }},
        {"a larger size",
         [&] {
             child<QComboBox>(&page, "cbFontSize")->setEditText("60");
             page.on_fontSize_focusOut();
         },
         [&] { return child<QComboBox>(&page, "cbFontSize")->currentText() == "40"; }},
        {"a larger area",
         [&] {
             // Ticking the area alone is accepted, because the boxes then hold the text's own
             // size; the single tip expected comes from the width of 3000. The tick stays on
             // afterwards.
             child<VUILIB::VToolButton>(&page, "cbSetArea")->click();
             child<QLineEdit>(&page, "edtWidth")->setText("3000");
         },
         [&] { return child<QLineEdit>(&page, "edtWidth")->text() == QString::number(text.width()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the comparison demands exactly one tip per change.
        warnings.seen.clear();
        c.change();
        EXPECT_EQ(warnings.seen, QStringList{kStaticTitle});
        EXPECT_TRUE(c.undone());
    }
    // With the system's memory the same changes pass.
    page.setMemoryProbe([] { return qint64(8) << 30; });
    warnings.seen.clear();
    // The probe now reports 8 GiB, so the refusals above came from the budget and not from the
    // changes themselves.
    child<VUILIB::VToolButton>(&page, "btnBold")->click();
    // Needs no click on cbSetArea: it is still ticked from the last case, whose refusal undid the
    // width alone.
    child<QLineEdit>(&page, "edtWidth")->setText("3000");
    EXPECT_TRUE(warnings.seen.isEmpty());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnBold")->isChecked());
    EXPECT_EQ(child<QLineEdit>(&page, "edtWidth")->text(), "3000");
}

TEST(SubtitleEditor, TheAreaBoxesKeepTheirLimits)
{
    VSubtitle page;
    auto* setArea = child<VUILIB::VToolButton>(&page, "cbSetArea");
    setArea->click();
    auto* width = child<QLineEdit>(&page, "edtWidth");
    auto* height = child<QLineEdit>(&page, "edtHeight");
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(height->isEnabled());
    width->selectAll();
    // Typed key by key, so the validator sees each digit: 384 is allowed, while 3841 would pass
    // the limit of 3840.
    QTest::keyClicks(width, "3841");
    EXPECT_EQ(width->text(), "384") << "the validator refuses the last digit";
    // setText goes past the validator, so here the page itself has to refuse 2200 and return to
    // the last accepted height. 2160, set next, is the largest height accepted.
    height->setText("2200");
    EXPECT_EQ(height->text(), "68");
    height->setText("2160");
    EXPECT_EQ(height->text(), "2160");
    Prop out;
    page.getParam(&out);
    // The width of 384 counts although the typing was cut short, since the box took it as a valid
    // value on the way.
    EXPECT_EQ(QSize(out.areaWidth, out.areaHeight), QSize(384, 2160));
    EXPECT_TRUE(out.setFixedArea);
    EXPECT_EQ(child<QLabel>(&page, "lblInfo")->text(),
              QString::fromUtf8("提示：当前文字宽度为384像素，高度为2160像素。"));
    setArea->click();
    EXPECT_FALSE(width->isEnabled());
}

TEST(SubtitleEditor, TheFontSizeIsCommittedByEnterAndNeverBelowTen)
{
    VSubtitle page;
    // Really shown, because the size box must be able to take the focus.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* size = child<QComboBox>(&page, "cbFontSize");
    size->setFocus();
    // A size that is too small is raised to 10, not undone to 40 as one that is too large would
    // be.
    size->setEditText("5");
    // Sent to the page and not to the box, so it is the page's own key handling that commits the
    // size.
    QTest::keyClick(&page, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(size->currentText(), "10");
    Prop out;
    page.getParam(&out);
    EXPECT_EQ(out.font.pointSize(), 10);

    size->setEditText("70");
    // The second way to commit: a press elsewhere on the page while the size box is being edited.
    // The event goes to the page itself at the preview's centre.
    QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier,
                      child<QLabel>(&page, "previewImg")->geometry().center());
    page.getParam(&out);
    EXPECT_EQ(out.font.pointSize(), 70);
}

// The tip, the boxes and the preview follow the text as it grows, not the
// first size measured; a set area holds them until it is unticked again.
TEST(SubtitleEditor, TheTipAndThePreviewFollowTheTextUntilAnAreaIsSet)
{
    VSubtitle page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* info = child<QLabel>(&page, "lblInfo");
    auto* width = child<QLineEdit>(&page, "edtWidth");
    auto* height = child<QLineEdit>(&page, "edtHeight");
    auto tip = [](QSize s) {
        return QString::fromUtf8("提示：当前文字宽度为%1像素，高度为%2像素。").arg(s.width()).arg(s.height());
    };
    // Measures from the form as it stands at each call. The set area does not enter into the
    // result, so it can be compared before, during and after one is set.
    auto ownSize = [&] {
        Prop form;
        page.getParam(&form);
        return VTextImage::measureText(form);
    };
    // Reads the image the preview draws from, not the label's size, which says nothing about how
    // much of the text is in it.
    auto previewSize = [&] { return page.previewImage()->frame().size(); };
    const QSize first = ownSize();

    // 41 characters, then 100 points: each step shows the text's new size.
    textBox(&page)->setPlainText(QStringLiteral("Forty-one characters of a subtitle line!!"));
    const QSize longer = ownSize();
    EXPECT_GT(longer.width(), first.width());
    EXPECT_EQ(info->text(), tip(longer));
    EXPECT_EQ(previewSize(), longer);
    auto* size = child<QComboBox>(&page, "cbFontSize");
    size->setFocus();
    size->setEditText("100");
    QTest::keyClick(&page, Qt::Key_Enter, Qt::KeypadModifier);
    const QSize larger = ownSize();
    // Going from 40 to 100 points scales the letters by about 2.5, so more than twice the width is
    // a safe lower bound despite rounding.
    EXPECT_GT(larger.width(), longer.width() * 2);
    EXPECT_GT(larger.height(), longer.height());
    EXPECT_EQ(info->text(), tip(larger));
    EXPECT_EQ(width->text(), QString::number(larger.width()));
    EXPECT_EQ(height->text(), QString::number(larger.height()));
    EXPECT_EQ(previewSize(), larger) << "the preview shows the whole text, not a cut of the first size";

    // A set area of 1920 x 100 holds, whatever the text does.
    child<VUILIB::VToolButton>(&page, "cbSetArea")->click();
    width->setText("1920");
    height->setText("100");
    // Checked after both boxes are filled, as each one changes a single side of the area.
    EXPECT_EQ(info->text(), tip(QSize(1920, 100)));
    EXPECT_EQ(previewSize(), QSize(1920, 100));
    // Far narrower than the area, so a page that still measured the text would show a smaller
    // width here.
    textBox(&page)->setPlainText(QStringLiteral("Short"));
    EXPECT_EQ(info->text(), tip(QSize(1920, 100)));
    Prop out;
    page.getParam(&out);
    EXPECT_EQ(QSize(out.areaWidth, out.areaHeight), QSize(1920, 100));

    // Unticked, the text's own size again.
    child<VUILIB::VToolButton>(&page, "cbSetArea")->click();
    // Expects the size of "Short" at 100 points: the text changed while the area was held, so a
    // size remembered from before the tick would be wrong.
    EXPECT_EQ(info->text(), tip(ownSize()));
    EXPECT_EQ(previewSize(), ownSize());
    page.grab().save(UiTest::screenshotPath("subtitle_editor_follows.png"));
}

TEST(SubtitleEditor, StyleAlignmentAndColourButtons)
{
    VSubtitle page;
    auto button = [&](const char* name) { return child<VUILIB::VToolButton>(&page, name); };
    Prop out;
    button("btnRight")->click();
    // Clicked a second time on purpose; an ordinary checkable button would be unchecked by it and
    // leave no alignment.
    button("btnRight")->click();
    button("btnBottom")->click();
    EXPECT_TRUE(button("btnRight")->isChecked()) << "clicking a checked alignment keeps it";
    EXPECT_FALSE(button("btnLeft")->isChecked());
    // The two groups are separate: choosing right clears left and middle, and choosing bottom
    // clears the vertical middle without touching the horizontal choice.
    EXPECT_FALSE(button("btnMiddle")->isChecked());
    EXPECT_TRUE(button("btnBottom")->isChecked());
    EXPECT_FALSE(button("btnVMiddle")->isChecked());
    button("btnUnder")->click();
    button("btnItal")->click();
    page.getParam(&out);
    EXPECT_EQ(out.align, 2);
    EXPECT_EQ(out.valign, 64);
    EXPECT_TRUE(out.font.underline());
    EXPECT_TRUE(out.font.italic());

    auto* front = child<VUILIB::VColorSelectBtn>(&page, "btnFColor");
    // Arranged before the click that opens the dialog. A colour is chosen before rejecting, so the
    // check below shows that the choice is dropped and not that none was made.
    UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
        d->setCurrentColor(QColor(1, 2, 3));
        d->reject();
    });
    front->click();
    UiTest::whenRunning<VUILIB::VSubColorDialog>([](VUILIB::VSubColorDialog* d) {
        d->setCurrentColor(QColor(200, 100, 50));
        d->accept();
    });
    // Uses the second answer, which accepts, so the two buttons cover both ways of closing the
    // dialog.
    child<VUILIB::VColorSelectBtn>(&page, "btnBKColor")->click();
    page.getParam(&out);
    EXPECT_EQ(out.frontColor, QColor(255, 255, 255)) << "a rejected dialog changes nothing";
    EXPECT_EQ(out.bkColor, QColor(200, 100, 50));
    button("btnTransparent")->click();
    page.getParam(&out);
    // Only the alpha is checked, since the other channels do not show when it is 0.
    EXPECT_EQ(out.bkColor.alpha(), 0);
}

TEST(SubtitleEditor, ThePageShowsAnItemAndGivesItsSettingsBack)
{
    const Prop in = sample();
    VSubtitleMediaItem* item = librarySubtitle(in);
    ASSERT_NE(item, nullptr);
    VSubtitle page;
    Warnings warnings;
    page.setData(item);
    EXPECT_EQ(textBox(&page)->toPlainText(), in.text);
    EXPECT_EQ(child<QComboBox>(&page, "cbFontSize")->currentText(), "30");
    EXPECT_EQ(child<QComboBox>(&page, "cbScroll")->currentIndex(), 2);
    EXPECT_FALSE(child<QComboBox>(&page, "cbScrollSpeed")->isHidden());
    // Speeds count from 1 and box entries from 0, so speed 3 is entry 2. The direction above is
    // the entry's index itself.
    EXPECT_EQ(child<QComboBox>(&page, "cbScrollSpeed")->currentIndex(), 2);
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnMiddle")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnBottom")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(&page, "btnLeft")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnItal")->isChecked());
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "cbSetArea")->isChecked());
    EXPECT_EQ(child<QLineEdit>(&page, "edtWidth")->text(), "400");
    EXPECT_EQ(child<QTimeEdit>(&page, "playTime")->time(), QTime(0, 1, 30));
    EXPECT_EQ(child<VUILIB::VColorSelectBtn>(&page, "btnFColor")->color(), in.frontColor);

    Prop out;
    page.getParam(&out);
    // Holds although the durations differ by half a second (90500 against 90000), which is why the
    // duration has its own check.
    EXPECT_TRUE(out.sameStored(in)) << "reading back changes nothing, the font family included";
    EXPECT_EQ(out.duration, 90000) << "whole seconds";
    EXPECT_TRUE(item->settings().sameStored(in)) << "filling the page writes nothing";

    // A record's area beyond the width limit shows the last accepted width.
    Prop wide = in;
    // Above the 3840 the width box accepts. A new page is filled with it, so the width shown
    // cannot be the 400 left from the first one.
    wide.areaWidth = 5000;
    item->applyProperties(wide);
    VSubtitle second;
    second.setData(item);
    // The width a new page starts with, which stands as its last accepted value.
    EXPECT_EQ(child<QLineEdit>(&second, "edtWidth")->text(), "584");
    EXPECT_TRUE(warnings.seen.isEmpty()) << "filling shows no warning";

    // A text from a file longer than a subtitle may carry is held to the limit,
    // so that what Ok sends is what the LAN peers accept.
    Prop longer = in;
    // 500 characters over the limit. Unlike text entered in the box, which is refused and undone
    // as a whole, text from an item is cut to its first kMaxSubtitleText characters without a tip.
    longer.text = QString(kMaxSubtitleText + 500, QLatin1Char('x'));
    for (int i = 99; i < longer.text.size(); i += 100)
        longer.text[i] = QLatin1Char('\n');
    item->applyProperties(longer);
    VSubtitle third;
    third.setData(item);
    third.getParam(&out);
    EXPECT_EQ(out.text, longer.text.left(kMaxSubtitleText));
    EXPECT_TRUE(warnings.seen.isEmpty());
    clearLibrary();
}

TEST(SubtitleEditor, ApplyHandsTheItemTheSettingsWithTheChangedMark)
{
    Prop still = sample();
    still.scrollDirection = 0;
    Prop scrolling = sample();
    // Without a fixed area the page reads back the text's own size, so new text also changes the
    // area of a scrolling subtitle.
    scrolling.setFixedArea = false;
    // Whether Apply marks the settings changed, by the edit.
    struct Case
    {
        const char* what;
        Prop start;
        QString newText;
        bool changed;
    } cases[] = {
        {"still, new text", still, QStringLiteral("A much longer line of text"), false},
        {"scrolling, same text, own area", scrolling, scrolling.text, false},
        {"scrolling, new text", scrolling, QStringLiteral("A much longer line of text"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VSubtitleMediaItem* item = librarySubtitle(c.start);
        ASSERT_NE(item, nullptr);
        // The item's area is its text's own size, as the page reads it back.
        Prop own = c.start;
        // The sample's 400 x 80 is replaced by the measured size. Otherwise the scrolling case
        // with the same text would differ in its area when read back, and could be marked without
        // an edit.
        own.areaWidth = VTextImage::measureText(own).width();
        own.areaHeight = VTextImage::measureText(own).height();
        item->applyProperties(own);
        VSubtitle page;
        page.setData(item);
        textBox(&page)->setPlainText(c.newText);
        page.onApply();
        EXPECT_EQ(item->settings().text, c.newText);
        // The mark needs both a scrolling subtitle and a real change: new text on a still one, or
        // Apply without an edit on a scrolling one, leaves it off.
        EXPECT_EQ(item->settings().editing, c.changed);
        EXPECT_EQ(item->name(), VSubtitleMediaItem::nameOfText(c.newText));
        // Removes this case's item, so the next case starts with an empty library.
        clearLibrary();
    }

    // An item removed while the page is open is left alone.
    VSubtitleMediaItem* item = librarySubtitle(still);
    VSubtitle page;
    page.setData(item);
    textBox(&page)->setPlainText(QStringLiteral("Too late"));
    ASSERT_TRUE(VMediaManager::instance()->removeMediaItem(item, true));
    // Delivers what the removal posted, so that the item is dealt with before Apply is tried.
    QCoreApplication::sendPostedEvents();
    // Must neither fail nor use the removed item; the form keeps its text, as the check below
    // shows.
    page.onApply();
    Prop out;
    page.getParam(&out);
    EXPECT_EQ(out.text, QStringLiteral("Too late"));
    clearLibrary();

    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // Called without a page. Both texts are a single line, so only the width may grow.
    VSubtitle::measureText(QStringLiteral("abc"), w1, h1);
    VSubtitle::measureText(QStringLiteral("abcdef"), w2, h2);
    EXPECT_GT(w2, w1);
    EXPECT_EQ(h2, h1);
}

TEST(SubtitleEditor, RunsInItsFrameWithAMovingPreview)
{
    Prop in = sample();
    in.text = QStringLiteral("Welcome to the hall");
    // The font is named outright so that the preview does not depend on the default font.
    in.font = QFont(QStringLiteral("DejaVu Sans"), 40);
    in.frontColor = QColor(255, 220, 0);
    // Fully transparent, so the preview's checkerboard shows around the letters and the yellow
    // pixels searched for below belong to the text.
    in.bkColor = QColor(0, 0, 0, 0);
    in.areaWidth = 600;
    in.areaHeight = 80;
    in.valign = 128;
    in.scrollSpeed = 10;
    VSubtitleMediaItem* item = librarySubtitle(in);
    ASSERT_NE(item, nullptr);
    auto* page = new VSubtitle;
    VFrameDialog frame(QString::fromUtf8("字幕"), page, VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply);
    // Passed through the frame before it runs, so the page is already filled when it appears.
    frame.setContentData(item);
    bool moved = false;
    // Arranged before exec(), which returns only after the Ok click at the end of these steps.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        auto* preview = child<QLabel>(page, "previewImg");
        auto yellowColumns = [&] {
            // Grabs the page within the preview's rectangle rather than the label alone, so that
            // whatever lies behind the text image is in the picture too.
            const QImage shot = page->grab(preview->geometry()).toImage();
            QList<int> columns;
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    // Bounds around the text colour (255, 220, 0) that leave room for softened
                    // letter edges. The checkerboard's greys, 43 and 56 in each channel, fail the
                    // test for red.
                    if (c.red() > 200 && c.green() > 170 && c.blue() < 80) {
                        columns << x;
                        // One yellow pixel is enough for a column, so the list says where the text
                        // stands across the preview and moves with it.
                        break;
                    }
                }
            return columns;
        };
        QList<int> first;
        // The assignment inside the condition keeps the first non-empty columns as the starting
        // position for the comparison below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(first = yellowColumns()).isEmpty(); }, 10000));
        moved = QTest::qWaitFor([&] { return yellowColumns() != first; }, 10000);
        // The text well inside the preview for the picture.
        (void)QTest::qWaitFor(
            [&] {
                // Waits until the leftmost yellow column is in the first third of the preview.
                // This serves the screenshot alone, so the result is dropped and a timeout fails
                // nothing.
                const QList<int> columns = yellowColumns();
                return !columns.isEmpty() && columns.first() < preview->width() / 3;
            },
            10000);
        // The checkerboard shows behind the transparent parts of the text image.
        const QColor corner = page->grab(preview->geometry()).toImage().pixelColor(2, 2);
        // Pixel (2, 2) is near the corner. Either square colour is accepted, so the check does not
        // depend on which one the pattern starts with.
        EXPECT_TRUE(corner == QColor(0x2b, 0x2b, 0x2b) || corner == QColor(0x38, 0x38, 0x38)) << corner.name().toStdString();
        wrapper->grab().save(UiTest::screenshotPath("subtitle_editor.png"));
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    // An ASSERT, because the settings read below are meaningful only after Ok.
    ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
    EXPECT_TRUE(moved) << "the scrolling preview moves";
    Prop out;
    frame.getContentData(&out);
    EXPECT_EQ(out.text, in.text);
    clearLibrary();
}
