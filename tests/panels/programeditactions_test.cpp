// The stage menu of the program edit panel: which entries each kind of target
// shows, what they check, and what each action leaves in the model.

#include "stagemenufixture.h"

#include "commands/globalcommands.h"
#include "commands/programfileplacement.h"
#include "dialogs/addpreplandlg.h"
#include "display/monitoritem.h"
#include "display/processor/r6programitem.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programlayeritem.h"
#include "model/renderrectmanager.h"
#include "ui/dynamicmenu.h"
#include "ui/menumanager.h"
#include "tests/keepservices.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include <algorithm>
#include <functional>

using namespace stagemenutest;

namespace {

// The pool of ids whose visibility the tests ask about. Ids that no expected list names, such as
// 1543 or 1566, are thereby checked to be hidden, while an id missing here, such as 1417, goes
// unnoticed by these comparisons. A new menu entry has to be added here to be covered.
const QList<int> kAllIds = {1026, 1541, 1564, 1567, 1547, 1565, 1566, 1545, 1546, 1562, 1563, 1557, 1558,
                            1559, 1560, 1561, 1569, 1548, 1568, 1549, 1550, 1551, 1552, 1553, 1554, 1555,
                            1556, 1542, 1544, 1543, 1398, 1418};

// Takes the list by value, so the sort works on a copy and the caller's order stays as it was.
QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Turns a list into text that does not depend on order, so {1564, 1026} gives "1026,1564" and a
// failed comparison prints both sets readably. Duplicates are kept, so naming an id twice in an
// expected list makes the comparison fail.
QString idList(const QList<int>& ids)
{
    QStringList out;
    for (int id : sorted(ids))
        out << QString::number(id);
    return out.join(',');
}

// Texts of the actions the menu shows, submenus included.
QStringList shownTexts(QMenu* menu)
{
    // Collected depth first in menu order, so comparing the result also checks the order of the
    // entries.
    QStringList out;
    for (QAction* a : menu->actions()) {
        // A hidden submenu is skipped here together with its content, whatever state its own
        // actions have.
        if (!a->isVisible() || a->isSeparator())
            continue;
        // A submenu contributes its leaves, not its own title.
        if (a->menu())
            out << shownTexts(a->menu());
        else
            out << a->text();
    }
    return out;
}

// Locks through the command, addressed by the item's guid, instead of through a setter on the
// item, so the tests start from the state the command leaves behind.
void lock(VProgramFileItemBase* item, bool on)
{
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(item->guid(), on));
}

class StageMenu : public StageMenuTest
{
};

}  // namespace

