// The time and play rows of the program-file page on the real engine: each
// edit runs one BaseSetting command that the LAN peers receive, the rows show
// the model again from the item's notices, refused choices put the previous
// value back, and lengths of a day and more are shown, sent and saved whole.

#include "filepageenginefixture.h"
#include "programfileargpagefixture.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "commands/programfilesettingcommands.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QListView>
#include <QSignalSpy>
#include <QSpinBox>

#include <algorithm>

using namespace filepagetest;

namespace {

// Milliseconds, the unit of the editor's values and of the model's lengths. It is a qint64 because
// products leave the 32-bit range: 1000 * kHour is 3,600,000,000.
constexpr qint64 kHour = 3600000;

// Reads the text of the editor's inner line edit, so a test can check what the operator sees apart
// from value(). The editor must have a QLineEdit child, as the result of findChild is used at
// once.
QString shown(const VDurationEdit* edit)
{
    return edit->findChild<QLineEdit*>()->text();
}

}  // namespace

// ---- the length editor alone ----------------------------------------------------------

TEST(FilePageDurationEdit, ShowsReadsAndStepsLengthsOfADayAndMore)
{
    // The rows stand on both sides of the day: 86399999 is its last millisecond, 24 * kHour the
    // first length past it. 25 * kHour + 61001 puts a one into minutes, seconds and milliseconds,
    // and 1000 hours needs a wider hour part.
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00:000"},
        {86399999, "23:59:59:999"},
        {24 * kHour, "24:00:00:000"},
        {25 * kHour + 61001, "25:01:01:001"},
        {1000 * kHour, "1000:00:00:000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VDurationEdit::format(c.ms), QLatin1String(c.text));
        // Starts at -1, so the zero row cannot pass on a result that parse() never wrote.
        qint64 back = -1;
        ASSERT_TRUE(VDurationEdit::parse(QLatin1String(c.text), back));
        EXPECT_EQ(back, c.ms);
    }
    // Each text breaks one rule: nothing at all, too few parts, minutes of 60, seconds of 61, four
    // digits of milliseconds, a letter in the hours. Hours have no such upper limit, as the table
    // above shows.
    for (const char* bad : {"", "1:2:3", "00:60:00:000", "00:00:61:000", "00:00:00:1000", "x1:00:00:000"}) {
        qint64 back = -1;
        EXPECT_FALSE(VDurationEdit::parse(QLatin1String(bad), back)) << bad;
    }

    VDurationEdit edit;
    edit.setMinimum(1000);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_EQ(edit.value(), 1000) << "a length below the minimum is raised to it";
    QSignalSpy changed(&edit, &VDurationEdit::valueChanged);
    auto* field = edit.findChild<QLineEdit*>();
    // The focus goes to the editor while the keys go to its inner field. Selecting everything
    // first makes the typed text replace the old one.
    edit.setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("25:30:00:000"));
    // The value follows the typing without Enter: 25 h 30 min is 91,800,000 ms. Partly typed text
    // may have signalled other lengths on the way, so only the last signal is compared.
    EXPECT_EQ(edit.value(), 25 * kHour + 30 * 60000);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toLongLong(), 25 * kHour + 30 * 60000);
    // A seventh minute digit is refused as it is typed.
    field->setCursorPosition(3);
    // Position 3 is just before the minutes of 25:30:00:000. Two deletes leave 25::00:000 and the
    // 7 makes 25:7:00:000; a 5 after it would read as 75 minutes, so the text stays as it was.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QStringLiteral("7"));
    EXPECT_EQ(field->text(), QStringLiteral("25:7:00:000"));
    QTest::keyClicks(field, QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("25:7:00:000"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("25:07:00:000")) << "Enter settles the text";

    // The arrow keys step the part under the cursor, across the day.
    edit.setValue(23 * kHour + 59 * 60000);
    field->setCursorPosition(1);
    // Position 1 lies in the hours, so the step adds one hour to 23:59:00:000. It must reach 24:59
    // and not wrap to 00:59, as a time of day would.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.value(), 24 * kHour + 59 * 60000);
    EXPECT_EQ(field->text(), QStringLiteral("24:59:00:000"));
    field->setCursorPosition(4);
    // Position 4 lies in the minutes of 24:59:00:000. The step adds a minute to the whole length,
    // so it carries into the hours and gives 25:00:00:000.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.value(), 25 * kHour);
    EXPECT_EQ(field->selectedText(), QStringLiteral("00")) << "the stepped part stays selected";
    edit.setValue(1500);
    field->setCursorPosition(7);
    // Position 7 lies in the seconds of 00:00:01:500. A full step down would leave 500 ms, below
    // the minimum of 1000 set at the start, so the value lands on 1000.
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.value(), 1000) << "steps stop at the minimum";
}

