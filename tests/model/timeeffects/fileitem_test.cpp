// The key-framed effects of a real file item: switched on by the effect
// on/off command and seeded from the item's present state, then following
// their key points; the set saved, loaded, copied to a clone and the volume
// effect carried to linked copies.

#include "commandfixture.h"
#include "fakeeffectengine.h"
#include "fileitemsetup.h"

#include "commands/enginecommands.h"
#include "commands/programfileeffectcommands.h"
#include "commands/programfileplacement.h"
#include "core/safeobject.h"
#include "model/timeeffects/effectkinds.h"
#include "model/renderrect.h"
#include "model/timeeffects/timeeffect.h"
#include "model/timeeffectservices.h"
#include "fakeeffects.h"
#include "tests/media/fakemediaengine.h"

#include <QPointer>

#include <cmath>
#include <functional>

namespace {

const QString kProgram = QStringLiteral("{00000000-0000-0000-0000-0000000e0001}");
const QString kLayer = QStringLiteral("{00000000-0000-0000-0000-0000000e0002}");
const QString kMedia = QStringLiteral("{00000000-0000-0000-0000-0000000e0003}");
const QString kItem = QStringLiteral("{00000000-0000-0000-0000-0000000e0004}");
const QString kCopy = QStringLiteral("{00000000-0000-0000-0000-0000000e0005}");

// One day in milliseconds, 24 * 3600 * 1000, on either side of 0. A freshly switched-on effect
// gets its two key points at these times.
constexpr qint32 kDayBefore = -86400000;
constexpr qint32 kDayAfter = 86400000;

// effectSwitch of one set, as "type:on" texts.
struct SwitchLog
{
    // Records switches from its construction on, in the order they are signalled; earlier ones are
    // missing, which the tests use to skip their setup. The slot captures this, so a log must not
    // be copied or moved.
    explicit SwitchLog(VTimeEffect* set)
    {
        QObject::connect(set, &VTimeEffect::effectSwitch,
                         [this](int type, bool on) { lines << QStringLiteral("%1:%2").arg(type).arg(on); });
    }
    QStringList lines;
};

class FileItemTimeEffects : public CommandTest
{
protected:
    // The services are installed before the item is made, and the render rect is asserted because
    // the cases write placement and rotation straight into it.
    void SetUp() override
    {
        CommandTest::SetUp();
        VMediaManager::instance()->clear();
        installTimeEffectServices();
        m_item = fileitemsetup::create(kProgram, kLayer, kMedia, kItem, MediaType::Video, "/library/clip.mp4");
        ASSERT_TRUE(m_item);
        ASSERT_TRUE(m_item->renderRect());
    }
    // Programs go before the media their items use, and posted events are delivered while the
    // effect services are still installed. Only then are the services emptied and the base fixture
    // taken down.
    void TearDown() override
    {
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        setTimeEffectServices({});
        CommandTest::TearDown();
    }

    // Delivers posted events after the command, so that whatever it queued has happened before the
    // test looks at the result.
    static void run(VCMD::CommandPtr command)
    {
        VCMD::runCommand(command);
        QCoreApplication::sendPostedEvents();
    }
    void switchEffect(VProgramFileItemBase* item, int type, bool on)
    {
        run(std::make_shared<CmdImpl::Effect::EffectOnOff>(item, type, on));
    }
    // Starts from the parameters the engine lists for the effect and overwrites the named ones, so
    // the others keep their defaults. The id is the engine's effect number, for example 10 for the
    // border, not the type bit 0x80. A failed assertion leaves this helper, not the calling test.
    void applyEffect(int id, const QList<QPair<QString, QVariant>>& values)
    {
        EffectParams params = getEffectParams(id);
        for (const auto& v : values)
            setEffectParamValue(params, v.first, v.second);
        run(std::make_shared<CmdImpl::ProgramFile::AddEffect>(kItem, id, params));
        ASSERT_TRUE(m_item->renderRect()->effectInstance(id));
    }
    // Gives null both when the item has no set and when the set lacks the type, so callers can
    // check a single pointer.
    VEffectItem* effectOf(VProgramFileItemBase* item, int type) const
    {
        VTimeEffect* set = timeEffectOf(item, false);
        return set ? set->effect(type) : nullptr;
    }
    // The command returns nothing, so the copy is looked up by the id it was given. That id is
    // fixed, which allows one clone per test.
    VProgramFileItemBase* cloneItem()
    {
        run(std::make_shared<CmdImpl::ProgramFile::Clone>(kCopy, m_item, m_item->layer(), 1));
        return VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(kCopy);
    }

