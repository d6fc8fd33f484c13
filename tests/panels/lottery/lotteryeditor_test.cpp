// The prize-draw settings page against a real prize-draw item: adding,
// editing and deleting prizes with the questions that guard draws already
// made (every answer but Yes refuses; Yes resets the item's draw at once),
// the folder import with its questions, and the picture preview.
#include "commands/lotterycommands.h"
#include "tests/panels/lottery/lotteryeditorfixture.h"

#include <QTextCodec>

using namespace LotteryTest;

namespace {

// UiTest::TipAnswers records a message box as its title, a bar and its text, so expected questions
// are built with this title in front.
const QString kTitle = QStringLiteral("提示");

// A case calls makeItem before openPage, because the page is built from the item's own summary.
// The page then edits a copy: page->settings() shows that copy, while item->winners() and
// item->pool() show what has already reached the item.
class LotteryEditor : public EditorTest
{
};

// The new row takes the next name in the series: after 特等奖 and 一等奖 comes 二等奖. Its places cell is
// already open for editing when the click returns.
TEST_F(LotteryEditor, ANewPrizeHasOnePlaceAndOpensItsPlacesCell)
{
    const QString persons = pictures("p", {u("张三.png")});
    makeItem(persons, {u("张三.png")}, {{u("特等奖"), 1, 0}, {u("一等奖"), 3, 0}});
    openPage();
    showPrizes();
    auto* add = page->findChild<VUILIB::VToolButton*>(QStringLiteral("addAward"));
    ASSERT_TRUE(add && add->isVisible());
    add->click();
    ASSERT_EQ(prizes()->rowCount(), 3);
    EXPECT_EQ(cell(awardTable(), 2, 0), u("二等奖"));
    EXPECT_EQ(cell(awardTable(), 2, 1), u("1名"));
    EXPECT_EQ(cell(awardTable(), 2, 2), u("0"));
    // Column 1 holds the places, so the operator can type the count straight away and the proposed
    // name stays.
    EXPECT_EQ(awardTable()->currentIndex(), prizes()->index(2, 1));
    // Looked up without openEditor and without waiting: the click on addAward itself has to open
    // the editor.
    auto* spin = awardTable()->viewport()->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->isVisible());
    EXPECT_EQ(spin->suffix(), u("名"));
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 1000);
    spin->setValue(4);
    ASSERT_TRUE(commit(spin));
    EXPECT_EQ(page->settings().prizes.at(2).count, 4);
    // Delete buttons are widgets set into column 3, so a row added later needs one of its own as
    // well.
    ASSERT_NE(deleteButton(2), nullptr);
    EXPECT_EQ(deleteButton(2)->toolTip(), u("删除奖项"));
}

