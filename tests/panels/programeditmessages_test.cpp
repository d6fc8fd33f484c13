// The program edit panel follows the bus: lock, black output, file items added
// and stacked, display-port and screen rects, the tablet's layer requests and
// the video-production region.

#include "programeditmessagesfixture.h"

#include "media/mediaitembase.h"

#include <QHelpEvent>
#include <QToolTip>

#include <functional>
#include <tuple>

namespace {

// Each test posts messages on the bus as the rest of the program would, then reads what the panel
// and its surface made of them. The selection is kept in two places, the panel's current rect and
// the surface's selected list, so many cases check both. Settings are written before the message
// that makes the panel act on them. Where a result is itself a message, a recorder subscribed
// beforehand holds it, and some cases must drain the event queue before they look. Items, monitors
// and the region rect are all found again on the surface by their render rects.
PointRect quad(double l, double t, double r, double b)
{
    // The corners go left-top, right-top, left-bottom, right-bottom, not round the outline:
    // quad(100, 50, 1060, 590) gives 100,50, 1060,50, 100,590, 1060,590.
    return {l, t, r, t, l, b, r, b};
}

}  // namespace

TEST_F(ProgramEditMessagesTest, LockingDisablesTheControlsAndClearsTheSelection)
{
    // Added before selecting is switched on, so it stays in reserve for the pick that is tried
    // under the lock and again after it.
    VProgramFileItemBase* item = addItem(MediaType::Video);
    ASSERT_NE(item, nullptr);
    post(MsgId::PreplanSwitchRefused);  // select added items
    VProgramFileItemBase* selected = addItem(MediaType::Video);
    ASSERT_EQ(panel->currentRect(), selected->renderRect());
    ASSERT_TRUE(surface()->isRenderRectSelected(selected->renderRect()));

    // The stored setting comes first and the message second. The checks follow without a drain, so
    // the panel must have locked itself by the time the post returns.
    setting("RT_Locked", true);
    post(MsgId::UiLockChanged);
    EXPECT_TRUE(panel->isLocked());
    for (QWidget* w : {static_cast<QWidget*>(surface()), static_cast<QWidget*>(blackButton()),
                       static_cast<QWidget*>(monitorEditButton()), static_cast<QWidget*>(bottomBar())})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(surface()->selectedCount(), 0);
    EXPECT_EQ(surface()->currentRenderRect(), nullptr);
    EXPECT_EQ(panel->currentRect(), nullptr);

    // Locked, the play-progress page cannot pick a rect.
    postData(MsgId::SelectFileItemRect, item);
    // The item is still on the surface, and the same post picks it once unlocked, so the null here
    // is the work of the lock.
    EXPECT_EQ(panel->currentRect(), nullptr);

    setting("RT_Locked", false);
    post(MsgId::UiLockChanged);
    EXPECT_FALSE(panel->isLocked());
    EXPECT_TRUE(surface()->isEnabled());
    EXPECT_TRUE(blackButton()->isEnabled());
    postData(MsgId::SelectFileItemRect, item);
    EXPECT_EQ(panel->currentRect(), item->renderRect());
    // Comparing the whole list also proves that the rect selected before the lock did not come
    // back.
    EXPECT_EQ(surface()->selectedRenderRects(), QList<VRenderRectBase*>{item->renderRect()});
}

