// The program edit panel as built: its canvas modes, its layout and the
// visibility rules of the work modes, the black cover, the transport buttons,
// the keys it swallows and the canvas rects it moves onto its surface.
#include "programeditfixture.h"

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "model/programitem.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"
#include "ui/guitestkit.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace programedittest;

// Runs each mode on one panel, so a mask must be replaced and not combined with the one before:
// mode 0 comes back at the end, after -1 has cleared the mask to 0, and has to give its first
// value again.
TEST(ProgramEditPanel, CanvasModesSetTheOperationMask)
{
    VProgramEditWidget panel;
    EXPECT_EQ(panel.operationMask(), 0xFFFF) << "before any call";
    // In hex, 59135 is 0xE6FF and 59391 is 0xE7FF, so modes 0 and 1 differ in bit 0x100 alone, and
    // both lack 0x1800 of the initial 0xFFFF. The last row states mode 0 in hex. Modes outside 0
    // and 1, here 2 and -1, allow nothing.
    const struct
    {
        int mode;
        int mask;
    } cases[] = {{0, 59135}, {1, 59391}, {2, 0}, {-1, 0}, {0, 0xE6FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        panel.setCanvasMode(c.mode);
        EXPECT_EQ(panel.canvasMode(), c.mode);
        EXPECT_EQ(panel.operationMask(), c.mask);
    }
}

TEST_F(ProgramEditTest, TheLayoutHasEveryNamedChildAtItsSizeAndHidesTheUnusedOnes)
{
    // The panel is never shown in this test, so the sizes are those it was built with, before a
    // window system or a later resize has had a say.
    VProgramEditWidget panel;
    EXPECT_EQ(panel.objectName(), "uiProgramEditWidget");
    EXPECT_EQ(panel.size(), QSize(910, 553));
    EXPECT_EQ(panel.focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(panel.acceptDrops());

    const struct
    {
        const char* name;
        int width, height;
        bool hidden;
    } buttons[] = {
        {"btnMonitorEdit", 24, 23, false},       {"btn_N2", 37, 24, false},
        {"btn_R6", 37, 24, false},               {"realModeButton", 165, 34, false},
        {"preModeButton", 165, 34, false},       {"btnKVRed", 25, 21, true},
        {"btnKVGreen", 25, 21, true},            {"btnKVBlue", 25, 21, true},
        {"btnOutput_Keepprogress", 38, 23, true}, {"pBtnBlack", 38, 23, false},
        {"btnMonitorList", 30, 30, true},        {"m_pBtnPause", 22, 22, false},
        {"m_pBtnPlay", 32, 32, false},           {"m_pBtnPlayStop", 22, 22, false},
        {"btnVolumCtrl", 18, 18, false},         {"btnOutput_PreplanMode", 48, 32, true},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = panel.findChild<VToolButton*>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr);
        // Equal minimum and maximum sizes are what fix a button's size; the layout can then
        // neither stretch nor squeeze it.
        EXPECT_EQ(button->minimumSize(), QSize(b.width, b.height));
        EXPECT_EQ(button->maximumSize(), QSize(b.width, b.height));
        // isHidden and not isVisible: inside an unshown panel no child is visible, while isHidden
        // tells the buttons that were hidden on purpose from those that will appear with the
        // panel.
        EXPECT_EQ(button->isHidden(), b.hidden);
    }
    for (const char* frame : {"frame_head", "frame_3", "frame_4", "frame_2", "frame", "frame_5", "frame_6", "frame_7"})
        EXPECT_NE(panel.findChild<QFrame*>(QLatin1String(frame)), nullptr) << frame;
    EXPECT_EQ(panel.findChild<QFrame*>("frame")->maximumHeight(), 40);
    EXPECT_EQ(panel.findChild<QFrame*>("frame")->minimumHeight(), 40);
    EXPECT_EQ(panel.findChild<QFrame*>("frame_head")->minimumHeight(), 20);

    auto* push = panel.findChild<QPushButton*>("btnPushStream");
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->text(), "开始推流");
    EXPECT_TRUE(push->isHidden());
    EXPECT_EQ(panel.findChild<VToolButton*>("realModeButton")->text(), "实时模式");
    EXPECT_EQ(panel.findChild<VToolButton*>("preModeButton")->text(), "预编模式");
    EXPECT_EQ(panel.findChild<VToolButton*>("m_pBtnPlay")->toolTip(), "播放");
    EXPECT_EQ(panel.findChild<VToolButton*>("m_pBtnPause")->toolTip(), "暂停");
    EXPECT_EQ(panel.findChild<VToolButton*>("m_pBtnPlayStop")->toolTip(), "停止");
    EXPECT_EQ(panel.findChild<VToolButton*>("btnMonitorEdit")->toolTip(), "屏幕管理");

    auto* slider = panel.findChild<VSlider*>("volumSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximumWidth(), 100);
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);

    // The surface's tool column: fill screens, eight align buttons, a
    // separator, the pan toggle and the three view buttons.
    VRenderEditWidget* surface = panel.renderEditWidget();
    ASSERT_EQ(surface->objectName(), "renderEditWidget");
    // The indexes below follow from the order: 0 is the fill button, 1 to 9 the align group with
    // its inner separator, 10 the next separator, 11 the pan toggle and 12 to 14 the view buttons,
    // 15 in all. A tool inserted in the column shifts them.
    const QList<QWidget*> tools = surface->toolButtons();
    // (The align buttons come as the two region buttons, a separator and the six edge buttons.)
    ASSERT_EQ(tools.size(), 15);
    EXPECT_EQ(tools[0]->toolTip(), "自动填充屏幕");
    EXPECT_FALSE(tools[10]->isEnabled()) << "the separator";
    EXPECT_EQ(tools[12]->toolTip(), "回到画布原点");
    auto* pan = qobject_cast<VToolButton*>(tools[11]);
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->toolTip(), "拖拽画布");
    EXPECT_TRUE(pan->isCheckable());
    // Set through setChecked and not by a click, so pan mode has to follow the button's checked
    // state, whoever changes it.
    pan->setChecked(true);
    EXPECT_TRUE(surface->isPanMode());
    pan->setChecked(false);
    EXPECT_FALSE(surface->isPanMode());
    EXPECT_TRUE(surface->isFreeMove());

    QLabel* overlay = panel.overlayLabel();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), surface);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(overlay->text().isEmpty());
}

