// The prize draw's settings page as the library opens it, with the program's
// start-up wiring: the entry's settings action runs the page in its frame
// ("抽奖", Ok and Cancel); Ok with an empty name keeps it open; Ok applies the
// edited copy to the item; Cancel applies nothing, but a reset agreed to on
// the page stays. Screenshots of both tabs go into the build folder.
#include "commands/lotterycommands.h"
#include "core/globalinitializer.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediapageservices.h"
#include "tests/panels/medialib/mediadisplaywidgetfixture.h"
#include "tests/panels/lottery/lotteryeditorfixture.h"
#include "floorregistrations.h"

using namespace LotteryTest;

namespace {

// Adds to EditorTest what the program sets up at its start, so that the page comes from the
// registered kind instead of being built by openPage. The fixture's page pointer therefore stays
// null, and the cases find the widgets through the frame.
class LotteryPage : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // As at the program's start: every layer's hooks are filled.
        installLinkedFloors();
        container = std::make_unique<TestContainer>();
    }
    void TearDown() override
    {
        // The container goes first, because an entry made on it was given a plain pointer to the
        // item that the base destroys.
        container.reset();
        EditorTest::TearDown();
    }
    // The page the lottery kind registered.
    static bool runPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
    {
        // The result of find is used unchecked; that the page is registered is asserted in
        // TheLibraryEntryOpensThePageOnBothTabs.
        return kindPages().find(VLotteryMediaItem::kMediaType, E_KindPage::Settings)->run(parent, item, frame);
    }
    // The frame the library's entry gives the page.
    static VPageFrame entryFrame()
    {
        // Needed by the cases that call runPage directly. The case that goes through a library
        // entry gets its frame from the entry.
        VPageFrame frame;
        frame.title = u("抽奖");
        frame.buttons = VFrameDialog::Ok | VFrameDialog::Cancel;
        frame.defaultButton = VFrameDialog::Ok;
        frame.resizeBorder = 10;
        frame.showMaximize = true;
        frame.contentMargins = QMargins(20, 26, 20, 26);
        return frame;
    }
    // The numbers in the cases come from here: four participants, three prizes, and two winners of
    // 一等奖, which is row 1 of the prize table.
    void prepare()
    {
        const QStringList files{u("张三.png"), u("李四.jpg"), u("王五.png"), u("赵六.jpg")};
        makeItem(pictures("persons", files), files, {{u("特等奖"), 1, 0}, {u("一等奖"), 3, 0}, {u("二等奖"), 5, 0}});
        drawWinners(u("一等奖"), 2);
    }

    std::unique_ptr<TestContainer> container;
};

// The callback is set up before showSettings, which returns only after the page is closed. The
// callback therefore has to end with a click on a frame button.
TEST_F(LotteryPage, TheLibraryEntryOpensThePageOnBothTabs)
{
    prepare();
    ASSERT_NE(kindPages().find(VLotteryMediaItem::kMediaType, E_KindPage::Settings), nullptr)
        << "registered at start-up";
    auto* entry = new TestEntry(container.get());
    entry->setMediaItem(item.get());
    // Without this flag the case would pass unnoticed if the page never opened, since most checks
    // are inside the callback.
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        shown = true;
        EXPECT_EQ(frame->windowTitle(), u("抽奖"));
        EXPECT_EQ(frame->defaultButton(), UiTest::buttonWithCode(frame, VFrameDialog::Ok));
        auto* lottery = frame->findChild<VLotteryWidget*>();
        ASSERT_NE(lottery, nullptr);
        EXPECT_EQ(lottery->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), u("年会抽奖"));
        auto* table = lottery->findChild<QTableView*>(QStringLiteral("personTable"));
        EXPECT_EQ(table->model()->rowCount(), 4);
        // isVisible also takes the parents into account, so a part on a hidden tab counts as
        // hidden.
        auto visible = [lottery](const char* name) {
            return lottery->findChild<QWidget*>(QLatin1String(name))->isVisible();
        };
        // The two lists are checked twice with opposite results: the page opens on the
        // participants, and the click on award swaps the groups.
        const char* personParts[] = {"personWidget", "loadPerson", "refreshPerson", "picture"};
        const char* prizeParts[] = {"awardWidget", "addAward"};
        for (const char* name : personParts)
            EXPECT_TRUE(visible(name)) << name;
        for (const char* name : prizeParts)
            EXPECT_FALSE(visible(name)) << name;
        // Serves events for a moment so that the screenshot shows a painted page; no check depends
        // on it.
        QTest::qWait(50);
        wrapper->grab().save(UiTest::screenshotPath("lottery_persons_tab.png"));
        lottery->findChild<VUILIB::VToolButton*>(QStringLiteral("award"))->click();
        auto* prizes = lottery->findChild<QTableView*>(QStringLiteral("awardTable"));
        for (const char* name : personParts)
            EXPECT_FALSE(visible(name)) << name;
        for (const char* name : prizeParts)
            EXPECT_TRUE(visible(name)) << name;
        EXPECT_EQ(prizes->model()->index(1, 2).data().toString(), u("2"));
        QTest::qWait(50);
        wrapper->grab().save(UiTest::screenshotPath("lottery_prizes_tab.png"));
        UiTest::buttonWithCode(frame, VFrameDialog::Cancel)->click();
    });
    entry->showSettings();
    EXPECT_TRUE(shown);
    // The link was recording during prepare as well, so an empty list also shows that building the
    // draw sends nothing.
    EXPECT_TRUE(link.commands.isEmpty()) << "Cancel applies nothing";
    EXPECT_EQ(item->winners().size(), 2);
    EXPECT_EQ(item->prizeSummary(false).prizes.size(), 3);
}