TEST_F(StageMenu, VisibilityFollowsTheTargetsKindLockAndProgram)
{
    // The processor canvas's programs are made by their own kind, as start-up installs it.
    VProgramManager* manager = VProgramManager::instance();
    // The manager's services are read here, ahead of installProcessorProgramServices(). Reading
    // them after it would hand keepManager the installed set instead of the earlier one.
    KeepServices<VProgramManagerServices> keepManager{
        manager->services(), [manager](VProgramManagerServices s) { manager->setServices(std::move(s)); }};
    installProcessorProgramServices();
    VProgramItem* r6 = VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 4, QStringLiteral("R6"),
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    // Without this check a pack that yields an ordinary program would turn the last case into a
    // second plain video case.
    ASSERT_TRUE(r6 && r6->isR6Program());

    // Expected in all the cases, locked ones included. 1544 has to be among them because it
    // toggles the lock: hidden on a locked item, it would leave no way to unlock from the menu.
    const QList<int> common = {1026, 1398, 1418, 1544};
    // Entries that an unlocked item with a picture has in a plain program. Audio gets none of
    // them, and a lock takes them all away.
    const QList<int> movable = {1567, 1557, 1558, 1559, 1560, 1561, 1546, 1545, 1568};
    struct Case
    {
        const char* what;
        int kind;
        bool locked;
        bool onR6;
        QList<int> shown;
    };
    // A lock also hides 1541 and 1564, which leaves a locked video with
    // "1026,1398,1418,1542,1544,1565". A capture card has 1569 where a video has 1565 and keeps it
    // when locked; a word document has 1547 instead. The processor program's video spells its list
    // out because it lacks 1545 and 1568 from the movable set, and 1542 as well.
    const Case cases[] = {
        {"video", MediaType::Video, false, false,
         common + movable + QList<int>{1541, 1564, 1542, 1565, 1548, 1553, 1555, 1556}},
        {"locked video", MediaType::Video, true, false, common + QList<int>{1542, 1565}},
        {"audio", MediaType::Audio, false, false, common + QList<int>{1541, 1564, 1542, 1565, 1548, 1553, 1555, 1556}},
        {"picture", MediaType::Picture, false, false, common + movable + QList<int>{1541, 1564, 1542, 1565, 1553, 1555}},
        {"capture card", MediaType::CaptureCard, false, false,
         common + movable + QList<int>{1541, 1564, 1542, 1553, 1555, 1569}},
        {"locked capture card", MediaType::CaptureCard, true, false, common + QList<int>{1542, 1569}},
        {"playlist", MediaType::PlayList, false, false,
         common + movable + QList<int>{1541, 1564, 1542, 1565, 1548, 1553, 1556}},
        {"word document", MediaType::Word, false, false,
         common + movable + QList<int>{1541, 1564, 1542, 1547, 1553, 1555}},
        {"video of a processor program", MediaType::Video, false, true,
         common + QList<int>{1567, 1557, 1558, 1559, 1560, 1561, 1546, 1541, 1564, 1565, 1548, 1553, 1555, 1556}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VProgramFileItemBase* item = place(c.kind, axisRect(100, 100, 500, 400), c.onR6 ? r6 : nullptr);
        ASSERT_TRUE(item && item->renderRect());
        if (c.locked)
            lock(item, true);
        makeCurrent(item->renderRect());
        EXPECT_EQ(idList(visibleOf(kAllIds)), idList(c.shown));
        // The cases share the same coordinates, so this rect has to leave the surface and stop
        // being current before the next item is placed on the same spot.
        surface()->removeRenderRect(item->renderRect());
        panel->onCurRenderRectChanged(nullptr);
    }
}

TEST_F(StageMenu, TwoSelectedHideTheSingleItemEntriesButStillOfferDeleteOverALockedRect)
{
    VProgramFileItemBase* free = place(MediaType::Picture, axisRect(100, 100, 500, 400));
    VProgramFileItemBase* held = place(MediaType::Picture, axisRect(800, 100, 1200, 400));
    ASSERT_TRUE(free && held);
    lock(held, true);
    makeCurrent(held->renderRect());
    // The unlocked rect joins the current one in the selection. The count checked next proves that
    // this call added to the selection and did not replace it.
    surface()->setRenderRectSelected(free->renderRect(), true, true);
    ASSERT_EQ(surface()->selectedCount(), 2);
    // (1000, 250) lies inside the locked rect, which spans 800 to 1200 by 100 to 400. Visibility
    // depends on the rect under the cursor, so the position is part of the setup.
    cursorToCanvas({1000, 250});
    ASSERT_EQ(surface()->renderRectAtCursor(), held->renderRect());

    EXPECT_TRUE(panel->isActionVisible(1541));
    EXPECT_FALSE(panel->isActionVisible(1567));
    EXPECT_FALSE(panel->isActionVisible(1568));
    // 1544 is gone compared with a single item, while 1541 and 1564 are offered although a locked
    // item on its own hides both.
    EXPECT_EQ(idList(visibleOf(kAllIds)), idList({1026, 1398, 1418, 1541, 1564}));

    // Deleting takes the unlocked one and says that the locked one stayed.
    WarningLog log;
    // Announced before the action runs, because the message comes out of the action itself or out
    // of the drain() after it.
    log.expectOne();
    panel->executeAction(1541);
    drain();
    EXPECT_EQ(log.shown, QStringList{QStringLiteral("提示|删除完成，锁定状态媒体不支持删除!")});
    const QList<VProgramFileItemBase*> left = program->fileItems(-1);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first(), held);
}

