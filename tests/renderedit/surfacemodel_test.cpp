// The surface's model: rects joining and leaving, stacking order, edit flags,
// freezing, selection, the current rect and the bus messages it follows.
#include "surfacefixture.h"

#include "core/msgids.h"

#include <QCursor>
#include <QSignalSpy>

using namespace renderedittest;

namespace {

// Callers take this count before and after a step and compare the two, so subscribers that were
// already there do not disturb the result.
int receivers(int id)
{
    return VMsgEngine::instance()->receiverCount(id);
}

}  // namespace

// SetUp has already built, sized and filled the surface, so this test only reads what was left
// behind. The recording engine is a fixture member declared before the surface and therefore
// exists in time to log its construction.
TEST_F(SurfaceTest, ConstructionMakesTargetGuidesAndBandWithTheirStyles)
{
    ASSERT_NE(surface->renderTarget(), nullptr);
    // Recorded calls are plain text that refers to objects by name, so the expected strings are
    // built from the target's name and match calls on this target only.
    const QString target = engine.nameOf(surface->renderTarget());
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("targetSetBackColor(%1,b0b0b)").arg(target))) << engine.calls.join('\n').toStdString();
    EXPECT_EQ(engine.callsStartingWith(QStringLiteral("targetBindWindow(%1,").arg(target)).size(), 1);
    // Four guides and the band: five frames, with the two styles, all owned by the surface.
    EXPECT_EQ(engine.callsStartingWith("frameSetStyle").size(), 5);
    // Six rects against five styled frames: the view rect is owned and counted like the helpers
    // but sets no frame style.
    EXPECT_EQ(surface->rectCount(), 6);  // the view rect too
    EXPECT_EQ(surface->zoomLevels.size(), 3);
    EXPECT_TRUE(surface->renderRects().isEmpty()) << "helper rects are owned, not on the surface";
    // They are no file items' rects: preplans and outputs that collect those never see them.
    for (int kind : {1, 2})
        EXPECT_TRUE(VRenderRectManager::instance()->renderRectsOfKind(kind).isEmpty()) << kind;
}

// The list runs from back to front: index 0 is the bottom of the stack and the last entry the top.
// Roles are fixed when a rect first joins, while edit flags can be replaced by joining again.
TEST_F(SurfaceTest, AddInsertRemoveAndOrder)
{
    VRenderRectBase* a = makeRect(axisRect(0, 0, 100, 100));
    VRenderRectBase* b = makeRect(axisRect(200, 0, 300, 100));
    VRenderRectBase* c = makeRect(axisRect(400, 0, 500, 100));

    EXPECT_TRUE(surface->addRenderRect(a, 7, 0xFFFF, false));
    EXPECT_TRUE(surface->addRenderRect(b, 8, 0xFFFF, false));
    // Index 0 puts the rect below the two already there, which gives c, a, b.
    EXPECT_TRUE(surface->insertRenderRect(c, 9, 0xFEFF, 0));
    EXPECT_EQ(surface->renderRects(), (QList<VRenderRectBase*>{c, a, b}));
    EXPECT_EQ(surface->renderRectRole(c), 9);
    EXPECT_EQ(surface->editFlags(c), 0xFEFF);

    // Adding twice only replaces the flags; inserting twice changes nothing but the flags.
    EXPECT_TRUE(surface->addRenderRect(a, 99, 0x00FF, false));
    // The second add passed role 99, but the role from the first add stands.
    EXPECT_EQ(surface->renderRectRole(a), 7);
    EXPECT_EQ(surface->editFlags(a), 0x00FF);
    EXPECT_TRUE(surface->insertRenderRect(a, 98, 0xFFFF, 2));
    // The repeated insert asked for index 2 and role 98. The rect keeps its place between c and b,
    // so inserting is no way to move a rect that is already on the surface.
    EXPECT_EQ(surface->renderRectIndex(a), 1);
    EXPECT_EQ(surface->editFlags(a), 0xFFFF);

    // Ownerless rects are adopted once and stay adopted after removal.
    EXPECT_EQ(surface->rectsMatching().count(a), 1);

    surface->bringRenderRectToFront(c);
    EXPECT_EQ(surface->renderRects(), (QList<VRenderRectBase*>{a, b, c}));
    surface->sendRenderRectToBack(b);
    EXPECT_EQ(surface->renderRects(), (QList<VRenderRectBase*>{b, a, c}));
    // Three rects leave 0 to 2 as valid positions. The index is not clamped to the top, so the
    // order stays b, a, c.
    surface->moveRenderRect(a, 5);  // out of range: nothing
    EXPECT_EQ(surface->renderRectIndex(a), 1);

    EXPECT_FALSE(surface->removeRenderRect(nullptr));
    // The answer tells a null pointer from a real rect, not whether anything was removed: null
    // gives false, while a first and a repeated removal both give true.
    EXPECT_TRUE(surface->removeRenderRect(a));
    EXPECT_TRUE(surface->removeRenderRect(a)) << "an absent rect still answers true";
    EXPECT_EQ(surface->renderRectIndex(a), -1);
    // Being on the surface and being held by it are separate: the rect has left the stacking order
    // but is still found among the surface's rects.
    EXPECT_TRUE(surface->rectsMatching().contains(a));
    EXPECT_EQ(surface->renderRects(), (QList<VRenderRectBase*>{b, c}));
}