// The limit is the number already drawn, here 3 of 5 places: 3 and 5 pass silently, 2 asks. The
// blocks share one page and build on each other, so the order of the edits matters.
TEST_F(LotteryEditor, PlacesBelowTheDrawnCountAskWithTheCountAndResetOnYes)
{
    // Five participants leave a pool of two after three draws, so a pool of five at the end proves
    // that the winners went back.
    const QStringList files{u("a.png"), u("b.png"), u("c.png"), u("d.png"), u("e.png")};
    makeItem(pictures("p", files), files, {{u("一等奖"), 5, 0}, {u("二等奖"), 2, 0}});
    drawWinners(u("一等奖"), 3);
    ASSERT_EQ(item->winners().size(), 3);
    openPage();
    showPrizes();
    ASSERT_EQ(cell(awardTable(), 0, 2), u("3"));
    // The number in the question is the drawn count, 3, and neither the 5 places nor the 2 typed.
    const QString question = kTitle + '|' + u("该奖项已使用3名，总奖项不能低于3名，\n继续操作将重置抽奖，是否继续？");

    // 3 or more places ask nothing.
    {
        // With No prepared, a question asked by mistake would show up twice: in seen, and as a
        // refused value.
        UiTest::TipAnswers answers(VFrameDialog::No);
        auto* spin = openEditor<QSpinBox>(0, 1);
        ASSERT_NE(spin, nullptr);
        spin->setValue(3);
        ASSERT_TRUE(commit(spin));
        EXPECT_TRUE(answers.seen.isEmpty());
        EXPECT_EQ(page->settings().prizes.at(0).count, 3);
        spin = openEditor<QSpinBox>(0, 1);
        // Back to 5, so that the next blocks can tell a refused 2 from the value kept.
        spin->setValue(5);
        ASSERT_TRUE(commit(spin));
        EXPECT_EQ(page->settings().prizes.at(0).count, 5);
    }
    // Below: No keeps the places and the draw.
    {
        UiTest::TipAnswers answers(VFrameDialog::No);
        auto* spin = openEditor<QSpinBox>(0, 1);
        ASSERT_NE(spin, nullptr);
        spin->setValue(2);
        // commit only waits for the editor to go away. It succeeds for a refused value too, so the
        // refusal is checked on the settings below.
        ASSERT_TRUE(commit(spin));
        EXPECT_EQ(answers.seen, QStringList{question});
        EXPECT_EQ(page->settings().prizes.at(0).count, 5);
        EXPECT_EQ(cell(awardTable(), 0, 2), u("3"));
        EXPECT_EQ(item->winners().size(), 3);
    }
    // Closing the box is no Yes either.
    {
        // TipCloser looks for a box every 20 ms and clicks its title-bar button, so a count of one
        // means that a single box came up.
        TipCloser closer;
        auto* spin = openEditor<QSpinBox>(0, 1);
        spin->setValue(2);
        ASSERT_TRUE(commit(spin));
        EXPECT_EQ(closer.closed, 1);
        EXPECT_EQ(page->settings().prizes.at(0).count, 5);
        EXPECT_EQ(item->winners().size(), 3);
    }
    // Yes: the item's draw is reset at once, the page shows 0 drawn and stores 2.
    {
        UiTest::TipAnswers answers(VFrameDialog::Yes);
        auto* spin = openEditor<QSpinBox>(0, 1);
        spin->setValue(2);
        ASSERT_TRUE(commit(spin));
        EXPECT_EQ(answers.seen, QStringList{question});
    }
    EXPECT_TRUE(item->winners().isEmpty());
    // The link has been recording since SetUp. The list holds the reset alone, so the new place
    // count has not been sent: it waits in the page's copy.
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Media::LotteryReset::Type}) << "the reset reaches the peers too";
    EXPECT_EQ(item->pool().size(), 5);
    EXPECT_FALSE(item->isDrawStarted());
    EXPECT_EQ(cell(awardTable(), 0, 1), u("2名"));
    EXPECT_EQ(cell(awardTable(), 0, 2), u("0"));
    EXPECT_EQ(page->settings().prizes.at(0).count, 2);
    // Now nothing is drawn: lowering again asks nothing.
    UiTest::TipAnswers none(VFrameDialog::No);
    auto* spin = openEditor<QSpinBox>(0, 1);
    // 1 is below the 2 places stored, but the drawn count is now 0, and only that decides whether
    // to ask.
    spin->setValue(1);
    ASSERT_TRUE(commit(spin));
    EXPECT_TRUE(none.seen.isEmpty());
    EXPECT_EQ(page->settings().prizes.at(0).count, 1);
}

// Unlike the places, a drawn prize's name has no harmless value: committing the editor is enough
// to bring up the question, whatever the text.
TEST_F(LotteryEditor, RenamingADrawnPrizeAlwaysAsks)
{
    const QStringList files{u("a.png"), u("b.png")};
    makeItem(pictures("p", files), files, {{u("一等奖"), 2, 0}, {u("二等奖"), 2, 0}});
    drawWinners(u("一等奖"), 1);
    openPage();
    showPrizes();
    const QString question = kTitle + '|' + u("该奖项已使用， 不能重命名，\n继续操作将重置抽奖，是否继续？");
    {
        // The name unchanged: still asked; No keeps everything.
        UiTest::TipAnswers answers(VFrameDialog::No);
        auto* line = openEditor<QLineEdit>(0, 0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), u("一等奖"));
        // This limit counts characters. The stored name is cut further by bytes, which
        // LongPrizeNamesKeepWholeCharactersWithinTwentyBytes covers.
        EXPECT_EQ(line->maxLength(), 20);
        ASSERT_TRUE(commit(line));
        EXPECT_EQ(answers.seen, QStringList{question});
        line = openEditor<QLineEdit>(0, 0);
        line->setText(u("头奖"));
        ASSERT_TRUE(commit(line));
        // The same TipAnswers lives through both commits, so its list grows to two equal
        // questions.
        EXPECT_EQ(answers.seen, (QStringList{question, question}));
        EXPECT_EQ(cell(awardTable(), 0, 0), u("一等奖"));
        EXPECT_EQ(item->winners().size(), 1);
    }
    {
        UiTest::TipAnswers answers(VFrameDialog::Yes);
        auto* line = openEditor<QLineEdit>(0, 0);
        line->setText(u("头奖"));
        ASSERT_TRUE(commit(line));
        EXPECT_EQ(answers.seen, QStringList{question});
    }
    // After Yes the typed name is taken in the same step as the reset, so the operator need not
    // enter it again.
    EXPECT_EQ(cell(awardTable(), 0, 0), u("头奖"));
    EXPECT_EQ(cell(awardTable(), 0, 2), u("0"));
    EXPECT_TRUE(item->winners().isEmpty());
}

