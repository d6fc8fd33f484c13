// The input-source page on the real engine: it binds to a file item of a
// processor program picked on bus 1002 and to nothing else, follows the
// item's geometry, effect and attribute notices, and turns each edit into the
// command or effect call that changes the model (checked in the model after).

#include "tests/panels/properties/inputsourcepagefixture.h"

#include "commands/programfilesettingcommands.h"
#include "core/configer.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

using namespace inputsourcetest;
using namespace CmdImpl::ProgramFile;

namespace {

// Puts an item in a program with place(4), binds it with pick(), then works from one of two sides:
// it runs a command and watches the widgets, or works a widget and reads the model back through
// param(), effectParams() or destRect(). Commands and notices pass through a queue, so drain() or
// settle() comes between a step and the check that depends on it. m_peers collects what was sent;
// it is cleared before a step whose commands are counted, so that earlier ones do not add to the
// number.
constexpr int kHsla = 25;
// Ids handed to changeEffect(), effectParams() and param(). This effect holds up, down, left and
// right as fractions of the source, plus mode; the one above holds alpha.
constexpr int kClip = 26;

// The count covers the whole engine, not the page alone, so it means something only against a
// count taken before the pick.
int receivers(int id)
{
    return VMsgEngine::instance()->receiverCount(id);
}

}  // namespace

TEST_F(InputSourcePageTest, BindsOnlyToItemsOfProcessorProgramsAndLeavesTheOldItemsNotices)
{
    VProgramFileItemBase* source = place(4);
    VProgramFileItemBase* ordinary = place(2);
    ASSERT_TRUE(source && ordinary);
    ASSERT_TRUE(source->program()->isR6Program());
    ASSERT_EQ(source->program()->canvas()->name(), QStringLiteral("OutputCanvas_R6"));
    // Named before the pick, so the label has to take the text from the item while binding.
    source->setName(QStringLiteral("Camera 1"));

    EXPECT_FALSE(m_page->isEnabled()) << "unbound from the start";
    // Baseline for both notices: binding must add exactly one receiver to each, and unbinding must
    // come back to these numbers.
    const int before = receivers(MsgId::FileItemPropertyChanged);
    const int rectsBefore = receivers(MsgId::RenderRectApplied);

    pick(source);
    ASSERT_EQ(m_page->boundItem(), source);
    EXPECT_TRUE(m_page->isEnabled());
    EXPECT_EQ(ui().label_nameText->text(), QStringLiteral("Camera 1"));
    // The default placement starts at 100, 50 and measures 480 by 270, which puts the right edge
    // at 580. Later cases count from these numbers.
    EXPECT_EQ(ui().lineEdit_X->text(), "100");
    EXPECT_EQ(ui().lineEdit_Y->text(), "50");
    EXPECT_EQ(ui().lineEdit_W->text(), "480");
    EXPECT_EQ(ui().lineEdit_H->text(), "270");
    EXPECT_EQ(ui().spinBox_alpha->value(), 100) << "the Add command's transparency effect is opaque";
    EXPECT_TRUE(ui().radio_blackScreen->isChecked());
    EXPECT_TRUE(ui().radio_Rate->isChecked());
    // The tooltip names what a click would do, not the present state: 锁定 (lock) on an unlocked
    // item, 解锁 (unlock) on a locked one.
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("锁定"));
    EXPECT_EQ(receivers(MsgId::FileItemPropertyChanged), before + 1);
    EXPECT_EQ(receivers(MsgId::RenderRectApplied), rectsBefore + 1);
    EXPECT_EQ(m_page->hslaParams(), effectParams(source, kHsla));
    EXPECT_EQ(m_page->clipParams(), effectParams(source, kClip));

    // An item of an ordinary program clears and disables the page, and the
    // page no longer hears the first item.
    pick(ordinary);
    EXPECT_EQ(m_page->boundItem(), nullptr);
    EXPECT_FALSE(m_page->isEnabled());
    EXPECT_TRUE(ui().label_nameText->text().isEmpty());
    EXPECT_TRUE(ui().lineEdit_X->text().isEmpty());
    // A cleared page stands at 0, unlike an opaque item, which shows 100.
    EXPECT_EQ(ui().slider_alpha->value(), 0);
    EXPECT_EQ(receivers(MsgId::FileItemPropertyChanged), before);
    // The lock changes the model while the page is unbound. The button must stay unchecked now and
    // come up checked at the next pick, which reads the item's current state.
    VCMD::runCommand(std::make_shared<Lock>(source->guid(), true));
    drain();
    EXPECT_FALSE(ui().btn_Lock->isChecked()) << "a notice of the item left behind refreshed the page";

    pick(source);
    EXPECT_TRUE(ui().btn_Lock->isChecked());
    // Picking nothing must unbind as completely as picking an ordinary item, with both receiver
    // counts back at the baseline.
    pick(nullptr);
    EXPECT_EQ(m_page->boundItem(), nullptr);
    EXPECT_FALSE(m_page->isEnabled());
    EXPECT_FALSE(ui().btn_Lock->isChecked());
    EXPECT_EQ(receivers(MsgId::FileItemPropertyChanged), before);
    EXPECT_EQ(receivers(MsgId::RenderRectApplied), rectsBefore);
}