// The false passed to format() and parse() and the editor's setShowMilliseconds(false) select the
// same three-part form. The test takes the two static functions first and then the widget, where
// the hidden milliseconds can still be part of the value.
TEST(FilePageDurationEdit, WithoutMillisecondsItShowsAndReadsHoursMinutesAndSecondsOnly)
{
    // The zero is written 0LL so that the three pairs have one type with the qint64 products; a
    // braced list in a range-for cannot mix element types.
    for (const auto& [ms, text] : {std::pair{0LL, "00:00:00"}, std::pair{25 * kHour + 61001, "25:01:01"},
                                   std::pair{1000 * kHour, "1000:00:00"}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VDurationEdit::format(ms, false), QLatin1String(text));
        qint64 back = -1;
        ASSERT_TRUE(VDurationEdit::parse(QLatin1String(text), back, false));
        // Integer division drops the milliseconds that the text cannot carry: 90,061,001 comes
        // back as 90,061,000.
        EXPECT_EQ(back, ms / 1000 * 1000);
    }
    // The four-part text that is right with milliseconds is refused here, so the two forms are
    // never taken for each other.
    for (const char* bad : {"00:00:00:000", "00:60:00", "1:2"}) {
        qint64 back = -1;
        EXPECT_FALSE(VDurationEdit::parse(QLatin1String(bad), back, false)) << bad;
    }

    VDurationEdit edit;
    edit.setShowMilliseconds(false);
    // 95500 ms is 1 min 35.5 s. The row shows 00:01:35, so the half second is cut off and not
    // rounded up.
    edit.setValue(95500);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    auto* field = edit.findChild<QLineEdit*>();
    EXPECT_EQ(field->text(), QStringLiteral("00:01:35"));
    EXPECT_EQ(edit.value(), 95500) << "the hidden milliseconds are kept until the operator edits";
    edit.setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("30:00:05"));
    // Typing replaces the whole length, so the 500 ms kept until now are gone and the value is
    // exactly 30 h 5 s.
    EXPECT_EQ(edit.value(), 30 * kHour + 5000);
    // The arrow keys on the seconds (the last part) step seconds.
    field->setCursorPosition(7);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.value(), 30 * kHour + 6000);
    EXPECT_EQ(field->text(), QStringLiteral("30:00:06"));
}

// ---- the rows on the real model -------------------------------------------------------

class FilePageTime : public FilePageEngineTest
{
};