TEST_F(ProgramEditMessagesTest, ItemsAddedDuringAPreOpenAreNotSelected)
{
    post(MsgId::PreplanSwitchRefused);
    EXPECT_TRUE(panel->selectAddedItems());
    VProgramFileItemBase* first = addItem(MediaType::Video);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(panel->currentRect(), first->renderRect());

    struct Span
    {
        std::function<void()> begin;
        std::function<void()> end;
    };
    // Each span pairs the message that suspends selecting with the one that resumes it. The end of
    // the first span must switch selecting on again, or the second span's check after its begin
    // would pass without proving anything.
    const Span spans[] = {
        {[] { postAny(MsgId::PreplanPreOpen, std::pair<VPrePlanMediaItem*, bool>(nullptr, false)); },
         [] { post(MsgId::PreplanSwitchRefused); }},
        {[] { post(MsgId::OutputSwitchBegin); }, [] { post(MsgId::OutputSwitchEnd); }},
    };
    for (const auto& [begin, end] : spans) {
        begin();
        EXPECT_FALSE(panel->selectAddedItems());
        // The item still arrives on the surface during the span; what must not happen is that it
        // takes the selection or becomes the current rect.
        VProgramFileItemBase* during = addItem(MediaType::Video);
        ASSERT_NE(during, nullptr);
        EXPECT_FALSE(surface()->isRenderRectSelected(during->renderRect()));
        EXPECT_NE(panel->currentRect(), during->renderRect());
        end();
        VProgramFileItemBase* after = addItem(MediaType::Video);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(panel->currentRect(), after->renderRect());
        EXPECT_EQ(surface()->currentRenderRect(), after->renderRect());
        // The new item replaces the earlier selection rather than joining it, hence a list of
        // exactly one.
        EXPECT_EQ(surface()->selectedRenderRects(), QList<VRenderRectBase*>{after->renderRect()});
    }
}

TEST_F(ProgramEditMessagesTest, AddedItemsTakeTheirFlagsRoleAndStackingPlace)
{
    struct Case
    {
        int kind;
        int flags;
    };
    // A video gets every bit of the mask, an audio item all but 0x0160 (0xFFFF - 0x0160 = 0xFE9F).
    for (const Case& c : {Case{MediaType::Video, 0xFFFF}, Case{MediaType::Audio, 0xFE9F}}) {
        VProgramFileItemBase* item = addItem(c.kind);
        ASSERT_NE(item, nullptr);
        VRenderRectBase* rect = item->renderRect();
        ASSERT_TRUE(surface()->renderRects().contains(rect)) << c.kind;
        EXPECT_EQ(surface()->editFlags(rect), c.flags) << c.kind;
        EXPECT_EQ(surface()->renderRectRole(rect), int(VProgramEditWidget::RoleFileItem));
        EXPECT_EQ(rect->frameStyle().outlineColor, 0xFF00FFFFu);
    }

    // A port's rect lies under the file items; an item of the front layer
    // goes after every item of the layer behind it.
    addMonitor<VMonitorItem>(QStringLiteral("port"), quad(0, 0, 1920, 1080));
    // The front layer's item is added first, so the order of arrival is the opposite of the
    // stacking expected below. A panel that merely appended would fail.
    VProgramFileItemBase* front = addItem(MediaType::Video, 1);
    VProgramFileItemBase* back = addItem(MediaType::Video, 0);
    ASSERT_TRUE(front && back);
    // Counts the rects that belong to no file item, whichever canvas the item is for. They lie
    // below the file items, so the count is also the index of the lowest file item.
    const int unsaved =
        surface()->renderRects([](VRenderRectBase* r) {
            return r->ownerKind() != OwnerEditFileItem && r->ownerKind() != OwnerOutputFileItem;
        }).size();
    EXPECT_GE(unsaved, 1);
    // The two items of the loop take the first two places above the others. With the port as the
    // one other rect: port 0, video 1, audio 2, back 3, front 4.
    EXPECT_EQ(surface()->renderRectIndex(back->renderRect()), unsaved + 2);
    EXPECT_EQ(surface()->renderRectIndex(front->renderRect()), unsaved + 3);
}

