// The input-source page where the model or the operator hands it something
// it must not take as it comes: sizes below the smallest window, values
// beyond what the fields show, an item that leaves its layer or whose program
// goes, an item without its transparency or clip effect, a screen; and the
// page in its place in the quick-settings panel.

#include "tests/panels/properties/inputsourcepagefixture.h"

#include "commands/programfilesettingcommands.h"
#include "media/filemediaitem.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "tests/keepservices.h"
#include "ui/programlook.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QValidator>

using namespace inputsourcetest;
using namespace CmdImpl::ProgramFile;

namespace {

constexpr int kHsla = 25;
constexpr int kClip = 26;

float sideOf(VProgramFileItemBase* item, bool width)
{
    float w = 0;
    float h = 0;
    item->renderRect()->destRect().size(w, h);
    return width ? w : h;
}

}  // namespace

TEST_F(InputSourcePageTest, SizeFieldsTakeDigitsOneByOneButNeverApplyLessThanTwenty)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);
    QLineEdit* w = ui().lineEdit_W;

    struct Case
    {
        const char* input;
        QValidator::State state;
    } cases[] = {{"", QValidator::Intermediate},     {"1", QValidator::Intermediate},
                 {"19", QValidator::Intermediate},   {"20", QValidator::Acceptable},
                 {"15000", QValidator::Acceptable},  {"15001", QValidator::Invalid},
                 {"-5", QValidator::Invalid},        {"12a", QValidator::Invalid},
                 {"100000", QValidator::Invalid}};
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.input);
        int pos = 0;
        EXPECT_EQ(w->validator()->validate(text, pos), c.state) << c.input;
    }

    // A size typed digit by digit into an emptied field.
    m_peers.clear();
    typeInto(w, QStringLiteral("1920"));
    EXPECT_EQ(w->text(), "1920");
    QTest::keyClick(w, Qt::Key_Return);
    drain();
    EXPECT_FLOAT_EQ(sideOf(source, true), 1920);
    EXPECT_EQ(m_peers.ofType(ChangeRenderRect::Type).size(), 1);

    // Letters are refused as typed; a size below 20 becomes 20 when finished.
    typeInto(w, QStringLiteral("7x"));
    EXPECT_EQ(w->text(), "7");
    QTest::keyClick(w, Qt::Key_Return);
    drain();
    EXPECT_EQ(w->text(), "20");
    EXPECT_FLOAT_EQ(sideOf(source, true), 20);

    // An emptied height left behind is never a height of 0.
    typeInto(ui().lineEdit_H, QString());
    QTest::keyClick(ui().lineEdit_H, Qt::Key_Backspace);
    ui().lineEdit_X->setFocus();
    drain();
    EXPECT_GE(sideOf(source, false), 20.0f);

    // Leaving a field that was not typed into changes nothing.
    m_peers.clear();
    w->setFocus();
    ui().lineEdit_Y->setFocus();
    drain();
    EXPECT_EQ(m_peers.ofType(ChangeRenderRect::Type).size(), 0);
}

TEST_F(InputSourcePageTest, ModelValuesBeyondTheFieldsShowClampedAndAreNotWrittenBack)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    // A window partly off the canvas, narrower than a field can take and taller.
    const PointRect odd = axisRect(-50, -30, -40, 16000);
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(QList<ChangeRenderRect::Entry>{{source->guid(), odd, 0}}));
    changeEffect(source, kHsla, {{"alpha", 1.7f}});
    changeEffect(source, kClip, {{"up", 1.5f}});
    drain();

    m_peers.clear();
    pick(source);
    EXPECT_EQ(ui().lineEdit_X->text(), "0");
    EXPECT_EQ(ui().lineEdit_Y->text(), "0");
    EXPECT_EQ(ui().lineEdit_W->text(), "20");
    EXPECT_EQ(ui().lineEdit_H->text(), "15000");
    EXPECT_EQ(ui().spinBox_alpha->value(), 100);
    EXPECT_EQ(ui().slider_Top->value(), 100);
    EXPECT_EQ(ui().spin_Top->value(), 100);
    drain();
    EXPECT_TRUE(m_peers.commands.isEmpty()) << "the refresh wrote back";
    EXPECT_DOUBLE_EQ(source->renderRect()->destRect().ltx, -50);
    EXPECT_FLOAT_EQ(param(source, kHsla, "alpha"), 1.7f);
    EXPECT_FLOAT_EQ(param(source, kClip, "up"), 1.5f);

    // Editing Y moves only vertically: the clamped X is not taken for the model's.
    typeInto(ui().lineEdit_Y, QStringLiteral("5"));
    drain();
    const PointRect moved = source->renderRect()->destRect();
    EXPECT_DOUBLE_EQ(moved.ltx, -50);
    EXPECT_DOUBLE_EQ(moved.lty, 5);
    EXPECT_DOUBLE_EQ(moved.lby, 16035);
}

