// The windows of processor programs as the stand-in processor receives them:
// placing, moving, re-levelling and removing items, the effects and states
// that shape a window, file replacements and output switches, notices about
// items that are gone, and a program saved and loaded again.
#include "tests/display/processor/programs/processorfixture.h"

#include "commands/programfileeffectcommands.h"
#include "commands/programfilereplace.h"
#include "display/monitormanager.h"
#include "media/filemediaitem.h"
#include "model/programlayeritem.h"

#include <functional>

using namespace processortest;

namespace {

// Runs the command's redo directly, so the new rect is applied before the function returns.
void move(VProgramFileItemBase* item, const PointRect& where)
{
    CmdImpl::ProgramFile::ChangeRenderRect change({{item->guid(), where, 0.0f}});
    change.redo();
}

// Changes one parameter of the item's effect as the effect panel does.
void setEffect(VProgramFileItemBase* item, int id, const QString& name, float value, bool on)
{
    EffectParams params;
    // An effect the item already has keeps its other values, and the catalogue's defaults are used
    // only when it has none. That is why setting "up" after "left" leaves both margins in force.
    if (!item->findEffectInstance(id, params))
        params = getEffectParams(id);
    setEffectParamValue(params, name, value);
    CmdImpl::ProgramFile::ModifyEffect(item->guid(), id, params, QVariant()).redo();
    CmdImpl::ProgramFile::EnableEffect(item->guid(), id, on ? 1 : 0).redo();
}

}  // namespace

// Follows two items through the output group. windowsArrive compares the whole list, order
// included, so each step also shows that no extra window is left behind.
TEST_F(ProcessorPrograms, PlacedItemsSendTheirWindowsAndFollowMovesLevelsAndRemoval)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->canvas(), nullptr);
    EXPECT_EQ(program->canvas()->name(), kOutputCanvasR6Name);
    VMediaItemBase* first = input(1, 0);
    VMediaItemBase* second = input(0, 1);
    ASSERT_TRUE(first && second);

    VProgramFileItemBase* a = place(first, program->layerAt(0), axisRect(100, 200, 740, 560));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(windowsArrive(0, {window(100, 200, 740, 560, 1, 0, 0)}));

    VProgramFileItemBase* b = place(second, program->layerAt(0), axisRect(0, 0, 320, 180));
    ASSERT_NE(b, nullptr);
    move(a, axisRect(300, 400, 940, 760));
    // The windows stand in the order they were added, and the layer number alone says which lies
    // on top. Moving the first item leaves it at layer 0 and the second at 1.
    ASSERT_TRUE(windowsArrive(0, {window(300, 400, 940, 760, 1, 0, 0), window(0, 0, 320, 180, 0, 1, 1)}));
    // Only the output group is the output program's.
    EXPECT_TRUE(sentWindows(1).empty());

    // The second item goes below the first: the windows swap their layers.
    CmdImpl::ProgramFile::SetRenderLevel(b->guid(), 0).redo();
    // The list order stays the same after the re-levelling; only the layer numbers change places.
    ASSERT_TRUE(windowsArrive(0, {window(300, 400, 940, 760, 1, 0, 1), window(0, 0, 320, 180, 0, 1, 0)}));

    // Removing the lower item takes its window out and moves the other down.
    CmdImpl::ProgramFile::Remove(b->guid()).redo();
    ASSERT_TRUE(windowsArrive(0, {window(300, 400, 940, 760, 1, 0, 0)}));
    CmdImpl::ProgramFile::Remove(a->guid()).redo();
    ASSERT_TRUE(windowsArrive(0, {}));
}

