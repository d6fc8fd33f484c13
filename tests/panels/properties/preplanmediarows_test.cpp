// The file rows of the preplan page on a real project and the real engine:
// what a row shows of its stored record and its medium, and the end-of-play
// menu and continue switch that write every row back to the preplan through
// the forwarded attribute command, clones together.

#include "preplanpagefixture.h"

#include "commands/medialibrarycommands.h"
#include "ui/dynamicmenu.h"
#include "ui/formathelpers.h"
#include "ui/uilib/toolbutton.h"

#include <QMenu>
#include <QTextCodec>
#include <QTimer>

using namespace preplanpagetest;

namespace {

class PrePlanMediaRowsTest : public PrePlanPageTest
{
protected:
    void SetUp() override
    {
        PrePlanPageTest::SetUp();
        // Byte budgets are counted in UTF-8 here, whatever the test's locale.
        m_savedCodec = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }
    void TearDown() override
    {
        QTextCodec::setCodecForLocale(m_savedCodec);
        PrePlanPageTest::TearDown();
    }

    // Rewrites the preplan's stored records through the attribute command.
    void store(VPrePlanMediaItem* preplan, const std::function<void(int, st_ProgramFileStru&)>& change)
    {
        QList<st_ProgramFileStru> records;
        int i = 0;
        for (const auto& file : preplan->mediaFiles()) {
            st_ProgramFileStru record = *file;
            change(i++, record);
            records << record;
        }
        VCMD::runCommand(std::make_shared<CmdImpl::Preplan::ModifyPrePlanAttr>(preplan, preplan->name(), records));
        drain();
    }

    struct Stored
    {
        int endMode;
        int playMode;
        QString target;
        bool continueProgress;
        bool operator==(const Stored& o) const
        {
            return endMode == o.endMode && playMode == o.playMode && target == o.target &&
                   continueProgress == o.continueProgress;
        }
    };
    static QList<Stored> stored(VPrePlanMediaItem* preplan)
    {
        QList<Stored> out;
        for (const auto& file : preplan->mediaFiles())
            out << Stored{file->endMode, file->playMode, file->nextPlayResourceId, file->continueProgress};
        return out;
    }

    VMediaInfoItem* row(int i) const { return page->rows().value(i); }

private:
    QTextCodec* m_savedCodec = nullptr;
};

}  // namespace

TEST_F(PrePlanMediaRowsTest, ARowShowsItsMediumAndTheTimeAndEndActionOfItsRecord)
{
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("Opening"), {clip, picture, clip});
    ASSERT_NE(preplan, nullptr);
    store(preplan, [](int i, st_ProgramFileStru& r) {
        if (i == 0) {  // play for a set time, then hold the last frame
            r.playMode = 1;
            r.playtime = 90000;
            r.endMode = 1;
        } else if (i == 2) {  // a cut played twice, then stop
            r.playMode = 2;
            r.enableTimeCut = true;
            r.starttime = 1000;
            r.endtime = 61000;
            r.endMode = 0;
            r.continueProgress = true;
        }
    });
    page->showPreplan(preplan);
    ASSERT_EQ(page->rows().size(), 3);

    VMediaInfoWidget* timed = row(0)->widget();
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->thumbnail().size(), QSize(48, 27));
    EXPECT_EQ(timed->thumbnailLabel()->width(), 48);
    EXPECT_EQ(timed->playTimeLabel()->toolTip(), QStringLiteral("00:01:30"));
    EXPECT_FALSE(timed->endModeButton()->isHidden());
    EXPECT_EQ(timed->endModeButton()->toolTip(), VMediaManager::instance()->endActionText(1));
    EXPECT_FALSE(timed->endModeButton()->icon().isNull());
    EXPECT_TRUE(timed->endModeButton()->text().isEmpty());
    EXPECT_EQ(timed->nameLabel()->styleSheet(), QStringLiteral("color:white;"));
    EXPECT_FALSE(timed->continueButton()->isChecked());
    EXPECT_TRUE(row(0)->isMenuEnabled());

    // A looping picture has no end action; its time is its medium's.
    VMediaInfoWidget* looping = row(1)->widget();
    EXPECT_TRUE(looping->endModeButton()->isHidden());
    EXPECT_EQ(looping->playTimeLabel()->toolTip(), formatDuration(picture->info().duration));
    EXPECT_EQ(row(2)->widget()->playTimeLabel()->toolTip(), QStringLiteral("00:01:00"));
    EXPECT_TRUE(row(2)->widget()->continueButton()->isChecked());
    screenshot("preplanmediarows.png");

    // A new picture of the medium is fitted to 48 x 28 exactly.
    clip->setThumbnail(clip->thumbnail(), true);
    drain();
    EXPECT_EQ(row(0)->widget()->thumbnail().size(), QSize(48, 28));

    // A long name is cut to 18 bytes of whole characters, the full name in the tool tip.
    const QString longName = QStringLiteral("很长的媒体名称一二三四五");
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(clip->guid(), longName));
    ASSERT_TRUE(waitFor([&] { return row(0) && row(0)->widget()->nameLabel()->toolTip() == longName; }, 10000));
    EXPECT_EQ(row(0)->widget()->nameLabel()->text(), QStringLiteral("很长的媒体名..."));
    EXPECT_FALSE(row(0)->widget()->nameLabel()->text().contains(QChar::ReplacementCharacter));
}

