// The play-progress page on the real engine: rows made by the model's own bus
// messages follow a playing clip, play and pause it through the commands, and
// a drag of a bar seeks the file (or, collectively, its program) in the
// engine. Screenshots of the page go into the build folder.
#include "playprogressfixture.h"

#include "commands/programcommands.h"
#include "commands/programfileplayback.h"
#include "commands/programfilesettingcommands.h"
#include "core/msgids.h"
#include "engine/playrecords.h"
#include "media/coremedia.h"
#include "media/mediadrag.h"
#include "media/preplanmediaitem.h"
#include "model/renderrect.h"
#include "ui/uilib/toolbutton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>

using namespace playprogresstest;

namespace {

constexpr qint64 kDay = 24LL * 3600 * 1000;

VUILIB::VProgressWidget* widgetOf(VPlayProgressItem* row)
{
    return row ? row->progressWidgets().value(0) : nullptr;
}

VUILIB::VToolButton* playButtonOf(VUILIB::VProgressWidget* widget)
{
    return widget ? widget->findChild<VUILIB::VToolButton*>() : nullptr;
}

qint64 enginePosition(VProgramFileItemBase* item)
{
    qint64 p = -1;
    item->currentPosition(p);
    return p;
}

void saveShot(QWidget* widget, const char* name)
{
    // Rows laid in while the page shows appear once the events have run.
    enginetest::drain();
    enginetest::drain();
    widget->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// The page in a window of the size the quick-settings panel gives it.
struct ShownPage
{
    ShownPage()
    {
        page = new VPlayProgressPage(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host.resize(338, 520);
        host.show();
    }
    QWidget host;
    VPlayProgressPage* page;
};

}  // namespace

TEST_F(PlayProgressTest, RowsFollowAPlayingClipPlayPauseAndSeekOnDrag)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    auto* comment = page->findChild<QLabel*>(QStringLiteral("label_rtModeComment"));
    ASSERT_NE(comment, nullptr);
    EXPECT_TRUE(comment->isVisible());

    VMediaItemBase* clip = libraryClip(QStringLiteral("clip20"), 20);
    ASSERT_NE(clip, nullptr);
    VProgramItem* program = makeProgram(1, QStringLiteral("On air"));
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(canvasProgram("OutputCanvas"), program);
    VProgramFileItemBase* item = place(clip, program);
    ASSERT_NE(item, nullptr);

    // The model's own 1256 made the row.
    ASSERT_EQ(page->outputRows().size(), 1);
    VPlayProgressItem* row = page->outputRows().first();
    EXPECT_EQ(row->fileItem(), item);
    EXPECT_FALSE(comment->isVisible());
    VUILIB::VProgressWidget* widget = widgetOf(row);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getName(), item->record().name);
    EXPECT_TRUE(widget->getProgressInfo().playable);
    ASSERT_TRUE(waitFor([&] { return item->isLoaded(); }));