// The stranger is a live rect of the manager that never joined this surface, so each getter has to
// cope with a rect it has no entry for.
TEST_F(SurfaceTest, GettersOfAbsentRectsAnswerTheirDefaults)
{
    VRenderRectBase* stranger = makeRect(axisRect(0, 0, 10, 10));
    // The two flag getters disagree on purpose for an absent rect: editFlags gives 0xFFFF, yet
    // hasEditFlag denies every mask tried below. A caller cannot replace one with the other
    // without first knowing that the rect is on the surface.
    EXPECT_EQ(surface->editFlags(stranger), 0xFFFF);
    for (int mask : {1, 32, 64, 256, 0xFFFF})
        EXPECT_FALSE(surface->hasEditFlag(stranger, mask)) << mask;
    EXPECT_EQ(surface->renderRectRole(stranger), 0);
    EXPECT_EQ(surface->renderRectRole(nullptr), 0);
    EXPECT_FALSE(surface->isRenderRectSelected(stranger));
    EXPECT_FALSE(surface->isRenderRectFrozen(stranger));
    EXPECT_FALSE(surface->isRenderRectShown(stranger));
    EXPECT_EQ(surface->renderRectIndex(stranger), -1);
    // Selecting a rect that has not joined leaves no trace, so the selection cannot come to hold
    // strangers.
    surface->setRenderRectSelected(stranger, true);
    EXPECT_TRUE(surface->selectedRenderRects().isEmpty());
}

TEST_F(SurfaceTest, BusSubscriptionsPerWayOfJoining)
{
    VRenderRectBase* added = makeRect(axisRect(0, 0, 100, 100));
    VRenderRectBase* inserted = makeRect(axisRect(200, 0, 300, 100));
    // Both counts are taken after the rects are made and before either joins, so the differences
    // below come from joining alone.
    const int before1452 = receivers(MsgId::RenderRectEnabledChanged);
    const int before1453 = receivers(MsgId::RenderRectFrameVisibility);
    surface->insertRenderRect(inserted, 0, 0xFFFF, 0);
    EXPECT_EQ(receivers(MsgId::RenderRectEnabledChanged), before1452) << "inserted rects do not follow 1452";
    EXPECT_EQ(receivers(MsgId::RenderRectFrameVisibility), before1453);
    // Adding, unlike inserting, brings exactly one more receiver for each of the two messages.
    surface->addRenderRect(added, 0, 0xFFFF, false);
    EXPECT_EQ(receivers(MsgId::RenderRectEnabledChanged), before1452 + 1);
    EXPECT_EQ(receivers(MsgId::RenderRectFrameVisibility), before1453 + 1);

    // Destroying a rect (bus 1272) takes it off the surface.
    VRenderRectManager::instance()->destroyRenderRect(added);
    EXPECT_EQ(surface->renderRects(), QList<VRenderRectBase*>{inserted});
    EXPECT_FALSE(surface->rectsMatching().contains(added)) << "a destroyed rect is not kept for later";
    // The subscription goes with the rect: the count is back where it was before the add.
    EXPECT_EQ(receivers(MsgId::RenderRectEnabledChanged), before1452);
}