TEST_F(ProcessorPrograms, PreEditProgramsUseTheSecondGroupAndPlainProgramsSendNothing)
{
    const struct {
        int useFlag;
        QString canvas;
        bool processor;
        // The group whose windows are checked. -1 stands in the plain program's row, which leaves
        // the loop before the group is used.
        int group;
    } cases[] = {{4, kOutputCanvasR6Name, true, 0}, {8, kEditCanvasR6Name, true, 1}, {1, kOutputCanvasName, false, -1}};
    VMediaItemBase* media = input(1, 1);
    ASSERT_NE(media, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useFlag);
        VProgramItem* program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), c.useFlag, "Kind",
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        ASSERT_NE(program, nullptr);
        // The cast gives null for a program that is not a processor program, which is how the
        // plain row is told apart.
        auto* r6 = qobject_cast<R6ProgramItem*>(program);
        EXPECT_EQ(r6 != nullptr, c.processor);
        const VCanvasItem* canvas = program->canvas();
        if (!c.processor) {
            // The main output canvas is made by the play page, which this process has not.
            EXPECT_TRUE(!canvas || canvas->name() == c.canvas);
            continue;
        }
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->name(), c.canvas);
        EXPECT_EQ(r6->processorScreen(), c.group);
        VProgramFileItemBase* item = place(media, program->layerAt(0), axisRect(10, 20, 110, 220));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(windowsArrive(c.group, {window(10, 20, 110, 220, 1, 1, 0)}));
        // Empties the group again, so that the row shows both the arrival and the removal of its
        // window.
        CmdImpl::ProgramFile::Remove(item->guid()).redo();
        EXPECT_TRUE(windowsArrive(c.group, {}));
    }
}

// The rows build on each other: all act on the same item, and each expected window is the result
// of every change so far. Their order therefore matters, for example the crop has to be off again
// before the opacity rows.
TEST_F(ProcessorPrograms, EffectsAndTheLostSignalStateShapeTheWindow)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VMediaItemBase* media = input(0, 0);
    ASSERT_NE(media, nullptr);
    VProgramFileItemBase* item = place(media, program->layerAt(0), axisRect(0, 0, 1920, 1080));
    ASSERT_NE(item, nullptr);
    // Fixes the size that the crop fractions refer to: 0.1 of 1920 gives 192 and 0.25 of 1080
    // gives 270.
    item->setSize(1920, 1080);
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 1920, 1080, 0, 0, 0)}));

    const struct {
        const char* what;
        std::function<void()> change;
        // Opacity travels in the window's tag, scaled to 255: 0.2 gives 51, and 0.5 gives 127 from
        // 127.5. Full opacity gives 255, the same as no opacity effect. A lost signal sets the
        // flag and leaves the tag at 255.
        R6Window expected;
    } cases[] = {
        {"crop left 0.1 of 1920", [&] { setEffect(item, 26, "left", 0.1f, true); },
         window(0, 0, 1920, 1080, 0, 0, 0, {192, 0, 0, 0})},
        {"crop up 0.25 of 1080 as well", [&] { setEffect(item, 26, "up", 0.25f, true); },
         window(0, 0, 1920, 1080, 0, 0, 0, {192, 270, 0, 0})},
        {"crop switched off", [&] { CmdImpl::ProgramFile::EnableEffect(item->guid(), 26, 0).redo(); },
         window(0, 0, 1920, 1080, 0, 0, 0)},
        {"half opacity", [&] { setEffect(item, 25, "alpha", 0.5f, true); },
         window(0, 0, 1920, 1080, 0, 0, 0, {}, 127)},
        {"full opacity", [&] { setEffect(item, 25, "alpha", 1.0f, true); }, window(0, 0, 1920, 1080, 0, 0, 0)},
        {"opacity 0.2", [&] { setEffect(item, 25, "alpha", 0.2f, true); },
         window(0, 0, 1920, 1080, 0, 0, 0, {}, 51)},
        {"opacity effect switched off", [&] { CmdImpl::ProgramFile::EnableEffect(item->guid(), 25, 0).redo(); },
         window(0, 0, 1920, 1080, 0, 0, 0)},
        {"signal lost", [&] { item->setLostSignalState(1, true); },
         window(0, 0, 1920, 1080, 0, 0, 0, {}, 255, true)},
        {"signal back", [&] { item->setLostSignalState(0, true); }, window(0, 0, 1920, 1080, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(windowsArrive(0, {c.expected}));
    }
    // Without an item the crop is zero on all sides.
    EXPECT_EQ(R6ProgramItem::cropMargins(nullptr), R6Crop{});
}

TEST_F(ProcessorPrograms, AScreenItemIsCroppedToTheDisplayPortItLiesOn)
{
    auto placed = [](double x, double y, double w, double h) {
        st_MonitorInfoStru r;
        r.guid = VSafeObjectRegistry::createGuid();
        r.position = axisRect(x, y, x + w, y + h);
        return r;
    };
    VMonitorManager* displays = VMonitorManager::instance();
    VMonitorItem* left = displays->addMonitor(placed(0, 0, 1920, 1080));
    VMonitorItem* right = displays->addMonitor(placed(1920, 0, 1920, 1080));
    ASSERT_TRUE(left && right);
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);

    const struct {
        const char* what;
        double x, y, w, h;
        // Left, top, right and bottom distances from the screen to the edges of its port. In the
        // first row the screen ends at 1820 and 1000, which leaves 1920 - 1820 = 100 and 1080 -
        // 1000 = 80. Over both ports it ends at 2040, so the right margin against the first port
        // is 1920 - 2040 = -120; a negative margin is kept as it is.
        R6Crop crop;
    } cases[] = {
        {"inside the first port", 100, 50, 1720, 950, {100, 50, 100, 80}},
        {"inside the second port", 2020, 10, 1800, 1000, {100, 10, 20, 70}},
        // Sharing an edge with the first port does not count as lying on it.
        {"exactly on the second port", 1920, 0, 1920, 1080, {0, 0, 0, 0}},
        {"over both ports: the first one", 1800, 0, 240, 1080, {1800, 0, -120, 0}},
        {"on no port", 5000, 5000, 100, 100, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VScreenItem* screen = displays->addScreen(placed(c.x, c.y, c.w, c.h));
        ASSERT_NE(screen, nullptr);
        // A screen item of the library names the screen it shows.
        VFileMediaItem media(0x4000000, VSafeObjectRegistry::createGuid(), screen->guid());
        VProgramFileItemBase* item = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), &media, nullptr, program->layerAt(0), axisRect(0, 0, 100, 100), true,
            false, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(R6ProgramItem::cropMargins(item), c.crop);
        // The item goes first, while its media and the screen it names still exist. Removing both
        // in each pass keeps a screen from one row out of the next.
        item->layer()->removeFileItem(item);
        displays->removeScreen(screen);
    }
    // The display manager is shared by the whole process, so the ports added here are taken out
    // again.
    displays->removeMonitor(left);
    displays->removeMonitor(right);
}

