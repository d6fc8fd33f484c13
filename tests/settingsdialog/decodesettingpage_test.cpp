// The decoding page: the multisample levels offered for an engine maximum,
// what the page shows of the settings store and the real engine, what each
// edit enters into the change map, and what the settings command then does
// with the in-memory render switches.
#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "settingsdialog/decodesettingpage.h"
#include "settingsdialog/renderchoices.h"
#include "dialogtestkit.h"
#include "settingspagetest.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>

using namespace SettingsPageTest;

namespace {

// Starts from an empty map, so a key that appears in the result was entered by this page in this
// call. An exact comparison therefore also catches keys that should have stayed out.
QVariantMap changesOf(VGlobalSetDecodeSet& page)
{
    QVariantMap changes;
    page.saveSettings(changes);
    return changes;
}

// Sets the seven decoding settings to known values before each case and names the same seven in
// keep. The expected maps below list differences from these values.
class DecodePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VConfiger* c = VConfiger::instance();
        c->setValue("FPS", 60);
        c->setValue("AntiAliasingLevel", 1);
        c->setValue("HWDecode", true);
        c->setValue("DropFrames", false);
        c->setValue("EnableEditRender", true);
        c->setValue("EnableEchoRender", true);
        c->setValue("PushStreamAddress", QStringLiteral("rtmp://192.168.1.100/live/test"));
    }

    KeepSettings keep{{"FPS", "AntiAliasingLevel", "HWDecode", "DropFrames", "EnableEditRender",
                       "EnableEchoRender", "PushStreamAddress"}};
};

}  // namespace