TEST_F(SurfaceTest, EditFlagsDriveHandlesAndSnapping)
{
    VRenderRectBase* r = makeRect(axisRect(0, 0, 100, 100));
    // Each case clears bits from 0xFFFF. Without 64 (0xFFBF) the handle bits fall from 3 to 1, and
    // without 256 (0xFEFF) the rect leaves the collision detector. With 0x0001 both are gone, so
    // no handles and no snapping remain.
    struct Case
    {
        int flags;
        int handleBits;
        bool snaps;
    } cases[] = {
        {0xFFFF, 3, true},
        {0xFFBF, 1, true},   // everything but rotation
        {0xFEFF, 3, false},  // no snapping
        {0x0001, 0, false},
    };
    surface->addRenderRect(r, 0, 0xFFFF, false);
    // One rect goes through all the cases in turn, so the flags must also take effect on a rect
    // that already joined. Between the second and third case it has to drop out of the detector.
    for (const Case& c : cases) {
        surface->setRenderRectFlags(r, c.flags);
        EXPECT_EQ(surface->editFlags(r), c.flags);
        EXPECT_EQ(r->frameStyle().handleFlags, c.handleBits) << std::hex << c.flags;
        EXPECT_EQ(surface->collisionDetector()->hasRect(int(r->number())), c.snaps) << std::hex << c.flags;
        EXPECT_TRUE(surface->hasEditFlag(r, c.flags | 1) || c.flags == 0);
    }
}

TEST_F(SurfaceTest, SelectionKeepsOrderAndOnlyDeselects)
{
    VRenderRectBase* a = makeRect(axisRect(0, 0, 100, 100));
    VRenderRectBase* b = makeRect(axisRect(200, 0, 300, 100));
    VRenderRectBase* c = makeRect(axisRect(400, 0, 500, 100));
    for (VRenderRectBase* r : {a, b, c})
        surface->addRenderRect(r, 0, 0xFFFF, true);
    // The spy starts after the rects have joined, so it counts selection changes made by the test
    // and nothing from the adding.
    QSignalSpy selectSpy(surface.get(), &VRenderEditWidget::renderRectSelectStateChangedSignal);

    surface->setRenderRectSelected(c, true);
    surface->setRenderRectSelected(a, true);
    surface->setRenderRectSelected(a, true);  // no change, no signal
    EXPECT_EQ(selectSpy.count(), 2);
    // The order is that of selecting, not of stacking: c was selected first and comes first,
    // although it lies on top of a.
    EXPECT_EQ(surface->selectedRenderRects(), (QList<VRenderRectBase*>{c, a}));
    EXPECT_EQ(a->frameStyle().outlineWidth, 3) << "a selected frame is drawn 3 pixels wide";
    EXPECT_EQ(b->frameStyle().outlineWidth, 1);
    surface->setRenderRectSelected(a, true, true);  // forced: no signal either
    EXPECT_EQ(selectSpy.count(), 2);

    // Rects of the list that are not selected stay unselected.
    surface->setSelectedRenderRects({a, b});
    EXPECT_EQ(surface->selectedRenderRects(), QList<VRenderRectBase*>{a});
    EXPECT_FALSE(surface->isRenderRectSelected(b));

    surface->toggleRenderRectSelected(b);
    surface->toggleRenderRectSelected(a);
    EXPECT_EQ(surface->selectedRenderRects(), QList<VRenderRectBase*>{b});
    // The predicate narrows the count to selected rects it accepts. Only b is selected and it
    // accepts only a, hence 0.
    EXPECT_EQ(surface->selectedCount([&](VRenderRectBase* r) { return r == a; }), 0);
    EXPECT_EQ(surface->firstSelectedRenderRect(), b);

    surface->clearSelection();
    EXPECT_EQ(surface->selectedCount(), 0);
    EXPECT_EQ(surface->firstSelectedRenderRect(), nullptr);
}