TEST_F(StageMenu, DeletingOnlyLockedItemsWarnsAndKeepsThem)
{
    VProgramFileItemBase* held = place(MediaType::Video, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(held);
    lock(held, true);
    makeCurrent(held->renderRect());

    WarningLog log;
    log.expectOne();
    // The menu hides 1541 over a single locked item, but executeAction() still reaches the action,
    // so the action has to refuse by itself.
    panel->executeAction(1541);
    drain();
    EXPECT_EQ(log.shown, QStringList{QStringLiteral("删除|媒体被锁定，无法删除!")});
    EXPECT_EQ(program->fileItems(-1).size(), 1);

    // Clearing the canvas beside a locked item removes the rest and says so.
    VProgramFileItemBase* free = place(MediaType::Picture, axisRect(800, 100, 1200, 400));
    ASSERT_TRUE(free);
    // The same log is used again and keeps the first message, which is why the check below reads
    // the last entry.
    log.expectOne();
    panel->executeAction(1564);
    drain();
    EXPECT_EQ(log.shown.last(), QStringLiteral("提示|删除完成，锁定状态媒体不支持删除!"));
    EXPECT_EQ(program->fileItems(-1), QList<VProgramFileItemBase*>{held});
}

TEST_F(StageMenu, AnEmptySpotOffersOnlyOriginClearAllAndSaveAs)
{
    VProgramFileItemBase* item = place(MediaType::Picture, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(item);
    makeCurrent(item->renderRect());
    // The point is outside the picture's 100 to 500 by 100 to 400, although that picture was made
    // current just before. The entries have to follow the cursor here, so 1541 is not offered for
    // the current item.
    cursorToCanvas({1500, 900});
    ASSERT_EQ(surface()->renderRectAtCursor(), nullptr);
    EXPECT_EQ(idList(visibleOf(kAllIds)), idList({1026, 1398, 1418, 1564}));

    // The stage menu built with the panel's rules shows just those entries.
    std::unique_ptr<VDynamicMenu> stage(VMenuManager::instance()->createStageEditMenu(
        {}, [&](int id) { return panel->isActionVisible(id); }, [&](int id) { return panel->isActionChecked(id); },
        {}));
    ASSERT_TRUE(stage);
    // Applies the two callbacks to the entries. The texts are read after it because shownTexts()
    // goes by the visibility of the actions.
    stage->refreshStates();
    // Four ids pass the visibility check above but three texts are expected: an id the panel calls
    // visible need not have an entry of its own in this menu.
    EXPECT_EQ(shownTexts(stage.get()),
              (QStringList{QStringLiteral("返回画布原点"), QStringLiteral("删除所有画面"), QStringLiteral("另存为播放预案")}));
}

TEST_F(StageMenu, ALockedPanelOffersOnlySaveAsAndRefusesToDelete)
{
    VProgramFileItemBase* item = place(MediaType::Picture, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(item);
    makeCurrent(item->renderRect());
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::Lock>(true));
    drain();
    ASSERT_TRUE(panel->isLocked());
    // Stricter than a locked item: 1026 and 1544 disappear too, so from the stage menu the lock
    // cannot be lifted here.
    EXPECT_EQ(idList(visibleOf(kAllIds)), idList({1398, 1418}));
    WarningLog log;
    log.expectOne();
    panel->executeAction(1541);
    drain();
    // The command names neither an item nor a panel, so the lock is not tied to this test's
    // objects and is taken back through the same command.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::Lock>(false));
    drain();
    // The item itself is not locked. The warning names the canvas, which sets this refusal apart
    // from the one for locked media.
    EXPECT_EQ(log.shown, QStringList{QStringLiteral("删除|画布处于锁定状态，不能执行删除操作!")});
    EXPECT_EQ(program->fileItems(-1).size(), 1);
}

TEST_F(StageMenu, EachItemActionChangesTheModelAndTheCheckedState)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(item);
    makeCurrent(item->renderRect());

    // One id toggles both ways. The item and its render rect each report a lock state, and the
    // command has to bring both along.
    panel->executeAction(1544);
    EXPECT_TRUE(item->isLocked());
    EXPECT_TRUE(item->renderRect()->isLocked());
    EXPECT_TRUE(panel->isActionChecked(1544));
    panel->executeAction(1544);
    EXPECT_FALSE(item->isLocked());
    EXPECT_FALSE(panel->isActionChecked(1544));

    ASSERT_TRUE(item->isAudioEnabled());
    panel->executeAction(1548);
    EXPECT_FALSE(item->isAudioEnabled());
    // The check mark is the inverse of the model flag: checked means the sound is off.
    EXPECT_TRUE(panel->isActionChecked(1548));
    panel->executeAction(1548);
    EXPECT_TRUE(item->isAudioEnabled());

    // The starting value is read, not assumed, so the test holds for either default. After the
    // toggle the check mark equals the new value.
    const bool aspect = item->keepAspect();
    panel->executeAction(1568);
    EXPECT_EQ(item->keepAspect(), !aspect);
    EXPECT_EQ(panel->isActionChecked(1568), !aspect);

    // Ids and modes do not run in parallel: 1551 sets mode 1 and 1552 sets mode 0. The four behave
    // like radio buttons, so after each action the inner loop checks that its own id is checked
    // and the other three are not.
    const struct
    {
        int id;
        int mode;
    } endModes[] = {{1551, 1}, {1552, 0}, {1553, 2}, {1554, 3}};
    for (const auto& e : endModes) {
        panel->executeAction(e.id);
        EXPECT_EQ(item->endMode(), e.mode) << e.id;
        for (const auto& other : endModes)
            EXPECT_EQ(panel->isActionChecked(other.id), other.id == e.id) << e.id << " " << other.id;
    }

    panel->executeAction(1567);
    const QList<VProgramFileItemBase*> items = program->fileItems(-1);
    ASSERT_EQ(items.size(), 2);
    // Picks whichever of the two is not the original, so the test does not depend on where the
    // copy is inserted. The copy shares the media but needs a guid of its own.
    VProgramFileItemBase* clone = items.first() == item ? items.last() : items.first();
    EXPECT_EQ(clone->media(), item->media());
    EXPECT_NE(clone->guid(), item->guid());

    // Without a current rect nothing is checked and the item actions do nothing.
    panel->onCurRenderRectChanged(nullptr);
    EXPECT_FALSE(panel->isActionChecked(1568) || panel->isActionChecked(1552));
    // The item is unlocked at this point, so a toggle that still reached it would show up as a
    // lock.
    panel->executeAction(1544);
    EXPECT_FALSE(item->isLocked());
}

TEST_F(StageMenu, ReloadReopensTheCaptureAndTheMediaActionsGoToTheLibrary)
{
    VProgramFileItemBase* item = place(MediaType::CaptureCard, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(item);
    makeCurrent(item->renderRect());
    // Placing the item may already have caused engine calls, so the test looks for growth over
    // this count and not for a fixed number.
    const int calls = int(mediaEngine.calls.size());
    panel->executeAction(1569);
    EXPECT_GT(int(mediaEngine.calls.size()), calls) << mediaEngine.calls.join(' ').toStdString();

    BusCounter select(MsgId::MediaItemSelect);
    BusCounter settings(MsgId::OpenMediaSettings);
    panel->executeAction(1542);
    panel->executeAction(1547);
    panel->executeAction(1565);
    drain();
    // Three actions give one select and two settings messages. They are run directly, although the
    // menu offers neither 1547 nor 1565 for a capture card.
    EXPECT_EQ(select.count, 1);
    EXPECT_EQ(settings.count, 2);
}

TEST_F(StageMenu, StackingMovesItemAndRectAndAnnouncesTheProgram)
{
    VProgramFileItemBase* a = place(MediaType::Picture, axisRect(100, 100, 500, 400));
    VProgramFileItemBase* b = place(MediaType::Picture, axisRect(200, 200, 600, 500));
    VProgramFileItemBase* c = place(MediaType::Picture, axisRect(300, 300, 700, 600));
    ASSERT_TRUE(a && b && c);
    VProgramLayerItem* layer = a->layer();
    // With the three items placed here the last index is 2. The surface has its own count, taken
    // separately below.
    const int last = int(program->fileItems(-1).size()) - 1;
    const int top = int(surface()->renderRects().size()) - 1;
    BusCounter shown(MsgId::CurrentOutputProgram);
    struct Step
    {
        int id;
        int layerIndex;
        int surfaceIndex;
    };
    // The steps build on each other, so their order matters. Item a starts at index 0 and goes to
    // 2, 0, 1, 0 and 0. The last step moves nothing but still has to announce the program.
    const Step steps[] = {
        {1558, last, top},  // Ctrl+Shift+]
        {1559, 0, 0},       // Ctrl+Shift+[
        {1561, 1, 1},       // Ctrl+]
        {1560, 0, 0},       // Ctrl+[
        {1560, 0, 0},       // already at the bottom
    };
    // The layer's reorder runs the render-level command, whose message may
    // announce the program once more; every step announces it at least once.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        makeCurrent(a->renderRect());
        const int before = shown.count;
        panel->executeAction(s.id);
        drain();
        // The layer's item order and the surface's rect order are two separate lists, and a
        // stacking action has to keep them in step.
        EXPECT_EQ(layer->indexOf(a), s.layerIndex);
        EXPECT_EQ(surface()->renderRectIndex(a->renderRect()), s.surfaceIndex);
        EXPECT_GT(shown.count, before);
    }
}

TEST_F(StageMenu, ZoomActionsPickTheNearestLevel)
{
    for (int id = 1144; id <= 1149; ++id) {
        panel->executeAction(id);
        // The six ids ask for 1, 1/2, 1/4, 1/8, 1/16 and 1/32. For 1146 the shift is 1 << 2, so
        // the wanted zoom is 0.25.
        const float wanted = 1.0f / float(1 << (id - 1144));
        float nearest = surface()->zoomLevels.value(0);
        // Nearness is the plain difference, not the ratio, and the strict comparison keeps the
        // earlier level on a tie.
        for (float level : surface()->zoomLevels)
            if (std::abs(level - wanted) < std::abs(nearest - wanted))
                nearest = level;
        EXPECT_FLOAT_EQ(surface()->zoomFactor(), nearest) << id;
    }
}

TEST_F(StageMenu, ResetScaleTakesTheRecordSizeOrHalfHdAndKeepsTheItemOnTheCanvas)
{
    BusCounter changed(MsgId::FileItemPropertyChanged);
    struct Case
    {
        const char* what;
        int recordWidth, recordHeight;
        float aspect;
        PointRect before;
        PointRect after;
    };
    // The size changes around the old centre. (400,300)-(800,600) has its centre at (600,450), so
    // 960 x 540 gives (120,180)-(1080,720), and 640 x 361 keeps its half pixels at 269.5 and
    // 630.5. An aspect of 1.3 lowers the height to 414, slightly under the plain quotient 540 /
    // 1.3 of about 415.4. In the last case the centre (300,250) would put the corner at
    // (-180,-20), so the rect is shifted to (0,0) with its size kept.
    const Case cases[] = {
        {"0 x 0 record", 0, 0, 0.0f, axisRect(400, 300, 800, 600), axisRect(120, 180, 1080, 720)},
        {"0 x 0 record with aspect", 0, 0, 1.3f, axisRect(400, 300, 800, 600), axisRect(120, 243, 1080, 657)},
        {"record size", 640, 361, 0.0f, axisRect(400, 300, 800, 600), axisRect(280, 269.5, 920, 630.5)},
        {"sticking out", 0, 0, 0.0f, axisRect(100, 100, 500, 400), axisRect(0, 0, 960, 540)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VProgramFileItemBase* item = place(MediaType::Picture, c.before);
        ASSERT_TRUE(item);
        // The record size sits in the item's file info and the aspect in the media's info. All
        // three are set before the action, which derives the new size from them.
        item->fileInfo().width = c.recordWidth;
        item->fileInfo().height = c.recordHeight;
        item->media()->info().aspect = c.aspect;
        makeCurrent(item->renderRect());
        const int posts = changed.count;
        panel->executeAction(1546);
        drain();
        EXPECT_TRUE(PointRect::fuzzyEquals(item->renderRect()->destRect(), c.after))
            << item->renderRect()->destRect().ltx << "," << item->renderRect()->destRect().lty << " "
            << item->renderRect()->destRect().rbx << "," << item->renderRect()->destRect().rby;
        EXPECT_GT(changed.count, posts);
        surface()->removeRenderRect(item->renderRect());
    }
}

TEST_F(StageMenu, ResetRotationTurnsThePictureBackInPlace)
{
    VProgramFileItemBase* item = place(MediaType::Picture, axisRect(400, 300, 800, 600));
    ASSERT_TRUE(item);
    makeCurrent(item->renderRect());
    item->renderRect()->setRotation(30, false);
    // The corners in destRect turn with the picture. If they did not, the corner checks at the end
    // would pass without the action doing anything.
    ASSERT_FALSE(PointRect::fuzzyEquals(item->renderRect()->destRect(), axisRect(400, 300, 800, 600)));
    panel->executeAction(1545);
    drain();
    EXPECT_NEAR(item->renderRect()->rotation(), 0.0, 1e-4);
    const PointRect q = item->renderRect()->destRect();
    // Turning there and back goes through floating point arithmetic, so the corners are compared
    // with a small tolerance.
    EXPECT_NEAR(q.ltx, 400, 0.01);
    EXPECT_NEAR(q.lty, 300, 0.01);
    EXPECT_NEAR(q.rbx, 800, 0.01);
    EXPECT_NEAR(q.rby, 600, 0.01);
}

TEST_F(StageMenu, FillScreensCoversTheTouchedScreensUnlessThePictureIsTurned)
{
    // The rects created below refer to these items as their owner through raw pointers, so the
    // items have to live until the rects are destroyed at the end of the test.
    auto screenA = std::make_unique<VScreenItem>(VSafeObjectRegistry::createGuid());
    auto screenB = std::make_unique<VScreenItem>(VSafeObjectRegistry::createGuid());
    QList<VRenderRectBase*> screenRects;
    // Two screens of 960 x 540 side by side, sharing the edge at x = 960 and covering 0 to 1920
    // together.
    for (auto [screen, where] : {std::pair{screenA.get(), axisRect(0, 0, 960, 540)},
                                 std::pair{screenB.get(), axisRect(960, 0, 1920, 540)}}) {
        st_RenderRectInfoStru info;
        info.owner = screen;
        info.targetObject = m_output->renderTarget();
        info.sourceRect = where;
        info.destRect = where;
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        ASSERT_TRUE(rect);
        surface()->addRenderRect(rect, VProgramEditWidget::RoleScreen, 0xFFFF, true);
        screenRects << rect;
    }
    BusCounter shown(MsgId::CurrentOutputProgram);

    // Turned by 90 degrees: nothing moves, the program is still announced.
    VProgramFileItemBase* turned = place(MediaType::Picture, axisRect(800, 100, 1100, 300));
    ASSERT_TRUE(turned);
    makeCurrent(turned->renderRect());
    turned->renderRect()->setRotation(90, false);
    const PointRect turnedBefore = turned->renderRect()->destRect();
    panel->onBtnAutoFillScreen();
    drain();
    EXPECT_TRUE(PointRect::fuzzyEquals(turned->renderRect()->destRect(), turnedBefore));
    EXPECT_EQ(shown.count, 1);
    surface()->removeRenderRect(turned->renderRect());

    // Straight across both screens: it covers both.
    VProgramFileItemBase* straight = place(MediaType::Picture, axisRect(800, 100, 1100, 300));
    ASSERT_TRUE(straight);
    makeCurrent(straight->renderRect());
    panel->onBtnAutoFillScreen();
    drain();
    EXPECT_TRUE(PointRect::fuzzyEquals(straight->renderRect()->destRect(), axisRect(0, 0, 1920, 540)));
    // The counts are exact: one announcement for the turned picture and one for this one. An extra
    // announcement from placing or selecting an item would fail here.
    EXPECT_EQ(shown.count, 2);

    // A screen's lock is its own flag, toggled without a command.
    makeCurrent(screenRects.first());
    // 1545 serves as the probe for the lock: offered on an unlocked screen, hidden on a locked
    // one, offered again afterwards.
    EXPECT_TRUE(panel->isActionVisible(1545));
    panel->executeAction(1544);
    EXPECT_TRUE(screenA->getInfo().locked);
    EXPECT_TRUE(panel->isActionChecked(1544));
    EXPECT_FALSE(panel->isActionVisible(1545));
    panel->executeAction(1544);
    EXPECT_FALSE(screenA->getInfo().locked);
    EXPECT_TRUE(panel->isActionVisible(1545));

    // The panel has to let go of its current rect, which is one of the screens, before the loop
    // destroys it. Inside the loop a rect leaves the surface first, so the surface holds no
    // pointer to a destroyed one.
    panel->onCurRenderRectChanged(nullptr);
    for (VRenderRectBase* rect : screenRects) {
        surface()->removeRenderRect(rect);
        VRenderRectManager::instance()->destroyRenderRect(rect);
    }
}

TEST_F(StageMenu, SaveAsAsksForTheNameAndRunsThePreplanCommandOfTheGroupKind)
{
    // Both service sets are copied here because the test writes into the shared ones through the
    // references that services() returns.
    const VProgramEditServices savedEdit = VProgramEditWidget::services();
    const VAddPrePlanServices savedPage = VAddPrePlanDlg::services();
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("节目"), 8, library->getMediaGroup(8), -1, true,
                      true);
    // Both lambdas below capture this flag by reference, so changing it later switches the answer
    // for the panel and for the name page together.
    bool mainKv = false;
    VProgramEditWidget::services().isMainKvGroupCurrent = [&] { return mainKv; };
    VAddPrePlanDlg::services().isMainKvGroupCurrent = [&] { return mainKv; };
    VProgramEditWidget::services().currentPrePlanGroupRow = [] { return 0; };
    // Describes the preplans as "kind name" and sorts them, so the comparison does not depend on
    // their order in the library. Items of another class are passed over by the cast.
    auto kindsByName = [library] {
        QList<VMediaItemBase*> items;
        library->getMediaItemsByType(0x20000, items);
        QStringList found;
        for (VMediaItemBase* item : items)
            if (auto* preplan = dynamic_cast<VPrePlanMediaItem*>(item))
                found << QStringLiteral("%1 %2").arg(preplan->kvType()).arg(preplan->name());
        found.sort();
        return found;
    };
    const QStringList before = kindsByName();
    QStringList asked;
    // Answers the name page with the name given: the title, label and
    // suggestion it showed are noted.
    auto answer = [&](int button, const QString& name) {
        UiTest::whenShown([&asked, button, name](QDialog* wrapper, VFrameDialog* frame) {
            auto* page = frame ? frame->findChild<VAddPrePlanDlg*>() : nullptr;
            if (!page)
                return;
            // Has to run before the name is filled in below, or the box would look as if it had
            // come with a suggestion. The suggestion's text is not recorded, just whether there
            // was one.
            asked << frame->windowTitle() + "|" + page->findChild<QLabel*>(QStringLiteral("label"))->text() + "|" +
                         (page->nameBox()->currentText().isEmpty() ? "" : "suggested");
            if (asked.size() == 1)
                wrapper->grab().save(UiTest::screenshotPath("save_as_preplan.png"));
            page->nameBox()->setCurrentText(name);
            QTest::mouseClick(UiTest::buttonWithCode(frame, button), Qt::LeftButton);
        });
    };

    answer(VFrameDialog::Ok, QStringLiteral("Opening"));
    panel->executeAction(1398);
    mainKv = true;
    answer(VFrameDialog::Ok, QStringLiteral("Main"));
    panel->executeAction(1418);
    answer(VFrameDialog::Ok, QStringLiteral("Picture"));
    // Shows the same title and label as 1418 but stores kind 2 instead of 1, so the kind follows
    // the action and not the page.
    panel->executeAction(1417);
    answer(VFrameDialog::Cancel, QStringLiteral("Cancelled"));
    panel->executeAction(1418);
    drain();

    EXPECT_EQ(asked, (QStringList{QStringLiteral("另存为播放预案|预案名称 :|suggested"),
                                  QStringLiteral("另存为主KV|主KV名称 :|suggested"),
                                  QStringLiteral("另存为主KV|主KV名称 :|suggested"),
                                  QStringLiteral("另存为主KV|主KV名称 :|suggested")}));
    // The preplan commands made one preplan of each kind; the cancelled one none.
    QStringList made = kindsByName();
    // Takes out one occurrence per earlier preplan, so a new one with the same kind and name as an
    // old one would still be counted.
    for (const QString& old : before)
        made.removeOne(old);
    EXPECT_EQ(made, (QStringList{"0 Opening", "1 Main", "2 Picture"}));

    // Without a current program the page does not open.
    m_output->setCurrentProgram(nullptr);
    panel->executeAction(1398);
    // Still the four pages from before, so this call opened none.
    EXPECT_EQ(asked.size(), 4);

    // The lambdas refer to mainKv, a local of this test. Left in place they would read a variable
    // that no longer exists.
    VProgramEditWidget::services() = savedEdit;
    VAddPrePlanDlg::services() = savedPage;
}

TEST_F(StageMenu, MutingAnItemThatSharesItsMediaAsksForMediaOfItsOwnFirst)
{
    const VFileItemDetachCommands saved = fileItemDetachCommands();
    QStringList detached;
    VFileItemDetachCommands detach = saved;
    detach.replaceNewCore = [&](const QString& guid) { detached << guid; };
    setFileItemDetachCommands(detach);

    VProgramFileItemBase* alone = place(MediaType::Video, axisRect(100, 600, 500, 900));
    VProgramFileItemBase* first = place(MediaType::Video, axisRect(100, 100, 500, 400));
    ASSERT_TRUE(alone && first && first->engineMedia());
    // Built from the first item's media and engine media, so both items play through one core. The
    // assertion below secures that sharing, without which no detach would be due.
    VProgramFileItemBase* second = VProgramManager::instance()->addFileItem(
        VSafeObjectRegistry::createGuid(), first->media(), first->engineMedia(), program->layerAt(0),
        axisRect(600, 100, 1000, 400), true, false, 0);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->engineMedia(), first->engineMedia());

    makeCurrent(alone->renderRect());
    panel->executeAction(1548);
    makeCurrent(first->renderRect());
    panel->executeAction(1548);
    drain();
    // Put back before the checks, because the replacement refers to the local list.
    setFileItemDetachCommands(saved);

    // The item with a core of its own is muted without a request, and the shared one asks once,
    // with its own guid. The other sharer keeps its audio flag.
    EXPECT_EQ(detached, QStringList{first->guid()});
    EXPECT_FALSE(alone->isAudioEnabled());
    EXPECT_FALSE(first->isAudioEnabled());
    EXPECT_TRUE(second->isAudioEnabled());
}
