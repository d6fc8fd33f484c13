// The general page: what it shows of the settings store and of the engine's
// adapters, what each edit enters into the change map (and nothing else), the
// switch-effect controls, and the start-up entry the settings command then
// writes through the platform's autostart helper.
#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "settingsdialog/generalsettingpage.h"
#include "settingsdialog/renderchoices.h"
#include "dialogtestkit.h"
#include "platform/autostart.h"
#include "randrscreens.h"
#include "settingspagetest.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace SettingsPageTest;

namespace {

// Holds the fifteen keys that SetUp writes plus RT_PrePlanTipsMode, which one case sets on its
// own. The spelling of SwtichEffType is the stored key and has to stay as it is.
const QStringList kGeneralKeys{"Adapter",          "OutputSlogan",       "AudioMode",       "SwtichEffType",
                               "SwitchEffLen",     "BlackNoAudio",       "BlackForbidEdit", "OfficeUltraTurning",
                               "AutoCachePreplan", "ReplaceCopyPlayModeEndMode", "AutoRun", "AutoLoadProject",
                               "ChangeLayout",     "PPTImageMode",       "ProgramSync",     "RT_PrePlanTipsMode"};

// Returns just what this page would enter now; the map is new on each call and the settings store
// is not written.
QVariantMap changesOf(VGlobalSetGeneralSetPage& page)
{
    QVariantMap changes;
    page.saveSettings(changes);
    return changes;
}

class GeneralPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh installation's values, with the adapter the engine runs on stored.
        VConfiger* c = VConfiger::instance();
        // The page enters the running adapter when another one is stored. Storing the current one
        // first keeps that entry out of the maps the other cases expect.
        c->setValue("Adapter", engineAdapterChoices().current);
        c->setValue("OutputSlogan", QString());
        c->setValue("AudioMode", 0);
        c->setValue("SwtichEffType", 2);
        c->setValue("SwitchEffLen", 500);
        c->setValue("BlackNoAudio", false);
        c->setValue("BlackForbidEdit", true);
        c->setValue("OfficeUltraTurning", true);
        c->setValue("AutoCachePreplan", false);
        c->setValue("ReplaceCopyPlayModeEndMode", false);
        c->setValue("AutoRun", false);
        c->setValue("AutoLoadProject", false);
        c->setValue("ChangeLayout", true);
        c->setValue("PPTImageMode", true);
        c->setValue("ProgramSync", false);
    }

    KeepSettings keep{kGeneralKeys};
};

}  // namespace

TEST_F(GeneralPage, ShowsTheStoredSettingsAndTheEngineAdaptersAndEntersNothingUntouched)
{
    VConfiger::instance()->setValue("OutputSlogan", QStringLiteral("欢迎 Welcome"));
    // A value stored by an earlier version stays as it is.
    VConfiger::instance()->setValue("AutoCachePreplan", true);
    VGlobalSetGeneralSetPage page;
    EXPECT_EQ(page.sloganField()->text(), "欢迎 Welcome");
    EXPECT_EQ(page.audioModeList()->currentText(), "单音频");
    EXPECT_EQ(page.effectTypeList()->currentText(), "淡入淡出");
    // The store holds milliseconds and the box shows seconds: 500 appears as 0.5.
    EXPECT_DOUBLE_EQ(page.effectTimeBox()->value(), 0.5);
    // The boxes mirror their settings except for PPTImageMode, which is stored as true and shown
    // unchecked.
    const QMap<QString, bool> shown{{"BlackNoAudio", false},     {"BlackForbidEdit", true},
                                    {"OfficeUltraTurning", true},
                                    {"ReplaceCopyPlayModeEndMode", false}, {"AutoRun", false},
                                    {"AutoLoadProject", false},  {"ChangeLayout", true},
                                    {"PPTImageMode", false}};
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        // Stops the case before the next line would use a null box; checkBoxOf returns null for a
        // key the page has no box for.
        ASSERT_NE(page.checkBoxOf(it.key()), nullptr) << it.key().toStdString();
        EXPECT_EQ(page.checkBoxOf(it.key())->isChecked(), it.value()) << it.key().toStdString();
    }
    // isHidden asks whether the widget itself was hidden. isVisible would be false for each widget
    // here, because the page is never shown in this case.
    EXPECT_TRUE(page.checkBoxOf("ProgramSync")->isHidden());
    // Nothing opens a preplan's media ahead of its switch, so the page offers no switch for it.
    EXPECT_EQ(page.checkBoxOf("AutoCachePreplan"), nullptr);
    EXPECT_TRUE(page.findChildren<QWidget*>("chkAutoCachePreplan").isEmpty());
    EXPECT_TRUE(page.bottomFrame()->isHidden());
    EXPECT_FALSE(page.tipsModeBox()->isChecked());

    // The engine's one adapter, named with its display mode, is the current entry.
    const VAdapterChoices adapters = engineAdapterChoices();
    ASSERT_GE(adapters.names.size(), 1);
    ASSERT_EQ(page.adapterList()->count(), adapters.names.size());
    EXPECT_EQ(page.adapterList()->currentIndex(), adapters.current);
    // (A virtual X server's modes have no timing: no rate follows the size then.)
    EXPECT_TRUE(QRegularExpression(R"(\(\d+x\d+(@\d+FPS)?\)$)").match(page.adapterList()->itemText(0)).hasMatch())
        << page.adapterList()->itemText(0).toStdString();
    // It says which screen it stands for: this X server's one, the main screen at the origin.
    EXPECT_TRUE(page.adapterList()->itemText(0).startsWith(QString::fromUtf8("屏幕1 ")))
        << page.adapterList()->itemText(0).toStdString();
    EXPECT_TRUE(page.adapterList()->itemText(0).contains(QString::fromUtf8("（主屏，0,0）：")))
        << page.adapterList()->itemText(0).toStdString();

    EXPECT_TRUE(changesOf(page).isEmpty()) << "nothing changed, nothing entered";
}

