// How long a cue lives and which lists hold it: a cue goes with its layer by
// every route a layer goes, and a program's label list holds exactly its live
// label cues, whatever their type became. Run under AddressSanitizer, a cue
// left behind in a list shows as a read of freed memory.

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/controlitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "tests/model/fakeprogramengine.h"
#include "tests/model/localprogramcommands.h"

#include <QObject>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// The guids of the cues announced as going (1265), in order.
class GoingCues : public QObject
{
public:
    GoingCues() { VMsgEngine::instance()->subscribe(this, MsgId::ControlItemRemoving); }
    ~GoingCues() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList guids;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::ControlItemRemoving)
            guids << VMsgEngine::anyData(MsgId::ControlItemRemoving, event)->guid();
    }
};

class ControlItemLife : public ::testing::Test
{
protected:
    std::unique_ptr<VProgramItem> newProgram(const QString& name)
    {
        auto program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), name);
        if (auto* p = engine.program(program->engineProgram()))
            p->duration = 20000;
        return program;
    }

    static VControlItem* cue(VProgramLayerItem* layer, int type, int offset, const QString& name)
    {
        auto* item = new VControlItem(type, offset, name);
        item->setGuid(VSafeObjectRegistry::createGuid());
        item->setLayer(layer);
        return item;
    }

    static bool registered(const QString& guid) { return VSafeObjectRegistry::instance().contains(guid); }

    FakeProgramEngine engine;
    LocalProgramCommands commands;
};

}  // namespace