// The highlight shown here needs three things together: the rect is current, selected and not
// locked. The signal counts are running totals, so a step added in between shifts all the later
// ones.
TEST_F(SurfaceTest, CurrentRectHighlightAndClearing)
{
    VRenderRectBase* a = makeRect(axisRect(0, 0, 100, 100));
    VRenderRectBase* b = makeRect(axisRect(200, 0, 300, 100));
    for (VRenderRectBase* r : {a, b})
        surface->addRenderRect(r, 0, 0xFFFF, true);
    QSignalSpy currentSpy(surface.get(), &VRenderEditWidget::currentRenderRectChanged);

    surface->setCurrentRenderRect(a);  // not selected: no highlight
    EXPECT_FALSE(a->isFrameEnabled());
    surface->setRenderRectSelected(a, true);
    // Selecting a rect that is already current is followed by setting it current again, which
    // brings up the highlight without counting as a change.
    surface->setCurrentRenderRect(a);  // same rect: highlight re-evaluated, no signal
    EXPECT_TRUE(a->isFrameEnabled());
    EXPECT_EQ(currentSpy.count(), 1);

    b->setLocked(true, false);
    surface->setRenderRectSelected(b, true);
    surface->setCurrentRenderRect(b);
    EXPECT_FALSE(a->isFrameEnabled()) << "the old current rect loses its highlight";
    EXPECT_FALSE(b->isFrameEnabled()) << "a locked rect is not highlighted";
    EXPECT_EQ(currentSpy.count(), 2);

    // Hiding another rect leaves the current rect; hiding the current one clears it.
    surface->setRenderRectVisible(a, false);
    EXPECT_EQ(surface->currentRenderRect(), b);
    surface->setRenderRectVisible(b, false);
    EXPECT_EQ(surface->currentRenderRect(), nullptr);
    ASSERT_EQ(currentSpy.count(), 3);
    // Clearing is announced like any other change, with a null rect as the argument, so slots must
    // be ready for null.
    EXPECT_EQ(currentSpy.last().at(0).value<VRenderRectBase*>(), nullptr);
    EXPECT_FALSE(surface->isRenderRectShown(b));
    EXPECT_FALSE(b->isFrameVisible());

    // Removing the current rect clears it too.
    surface->setRenderRectVisible(a, true);
    surface->setCurrentRenderRect(a);
    surface->removeRenderRect(a);
    EXPECT_EQ(surface->currentRenderRect(), nullptr);
    // Two more than the three before: one for making a current again and one for the clearing
    // caused by its removal.
    EXPECT_EQ(currentSpy.count(), 5);
}

TEST_F(SurfaceTest, FreezingDeselectsAndThawingSelects)
{
    VRenderRectBase* a = makeRect(axisRect(0, 0, 100, 100));
    VRenderRectBase* b = makeRect(axisRect(200, 0, 300, 100));
    for (VRenderRectBase* r : {a, b})
        surface->addRenderRect(r, 0, 0xFFFF, true);
    surface->setRenderRectSelected(a, true);
    surface->setCurrentRenderRect(a);

    // One call has three effects: the rect is marked frozen, leaves the selection and stops being
    // the current rect.
    surface->setRenderRectFrozen(a, true);
    EXPECT_TRUE(surface->isRenderRectFrozen(a));
    EXPECT_FALSE(surface->isRenderRectSelected(a));
    EXPECT_EQ(surface->currentRenderRect(), nullptr);

    // This rect was never frozen or selected, yet the call still selects it. Passing false is
    // therefore not a no-op on a rect that is already thawed.
    surface->setRenderRectFrozen(b, false);
    EXPECT_TRUE(surface->isRenderRectSelected(b));
    EXPECT_TRUE(b->isFrameEnabled()) << "thawing a rect that is not current highlights it";
    EXPECT_FALSE(surface->isRenderRectFrozen(nullptr));
}