    // The row's play button runs the play command; the engine plays and the row follows.
    VUILIB::VToolButton* play = playButtonOf(widget);
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !link.ofType(CmdImpl::ProgramFile::PlayPause::Type).empty(); }));
    ASSERT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPlaying; })) << "state " << item->state();
    EXPECT_TRUE(widget->getPlayStatus());
    EXPECT_EQ(row->refreshInterval(), VPlayProgressItem::kPlayingIntervalMs);
    ASSERT_TRUE(waitFor([&] { return widget->getOffsetTime() > 1500; }))
        << "engine " << enginePosition(item) << ", row " << widget->getOffsetTime();
    const std::uint64_t seen = widget->getOffsetTime();
    ASSERT_TRUE(waitFor([&] { return widget->getOffsetTime() > seen + 500; }));
    saveShot(&shown.host, "playprogress_playing.png");

    // A drag of the bar to three quarters seeks the file there; it plays on from there.
    const std::uint64_t length = widget->barLength();
    ASSERT_GT(length, 15000u);
    LogRecorder log;
    const int seeksBefore = link.ofType(CmdImpl::ProgramFile::Seek::Type).size();
    dragBar(widget, 0.75);
    ASSERT_TRUE(waitFor([&] { return link.ofType(CmdImpl::ProgramFile::Seek::Type).size() > seeksBefore; }));
    const auto seeks = link.ofType(CmdImpl::ProgramFile::Seek::Type);
    ASSERT_EQ(seeks.size(), seeksBefore + 1);
    QString guid;
    qint64 target = 0;
    VDataPack::unpackArgs(seeks.back()->arguments(), guid, target);
    EXPECT_EQ(guid, item->guid());
    EXPECT_NEAR(double(target), 0.75 * double(length), double(length) / 100);
    // The peers are waited for on the file item, not on its program.
    EXPECT_TRUE(log.contains(QStringLiteral("kind 4 for %1").arg(item->guid())));
    EXPECT_FALSE(log.contains(QStringLiteral("kind 4 for %1").arg(program->guid())));
    ASSERT_TRUE(waitFor([&] {
        const qint64 p = enginePosition(item);
        return p >= target - 200 && p < target + 4000 && item->state() == pellumar::kStatusPlaying;
    })) << "engine " << enginePosition(item) << " target " << target << " state " << item->state();
    ASSERT_TRUE(waitFor([&] { return qint64(widget->getOffsetTime()) >= target - 200; }));
    saveShot(&shown.host, "playprogress_sought.png");

    // The button now pauses; the engine pauses and the row stops following.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPaused; })) << "state " << item->state();
    EXPECT_FALSE(widget->getPlayStatus());
    EXPECT_EQ(row->refreshInterval(), VPlayProgressItem::kIdleIntervalMs);
    // Paused, the row stops reading the position once it stands: a paused show sleeps.
    ASSERT_TRUE(waitFor([&] { return !row->refreshing(); }));
    EXPECT_NEAR(double(widget->getOffsetTime()), double(enginePosition(item)), 50.0);

    // A paused file sought by a drag stays paused at the new place.
    const int playsBefore = link.ofType(CmdImpl::ProgramFile::PlayPause::Type).size();
    const int seeksBeforePaused = link.ofType(CmdImpl::ProgramFile::Seek::Type).size();
    dragBar(widget, 0.25);
    ASSERT_TRUE(waitFor([&] { return link.ofType(CmdImpl::ProgramFile::Seek::Type).size() > seeksBeforePaused; }));
    enginetest::drain();
    const auto plays = link.ofType(CmdImpl::ProgramFile::PlayPause::Type);
    ASSERT_EQ(plays.size(), playsBefore + 1) << "a pause and no play again";
    QList<QString> guids;
    bool playing = true;
    qint64 time = -1;
    VDataPack::unpackArgs(plays.back()->arguments(), guids, playing, time);
    EXPECT_FALSE(playing);
    EXPECT_EQ(time, 0);
    VDataPack::unpackArgs(link.ofType(CmdImpl::ProgramFile::Seek::Type).back()->arguments(), guid, target);
    ASSERT_TRUE(waitFor([&] {
        const qint64 p = enginePosition(item);
        return p >= target - 200 && p <= target + 200;
    })) << "engine " << enginePosition(item) << " target " << target;
    // The position shows the target while the seek is still finishing: the
    // file comes back to paused once it has.
    EXPECT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPaused; })) << "state " << item->state();

    // Sought while paused from elsewhere (not by the row's bar), the row shows
    // where the file now stands and then rests again.
    ASSERT_TRUE(waitFor([&] { return !row->refreshing(); }));
    const qint64 elsewhere = length / 2;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Seek>(item->guid(), elsewhere));
    ASSERT_TRUE(waitFor([&] {
        const qint64 shown = qint64(widget->getOffsetTime());
        return shown >= elsewhere - 200 && shown <= elsewhere + 200 && !row->refreshing();
    })) << "row " << widget->getOffsetTime() << ", engine " << enginePosition(item) << ", target " << elsewhere;
    EXPECT_EQ(item->state(), pellumar::kStatusPaused);

    // The file leaves its layer: its row goes with the model's 1258.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(item->guid()));
    EXPECT_TRUE(page->outputRows().isEmpty());
    EXPECT_TRUE(comment->isVisible());
}