TEST_F(ProgramEditTest, WorkModesShowTheirOwnButtons)
{
    VProgramEditWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // With black output off, the black cover cannot come into play here, whatever BlackForbidEdit
    // holds.
    settings()->setValue(QStringLiteral("RT_BlackOutput"), false);
    settings()->setValue(QStringLiteral("Volume"), 37);
    auto hidden = [&](const char* name) { return panel.findChild<QWidget*>(QLatin1String(name))->isHidden(); };
    auto checked = [&](const char* name) { return panel.findChild<VToolButton*>(QLatin1String(name))->isChecked(); };
    // Pre-edit comes both before and after real-time, so the second pass shows that each button
    // hidden or revealed by real-time mode is put back.
    for (bool real : {false, true, false}) {
        SCOPED_TRACE(real ? "real-time" : "pre-edit");
        ProgramEditPanelAccess::updateWorkMode(panel, real);
        // The keep-progress button is the odd one out: it belongs to pre-edit and hides when real
        // is true, whereas the black and volume controls hide when it is false.
        EXPECT_EQ(hidden("btnOutput_Keepprogress"), real);
        EXPECT_EQ(hidden("pBtnBlack"), !real);
        EXPECT_EQ(hidden("btnVolumCtrl"), !real);
        EXPECT_EQ(hidden("volumSlider"), !real);
        EXPECT_EQ(checked("realModeButton"), real);
        EXPECT_EQ(checked("preModeButton"), !real);
        EXPECT_EQ(panel.canvas(), VCanvasManager::instance()->currentCanvas());
    }
    // Real-time mode takes the stored volume without sending it as a command.
    ProgramEditPanelAccess::updateWorkMode(panel, true);
    EXPECT_EQ(panel.findChild<VSlider*>("volumSlider")->value(), 37);
}