TEST_F(GeneralPage, EachEditEntersExactlyItsKey)
{
    using Edit = std::function<void(VGlobalSetGeneralSetPage&)>;
    // Builds an edit that clicks the box of one key. The returned lambda keeps a copy of the
    // pointer, which stays valid because the keys passed in are string literals.
    auto tick = [](const char* key) {
        return [key](VGlobalSetGeneralSetPage& p) { p.checkBoxOf(key)->click(); };
    };
    // The expected values show the conversions: the slogan loses its outer spaces, list index 0 is
    // stored as effect type 1, and 2.3 seconds become 2300 ms. Values such as 2.3 and 9.7 have no
    // exact binary form, so a conversion that cut off a fraction could miss by one.
    const struct
    {
        const char* what;
        Edit edit;
        QVariantMap expected;
    } cases[] = {
        {"slogan around a word", [](auto& p) { p.sloganField()->setText("  开幕  "); }, {{"OutputSlogan", "开幕"}}},
        {"audio mode", [](auto& p) { p.audioModeList()->setCurrentIndex(1); }, {{"AudioMode", 1}}},
        {"cut", [](auto& p) { p.effectTypeList()->setCurrentIndex(0); }, {{"SwtichEffType", 1}}},
        {"length 2.3 s", [](auto& p) { p.effectTimeBox()->setValue(2.3); }, {{"SwitchEffLen", 2300}}},
        {"length 0.2 s", [](auto& p) { p.effectTimeBox()->setValue(0.2); }, {{"SwitchEffLen", 200}}},
        {"length 9.7 s", [](auto& p) { p.effectTimeBox()->setValue(9.7); }, {{"SwitchEffLen", 9700}}},
        {"mute on black", tick("BlackNoAudio"), {{"BlackNoAudio", true}}},
        {"edit on black", tick("BlackForbidEdit"), {{"BlackForbidEdit", false}}},
        {"arrow keys", tick("OfficeUltraTurning"), {{"OfficeUltraTurning", false}}},
        {"replace keeps modes", tick("ReplaceCopyPlayModeEndMode"), {{"ReplaceCopyPlayModeEndMode", true}}},
        {"autostart", tick("AutoRun"), {{"AutoRun", true}}},
        {"auto load", tick("AutoLoadProject"), {{"AutoLoadProject", true}}},
        {"layout", tick("ChangeLayout"), {{"ChangeLayout", false}}},
        {"animation mode", tick("PPTImageMode"), {{"PPTImageMode", false}}},
    };
    for (const auto& c : cases) {
        // A page per row, so the expected map holds the one edit and nothing from the row before.
        VGlobalSetGeneralSetPage page;
        c.edit(page);
        EXPECT_EQ(changesOf(page), c.expected) << c.what;
    }
}

TEST_F(GeneralPage, SloganOfSpacesIsStoredEmptyAndTheFieldTakesFiftyCharacters)
{
    VConfiger::instance()->setValue("OutputSlogan", QStringLiteral("旧标语"));
    VGlobalSetGeneralSetPage page;
    page.sloganField()->setText("     ");
    // The five spaces are trimmed to nothing and the empty text is entered over the old slogan.
    // Unlike the name on the connection page, a slogan can be removed this way.
    EXPECT_EQ(changesOf(page), (QVariantMap{{"OutputSlogan", QString()}}));

    page.sloganField()->clear();
    page.show();
    // Typed key by key, as an operator would, with one key more than the field takes.
    QTest::keyClicks(page.sloganField(), QString(51, QLatin1Char('x')));
    EXPECT_EQ(page.sloganField()->text(), QString(50, QLatin1Char('x'))) << "the 51st character is refused";
}