// Both prizes are undrawn, so the only boxes to expect are the refusals. The rows of the table run
// on one page in order: the last one depends on 头奖 having been stored by the one before.
TEST_F(LotteryEditor, EmptyAndRepeatedPrizeNamesAreRefused)
{
    makeItem(pictures("p", {u("a.png")}), {u("a.png")}, {{u("一等奖"), 1, 0}, {u("二等奖"), 2, 0}});
    openPage();
    showPrizes();
    const struct
    {
        QString typed;
        QString message;  // empty: taken
        QString stored;
    } cases[] = {
        {u("二等奖"), u("奖项名称不能重复！"), u("一等奖")},
        {QString(), u("奖项名称不能为空！"), u("一等奖")},
        {u("头奖"), QString(), u("头奖")},
        {u("头奖"), QString(), u("头奖")},  // its own name again is no repeat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Made anew for each name, so seen holds only the messages of this commit.
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        auto* line = openEditor<QLineEdit>(0, 0);
        ASSERT_NE(line, nullptr);
        line->setText(c.typed);
        ASSERT_TRUE(commit(line));
        EXPECT_EQ(answers.seen, c.message.isEmpty() ? QStringList{} : QStringList{kTitle + '|' + c.message});
        // A refused name leaves the earlier one in the cell, although the editor has closed.
        EXPECT_EQ(cell(awardTable(), 0, 0), c.stored);
        EXPECT_EQ(cell(awardTable(), 1, 0), u("二等奖"));
    }
}

// These characters take 3 bytes each in UTF-8. Six make 18 bytes and a seventh would make 21, over
// the limit of 20, so the name ends after the sixth and no character is split.
TEST_F(LotteryEditor, LongPrizeNamesKeepWholeCharactersWithinTwentyBytes)
{
    QTextCodec* saved = QTextCodec::codecForLocale();
    // The byte length of a name depends on the locale's codec, so UTF-8 is set here to make the
    // expected 18 bytes hold on any machine.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    makeItem(pictures("p", {u("a.png")}), {u("a.png")}, {{u("一等奖"), 1, 0}});
    openPage();
    showPrizes();
    auto* line = openEditor<QLineEdit>(0, 0);
    ASSERT_NE(line, nullptr);
    // Fifteen characters are within the line edit's 20, so the shortening seen below comes from
    // the byte limit.
    line->setText(u("一二三四五六七八九十百千万亿兆"));
    ASSERT_TRUE(commit(line));
    EXPECT_EQ(cell(awardTable(), 0, 0), u("一二三四五六"));
    EXPECT_EQ(page->settings().prizes.at(0).name.toUtf8().size(), 18);
    QTextCodec::setCodecForLocale(saved);
}