TEST_F(ProgramEditTest, TheN2AndR6ButtonsSwitchProcessorModeThroughItsCommand)
{
    struct RestoreMode
    {
        // Being a destructor, this also runs when an ASSERT leaves the test early, so processor
        // mode does not stay on for later tests. The object is declared before the panel and
        // therefore acts after the panel is gone.
        ~RestoreMode() { VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(false, false)); }
    } restore;
    // Commands run through the invoker, as in the program.
    InvokerHelper::instance()->enable();
    // Sets a known start, since the expectations below need N2 checked when the panel is built.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(false, false));
    // Processor mode makes the processor canvas current and the mode message
    // shows it on the panel: the processor canvases of this case's engine.
    ASSERT_NE(output(), nullptr);
    for (const char* name : {"OutputCanvas_R6", "EditCanvas_R6"})
        VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), QLatin1String(name), kWidth,
                                                 kHeight);
    VCanvasManager::instance()->setCurrentCanvas(output());
    VProgramEditWidget panel;
    panel.setCanvas(output());
    panel.resize(910, 553);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* n2 = panel.findChild<VToolButton*>(QStringLiteral("btn_N2"));
    auto* r6 = panel.findChild<VToolButton*>(QStringLiteral("btn_R6"));
    ASSERT_TRUE(n2 && r6);
    EXPECT_TRUE(n2->isVisible());
    EXPECT_TRUE(r6->isVisible());
    EXPECT_EQ(n2->text(), "N2");
    EXPECT_EQ(r6->text(), "R6");
    EXPECT_TRUE(n2->isChecked()) << "processor mode is off";
    EXPECT_FALSE(r6->isChecked());

    // The click only starts a command, and the check moves with the mode message, so the queue is
    // drained before the setting and buttons are read.
    QTest::mouseClick(r6, Qt::LeftButton);
    drain();
    EXPECT_TRUE(settings()->getBool(QStringLiteral("R6Mode")));
    EXPECT_TRUE(r6->isChecked());
    EXPECT_FALSE(n2->isChecked());
    panel.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/programedit_processor_mode.png"));
    // The checked button is drawn with the accent bar, the other without.
    const QImage head = panel.grab(QRect(r6->mapTo(&panel, QPoint(0, 0)), r6->size())).toImage();
    // Samples the middle of the button's bottom row. For the 37 by 24 button at scale 1 that is
    // pixel 18, 23. Taking the position from the image keeps it right when the grab is scaled.
    EXPECT_EQ(head.pixelColor(head.width() / 2, head.height() - 1), QColor(0x26, 0x87, 0xfe));

    QTest::mouseClick(n2, Qt::LeftButton);
    drain();
    EXPECT_FALSE(settings()->getBool(QStringLiteral("R6Mode")));
    EXPECT_TRUE(n2->isChecked());
    EXPECT_FALSE(r6->isChecked());

    // A mode set elsewhere (a peer, the project's start) moves the check too.
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(true, false));
    drain();
    EXPECT_TRUE(r6->isChecked());
}

TEST_F(ProgramEditTest, BlackOutputCoversTheSurfaceOnlyInRealTimeModeWhenEditingIsForbidden)
{
    VProgramEditWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    VRenderEditWidget* surface = panel.renderEditWidget();
    // The cover needs all three flags: each of the three rows with a single flag off is uncovered.
    // The first row is repeated as the fifth, after uncovered rows, to show that the cover comes
    // back once it has been lifted.
    const struct
    {
        bool real, black, forbid, covered;
    } cases[] = {
        {true, true, true, true},    {true, true, false, false}, {true, false, true, false},
        {false, true, true, false},  {true, true, true, true},   {true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.real << c.black << c.forbid);
        settings()->setValue(QStringLiteral("RT_BlackOutput"), c.black);
        settings()->setValue(QStringLiteral("BlackForbidEdit"), c.forbid);
        // Made after the settings are written and anew for each case, so it counts just the posts
        // caused by updateWorkMode.
        DataRecorder bus{MsgId::BlackCoverChanged};
        ProgramEditPanelAccess::updateWorkMode(panel, c.real);
        // Told synchronously, with the cover as the pointer-sized value.
        ASSERT_EQ(bus.posts.size(), 1u);
        // The flag travels in the pointer itself: covered is the address value 1 and uncovered is
        // null, so a receiver must compare the pointer and never dereference it.
        EXPECT_EQ(bus.posts[0].second, reinterpret_cast<void*>(quintptr(c.covered)));
        EXPECT_EQ(panel.overlayLabel()->isVisible(), c.covered);
        EXPECT_EQ(surface->isEnabled(), !c.covered);
        EXPECT_EQ(panel.overlayLabel()->size(), surface->size());
    }
    // The cover keeps the surface's size.
    panel.resize(1000, 640);
    // A resize reaches the children through layout events, hence the waits. The surface is awaited
    // first, because the overlay is measured against it and would match the old size too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return surface->width() == 1000; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.overlayLabel()->size() == surface->size(); }, 2000))
        << panel.overlayLabel()->width() << " x " << panel.overlayLabel()->height();
}