// The changes here come from commands and effect calls made by the test, not from widgets, so a
// field can only move if the page heard the notice.
TEST_F(InputSourcePageTest, FollowsGeometryEffectAndAttributeNoticesOfItsItem)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);

    // 1451: the geometry applied by a command that did not come from the page.
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(
        QList<ChangeRenderRect::Entry>{{source->guid(), axisRect(30, 40, 330, 240), 0}}));
    // axisRect() takes left, top, right and bottom: 330 - 30 gives the width 300 and 240 - 40 the
    // height 200. X and W are awaited together, so Y and H can be read afterwards without another
    // wait.
    EXPECT_TRUE(settle([&] { return ui().lineEdit_X->text() == "30" && ui().lineEdit_W->text() == "300"; }))
        << ui().lineEdit_X->text().toStdString();
    EXPECT_EQ(ui().lineEdit_Y->text(), "40");
    EXPECT_EQ(ui().lineEdit_H->text(), "200");

    // 1293: the transparency and the clipping changed elsewhere.
    changeEffect(source, kHsla, {{"alpha", 0.35f}});
    // The model keeps a fraction and the page shows percent: 0.35 becomes 35.
    EXPECT_TRUE(settle([&] { return ui().spinBox_alpha->value() == 35; }));
    EXPECT_EQ(ui().slider_alpha->value(), 35);
    changeEffect(source, kClip, {{"up", 0.25f}});
    EXPECT_TRUE(settle([&] { return ui().slider_Top->value() == 25; }));
    // By proportion the spin box shows four decimals, while its slider holds whole percents.
    EXPECT_EQ(ui().spin_Top->text(), QStringLiteral("25.0000"));

    // 1270: lost-signal state and lock.
    st_ProgramFileStru record = source->fileInfo();
    // The record starts as a copy of the item's own, so the lost-signal state is the one field
    // that differs. State 1 belongs to radio_stopLastFrame, 0 to radio_blackScreen.
    record.lostSigSrcState = 1;
    VCMD::runCommand(std::make_shared<BaseSetting>(source->guid(), SettingLostSignal, record));
    EXPECT_TRUE(settle([&] { return ui().radio_stopLastFrame->isChecked(); }));
    VCMD::runCommand(std::make_shared<Lock>(source->guid(), true));
    EXPECT_TRUE(settle([&] { return ui().btn_Lock->isChecked(); }));
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("解锁"));
    for (QFrame* frame : {ui().frame_layer, ui().frame_sigLost, ui().frame_pos, ui().frame_size, ui().frame_alpha,
                          ui().frame_cut, ui().frame_cutUp, ui().frame_cutDown, ui().frame_cutLeft,
                          ui().frame_cutRight})
        EXPECT_FALSE(frame->isEnabled()) << frame->objectName().toStdString();
    // The name row is not among the rows a lock turns off, and the lock button must stay enabled
    // or the page could not unlock the item again.
    EXPECT_TRUE(ui().frame_name->isEnabled());
    EXPECT_TRUE(ui().btn_Lock->isEnabled()) << "the lock stays usable";
}