// Takes one video through loop, set duration, number of times, jump target and continued progress.
// After each edit the model and the rows are checked, and at the end the messages recorded for the
// peers are checked together. The steps build on each other: the jump rows need an item that has
// an end, and a looping one has none.
TEST_F(FilePageTime, PlayEndAndJumpEditsRunCommandsAndTheRowsFollowTheModel)
{
    auto* library = VMediaManager::instance();
    library->createDefaultGroups();
    VMediaGroup* plans =
        library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("组1"), 8, library->getMediaGroup(8), -1,
                          true, true);
    ASSERT_NE(plans, nullptr);
    VPrePlanMediaItem* opening =
        library->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("开场"), 0, 0, false);
    ASSERT_NE(opening, nullptr);

    VProgramFileItemBase* item = placeFile(makeVideo());
    ASSERT_NE(item, nullptr);
    bind(item);
    ASSERT_EQ(m_page->boundItem(), item);
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), 0);
    EXPECT_TRUE(ui().frame_endMode->isHidden()) << "a looping item has no end";
    // Drops whatever placing and binding the item sent, so the final check of the peers sees
    // nothing but the edits made below.
    m_peers.clear();

    // Play for a set duration: the duration row comes up with the end rows.
    ui().cmbPlayMode->setCurrentIndex(1);
    drain();
    EXPECT_EQ(item->playMode(), 1);
    EXPECT_EQ(item->timeInfo().iPlayMode, 1);
    EXPECT_TRUE(ui().timeEdit_PlayTime->isVisibleTo(m_page.get()));
    EXPECT_TRUE(ui().frame_endMode->isVisibleTo(m_page.get()));
    EXPECT_GT(item->timeInfo().llPlayTime, 0) << "a set duration of nothing would not play";
    EXPECT_EQ(item->fileInfo().playtime, ui().timeEdit_PlayTime->value()) << "the row shows what plays";

    typeLength(ui().timeEdit_PlayTime, QStringLiteral("00:00:02:500"));
    // The same length is checked in two places: fileInfo() is the record that a BaseSetting
    // command carries, timeInfo() is the item's separate set of play times. An edit that reached
    // just one of them would fail here.
    EXPECT_EQ(item->fileInfo().playtime, 2500);
    EXPECT_EQ(item->timeInfo().llPlayTime, 2500);

    // Play a number of times.
    ui().cmbPlayMode->setCurrentIndex(2);
    drain();
    EXPECT_EQ(item->playMode(), 2);
    EXPECT_TRUE(ui().spinBox_playCount->isVisibleTo(m_page.get()));
    EXPECT_FALSE(ui().timeEdit_PlayTime->isVisibleTo(m_page.get()));
    ui().spinBox_playCount->setFocus();
    // The old count is selected so that the 3 replaces it instead of being added to its digits;
    // Enter then commits the number.
    ui().spinBox_playCount->selectAll();
    QTest::keyClicks(ui().spinBox_playCount, QStringLiteral("3"));
    QTest::keyClick(ui().spinBox_playCount, Qt::Key_Return);
    drain();
    EXPECT_EQ(item->playCount(), 3);
    EXPECT_EQ(item->timeInfo().llLoopCount, 3);

    // End on a chosen preplan: the jump-target row comes up; the list is
    // rebuilt from the library as its drop-down opens.
    ui().cmbEndMode->setCurrentIndex(3);
    drain();
    EXPECT_EQ(item->endMode(), 3);
    EXPECT_TRUE(ui().frame_endMode_2->isVisibleTo(m_page.get()));
    EXPECT_TRUE(ui().cmbPreplanList->isVisibleTo(m_page.get()));
    ui().cmbPreplanList->showPopup();
    ui().cmbPreplanList->hidePopup();
    // Entry 0 is the empty target and entry 1 the single preplan, labelled with the name of its
    // group, a dash and its own name.
    ASSERT_EQ(ui().cmbPreplanList->count(), 2);
    EXPECT_EQ(ui().cmbPreplanList->itemText(1), QStringLiteral("组1-开场"));
    ui().cmbPreplanList->setCurrentIndex(1);
    drain();
    EXPECT_EQ(item->nextPlayResourceId(), opening->guid());

    // A renamed preplan keeps its entry, under a label the list finds again.
    opening->rename(QStringLiteral("开场2"), false);
    VMsgEngine::instance()->postData(MsgId::MediaItemChanged, opening, false);
    // The notice is posted with false and so handled before the call returns; the new label can be
    // read without draining first.
    EXPECT_EQ(ui().cmbPreplanList->itemText(1), QStringLiteral("组1-开场2"));
    // Counted after the rename and before the rebuild. If refilling the list moved the current
    // index, that would run a command and raise this number.
    const int before = m_peers.sent().size();
    ui().cmbPreplanList->showPopup();
    ui().cmbPreplanList->hidePopup();
    drain();
    EXPECT_EQ(ui().cmbPreplanList->currentIndex(), 1);
    EXPECT_EQ(m_peers.sent().size(), before) << "rebuilding the list changes nothing";

    // The empty entry clears the target.
    ui().cmbPreplanList->setCurrentIndex(0);
    drain();
    EXPECT_TRUE(item->nextPlayResourceId().isEmpty());

    // Continue play.
    QTest::mouseClick(ui().checkBox_continuePlayProgress, Qt::LeftButton);
    drain();
    EXPECT_TRUE(item->continueProgress());

    // Every edit reached the model as BaseSetting commands that the peers
    // receive; typing a length sends each length the text reads as on the way.
    const auto sent = m_peers.baseSettings();
    QStringList expectedIds;
    QList<int> masks;
    // Expects one 514 for each decoded BaseSetting, so a message of another type would make the
    // lists differ. Runs of the same mask are folded into one, because typing sends a varying
    // number of commands: 2, 2, 2, 4, 4, 64 becomes 2, 4, 64. Here 2 goes with play mode, duration
    // and count, 4 with end mode and target, 64 with continued progress.
    for (const auto& [mask, record] : sent) {
        expectedIds << QStringLiteral("514");
        if (masks.isEmpty() || masks.last() != mask)
            masks << mask;
    }
    EXPECT_EQ(m_peers.typeIds(), expectedIds);
    EXPECT_EQ(masks, (QList<int>{2, 4, 64}));
    // True when some sent record matches, wherever it stands in the list. The position cannot be
    // fixed, since typing adds records in between and the jump target is cleared again later in
    // the test.
    auto lastWith = [&](const std::function<bool(const st_ProgramFileStru&)>& match) {
        return std::any_of(sent.cbegin(), sent.cend(), [&](const auto& s) { return match(s.second); });
    };
    EXPECT_TRUE(lastWith([](const st_ProgramFileStru& r) { return r.playMode == 1 && r.playtime == 2500; }));
    EXPECT_TRUE(lastWith([](const st_ProgramFileStru& r) { return r.playMode == 2 && r.playCount == 3; }));
    EXPECT_TRUE(lastWith([&](const st_ProgramFileStru& r) { return r.nextPlayResourceId == opening->guid(); }));
}