TEST_F(ControlItemLife, CuesGoWithTheirLayerByEveryRouteALayerGoes)
{
    struct Route
    {
        const char* name;
        // Ends layer "A" of the program (the program itself where the route ends it); true when
        // the program is still there afterwards.
        std::function<bool(std::unique_ptr<VProgramItem>&, VProgramLayerItem*)> end;
    };
    const QList<Route> routes{
        {"the layer removed", [](auto& p, VProgramLayerItem* a) { p->removeLayer(a); return true; }},
        {"the program cleared with its layers", [](auto& p, VProgramLayerItem*) { p->clear(true); return true; }},
        {"the program destroyed", [](auto& p, VProgramLayerItem*) { p.reset(); return false; }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        auto program = newProgram("P");
        VProgramLayerItem* a = program->addLayer(VSafeObjectRegistry::createGuid(), "A");
        VControlItem* mark = cue(a, ControlLabel, 3000, "mark");
        VControlItem* jump = cue(a, ControlJump, 500, "");
        jump->setSeekLabel("mark");
        const QStringList onA{mark->guid(), jump->guid(), cue(a, ControlPause, 900, "")->guid()};
        // A second program's label of the same name stays where it is.
        auto other = newProgram("Q");
        VProgramLayerItem* b = other->addLayer(VSafeObjectRegistry::createGuid(), "B");
        VControlItem* kept = cue(b, ControlLabel, 7000, "mark");

        GoingCues going;
        const bool programLives = route.end(program, a);
        EXPECT_EQ(going.guids, onA) << "each cue is announced before it goes";
        for (const QString& guid : onA)
            EXPECT_FALSE(registered(guid));
        if (programLives) {
            EXPECT_TRUE(program->controlItems().isEmpty());
            EXPECT_EQ(program->labelTime("mark"), -1);
        }
        EXPECT_EQ(other->controlItems(), QList<VControlItem*>{kept});
        EXPECT_EQ(other->labelTime("mark"), 7000);
        const QString keptGuid = kept->guid();
        program.reset();
        other.reset();
        EXPECT_FALSE(registered(keptGuid));
    }
}

TEST_F(ControlItemLife, TheLabelListFollowsEveryTypeChangeAndMoveOfACue)
{
    auto program = newProgram("P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    auto second = newProgram("Q");
    VProgramLayerItem* far = second->addLayer(VSafeObjectRegistry::createGuid(), "F");
    VControlItem* label = cue(layer, ControlLabel, 1000, "mark");
    auto listed = [&](VProgramItem* p) { return p->controlItems().contains(label); };

    // The cue's own type change, both ways; a repeat lists it once.
    label->setType(ControlPause);
    EXPECT_FALSE(listed(program.get()));
    EXPECT_EQ(program->labelTime("mark"), -1) << "a pause is no jump target";
    label->setType(ControlLabel);
    label->setType(ControlLabel);
    EXPECT_EQ(program->controlItems(), QList<VControlItem*>{label});

    // A peer's change read into the cue, as the change command applies it.
    struct Replay
    {
        int type;
        bool listed;
    };
    for (const Replay& r : {Replay{ControlJump, false}, Replay{ControlLabel, true}, Replay{7, false},
                            Replay{ControlLabel, true}}) {
        SCOPED_TRACE(r.type);
        VDataPack node = label->toPackage();
        node.setAttribute("type", r.type);
        label->readPackage(node);
        label->syncLabelList();
        EXPECT_EQ(listed(program.get()), r.listed);
        EXPECT_EQ(program->controlItems().count(label), r.listed ? 1 : 0);
    }

    // Moved to another program's layer, it is that program's label; the old one forgets it.
    label->moveToLayer(far);
    EXPECT_FALSE(listed(program.get()));
    EXPECT_TRUE(listed(second.get()));
    EXPECT_EQ(second->labelTime("mark"), 1000);

    // Gone with its new program: neither list keeps it.
    const QString guid = label->guid();
    second.reset();
    EXPECT_FALSE(registered(guid));
    EXPECT_EQ(program->labelTime("mark"), -1);
    EXPECT_TRUE(layer->controlItems().isEmpty());
}

TEST_F(ControlItemLife, ACueThatRemovesItsOwnLayerEndsTheWalkOfThatLayer)
{
    auto program = newProgram("P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // The stop runs as this host alone runs its command: the layer is removed
    // from a receiver of the stop's play report.
    cue(layer, ControlStop, 500, "");
    VControlItem* after = cue(layer, ControlPause, 510, "");
    const QString afterGuid = after->guid();
    struct Remover : QObject
    {
        VProgramItem* program = nullptr;
        VProgramLayerItem* layer = nullptr;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::ProgramPlayCommand && layer) {
                program->removeLayer(std::exchange(layer, nullptr));
            }
        }
    } remover;
    remover.program = program.get();
    remover.layer = layer;
    VMsgEngine::instance()->subscribe(&remover, MsgId::ProgramPlayCommand);
    engine.calls.clear();
    VMsgEngine::instance()->postAny(MsgId::ProgramProgress,
                                    std::tuple<VProgramItem*, bool, int, int>(program.get(), true, 480, 520),
                                    false);
    VMsgEngine::instance()->unsubscribeAll(&remover);
    EXPECT_EQ(remover.layer, nullptr) << "the stop ran and its report removed the layer";
    EXPECT_FALSE(registered(afterGuid));
    EXPECT_TRUE(engine.callsStartingWith("pause(").isEmpty()) << "the cue after it went with the layer";
}

TEST_F(ControlItemLife, ACueLoadedWithoutAGuidOrUnderALiveOneTakesOneDerivedFromItsLayer)
{
    const QString stored = VSafeObjectRegistry::createGuid();
    auto layerNode = [&](const QString& layerGuid) {
        VDataPack node;
        node.setName("layer");
        node.setAttribute("guid", layerGuid);
        node.setAttribute("name", "L");
        VDataPack label;
        label.setName("ctrl");
        label.setAttribute("guid", stored);
        label.setAttribute("type", int(ControlLabel));
        label.setAttribute("offsettime", 1000);
        label.setAttribute("name", "mark");
        node.appendChild(label);
        VDataPack bare;  // a node written without a guid
        bare.setName("ctrl");
        bare.setAttribute("type", int(ControlPause));
        bare.setAttribute("offsettime", 2000);
        node.appendChild(bare);
        return node;
    };
    auto guidsOf = [](VProgramLayerItem* layer) {
        QStringList guids;
        for (VControlItem* c : layer->controlItems())
            guids << c->guid();
        return guids;
    };

    auto first = newProgram("P");
    VProgramLayerItem* a = first->addLayerFromPack(layerNode(VSafeObjectRegistry::createGuid()), 0);
    const QStringList firstGuids = guidsOf(a);
    ASSERT_EQ(firstGuids.size(), 2);
    EXPECT_EQ(firstGuids[0], stored) << "a free stored guid is kept";
    EXPECT_FALSE(firstGuids[1].isEmpty());

    // The same program recalled a second time under a new layer guid: its label
    // cannot take the live guid again.
    const QString recalledLayer = VSafeObjectRegistry::createGuid();
    auto second = newProgram("Q");
    VProgramLayerItem* b = second->addLayerFromPack(layerNode(recalledLayer), 0);
    const QStringList secondGuids = guidsOf(b);
    ASSERT_EQ(secondGuids.size(), 2);
    for (const QString& guid : secondGuids)
        EXPECT_FALSE(firstGuids.contains(guid));
    for (VProgramLayerItem* layer : {a, b})
        for (VControlItem* c : layer->controlItems())
            EXPECT_EQ(VSafeObjectRegistry::instance().findAs<VControlItem>(c->guid()), c) << "each cue is found as itself";
    EXPECT_EQ(second->labelTime("mark"), 1000);

    // Loaded again in the same state (as a peer loads it), the cues take the same guids.
    second.reset();
    auto again = newProgram("Q");
    EXPECT_EQ(guidsOf(again->addLayerFromPack(layerNode(recalledLayer), 0)), secondGuids);
}

TEST_F(ControlItemLife, ClearingALayersCuesLeavesNoneAliveThatItsRemoveCommandMissed)
{
    auto program = newProgram("P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    const QString guid = cue(layer, ControlLabel, 1000, "mark")->guid();
    auto* unaddressed = new VControlItem(ControlLabel, 2000, "mark");  // never given a guid
    unaddressed->setLayer(layer);
    QStringList asked;
    // The remove command stands in: it reaches the cue with a guid only.
    VLayerServices saved;
    updateLayerServices([&](VLayerServices& s) {
        saved = s;
        s.removeControlItem = [&](VControlItem* item) {
            asked << item->guid();
            if (!item->guid().isEmpty())
                delete item;
        };
    });
    GoingCues going;
    layer->removeAllControlItems();
    updateLayerServices([&](VLayerServices& s) { s = saved; });
    EXPECT_EQ(asked, (QStringList{guid, QString()}));
    EXPECT_EQ(going.guids, QStringList{QString()}) << "the missed cue is announced and destroyed here";
    EXPECT_TRUE(layer->controlItems().isEmpty());
    EXPECT_TRUE(program->controlItems().isEmpty());
    EXPECT_EQ(program->labelTime("mark"), -1);
}