    FakeMediaEngine m_mediaEngine;
    FakeEffectEngine m_effectEngine;
    VProgramFileItemBase* m_item = nullptr;
};

// The size assertion returns early, so the loop never indexes past the shorter list. The tolerance
// is needed because effect parameters are floats: 0.2f scaled to 20 is not exactly 20.
void expectNear(const QVector<double>& actual, const QVector<double>& expected, const char* where)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << where << " value " << i;
}

}  // namespace

TEST_F(FileItemTimeEffects, ASwitchedOnEffectStartsFromTheItemsStateAndFollowsItsKeyPoints)
{
    struct Case
    {
        const char* what;
        int typeBit;
        std::function<void()> prepare;
        // Values expected in both seeded key points, in the effect's own units and not in those of
        // the engine.
        QVector<double> seeded;
    };
    // Placements list top left, top right, bottom left, bottom right. The slanted one has a top
    // edge from (0,0) to (30,40), length 50, and a right edge from (30,40) to (10,50), length
    // sqrt(400 + 100). Border values are scaled from 0..1: width 0.2 becomes 20, red 1 becomes
    // 255, alpha 0.5 becomes 50. A mosaic block size of 0.01 becomes 100 blocks, and a size of 0
    // gives 0 blocks.
    const Case cases[] = {
        {"position: the centre of the placement", 0x1,
         [&] { m_item->renderRect()->destRect() = {100, 50, 500, 50, 100, 350, 500, 350}; }, {300, 200}},
        {"zoom: the top and right edges", 0x2,
         [&] { m_item->renderRect()->destRect() = {0, 0, 400, 0, 0, 300, 400, 300}; }, {400, 300}},
        {"zoom of a slanted placement", 0x2,
         [&] { m_item->renderRect()->destRect() = {0, 0, 30, 40, -20, 10, 10, 50}; }, {50, std::sqrt(500.0)}},
        {"rotation", 0x4, [&] { m_item->renderRect()->setRotation(30, false); }, {30}},
        {"volume", 0x8, [&] { m_item->setVolume(35, false); }, {35}},
        {"border not applied: zeros", 0x80, [] {}, {0, 0, 0, 0, 0}},
        {"border", 0x80,
         [&] { applyEffect(10, {{"border", 0.2f}, {"color_r", 1.0f}, {"color_g", 0.0f}, {"color_a", 0.5f}}); },
         {20, 255, 0, 255, 50}},
        {"wave period 500", 0x200, [&] { applyEffect(20, {{"period", 500}, {"x", 0.3f}}); }, {50, 30, 20}},
        {"scale shake period 5500", 0x400, [&] { applyEffect(21, {{"period", 5500}}); }, {0, 0.2}},
        {"mosaic: left, bottom and block counts", 0x10000,
         [&] { applyEffect(9, {{"left", 0.25f}, {"bottom", 0.5f}, {"ph", 0.01f}}); }, {25, 50, 100, 100, 100, 10}},
        {"mosaic with no block size", 0x10000, [&] { applyEffect(9, {{"ph", 0.0f}, {"pv", 0.0f}}); },
         {0, 0, 100, 100, 0, 0}},
        {"hsla: saturation before contrast", 0x20,
         [&] { applyEffect(25, {{"saturation", 1.0f}, {"contrast", 0.0f}}); }, {100, 0, 100, -100}},
        {"magnify", 0x20000, [] {}, {0, 0, 0, 0, 0}},
        {"magnify applied", 0x20000, [&] { applyEffect(15, {}); }, {50, 50, 20, 2, 5}},
        {"blur", 0x80000, [&] { applyEffect(18, {}); }, {30}},
        {"shadow", 0x400000, [&] { applyEffect(27, {{"angle", 45}}); }, {76.5, 76.5, 76.5, 80, 1.02, 10, 45, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These are the ids the cases apply. Removing them all lets each case start without an
        // engine effect; the cases that expect zeros depend on it.
        for (const int id : {9, 10, 15, 18, 20, 21, 25, 27})
            run(std::make_shared<CmdImpl::ProgramFile::RemoveEffect>(kItem, id));
        // Switching on keeps an effect that already exists, so one left by an earlier case of the
        // same type would hold its old values. The state is prepared between off and on because
        // seeding happens at the moment of switching on.
        switchEffect(m_item, c.typeBit, false);
        c.prepare();
        switchEffect(m_item, c.typeBit, true);
        VEffectItem* effect = effectOf(m_item, c.typeBit);
        ASSERT_TRUE(effect);
        const QVector<KeyPoint> seeded = effect->keyPoints();
        ASSERT_EQ(seeded.size(), 2);
        EXPECT_EQ(seeded[0].time, kDayBefore);
        EXPECT_EQ(seeded[1].time, kDayAfter);
        expectNear(seeded[0].values, c.seeded, "first key point");
        EXPECT_EQ(seeded[0].values, seeded[1].values);
        expectNear(effect->valuesAt(0), c.seeded, "between the seeded key points");

        // Key points of the curve: from the seeded values at 0 to twice them
        // at 2000 ms; values between follow curve 0, the ends hold outside.
        QVector<double> twice = c.seeded;
        // The extra 1 makes values seeded with 0 move too: 30 goes to 61 and 0 goes to 1. Plain
        // doubling would leave a zero flat, and the curve check would then prove nothing for it.
        for (double& v : twice)
            v = v * 2 + 1;
        // A separate effect item is used just to produce a saved node. Loading an empty pack
        // clears its key points, the two new ones are added and saved, and the item is deleted
        // because no set has taken it over.
        VEffectItem* other = createTimeEffectItem(c.typeBit, m_item);
        ASSERT_TRUE(other);
        other->load(VDataPack());
        other->appendKeyPoints({{0, c.seeded}, {2000, twice}});
        VDataPack node;
        other->save(node);
        delete other;
        // The load fills the effect already in the set, so the pointer fetched earlier stays valid
        // and shows the new curve below.
        ASSERT_TRUE(timeEffectServices().loadEffect(m_item, c.typeBit, node));
        for (const double fraction : {0.0, 0.25, 0.5, 1.0}) {
            QVector<double> expected = c.seeded;
            // For the rotation case, 30 to 61, the quarter point at 500 ms gives 30 + 0.25 * 31 =
            // 37.75.
            for (int i = 0; i < expected.size(); ++i)
                expected[i] += fraction * (twice[i] - c.seeded[i]);
            expectNear(effect->valuesAt(qint32(2000 * fraction)), expected, "on the curve");
        }
        expectNear(effect->valuesAt(kDayBefore), c.seeded, "before the first key point");
        expectNear(effect->valuesAt(kDayAfter), twice, "after the last key point");
    }
}

TEST_F(FileItemTimeEffects, OnKeepsAnExistingEffectAndOffAlwaysSaysSo)
{
    VTimeEffect* set = timeEffectOf(m_item);
    SwitchLog log(set);
    switchEffect(m_item, 0x4, true);
    VEffectItem* first = set->effect(0x4);
    ASSERT_TRUE(first);
    // Tells keeping from seeding anew: had the second switch-on taken the present state, the first
    // key point would now hold 90 and not 0.
    m_item->renderRect()->setRotation(90, false);
    switchEffect(m_item, 0x4, true);
    EXPECT_EQ(set->effect(0x4), first);
    EXPECT_EQ(first->keyPoints().value(0).values, QVector<double>{0});
    switchEffect(m_item, 0x4, false);
    switchEffect(m_item, 0x4, false);
    EXPECT_FALSE(set->hasEffect(0x4));
    // The second switch-on is silent because nothing changed, while the second switch-off is
    // signalled although the effect was already gone.
    EXPECT_EQ(log.lines, (QStringList{"4:1", "4:0", "4:0"}));

    // A type bit without a kind makes nothing and takes nothing down.
    switchEffect(m_item, 0x800000, true);
    switchEffect(m_item, 0, true);
    EXPECT_TRUE(set->types().isEmpty());
    VDataPack out;
    EXPECT_FALSE(timeEffectServices().saveEffect(m_item, 0x800000, out));
    // Loading does not create an effect: without the position effect on the item the call answers
    // false.
    EXPECT_FALSE(timeEffectServices().loadEffect(m_item, 0x1, out));
    EXPECT_TRUE(out.isEmpty());
}

// The command tests' stand-in for the effects subsystem (tests/commands/
// fakeeffects.h) answers as the subsystem does, call for call, on the same
// calls on the same item.
TEST_F(FileItemTimeEffects, TheCommandTestsStandInAnswersAsTheEffectsSubsystem)
{
    VDataPack keyPoints;
    ASSERT_TRUE(timeEffectServices().addEffect);
    // Fetches the services on each run, so the same calls go first to the real subsystem and then
    // to the fake. The sequence takes down both effects it adds, leaving the item without them for
    // the second run.
    auto answers = [&] {
        const VTimeEffectServices s = timeEffectServices();
        auto saved = [&](int type) { return s.saveEffect(m_item, type, VDataPack()); };
        QList<bool> seen;
        seen << saved(0x4) << s.loadEffect(m_item, 0x4, keyPoints);
        s.addEffect(m_item, 0x4, false);
        seen << saved(0x4);
        s.addEffect(m_item, 0x4, false);  // kept
        seen << saved(0x4);
        // 0x6 joins two valid bits. A type has to be exactly one known bit, so the combination is
        // refused like the unknown ones.
        for (int unknown : {0x800000, 0, 0x6}) {
            s.addEffect(m_item, unknown, false);
            seen << saved(unknown);
        }
        s.addEffect(m_item, 0x8, true);
        VDataPack out;
        seen << s.saveEffect(m_item, 0x8, out) << s.loadEffect(m_item, 0x8, out) << saved(0x8);
        s.removeEffect(m_item, 0x4, false);
        seen << saved(0x4) << s.loadEffect(m_item, 0x4, out);
        s.removeEffect(m_item, 0x4, false);  // nothing to remove
        seen << saved(0x4) << saved(0x8);
        s.removeEffect(m_item, 0x8, true);
        seen << saved(0x8);
        return seen;
    };
    // In call order: nothing to save or load at first, two saves after adding twice, three refused
    // types, three successes for the volume, then save and load failing once the rotation is gone,
    // the volume surviving a repeated removal, and nothing left at the end.
    const QList<bool> expected{false, false, true, true, false, false, false, true, true, true,
                               false, false, false, true, false};
    EXPECT_EQ(answers(), expected) << "the effects subsystem";
    FakeTimeEffects standIn;
    standIn.install();
    EXPECT_EQ(answers(), expected) << "the stand-in";
}

TEST_F(FileItemTimeEffects, TheSetSavesInTypeOrderAndLoadsIntoAnotherItemAsItWas)
{
    VTimeEffect* set = timeEffectOf(m_item);
    VDataPack empty;
    set->save(empty);
    EXPECT_EQ(empty.name(), "timeEffect");
    EXPECT_EQ(empty.attribute("size").toInt(), 0);
    EXPECT_EQ(empty.childCount(), 0);

    m_item->setVolume(40, false);
    // Volume is switched on before position, yet the saved children come out as 0x1 and then 0x8:
    // the order is by type, not by time of switching.
    switchEffect(m_item, 0x8, true);
    switchEffect(m_item, 0x1, true);
    set->effect(0x8)->appendKeyPoints({{500, {70}}});
    VDataPack node;
    set->save(node);
    EXPECT_EQ(node.attribute("size").toInt(), 2);
    ASSERT_EQ(node.childCount(), 2);
    EXPECT_EQ(node.childAt(0).attribute("effectType").toInt(), 0x1);
    EXPECT_EQ(node.childAt(1).attribute("effectType").toInt(), 0x8);
    EXPECT_EQ(node.childAt(1).attributes().items.back().first, "effectType");

    VProgramFileItemBase* other = fileitemsetup::create(
        VSafeObjectRegistry::createGuid(), VSafeObjectRegistry::createGuid(), VSafeObjectRegistry::createGuid(),
        VSafeObjectRegistry::createGuid(), MediaType::Video, "/library/other.mp4");
    ASSERT_TRUE(other);
    VTimeEffect* target = timeEffectOf(other);
    // Added before the log is attached, so its own switch-on is not recorded. The load has to drop
    // it, because the node names no rotation.
    target->addEffect(0x4, false);
    SwitchLog log(target);
    target->load(node);
    EXPECT_EQ(target->types(), (QList<int>{0x1, 0x8}));
    EXPECT_EQ(log.lines, (QStringList{"1:1", "8:1"}));  // nothing said of the rotation dropped
    EXPECT_EQ(target->effect(0x8)->keyPoints(), set->effect(0x8)->keyPoints());
    EXPECT_EQ(target->effect(0x1)->keyPoints(), set->effect(0x1)->keyPoints());
    EXPECT_EQ(target->effect(0x8)->fileItem(), other);

    // A size past the children, a type named twice and a type without a kind.
    VDataPack odd = node.clone();
    // Two saved children plus the two appended below make four, so a size of 5 points past the
    // end. The load must stop there, skip the unknown type and end up with one volume effect
    // despite the duplicate.
    odd.setAttribute("size", 5);
    VDataPack unknown = node.childAt(0).clone();
    unknown.setAttribute("effectType", 0x800000);
    odd.appendChild(unknown);
    odd.appendChild(node.childAt(1).clone());
    target->load(odd);
    EXPECT_EQ(target->types(), (QList<int>{0x1, 0x8}));
    EXPECT_EQ(target->effect(0x8)->keyPoints(), set->effect(0x8)->keyPoints());

    // No size: everything goes and nothing comes.
    target->load(VDataPack());
    EXPECT_TRUE(target->types().isEmpty());
}

TEST_F(FileItemTimeEffects, ACloneTakesTheSourcesEffectsAndGoesWithTheirSet)
{
    switchEffect(m_item, 0x2, true);
    switchEffect(m_item, 0x8, true);
    timeEffectOf(m_item)->effect(0x2)->appendKeyPoints({{100, {1, 2}}});
    VProgramFileItemBase* copy = cloneItem();
    ASSERT_TRUE(copy);
    VTimeEffect* set = timeEffectOf(copy, false);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->types(), (QList<int>{0x2, 0x8}));
    EXPECT_EQ(set->effect(0x2)->keyPoints(), effectOf(m_item, 0x2)->keyPoints());
    // Two seeded key points and the one appended at 100 ms: the clone takes the edited list and is
    // not seeded again from its own placement.
    EXPECT_EQ(set->effect(0x2)->keyPoints().size(), 3);

    // The set and its effects leave with their item.
    QPointer<VTimeEffect> gone(set);
    QPointer<VEffectItem> goneEffect(set->effect(0x2));
    VProgramManager::instance()->clearAll();
    QCoreApplication::sendPostedEvents();
    // Asked for by type because Qt holds deferred deletions back when a plain sendPostedEvents()
    // is called outside an event loop; objects released with deleteLater() would otherwise still
    // be alive here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(goneEffect.isNull());
}

TEST_F(FileItemTimeEffects, TheVolumeEffectFollowsTheItemOntoItsLinkedCopies)
{
    VProgramFileItemBase* copy = cloneItem();
    ASSERT_TRUE(copy);
    // Establishes that the copy starts without a volume effect, so the one found later can only
    // have come from switching the source on.
    ASSERT_FALSE(effectOf(copy, 0x8));
    m_item->setVolume(60, false);
    switchEffect(m_item, 0x8, true);
    VEffectItem* copied = effectOf(copy, 0x8);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->keyPoints(), effectOf(m_item, 0x8)->keyPoints());
    EXPECT_EQ(copied->keyPoints().value(1).values, QVector<double>{60});

    // Other kinds stay with the item.
    switchEffect(m_item, 0x1, true);
    EXPECT_FALSE(effectOf(copy, 0x1));

    SwitchLog log(timeEffectOf(copy));
    switchEffect(m_item, 0x8, false);
    EXPECT_FALSE(effectOf(copy, 0x8));
    EXPECT_EQ(log.lines, (QStringList{"8:0"}));
    // Off again for an item without it: the copies hear it once more.
    switchEffect(m_item, 0x8, false);
    EXPECT_EQ(log.lines, (QStringList{"8:0", "8:0"}));
}