TEST_F(ProgramEditMessagesTest, MonitorRectsLieOnBothCanvasesAndOnlyTheShownOneOnTheSurface)
{
    struct Case
    {
        bool screen;
        int role;
    };
    for (const Case& c : {Case{false, VProgramEditWidget::RolePort}, Case{true, VProgramEditWidget::RoleScreen}}) {
        const PointRect place = quad(100, 50, 1060, 590);
        VMonitorItem* monitor = c.screen ? addMonitor<VScreenItem>(QStringLiteral("screen"), place)
                                         : addMonitor<VMonitorItem>(QStringLiteral("port"), place);
        // Asks the monitor for its own rects, so the port left over from the first pass does not
        // enter the screen's count.
        const QList<VRenderRectBase*> rects = monitor->rectsMatching();
        ASSERT_EQ(rects.size(), 2);
        int onSurface = 0;
        for (VRenderRectBase* rect : rects) {
            EXPECT_EQ(rect->destRect(), place);
            EXPECT_EQ(rect->objectKind(), int(VEngineObjectKind::Frame));
            EXPECT_TRUE(rect->ownsEngineObject());
            // The rect on the canvas that is not shown must exist with the right place and kind,
            // but with its frame hidden.
            if (!surface()->renderRects().contains(rect)) {
                EXPECT_FALSE(rect->isFrameVisible());
                continue;
            }
            ++onSurface;
            EXPECT_EQ(rect->targetObject(), program->canvas()->renderTarget());
            EXPECT_EQ(surface()->renderRectRole(rect), c.role);
            EXPECT_EQ(surface()->editFlags(rect), int(VRenderEditWidget::RectSnaps));
            EXPECT_TRUE(surface()->isRenderRectFrozen(rect));
        }
        // Without this count the loop would also pass when neither rect, or both, had reached the
        // surface.
        EXPECT_EQ(onSurface, 1) << c.screen;
    }
}

TEST_F(ProgramEditMessagesTest, AClosedMonitorHidesItsRectsAndTakesItsNewPlace)
{
    VMonitorItem* port = addMonitor<VMonitorItem>(QStringLiteral("port"), quad(0, 0, 960, 540));
    // Whatever adding the port queued is delivered now, so a late message cannot be what applies
    // the changes made by hand below.
    drain();  // the monitor's own 1203
    VRenderRectBase* shown = nullptr;
    for (VRenderRectBase* rect : port->rectsMatching())
        if (surface()->renderRects().contains(rect))
            shown = rect;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(surface()->isRenderRectShown(shown));

    // The info is changed in place, which by itself tells nobody; the MonitorChanged post is what
    // makes the panel read it. The new place is the old 960 x 540 one moved by 10 and 20.
    port->getInfo().bClosed = true;
    port->getInfo().name = QStringLiteral("renamed");
    port->getInfo().position = quad(10, 20, 970, 560);
    postData(MsgId::MonitorChanged, port);
    EXPECT_FALSE(surface()->isRenderRectShown(shown));
    EXPECT_EQ(shown->destRect(), quad(10, 20, 970, 560));
    // The source rect follows the monitor's place as well, so both must be updated together.
    EXPECT_EQ(shown->sourceRect(), quad(10, 20, 970, 560));
}

TEST_F(ProgramEditMessagesTest, APortAddedWhileFittingRefitsTheViewAScreenDoesNot)
{
    post(MsgId::ProjectClosing);  // a new project: fit on port added
    for (auto [screen, refits] : {std::pair{true, false}, std::pair{false, true}}) {
        // Brings the view to its fitted zoom, which is noted for comparison before the zoom is
        // moved well away from it.
        surface()->updateScrollRange();
        const float fitted = surface()->zoomFactor();
        surface()->setZoomNearest(fitted * 3);
        const float zoomed = surface()->zoomFactor();
        // The zoom goes to the nearest step, not to the exact value asked for. If it landed on the
        // fitted zoom again, the checks below could not tell a refit from no change.
        ASSERT_NE(zoomed, fitted);
        if (screen)
            addMonitor<VScreenItem>(QStringLiteral("screen"), quad(0, 0, 1920, 1080));
        else
            addMonitor<VMonitorItem>(QStringLiteral("port"), quad(0, 0, 1920, 1080));
        // Read before the next updateScrollRange, which refits by itself and would hide whether
        // the panel had done so. The fit is then worked out afresh because the added rect may have
        // changed it.
        const float after = surface()->zoomFactor();
        surface()->updateScrollRange();
        const float refit = surface()->zoomFactor();
        if (refits) {
            EXPECT_EQ(after, refit);
            EXPECT_NE(after, zoomed);
        } else {
            EXPECT_EQ(after, zoomed);
        }
    }
}

