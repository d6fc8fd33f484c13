// The prize-draw item: its state machine driven through whole draws (the
// animations and the rolling timer run for real), the draw operations and
// their bus messages, toggleDraw's answers, and the saved draw state.

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/datapack.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/lottery/lotterymediaitem.h"
#include "model/projectmanager.h"
#include "tests/recordinglink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Decodes the literal as UTF-8, which the Chinese prize names need to compare equal to the item's
// own; plain ASCII names are passed as bare literals instead.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs the event loop until the condition holds or 30 s have passed.
bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    // Animations and timers of this thread advance only while events are processed, so a test has
    // to wait through this function and not by sleeping. A timeout merely returns false: the
    // caller must wrap the call in ASSERT_TRUE or EXPECT_TRUE to make it a failure. Two tests pass
    // a clock as the condition and ignore the result, which makes it a plain delay with a running
    // event loop.
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing a single event.
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Without this pause the loop would spin at full load whenever no event is pending.
        QThread::msleep(1);
    }
    return true;
}

// Counts the bus messages the item sends.
class BusSpy : public QObject
{
public:
    BusSpy()
    {
        for (int id : {int(MsgId::LotteryDrawStateChanged), int(MsgId::LotteryChanged), int(MsgId::LotteryWinnersChanged)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The message engine is a singleton that outlives the spy, so the subscription has to end with
    // it.
    ~BusSpy() override { VMsgEngine::instance()->unsubscribeAll(this); }

    int count(int id) const { return int(std::count(received.begin(), received.end(), id)); }
    QList<int> received;
    QList<void*> drawStatePayloads;

protected:
    // Bus messages arrive as Qt events whose type number is the message id. A count that is right
    // without running the event loop therefore shows that the message was delivered directly; a
    // queued one shows up only after events are processed.
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        received << id;
        // The payload is kept as a bare pointer and only compared with the item's address, never
        // dereferenced.
        if (id == MsgId::LotteryDrawStateChanged)
            drawStatePayloads << static_cast<VDataEvent*>(event)->data();
    }
};

// Fixture that gives each test a folder of pictures, a recording link in place of a network and
// ownership of the draws it makes. Throughout the tests drawState() is 0 when idle, 1 while
// speeding up, 2 while rolling and 3 while slowing down, and a normal draw passes through them in
// that order.
class LotteryItem : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The program's start-up enables the main-thread invoker that runs commands.
        InvokerHelper::instance()->enable();
        // Commands issued by the draws end up in m_link, where a test can read their order,
        // arguments and host-only mark.
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
    }

    void TearDown() override
    {
        // The command manager outlives the fixture, so its pointer to m_link must be cleared
        // before that member is destroyed. The items go next, and only then are deferred deletions
        // flushed, so that whatever their destructors hand to deleteLater is released within the
        // same test.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        InvokerHelper::instance()->disable();
        m_items.clear();
        // Deferred deletions of animations and timers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents does not carry out deferred deletions by itself, which is why they are
        // sent explicitly first; this call then drains the remaining events so none reaches the
        // next test.
        QCoreApplication::processEvents();
    }

    // Participant pictures p1.png ... pN.png (made now, each its own size).
    st_LotterySettingStru settings(int persons, QVector<st_LotteryPrizeStru> prizes)
    {
        st_LotterySettingStru s;
        s.name = QStringLiteral("Gala");
        s.personFolder = m_dir.path();
        QStringList files;
        for (int i = 1; i <= persons; ++i) {
            const QString file = QStringLiteral("p%1.png").arg(i);
            // A test may call this several times with growing counts; all calls share one folder,
            // so pictures already written are reused and only the new ones are drawn.
            if (!QFile::exists(m_dir.filePath(file))) {
                // The width depends on the number: p1.png is 21 x 30, p2.png 22 x 30. That lets a
                // test tell from data.pictureSize which participant's picture was loaded.
                QImage picture(20 + i, 30, QImage::Format_ARGB32);
                picture.fill(QColor(10 * i, 100, 200));
                EXPECT_TRUE(picture.save(m_dir.filePath(file)));
            }
            files << file;
        }
        s.loadPersons(files);
        s.prizes = std::move(prizes);
        return s;
    }