TEST_F(PlayProgressTest, CollectiveSeekMovesTheWholeProgramAndPlaysItOn)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VMediaItemBase* first = libraryClip(QStringLiteral("first"), 20);
    VMediaItemBase* second = libraryClip(QStringLiteral("second"), 20);
    ASSERT_TRUE(first && second);
    VProgramItem* program = makeProgram(1, QStringLiteral("On air"));
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* a = place(first, program, 0);
    VProgramFileItemBase* b = place(second, program, 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(page->outputRows().size(), 2);
    ASSERT_TRUE(waitFor([&] { return a->isLoaded() && b->isLoaded(); }));

    VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, true, api->alignedTime(2)));
    ASSERT_TRUE(waitFor([&] {
        return a->state() == pellumar::kStatusPlaying && b->state() == pellumar::kStatusPlaying &&
               enginePosition(a) > 1000;
    }));

    auto* seekAll = page->findChild<VUILIB::VToolButton*>(QStringLiteral("checkBox_seekAll"));
    ASSERT_NE(seekAll, nullptr);
    QTest::mouseClick(seekAll, Qt::LeftButton);
    ASSERT_TRUE(seekAll->isChecked());
    saveShot(&shown.host, "playprogress_two_rows_seekall.png");

    LogRecorder log;
    link.clear();
    VUILIB::VProgressWidget* widget = widgetOf(page->outputRows().at(1));
    const std::uint64_t length = widget->barLength();
    dragBar(widget, 0.6);
    ASSERT_TRUE(waitFor([&] { return !link.ofType(CmdImpl::Program::PlayPauseEx::Type).empty(); }));
    // Pause, seek and play again of the program, in that order.
    std::vector<int> order;
    for (int type : link.types())
        if (type == CmdImpl::Program::PlayPause::Type || type == CmdImpl::Program::Seek::Type ||
            type == CmdImpl::Program::PlayPauseEx::Type)
            order.push_back(type);
    ASSERT_EQ(order, (std::vector<int>{CmdImpl::Program::PlayPause::Type, CmdImpl::Program::Seek::Type,
                                       CmdImpl::Program::PlayPauseEx::Type}));
    QString programGuid;
    qint64 target = 0, time = 0;
    VDataPack::unpackArgs(link.ofType(CmdImpl::Program::Seek::Type).back()->arguments(), programGuid, target, time);
    EXPECT_EQ(programGuid, program->guid());
    EXPECT_NEAR(double(target), 0.6 * double(length), double(length) / 100);
    EXPECT_TRUE(log.contains(QStringLiteral("kind 1 for %1").arg(program->guid())));
    EXPECT_TRUE(program->isPlaying());
    // Both files of the program are at the new place and play on.
    ASSERT_TRUE(waitFor([&] {
        const qint64 pa = enginePosition(a), pb = enginePosition(b);
        return pa >= target - 300 && pa < target + 4000 && pb >= target - 300 && pb < target + 4000 &&
               a->state() == pellumar::kStatusPlaying && b->state() == pellumar::kStatusPlaying;
    })) << "a " << enginePosition(a) << " b " << enginePosition(b) << " target " << target;
}

TEST_F(PlayProgressTest, ADayLongPlayTimeIsShownAndSoughtWhole)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VMediaItemBase* clip = libraryClip(QStringLiteral("short"), 10);
    ASSERT_NE(clip, nullptr);
    VProgramItem* program = makeProgram(1, QStringLiteral("On air"));
    VProgramFileItemBase* item = place(clip, program);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(page->outputRows().size(), 1);
    VUILIB::VProgressWidget* widget = widgetOf(page->outputRows().first());

    // Play for 25 h 30 min, set through the play-mode command: the row refills on its 1270.
    const qint64 length = kDay + 90 * 60 * 1000;
    st_ProgramFileStru record = item->record();
    record.playMode = 1;
    record.playtime = length;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(item->guid(), 2, record));
    ASSERT_EQ(item->playDuration(), length);
    EXPECT_EQ(widget->getProgressInfo().playTime, std::uint64_t(length));
    EXPECT_EQ(widget->barLength(), std::uint64_t(length));
    EXPECT_EQ(VUILIB::VProgressWidget::formatTime(int(widget->barLength())), QStringLiteral("25:30:00"));

    // Counting down, the row shows the whole length left.
    auto* countDown = page->findChild<VUILIB::VToolButton*>(QStringLiteral("btn_Countdown"));
    QTest::mouseClick(countDown, Qt::LeftButton);
    saveShot(&shown.host, "playprogress_day_long_countdown.png");

    // A drag near the end asks for a place past the first day, not a wrapped one.
    dragBar(widget, 0.98);
    ASSERT_TRUE(waitFor([&] { return !link.ofType(CmdImpl::ProgramFile::Seek::Type).empty(); }));
    const auto seeks = link.ofType(CmdImpl::ProgramFile::Seek::Type);
    ASSERT_EQ(seeks.size(), 1);
    QString guid;
    qint64 target = 0;
    VDataPack::unpackArgs(seeks.back()->arguments(), guid, target);
    EXPECT_EQ(guid, item->guid());
    EXPECT_GT(target, kDay);
    EXPECT_NEAR(double(target), 0.98 * double(length), double(length) / 100);
    settings()->setValue(QStringLiteral("ProgressCountdown"), false);
}