TEST_F(ProcessorPrograms, MouseHeldInTheProcessorCanvasHoldsGeometryUpdatesBack)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* item = place(input(1, 1), program->layerAt(0), axisRect(0, 0, 100, 100));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 100, 100, 1, 1, 0)}));
    VConfiger::instance()->setValue(QStringLiteral("RT_MousePressInR6Canvas"), true);
    move(item, axisRect(50, 50, 150, 150));
    setEffect(item, 26, "left", 0.5f, true);
    // Gives a wrongly sent window time to arrive before the old one is compared.
    ASSERT_TRUE(settle());
    EXPECT_EQ(sentWindows(0), std::vector<R6Window>{window(0, 0, 100, 100, 1, 1, 0)});
    VConfiger::instance()->setValue(QStringLiteral("RT_MousePressInR6Canvas"), false);
    move(item, axisRect(60, 60, 160, 160));
    // The item's width comes from the stream, so the expected margin is worked out from the item's
    // record, not written as a fixed number.
    const int half = qRound(0.5f * item->record().width);
    EXPECT_TRUE(windowsArrive(0, {window(60, 60, 160, 160, 1, 1, 0, {half, 0, 0, 0})}));
}

// A replacement's new item gets a window in the command object's list at once, but its updates
// wait until the placed notice is delivered. The test holds that notice in the queue to look at
// the time in between.
TEST_F(ProcessorPrograms, ItemPlacedDuringAReplacementWaitsForItsPlacedNotice)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* old = place(input(0, 0), program->layerAt(0), axisRect(0, 0, 100, 100));
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 100, 100, 0, 0, 0)}));

    // The replacement places the new item over the old one; its placed notice
    // is still queued.
    CmdImpl::ProgramFile::ReplaceBegin replace(VSafeObjectRegistry::createGuid(), old->guid(), program->layerAt(0),
                                               input(1, 1), program->guid(), axisRect(0, 0, 100, 100), false);
    replace.redo();
    auto* created = replace.result().cast<VProgramFileItemBase*>();
    ASSERT_NE(created, nullptr);
    // Must be checked before the event loop runs, because delivering the notice ends the holding
    // back.
    EXPECT_TRUE(program->isHeldBack(created->guid()));
    std::vector<R6Window> cached0, cached1;
    processor()->GetWindows(cached0, cached1);
    EXPECT_EQ(cached0.size(), 2u) << "the new item's window is added at once";

    ASSERT_TRUE(settle(false));
    const int tables = setCount(2);
    created->setLostSignalState(1, true);  // an update it would otherwise send at once
    program->updateWindow(created);
    ASSERT_TRUE(settle(false));
    EXPECT_EQ(setCount(2), tables) << "a held-back item sent its window";

    // The notice arrives: from now on the item's window follows it.
    ASSERT_TRUE(waitFor([&] { return !program->isHeldBack(created->guid()); }, 10000));
    created->setLostSignalState(1, true);
    // The old item's window is still there at layer 0, with the new one above it at layer 1.
    EXPECT_TRUE(windowsArrive(0, {window(0, 0, 100, 100, 0, 0, 0), window(0, 0, 100, 100, 1, 1, 1, {}, 255, true)}));
    VMsgEngine::instance()->postData(MsgId::ReplaceEnd, nullptr, false);
}

