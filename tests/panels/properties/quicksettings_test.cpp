// The quick-settings panel follows the operator's picks through the bus: a
// file item of an ordinary program brings the program-file page, one on a
// processor canvas the input-source page, a preplan chosen in the library
// (a real tile view, clicked) or snapshotted the preplan page; in live mode
// black output disables its tabs.

#include "tests/processorprogramkind.h"
#include "tests/commands/commandfixture.h"
#include "tests/media/fakemediaengine.h"
#include "tests/panels/medialib/mediaplaycontainerfixture.h"

#include "core/configer.h"
#include "media/filemediaitem.h"
#include "model/programfileitem.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "tests/keepservices.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Read in pairs, these are the corners 0,0, 64,0, 0,36 and 64,36, a rectangle of 64 by 36 used for
// each placed clip.
const PointRect kWhere{0, 0, 64, 0, 0, 36, 64, 36};

// Handles events in slices of up to 20 ms until done() holds. The condition is asked before the
// deadline, so one that already holds returns true without handling any event; a timeout returns
// false and leaves the verdict to the caller.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// T is deduced from the message id alone, since type_identity_t keeps the second parameter out of
// deduction. That is why a plain nullptr can be passed as data. The false has the message handled
// before the call returns, so a check can follow directly.
template <class T>
void post(DataMsg<T> id, std::type_identity_t<T> data)
{
    VMsgEngine::instance()->postData(id, data, false);
}

QVector<bool> tabPagesEnabled(const VProgFileQuickSettingDlg& panel)
{
    QVector<bool> out;
    for (int i = 0; i < panel.tabWidget()->count(); ++i)
        out << panel.tabWidget()->widget(i)->isEnabled();
    return out;
}

// The panel is a member and so is built before SetUp and before any test body. A test posts
// messages on the bus and reads the outcome from page() or from the tab pages.
class QuickSettingsPanel : public CommandTest
{
protected:
    // Processor programs are made by their own kind, as in the program.
    ProcessorProgramKind processorKind;

    static void SetUpTestSuite()
    {
        // The processor canvas lives for the whole process, as the program's own does.
        VEngineApi* const before = VEngineApi::installed();
        // The engine is static and not deleted, because the canvas created while it is installed
        // outlives every test of the suite.
        static RecordingEngine* canvasEngine = new RecordingEngine;
        VEngineApi::install(canvasEngine);
        if (!VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas_R6")))
            VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 1920,
                                                     1080);
        // Puts back the engine that was installed before, so the recording one serves just for
        // making the canvas. The lookup by name above keeps a second canvas of that name from
        // being made.
        VEngineApi::install(before);
    }

    void SetUp() override
    {
        CommandTest::SetUp();
        // The live-mode setting belongs to the shared configuration and some tests change it. It
        // is remembered here and written back in TearDown.
        m_realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
        VMediaManager* media = VMediaManager::instance();
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
    }

    void TearDown() override
    {
        VConfiger::instance()->setValue("RealMode", m_realMode);
        // Programs go before the library, as their items were placed from its clips. What is still
        // queued is then delivered before the base class tears down.
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        CommandTest::TearDown();
    }

    // A clip of the library placed on a new program of the use flag (1 the
    // output canvas, 4 the processor's output canvas).
    VProgramFileItemBase* placeOn(int useFlag)
    {
        VProgramItem* program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, QStringLiteral("Show"),
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        if (!program)
            return nullptr;
        VMediaManager* media = VMediaManager::instance();
        // The counter gives each clip its own path, clip1.mp4, then clip2.mp4, so a test can place
        // two without adding the same file twice.
        VMediaItemBase* clip = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1),
                                              QStringLiteral("/library/clip%1.mp4").arg(++m_clips), 10, false);
        // Adding a file starts work on the init pool. The order matters: wait for the pool,
        // deliver what it posted, and only then set InitReady, so that a late result cannot change
        // the state again.
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        if (!clip)
            return nullptr;
        clip->setInitState(InitReady);
        return VProgramManager::instance()->addFileItem(QString(), clip, nullptr, program->layerAt(0), kWhere, true,
                                                        false, 0);
    }

    // In the tests below 0 is the program-file page, 1 the preplan page and 2 the input-source
    // page.
    int page() const { return m_panel.propertyStack()->currentIndex(); }

    FakeMediaEngine m_media;
    VProgFileQuickSettingDlg m_panel;
    bool m_realMode = true;
    int m_clips = 0;
};