TEST_F(PlayProgressTest, RowsComeGoAndMoveWithTheModelsMessages)
{
    VMediaItemBase* clip = libraryClip(QStringLiteral("clip"), 5);
    ASSERT_NE(clip, nullptr);
    VProgramItem* output = makeProgram(1, QStringLiteral("On air"));
    VProgramItem* preedit = makeProgram(2, QStringLiteral("Preparing"));
    VProgramItem* processor = makeProgram(4, QStringLiteral("Processor"));
    ASSERT_TRUE(output && preedit && processor);
    // Two items were placed before the page was made: the page never saw them.
    VProgramFileItemBase* early1 = place(clip, output, 0);
    VProgramFileItemBase* early2 = place(clip, output, 1);
    ASSERT_TRUE(early1 && early2);

    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    auto* outputLayout = page->findChild<QVBoxLayout*>(QStringLiteral("verticalLayout_playProgress"));
    ASSERT_NE(outputLayout, nullptr);

    // Its engine index (2) lies past the page's rows: it is appended.
    VProgramFileItemBase* late = place(clip, output, 2);
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(late->engineLayerIndex(), 2);
    ASSERT_EQ(page->outputRows().size(), 1);
    // One output row: the spacer stands under it.
    EXPECT_EQ(outputLayout->count(), 2);
    VProgramFileItemBase* late2 = place(clip, output, 3);
    ASSERT_EQ(page->outputRows().size(), 2);
    EXPECT_EQ(outputLayout->count(), 2) << "two rows, no spacer";

    // Processor programs get no row; pre-edit ones go to their own section.
    place(clip, processor);
    VProgramFileItemBase* prepared = place(clip, preedit);
    EXPECT_EQ(page->outputRows().size(), 2);
    ASSERT_EQ(page->preeditRows().size(), 1);
    EXPECT_EQ(page->preeditRows().first()->fileItem(), prepared);

    // Moves report engine indices of the whole program (here 0 .. 3) for a
    // list of two rows: every one lands inside the list, in the layout too.
    auto rowOrder = [&] {
        QList<VProgramFileItemBase*> order;
        for (VPlayProgressItem* row : page->outputRows())
            order << row->fileItem();
        return order;
    };
    auto layoutOrder = [&] {
        QList<VProgramFileItemBase*> order;
        for (int i = 0; i < outputLayout->count(); ++i)
            if (auto* row = qobject_cast<VPlayProgressItem*>(outputLayout->itemAt(i)->widget()))
                order << row->fileItem();
        return order;
    };
    ASSERT_EQ(rowOrder(), (QList<VProgramFileItemBase*>{late, late2}));
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetRenderLevel>(late2->guid(), 0));
    ASSERT_EQ(late2->engineLayerIndex(), 0);
    EXPECT_EQ(rowOrder(), (QList<VProgramFileItemBase*>{late2, late}));
    EXPECT_EQ(layoutOrder(), rowOrder());
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetRenderLevel>(late2->guid(), 3));
    ASSERT_EQ(late2->engineLayerIndex(), 3);
    EXPECT_EQ(rowOrder(), (QList<VProgramFileItemBase*>{late, late2}));
    EXPECT_EQ(layoutOrder(), rowOrder());
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetRenderLevel>(late->guid(), 3));
    EXPECT_EQ(rowOrder(), (QList<VProgramFileItemBase*>{late2, late}));
    EXPECT_EQ(layoutOrder(), rowOrder());
    // A move of an item without a row changes nothing.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetRenderLevel>(early1->guid(), 3));
    EXPECT_EQ(rowOrder(), (QList<VProgramFileItemBase*>{late2, late}));

    // Selection follows the program editor's choice within the section.
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, late, false);
    EXPECT_TRUE(widgetOf(page->outputRows().at(1))->getProgressInfo().selected);
    EXPECT_FALSE(widgetOf(page->outputRows().at(0))->getProgressInfo().selected);
    saveShot(&shown.host, "playprogress_rows.png");

    // The lock state reaches every row.
    settings()->setValue(QStringLiteral("RT_Locked"), true);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_FALSE(widgetOf(page->outputRows().at(0))->isEnabled());
    EXPECT_FALSE(widgetOf(page->preeditRows().at(0))->isEnabled());
    settings()->setValue(QStringLiteral("RT_Locked"), false);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
    EXPECT_TRUE(widgetOf(page->outputRows().at(0))->isEnabled());

    // Removing leaves one row (the spacer again), then none (the comment again).
    auto* comment = page->findChild<QLabel*>(QStringLiteral("label_rtModeComment"));
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(late2->guid()));
    ASSERT_EQ(page->outputRows().size(), 1);
    EXPECT_EQ(outputLayout->count(), 2);
    EXPECT_FALSE(comment->isVisible());
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(late->guid()));
    EXPECT_TRUE(page->outputRows().isEmpty());
    EXPECT_EQ(outputLayout->count(), 0);
    EXPECT_TRUE(comment->isVisible());
    EXPECT_EQ(page->preeditRows().size(), 1);
}