TEST_F(ProgramEditTest, TransportButtonsPlayPauseAndStopTheProgramsOfTheWorkModesCanvas)
{
    ASSERT_NE(output(), nullptr);
    const VProgramOutputCommands saved = programOutputCommands();
    struct Call
    {
        VProgramItem* program;
        // Holds 1 for play, 2 for pause and 3 for stop, as the two recording lambdas fill it in.
        int op;
        bool commandFlag, hostOnly;
    };
    QList<Call> calls;
    // Starts as a copy of the real commands, so those other than playPause and stop keep working
    // during the test.
    VProgramOutputCommands recording = saved;
    recording.playPause = [&](VProgramItem* p, bool play, qint64, bool flag, bool hostOnly) {
        calls.append({p, play ? 1 : 2, flag, hostOnly});
    };
    recording.stop = [&](VProgramItem* p, qint64, bool flag, bool hostOnly) { calls.append({p, 3, flag, hostOnly}); };
    setProgramOutputCommands(recording);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = makeOnAirProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(output()->programs().contains(program));

    VProgramEditWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Only the setting changes, with no updateWorkMode call, so this alone has to direct the
    // buttons to the output canvas.
    settings()->setValue(QStringLiteral("RealMode"), true);
    for (const char* name : {"m_pBtnPlay", "m_pBtnPause", "m_pBtnPlayStop"})
        QTest::mouseClick(panel.findChild<VToolButton*>(QLatin1String(name)), Qt::LeftButton);
    QList<int> ops;
    for (const Call& c : calls) {
        // Other programs on the canvas may be driven by the same click, so the order of operations
        // is checked for this program alone.
        if (c.program != program)
            continue;
        ops << c.op;
        EXPECT_TRUE(c.commandFlag);
        EXPECT_FALSE(c.hostOnly);
    }
    EXPECT_EQ(ops, (QList<int>{1, 2, 3}));

    // In pre-edit mode the buttons act on the edit canvas: the output program is left alone.
    calls.clear();
    settings()->setValue(QStringLiteral("RealMode"), false);
    QTest::mouseClick(panel.findChild<VToolButton*>("m_pBtnPlay"), Qt::LeftButton);
    // No call at all satisfies this too: the edit canvas need not hold a program, and what counts
    // is that the one on air is not touched.
    for (const Call& c : calls)
        EXPECT_NE(c.program, program);

    // The recording lambdas refer to the local calls list, so the saved commands go back before
    // the program is removed and the list goes out of scope.
    setProgramOutputCommands(saved);
    manager->removeProgram(program);
    drain();
}