    VLotteryMediaItem* make(const st_LotterySettingStru& s)
    {
        // The guid is built before the item is appended, so the first one is {lottery-0}, the next
        // {lottery-1}, and draws living side by side in one test stay distinct. The fixture keeps
        // ownership: the returned pointer is valid until m_items is cleared.
        m_items.emplace_back(new VLotteryMediaItem(QStringLiteral("{lottery-%1}").arg(m_items.size()), s));
        return m_items.back().get();
    }

    static double position(VLotteryMediaItem* item)
    {
        // The draw data is shared state guarded by its own mutex; tests take the lock for each
        // direct read of it.
        QMutexLocker lock(&item->drawData().mutex);
        return item->drawData().position;
    }

    // A whole draw through toggleDraw: start, wait for rolling, stop, wait for the winner.
    static QString drawOnce(VLotteryMediaItem* item)
    {
        // Remembering the count lets the last wait demand both the idle phase and exactly one more
        // record, so the person returned belongs to this draw. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value; on failure the result may be
        // empty or an older winner.
        const int before = item->winners().size();
        EXPECT_EQ(item->toggleDraw(), -2);
        EXPECT_TRUE(waitFor([&] { return item->drawState() == 2; })) << "the draw reaches its rolling phase";
        EXPECT_EQ(item->toggleDraw(), -2);
        EXPECT_TRUE(waitFor([&] { return item->drawState() == 0 && item->winners().size() == before + 1; }));
        return item->winners().isEmpty() ? QString() : item->winners().last().person;
    }

    QTemporaryDir m_dir;
    RecordingLink m_link;
    // Declared last and therefore destroyed first, while the link and the picture folder still
    // exist.
    std::vector<std::unique_ptr<VLotteryMediaItem>> m_items;
};