TEST_F(LotteryPage, AnEmptyNameKeepsThePageOpenAndOkAppliesTheCopy)
{
    prepare();
    // Filled inside the callback and checked after the page has closed.
    bool stayedOpen = false;
    QStringList messages;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* lottery = frame->findChild<VLotteryWidget*>();
        auto* name = lottery->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        EXPECT_EQ(name->placeholderText(), u("名称不能为空"));
        name->clear();
        {
            // Covers only the first Ok, the one refused for the empty name. It ends before the
            // second Ok, for which no message is expected.
            UiTest::TipAnswers answers(VFrameDialog::Ok);
            UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
            messages = answers.seen;
        }
        stayedOpen = wrapper->isVisible();
        name->setText(u("新年抽奖"));
        lottery->findChild<VUILIB::VToolButton*>(QStringLiteral("award"))->click();
        // Ok follows without a value typed, so the new prize is applied with its defaults: the
        // name 三等奖 and one place.
        lottery->findChild<VUILIB::VToolButton*>(QStringLiteral("addAward"))->click();
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    EXPECT_TRUE(runPage(&window, item.get(), entryFrame()));
    EXPECT_EQ(messages, QStringList{u("提示|名称不能为空!")});
    EXPECT_TRUE(stayedOpen);
    // The item's own settings, as opposed to the page's copy, so the values here prove that Ok
    // applied them.
    const st_LotterySettingStru& applied = item->prizeSummary(false);
    EXPECT_EQ(item->name(), u("新年抽奖"));
    ASSERT_EQ(applied.prizes.size(), 4);
    EXPECT_EQ(applied.prizes.at(3).name, u("三等奖"));
    EXPECT_EQ(applied.prizes.at(3).count, 1);
    EXPECT_EQ(applied.persons.size(), 4);
    EXPECT_EQ(item->winners().size(), 2) << "nothing asked to reset";
    // The whole copy travels as one settings command: renaming the draw and adding a prize send no
    // reset.
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Media::LotterySetting::Type});
}

// A reset goes to the item as soon as Yes is given, while the deletion that led to it stays in the
// page's copy. Cancel drops the copy only: no winners are left, but the item still has three
// prizes.
TEST_F(LotteryPage, CancelAfterAConfirmedResetLeavesTheItemReset)
{
    prepare();
    ASSERT_EQ(item->winners().size(), 2);
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* lottery = frame->findChild<VLotteryWidget*>();
        lottery->findChild<VUILIB::VToolButton*>(QStringLiteral("award"))->click();
        auto* prizes = lottery->findChild<QTableView*>(QStringLiteral("awardTable"));
        // The fixture's deleteButton works on the page made by openPage, so the button is fetched
        // here from the frame's table. Row 1 has two winners, which is what brings up the
        // question.
        QWidget* cellWidget = prizes->indexWidget(prizes->model()->index(1, 3));
        ASSERT_NE(cellWidget, nullptr);
        {
            UiTest::TipAnswers yes(VFrameDialog::Yes);
            cellWidget->findChild<VUILIB::VToolButton*>()->click();
            EXPECT_EQ(yes.seen.size(), 1);
        }
        EXPECT_EQ(prizes->model()->rowCount(), 2);
        UiTest::buttonWithCode(frame, VFrameDialog::Cancel)->click();
    });
    EXPECT_FALSE(runPage(&window, item.get(), entryFrame()));
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_FALSE(item->isDrawStarted());
    // A settings command in this list would mean that Cancel had applied the copy.
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Media::LotteryReset::Type});
    EXPECT_EQ(item->prizeSummary(false).prizes.size(), 3) << "the deleted prize was not applied";
}

}  // namespace

namespace {

// The page is run with a plain pointer to the item, which is destroyed while the page is open. The
// page has to notice this: it asks nothing, and even Ok ends as not applied.
TEST_F(LotteryPage, ADrawRemovedWhileItsPageIsOpenIsLeftAlone)
{
    prepare();
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        auto* lottery = frame->findChild<VLotteryWidget*>();
        item.reset();
        // Questions of a draw that is gone are not asked, and nothing is reset.
        {
            // Two winners were drawn, so a living item would bring up the import question. Yes is
            // prepared so that a question asked wrongly would also go on to a reset.
            UiTest::TipAnswers answers(VFrameDialog::Yes);
            lottery->importPersons(folder.filePath("persons"));
            EXPECT_TRUE(answers.seen.isEmpty());
        }
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    EXPECT_FALSE(runPage(&window, item.get(), entryFrame()));
    EXPECT_TRUE(link.commands.isEmpty());
}

}  // namespace