TEST_F(SurfaceTest, DetectorMaskFollowsAngleWhenShown)
{
    // A rect lying against the right edge of the shown rect catches that edge
    // only while the shown rect offers its edges (mask 255, not 1).
    VRenderRectBase* probe = makeRect(axisRect(303, 100, 403, 200));
    surface->addRenderRect(probe, 0, 0xFFFF, false);
    // Edges are offered at 0 and 180 degrees but not at 90, so being parallel to the axes is not
    // enough.
    struct Case
    {
        float angle;
        bool edges;
    } cases[] = {{0, true}, {90, false}, {180, true}, {30, false}};
    for (const Case& c : cases) {
        VRenderRectBase* r = makeRect(axisRect(100, 100, 300, 200));
        surface->addRenderRect(r, 0, 0xFFFF, false);
        r->setRotation(c.angle, false);
        // The corners are written back through the reference after the rotation, so the cases
        // differ in angle only. The next call then hands the detector this outline.
        r->destRect() = axisRect(100, 100, 300, 200);  // the outline the detector sees stays put
        surface->updateCollisionShape(r, 0);
        // Hiding first takes the rect out of the probe's collisions. Showing it again is the step
        // under test, where the angle decides whether its edges count.
        surface->setRenderRectVisible(r, false);
        EXPECT_TRUE(surface->collisionDetector()->collisions(int(probe->number()), 255).isEmpty()) << c.angle;
        surface->setRenderRectVisible(r, true);
        EXPECT_EQ(!surface->collisionDetector()->collisions(int(probe->number()), 255).isEmpty(), c.edges)
            << c.angle;
        // Were it left in place, a rect from an earlier case with edges would still meet the probe
        // and spoil the next case's empty check.
        surface->removeRenderRect(r);
    }
}

// The name is read back from the rect itself, which shows when the surface passes it on: while the
// title is visible it arrives, after the title is hidden it does not.
TEST_F(SurfaceTest, TitleAndName)
{
    VRenderRectBase* r = makeRect(axisRect(0, 0, 100, 100));
    surface->addRenderRect(r, 0, 0xFFFF, true);
    surface->setRenderRectName(r, QStringLiteral("first"));
    EXPECT_EQ(r->name(), QStringLiteral("first"));
    surface->setRenderRectTitleVisible(r, false);
    surface->setRenderRectName(r, QStringLiteral("second"));
    EXPECT_EQ(r->name(), QStringLiteral("first")) << "a hidden title keeps the old name";
}

TEST_F(SurfaceTest, HitTestsPreferTopRectsAndSurfaceSpace)
{
    // At the surface's zoom (1920 wide canvas at 0.4948) surface points map to canvas points.
    surface->setScrollPos(0, 0);
    VRenderRectBase* low = makeRect(axisRect(0, 0, 800, 800));
    VRenderRectBase* high = makeRect(axisRect(100, 100, 400, 400));
    VRenderRectBase* off = makeRect(axisRect(100, 100, 400, 400));
    surface->addRenderRect(low, 0, 0xFFFF, true);
    surface->addRenderRect(high, 0, 0xFFFF, true);
    surface->addRenderRect(off, 0, 0xFFFF, true);
    surface->setRenderRectVisible(off, false);

    // All four corners are the same point, so mapping the quad maps a single position: canvas 200
    // times 0.4948 is about 99 on the surface.
    const PointRect onSurface = surface->mapRectToSurface(axisRect(200, 200, 200, 200));
    const QPointF inBoth(onSurface.ltx, onSurface.lty);
    EXPECT_EQ(surface->renderRectAt(inBoth), high) << "the top-most enabled rect";
    // The list runs from the top down and includes the hidden rect, which the single-rect lookup
    // above passes over.
    EXPECT_EQ(surface->renderRectsAt(inBoth), (QList<VRenderRectBase*>{off, high, low}));
    // The predicate turns down the top candidate, and the search goes on to the next rect below
    // instead of giving up.
    EXPECT_EQ(surface->renderRectAt(inBoth, [&](VRenderRectBase* r) { return r != high; }), low);

    // A rect placed in surface space wins over canvas rects under the same point.
    VRenderRectBase* marker = makeRect(axisRect(0, 0, 10, 10));
    // The last argument, false, places the rect in surface space, so its 10 by 10 area does not
    // scale with the zoom.
    surface->addRenderRect(marker, 0, 0xFFFF, true, false);
    // At the back of the stack the marker would lose to the large canvas rect by order alone, so
    // its hit below comes from being in surface space.
    surface->sendRenderRectToBack(marker);
    EXPECT_TRUE(marker->isSurfaceSpace());
    const PointRect markerOnSurface = surface->mapRectToSurface(axisRect(5, 5, 5, 5));
    EXPECT_EQ(surface->renderRectAt(QPointF(markerOnSurface.ltx, markerOnSurface.lty)), marker);

    // At this zoom the point is about (1819, 1172) on the canvas, beyond the 800 where the largest
    // rect ends, and it is outside the marker too.
    EXPECT_EQ(surface->renderRectAt(QPointF(900, 580)), nullptr);
}