TEST_F(InputSourcePageTest, EveryEditRunsItsCommandAndTheModelTakesIt)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);
    VRenderRectBase* rect = source->renderRect();
    ASSERT_NE(rect, nullptr);

    // Position: X by +100 moves every corner by 100.
    m_peers.clear();
    typeInto(ui().lineEdit_X, QStringLiteral("200"));
    drain();
    // placed is a copy, so it has to be read again after an edit.
    PointRect placed = rect->destRect();
    EXPECT_DOUBLE_EQ(placed.ltx, 200);
    // The right corners stood at 100 + 480 = 580; moved by 100 they are at 680, so the width is
    // unchanged.
    EXPECT_DOUBLE_EQ(placed.rtx, 680);
    EXPECT_DOUBLE_EQ(placed.lbx, 200);
    EXPECT_DOUBLE_EQ(placed.rbx, 680);
    EXPECT_DOUBLE_EQ(placed.lty, 50);
    // Position applies while it is being typed, without Return, so three digits may send more than
    // one command. Only the lower bound is checked.
    EXPECT_GE(m_peers.ofType(ChangeRenderRect::Type).size(), 1);

    // Size: W counts when its entry is finished, from the same top-left corner.
    m_peers.clear();
    typeInto(ui().lineEdit_W, QStringLiteral("960"));
    EXPECT_EQ(m_peers.ofType(ChangeRenderRect::Type).size(), 0) << "a size counts only once its entry is finished";
    QTest::keyClick(ui().lineEdit_W, Qt::Key_Return);
    drain();
    placed = rect->destRect();
    float width = 0;
    float height = 0;
    placed.size(width, height);
    EXPECT_FLOAT_EQ(width, 960);
    EXPECT_FLOAT_EQ(height, 270);
    EXPECT_DOUBLE_EQ(placed.ltx, 200);
    EXPECT_DOUBLE_EQ(placed.lty, 50);
    // Finishing the entry sends one command for the whole number, not one per digit.
    EXPECT_EQ(m_peers.ofType(ChangeRenderRect::Type).size(), 1);
    typeInto(ui().lineEdit_H, QStringLiteral("540"));
    ui().lineEdit_X->setFocus();  // leaving the field finishes the entry
    drain();
    // Both sides are read again: a new height must carry the width of 960 along, not an older one.
    rect->destRect().size(width, height);
    EXPECT_FLOAT_EQ(height, 540);
    EXPECT_FLOAT_EQ(width, 960);

    // Transparency: one effect call per step, read back from the applied effect.
    m_peers.clear();
    ui().slider_alpha->setValue(40);
    drain();
    EXPECT_FLOAT_EQ(param(source, kHsla, "alpha"), 0.4f);
    ui().spinBox_alpha->setValue(65);
    drain();
    EXPECT_FLOAT_EQ(param(source, kHsla, "alpha"), 0.65f);
    // Two edits, two calls. The slider and the spin box follow each other, and an echo between
    // them would show up here as extra calls.
    EXPECT_EQ(m_peers.ofType(ModifyEffect::Type).size(), 2);
    EXPECT_TRUE(settle([&] { return ui().slider_alpha->value() == 65; })) << "the slider follows the spin box";

    // Clipping by proportion.
    ui().spin_Left->setValue(12.5);
    drain();
    // 12.5 percent is stored as 0.125; the spin box can set such halves, the slider cannot.
    EXPECT_FLOAT_EQ(param(source, kClip, "left"), 0.125f);
    ui().slider_Bottom->setValue(30);
    drain();
    EXPECT_FLOAT_EQ(param(source, kClip, "down"), 0.30f);

    // Lost signal, with the mask that applies it.
    m_peers.clear();
    QTest::mouseClick(ui().radio_stopLastFrame, Qt::LeftButton);
    drain();
    EXPECT_EQ(source->lostSignalState(), 1);
    // A single command: the other radio button losing its check must not send one of its own.
    EXPECT_EQ(m_peers.ofType(BaseSetting::Type).size(), 1);
    QTest::mouseClick(ui().radio_blackScreen, Qt::LeftButton);
    drain();
    EXPECT_EQ(source->lostSignalState(), 0);

    // Lock: the announced change disables the rows and turns the tooltip.
    QTest::mouseClick(ui().btn_Lock, Qt::LeftButton);
    drain();
    EXPECT_TRUE(source->isLocked());
    // The refresh after the notice sets the button again; that must not run a second Lock.
    EXPECT_EQ(m_peers.ofType(Lock::Type).size(), 1);
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("解锁"));
    EXPECT_FALSE(ui().frame_pos->isEnabled());
    QTest::mouseClick(ui().btn_Lock, Qt::LeftButton);
    drain();
    EXPECT_FALSE(source->isLocked());
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("锁定"));
    EXPECT_TRUE(ui().frame_pos->isEnabled());
}