TEST_F(LotteryItem, ConstructionAndRegistration)
{
    const int language = VConfiger::instance()->values().Language;
    // The language is switched only around the construction and put back before the first
    // assertion, so a failing check cannot leave it changed for other tests.
    VConfiger::instance()->values().Language = 1;
    VLotteryMediaItem* item = make(settings(3, {{"Prize 1", 1, 0}, {"Prize 2", 3, 0}}));
    VConfiger::instance()->values().Language = language;

    EXPECT_EQ(item->type(), 0x1000000);
    EXPECT_EQ(item->guid(), "{lottery-0}");
    EXPECT_EQ(item->name(), "Gala");
    EXPECT_EQ(item->mimeType(), "vmedia/lottery");
    EXPECT_EQ(item->kindColor(), QColor(161, 153, 122, 255));
    EXPECT_EQ(item->info().width, 960);
    EXPECT_EQ(item->info().height, 600);
    EXPECT_EQ(item->info().duration, 60000);
    EXPECT_EQ(item->initState(), 3);
    EXPECT_EQ(item->drawState(), 0);
    // The current prize starts as the Chinese top prize even with English prizes.
    EXPECT_EQ(item->currentPrize(), s("特等奖"));
    // Slots are 30 wide, so 15.0 is the middle of slot 0.
    EXPECT_EQ(position(item), 15.0);
    {
        VLotteryDrawData& data = item->drawData();
        QMutexLocker lock(&data.mutex);
        ASSERT_EQ(data.layers.size(), 3);
        EXPECT_EQ(data.layers[0].image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(data.layers[1].image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(data.layers[2].image.format(), QImage::Format_ARGB32_Premultiplied);
        for (const VLotteryLayer& layer : data.layers) {
            EXPECT_EQ(layer.image.size(), QSize(960, 600));
            EXPECT_TRUE(bool(layer.painter)) << "every layer has a painter";
            EXPECT_TRUE(layer.staticMark);
        }
        EXPECT_EQ(data.titleFont.pixelSize(), 80);
        EXPECT_EQ(data.countFont.pixelSize(), 44);
        EXPECT_EQ(data.nameFont.pixelSize(), 68);
        EXPECT_EQ(data.pictureSize, QSize(21, 30)) << "the first participant's picture";
    }
    // The pool is held in shuffled order, so it is sorted before being compared with the
    // participants.
    QStringList pool = item->pool();
    std::sort(pool.begin(), pool.end());
    EXPECT_EQ(pool, QStringList({"p1.png", "p2.png", "p3.png"}));
    EXPECT_FALSE(item->isDrawStarted());

    // The creator registered for the kind builds a draw from its library node.
    const auto creator = VGlobalInitializer::instance()->mediaItemCreators.value(0x1000000);
    ASSERT_TRUE(bool(creator));
    VDataPack node;
    node.setAttribute("resourceid", "{from-node}");
    std::unique_ptr<VMediaItemBase> loaded(creator(node));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->guid(), "{from-node}");
    EXPECT_EQ(loaded->type(), 0x1000000);
    // The node carries nothing but a guid, so these three prizes come from the item's defaults.
    EXPECT_EQ(static_cast<VLotteryMediaItem*>(loaded.get())->prizeSummary(false).prizes.size(), 3);
}

TEST_F(LotteryItem, ToggleDrawAnswers)
{
    // One row per situation: prepare builds the item and brings it into the phase wanted, then
    // toggleDraw is called once. The answer 4 means that the pool is empty, 5 that the current
    // prize has no free place, and -2 that there is nothing to report, whether the call started a
    // roll, stopped one or was ignored in between.
    struct Case
    {
        const char* what;
        std::function<void(LotteryItem*, VLotteryMediaItem*&)> prepare;
        int answer;
        int drawStateAfter;  // -1: not checked
    };
    const Case cases[] = {
        {"empty pool",
         [](LotteryItem* t, VLotteryMediaItem*& item) { item = t->make(t->settings(0, {{s("特等奖"), 1, 0}})); }, 4, 0},
        {"no prizes count as full",
         [](LotteryItem* t, VLotteryMediaItem*& item) { item = t->make(t->settings(3, {})); }, 5, 0},
        {"current prize full",
         [](LotteryItem* t, VLotteryMediaItem*& item) {
             item = t->make(t->settings(3, {{s("特等奖"), 1, 0}}));
             drawOnce(item);
         },
         5, 0},
        {"idle starts",
         [](LotteryItem* t, VLotteryMediaItem*& item) { item = t->make(t->settings(3, {{s("特等奖"), 1, 0}})); }, -2, 1},
        {"speeding up: nothing",
         [](LotteryItem* t, VLotteryMediaItem*& item) {
             item = t->make(t->settings(3, {{s("特等奖"), 1, 0}}));
             item->startStop(true);
         },
         -2, 1},
        {"rolling stops",
         [](LotteryItem* t, VLotteryMediaItem*& item) {
             item = t->make(t->settings(3, {{s("特等奖"), 1, 0}}));
             item->startStop(true);
             EXPECT_TRUE(waitFor([&] { return item->drawState() == 2; }));
         },
         -2, 3},
        {"slowing down: nothing",
         [](LotteryItem* t, VLotteryMediaItem*& item) {
             item = t->make(t->settings(3, {{s("特等奖"), 1, 0}}));
             item->startStop(true);
             EXPECT_TRUE(waitFor([&] { return item->drawState() == 2; }));
             item->startStop(false);
         },
         -2, 3},
        {"a prize not in the list counts the first prize's places",
         [](LotteryItem* t, VLotteryMediaItem*& item) {
             // The current prize is still the Chinese top prize, which this list lacks, so the
             // limit comes from "Prize 1" with one place. After one draw 1 of 1 is taken and the
             // answer is 5, although "Prize 2" has three places free.
             item = t->make(t->settings(3, {{"Prize 1", 1, 0}, {"Prize 2", 3, 0}}));
             drawOnce(item);
         },
         5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VLotteryMediaItem* item = nullptr;
        c.prepare(this, item);
        ASSERT_NE(item, nullptr);
        BusSpy spy;
        const int winners = item->winners().size();
        EXPECT_EQ(item->toggleDraw(), c.answer);
        // Each phase change is entered before the call returns.
        EXPECT_EQ(item->drawState(), c.drawStateAfter);
        // Even the call that stops a roll only enters phase 3; the winner is recorded later, when
        // the slowing down has finished.
        EXPECT_EQ(item->winners().size(), winners) << "no winner is recorded by the call itself";
        if (c.answer != -2)
            EXPECT_EQ(spy.received.size(), 0) << "nothing started";
    }
}

TEST_F(LotteryItem, StartWithAnEmptyPoolIsDropped)
{
    VLotteryMediaItem* item = make(settings(0, {{s("特等奖"), 1, 0}}));
    BusSpy spy;
    // A start arriving from elsewhere (a peer's pick command) must not start rolling.
    item->startStop(true);
    EXPECT_EQ(item->drawState(), 0);
    item->startStop(false);
    // Lets any queued message arrive, so that the count of zero covers delayed sends as well as
    // direct ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(MsgId::LotteryDrawStateChanged), 0);
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_FALSE(item->isDrawStarted());
}

TEST_F(LotteryItem, WholeDrawSendsItsPhasesAndStopsOnASlotMiddle)
{
    VLotteryMediaItem* item = make(settings(5, {{s("特等奖"), 2, 0}}));
    BusSpy spy;
    // Taken before the draw because the winner is removed from the pool at the end, which shifts
    // the indices the position refers to.
    const QStringList poolBefore = item->pool();

    EXPECT_EQ(item->toggleDraw(), -2);
    EXPECT_TRUE(item->isDrawStarted());
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    // Rolling moves the position on by itself.
    const double rolling = position(item);
    ASSERT_TRUE(waitFor([&] { return position(item) != rolling; }));
    // A start while drawing is dropped.
    item->startStop(true);
    EXPECT_EQ(item->drawState(), 2);

    item->startStop(false);
    EXPECT_EQ(item->drawState(), 3);
    // Stops and starts while slowing down are dropped.
    item->startStop(false);
    item->startStop(true);
    EXPECT_EQ(item->drawState(), 3);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 0; }));

    ASSERT_EQ(item->winners().size(), 1);
    const double end = position(item);
    EXPECT_DOUBLE_EQ(std::fmod(end, 30.0), 15.0) << "the stop ends on the middle of a slot, at " << end;
    // The position grows past the end of the pool and is mapped back by the remainder. With five
    // in the pool, an end of 75 gives slot 2 and entry 2, while 195 gives slot 6 and entry 6 % 5 =
    // 1.
    const int k = int(end) / 30;
    const st_LotteryWinnerStru winner = item->winners().first();
    EXPECT_EQ(winner.person, poolBefore.at(k % poolBefore.size()));
    EXPECT_EQ(winner.prize, s("特等奖"));
    EXPECT_FALSE(winner.givenUp);
    EXPECT_FALSE(item->pool().contains(winner.person));
    EXPECT_EQ(item->pool().size(), 4);
    EXPECT_EQ(item->prizeWinners(s("特等奖")), QStringList(winner.person));
    EXPECT_TRUE(item->isDrawStarted()) << "the pool is smaller than the participants";

    // The winner stays on layer 0 as a still picture.
    {
        QMutexLocker lock(&item->drawData().mutex);
        EXPECT_TRUE(item->drawData().layers[0].staticMark);
    }

    // Phases 1, 2, 3 and back to 0, each with the item; 1622 once.
    ASSERT_TRUE(waitFor([&] { return spy.count(MsgId::LotteryDrawStateChanged) == 4; }));
    for (void* payload : spy.drawStatePayloads)
        EXPECT_EQ(payload, item);
    EXPECT_EQ(spy.count(MsgId::LotteryWinnersChanged), 1);
    EXPECT_EQ(spy.count(MsgId::LotteryChanged), 0);
}