TEST_F(QuickSettingsPanel, HoldsItsPagesAndTabsInOrder)
{
    QTabWidget* tabs = m_panel.tabWidget();
    // At least two and not exactly two, since a third tab appears when a service supplies a page
    // for it, as the next test does.
    ASSERT_GE(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("   参数设置   "));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("   播放进度   "));
    EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("tab_setting"));
    EXPECT_EQ(tabs->widget(1), m_panel.playProgressPage());
    EXPECT_EQ(m_panel.propertyStack()->count(), 3);
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(tabs->tabBar()->acceptDrops());
}

TEST_F(QuickSettingsPanel, TabPagesAreMadeWhereTheTabWidgetKeepsThem)
{
    // A tab page moved into the tab widget's page stack after it was built
    // would have every widget of it styled a second time.
    KeepServices<VQuickSettingsServices> kept(VProgFileQuickSettingDlg::services());
    QWidget* givenParent = nullptr;
    // The factory notes the parent it is handed and builds the page on it. It must be in place
    // before the panel is constructed, so the test makes a second panel; m_panel already exists by
    // now.
    VProgFileQuickSettingDlg::services().createMakeVideoPage = [&](QWidget* parent) -> QWidget* {
        givenParent = parent;
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("makeVideo"));
        return page;
    };
    VProgFileQuickSettingDlg panel;
    QTabWidget* tabs = panel.tabWidget();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("   合成   "));
    EXPECT_EQ(tabs->widget(2)->objectName(), QStringLiteral("makeVideo"));
    ASSERT_NE(givenParent, nullptr);
    // A QTabWidget keeps its pages in an inner stack. The parent handed over must be that stack
    // and not the tab widget, and the loop checks that the other pages have the same one.
    EXPECT_NE(givenParent, tabs);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->widget(i)->parentWidget(), givenParent) << "tab " << i;
    EXPECT_FALSE(panel.styleSheet().isEmpty());
}

TEST_F(QuickSettingsPanel, APickedFileItemBringsThePageOfItsCanvas)
{
    VProgramFileItemBase* ordinary = placeOn(1);
    VProgramFileItemBase* processor = placeOn(4);
    ASSERT_TRUE(ordinary && processor);
    ASSERT_EQ(processor->program()->canvas()->name(), QStringLiteral("OutputCanvas_R6"));

    post(MsgId::FileItemSelected, processor);
    EXPECT_EQ(page(), 2) << "an item on the processor's canvas";
    post(MsgId::FileItemSelected, nullptr);
    EXPECT_EQ(page(), 2) << "a null pick changes nothing";
    post(MsgId::FileItemSelected, ordinary);
    EXPECT_EQ(page(), 0) << "an item of an ordinary program";

    // A pick posted asynchronously for an item removed before it arrives.
    post(MsgId::FileItemSelected, processor);
    ASSERT_EQ(page(), 2);
    // The pick is queued, then its item is removed, and only then is the queue delivered. The page
    // was set to 2 beforehand because a handled pick of this item would show 0.
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, ordinary, true);
    VProgramManager::instance()->clearAll();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(page(), 2) << "a pick of an item that is gone is ignored";
}

TEST_F(QuickSettingsPanel, PageRequestsProjectLoadAndPreplanSnapshots)
{
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postAny(MsgId::ShowPreplanPage, 2, false);
    EXPECT_EQ(page(), 2);
    // The stack holds three pages, so 0 to 2 are valid; 5 and -1 lie outside on either side. Page
    // 2 is current meanwhile, so falling back to the first page would be noticed.
    bus->postAny(MsgId::ShowPreplanPage, 5, false);
    EXPECT_EQ(page(), 2) << "an index with no page changes nothing";
    bus->postAny(MsgId::ShowPreplanPage, -1, false);
    EXPECT_EQ(page(), 2);
    post(MsgId::ProjectLoadFinished, nullptr);
    EXPECT_EQ(page(), 0);

    post(MsgId::PreplanSnapshotTaken, nullptr);
    EXPECT_EQ(page(), 0) << "no preplan, no page";
    ASSERT_TRUE(VMediaManager::instance()->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("plans"), 8,
                                                    VMediaManager::instance()->getMediaGroup(8), -1, true, true));
    VPrePlanMediaItem* plan =
        VMediaManager::instance()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "开场", 0, 0, false);
    ASSERT_NE(plan, nullptr);
    post(MsgId::PreplanSnapshotTaken, plan);
    EXPECT_EQ(page(), 1);
}