TEST_F(ProgramEditTest, PlayAndPauseShowWhichIsInEffectAndFitTheBar)
{
    ASSERT_NE(output(), nullptr);
    auto* manager = VProgramManager::instance();
    VProgramItem* program = makeOnAirProgram();
    ASSERT_NE(program, nullptr);
    VProgramEditWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.setCanvas(output());
    auto* play = panel.findChild<VToolButton*>("m_pBtnPlay");
    auto* pause = panel.findChild<VToolButton*>("m_pBtnPause");
    ASSERT_TRUE(play && pause);

    // As the engine reports the program's state to it.
    const auto report = [&](int status) {
        // The program's own state is set before the message goes out, so a panel that asks the
        // program and one that reads the status agree. A stopped report also takes the pause
        // branch; it differs from a paused one by the status in the message alone.
        if (status == pellumar::kStatusPlaying)
            program->play(0);
        else
            program->pause(0);
        VMsgEngine::instance()->sendAnyTo(MsgId::ProgramStatus, status, program, false);
        drain();
    };
    report(pellumar::kStatusPlaying);
    EXPECT_TRUE(play->isChecked());
    EXPECT_FALSE(pause->isChecked());
    QImage playing(play->size(), QImage::Format_ARGB32);
    play->render(&playing);
    report(pellumar::kStatusPaused);
    EXPECT_FALSE(play->isChecked());
    EXPECT_TRUE(pause->isChecked());
    QImage paused(play->size(), QImage::Format_ARGB32);
    play->render(&paused);
    EXPECT_NE(playing, paused) << "the play button looks otherwise while the program plays";
    report(pellumar::kStatusStopped);
    // Stopped is neither playing nor paused, so both buttons are cleared; the two are not a pair
    // in which one is always down.
    EXPECT_FALSE(play->isChecked());
    EXPECT_FALSE(pause->isChecked());

    // The 32-high play button lies wholly inside the 40-high bar.
    auto* bar = panel.findChild<QFrame*>("frame_6");
    ASSERT_NE(bar, nullptr);
    // The button's rectangle is moved into the bar's coordinates first, as it need not be a direct
    // child. With QRect, bottom is top + height - 1: a top of 4 gives 35, inside 0 to 39, while a
    // top of 9 gives 40 and fails.
    const QRect inBar(play->mapTo(bar, QPoint(0, 0)), play->size());
    EXPECT_TRUE(bar->rect().contains(inBar)) << inBar.top() << ".." << inBar.bottom() << " in " << bar->height();
    panel.grab().save(UiTest::screenshotPath("program_edit_transport.png"));

    manager->removeProgram(program);
    drain();
}

TEST_F(ProgramEditTest, KeyPressesWithoutAFileItemRectCurrentNeverReachTheDefaultHandler)
{
    // Qt hands a key event that a widget ignores on to its parent, so a key the panel lets through
    // would end up in parent.keys.
    KeyParent parent;
    auto* panel = new VProgramEditWidget(&parent);
    parent.resize(920, 560);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    // Nothing current, then a screen rect current: every key is swallowed.
    QTest::keyClick(panel, Qt::Key_A);
    QTest::keyClick(panel, Qt::Key_Left);
    VRenderRectBase* rect = makeRect(output(), axisRect(0, 0, 100, 100), makeMonitor());
    panel->onCurRenderRectChanged(rect);
    EXPECT_EQ(panel->currentRect(), rect);
    QTest::keyClick(panel, Qt::Key_A);
    QTest::keyClick(panel, Qt::Key_R);
    // Checked once for all four clicks, those with nothing current and those with the screen rect
    // current, since the list is never cleared in between.
    EXPECT_TRUE(parent.keys.isEmpty());
    // Drops the selection while the rect still exists.
    panel->onCurRenderRectChanged(nullptr);
}

TEST_F(ProgramEditTest, ChoosingAScreenRectAnnouncesTheMonitorAfterwardsAndNullAtOnce)
{
    VProgramEditWidget panel;
    VMonitorItem* port = makeMonitor();
    VRenderRectBase* rect = makeRect(output(), axisRect(0, 0, 100, 100), port);
    // FileItemSelected is subscribed as well so that a wrong announcement raises the count; the
    // expected posts all carry MonitorItemSelected.
    DataRecorder bus{MsgId::FileItemSelected, MsgId::MonitorItemSelected};

    panel.onCurRenderRectChanged(rect);
    EXPECT_TRUE(bus.posts.empty()) << "the monitor goes out asynchronously";
    drain();
    ASSERT_EQ(bus.posts.size(), 1u);
    EXPECT_EQ(bus.posts[0], std::make_pair(int(MsgId::MonitorItemSelected), static_cast<void*>(port)));

    panel.onCurRenderRectChanged(rect);
    drain();
    EXPECT_EQ(bus.posts.size(), 1u) << "the same rect again posts nothing";

    panel.onCurRenderRectChanged(nullptr);
    // There is no drain before this check, so the post must have been delivered within the call.
    // Waiting for the queue here would hide the difference from the choice of a monitor above.
    ASSERT_EQ(bus.posts.size(), 2u) << "null after a monitor goes out at once";
    EXPECT_EQ(bus.posts[1], std::make_pair(int(MsgId::MonitorItemSelected), static_cast<void*>(nullptr)));

    // A rect of nobody's posts nothing.
    panel.onCurRenderRectChanged(makeRect(output(), axisRect(0, 0, 10, 10)));
    panel.onCurRenderRectChanged(nullptr);
    drain();
    EXPECT_EQ(bus.posts.size(), 2u);
}