// The tip the black-screen button shows when the pointer rests on it (its
// picture has no word on it).
static QString blackTipNow(VToolButton* button)
{
    // The event is sent directly, so the button has handled it before the text is read, whether
    // the tip is set on hover or earlier. Hiding the popup keeps it from staying up into the
    // following checks.
    QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(button, &hover);
    QToolTip::hideText();
    return button->toolTip();
}

TEST_F(ProgramEditMessagesTest, BlackOutputCoversTheSurfaceOnlyWhenEditingIsForbidden)
{
    // Before any black output the tip says a click blacks the output out.
    EXPECT_TRUE(blackTipNow(blackButton()).startsWith(QStringLiteral("黑屏："))) << blackTipNow(blackButton()).toStdString();
    struct Case
    {
        bool realMode;
        bool forbid;
        bool covered;
    };
    // The cover needs both settings: real mode alone or the ban on editing alone leaves the
    // surface open.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        setting("RealMode", c.realMode);
        setting("BlackForbidEdit", c.forbid);
        // The flag tells the direction, true for going black. From begin to end the button already
        // shows the new state but is disabled, so a second switch cannot be asked for meanwhile.
        postFlag(MsgId::BlackSwitchBegin, true);
        EXPECT_TRUE(blackButton()->isChecked());
        EXPECT_FALSE(blackButton()->isEnabled());
        // The state changed without a click (signals blocked): the tip follows it.
        EXPECT_TRUE(blackTipNow(blackButton()).startsWith(QStringLiteral("取消黑屏："))) << blackTipNow(blackButton()).toStdString();
        EXPECT_EQ(!panel->overlayLabel()->isHidden(), c.covered);
        EXPECT_EQ(surface()->isEnabled(), !c.covered);

        postFlag(MsgId::BlackSwitchEnd, true);
        EXPECT_TRUE(blackButton()->isEnabled());
        EXPECT_TRUE(blackButton()->isChecked());
        // The cover is put up at the beginning of the switch and must still be there at its end.
        EXPECT_EQ(!panel->overlayLabel()->isHidden(), c.covered);

        // Leaving black takes the same pair of messages with false, and gives the next case an
        // unchecked button and an uncovered surface to start from.
        postFlag(MsgId::BlackSwitchBegin, false);
        postFlag(MsgId::BlackSwitchEnd, false);
        EXPECT_FALSE(blackButton()->isChecked());
        EXPECT_TRUE(blackTipNow(blackButton()).startsWith(QStringLiteral("黑屏："))) << blackTipNow(blackButton()).toStdString();
        EXPECT_TRUE(blackButton()->isEnabled());
        EXPECT_TRUE(panel->overlayLabel()->isHidden());
        EXPECT_TRUE(surface()->isEnabled());
    }
}

TEST_F(ProgramEditMessagesTest, ChangedSettingsShowTheCoverAndTellTheBus)
{
    BusRecorder bus{MsgId::BlackCoverChanged};
    setting("RealMode", true);
    setting("BlackForbidEdit", true);
    // Here the black state comes from the button itself, with no switch message. The cover must
    // therefore be worked out again when the settings are applied.
    blackButton()->setChecked(true);
    postAny(MsgId::SettingsApplied, QStringList{QStringLiteral("BlackForbidEdit")});
    EXPECT_FALSE(panel->overlayLabel()->isHidden());
    ASSERT_EQ(bus.posts.size(), 1);
    EXPECT_NE(bus.posts[0].data, nullptr);
}