TEST_F(InputSourcePageTest, LayerButtonsPostTheirActionsWithOrWithoutAnItem)
{
    ActionRecorder recorder;
    // The ids do not follow the order of the buttons: up is 1561 and down 1560.
    const std::pair<VUILIB::VToolButton*, int> buttons[] = {{ui().btnMoveToTopLayer, 1558},
                                                            {ui().btnMoveToButtonLayer, 1559},
                                                            {ui().btnMoveUpLayer, 1561},
                                                            {ui().btnMoveDownLayer, 1560}};
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);
    QList<int> expected;
    for (const auto& [button, action] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->toolTip().isEmpty(), false);
        QTest::mouseClick(button, Qt::LeftButton);
        // Compared before drain(), while expected still lacks this button's action; an action
        // delivered directly from the click would make the lists differ.
        EXPECT_EQ(recorder.actions, expected) << "the action is queued";
        drain();
        expected << action;
        EXPECT_EQ(recorder.actions, expected);
    }
    // Unbound, the page is disabled; the buttons themselves post regardless.
    pick(nullptr);
    // The group's signal is emitted by hand because a button on a disabled page takes no mouse
    // click.
    emit ui().buttonGroup_2->buttonClicked(ui().btnMoveUpLayer);
    drain();
    // The loop ended with 1560, so a last entry of 1561 can only come from this emit. value()
    // gives 0 for an index out of range, so an empty list fails the check without a bad access.
    EXPECT_EQ(recorder.actions.value(recorder.actions.size() - 1), 1561);
}

TEST_F(InputSourcePageTest, SwitchingTheClipModeShowsTheEdgesInPixelsOfTheSource)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    // The pixel figures below are computed from the source's size, so it is settled first.
    ASSERT_EQ(source->record().width, kSourceWidth);
    ASSERT_EQ(source->record().height, kSourceHeight);
    changeEffect(source, kClip, {{"up", 0.25f}});
    drain();
    pick(source);
    EXPECT_EQ(ui().slider_Top->value(), 25);
    EXPECT_EQ(ui().spin_Top->text(), QStringLiteral("25.0000"));
    EXPECT_EQ(ui().spin_Top->maximum(), 100);

    m_peers.clear();
    QTest::mouseClick(ui().radio_Pixel, Qt::LeftButton);
    drain();
    EXPECT_EQ(m_peers.ofType(ModifyEffect::Type).size(), 1);
    EXPECT_EQ(getEffectParamFloat(effectParams(source, kClip), QStringLiteral("mode")), 2.0f) << "mode 2 sent";
    // Switching the mode changes how the edge is shown, not what is stored: 0.25 stays 0.25.
    EXPECT_FLOAT_EQ(param(source, kClip, "up"), 0.25f) << "the edge stays a fraction";
    // The new maximum tells that the page has taken up the mode; the values are read only after
    // that.
    EXPECT_TRUE(settle([&] { return ui().spin_Top->maximum() == kSourceHeight; }));
    EXPECT_EQ(m_page->clipMode(), R6InputSrcArgPage::ClipByPixel);
    // 0.25 of 1080 rows is 270.
    EXPECT_DOUBLE_EQ(ui().spin_Top->value(), 270);
    EXPECT_EQ(ui().slider_Top->value(), 270);
    EXPECT_EQ(ui().spin_Top->maximum(), kSourceHeight);
    EXPECT_EQ(ui().slider_Top->maximum(), kSourceHeight);
    EXPECT_EQ(ui().spin_Left->maximum(), kSourceWidth);
    EXPECT_EQ(ui().spin_Top->decimals(), 0);

    // Typing 500 pixels at the left edge of a 1920-wide source.
    ui().spin_Left->setFocus();
    // Selecting the old value makes the typed digits replace it.
    ui().spin_Left->selectAll();
    QTest::keyClicks(ui().spin_Left, QStringLiteral("500"));
    drain();
    // About 0.260417; the parameter is a float, hence the small tolerance.
    EXPECT_NEAR(param(source, kClip, "left"), 500.0 / 1920.0, 1e-6);

    // Back by proportion: the fractions come back as percentages.
    QTest::mouseClick(ui().radio_Rate, Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return ui().spin_Top->maximum() == 100; }));
    EXPECT_EQ(m_page->clipMode(), R6InputSrcArgPage::ClipByProportion);
    // 500 / 1920 × 100 is the same as 500 / 19.2, about 26.0417. The field rounds to four
    // decimals, so an exact match is not expected.
    EXPECT_NEAR(ui().spin_Left->value(), 500.0 / 19.2, 1e-3);
}