// Type 1 is the cut at index 0 and type 2 the fade at index 1. The first block switches between
// them, the second stores a type that is neither, and the loop covers lengths outside the box's
// range.
TEST_F(GeneralPage, TheDurationShowsOnlyForTheFadeAndUnknownTypesSaveAsCut)
{
    {
        VConfiger::instance()->setValue("SwtichEffType", 1);
        VConfiger::instance()->setValue("SwitchEffLen", 1800);
        VGlobalSetGeneralSetPage page;
        // The checks below use isVisible, which needs the page itself to be on screen.
        page.show();
        EXPECT_EQ(page.effectTypeList()->currentText(), "直切");
        EXPECT_FALSE(page.effectTimeBox()->isVisible());
        EXPECT_FALSE(page.effectTimeLabel()->isVisible());
        page.effectTypeList()->setCurrentIndex(1);
        EXPECT_TRUE(page.effectTimeBox()->isVisible());
        EXPECT_TRUE(page.effectUnitLabel()->isVisible());
        // The stored 1800 ms were loaded although the box was hidden, so choosing the fade brings
        // back 1.8 and not a default.
        EXPECT_DOUBLE_EQ(page.effectTimeBox()->value(), 1.8) << "the previous length shows again";
        page.effectTypeList()->setCurrentIndex(0);
        EXPECT_FALSE(page.effectTimeBox()->isVisible()) << "hidden at once";
    }
    {
        VConfiger::instance()->setValue("SwtichEffType", 0);
        VGlobalSetGeneralSetPage page;
        page.show();
        EXPECT_EQ(page.effectTypeList()->currentText(), "直切");
        EXPECT_TRUE(page.effectTimeBox()->isVisible()) << "an unknown type keeps the duration visible";
        // The list can only show type 0 as the cut, and saving enters that as type 1 without any
        // edit. The duration is unchanged and stays out of the map.
        EXPECT_EQ(changesOf(page), (QVariantMap{{"SwtichEffType", 1}}));
    }
    // The box runs from 0.2 to 10 seconds, so 50 ms is raised to 0.2 and 60000 ms is lowered to
    // 10.
    for (const auto& [stored, shown] : {std::pair{50, 0.2}, std::pair{60000, 10.0}}) {
        VConfiger::instance()->setValue("SwitchEffLen", stored);
        VGlobalSetGeneralSetPage page;
        EXPECT_DOUBLE_EQ(page.effectTimeBox()->value(), shown) << stored;
    }
}

TEST_F(GeneralPage, EachScreenIsListedWithItsOwnDisplayMode)
{
    // Two screens of different sizes on one output whose mode runs at 50
    // frames a second (1920 x 1080 frames of 2640 x 1125 clocks at 148.5 MHz).
    RandrScreens screens({{"OstWide", 1200, 1080}, {"OstNarrow", 720, 1080}}, 1920, 1080, {148500, 2640, 1125});
    ASSERT_TRUE(screens.ok()) << "the X server did not take the screens";
    auto* page = new VGlobalSetGeneralSetPage;
    const int code = runFramed(
        page,
        [page] {
            QComboBox* list = page->adapterList();
            EXPECT_EQ(list->count(), 2);
            // A guard in place of an assertion: ASSERT macros return without a value, which a
            // callback returning int does not allow. A wrong count has already been reported by
            // the check above.
            if (list->count() == 2) {
                EXPECT_TRUE(list->itemText(0).endsWith("(1200x1080@50FPS)")) << list->itemText(0).toStdString();
                EXPECT_TRUE(list->itemText(1).endsWith("(720x1080@50FPS)")) << list->itemText(1).toStdString();
            }
            // The entry is read whole, mode included.
            EXPECT_LT(list->fontMetrics().horizontalAdvance(list->currentText()) + 20, list->width());
            list->showPopup();
            // The view sits inside a popup that is a window of its own, so that window is what has
            // to become visible and be grabbed.
            QWidget* popup = list->view()->window();
            EXPECT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 10000));
            popup->grab().save(UiTest::screenshotPath("settings_general_adapters.png"));
            // Closes the popup before the callback returns and the framed dialog ends.
            list->hidePopup();
            return int(VFrameDialog::Cancel);
        },
        "settings_general_screens.png");
    EXPECT_EQ(code, VFrameDialog::Cancel);
}