TEST_F(PlayProgressTest, TimerModeFoldingAndProjectClose)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VMediaItemBase* clip = libraryClip(QStringLiteral("clip"), 5);
    VProgramItem* output = makeProgram(1, QStringLiteral("On air"));
    ASSERT_TRUE(clip && output);
    place(clip, output, 0);
    place(clip, output, 1);
    ASSERT_EQ(page->outputRows().size(), 2);

    auto* countUp = page->findChild<VUILIB::VToolButton*>(QStringLiteral("btn_Positive"));
    auto* countDown = page->findChild<VUILIB::VToolButton*>(QStringLiteral("btn_Countdown"));
    ASSERT_TRUE(countUp && countDown);
    EXPECT_TRUE(countUp->isChecked());
    QTest::mouseClick(countDown, Qt::LeftButton);
    EXPECT_TRUE(countDown->isChecked());
    EXPECT_FALSE(countUp->isChecked());
    EXPECT_TRUE(settings()->getBool(QStringLiteral("ProgressCountdown")));
    saveShot(&shown.host, "playprogress_countdown.png");

    // Folding hides the output rows; a row added meanwhile still shows.
    auto* fold = page->findChild<VUILIB::VToolButton*>(QStringLiteral("pushButton_rtMode"));
    ASSERT_NE(fold, nullptr);
    QTest::mouseClick(fold, Qt::LeftButton);
    EXPECT_FALSE(page->outputRows().at(0)->isVisible());
    EXPECT_FALSE(page->outputRows().at(1)->isVisible());
    place(clip, output, 2);
    ASSERT_EQ(page->outputRows().size(), 3);
    EXPECT_TRUE(waitFor([&] { return page->outputRows().at(2)->isVisible(); }, 10000));
    saveShot(&shown.host, "playprogress_folded.png");
    QTest::mouseClick(fold, Qt::LeftButton);
    EXPECT_TRUE(page->outputRows().at(0)->isVisible());

    // The project closes: no rows, counting up again.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_TRUE(page->outputRows().isEmpty());
    EXPECT_TRUE(countUp->isChecked());
    EXPECT_FALSE(settings()->getBool(QStringLiteral("ProgressCountdown")));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("label_rtModeComment"))->isVisible());
}

TEST_F(PlayProgressTest, DropsAndPressesAskTheProgramEditor)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VMediaItemBase* clip = libraryClip(QStringLiteral("clip"), 5);
    VProgramItem* output = makeProgram(1, QStringLiteral("On air"));
    VProgramItem* preedit = makeProgram(2, QStringLiteral("Preparing"));
    ASSERT_TRUE(clip && output && preedit);
    VProgramFileItemBase* onAir = place(clip, output);
    VProgramFileItemBase* prepared = place(clip, preedit);
    ASSERT_TRUE(onAir && prepared);
    VPlayProgressItem* row = page->outputRows().value(0);
    ASSERT_NE(row, nullptr);
    QTest::qWait(0);

    BusRecorder bus{MsgId::SelectFileItemRect, MsgId::OpenDocumentMedia, MsgId::ShowSecondStageMenu};
    auto drop = [&](const QString& guid) {
        QMimeData data;
        data.setData(QStringLiteral("vmedia/video"), MediaDrag::encodeGuid(guid));
        const QPoint at = row->mapTo(page, row->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        const bool entered = enter.isAccepted();
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &dropped);
        return entered;
    };
    EXPECT_TRUE(drop(clip->guid()));
    ASSERT_EQ(bus.count(MsgId::SelectFileItemRect), 1);
    ASSERT_EQ(bus.count(MsgId::OpenDocumentMedia), 1);
    EXPECT_EQ(bus.posts[0].second, static_cast<void*>(onAir));
    EXPECT_EQ(bus.posts[1].second, static_cast<void*>(clip));
    // An id the library does not know: the drag is not taken, so nothing is dropped.
    bus.posts.clear();
    EXPECT_FALSE(drop(VSafeObjectRegistry::createGuid()));
    EXPECT_EQ(bus.count(MsgId::OpenDocumentMedia), 0);

    // Presses choose the item on the canvas the operator works on; the right button opens its menu.
    bus.posts.clear();
    settings()->setValue(QStringLiteral("RealMode"), true);
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return bus.count(MsgId::ShowSecondStageMenu) == 1; }, 10000));
    EXPECT_EQ(bus.count(MsgId::SelectFileItemRect), 1);
    const QPoint global = row->mapToGlobal(QPoint(4, 4));
    EXPECT_EQ(bus.texts.back(), QStringLiteral("%1,%2").arg(global.x()).arg(global.y()).toStdString());
    bus.posts.clear();
    VPlayProgressItem* preRow = page->preeditRows().value(0);
    ASSERT_NE(preRow, nullptr);
    QTest::mouseClick(preRow, Qt::RightButton, {}, QPoint(4, 4));
    QTest::qWait(50);
    EXPECT_TRUE(bus.posts.empty()) << "a pre-edit row while working live";
}