TEST_F(ProcessorPrograms, ItemPlacedDuringAnOutputSwitchGetsNoWindow)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchBegin, false);
    VProgramFileItemBase* item = place(input(1, 0), program->layerAt(0), axisRect(0, 0, 100, 100));
    // The switch is ended before the item is checked, so a failed placement does not leave it
    // running for the rest of the case.
    VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
    ASSERT_NE(item, nullptr);
    // The count comes from the command object, so a window that was added but not yet sent would
    // show up too.
    EXPECT_EQ(processor()->GetWindowCount(0), 0);
    // An item without a processor input never gets a window either.
    VMediaItemBase* plain = VMediaManager::instance()->addHttpStream(VSafeObjectRegistry::createGuid(), inputs_,
                                                                     QStringLiteral("rtsp://127.0.0.1:9/plain"));
    ASSERT_NE(plain, nullptr);
    // Both start at 0, so the negative value below must come from splitRange. It marks a stream
    // that is no tile of a processor input.
    int first = 0, second = 0;
    plain->splitRange(first, second);
    EXPECT_LT(first, 0);
    ASSERT_NE(place(plain, program->layerAt(0), axisRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(processor()->GetWindowCount(0), 0);
    EXPECT_FALSE(program->addWindow(nullptr));
}

TEST_F(ProcessorPrograms, ClearedProcessorControlSendsNoWindowCommandsButDropsTheSubscriptions)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* item = place(input(0, 1), program->layerAt(0), axisRect(0, 0, 100, 100));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 100, 100, 0, 1, 0)}));
    // Counted while the program still follows the item, so that the end of the test can show
    // exactly one receiver fewer.
    const int followers = VMsgEngine::instance()->receiverCount(MsgId::FileItemLeavingLayer);

    program->setProcessorControl(false);
    ASSERT_TRUE(settle());
    const int tables = setCount(2);
    // A move, a state change and a removal would each change the window table if the commands were
    // on.
    move(item, axisRect(10, 10, 110, 110));
    item->setLostSignalState(1, true);
    CmdImpl::ProgramFile::Remove(item->guid()).redo();
    ASSERT_TRUE(settle());
    EXPECT_EQ(setCount(2), tables);
    EXPECT_EQ(processor()->GetWindowCount(0), 1) << "the window stays while the commands are held back";
    // Letting go of the item's notices does not depend on the processor commands; otherwise the
    // program would go on following an item that has been removed.
    EXPECT_EQ(VMsgEngine::instance()->receiverCount(MsgId::FileItemLeavingLayer), followers - 1);
}