TEST_F(LotteryItem, DrawStepsTravelAsCommandsAndTheWinnerOnlyFromTheHost)
{
    VLotteryMediaItem* item = make(settings(4, {{s("特等奖"), 3, 0}}));
    const QString winner = drawOnce(item);
    ASSERT_FALSE(winner.isEmpty());
    // Start, stop and the winner, in this order; only the winner is host-only.
    EXPECT_EQ(m_link.types(), QList<int>({239, 239, 241}));
    QList<bool> hostOnly;
    QVariantList values;
    for (const VCMD::CommandPtr& command : m_link.commands) {
        hostOnly << command->isHostOnly();
        values << command->arguments().attribute("_key1");
    }
    EXPECT_EQ(hostOnly, QList<bool>({false, false, true}));
    EXPECT_EQ(values, QVariantList({true, false, winner}));

    // A peer driven by a master rolls along but records no winner of its own:
    // the master's winner command arrives instead.
    m_link.linkBackup(true);
    // Drops the three commands of the first draw, so that the final check speaks only of the roll
    // made as a backup.
    m_link.clear();
    item->startStop(true);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    item->startStop(false);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 0; }));
    EXPECT_EQ(item->winners().size(), 1);
    EXPECT_TRUE(m_link.commands.isEmpty());
}