// A button has to find its row when it is clicked. Once B is gone, D's button sits in row 2; had
// it remembered row 3, it would delete E instead.
TEST_F(LotteryEditor, DeleteButtonsDeleteTheirOwnRowsAfterRowsMoveUp)
{
    const QStringList files{u("a.png"), u("b.png")};
    makeItem(pictures("p", files), files,
             {{u("A"), 1, 0}, {u("B"), 1, 0}, {u("C"), 1, 0}, {u("D"), 1, 0}, {u("E"), 1, 0}});
    // The winner belongs to the last row, so the drawn state has to move with E from row 4 to row
    // 1.
    drawWinners(u("E"), 1);
    openPage();
    showPrizes();
    auto names = [this] {
        QStringList out;
        for (const st_LotteryPrizeStru& prize : page->settings().prizes)
            out << prize.name;
        return out;
    };
    const QString question = kTitle + '|' + u("该奖项已使用，不建议删除此奖项，\n继续操作将重置抽奖，是否继续？");
    {
        UiTest::TipAnswers answers(VFrameDialog::No);
        // Both buttons are fetched before the first deletion and clicked after it, so removing a
        // row must leave the other rows' buttons alive.
        VUILIB::VToolButton* d = deleteButton(3);
        VUILIB::VToolButton* c = deleteButton(2);
        ASSERT_TRUE(d && c);
        deleteButton(1)->click();  // B: nothing drawn, nothing asked
        EXPECT_EQ(names(), (QStringList{u("A"), u("C"), u("D"), u("E")}));
        d->click();
        EXPECT_EQ(names(), (QStringList{u("A"), u("C"), u("E")}));
        c->click();
        EXPECT_EQ(names(), (QStringList{u("A"), u("E")}));
        EXPECT_TRUE(answers.seen.isEmpty());
        EXPECT_EQ(cell(awardTable(), 1, 0), u("E"));
        // The button must sit directly in the cell's widget; deleteButton alone would also find it
        // deeper down.
        EXPECT_EQ(deleteButton(1)->parentWidget(), awardTable()->indexWidget(prizes()->index(1, 3)));
        // E has a winner: No keeps it, Yes resets the draw and deletes it.
        deleteButton(1)->click();
        EXPECT_EQ(answers.seen, QStringList{question});
        EXPECT_EQ(names(), (QStringList{u("A"), u("E")}));
        EXPECT_EQ(item->winners().size(), 1);
    }
    UiTest::TipAnswers yes(VFrameDialog::Yes);
    deleteButton(1)->click();
    EXPECT_EQ(yes.seen, QStringList{question});
    EXPECT_EQ(names(), (QStringList{u("A")}));
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_EQ(prizes()->rowCount(), 1);
    // Row 1 no longer exists, so there is no cell widget and deleteButton gives null.
    EXPECT_EQ(deleteButton(1), nullptr);
}

// Names are compared without their extension: 张三.jpg and 张三.png are one person, which makes three
// participants of four files.
TEST_F(LotteryEditor, ImportingAFolderListsItsPicturesOncePerName)
{
    const QString first = pictures("first", {u("a.png")});
    makeItem(first, {u("a.png")}, {{u("一等奖"), 1, 0}});
    openPage();
    const QString second = pictures("second", {u("张三.jpg"), u("张三.png"), u("李四.JPG"), u("王五.png")});
    UiTest::TipAnswers answers(VFrameDialog::No);
    page->importPersons(second);
    EXPECT_TRUE(answers.seen.isEmpty()) << "nothing drawn yet: nothing to ask";
    EXPECT_EQ(page->settings().personFolder, second);
    // The keys keep the file name as it is on disk, including the upper-case extension of 李四.JPG.
    EXPECT_EQ(page->settings().personKeys(), (QStringList{u("张三.jpg"), u("李四.JPG"), u("王五.png")}));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("tatalLabel"))->text(), u("总人数：3"));
    ASSERT_EQ(personTable()->model()->rowCount(), 3);
    // Column 0 counts from 1, column 1 shows the name without extension and column 2 the path of
    // the picture.
    EXPECT_EQ(cell(personTable(), 0, 0), u("1"));
    EXPECT_EQ(cell(personTable(), 1, 1), u("李四"));
    EXPECT_EQ(cell(personTable(), 1, 2), second + u("/李四.JPG"));
    EXPECT_EQ(personTable()->currentIndex().row(), 0);
    // A picture that goes away shows as missing.
    ASSERT_TRUE(QFile::remove(second + u("/王五.png")));
    // No reload and no events come between the removal and this read, so the model must look at
    // the file when the cell is asked for.
    EXPECT_EQ(cell(personTable(), 2, 2), u("照片缺失"));
    // An empty folder: no participants, no message.
    const QString empty = folder.filePath("empty");
    QDir().mkpath(empty);
    page->importPersons(empty);
    EXPECT_EQ(personTable()->model()->rowCount(), 0);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("tatalLabel"))->text(), u("总人数：0"));
    EXPECT_TRUE(answers.seen.isEmpty());
}