TEST_F(FilePageTime, RefusedChoicesPutThePreviousValueBackAndSendNothing)
{
    VProgramFileItemBase* clip = placeFile(makeVideo());
    ASSERT_NE(clip, nullptr);
    const qint64 length = clip->media()->info().duration;
    // The typed values below depend on this length. An end of 9 s must lie past the clip, a start
    // of 5 s must not lie before its end, and a start of 1 s must be accepted, so the clip has to
    // last more than 3 s and at most 5 s.
    ASSERT_GT(length, 3000);
    bind(clip);

    // The time cut: switched on, the start and end rows come up with the
    // whole clip.
    QTest::mouseClick(ui().checkBox_enableTimeCut, Qt::LeftButton);
    drain();
    ASSERT_TRUE(clip->isTimeCut());
    EXPECT_TRUE(ui().frame_playstart->isVisibleTo(m_page.get()));
    EXPECT_EQ(ui().timeEdit_PlayEnd->value(), length);
    // Switching the cut on is an edit of its own; its messages are dropped so that the refusals
    // below can ask for an empty list.
    m_peers.clear();

    const struct
    {
        const char* what;
        // A pointer to a member of Ui lets one loop drive both editors. It is resolved against the
        // page's ui() inside the loop, as the table itself holds no widget.
        VDurationEdit* VProgramFileArgPage::Ui::*editor;
        const char* typed;
        const char* warning;
    } refusals[] = {
        {"end after the media", &VProgramFileArgPage::Ui::timeEdit_PlayEnd, "00:00:09:000",
         "设置错误|结束时间不能大于媒体时长！"},
        {"start not before the end", &VProgramFileArgPage::Ui::timeEdit_PlayPos, "00:00:05:000",
         "设置错误|结束时间不能小于等于开始时间！"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        VDurationEdit* editor = ui().*(r.editor);
        // The typing runs inside warningOf because the refusal opens a dialog that has to be
        // answered. Afterwards both rows and both model times must hold their old values, not just
        // the row that was edited, and nothing may have been sent.
        EXPECT_EQ(warningOf([&] { typeLength(editor, QString::fromUtf8(r.typed)); }), QString::fromUtf8(r.warning));
        EXPECT_EQ(ui().timeEdit_PlayPos->value(), 0);
        EXPECT_EQ(ui().timeEdit_PlayEnd->value(), length);
        EXPECT_EQ(clip->timeInfo().llIn, 0);
        EXPECT_EQ(clip->timeInfo().llOut, length);
        EXPECT_TRUE(m_peers.sent().isEmpty());
    }

    // A start past the media's end is marked while it is typed.
    auto* startField = ui().timeEdit_PlayPos->findChild<QLineEdit*>();
    // The keys go in without Enter, so this shows the marking alone: 9 s lies past the clip and
    // colours the row, and typing 1 s over it takes the colour away again.
    ui().timeEdit_PlayPos->setFocus();
    startField->selectAll();
    QTest::keyClicks(startField, QStringLiteral("00:00:09:000"));
    EXPECT_TRUE(ui().timeEdit_PlayPos->styleSheet().contains(QStringLiteral("255,00,00")));
    startField->selectAll();
    QTest::keyClicks(startField, QStringLiteral("00:00:01:000"));
    EXPECT_FALSE(ui().timeEdit_PlayPos->styleSheet().contains(QStringLiteral("255,00,00")));
    QTest::keyClick(ui().timeEdit_PlayPos, Qt::Key_Return);
    drain();
    EXPECT_EQ(clip->timeInfo().llIn, 1000);
    EXPECT_EQ(clip->fileInfo().starttime, 1000);
    // Two texts were typed but one command was sent, so this row commits on Enter and not with
    // each key, unlike the duration row. Its mask is 1, that of the time cut.
    ASSERT_EQ(m_peers.baseSettings().size(), 1);
    EXPECT_EQ(m_peers.baseSettings().first().first, 1);

    // A picture is never played a number of times, and never freezes.
    VProgramFileItemBase* still = placeFile(makePicture());
    ASSERT_NE(still, nullptr);
    bind(still);
    EXPECT_TRUE(ui().frame_enableTimeCut->isHidden());
    auto* endModes = qobject_cast<QListView*>(ui().cmbEndMode->view());
    ASSERT_NE(endModes, nullptr);
    // The entry is hidden and not removed, so the index of each remaining entry still equals its
    // end mode; index 3 must go on meaning mode 3.
    EXPECT_TRUE(endModes->isRowHidden(1));
    m_peers.clear();
    EXPECT_EQ(warningOf([&] { ui().cmbPlayMode->setCurrentIndex(2); }),
              QStringLiteral("设置错误|该类型不支持设置播放次数！"));
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), 0);
    EXPECT_EQ(still->playMode(), 0);
    EXPECT_TRUE(m_peers.sent().isEmpty());
    // The clip shows every end mode again.
    bind(clip);
    // One combo box serves whichever item is bound, so a row hidden for the picture has to be
    // shown again when a video comes back.
    EXPECT_FALSE(endModes->isRowHidden(1));
}