TEST_F(LotteryItem, AStopWhileSpeedingUpStopsTheRollOnceItRolls)
{
    // As a backup machine gets it: the master's start and stop close together.
    VLotteryMediaItem* item = make(settings(4, {{s("特等奖"), 1, 0}}));
    item->startStop(true);
    ASSERT_EQ(item->drawState(), 1);
    item->startStop(false);
    EXPECT_EQ(item->drawState(), 1) << "the stop waits for the roll";
    // No second stop is sent: the one kept from phase 1 has to take the draw through rolling and
    // slowing down to idle on its own.
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 0; }));
    EXPECT_EQ(item->winners().size(), 1);

    // A stop kept while speeding up dies with a roll that a prize change ends.
    item->applySettings(settings(4, {{s("特等奖"), 1, 0}, {s("一等奖"), 3, 0}}));
    item->changeAward(s("一等奖"));
    item->startStop(true);
    ASSERT_EQ(item->drawState(), 1);
    item->startStop(false);
    // Choosing another prize ends the running draw at once and must also discard the stop that was
    // kept for it.
    item->changeAward(s("特等奖"));
    ASSERT_EQ(item->drawState(), 0);
    item->changeAward(s("一等奖"));
    item->startStop(true);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    const double at = position(item);
    // Waits until the roll has moved on by more than 3 * 16.2 = 48.6, over one and a half slots,
    // or until the position has started again below its earlier value. A leftover stop would have
    // taken the item out of phase 2 by then.
    ASSERT_TRUE(waitFor([&] { return position(item) > at + 3 * 16.2 || position(item) < at; }));
    EXPECT_EQ(item->drawState(), 2) << "the next roll goes on until its own stop";
    EXPECT_EQ(item->winners().size(), 1);
}

TEST_F(LotteryItem, FullPrizeOpensAgainWhenItsWinnerGivesUp)
{
    VLotteryMediaItem* item = make(settings(4, {{s("特等奖"), 1, 0}}));
    const QString first = drawOnce(item);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(item->toggleDraw(), 5);
    EXPECT_FALSE(item->currentPrizeOpen());

    BusSpy spy;
    item->giveUp(first);
    // The count is read without running the event loop, so the message has to come from within
    // giveUp itself.
    EXPECT_EQ(spy.count(MsgId::LotteryWinnersChanged), 1) << "sent at once";
    EXPECT_TRUE(item->currentPrizeOpen());
    EXPECT_TRUE(item->prizeWinners(s("特等奖")).isEmpty());
    ASSERT_EQ(item->winners().size(), 1);
    EXPECT_TRUE(item->winners().first().givenUp) << "the record stays, marked";
    EXPECT_FALSE(item->pool().contains(first)) << "a given-up winner does not return to the pool";

    EXPECT_EQ(item->toggleDraw(), -2);
    EXPECT_EQ(item->drawState(), 1);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    item->toggleDraw();
    ASSERT_TRUE(waitFor([&] { return item->winners().size() == 2 && item->drawState() == 0; }));
    EXPECT_NE(item->winners().last().person, first);
    // Two records now exist for a prize with one place, yet only the second is a present winner.
    // Fullness is therefore judged by present winners and not by the number of records.
    EXPECT_EQ(item->toggleDraw(), 5);
}

