// The panel frame on a real file item: its header, and what each header
// action and each editor change does to the file item's applied effect.

#include "core/msgengine.h"
#include "core/msgids.h"
#include "tests/panels/effects/panelstage.h"
#include "panels/effects/covereffectpanel.h"
#include "effects/rendereffectobj.h"
#include "model/renderrectmanager.h"
#include "model/timeeffectservices.h"
#include "panels/effects/effectpanelbase.h"
#include "ui/uilib/toolbutton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using paneltest::PanelStage;

namespace {

// The effect without an editor: its frame has a null body().
constexpr int kInvert = 5;
// An effect with a key-framed kind, which the time edit test sees as bit 0x80.
constexpr int kBorder = 10;

// Posts of the bus ids the frame causes, in order: "id:payload".
class BusLog : public QObject
{
public:
    // Subscribes on construction, so a log has to exist before the action it watches. The tests
    // drain the engine before they read posts.
    explicit BusLog(VProgramFileItemBase* item) : m_item(item)
    {
        for (int id : {int(MsgId::EffectRemoved), int(MsgId::EffectChanged), int(MsgId::FileItemSelected)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // Ends the subscriptions while the object still exists, so the bus holds no pointer to a
    // destroyed log.
    ~BusLog() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList posts;

protected:
    void customEvent(QEvent* event) override
    {
        // The event's type is the message id itself, which is what tells the payload kinds apart.
        const int id = int(event->type());
        if (id == MsgId::FileItemSelected) {
            // The payload is compared by address with the test's own item, so the log can hold the
            // fixed words "item" and "other".
            const bool item = VMsgEngine::dataOf(MsgId::FileItemSelected, event) == m_item;
            posts << QStringLiteral("%1:%2").arg(id).arg(item ? "item" : "other");
        } else {
            // The other two ids carry an effect id as an int, giving for example "<id>:5" for the
            // invert effect. The cast to a reference throws if the event is of another class.
            posts << QStringLiteral("%1:%2").arg(id).arg(dynamic_cast<VAnyDataEvent&>(*event).value().cast<int>());
        }
    }

private:
    VProgramFileItemBase* m_item;
};

// The key-framed effect switches the frame asks for, as "on bit" / "off bit".
class TimeEffectLog
{
public:
    // Replaces the program-wide services with two that only write down the bit. The closures hold
    // this object's address, so the destructor has to take them out again.
    TimeEffectLog()
    {
        VTimeEffectServices s;
        s.addEffect = [this](VProgramFileItemBase*, int bit, bool) { calls << QStringLiteral("on %1").arg(bit); };
        s.removeEffect = [this](VProgramFileItemBase*, int bit, bool) { calls << QStringLiteral("off %1").arg(bit); };
        setTimeEffectServices(s);
    }
    ~TimeEffectLog() { setTimeEffectServices({}); }
    QStringList calls;
};

// Tests run on the one item of a shared stage, so effects applied by a test would be seen by the
// next one. They are therefore removed after each test, and a test that applies another effect id
// has to add it to the list in TearDown.
class EffectPanelFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = PanelStage::instance();
        ASSERT_NE(m_stage, nullptr);
        m_item = m_stage->item();
    }
    void TearDown() override
    {
        for (int id : {kInvert, kBorder, kCoverEffectId})
            if (effect(id))
                m_item->removeEffect(id);
        // Runs the posts caused by the removals now, so they do not land in the log of the next
        // test.
        enginetest::drain();
    }
    // Looks the instance up afresh at each call and gives null when the effect is not applied, so
    // the tests see the present state after a restore, an edit or a removal.
    std::shared_ptr<VRenderEffectObj> effect(int id) const { return m_item->renderRect()->effectInstance(id); }

    PanelStage* m_stage = nullptr;
    VProgramFileItemBase* m_item = nullptr;
};

} // namespace

TEST_F(EffectPanelFrame, HeaderIsBuiltAndAFrameWithoutEditorFoldsForGood)
{
    VEffectPanelBase invert(kInvert);
    EXPECT_EQ(invert.objectName(), "VEffectPanelBase");
    EXPECT_EQ(invert.body(), nullptr);
    for (const char* name : {"btn_Fold", "label_EffName", "btn_Restore", "btn_Delete", "chk_Enabled", "btn_timeEdit"})
        EXPECT_NE(invert.findChild<QWidget*>(name), nullptr) << name;
    // The placeholder that stands until a name is set or a parameter list is loaded.
    EXPECT_EQ(invert.nameLabel()->text(), "EffectName");
    EXPECT_EQ(invert.foldButton()->size(), QSize(18, 18));
    EXPECT_EQ(invert.enabledCheck()->size(), QSize(14, 14));
    EXPECT_TRUE(invert.enabledCheck()->isCheckable() && !invert.enabledCheck()->isChecked());
    EXPECT_TRUE(invert.timeEditButton()->isHidden());

    // Without parameters there is nothing to unfold or restore, so the fold button is checked and
    // both buttons are disabled. The later call with true only unchecks the fold button.
    invert.setHasParams(false);
    EXPECT_TRUE(invert.foldButton()->isChecked());
    EXPECT_FALSE(invert.foldButton()->isEnabled());
    EXPECT_FALSE(invert.restoreButton()->isEnabled());
    invert.setHasParams(true);
    EXPECT_FALSE(invert.foldButton()->isChecked());
    EXPECT_FALSE(invert.foldButton()->isEnabled()) << "true does not enable them again";

    // The time-line toggle is usable only for effects with a key-framed kind.
    struct Case { int id; bool enabled; };
    for (const Case& c : {Case{kCoverEffectId, false}, Case{kBorder, true}, Case{kInvert, false}, Case{9, true}}) {
        VEffectPanelBase frame(c.id);
        EXPECT_EQ(frame.timeEditButton()->isEnabled(), c.enabled) << "effect " << c.id;
    }
}

TEST_F(EffectPanelFrame, FoldHidesTheEditorAndKeepsTheHeader)
{
    // The cover is used because its frame has an editor to hide.
    VEffectPanelBase frame(kCoverEffectId);
    ASSERT_NE(frame.body(), nullptr);
    frame.show();
    // isVisible() is true only when the whole window is shown, so the checks below mean nothing
    // before the frame is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::mouseClick(frame.foldButton(), Qt::LeftButton);
    EXPECT_TRUE(frame.foldButton()->isChecked());
    EXPECT_FALSE(frame.body()->isVisible());
    EXPECT_TRUE(frame.nameLabel()->isVisible());
    frame.grab().save(OST_SCREENSHOT_DIR "/effectpanel_frame_folded.png");
    QTest::mouseClick(frame.foldButton(), Qt::LeftButton);
    EXPECT_TRUE(frame.body()->isVisible());
    // The click before has unfolded the editor, so this shows that fold() by itself closes it.
    frame.fold();
    EXPECT_FALSE(frame.body()->isVisible());
}

TEST_F(EffectPanelFrame, NameShownIsTheCatalogueNameOnLoad)
{
    VEffectPanelBase frame(kBorder);
    frame.setEffectName("something else");
    EXPECT_EQ(frame.nameLabel()->text(), "something else");
    // Loading a list replaces the name set by hand. The expected text is read from the catalogue,
    // so the test does not depend on its wording.
    frame.setParams(getEffectParams(kBorder));
    QString name;
    QString key;
    getEffectNameAndKey(kBorder, name, key);
    EXPECT_EQ(frame.nameLabel()->text(), name);
}

TEST_F(EffectPanelFrame, WithoutAFileItemHeaderActionsOnlySignal)
{
    // The border is applied to the stage's item, but the frame never gets that item. Its
    // parameters are kept to show at the end that no action reached them.
    m_item->addEffect(kBorder, getEffectParams(kBorder));
    const EffectParams before = effect(kBorder)->params();
    VEffectPanelBase frame(kCoverEffectId);
    QSignalSpy restored(&frame, &VEffectPanelBase::restoreClicked);
    QSignalSpy deleted(&frame, &VEffectPanelBase::deleteClicked);
    QSignalSpy enabled(&frame, &VEffectPanelBase::enbaledChanged);
    TimeEffectLog timeEffects;
    frame.show();
    QTest::mouseClick(frame.restoreButton(), Qt::LeftButton);
    QTest::mouseClick(frame.deleteButton(), Qt::LeftButton);
    QTest::mouseClick(frame.enabledCheck(), Qt::LeftButton);
    // With a file item this would disable the restore button and ask for a key-framed effect. Here
    // the button stays enabled and the log stays empty.
    frame.setTimeEdit(true);
    // Raised by hand, as an editor would after a change, to take the frame's own handler through
    // the case without an item.
    emit frame.body()->paramChanged();
    enginetest::drain();
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(deleted.count(), 1);
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_TRUE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(timeEffects.calls.isEmpty());
    EXPECT_TRUE(frame.restoreButton()->isEnabled());
    EXPECT_TRUE(effect(kBorder) && effect(kBorder)->params() == before);
}

TEST_F(EffectPanelFrame, RestoreSignalsFirstThenAppliesTheCatalogueDefaults)
{
    EffectParams changed = getEffectParams(kBorder);
    // Both values differ from the defaults checked below, 0 for the border and 1 for the channel,
    // so a restore that does nothing is noticed.
    setEffectParamValue(changed, "border", 0.4);
    setEffectParamValue(changed, "color_g", 0.2);
    m_item->addEffect(kBorder, changed);
    VEffectPanelBase frame(kBorder);
    frame.setFileItem(m_item);
    bool changedWhenSignalled = false;
    // The slot runs inside the emit, so it sees the parameters as they are at that moment. Reading
    // 0.4, above the limit of 0.3, proves that the defaults are not applied yet.
    QObject::connect(&frame, &VEffectPanelBase::restoreClicked, [&] {
        changedWhenSignalled = getEffectParamFloat(effect(kBorder)->params(), "border") > 0.3f;
    });
    frame.show();
    QTest::mouseClick(frame.restoreButton(), Qt::LeftButton);
    enginetest::drain();
    EXPECT_TRUE(changedWhenSignalled);
    const EffectParams now = effect(kBorder)->params();
    EXPECT_FLOAT_EQ(getEffectParamFloat(now, "border"), 0.0f);
    for (const char* channel : {"color_r", "color_g", "color_b", "color_a"})
        EXPECT_FLOAT_EQ(getEffectParamFloat(now, channel), 1.0f) << channel;
}

TEST_F(EffectPanelFrame, RestoringTheCoverResetsItsDescriptionToTheFirstShape)
{
    m_item->addEffect(kCoverEffectId, getEffectParams(kCoverEffectId));
    // A reference into the item's own file information, so the writes below change what the frame
    // reads.
    CoverShapeInfo& cover = m_item->fileInfo().coverShape;
    cover.kind = 9;
    cover.reverse = true;
    VEffectPanelBase frame(kCoverEffectId);
    frame.setFileItem(m_item);

    // Asking for the defaults is not a plain read: it also sets the item's cover description back
    // to kind 0 without reverse, as the checks below show.
    const EffectParams defaults = frame.coverDefaults();
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_TRUE(defaults.at(0).value.toBool());
    EXPECT_TRUE(VCoverMask::isLiveMaskAddress(defaults.at(1).value.toString()));
    EXPECT_EQ(m_item->fileInfo().coverShape.kind, 0);
    EXPECT_FALSE(m_item->fileInfo().coverShape.reverse);

    // Spoils the description again, since coverDefaults() has already reset it and
    // restoreDefaults() has to be seen doing so itself.
    cover.kind = 9;
    frame.restoreDefaults();
    enginetest::drain();
    EXPECT_EQ(m_item->fileInfo().coverShape.kind, 0);
    // The engine's "reverse" is the negation of the stored flag.
    EXPECT_TRUE(effect(kCoverEffectId)->params().at(0).value.toBool());
    EXPECT_TRUE(VCoverMask::isLiveMaskAddress(effect(kCoverEffectId)->params().at(1).value.toString()));
}

TEST_F(EffectPanelFrame, DeleteAndEnableActOnTheFileItem)
{
    m_item->addEffect(kInvert, getEffectParams(kInvert));
    VEffectPanelBase frame(kInvert);
    frame.setFileItem(m_item);
    frame.show();
    // Made after the effect is applied and the item is set. Earlier posts may still be queued, so
    // the test looks for one entry and does not compare the whole log.
    BusLog bus(m_item);
    QSignalSpy enabled(&frame, &VEffectPanelBase::enbaledChanged);

    // The check starts unchecked, so this is a change and is signalled. Repeating the same value
    // below is not.
    frame.setEffectEnabled(true);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_TRUE(effect(kInvert)->isEnabled());
    frame.setEffectEnabled(true);
    EXPECT_EQ(enabled.count(), 1) << "no change, no signal";
    frame.setEffectEnabled(false);
    ASSERT_EQ(enabled.count(), 2);
    EXPECT_FALSE(enabled.at(1).at(0).toBool());
    EXPECT_FALSE(effect(kInvert)->isEnabled());

    QSignalSpy deleted(&frame, &VEffectPanelBase::deleteClicked);
    QTest::mouseClick(frame.deleteButton(), Qt::LeftButton);
    enginetest::drain();
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_FALSE(effect(kInvert));
    EXPECT_TRUE(bus.posts.contains(QStringLiteral("%1:%2").arg(int(MsgId::EffectRemoved)).arg(kInvert)))
        << bus.posts.join(' ').toStdString();
}

TEST_F(EffectPanelFrame, AnEditorChangeModifiesTheAppliedEffect)
{
    m_item->addEffect(kCoverEffectId, getEffectParams(kCoverEffectId));
    VEffectPanelBase frame(kCoverEffectId);
    frame.setFileItem(m_item);
    // Gives the editor the applied values, so that the click flips the flag the effect really has.
    frame.setParams(effect(kCoverEffectId)->params());
    frame.show();
    BusLog bus(m_item);
    auto* cover = qobject_cast<VCoverEffectPanelBody*>(frame.body());
    ASSERT_NE(cover, nullptr);
    // Kept for comparison, as the click toggles and the result depends on the value loaded.
    const bool before = effect(kCoverEffectId)->params().at(0).value.toBool();
    QTest::mouseClick(cover->reverseBox(), Qt::LeftButton);
    enginetest::drain();
    EXPECT_NE(effect(kCoverEffectId)->params().at(0).value.toBool(), before);
    EXPECT_TRUE(bus.posts.contains(QStringLiteral("%1:%2").arg(int(MsgId::EffectChanged)).arg(kCoverEffectId)))
        << bus.posts.join(' ').toStdString();
}

TEST_F(EffectPanelFrame, TimeEditSwitchesTheKeyFramedEffectAndLocksTheEditor)
{
    struct Case
    {
        int id;
        // The bit expected in the log in decimal: 0x80 appears as "on 128". The cover has no
        // key-framed kind and gives 0, yet the call is still made.
        int bit;
    };
    for (const Case& c : {Case{kCoverEffectId, 0}, Case{kBorder, 0x80}}) {
        SCOPED_TRACE(c.id);
        m_item->addEffect(c.id, getEffectParams(c.id));
        VEffectPanelBase frame(c.id);
        frame.setFileItem(m_item);
        TimeEffectLog timeEffects;
        BusLog bus(m_item);

        // Called directly, since the cover's header button is disabled and a click on it would do
        // nothing.
        frame.setTimeEdit(true);
        enginetest::drain();
        EXPECT_TRUE(effect(c.id)->isLineEdit());
        EXPECT_FALSE(frame.restoreButton()->isEnabled());
        // Asked first because a frame may have no editor.
        if (frame.body()) {
            EXPECT_FALSE(frame.body()->isEnabled());
        }
        EXPECT_EQ(timeEffects.calls, QStringList{QStringLiteral("on %1").arg(c.bit)});
        // Switching on posts no selection of the item. Switching off does, and that is checked on
        // the same log further down.
        EXPECT_FALSE(bus.posts.contains(QStringLiteral("%1:item").arg(int(MsgId::FileItemSelected))));

        frame.setTimeEdit(false);
        enginetest::drain();
        EXPECT_FALSE(effect(c.id)->isLineEdit());
        EXPECT_TRUE(frame.restoreButton()->isEnabled());
        if (frame.body()) {
            EXPECT_TRUE(frame.body()->isEnabled());
        }
        // value(1) gives an empty string when there was no second call, so the comparison fails
        // instead of reading past the end.
        EXPECT_EQ(timeEffects.calls.value(1), QStringLiteral("off %1").arg(c.bit));
        EXPECT_TRUE(bus.posts.contains(QStringLiteral("%1:item").arg(int(MsgId::FileItemSelected))))
            << bus.posts.join(' ').toStdString();
        // Done within the loop so the next case starts on an item without this effect.
        m_item->removeEffect(c.id);
        enginetest::drain();
    }
}