TEST_F(FilePageTime, LengthsOfADayAndMoreAreShownSentAndSavedWhole)
{
    VProgramFileItemBase* item = placeFile(makeVideo());
    ASSERT_NE(item, nullptr);
    // A recording of thirty hours.
    item->media()->info().duration = 30 * kHour;
    // Bound after the media's duration is overwritten, so the rows are filled from thirty hours
    // and the time cut ends at 30:00:00:000.
    bind(item);
    QTest::mouseClick(ui().checkBox_enableTimeCut, Qt::LeftButton);
    drain();
    ASSERT_TRUE(item->isTimeCut());
    EXPECT_EQ(shown(ui().timeEdit_PlayEnd), QStringLiteral("30:00:00:000"));

    // The end goes first to 26 h, inside the thirty hours, and then the start to 24 h 30 min,
    // which is before that end. Neither edit meets a refusal, and both lengths are past the day.
    typeLength(ui().timeEdit_PlayEnd, QStringLiteral("26:00:00:000"));
    EXPECT_EQ(item->fileInfo().endtime, 26 * kHour);
    EXPECT_EQ(item->timeInfo().llOut, 26 * kHour);
    EXPECT_EQ(shown(ui().timeEdit_PlayEnd), QStringLiteral("26:00:00:000"));
    typeLength(ui().timeEdit_PlayPos, QStringLiteral("24:30:00:000"));
    EXPECT_EQ(item->timeInfo().llIn, 24 * kHour + 30 * 60000);
    QTest::mouseClick(ui().btnRestoreEndTime, Qt::LeftButton);
    drain();
    // The button brings back the full duration of the media, 30 h, whatever end was typed before.
    EXPECT_EQ(item->timeInfo().llOut, 30 * kHour);
    EXPECT_EQ(shown(ui().timeEdit_PlayEnd), QStringLiteral("30:00:00:000"));

    ui().cmbPlayMode->setCurrentIndex(1);
    drain();
    typeLength(ui().timeEdit_PlayTime, QStringLiteral("25:00:00:000"));
    EXPECT_EQ(item->fileInfo().playtime, 25 * kHour);
    EXPECT_EQ(item->timeInfo().llPlayTime, 25 * kHour);
    // Typing sends the lengths read on the way as well. None of them may run to 100 hours or more,
    // and the last one must be the finished 25 h.
    for (const auto& [mask, record] : m_peers.baseSettings())
        EXPECT_LT(record.playtime, 100 * kHour) << "mask " << mask;
    EXPECT_EQ(m_peers.baseSettings().last().second.playtime, 25 * kHour);

    // Saved with the program and loaded again: the play mode and the lengths stay.
    VDataPack saved;
    m_program->saveToPack(saved, true);
    // The text and both guids are copied out while the program still exists; the page is then
    // unbound before the item it shows is removed.
    const QString text = saved.toBase64();
    const QString programGuid = m_program->guid();
    const QString itemGuid = item->guid();
    bind(nullptr);
    ASSERT_TRUE(VProgramManager::instance()->removeProgram(m_program));
    // Cleared before the next assertion, which can leave the test early, so the fixture's member
    // does not keep pointing at a removed program.
    m_program = nullptr;
    // The item may outlive the call that removes its program. Waiting until its guid has left the
    // registry keeps the old objects apart from those loaded out of the same pack.
    ASSERT_TRUE(waitFor([&] { return !VSafeObjectRegistry::instance().contains(itemGuid); }));
    m_program = VProgramManager::instance()->createProgram(VDataPack::fromBase64(text), true);
    ASSERT_NE(m_program, nullptr);
    ASSERT_EQ(m_program->guid(), programGuid);
    ASSERT_EQ(m_program->fileItems(-1).size(), 1);
    VProgramFileItemBase* again = m_program->fileItems(-1).first();
    drain();
    EXPECT_EQ(again->playMode(), 1);
    EXPECT_EQ(again->fileInfo().playtime, 25 * kHour);
    EXPECT_EQ(again->fileInfo().starttime, 24 * kHour + 30 * 60000);
    // The end is 30 h and not the typed 26 h, because it was restored before saving.
    EXPECT_EQ(again->fileInfo().endtime, 30 * kHour);
    bind(again);
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), 1);
    EXPECT_EQ(shown(ui().timeEdit_PlayTime), QStringLiteral("25:00:00:000"));
    EXPECT_EQ(shown(ui().timeEdit_PlayPos), QStringLiteral("24:30:00:000"));
    EXPECT_EQ(shown(ui().timeEdit_PlayEnd), QStringLiteral("30:00:00:000"));
}