TEST_F(LotteryItem, NineParticipantsFillThreePrizesUntilThePoolIsEmpty)
{
    VLotteryMediaItem* item = make(settings(9, {{"A", 1, 0}, {"B", 3, 0}, {"C", 5, 0}}));
    // The current prize starts as the Chinese top prize, which is not in this list, so the first
    // one has to be chosen explicitly.
    item->changeAward("A");
    const QStringList prizes = {"A", "B", "C"};
    int next = 1;
    // The bound only keeps a faulty draw from looping forever. The expected run takes 12 turns:
    // nine draws, two answers of 5 that move on to B and C, and a last answer of 4.
    for (int guard = 0; guard < 30; ++guard) {
        const int answer = item->toggleDraw();
        // After the ninth draw C is full and the pool is empty at the same time; the answer is 4,
        // so an empty pool takes precedence over a full prize.
        if (answer == 4)
            break;
        if (answer == 5) {
            ASSERT_LT(next, prizes.size()) << "every prize is full while the pool still holds " << item->pool().size();
            item->changeAward(prizes.at(next++));
            continue;
        }
        ASSERT_EQ(answer, -2);
        ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
        item->toggleDraw();
        ASSERT_TRUE(waitFor([&] { return item->drawState() == 0; }));
    }
    EXPECT_TRUE(item->pool().isEmpty());
    EXPECT_FALSE(item->hasCandidates());
    EXPECT_EQ(item->toggleDraw(), 4);
    EXPECT_EQ(item->winners().size(), 9);
    EXPECT_EQ(item->prizeWinners("A").size(), 1);
    EXPECT_EQ(item->prizeWinners("B").size(), 3);
    EXPECT_EQ(item->prizeWinners("C").size(), 5);
    QStringList everyone;
    for (const st_LotteryWinnerStru& w : item->winners())
        everyone << w.person;
    std::sort(everyone.begin(), everyone.end());
    // Sorting as text gives the participants' own order only because the numbers have one digit;
    // with ten of them p10.png would come before p2.png.
    EXPECT_EQ(everyone, item->prizeSummary(false).personKeys()) << "each participant won exactly once";
    // The summary counts the present winners.
    const QVector<st_LotteryPrizeStru> summary = item->prizeSummary(false).prizes;
    EXPECT_EQ(summary.at(0).drawn, 1);
    EXPECT_EQ(summary.at(1).drawn, 3);
    EXPECT_EQ(summary.at(2).drawn, 5);
}

TEST_F(LotteryItem, ChangeAwardSameNameDoesNothingOtherNameEndsARunningDraw)
{
    VLotteryMediaItem* item = make(settings(5, {{s("特等奖"), 1, 0}, {s("一等奖"), 3, 0}}));
    BusSpy spy;
    item->changeAward(s("特等奖"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.received.isEmpty());

    item->startStop(true);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    // Discards the messages of the start, so that what follows counts only what the prize change
    // causes.
    spy.received.clear();
    item->changeAward(s("一等奖"));
    EXPECT_EQ(item->drawState(), 0);
    EXPECT_EQ(item->currentPrize(), s("一等奖"));
    EXPECT_EQ(spy.count(MsgId::LotteryChanged), 1) << "sent at once";
    {
        QMutexLocker lock(&item->drawData().mutex);
        EXPECT_TRUE(item->drawData().layers[0].staticMark) << "the title shows again";
    }
    // The abandoned draw leaves no winner and nothing keeps moving.
    const double at = position(item);
    ASSERT_TRUE(waitFor([&] { return spy.count(MsgId::LotteryDrawStateChanged) >= 1; }));
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() > 150; });
    EXPECT_EQ(position(item), at);
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_EQ(item->pool().size(), 5);
}

TEST_F(LotteryItem, ResetRefillsThePoolAndKeepsAddedPlaces)
{
    VLotteryMediaItem* item = make(settings(6, {{s("特等奖"), 1, 0}, {s("一等奖"), 3, 0}}));
    BusSpy spy;
    // Raises the current prize from one place to two, without which the second drawOnce below
    // would be answered with 5.
    item->addOne();
    EXPECT_EQ(spy.count(MsgId::LotteryChanged), 1);
    drawOnce(item);
    drawOnce(item);
    item->giveUp(item->winners().first().person);
    // Six participants less two winners leave four; giving up does not put the first one back.
    ASSERT_EQ(item->pool().size(), 4);

    // The generator has to be set before reset(), because reset() is what shuffles the refilled
    // pool.
    item->setRandomEngine(std::mt19937(7));
    item->reset();
    QStringList pool = item->pool();
    EXPECT_EQ(pool.size(), 6);
    EXPECT_TRUE(item->winners().isEmpty());
    EXPECT_TRUE(item->prizeWinners(s("特等奖")).isEmpty());
    EXPECT_EQ(item->prizeSummary(false).prizes.at(0).count, 2) << "the added place remains";
    EXPECT_EQ(item->currentPrize(), s("特等奖"));
    EXPECT_FALSE(item->isDrawStarted());
    EXPECT_EQ(item->drawState(), 0);
    std::sort(pool.begin(), pool.end());
    EXPECT_EQ(pool, item->prizeSummary(false).personKeys());

    // The shuffle follows the injected generator: the same seed, the same order.
    const QStringList shuffled = item->pool();
    item->setRandomEngine(std::mt19937(7));
    item->reset();
    EXPECT_EQ(item->pool(), shuffled);
    item->setRandomEngine(std::mt19937(8));
    item->reset();
    EXPECT_NE(item->pool(), shuffled);
}