TEST_F(ProcessorPrograms, NoticesAboutItemsThatAreGoneAreIgnored)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* item = place(input(1, 0), program->layerAt(0), axisRect(0, 0, 100, 100));
    ASSERT_NE(item, nullptr);
    // Fetched while the item exists. After the removal the test passes it on as an address and
    // does not read through it.
    VRenderRectBase* rect = item->renderRect();
    ASSERT_TRUE(windowsArrive(0, {window(0, 0, 100, 100, 1, 0, 0)}));
    const QString guid = item->guid();

    // Notices queued for the item, which goes before they are delivered.
    auto* bus = VMsgEngine::instance();
    move(item, axisRect(10, 10, 110, 110));
    bus->postAnyFiltered(item, MsgId::EffectChanged, 26, true);
    bus->postAnyFiltered(item, MsgId::FileItemPropertyChanged, 256, true);
    bus->postDataFiltered(item, MsgId::ReplacementPlaced, item, true);
    // Sends out what the move has already queued for the processor but leaves the bus notices
    // waiting, so the baseline below holds no part of the removal.
    ASSERT_TRUE(settle(false));
    const int tables = setCount(2);
    CmdImpl::ProgramFile::Remove(guid).redo();
    // Turns the event loop until the item has left the registry, so the notices queued above come
    // up for delivery around its removal.
    ASSERT_TRUE(waitFor([&] { return !VSafeObjectRegistry::instance().contains(guid); }, 10000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(setCount(2), tables + 1) << "only the removal sends the window tables";
    EXPECT_TRUE(sentWindows(0).empty());

    // Notices handed straight to the program with the removed item's or rect's address.
    bus->sendAnyTo(MsgId::FileItemLevelChanged, std::tuple<VProgramFileItemBase*, int, int>(item, 0, 1), program,
                   false);
    bus->sendDataTo(MsgId::ReplacementPlaced, item, program, false);
    bus->sendDataTo(MsgId::RenderRectApplied, rect, program, false);
    bus->sendAnyTo(MsgId::FileItemLeavingLayer, item, program, false);
    ASSERT_TRUE(settle());
    // The count is the same as after the removal: none of the direct notices caused another window
    // table.
    EXPECT_EQ(setCount(2), tables + 1);
}

// Takes a program through its saved text and back, then compares guids, item order and windows
// with what was there before.
TEST_F(ProcessorPrograms, SavedAndLoadedProgramStaysAProcessorProgramAndSendsTheSameWindows)
{
    R6ProgramItem* program = processorProgram(4);
    ASSERT_NE(program, nullptr);
    const QString programGuid = program->guid();
    VProgramFileItemBase* a = place(input(1, 0), program->layerAt(0), axisRect(0, 0, 960, 540));
    VProgramFileItemBase* b = place(input(0, 1), program->layerAt(0), axisRect(960, 540, 1920, 1080));
    ASSERT_TRUE(a && b);
    setEffect(b, 26, "right", 0.5f, true);
    // The guids and the expected windows are copied out now, because clearAll below removes the
    // program and the item pointers must not be used after it.
    const QStringList itemGuids{a->guid(), b->guid()};
    const std::vector<R6Window> shown{window(0, 0, 960, 540, 1, 0, 0),
                                      window(960, 540, 1920, 1080, 0, 1, 1, {0, 0, qRound(0.5f * b->record().width), 0})};
    ASSERT_TRUE(windowsArrive(0, shown));

    VDataPack saved;
    VProgramManager::instance()->saveToPack(saved, true);
    const QString text = saved.toBase64();
    VProgramManager::instance()->clearAll();
    drain();
    ASSERT_TRUE(windowsArrive(0, {}));

    VProgramManager::instance()->createPrograms(VDataPack::fromBase64(text));
    auto* loaded = VSafeObjectRegistry::instance().findAs<R6ProgramItem>(programGuid);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->canvas(), nullptr);
    EXPECT_EQ(loaded->canvas()->name(), kOutputCanvasR6Name);
    QStringList loadedGuids;
    for (VProgramFileItemBase* item : loaded->fileItems(-1))
        loadedGuids << item->guid();
    EXPECT_EQ(loadedGuids, itemGuids);

    // What the processor binding does when the processor connects.
    loaded->sendAllWindows();
    EXPECT_TRUE(windowsArrive(0, shown));
    // A second connection sends the same windows, not twice as many.
    loaded->sendAllWindows();
    ASSERT_TRUE(settle());
    EXPECT_EQ(sentWindows(0), shown);
}