TEST(AdapterEntry, NamesTheModeAsFarAsTheServerKnowsIt)
{
    // The text shrinks with what is known: a rate of 0 drops the @ part and keeps the size, and a
    // size of 0 leaves the bare adapter name.
    const struct
    {
        int width, height, rate;
        const char* text;
    } cases[] = {
        {2880, 1080, 60, "llvmpipe(2880x1080@60FPS)"},
        {1920, 1080, 50, "llvmpipe(1920x1080@50FPS)"},
        {1920, 1080, 0, "llvmpipe(1920x1080)"},  // a mode without timing
        {0, 0, 0, "llvmpipe"},                   // no screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(adapterEntryText("llvmpipe", c.width, c.height, c.rate), QString::fromUtf8(c.text)) << c.text;
}

TEST(AdapterEntry, NamesTheScreenSoThatTwoOfOneCardAndModeDiffer)
{
    // Both entries use the same card, size and rate, so their adapter text is identical. The
    // difference has to come from the screen part: its number, output name, position and the mark
    // of the main screen.
    const QString main = screenEntryText(1, "HDMI-1", QPoint(0, 0), true) + adapterEntryText("llvmpipe", 1920, 1080, 0);
    const QString second =
        screenEntryText(2, "HDMI-2", QPoint(1920, 0), false) + adapterEntryText("llvmpipe", 1920, 1080, 0);
    EXPECT_EQ(main, QString::fromUtf8("屏幕1 HDMI-1（主屏，0,0）：llvmpipe(1920x1080)"));
    EXPECT_EQ(second, QString::fromUtf8("屏幕2 HDMI-2（1920,0）：llvmpipe(1920x1080)"));
    EXPECT_NE(main, second);
}

TEST_F(GeneralPage, AStoredAdapterTheEngineDoesNotRunOnIsReplacedByTheRunningOne)
{
    // The engine does not run on adapter 7, so the list shows the running one, and saving the
    // untouched page enters it.
    VConfiger::instance()->setValue("Adapter", 7);
    VGlobalSetGeneralSetPage page;
    EXPECT_EQ(changesOf(page), (QVariantMap{{"Adapter", engineAdapterChoices().current}}));
}

// This box bypasses the change map: ticking it writes the flag into the settings store at once,
// without saveSettings.
TEST_F(GeneralPage, TheHiddenTipsBoxSetsTheTipsFlagAtOnce)
{
    VConfiger::instance()->setValue("RT_PrePlanTipsMode", true);
    VGlobalSetGeneralSetPage page;
    page.tipsModeBox()->setChecked(true);
    EXPECT_TRUE(VConfiger::instance()->getBool("RT_PrePlanTipsMode"));
    // Clearing the box must turn the stored true into false right here, before any saving.
    page.tipsModeBox()->setChecked(false);
    EXPECT_FALSE(VConfiger::instance()->getBool("RT_PrePlanTipsMode"));
    EXPECT_TRUE(changesOf(page).isEmpty()) << "the flag is never saved";
}

// Takes the tick from the framed page through the command to the session's autostart entry, then
// runs the command once more to remove it.
TEST_F(GeneralPage, AutostartTickedInTheFramedPageWritesTheSessionEntryThroughTheCommand)
{
    auto* page = new VGlobalSetGeneralSetPage;
    QVariantMap changes;
    const int code = runFramed(
        page,
        [page, &changes] {
            QTest::mouseClick(page->checkBoxOf("AutoRun"), Qt::LeftButton);
            page->sloganField()->setText(QStringLiteral("今晚演出"));
            page->saveSettings(changes);
            return int(VFrameDialog::Ok);
        },
        "settings_general_page.png");
    EXPECT_EQ(code, VFrameDialog::Ok);
    // Asserted before the command runs, since the command acts on whatever this map holds, the
    // autostart entry included.
    ASSERT_EQ(changes, (QVariantMap{{"AutoRun", true}, {"OutputSlogan", QStringLiteral("今晚演出")}}));

    // Stays in scope for both commands below; the second one needs the invoker switched on as
    // well.
    CommandsRun commands;
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(changes));
    EXPECT_TRUE(VConfiger::instance()->getBool("AutoRun"));
    // The entry has to name the running executable, which is this test program.
    EXPECT_EQ(OstPlatform::autoStartProgram(QStringLiteral("Ostrevane")),
              QCoreApplication::applicationFilePath());
    // Checks the way back and also cleans up: without it the session would go on starting the test
    // program at login.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SysSetting>(QVariantMap{{"AutoRun", false}}));
    EXPECT_TRUE(OstPlatform::autoStartProgram(QStringLiteral("Ostrevane")).isEmpty());
}

TEST_F(GeneralPage, TheAdapterListOpensUnderItsField)
{
    // Gives the list two entries of its own, so it has something to open with whatever adapters
    // the engine reports.
    const UiTest::DropDown seen = dropDownOf(new VGlobalSetGeneralSetPage, "cmbAdapter",
                                             {QStringLiteral("显示适配器A"), QStringLiteral("显示适配器B")},
                                             "settings_general_adapter_list.png");
    EXPECT_TRUE(seen.opensUnderItsField()) << "field " << seen.field.y() << "+" << seen.field.height() << ", list at "
                                           << seen.list.y();
}