TEST_F(QuickSettingsPanel, BlackOutputDisablesTheTabsInLiveModeOnly)
{
    VConfiger* settings = VConfiger::instance();
    VMsgEngine* bus = VMsgEngine::instance();
    const bool black = true;
    // Sized by the panel's own tab count, so the comparison covers each tab whether or not an
    // optional one is present.
    const QVector<bool> allOn(m_panel.tabWidget()->count(), true);
    const QVector<bool> allOff(m_panel.tabWidget()->count(), false);

    settings->setValue("RealMode", false);
    post(MsgId::BlackCoverChanged, black);
    EXPECT_EQ(tabPagesEnabled(m_panel), allOn) << "outside live mode black changes nothing";

    settings->setValue("RealMode", true);
    post(MsgId::BlackCoverChanged, black);
    EXPECT_EQ(tabPagesEnabled(m_panel), allOff);
    bus->postAny(MsgId::WorkModeChanged, true, false);
    EXPECT_EQ(tabPagesEnabled(m_panel), allOff) << "a work-mode message in live mode changes nothing";
    post(MsgId::BlackCoverChanged, false);
    EXPECT_EQ(tabPagesEnabled(m_panel), allOn) << "black released";

    post(MsgId::BlackCoverChanged, black);
    ASSERT_EQ(tabPagesEnabled(m_panel), allOff);
    // The setting is changed before the message is posted, and black is not released in between.
    // The tabs must come back because live mode ended, even though the output is still black.
    settings->setValue("RealMode", false);
    bus->postAny(MsgId::WorkModeChanged, false, false);
    EXPECT_EQ(tabPagesEnabled(m_panel), allOn) << "leaving live mode while black";
}

TEST_F(QuickSettingsPanel, ADragOverATabSwitchesToIt)
{
    m_panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_panel));
    m_panel.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/quick_settings_panel.png"));
    QTabBar* bar = m_panel.tabWidget()->tabBar();
    // The events point to this data without owning it, so it must live until both have been sent.
    // They go straight to the tab bar, with no real drag running.
    QMimeData data;
    data.setText(QStringLiteral("clip"));
    const QPoint over = bar->tabRect(1).center();
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &enter);
    // In a real drag Qt sends no move events to a widget that did not accept the enter, so
    // accepting is what allows the switch back to tab 0 by the move below.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(m_panel.tabWidget()->currentIndex(), 1);
    QDragMoveEvent move(bar->tabRect(0).center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    EXPECT_EQ(m_panel.tabWidget()->currentIndex(), 0);
}

// The library's tiles post their pick asynchronously; the panel reads the
// tile only while it exists.
class QuickSettingsLibrary : public medialibtest::LibraryTest
{
};

// The panel is created before the first click so that it is there to receive the picks. The page
// starts at 0: a picture must leave it there, a preplan tile must bring page 1.
TEST_F(QuickSettingsLibrary, ChoosingAPreplanTileShowsThePreplanPageAndAVideoChangesNothing)
{
    VProgFileQuickSettingDlg panel;
    VMediaGroup* plans = prePlanGroup(QStringLiteral("plans"));
    VPrePlanMediaItem* plan = prePlan(QStringLiteral("开场"), 0);
    VMediaItemBase* still = picture(group(1), QStringLiteral("still"));
    ASSERT_TRUE(plans && plan && still);

    viewOf(group(1));
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    ASSERT_NE(tileOf(still), nullptr);
    QTest::mouseClick(tileOf(still), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(panel.propertyStack()->currentIndex(), 0) << "a picture leaves the page";

    viewOf(plans);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    ASSERT_NE(tileOf(plan), nullptr);
    QTest::mouseClick(tileOf(plan), Qt::LeftButton);
    // The tile posts its pick asynchronously, so the page is waited for and not read right after
    // the click.
    EXPECT_TRUE(waitFor([&] { return panel.propertyStack()->currentIndex() == 1; }));

    // A pick whose tile is gone before the message arrives.
    VMsgEngine::instance()->postAny(MsgId::ShowPreplanPage, 0, false);
    ASSERT_EQ(panel.propertyStack()->currentIndex(), 0);
    // The tile is queued as data and destroyed with the view before delivery. The page was put
    // back to 0 first, so a pick that still took effect would show as 1.
    VMsgEngine::instance()->postData(MsgId::LibraryItemChosen, tileOf(plan), true);
    m_view.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(panel.propertyStack()->currentIndex(), 0);
}

}  // namespace