TEST_F(InputSourcePageTest, ResetClipsNothingAndKeepsTheMode)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    changeEffect(source, kClip, {{"up", 0.1f}, {"down", 0.1f}, {"left", 0.1f}, {"right", 0.1f}, {"mode", 2}});
    drain();
    pick(source);
    // Nothing was clicked: the pick alone must put the page in pixel mode, from the mode stored in
    // the effect.
    ASSERT_TRUE(ui().radio_Pixel->isChecked());
    // 0.1 of 1920 columns is 192.
    ASSERT_EQ(ui().slider_Left->value(), 192);

    QTest::mouseClick(ui().btn_rstCut, Qt::LeftButton);
    drain();
    for (const char* edge : {"up", "down", "left", "right"})
        EXPECT_EQ(param(source, kClip, edge), 0.0f) << edge;
    // The reset sends the edges as 0 but has to pass the current mode along, or the page would
    // fall back to percent.
    EXPECT_EQ(getEffectParamFloat(effectParams(source, kClip), QStringLiteral("mode")), 2.0f);
    EXPECT_TRUE(settle([&] { return ui().slider_Left->value() == 0 && ui().spin_Bottom->value() == 0; }));
    EXPECT_TRUE(ui().radio_Pixel->isChecked());
}

TEST_F(InputSourcePageTest, HoldingASliderHoldsBackTheProcessorUntilReleaseSendsTheClipOnce)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);
    VConfiger* settings = VConfiger::instance();
    // The transparency slider is included because it must behave like the clip sliders, down to
    // the clip parameters sent at release.
    for (VSlider* slider : {ui().slider_alpha, ui().slider_Top, ui().slider_Right}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        m_peers.clear();
        // The middle differs from both starting values, 100 for transparency and 0 for the edges,
        // so the press moves the slider.
        const QPoint middle(slider->width() / 2, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_TRUE(settings->getBool(QStringLiteral("RT_MousePressInR6Canvas")));
        // How many calls the press makes is left open; the number is kept so that the release can
        // be shown to add exactly one.
        const int pressCalls = m_peers.ofType(ModifyEffect::Type).size();
        EXPECT_GE(pressCalls, 1) << "the press moved the value";
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_FALSE(settings->getBool(QStringLiteral("RT_MousePressInR6Canvas")));
        EXPECT_EQ(m_peers.ofType(ModifyEffect::Type).size(), pressCalls + 1) << "the clip parameters at release";
        drain();
    }
    // A slider disabled under the mouse (the item locked elsewhere) gets no
    // release: the processor is let go all the same.
    QTest::mousePress(ui().slider_Left, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    ASSERT_TRUE(settings->getBool(QStringLiteral("RT_MousePressInR6Canvas")));
    VCMD::runCommand(std::make_shared<Lock>(source->guid(), true));
    drain();
    // Without this the next check would prove nothing, as the slider might still be waiting for
    // its release.
    ASSERT_FALSE(ui().slider_Left->isEnabled());
    EXPECT_FALSE(settings->getBool(QStringLiteral("RT_MousePressInR6Canvas")));
    // Unlocked again, because a disabled spin box would ignore the wheel whatever its focus.
    VCMD::runCommand(std::make_shared<Lock>(source->guid(), false));
    drain();

    // The wheel over a spin box without focus leaves the value alone.
    ui().spin_Top->clearFocus();
    const double top = ui().spin_Top->value();
    // One notch upwards (120), sent straight to the spin box so that the pointer's real position
    // plays no part.
    QWheelEvent wheel(QPointF(5, 5), ui().spin_Top->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(ui().spin_Top, &wheel);
    EXPECT_EQ(ui().spin_Top->value(), top);
}