TEST_F(LotteryItem, SettingsRefillThePoolOnlyBeforeTheFirstWinner)
{
    VLotteryMediaItem* item = make(settings(3, {{s("特等奖"), 2, 0}}));
    BusSpy spy;
    item->applySettings(settings(5, {{s("特等奖"), 2, 0}}));
    EXPECT_EQ(spy.count(MsgId::LotteryChanged), 1);
    EXPECT_EQ(item->pool().size(), 5);

    const QString winner = drawOnce(item);
    st_LotterySettingStru renamed = settings(7, {{s("特等奖"), 4, 0}});
    renamed.name = QStringLiteral("New name");
    item->applySettings(renamed);
    // The five participants less one winner remain, although the new settings list seven. Prizes,
    // name and participant list are replaced all the same, so the pool and the list may differ
    // from here on.
    EXPECT_EQ(item->pool().size(), 4) << "once somebody won the pool stays";
    EXPECT_EQ(item->name(), "New name");
    EXPECT_EQ(item->prizeSummary(false).prizes.at(0).count, 4);
    EXPECT_EQ(item->prizeSummary(false).persons.size(), 7);
    EXPECT_EQ(item->prizeWinners(s("特等奖")), QStringList(winner));

    // A very long name is cut as every rename is.
    renamed.name = QString(500, QLatin1Char('n'));
    item->applySettings(renamed);
    EXPECT_EQ(item->name().size(), 128);
    EXPECT_EQ(item->prizeSummary(false).name.size(), 128);
}

TEST_F(LotteryItem, PrizeSummaryCountsTheRunningDrawWhenAsked)
{
    VLotteryMediaItem* item = make(settings(4, {{s("特等奖"), 3, 0}, {"B", 2, 0}}));
    drawOnce(item);
    item->startStop(true);
    // The event loop does not run after the start, so the second draw is still under way. With
    // true it is counted for the current prize only: 1 + 1 = 2 there, and 0 for B.
    EXPECT_EQ(item->prizeSummary(false).prizes.at(0).drawn, 1);
    EXPECT_EQ(item->prizeSummary(true).prizes.at(0).drawn, 2);
    EXPECT_EQ(item->prizeSummary(true).prizes.at(1).drawn, 0);
}

TEST_F(LotteryItem, DrawStateRoundTripsThroughTheProjectManager)
{
    // Builds a state with some of everything worth saving: a full prize, a current prize other
    // than the initial one, a given-up winner, an added place and a partly used pool.
    VLotteryMediaItem* source = make(settings(6, {{s("特等奖"), 1, 0}, {"B", 3, 0}}));
    drawOnce(source);
    source->changeAward("B");
    drawOnce(source);
    drawOnce(source);
    source->giveUp(source->winners().at(1).person);
    source->addOne();

    // Saving: the project manager gathers every draw's state under its guid.
    const QString data = VProjectManager::instance()->gatherSerialization();
    QMap<QString, QVariant> map;
    VDataPack serialization;
    // The gathered string is put back into a node's data attribute, the form in which
    // readSerialization and applySerialization take it.
    serialization.setAttribute("data", data);
    ASSERT_TRUE(VProjectManager::readSerialization(serialization, map));
    ASSERT_TRUE(map.contains(source->guid()));
    EXPECT_EQ(map.value(source->guid()).toByteArray(), source->exportState());

    // Loading into a draw of the same guid made from its library node.
    const QByteArray saved = map.value(source->guid()).toByteArray();
    const QString guid = source->guid();
    const QStringList pool = source->pool();
    const QVector<st_LotteryWinnerStru> winners = source->winners();
    const QStringList bWinners = source->prizeWinners("B");
    m_items.clear();
    VDataPack node;
    node.setAttribute("resourceid", guid);
    std::unique_ptr<VLotteryMediaItem> loaded(static_cast<VLotteryMediaItem*>(createLotteryMediaItem(node)));
    ASSERT_TRUE(VProjectManager::instance()->applySerialization(serialization));

    // Read back byte for byte (before prizeSummary fills in the drawn counts).
    EXPECT_EQ(loaded->exportState(), saved);
    EXPECT_EQ(loaded->name(), "Gala");
    EXPECT_EQ(loaded->currentPrize(), "B");
    EXPECT_EQ(loaded->pool(), pool);
    EXPECT_EQ(loaded->winners(), winners);
    EXPECT_EQ(loaded->prizeWinners("B"), bWinners);
    // The three places of B plus the one added before saving.
    EXPECT_EQ(loaded->prizeSummary(false).prizes.at(1).count, 4);
    EXPECT_EQ(loaded->drawState(), 0);
    {
        QMutexLocker lock(&loaded->drawData().mutex);
        EXPECT_EQ(loaded->drawData().pictureSize, QSize(21, 30));
    }

    // A map without this draw leaves it as it is.
    const QByteArray before = loaded->exportState();
    QMap<QString, QVariant> other{{"{someone-else}", QByteArray()}};
    VMsgEngine::instance()->postData(MsgId::SerializationIn, &other, false);
    EXPECT_EQ(loaded->exportState(), before);

    // It draws on from where it was saved.
    EXPECT_EQ(loaded->toggleDraw(), -2);
    ASSERT_TRUE(waitFor([&] { return loaded->drawState() == 2; }));
    loaded->toggleDraw();
    ASSERT_TRUE(waitFor([&] { return loaded->drawState() == 0; }));
    EXPECT_EQ(loaded->winners().size(), winners.size() + 1);
}

