// Canvas commands: emptying a canvas around what is locked, the switch effect
// of one output, and copying the output back to the edit canvas under the
// issuer's guids.

#include "commandfixture.h"

#include "commands/canvascommands.h"
#include "commands/controlcommands.h"
#include "core/configer.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/controlitem.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QObject>

using namespace CmdImpl;

namespace {

// Corner points as x, y pairs in the order top left, top right, bottom left, bottom right:
// axisRect(0, 0, 10, 10) gives 0,0, 10,0, 0,10, 10,10.
PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Records bus ids in order; on a program's creation, the switch settings then in force.
class CanvasBus : public QObject
{
public:
    CanvasBus()
    {
        for (int id : std::initializer_list<int>{MsgId::OutputSwitchBegin, MsgId::OutputCopiedToPreedit, MsgId::OutputSwitchEnd,
                       MsgId::PreeditOutputDone, MsgId::ProgramAdded})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~CanvasBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> ids;
    QList<std::pair<int, int>> effectsInForce;

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        // The settings must be read while the event is handled, as the command puts them back
        // before it returns. The id stays out of ids, so tests can compare that list with the
        // switch messages alone.
        if (id == MsgId::ProgramAdded) {
            effectsInForce << std::pair{VConfiger::instance()->getInt("SwitchEffLen"),
                                        VConfiger::instance()->getInt("SwtichEffType")};
            return;
        }
        ids << id;
    }
};

class CanvasCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        auto* media = VMediaManager::instance();
        media->createDefaultGroups();
        m_media = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), "/library/canvas-" + VSafeObjectRegistry::createGuid() + ".mp4", 10,
                                 false);
        // Lets the pool's work and the events posted so far finish first, so that they cannot
        // overwrite the InitReady set below.
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(m_media);
        m_media->setInitState(InitReady);
    }
    void TearDown() override
    {
        // Programs go before the media item their file items use. The item may be null when SetUp
        // failed, since TearDown runs even then.
        VProgramManager::instance()->clearAll();
        if (m_media)
            VMediaManager::instance()->removeMediaItem(m_media, true);
        CommandTest::TearDown();
    }

    // A managed program on the canvas of the use flag (1 output, 2 edit) with two layers.
    VProgramItem* program(int useFlag)
    {
        VProgramItem* made = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, "P",
                                              {VSafeObjectRegistry::createGuid(), VSafeObjectRegistry::createGuid()}),
            true);
        EXPECT_TRUE(made);
        return made;
    }
    // A fresh guid each time lets the same media be placed several times on one layer.
    VProgramFileItemBase* place(VProgramLayerItem* layer)
    {
        return VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), m_media, nullptr, layer,
                                                        axisRect(0, 0, 10, 10), true, false, 0);
    }
    static void addCue(VProgramLayerItem* layer, int type)
    {
        VCMD::runCommand(std::make_shared<Control::Add>(layer, type, 100));
    }

    FakeMediaEngine m_mediaEngine;
    VMediaItemBase* m_media = nullptr;
};

}  // namespace

// Each round starts with two files and two cues on the first layer and one of each on the second.
// A locked file survives alone, while a locked layer keeps all it holds; the second layer is not
// locked in any round and ends empty. The command's result tells whether locked content stayed
// behind.
TEST_F(CanvasCommands, ClearingKeepsProgramsLayersAndWhatIsLocked)
{
    enum Lock { Nothing, OneItem, FirstLayer };
    struct Case
    {
        Lock lock;
        bool lockedLeft;
        int itemsLeftOnFirst;
        int cuesLeftOnFirst;
    };
    for (const Case& c : {Case{Nothing, false, 0, 0}, Case{OneItem, true, 1, 0}, Case{FirstLayer, true, 2, 2}}) {
        SCOPED_TRACE(int(c.lock));
        VProgramItem* p = program(2);
        VProgramLayerItem* first = p->layerAt(0);
        VProgramLayerItem* second = p->layerAt(1);
        VProgramFileItemBase* kept = place(first);
        ASSERT_TRUE(kept && place(first) && place(second));
        addCue(first, ControlLabel);
        addCue(first, ControlJump);
        addCue(second, ControlPause);
        if (c.lock == OneItem)
            kept->setLocked(true, false);
        if (c.lock == FirstLayer) {
            // The record is a copy, so the lock takes hold only once it is set back.
            st_LayerInfoStru record = first->layerInfo();
            record.lock = true;
            first->setLayerInfo(record);
        }
        // The command below gets no canvas, so the edit canvas must be the current one.
        m_edit->setCurrentProgram(p);
        VCanvasManager::instance()->setCurrentCanvas(m_edit);

        // Null: the current canvas.
        const Any result = VCMD::runCommand(std::make_shared<Canvas::ClearCanvas>(nullptr));
        EXPECT_EQ(result.cast<bool>(), c.lockedLeft);
        EXPECT_EQ(m_edit->programs(), QList<VProgramItem*>{p});
        EXPECT_EQ(p->layerList().size(), 2);
        EXPECT_EQ(first->fileItems().size(), c.itemsLeftOnFirst);
        if (c.lock == OneItem) {
            EXPECT_EQ(first->fileItems(), QList<VProgramFileItemBase*>{kept});
        }
        EXPECT_EQ(first->controlItems().size(), c.cuesLeftOnFirst);
        EXPECT_TRUE(second->fileItems().isEmpty());
        EXPECT_TRUE(second->controlItems().isEmpty());
        // Of the first layer's label and jump only the label counts here: 1 when the layer is
        // locked, 0 when its cues were cleared.
        EXPECT_EQ(p->controlItems().size(), c.lock == FirstLayer ? 1 : 0) << "the label list follows";
        // The next round expects its own program to be the only one on the edit canvas.
        VProgramManager::instance()->clearAll();
    }

    // No canvas to clear: nothing happens and nothing is reported as left.
    VDataPack none;
    VDataPack::packArgs(none, QStringLiteral("invalid"));
    EXPECT_FALSE(VCMD::runCommand(std::make_shared<Canvas::ClearCanvas>(none)).cast<bool>());
}