TEST_F(ProgramEditMessagesTest, TheTabletsLayerRequestSelectsAndAsksForTheAction)
{
    BusRecorder bus{MsgId::UiActionTriggered};
    VProgramFileItemBase* item = addItem(MediaType::Video);
    ASSERT_NE(item, nullptr);
    struct Case
    {
        const char* text;
        int action;  // -1: nothing posted
    };
    // The actions do not run in step with the texts: "3" gives 1561 and "4" gives 1560. An unknown
    // text still selects the item but asks for nothing.
    for (const Case& c : {Case{"1", 1558}, Case{"2", 1559}, Case{"3", 1561}, Case{"4", 1560}, Case{"5", -1}}) {
        // Selection and records are both emptied, so a case cannot pass on what the one before it
        // left behind.
        surface()->clearSelection();
        bus.posts.clear();
        VMsgEngine::instance()->postString(MsgId::TabletLayerAdjust, item, c.text, false);
        // The selection is checked before the drain because it must be done within the post; the
        // action is looked for after the drain.
        EXPECT_EQ(panel->currentRect(), item->renderRect()) << c.text;
        EXPECT_TRUE(surface()->isRenderRectSelected(item->renderRect())) << c.text;
        drain();
        if (c.action < 0) {
            EXPECT_TRUE(bus.posts.isEmpty()) << c.text;
        } else {
            ASSERT_EQ(bus.posts.size(), 1) << c.text;
            EXPECT_EQ(bus.posts[0].action, c.action);
        }
    }
    bus.posts.clear();
    post(MsgId::TabletClearCanvas);
    drain();
    ASSERT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(bus.posts[0].action, 1564);
}

TEST_F(ProgramEditMessagesTest, AScreensRectMovesTheScreenOnlyWhileSelected)
{
    VMonitorItem* screen = addMonitor<VScreenItem>(QStringLiteral("screen"), quad(0, 0, 960, 540));
    VRenderRectBase* rect = nullptr;
    for (VRenderRectBase* r : screen->rectsMatching())
        if (surface()->renderRects().contains(r))
            rect = r;
    ASSERT_NE(rect, nullptr);

    // destRect() gives access to the rect's own corners, so this moves the rect without telling
    // the screen. The message that follows is the screen's chance to take the place over, refused
    // while the rect is unselected.
    rect->destRect() = quad(100, 100, 1060, 640);
    postData(MsgId::RenderRectApplied, rect);
    EXPECT_EQ(screen->getInfo().position, quad(0, 0, 960, 540));

    surface()->setRenderRectSelected(rect, true, true);
    // Written again so the second post carries the new place whatever the first one left in the
    // rect.
    rect->destRect() = quad(100, 100, 1060, 640);
    postData(MsgId::RenderRectApplied, rect);
    EXPECT_EQ(screen->getInfo().position, quad(100, 100, 1060, 640));
}

TEST_F(ProgramEditMessagesTest, StackingFromTheProgramMovesTheRect)
{
    VProgramFileItemBase* a = addItem(MediaType::Video);
    VProgramFileItemBase* b = addItem(MediaType::Video);
    VProgramFileItemBase* c = addItem(MediaType::Video);
    ASSERT_TRUE(a && b && c);
    // The program order is a, b, c; the surface order is made different.
    surface()->bringRenderRectToFront(a->renderRect());
    // The three now stand c, b, a from back to front, the reverse of the program's order.
    surface()->sendRenderRectToBack(c->renderRect());
    using Level = std::tuple<VProgramFileItemBase*, int, int>;
    // Each message carries the same two zeros, so the right places cannot come from those numbers;
    // they have to follow from the order of the items in the program.
    postAny(MsgId::FileItemLevelChanged, Level{a, 0, 0});
    postAny(MsgId::FileItemLevelChanged, Level{c, 0, 0});
    postAny(MsgId::FileItemLevelChanged, Level{b, 0, 0});
    EXPECT_LT(surface()->renderRectIndex(a->renderRect()), surface()->renderRectIndex(b->renderRect()));
    EXPECT_EQ(surface()->renderRectIndex(b->renderRect()), surface()->renderRectIndex(a->renderRect()) + 1);
    EXPECT_EQ(surface()->renderRectIndex(c->renderRect()), surface()->renderRects().size() - 1);
}