// The refresh button and the folder import share one question and differ only in the word for the
// action. One finished draw is enough to count as started.
TEST_F(LotteryEditor, ReloadingAfterTheDrawStartedAsksAndResetsOnYes)
{
    const QStringList files{u("a.png"), u("b.png"), u("c.png")};
    const QString current = pictures("current", files);
    const QString other = pictures("other", {u("x.png")});
    makeItem(current, files, {{u("一等奖"), 3, 0}});
    drawWinners(u("一等奖"), 1);
    ASSERT_TRUE(item->isDrawStarted());
    openPage();
    auto question = [](const char* action) {
        return kTitle + '|' + u("抽奖已开始，不建议%1名单，\n继续操作将重置抽奖，是否继续？").arg(u(action));
    };
    {
        UiTest::TipAnswers answers(VFrameDialog::No);
        page->findChild<VUILIB::VToolButton*>(QStringLiteral("refreshPerson"))->click();
        page->importPersons(other);
        // One entry for each action, in the order they were tried; after a No neither may touch
        // the list or the draw.
        EXPECT_EQ(answers.seen, (QStringList{question("刷新"), question("重新导入")}));
        EXPECT_EQ(page->settings().personFolder, current);
        EXPECT_EQ(page->settings().persons.size(), 3);
        EXPECT_EQ(item->winners().size(), 1);
    }
    UiTest::TipAnswers answers(VFrameDialog::Yes);
    page->importPersons(other);
    EXPECT_EQ(answers.seen, QStringList{question("重新导入")});
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_EQ(page->settings().personKeys(), QStringList{u("x.png")});
    // The prizes tab was not opened here, yet its table must already show the reset.
    EXPECT_EQ(cell(awardTable(), 0, 2), u("0"));
}

// The probes lie just inside and outside the fitted picture. The wide one fills rows 8 to 129, so
// rows 9 and 128 are red and rows 4 and 133 are not. The tall one fills columns 87 to 155, so 89
// and 154 are green and 80 and 162 are not.
TEST_F(LotteryEditor, ThePreviewFitsThePictureKeepingItsShape)
{
    const QString persons = folder.filePath("p");
    QDir().mkpath(persons);
    // 200 x 100: as wide as the 244 x 138 area, 122 high, 8 from the top.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(QColor("#ff0000"));
    ASSERT_TRUE(wide.save(persons + u("/wide.png")));
    // 100 x 200: as high as the area, 69 wide, 87 from the left.
    QImage tall(100, 200, QImage::Format_RGB32);
    tall.fill(QColor("#00ff00"));
    ASSERT_TRUE(tall.save(persons + u("/tall.png")));
    makeItem(persons, {u("wide.png"), u("tall.png")}, {{u("一等奖"), 1, 0}});
    openPage();
    QWidget* picture = page->findChild<QWidget*>(QStringLiteral("picture"));
    // The pixel positions below are worked out for this size and mean nothing for another.
    ASSERT_EQ(picture->size(), QSize(244, 138));
    // Grabs the widget afresh on each call, so that waitUntil sees a picture that arrives later.
    auto colourAt = [picture](int x, int y) { return picture->grab().toImage().pixelColor(x, y); };
    // No row has been selected by the test: opening the page must preview the first participant.
    ASSERT_TRUE(waitUntil([&] { return colourAt(122, 69) == QColor("#ff0000"); }));
    EXPECT_EQ(colourAt(1, 9), QColor("#ff0000"));
    EXPECT_EQ(colourAt(242, 128), QColor("#ff0000"));
    EXPECT_NE(colourAt(122, 4), QColor("#ff0000"));
    EXPECT_NE(colourAt(122, 133), QColor("#ff0000"));
    personTable()->setCurrentIndex(personTable()->model()->index(1, 0));
    ASSERT_TRUE(waitUntil([&] { return colourAt(122, 69) == QColor("#00ff00"); }));
    EXPECT_EQ(colourAt(89, 2), QColor("#00ff00"));
    EXPECT_EQ(colourAt(154, 136), QColor("#00ff00"));
    EXPECT_NE(colourAt(80, 69), QColor("#00ff00"));
    EXPECT_NE(colourAt(162, 69), QColor("#00ff00"));
}

}  // namespace