TEST_F(ProgramEditTest, ShowingACanvasMovesItsRegisteredRectsOntoTheSurface)
{
    VCanvasItem* out = output();
    VCanvasItem* ed = edit();
    // Three rects go on the output canvas, one without a monitor, one of a closed monitor and one
    // of an open one, and a fourth on the edit canvas shows that a canvas brings only its own.
    VMonitorItem* closedPort = makeMonitor();
    closedPort->getInfo().bClosed = true;
    VRenderRectBase* picture = makeRect(out, axisRect(10, 10, 200, 100));
    VRenderRectBase* closed = makeRect(out, axisRect(0, 0, 320, 180), closedPort);
    VRenderRectBase* open = makeRect(out, axisRect(320, 0, 640, 180), makeMonitor());
    VRenderRectBase* onEdit = makeRect(ed, axisRect(0, 0, 50, 50));

    VProgramEditWidget panel;
    VRenderEditWidget* surface = panel.renderEditWidget();
    panel.setCanvas(out);
    EXPECT_EQ(panel.canvas(), out);
    EXPECT_EQ(surface->canvas(), out);
    for (VRenderRectBase* r : {picture, closed, open}) {
        // An index of 0 or more means the rect is on the surface, a negative one that it is not;
        // the checks below rely on both.
        EXPECT_GE(surface->renderRectIndex(r), 0);
        EXPECT_EQ(surface->renderRectRole(r), VProgramEditWidget::RoleFileItem);
        EXPECT_EQ(surface->editFlags(r), 0xFFFF);
    }
    EXPECT_LT(surface->renderRectIndex(onEdit), 0);
    // Having a monitor is what freezes a rect here, closed or open; being closed affects the frame
    // and nothing else that is checked.
    EXPECT_FALSE(surface->isRenderRectFrozen(picture));
    EXPECT_TRUE(surface->isRenderRectFrozen(closed));
    EXPECT_TRUE(surface->isRenderRectFrozen(open));
    EXPECT_TRUE(picture->isFrameVisible());
    EXPECT_FALSE(closed->isFrameVisible()) << "a closed screen's frame stays hidden";
    EXPECT_TRUE(open->isFrameVisible());

    // The same canvas again changes nothing; another one takes the old rects off.
    panel.setCanvas(out);
    EXPECT_GE(surface->renderRectIndex(picture), 0);
    panel.setCanvas(ed);
    for (VRenderRectBase* r : {picture, closed, open}) {
        EXPECT_LT(surface->renderRectIndex(r), 0);
        // Leaving the surface also hides the frame, including that of picture and open, which were
        // visible a moment ago.
        EXPECT_FALSE(r->isFrameVisible());
    }
    EXPECT_GE(surface->renderRectIndex(onEdit), 0);

    // A canvas with its state flag set gives its rects no rotation handle.
    out->setStateFlag(true);
    panel.setCanvas(out);
    EXPECT_EQ(surface->editFlags(picture), 0xFFFF & ~VRenderEditWidget::RectRotatable);
    EXPECT_TRUE(picture->isFrameVisible());
    // Cleared again because the canvas belongs to the manager and not to this panel.
    out->setStateFlag(false);

    // No canvas: the surface shows none.
    panel.setCanvas(nullptr);
    EXPECT_EQ(surface->canvas(), nullptr);
    EXPECT_LT(surface->renderRectIndex(picture), 0);
}