TEST_F(InputSourcePageTest, AnItemLeavingItsLayerIsLetGoAndEditsDoNothing)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    source->setName(QStringLiteral("Camera 2"));
    pick(source);
    void* const gone = source;
    const QString guid = source->guid();
    ASSERT_TRUE(source->layer()->removeFileItem(source));
    drain();
    EXPECT_EQ(m_page->boundItem(), nullptr);
    EXPECT_FALSE(m_page->isEnabled()) << "edits that would do nothing are not offered";
    EXPECT_EQ(ui().label_nameText->text(), QStringLiteral("Camera 2")) << "the values stay until the next pick";

    // Queued notices of the item arrive after it went; edits reach nothing.
    m_peers.clear();
    VMsgEngine::instance()->postAnyFiltered(gone, MsgId::EffectChanged, kClip, true);
    VMsgEngine::instance()->postAnyFiltered(gone, MsgId::FileItemPropertyChanged, 0x400, true);
    drain();
    ui().slider_alpha->setValue(10);
    ui().spin_Top->setValue(40);
    emit ui().radio_stopLastFrame->clicked();
    emit ui().btn_Lock->clicked();
    emit ui().btn_rstCut->clicked();
    ui().lineEdit_X->setText(QStringLiteral("300"));
    drain();
    EXPECT_TRUE(m_peers.commands.isEmpty());
    EXPECT_TRUE(enginetest::waitFor([&] { return !VSafeObjectRegistry::instance().contains(guid); }, 10000));
}

TEST_F(InputSourcePageTest, AnItemWhoseProgramIsRemovedUnbindsThePage)
{
    VProgramFileItemBase* source = place(4);
    ASSERT_NE(source, nullptr);
    pick(source);
    VRenderRectBase* const rect = source->renderRect();
    const QString guid = source->guid();
    ASSERT_TRUE(VProgramManager::instance()->removeProgram(source->program()));
    m_programs.remove(4);
    EXPECT_TRUE(enginetest::waitFor([&] { return !VSafeObjectRegistry::instance().contains(guid); }, 10000));
    drain();
    EXPECT_EQ(m_page->boundItem(), nullptr);
    EXPECT_FALSE(m_page->isEnabled());

    // A late geometry notice of the rect that went, and edits: nothing happens.
    m_peers.clear();
    VMsgEngine::instance()->postDataFiltered(rect, MsgId::RenderRectApplied, rect, true);
    drain();
    ui().slider_Left->setValue(20);
    emit ui().radio_Pixel->clicked();
    drain();
    EXPECT_TRUE(m_peers.commands.isEmpty());

    // The page binds the next item as usual.
    VProgramFileItemBase* next = place(4);
    ASSERT_NE(next, nullptr);
    pick(next);
    EXPECT_EQ(m_page->boundItem(), next);
    EXPECT_TRUE(m_page->isEnabled());
}

TEST_F(InputSourcePageTest, AnItemWithoutItsTransparencyOrClipEffectKeepsThoseRowsOff)
{
    VProgramFileItemBase* full = place(4);
    VProgramFileItemBase* bare = place(4, axisRect(0, 0, 64, 36));
    ASSERT_TRUE(full && bare);
    bare->removeEffect(kHsla);
    bare->removeEffect(kClip);
    drain();
    ASSERT_TRUE(effectParams(bare, kHsla).isEmpty());
    ASSERT_TRUE(effectParams(bare, kClip).isEmpty());

    // First an item with both effects, with a clip set, then the bare one.
    changeEffect(full, kClip, {{"left", 0.2f}});
    drain();
    pick(full);
    ASSERT_EQ(ui().slider_Left->value(), 20);
    pick(bare);
    EXPECT_EQ(m_page->boundItem(), bare);
    EXPECT_TRUE(m_page->hslaParams().isEmpty()) << "the lists of the item shown before";
    EXPECT_TRUE(m_page->clipParams().isEmpty());
    EXPECT_FALSE(ui().frame_alpha->isEnabled());
    for (QFrame* frame :
         {ui().frame_cut, ui().frame_cutUp, ui().frame_cutDown, ui().frame_cutLeft, ui().frame_cutRight})
        EXPECT_FALSE(frame->isEnabled()) << frame->objectName().toStdString();
    EXPECT_EQ(ui().spinBox_alpha->value(), 100) << "no transparency effect: opaque";
    EXPECT_EQ(ui().slider_Left->value(), 0) << "no clip effect: nothing cut";
    EXPECT_TRUE(ui().frame_pos->isEnabled());

    // Edits of the missing effects reach nothing; the others still work.
    m_peers.clear();
    ui().slider_alpha->setValue(30);
    ui().spin_Left->setValue(5);
    emit ui().btn_rstCut->clicked();
    emit ui().radio_Pixel->clicked();
    QTest::mousePress(ui().slider_Top, Qt::LeftButton);
    QTest::mouseRelease(ui().slider_Top, Qt::LeftButton);
    drain();
    EXPECT_EQ(m_peers.ofType(ModifyEffect::Type).size(), 0);
    EXPECT_TRUE(effectParams(bare, kHsla).isEmpty());
    QTest::mouseClick(ui().radio_stopLastFrame, Qt::LeftButton);
    drain();
    EXPECT_EQ(bare->lostSignalState(), 1);

    // Back to the full item: its own values.
    pick(full);
    EXPECT_EQ(ui().slider_Left->value(), 20);
    EXPECT_TRUE(ui().frame_cutLeft->isEnabled());
}