TEST_F(PrePlanMediaRowsTest, ABrokenMediumShowsRedWithoutEndActionOrMenu)
{
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("Opening"), {clip});
    ASSERT_NE(preplan, nullptr);
    store(preplan, [](int, st_ProgramFileStru& r) {
        r.playMode = 1;
        r.endMode = 1;
        r.continueProgress = true;
    });
    clip->setSourceState(SourceMissing);
    drain();
    page->showPreplan(preplan);
    ASSERT_EQ(page->rows().size(), 1);
    VMediaInfoWidget* broken = row(0)->widget();
    EXPECT_EQ(broken->nameLabel()->styleSheet(), QStringLiteral("color:red;"));
    // The lost-file picture in place of the thumbnail.
    EXPECT_EQ(broken->thumbnail().toImage(), clip->statusPixmap().toImage());
    EXPECT_FALSE(broken->thumbnail().isNull());
    EXPECT_EQ(broken->playTimeLabel()->styleSheet(), QStringLiteral("color:red;"));
    EXPECT_EQ(broken->endModeButton()->text(), QStringLiteral("- |"));
    EXPECT_TRUE(broken->endModeButton()->toolTip().isEmpty());
    EXPECT_FALSE(broken->continueButton()->isChecked());
    EXPECT_FALSE(row(0)->isMenuEnabled());
    // The button opens nothing.
    link.clear();
    QTest::mouseClick(broken->endModeButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(link.commands.isEmpty());
    screenshot("preplanmediarows_broken.png");
    clip->setSourceState(SourcePresent);
}