TEST_F(ProgramEditMessagesTest, TheRegionRectLivesFromProjectReadyToProjectClosing)
{
    // Subscribed before the item is added, so an announcement caused by the adding would show up
    // in the count of two below.
    BusRecorder bus{MsgId::RecordRegionRect, MsgId::FileItemSelected};
    VProgramFileItemBase* item = addItem(MediaType::Video);
    ASSERT_NE(item, nullptr);
    // Whatever its name suggests, this is the message that creates the region rect;
    // ProjectCloseStarted is the one that removes it.
    post(MsgId::ProjectClosing);
    VRenderRectBase* region = panel->regionRect();
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(surface()->renderRects().contains(region));
    // All edit flags but 0x0040 (0xFFFF - 0x0040 = 0xFFBF).
    EXPECT_EQ(surface()->editFlags(region), 0xFFBF);
    EXPECT_EQ(region->owner(), panel.get());
    // Hidden and out of reach of the mouse until the video-production page shows it.
    EXPECT_FALSE(surface()->isRenderRectShown(region));
    EXPECT_TRUE(surface()->isRenderRectFrozen(region));
    ASSERT_EQ(bus.posts.size(), 2);
    EXPECT_EQ(bus.posts[0].id, int(MsgId::RecordRegionRect));
    EXPECT_EQ(bus.posts[1].id, int(MsgId::FileItemSelected));

    // A second ready project keeps the one region rect.
    postAny(MsgId::ProjectOpened, true);
    EXPECT_EQ(panel->regionRect(), region);

    // Editing the region swaps what the mouse can reach: the region is thawed while the file items
    // are frozen and lose their frames. Ending it swaps them back.
    postAny(MsgId::RecordRegionEditing, true);
    EXPECT_FALSE(surface()->isRenderRectFrozen(region));
    EXPECT_TRUE(surface()->isRenderRectFrozen(item->renderRect()));
    EXPECT_FALSE(item->renderRect()->isFrameEnabled());

    // Selected from code, which the freeze does not prevent, so that ending the region's editing
    // has a selection to clear.
    surface()->setRenderRectSelected(item->renderRect(), true, true);
    postAny(MsgId::RecordRegionEditing, false);
    EXPECT_TRUE(surface()->isRenderRectFrozen(region));
    EXPECT_FALSE(surface()->isRenderRectFrozen(item->renderRect()));
    EXPECT_EQ(surface()->selectedCount(), 0);

    postAny(MsgId::RecordRegionShown, false);
    EXPECT_FALSE(surface()->isRenderRectShown(region));
    EXPECT_TRUE(surface()->isRenderRectFrozen(region));
    postAny(MsgId::RecordRegionShown, true);
    EXPECT_TRUE(surface()->isRenderRectShown(region));

    postData(MsgId::ProjectCloseStarted, nullptr);
    // From here on the pointer serves only as an address to look up in the lists. The rect has
    // left the manager, so nothing may be called on it.
    EXPECT_EQ(panel->regionRect(), nullptr);
    EXPECT_FALSE(surface()->renderRects().contains(region));
    EXPECT_FALSE(VRenderRectManager::instance()->contains(region));
}

TEST_F(ProgramEditMessagesTest, ProjectClosedBlocksTheSurfaceUntilTheNextProject)
{
    // Selecting is switched on first, so that finding it off after the next message proves
    // something.
    post(MsgId::PreplanSwitchRefused);
    postData(MsgId::ProjectLoadFinished, nullptr);
    EXPECT_FALSE(panel->selectAddedItems());
    EXPECT_EQ(panel->currentRect(), nullptr);
    EXPECT_TRUE(surface()->signalsBlocked());
    // Opening a project undoes both effects: the surface's signals flow again and selecting of
    // added items is back on without a further message.
    postAny(MsgId::ProjectOpened, true);
    EXPECT_FALSE(surface()->signalsBlocked());
    EXPECT_TRUE(panel->selectAddedItems());
}