TEST_F(InputSourcePageTest, AScreenSourceHasNeitherTransparencyNorClipping)
{
    // A media item of the screen kind, living until the case has cleared its programs.
    auto owned = std::make_unique<VFileMediaItem>(0x4000000, VSafeObjectRegistry::createGuid(),
                                                  picture()->info().path);
    VFileMediaItem& screen = *owned;
    m_ownMedia.push_back(std::move(owned));
    screen.setInitState(InitReady);
    VProgramItem* program = programOf(4);
    ASSERT_NE(program, nullptr);
    auto add = std::make_shared<Add>(&screen, program->layerAt(0), axisRect(0, 0, 320, 180), 0);
    auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    drain();
    pick(item);
    for (QFrame* frame : {ui().frame_alpha, ui().frame_cut, ui().frame_cutUp, ui().frame_cutDown,
                          ui().frame_cutLeft, ui().frame_cutRight})
        EXPECT_TRUE(frame->isHidden()) << frame->objectName().toStdString();
    EXPECT_FALSE(ui().frame_pos->isHidden());

    VProgramFileItemBase* camera = place(4);
    ASSERT_NE(camera, nullptr);
    pick(camera);
    EXPECT_FALSE(ui().frame_cutRight->isHidden());
}

TEST_F(InputSourcePageTest, TheQuickSettingsPanelBringsThePageUpForProcessorItems)
{
    // The panel's page as the program's start-up wires it, for the case only.
    KeepServices<VQuickSettingsServices> kept(VProgFileQuickSettingDlg::services());
    VProgFileQuickSettingDlg::services().createInputSourcePage = [](QWidget* parent) -> QWidget* {
        return new R6InputSrcArgPage(parent);
    };
    m_page.reset();
    VProgFileQuickSettingDlg panel;
    auto* page = qobject_cast<R6InputSrcArgPage*>(panel.propertyPage(VProgFileQuickSettingDlg::InputSourcePage));
    ASSERT_NE(page, nullptr);
    panel.resize(389, 772);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    VProgramFileItemBase* source = place(4);
    VProgramFileItemBase* ordinary = place(2);
    ASSERT_TRUE(source && ordinary);
    source->setName(QStringLiteral("HDMI 1"));
    changeEffect(source, kClip, {{"up", 0.1f}, {"right", 0.25f}});
    changeEffect(source, kHsla, {{"alpha", 0.8f}});
    drain();

    pick(source);
    EXPECT_EQ(panel.propertyStack()->currentIndex(), int(VProgFileQuickSettingDlg::InputSourcePage));
    EXPECT_EQ(page->boundItem(), source);
    pick(ordinary);
    EXPECT_EQ(panel.propertyStack()->currentIndex(), int(VProgFileQuickSettingDlg::ProgramFilePage));
    EXPECT_EQ(page->boundItem(), nullptr);
    pick(source);
    ASSERT_EQ(panel.propertyStack()->currentIndex(), int(VProgFileQuickSettingDlg::InputSourcePage));

    // In the program's look, put back afterwards.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    installProgramLook(qApp);
    drain();
    panel.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/inputsourcepage_in_panel.png"));
    VCMD::runCommand(std::make_shared<Lock>(source->guid(), true));
    drain();
    panel.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/inputsourcepage_in_panel_locked.png"));
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    if (QStyle* previous = QStyleFactory::create(style))
        QApplication::setStyle(previous);
    EXPECT_EQ(page->ui().spinBox_alpha->value(), 80);
    EXPECT_EQ(page->ui().slider_Right->value(), 25);
    pick(nullptr);
}