// ---- kinds and preplans on the stand-in engine ----------------------------------------

namespace {

class FilePagePlayKinds : public fileargtest::FileArgPageTest
{
protected:
    void TearDown() override
    {
        fileargtest::FileArgPageTest::TearDown();
        VMediaManager::instance()->clear();
    }
    // Turns each recorded BaseSetting into a short text such as 2:mode2:count1:next-, where
    // next-id would stand for a set jump target. Messages of other types are skipped. The
    // arguments must be unpacked in the order guid, record, mask, flags; the guid and flags are
    // read but not part of the text.
    QStringList sentMasks() const
    {
        QStringList masks;
        for (const auto& s : lan.sent()) {
            if (s.typeId != 514)
                continue;
            QString guid;
            st_ProgramFileStru record;
            int mask = 0;
            QList<std::pair<int, bool>> flags;
            VDataPack::unpackArgs(VDataPack::fromBase64(s.pack), guid, record, mask, flags);
            masks << QStringLiteral("%1:mode%2:count%3:next%4")
                         .arg(mask)
                         .arg(record.playMode)
                         .arg(record.playCount)
                         .arg(record.nextPlayResourceId.isEmpty() ? QStringLiteral("-") : QStringLiteral("id"));
        }
        return masks;
    }
    // The handler is registered before the action, so it is ready when the dialog opens inside
    // that action. It reads the text and clicks Ok; a dialog that is not a VTipDlg is left alone.
    // Without a warning the result is empty after a wait of up to 5 s.
    QString warningOf(const std::function<void()>& action)
    {
        QString text;
        UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
            if (auto* box = qobject_cast<VTipDlg*>(frame)) {
                text = box->textLabel()->text();
                QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
            }
        });
        action();
        waitFor([&] { return !text.isEmpty(); }, 5000);
        fileargtest::drain();
        return text;
    }
};

}  // namespace