TEST_F(SurfaceTest, ProjectClosedEmptiesTheSurface)
{
    VRenderRectBase* a = makeRect(axisRect(0, 0, 100, 100));
    surface->addRenderRect(a, 0, 0xFFFF, true);
    surface->setRenderRectSelected(a, true);
    surface->setCurrentRenderRect(a);
    // The results are checked straight after this call without draining the event queue, so the
    // surface must have handled the message by the time it returns.
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_TRUE(surface->renderRects().isEmpty());
    EXPECT_EQ(surface->currentRenderRect(), nullptr);
    EXPECT_TRUE(surface->selectedRenderRects().isEmpty());
    EXPECT_EQ(surface->renderRectAt(QPointF(10, 10)), nullptr);
    // The rect itself is still alive and its number can be read: emptying the surface takes rects
    // off it without destroying this one.
    EXPECT_FALSE(surface->collisionDetector()->hasRect(int(a->number())));
}

TEST_F(SurfaceTest, DestructionDestroysOwnedAndAdoptedRects)
{
    VRenderRectBase* adopted = makeRect(axisRect(0, 0, 100, 100));
    // The surface will destroy this rect, so it leaves the fixture's list; otherwise TearDown
    // would hand the manager a pointer to a rect that is gone.
    made.removeAll(adopted);
    surface->addRenderRect(adopted, 0, 0xFFFF, true);
    const int before = VRenderRectManager::instance()->count();
    // Destroying the surface here is the step under test. TearDown resets the pointer again, which
    // does nothing once it is null.
    surface.reset();
    EXPECT_FALSE(VRenderRectManager::instance()->contains(adopted));
    EXPECT_EQ(VRenderRectManager::instance()->count(), before - 7) << "view, four guides, band and the adopted rect";
    EXPECT_EQ(engine.callsStartingWith("removeRenderTarget").size(), 1);
}

TEST_F(SurfaceTest, CursorTests)
{
    surface->setScrollPos(0, 0);
    VRenderRectBase* r = makeRect(axisRect(100, 100, 400, 400));
    surface->addRenderRect(r, 0, 0xFFFF, true);
    const PointRect onSurface = surface->mapRectToSurface(axisRect(200, 200, 200, 200));
    // At about 0.4948 the rect covers roughly 49 to 198 on the surface, so the first point, near
    // 99, is inside it. Point 20 is canvas 40, on the canvas but left of and above the rect, and
    // 980 is canvas 1981, past the width of 1920.
    struct Case
    {
        QPoint at;
        bool overRect;
        bool inCanvas;
    } cases[] = {
        {QPoint(int(onSurface.ltx), int(onSurface.lty)), true, true},
        {QPoint(20, 20), false, true},
        {QPoint(980, 20), false, false},  // right of the canvas at this zoom
    };
    for (const Case& c : cases) {
        QCursor::setPos(surface->mapToGlobal(c.at));
        // A cursor move goes through the window system and may come late or not at all. The test
        // waits until the position reads back as asked, and a skip here ends the whole test,
        // including the null check after the loop.
        if (!QTest::qWaitFor([&] { return surface->mapFromGlobal(QCursor::pos()) == c.at; }, 2000))
            GTEST_SKIP() << "the window system does not move the cursor";
        EXPECT_EQ(surface->isCursorOverRenderRect(r), c.overRect) << c.at.x();
        EXPECT_EQ(surface->renderRectAtCursor() == r, c.overRect) << c.at.x();
        EXPECT_EQ(surface->isCursorInCanvas(), c.inCanvas) << c.at.x();
    }
    EXPECT_FALSE(surface->isCursorOverRenderRect(nullptr));
}