TEST_F(PlayProgressTest, RowsFollowTheirFileItemAndItsMedium)
{
    ShownPage shown;
    VPlayProgressPage* page = shown.page;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.host));
    VMediaItemBase* clip = libraryClip(QStringLiteral("three"), 3);
    VProgramItem* program = makeProgram(1, QStringLiteral("On air"));
    ASSERT_TRUE(clip && program);
    VProgramFileItemBase* item = place(clip, program);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(page->outputRows().size(), 1);
    QPointer<VPlayProgressItem> row = page->outputRows().first();
    VUILIB::VProgressWidget* widget = widgetOf(row);

    // The lock command's 1270 disables the row's widgets.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(item->guid(), true));
    EXPECT_FALSE(widget->isEnabled());
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(item->guid(), false));
    EXPECT_TRUE(widget->isEnabled());

    // A renamed medium renames its row; a medium whose file went missing shows red.
    clip->rename(QStringLiteral("Renamed clip"), true);
    EXPECT_TRUE(waitFor([&] { return widget->getName() == QStringLiteral("Renamed clip"); }, 10000));
    clip->setSourceState(SourceMissing);
    EXPECT_EQ(widget->getProgressInfo().textColor, QColor(Qt::red));
    clip->setSourceState(SourcePresent);
    EXPECT_EQ(widget->getProgressInfo().textColor, QColor(Qt::white));
    // A thumbnail that arrives later shows in the row.
    QPixmap green(64, 36);
    green.fill(Qt::green);
    clip->setThumbnail(green, true);
    EXPECT_TRUE(waitFor(
        [&] {
            const QPixmap* shown = widget->getProgressInfo().thumbnail;
            return shown && !shown->isNull() && shown->toImage().pixelColor(10, 10) == QColor(Qt::green);
        },
        10000));

    // Played once (count mode), the clip completes on the engine and the row stops.
    st_ProgramFileStru record = item->record();
    record.playMode = 2;
    record.playCount = 1;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(item->guid(), 2, record));
    EXPECT_EQ(widget->getProgressInfo().loopCount, 1);
    ASSERT_TRUE(waitFor([&] { return item->isLoaded(); }));
    VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, true, api->alignedTime(2)));
    ASSERT_TRUE(waitFor([&] { return widget->getPlayStatus(); })) << "state " << item->state();
    ASSERT_TRUE(waitFor([&] { return item->state() == pellumar::kStatusPlayComplete; })) << "state " << item->state();
    EXPECT_FALSE(widget->getPlayStatus());
    EXPECT_EQ(row->refreshInterval(), VPlayProgressItem::kIdleIntervalMs);

    // A preplan switch takes the rects leaving with it away: the row goes too.
    item->renderRect()->setSwitchRole(SwitchLeaves);
    VMsgEngine::instance()->postAny(MsgId::PreplanPreOpen,
                                    std::make_pair(static_cast<VPrePlanMediaItem*>(nullptr), true), false);
    EXPECT_TRUE(page->outputRows().isEmpty());
    EXPECT_TRUE(waitFor([&] { return row.isNull(); }, 10000));
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("label_rtModeComment"))->isVisible());
    VMsgEngine::instance()->postMessage(MsgId::PreplanSwitchRefused, false);
    item->renderRect()->setSwitchRole(0);
}