TEST_F(FilePagePlayKinds, APlaylistPlaysAWholeNumberOfTimesOnceAndNeverForASetDuration)
{
    VProgramFileItemBase* list = place(MediaType::PlayList, fileargtest::axisRect(0, 0, 64, 64), "list");
    ASSERT_NE(list, nullptr);
    pick(list);
    EXPECT_EQ(warningOf([&] { ui().cmbPlayMode->setCurrentIndex(1); }), QStringLiteral("播放列表不支持设置指定时长！"));
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), 0);
    EXPECT_EQ(list->playMode(), 0);
    EXPECT_TRUE(sentMasks().isEmpty());

    ui().cmbPlayMode->setCurrentIndex(2);
    fileargtest::drain();
    EXPECT_EQ(list->playMode(), 2);
    EXPECT_EQ(list->playCount(), 1);
    EXPECT_EQ(ui().spinBox_playCount->value(), 1);
    EXPECT_FALSE(ui().spinBox_playCount->isEnabled()) << "a list is played through once per count";
    // One choice runs two commands under the same mask: the first carries count 1 while the mode
    // is still 0, the second switches to mode 2. The order is part of the check.
    EXPECT_EQ(sentMasks(), (QStringList{"2:mode0:count1:next-", "2:mode2:count1:next-"}));

    // Back to a loop, the duration stays refused and the count stays locked.
    EXPECT_EQ(warningOf([&] { ui().cmbPlayMode->setCurrentIndex(1); }), QStringLiteral("播放列表不支持设置指定时长！"));
    // The refusal puts back index 2, the mode held just before this attempt; the first refusal
    // went back to 0 because the list was looping then.
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), 2);
    EXPECT_FALSE(ui().spinBox_playCount->isEnabled());
}