TEST_F(ProgramEditMessagesTest, ASwitchFromTheHostInBlackRealTimeLeavesBlackFirst)
{
    setting("RealMode", true);
    setting("RT_BlackOutput", true);
    using Switch = std::tuple<bool, bool, QString>;
    // This case makes no preplan, so the check rests on the black setting alone and not on any
    // switch being carried out.
    postAny(MsgId::PreplanSwitchFromHost, Switch{false, true, QStringLiteral("no-such-preplan")});
    drain();
    EXPECT_FALSE(VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput")));
}

TEST_F(ProgramEditMessagesTest, AReplacingItemTakesTheReplacedRectsPlaceAndSelection)
{
    VProgramFileItemBase* old = addItem(MediaType::Video);
    VProgramFileItemBase* other = addItem(MediaType::Video);
    ASSERT_TRUE(old && other);
    surface()->setRenderRectSelected(old->renderRect(), true, true);
    // Noted before the new item arrives, as this is the place that item has to end up in.
    const int index = surface()->renderRectIndex(old->renderRect());

    postData(MsgId::ReplaceBegin, old);
    postAny(MsgId::PreplanPreOpen, {nullptr, false});  // the new item is not selected on arrival
    VProgramFileItemBase* replacing = addItem(MediaType::Video);
    ASSERT_NE(replacing, nullptr);
    // Had the new item arrived at this very index, the last check would pass without any move.
    ASSERT_NE(surface()->renderRectIndex(replacing->renderRect()), index);
    // The mode must be stored before ReplaceEnd, since the state expected of the old rect is that
    // of pre-edit mode.
    setting("RealMode", false);
    // This message names just the new item; the old one was named by ReplaceBegin, so the panel
    // has to remember it in between.
    postData(MsgId::ReplaceEnd, replacing);

    EXPECT_FALSE(old->renderRect()->isEnabled());  // pre-edit mode
    EXPECT_FALSE(surface()->isRenderRectSelected(old->renderRect()));
    EXPECT_TRUE(surface()->isRenderRectSelected(replacing->renderRect()));
    EXPECT_EQ(panel->currentRect(), replacing->renderRect());
    EXPECT_EQ(surface()->renderRectIndex(replacing->renderRect()), index);
}

// The operator clicks on the surface's render area as the window system
// delivers it: with the record-region rect in place (made when the project is
// ready) a click beside a clip leaves nothing selected, and a click on the clip
// selects it, makes it current and announces its file item.
TEST_F(ProgramEditMessagesTest, AClickOnAClipSelectsItWithTheRegionRectInPlace)
{
    VProgramFileItemBase* item = addItem(MediaType::Video, 0, {400, 300, 1040, 300, 400, 660, 1040, 660}, true);
    ASSERT_NE(item, nullptr);
    VRenderRectBase* clip = item->renderRect();
    ASSERT_NE(clip, nullptr);
    post(MsgId::ProjectClosing);
    ASSERT_NE(panel->regionRect(), nullptr);
    drain();

    QWidget* area = surface()->renderArea();
    const PointRect onArea = surface()->mapRectToSurface(clip->destRect());
    // The middle of two opposite corners. On the canvas that is (720, 480) for this clip of 640 x
    // 360.
    const QPoint onClip((onArea.ltx + onArea.rbx) / 2, (onArea.lty + onArea.rby) / 2);
    // Half of the clip's top-left corner lies to the left of and above it: a corner at (200, 150)
    // gives (100, 75).
    const QPoint beside(int(onArea.ltx) / 2, int(onArea.lty) / 2);
    ASSERT_TRUE(area->rect().contains(onClip));
    // Makes sure the point really is left of the clip's edge at 400. The point is first taken from
    // the render area to the surface, whose coordinates mapToCanvas expects.
    ASSERT_LT(surface()->mapToCanvas(area->mapTo(surface(), beside)).x(), 400);
    auto click = [&](const QPoint& p) {
        // Press and release go to the render area, not to the panel or the surface, so the click
        // takes the way a real one does. The drain then delivers what it queued.
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, p);
        drain();
    };

    BusRecorder bus{MsgId::FileItemSelected};
    click(beside);
    EXPECT_EQ(surface()->selectedCount(), 0);
    EXPECT_EQ(surface()->currentRenderRect(), nullptr);

    // Drops whatever the click beside the clip announced, so the single post expected below
    // belongs to the click on the clip.
    bus.posts.clear();
    click(onClip);
    EXPECT_TRUE(surface()->isRenderRectSelected(clip));
    EXPECT_EQ(surface()->selectedRenderRects(), QList<VRenderRectBase*>{clip});
    EXPECT_EQ(surface()->currentRenderRect(), clip);
    EXPECT_EQ(panel->currentRect(), clip);
    ASSERT_EQ(bus.posts.size(), 1);
    EXPECT_EQ(bus.posts[0].data, static_cast<void*>(item));
}