TEST_F(FileItemTimeEffects, TheVolumeEffectAloneTravelsAsABareNode)
{
    VTimeEffect* set = timeEffectOf(m_item);
    VDataPack none;
    set->saveVolumeEffect(none);
    EXPECT_TRUE(none.isEmpty());

    SwitchLog log(set);
    // An empty pack stands for no volume effect. Loading it signals the switch-off even though
    // none was there, just as the off command does.
    set->loadVolumeEffect(VDataPack());
    EXPECT_EQ(log.lines, (QStringList{"8:0"}));

    VEffectItem* source = createTimeEffectItem(0x8, m_item);
    ASSERT_TRUE(source);
    source->appendKeyPoints({{10, {5}}});
    VDataPack node;
    source->save(node);
    set->loadVolumeEffect(node);
    ASSERT_TRUE(set->effect(0x8));
    EXPECT_EQ(set->effect(0x8)->keyPoints(), source->keyPoints());
    VDataPack back;
    set->saveVolumeEffect(back);
    // What comes back equals what a single effect item saves, so the set adds nothing around it,
    // neither a type attribute nor a size.
    EXPECT_EQ(back, node);
    // The set made its own effect from the node, so the source can go without touching it.
    delete source;
    set->loadVolumeEffect(VDataPack());
    EXPECT_FALSE(set->hasEffect(0x8));
    EXPECT_EQ(log.lines, (QStringList{"8:0", "8:1", "8:0"}));
}