TEST(AntiAliasLevels, ArePowersOfTwoUpToTheEngineMaximum)
{
    // Between powers of two the list stops below the maximum: for 6 it ends at 4, because 8 would
    // exceed it. A maximum of 0 or less offers no level, not even 1.
    const struct
    {
        int maximum;
        QStringList levels;
    } cases[] = {
        {8, {"1", "2", "4", "8"}}, {6, {"1", "2", "4"}}, {16, {"1", "2", "4", "8", "16"}},
        {1, {"1"}},                {0, {}},             {-4, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(antiAliasLevels(c.maximum), c.levels) << c.maximum;
}

TEST_F(DecodePage, ShowsTheStoredSettingsAndEntersNothingUntouched)
{
    VGlobalSetDecodeSet page;
    EXPECT_EQ(page.fpsBox()->value(), 60);
    // The box is worded as switching off, so it is the inverse of its setting: EnableEditRender is
    // true in the store and the box is unchecked. The echo box works the same way.
    EXPECT_FALSE(page.editRenderOffBox()->isChecked());
    EXPECT_FALSE(page.dropFramesBox()->isChecked());
    EXPECT_FALSE(page.echoRenderOffBox()->isChecked());
    EXPECT_EQ(page.streamAddressField()->text(), "rtmp://192.168.1.100/live/test");
    // The real renderer's levels, the stored one current.
    const QStringList levels = antiAliasLevels(engineAntiAliasMax());
    // Without this, an engine that reported no levels would make the list comparison below pass
    // with two empty lists.
    ASSERT_FALSE(levels.isEmpty());
    QStringList shown;
    for (int i = 0; i < page.antiAliasingList()->count(); ++i)
        shown << page.antiAliasingList()->itemText(i);
    EXPECT_EQ(shown, levels);
    EXPECT_EQ(page.antiAliasingList()->currentText(), "1");
    EXPECT_TRUE(changesOf(page).isEmpty());
}

// A stored 75 is shown as 60 and a stored level 0 as 1. Here, saving an untouched page does enter
// values, namely the ones shown, so the store ends up with what the operator saw.
TEST_F(DecodePage, OutOfRangeStoredValuesShowTheNearestChoiceAndAreStoredSo)
{
    VConfiger::instance()->setValue("FPS", 75);
    VConfiger::instance()->setValue("AntiAliasingLevel", 0);
    VGlobalSetDecodeSet page;
    EXPECT_EQ(page.fpsBox()->value(), 60);
    EXPECT_EQ(page.antiAliasingList()->currentText(), "1");
    EXPECT_EQ(changesOf(page), (QVariantMap{{"AntiAliasingLevel", 1}, {"FPS", 60}}));
}

TEST_F(DecodePage, EachEditEntersExactlyItsKey)
{
    using Edit = std::function<void(VGlobalSetDecodeSet&)>;
    // Each row is one edit and the complete map it must produce. Ticking an off box enters false,
    // the stream address keeps its trailing space, and an emptied address is entered as empty
    // where the connection page would keep an old name.
    const struct
    {
        const char* what;
        Edit edit;
        QVariantMap expected;
    } cases[] = {
        {"rate", [](auto& p) { p.fpsBox()->setValue(25); }, {{"FPS", 25}}},
        {"edit rendering off", [](auto& p) { p.editRenderOffBox()->click(); }, {{"EnableEditRender", false}}},
        {"echo rendering off", [](auto& p) { p.echoRenderOffBox()->click(); }, {{"EnableEchoRender", false}}},
        {"frame dropping", [](auto& p) { p.dropFramesBox()->click(); }, {{"DropFrames", true}}},
        {"address with a trailing space",
         [](auto& p) { p.streamAddressField()->setText("rtmp://10.0.0.5/live/show "); },
         {{"PushStreamAddress", "rtmp://10.0.0.5/live/show "}}},
        {"address emptied", [](auto& p) { p.streamAddressField()->clear(); }, {{"PushStreamAddress", QString()}}},
    };
    for (const auto& c : cases) {
        // A new page per row keeps the edits apart; changesOf leaves the store alone, so each row
        // starts from the values of SetUp.
        VGlobalSetDecodeSet page;
        c.edit(page);
        EXPECT_EQ(changesOf(page), c.expected) << c.what;
    }
}

TEST_F(DecodePage, HardwareDecodingIsShownUnavailableWithTheReasonAndItsSwitchIsKept)
{
    // The engine decodes on the processor only: whatever the store holds, the
    // page promises no hardware decoding, cannot be made to, and says why.
    for (const bool stored : {true, false}) {
        // Both stored values are needed: with true the unchecked box differs from the store, with
        // false it agrees, and in neither case may the key be entered.
        VConfiger::instance()->setValue("HWDecode", stored);
        auto* page = new VGlobalSetDecodeSet;
        // Declared outside the callback so the map filled while the page is framed can be checked
        // after runFramed has returned.
        QVariantMap changes;
        runFramed(
            page,
            [page, &changes] {
                VUILIB::VToolButton* box = page->hardwareDecodeBox();
                EXPECT_FALSE(box->isChecked());
                EXPECT_FALSE(box->isEnabled());
                EXPECT_TRUE(page->hardwareDecodeReason()->isVisible());
                EXPECT_TRUE(page->hardwareDecodeReason()->text().contains("不可用"));
                EXPECT_EQ(box->toolTip(), page->hardwareDecodeReason()->text());
                // Reason and box share a row: the reason is read where the box is.
                EXPECT_NEAR(page->hardwareDecodeReason()->geometry().center().y(), box->geometry().center().y(), 3);
                EXPECT_GT(page->hardwareDecodeReason()->geometry().left(), box->geometry().right());
                QTest::mouseClick(box, Qt::LeftButton);
                EXPECT_FALSE(box->isChecked()) << "a click changes nothing";
                page->saveSettings(changes);
                return int(VFrameDialog::Ok);
            },
            stored ? "settings_decode_hardware_unavailable.png" : nullptr);
        // With true stored, a page that simply compared its unchecked box with the store would
        // enter false here and lose the operator's setting.
        EXPECT_TRUE(changes.isEmpty()) << "the stored switch is left as it is";
        EXPECT_EQ(VConfiger::instance()->getBool("HWDecode"), stored);
    }
}

// Carries an edit the whole way: the framed page fills the map, the SysSetting command writes it
// to the store, and a new page reads it back.
TEST_F(DecodePage, EditRenderingSwitchedOffInTheFramedPageIsAppliedByTheCommand)
{
    auto* page = new VGlobalSetDecodeSet;
    QVariantMap changes;
    runFramed(
        page,
        [page, &changes] {
            QTest::mouseClick(page->editRenderOffBox(), Qt::LeftButton);
            page->fpsBox()->setValue(30);
            page->saveSettings(changes);
            return int(VFrameDialog::Ok);
        },
        "settings_decode_page.png");
    // Asserted, because the command below writes whatever the map holds into the settings store.
    ASSERT_EQ(changes, (QVariantMap{{"EnableEditRender", false}, {"FPS", 30}}));
    // Switches the invoker on for the rest of the case and switches it off again at the end if it
    // was off before. It has to exist before runCommand is called.
    CommandsRun commands;
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(changes));
    EXPECT_FALSE(VConfiger::instance()->getBool("EnableEditRender"));
    EXPECT_EQ(VConfiger::instance()->getInt("FPS"), 30);

    VGlobalSetDecodeSet reopened;
    EXPECT_TRUE(reopened.editRenderOffBox()->isChecked()) << "the page shows what the store now holds";
}