TEST_F(LotteryItem, HostileOrForeignStateNeverCrashesTheDraw)
{
    VLotteryMediaItem* item = make(settings(3, {{s("特等奖"), 5, 0}}));
    st_LotteryDrawState state;
    state.settings = settings(3, {{s("特等奖"), 5, 0}});
    state.currentPrize = s("特等奖");
    state.pool = QStringList{"ghost.png", "p1.png"};  // a key that is no participant is kept
    QByteArray bytes = state.toBytes();
    item->importState(bytes);
    EXPECT_EQ(item->pool(), QStringList({"ghost.png", "p1.png"}));
    // Two draws use up the two entries, the unknown key included. The prize has five places, so
    // the answer afterwards is 4 and not 5.
    drawOnce(item);
    drawOnce(item);
    EXPECT_TRUE(item->pool().isEmpty());
    EXPECT_EQ(item->toggleDraw(), 4);

    // Huge counts: refused quickly, the readable part is taken.
    // From the end: the pool's count and its two keys, the winner count, the map count.
    const int poolAt = bytes.size() - (4 + (4 + 18) + (4 + 12) + 4 + 4);
    // Confirms that the offset really hits the pool's count of 2 before it is overwritten;
    // otherwise the test would damage some other field.
    ASSERT_EQ(bytes.mid(poolAt, 4), QByteArray::fromHex("00000002"));
    bytes.replace(poolAt, 4, QByteArray::fromHex("ffffffff"));
    QElapsedTimer clock;
    clock.start();
    item->importState(bytes);
    // A reader that trusted the count would try to handle over four billion entries. The settings
    // come before the pool in the data, so the three participants are still read while the pool
    // ends up empty.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(item->pool().isEmpty());
    EXPECT_EQ(item->prizeSummary(false).persons.size(), 3);
    EXPECT_EQ(item->toggleDraw(), 4);

    item->importState(QByteArray("\xff\xff\xff\xff\xff", 5));
    EXPECT_TRUE(item->pool().isEmpty());
    EXPECT_EQ(item->toggleDraw(), 4);
}

TEST_F(LotteryItem, DestroyedWhileRolling)
{
    VLotteryMediaItem* item = make(settings(3, {{s("特等奖"), 1, 0}}));
    item->startStop(true);
    ASSERT_TRUE(waitFor([&] { return item->drawState() == 2; }));
    // Destroys the item in the middle of its roll; the local pointer dangles from here on and must
    // not be used again.
    m_items.clear();
    // Its timer and animations went with it; the event loop runs on safely.
    QElapsedTimer clock;
    clock.start();
    // A delay with events running, long enough for a leftover timer to fire. The test has no value
    // to compare: it passes if nothing touches the destroyed item.
    waitFor([&] { return clock.elapsed() > 100; });
    SUCCEED();
}

}  // namespace