// The command's own length and type replace the global pair only when both are given: 500 with
// type -100 leaves 700 and 1 in force, and so does -100 with type 2, while 400 with 2 applies. The
// global values are back once the command has run.
TEST_F(CanvasCommands, AnOutputsOwnEffectHoldsOnlyDuringTheSwitch)
{
    VConfiger* settings = VConfiger::instance();
    settings->setValue("SwitchEffLen", 700);
    settings->setValue("SwtichEffType", 1);
    struct Case
    {
        int length;
        int type;
        std::pair<int, int> inForce;
    };
    for (const Case& c : {Case{500, -100, {700, 1}}, Case{-100, 2, {700, 1}}, Case{400, 2, {400, 2}}}) {
        SCOPED_TRACE(c.length);
        program(2);
        // Subscribed after program(2), so the first recorded pair comes from the program the
        // switch creates, not from the setup.
        CanvasBus bus;
        VCMD::runCommand(std::make_shared<Canvas::PreeditOutput>(c.length, c.type));
        ASSERT_FALSE(bus.effectsInForce.isEmpty());
        EXPECT_EQ(bus.effectsInForce.first(), c.inForce);
        EXPECT_EQ(bus.ids.last(), int(MsgId::PreeditOutputDone));
        EXPECT_EQ(settings->getInt("SwitchEffLen"), 700);
        EXPECT_EQ(settings->getInt("SwtichEffType"), 1);
        VProgramManager::instance()->clearAll();
    }
}

// The map from source guid to copy guid exists as soon as the command is built, and the new guids
// travel in its arguments. That lets a second command rebuilt from them create the very guids the
// first one announced, which the checks below compare object by object.
TEST_F(CanvasCommands, CopyingTheOutputReplacesTheEditCanvasUnderTheCarriedGuids)
{
    VProgramItem* source = program(1);
    ASSERT_TRUE(place(source->layerAt(0)));
    addCue(source->layerAt(1), ControlLabel);
    VProgramItem* stale = program(2);
    // Kept as a string, since the copy destroys the program itself.
    const QString staleGuid = stale->guid();

    auto copy = std::make_shared<Canvas::CopyOutputToPreedit>(m_output);
    const QMap<QString, QString> map = copy->guidMap();
    // Program, two layers, one file item, one cue.
    ASSERT_EQ(map.size(), 5);
    CanvasBus bus;
    // Rebuilt from its pack, as on a peer.
    VCMD::runCommand(std::make_shared<Canvas::CopyOutputToPreedit>(VDataPack::fromBase64(copy->arguments().toBase64())));
    // ProgramAdded goes to effectsInForce, so exactly the three switch messages remain, in order.
    EXPECT_EQ(bus.ids, (QList<int>{MsgId::OutputSwitchBegin, MsgId::OutputCopiedToPreedit, MsgId::OutputSwitchEnd}));
    EXPECT_FALSE(VSafeObjectRegistry::instance().contains(staleGuid));
    ASSERT_EQ(m_edit->programs().size(), 1);
    VProgramItem* made = m_edit->programs().first();
    EXPECT_EQ(made->guid(), map.value(source->guid()));
    ASSERT_EQ(made->layerList().size(), 2);
    EXPECT_EQ(made->layerAt(1)->guid(), map.value(source->layerAt(1)->guid()));
    ASSERT_EQ(made->fileItems(-1).size(), 1);
    EXPECT_EQ(made->fileItems(-1).first()->guid(), map.value(source->fileItems(-1).first()->guid()));
    ASSERT_EQ(made->layerAt(1)->controlItems().size(), 1);
    EXPECT_EQ(made->layerAt(1)->controlItems().first()->guid(),
              map.value(source->layerAt(1)->controlItems().first()->guid()));
    EXPECT_EQ(m_output->programs(), QList<VProgramItem*>{source});

    // A source canvas that is gone: the copy does not run.
    auto gone = std::make_shared<Canvas::CopyOutputToPreedit>(VDataPack::fromBase64(copy->arguments().toBase64()));
    // Argument 0 names the source canvas; the guid put there belongs to none, and the pack is then
    // handed to a fresh command.
    VDataPack::packArg<0>(gone->arguments(), QStringLiteral("{00000000-0000-0000-0000-0000000000ff}"));
    // Drops the first run's messages, so that an empty list speaks for the second run.
    bus.ids.clear();
    VCMD::runCommand(std::make_shared<Canvas::CopyOutputToPreedit>(gone->arguments()));
    EXPECT_TRUE(bus.ids.isEmpty());
}