TEST_F(FilePagePlayKinds, AJumpTargetWhosePreplanIsGoneIsClearedWhenPreplansMove)
{
    auto* library = VMediaManager::instance();
    library->createDefaultGroups();
    ASSERT_NE(library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("组1"), 8, library->getMediaGroup(8),
                                -1, true, true),
              nullptr);
    VPrePlanMediaItem* target =
        library->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("终场"), 0, 0, false);
    ASSERT_NE(target, nullptr);
    const QString targetId = target->guid();
    VProgramFileItemBase* clip = place(MediaType::Video, fileargtest::axisRect(0, 0, 64, 64));
    ASSERT_NE(clip, nullptr);
    st_ProgramFileStru record = clip->fileInfo();
    record.playMode = 2;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(clip->guid(), 2, record));
    // The record is read from the item again, so the second command starts from the state the
    // first one left. Play mode 2 comes first because a looping item has no end and would show no
    // jump target.
    record = clip->fileInfo();
    record.endMode = 3;
    record.nextPlayResourceId = targetId;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(clip->guid(), 4, record));
    ASSERT_EQ(clip->nextPlayResourceId(), targetId);

    pick(clip);
    EXPECT_TRUE(ui().cmbPreplanList->isVisibleTo(page.get()));
    EXPECT_EQ(ui().cmbPreplanList->currentText(), QStringLiteral("组1-终场"));
    lan.clear();

    // Preplans moving keeps a target that still lives ...
    VMsgEngine::instance()->postMessage(MsgId::PreplansMovedToGroup, false);
    fileargtest::drain();
    EXPECT_EQ(clip->nextPlayResourceId(), targetId);
    EXPECT_TRUE(lan.sent().empty());

    // ... and clears one whose preplan was deleted, through the command.
    ASSERT_TRUE(library->removeMediaItem(target, true));
    fileargtest::drain();
    VMsgEngine::instance()->postMessage(MsgId::PreplansMovedToGroup, false);
    fileargtest::drain();
    EXPECT_EQ(ui().cmbPreplanList->currentIndex(), 0);
    EXPECT_TRUE(clip->nextPlayResourceId().isEmpty());
    // Exactly one command under mask 4, with play mode and count unchanged: just the target is
    // emptied.
    EXPECT_EQ(sentMasks(), QStringList{"4:mode2:count1:next-"});
}

TEST_F(FilePagePlayKinds, AcquiringTakesThePlayPositionIntoTheTimeCut)
{
    VProgramFileItemBase* clip = place(MediaType::Video, fileargtest::axisRect(0, 0, 64, 64));
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(mediaEngine.media(clip->engineMedia()), nullptr);
    st_ProgramFileStru record = clip->fileInfo();
    record.enableTimeCut = true;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(clip->guid(), 1, record));
    record = clip->fileInfo();
    record.starttime = 1000;
    record.endtime = 3000;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(clip->guid(), 1, record));
    ASSERT_EQ(clip->timeInfo().llIn, 1000);
    pick(clip);
    lan.clear();

    // The position counts from the in-point.
    mediaEngine.media(clip->engineMedia())->position = 500;
    QTest::mouseClick(ui().btnAcquireStartTime, Qt::LeftButton);
    fileargtest::drain();
    // In-point 1000 plus position 500 gives the new start of 1500. The next position counts from
    // there: 1500 plus 2500 gives the end of 4000.
    EXPECT_EQ(clip->timeInfo().llIn, 1500);
    mediaEngine.media(clip->engineMedia())->position = 2500;
    QTest::mouseClick(ui().btnAcquireEndTime, Qt::LeftButton);
    fileargtest::drain();
    EXPECT_EQ(clip->timeInfo().llOut, 4000);
    EXPECT_EQ(sentMasks().size(), 2);

    // A start after the stored end is refused.
    mediaEngine.media(clip->engineMedia())->position = 5000;
    // Position 5000 would put the start at 1500 + 5000 = 6500, behind the end of 4000. Model, row
    // and the number of commands stay as they were.
    EXPECT_EQ(warningOf([&] { QTest::mouseClick(ui().btnAcquireStartTime, Qt::LeftButton); }),
              QStringLiteral("开始时间不能大于结束时间！"));
    EXPECT_EQ(clip->timeInfo().llIn, 1500);
    EXPECT_EQ(ui().timeEdit_PlayPos->value(), 1500);
    EXPECT_EQ(sentMasks().size(), 2);

    // A picture has no play position to take.
    VProgramFileItemBase* still = place(MediaType::Picture, fileargtest::axisRect(0, 0, 64, 64), "still.png");
    ASSERT_NE(still, nullptr);
    pick(still);
    QTest::mouseClick(ui().btnAcquireStartTime, Qt::LeftButton);
    QTest::mouseClick(ui().btnAcquireEndTime, Qt::LeftButton);
    fileargtest::drain();
    EXPECT_EQ(sentMasks().size(), 2);
}