TEST_F(PrePlanMediaRowsTest, EndActionsReachTheClonesAndLeaveOneSwitchPerPreplan)
{
    VPrePlanMediaItem* finale = savePrePlan(QStringLiteral("Finale"), {picture});
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("Opening"), {clip, clip, clip, picture, clip});
    ASSERT_TRUE(finale && preplan);
    const QString cloneId = VSafeObjectRegistry::createGuid();
    // Rows 0-2 are clones of one file; row 3 switches to the next preplan.
    store(preplan, [&](int i, st_ProgramFileStru& r) {
        r.playMode = 1;
        r.playtime = 5000;
        if (i < 3)
            r.cloneID = cloneId;
        if (i == 3)
            r.endMode = 2;
    });
    page->showPreplan(preplan);
    ASSERT_EQ(page->rows().size(), 5);
    EXPECT_FALSE(row(3)->isEndModeEntryVisible(VMediaInfoItem::kHoldLastFrame));
    EXPECT_TRUE(row(0)->isEndModeEntryVisible(VMediaInfoItem::kHoldLastFrame));
    EXPECT_TRUE(row(3)->isEndModeEntryChecked(VMediaInfoItem::kNextPrePlan));
    EXPECT_TRUE(row(0)->isEndModeEntryChecked(VMediaInfoItem::kStop));
    link.clear();

    // Hold the last frame on one clone: all three clones take it.
    row(1)->onEndModeTriggered(VMediaInfoItem::kHoldLastFrame);
    drain();
    EXPECT_EQ(stored(preplan), (QList<Stored>{{1, 1, {}, false}, {1, 1, {}, false}, {1, 1, {}, false},
                                              {2, 1, {}, false}, {0, 1, {}, false}}));
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Preplan::ModifyPrePlanAttr::Type});
    // The page built its rows again from the preplan.
    ASSERT_EQ(page->rows().size(), 5);
    EXPECT_TRUE(row(2)->isEndModeEntryChecked(VMediaInfoItem::kHoldLastFrame));

    // "Next preplan" on the lone file: the other switch goes back to stop and loop.
    row(4)->onEndModeTriggered(VMediaInfoItem::kNextPrePlan);
    drain();
    EXPECT_EQ(stored(preplan), (QList<Stored>{{1, 1, {}, false}, {1, 1, {}, false}, {1, 1, {}, false},
                                              {0, 0, {}, false}, {2, 1, {}, false}}));
    EXPECT_TRUE(row(3)->widget()->endModeButton()->isHidden());

    // A given preplan on the clones: the lone file's switch goes.
    int finaleIndex = -1;
    const auto ordered = VMediaManager::instance()->orderedPrePlans();
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered.at(i).second == finale)
            finaleIndex = i;
    ASSERT_GE(finaleIndex, 0);
    const int finaleEntry = VMediaInfoItem::kPrePlanTargetFirst + finaleIndex;
    row(0)->onEndModeTriggered(finaleEntry);
    drain();
    const QString target = finale->guid();
    EXPECT_EQ(stored(preplan), (QList<Stored>{{3, 1, target, false}, {3, 1, target, false}, {3, 1, target, false},
                                              {0, 0, {}, false}, {0, 0, {}, false}}));
    EXPECT_TRUE(row(1)->isEndModeEntryChecked(finaleEntry));
    EXPECT_TRUE(row(1)->isEndModeEntryChecked(VMediaInfoItem::kGivenPrePlan));
    EXPECT_EQ(row(0)->widget()->endModeButton()->toolTip(), QStringLiteral("切换到:Finale"));
    EXPECT_EQ(row(0)->widget()->endModeButton()->text(), QStringLiteral("Finale"));
    screenshot("preplanmediarows_target.png");

    // The target's name is cut to 6 bytes of whole characters.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(finale->guid(), QStringLiteral("下一个预案")));
    page->showPreplan(preplan);
    EXPECT_EQ(row(0)->widget()->endModeButton()->text(), QStringLiteral("下一"));
    EXPECT_EQ(row(0)->widget()->endModeButton()->toolTip(), QStringLiteral("切换到:下一个预案"));
    // A target that has gone reads "无".
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(finale->guid()));
    drain();
    page->showPreplan(preplan);
    EXPECT_EQ(row(0)->widget()->endModeButton()->text(), QStringLiteral("无"));
    EXPECT_EQ(row(0)->widget()->endModeButton()->toolTip(), QStringLiteral("切换到:无"));

    // Through the menu as the operator opens it: "停止播放" on a clone.
    link.clear();
    QImage menuShot;
    QTimer::singleShot(0, [&menuShot] {
        QWidget* popup = nullptr;
        for (int i = 0; i < 500 && !(popup = QApplication::activePopupWidget()); ++i)
            QTest::qWait(10);
        ASSERT_NE(popup, nullptr);
        (void)QTest::qWaitForWindowExposed(popup);
        QTest::qWait(50);
        menuShot = popup->grab().toImage();
        QTest::keyClick(popup, Qt::Key_Down);    // 定格在最后一帧
        QTest::keyClick(popup, Qt::Key_Down);    // 停止播放
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(row(2)->widget()->endModeButton(), Qt::LeftButton);
    drain();
    ASSERT_FALSE(menuShot.isNull());
    menuShot.save(UiTest::screenshotPath("preplanmediarows_menu.png"));
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Preplan::ModifyPrePlanAttr::Type});
    EXPECT_EQ(stored(preplan), (QList<Stored>{{0, 1, {}, false}, {0, 1, {}, false}, {0, 1, {}, false},
                                              {0, 0, {}, false}, {0, 0, {}, false}}));
}

TEST_F(PrePlanMediaRowsTest, TheContinueSwitchReachesTheClonesOnly)
{
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("Opening"), {clip, clip, picture});
    ASSERT_NE(preplan, nullptr);
    const QString cloneId = VSafeObjectRegistry::createGuid();
    store(preplan, [&](int i, st_ProgramFileStru& r) {
        if (i < 2)
            r.cloneID = cloneId;
    });
    page->showPreplan(preplan);
    ASSERT_EQ(page->rows().size(), 3);
    link.clear();
    QTest::mouseClick(row(0)->widget()->continueButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Preplan::ModifyPrePlanAttr::Type});
    EXPECT_EQ(stored(preplan), (QList<Stored>{{0, 0, {}, true}, {0, 0, {}, true}, {0, 0, {}, false}}));
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_TRUE(row(1)->widget()->continueButton()->isChecked());
    EXPECT_FALSE(row(2)->widget()->continueButton()->isChecked());

    // The lone picture changes alone.
    QTest::mouseClick(row(2)->widget()->continueButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(stored(preplan), (QList<Stored>{{0, 0, {}, true}, {0, 0, {}, true}, {0, 0, {}, true}}));
}
