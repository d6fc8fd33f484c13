// The program-file page bound to real file items of a real program: what it
// shows on binding, that each placement, switch, lock and volume edit runs its
// command (offered to the LAN peers, who end with the same model), that model
// changes refresh it, and how it unbinds.

#include "programfileargpagefixture.h"

#include "ui/durationedit.h"

#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "commands/programfilereplace.h"
#include "commands/programfilesettingcommands.h"
#include "core/datapack.h"
#include "model/programlayeritem.h"
#include "model/renderrect.h"
#include "panels/programeditwidget.h"
#include "ui/programlook.h"
#include "renderedit/rendereditwidget.h"
#include "model/timeeffectservices.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QTimer>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QWheelEvent>

using namespace fileargtest;
using namespace CmdImpl::ProgramFile;

namespace {

void saveShot(QWidget* widget, const char* name)
{
    widget->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

// Replays a command as a LAN peer does: rebuilt from its type id and pack.
void replayAsPeer(const RecordingLanLink::Sent& sent)
{
    VCMD::VCommandManager::instance()->onPeerCommand(sent.typeId, VDataPack::fromBase64(sent.pack));
}

}  // namespace

TEST_F(FileArgPageTest, BindingShowsTheItemsNamePlacementAndSwitches)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200), QStringLiteral("Opening.mp4"));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->renderRect(), nullptr);
    item->setStartAlpha(false, false);
    item->setContinueProgress(true, false);
    item->setYCStretch(false, false);
    pick(item);

    EXPECT_EQ(page->boundItem(), item);
    EXPECT_EQ(ui().label_mediaName->text(), QStringLiteral("Opening.mp4"));
    EXPECT_EQ(ui().label_mediaName->toolTip(), QStringLiteral("Opening.mp4"));
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "10");
    EXPECT_EQ(ui().lineEdit_YAxis->text(), "20");
    EXPECT_EQ(ui().lineEdit_Width->text(), "320");
    EXPECT_EQ(ui().lineEdit_Height->text(), "180");
    EXPECT_EQ(ui().lineEdit_Angle->text(), "0");
    EXPECT_FALSE(ui().checkBox_fileAlpha->isChecked());
    EXPECT_TRUE(ui().checkBox_continuePlayProgress->isChecked());
    EXPECT_FALSE(ui().checkBox_YC->isChecked());
    EXPECT_FALSE(ui().btn_Lock->isChecked());
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("锁定"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui().frame_name, ui().frame_layer, ui().container_base,
                                                      ui().frame_position})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Binding is no edit: nothing was sent.
    EXPECT_TRUE(lan.sent().empty());

    // A long name is cut to the label's width, the whole name in the tool tip.
    const QString longName(80, QChar(u'长'));
    item->setName(longName);
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemPropertyChanged, 256, false);
    EXPECT_EQ(ui().label_mediaName->toolTip(), longName);
    EXPECT_NE(ui().label_mediaName->text(), longName);
    EXPECT_LE(ui().label_mediaName->fontMetrics().horizontalAdvance(ui().label_mediaName->text()), 150);

    // The two mode lists: index = mode number.
    ASSERT_EQ(ui().cmbPlayMode->count(), 3);
    EXPECT_EQ(ui().cmbPlayMode->itemText(2), QStringLiteral("播放指定次数"));
    ASSERT_EQ(ui().cmbEndMode->count(), 4);
    EXPECT_EQ(ui().cmbEndMode->itemText(1), QStringLiteral(" 定格在最后一帧"));
    saveShot(page.get(), "programfileargpage_bound.png");

    // The media item renamed in the library: the name row follows.
    item->media()->info().name = QStringLiteral("Renamed.mp4");
    VMsgEngine::instance()->postDataFiltered(item->media(), MsgId::MediaItemChanged, item->media(), false);
    EXPECT_EQ(ui().label_mediaName->text(), QStringLiteral("Renamed.mp4"));
    EXPECT_EQ(ui().label_mediaName->toolTip(), QStringLiteral("Renamed.mp4"));

    // Each item picked shows its own volume and mute, not the last item's.
    VProgramFileItemBase* quiet = place(MediaType::Video, axisRect(0, 0, 320, 180), QStringLiteral("Quiet.mp4"));
    ASSERT_NE(quiet, nullptr);
    quiet->setVolume(40, false);
    quiet->setAudioEnabled(false, false);
    pick(quiet);
    EXPECT_EQ(ui().slider_volume->value(), 40);
    EXPECT_EQ(ui().lineEdit_Volume->text(), "40");
    EXPECT_TRUE(ui().btnVolumCtrl->isChecked());
    pick(item);
    EXPECT_EQ(ui().slider_volume->value(), 100);
    EXPECT_EQ(ui().lineEdit_Volume->text(), "100");
    EXPECT_FALSE(ui().btnVolumCtrl->isChecked());
    EXPECT_TRUE(lan.sent().empty()) << "picking sends nothing";

    // The basic group folds and unfolds.
    QTest::mouseClick(ui().btnBaseGroup, Qt::LeftButton);
    EXPECT_TRUE(ui().container_base->isHidden());
    QTest::mouseClick(ui().btnBaseGroup, Qt::LeftButton);
    EXPECT_FALSE(ui().container_base->isHidden());
}

TEST_F(FileArgPageTest, PlacementEditsMoveTheItemThroughCommandsThatPeersRepeat)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);
    pick(item);
    VRenderRectBase* rect = item->renderRect();

    // Typing "100" sends one placement per text: "1", "10", "100".
    typeInto(ui().lineEdit_XAxis, QStringLiteral("100"));
    EXPECT_EQ(lan.count(ChangeRenderRect::Type), 3);
    EXPECT_TRUE(nearQuad(rect->destRect(), axisRect(100, 20, 420, 200))) << quadText(rect->destRect());
    drain();
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "100");

    // Emptying Y puts the top edge at 0, keeping the size.
    ui().lineEdit_YAxis->setFocus();
    ui().lineEdit_YAxis->selectAll();
    QTest::keyClick(ui().lineEdit_YAxis, Qt::Key_Backspace);
    EXPECT_TRUE(nearQuad(rect->destRect(), axisRect(100, 0, 420, 180))) << quadText(rect->destRect());

    // A size change keeps the top-left corner.
    typeInto(ui().lineEdit_Width, QStringLiteral("640"));
    typeInto(ui().lineEdit_Height, QStringLiteral("360"));
    EXPECT_TRUE(nearQuad(rect->destRect(), axisRect(100, 0, 740, 360))) << quadText(rect->destRect());
    EXPECT_TRUE(nearQuad(item->fileInfo().position, axisRect(100, 0, 740, 360)));

    // A turn of 90 degrees about the middle of the diagonal.
    const PointRect before = rect->destRect();
    typeInto(ui().lineEdit_Angle, QStringLiteral("90"));
    PointRect turned = before;
    turned.rotate(0, 90);
    EXPECT_FLOAT_EQ(rect->rotation(), 90.0f);
    // Turned in two steps ("9", then "90"), in single precision.
    EXPECT_TRUE(nearQuad(rect->destRect(), turned, 0.5)) << quadText(rect->destRect());
    drain();
    EXPECT_EQ(ui().lineEdit_Angle->text(), "90");

    // Changing W on the turned item grows it downwards from its top-left corner.
    const QPointF corner = rect->destRect().topLeft();
    typeInto(ui().lineEdit_Width, QStringLiteral("100"));
    EXPECT_NEAR(rect->destRect().ltx, corner.x(), 0.01);
    EXPECT_NEAR(rect->destRect().lty, corner.y(), 0.01);
    EXPECT_NEAR(rect->destRect().rtx, corner.x(), 0.01);
    EXPECT_NEAR(rect->destRect().rty, corner.y() + 100, 0.01);

    // The reset button turns it back to 0.
    QTest::mouseClick(ui().btnRestoreRotate, Qt::LeftButton);
    EXPECT_EQ(rect->rotation(), 0.0f);
    drain();
    EXPECT_EQ(ui().lineEdit_Angle->text(), "0");

    // A peer that replays what it was sent ends where this host is.
    const PointRect here = rect->destRect();
    const std::vector<RecordingLanLink::Sent> sent = lan.sent();
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(
        QList<ChangeRenderRect::Entry>{{item->guid(), axisRect(0, 0, 10, 10), 0.0f}}));
    for (const RecordingLanLink::Sent& s : sent)
        if (s.typeId == ChangeRenderRect::Type)
            replayAsPeer(s);
    EXPECT_TRUE(nearQuad(rect->destRect(), here)) << quadText(rect->destRect());
}

TEST_F(FileArgPageTest, ALateRefreshLeavesWhatTheOperatorIsTypingAlone)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);
    pick(item);
    VRenderRectBase* rect = item->renderRect();

    // On a busy machine the refreshes of one field's edits arrive after the
    // operator has moved on: clicked the next field and selected its text...
    typeInto(ui().lineEdit_XAxis, QStringLiteral("100"));
    ui().lineEdit_YAxis->setFocus();
    ui().lineEdit_YAxis->selectAll();
    drain();
    // ...so the next keystrokes still replace the selection.
    QTest::keyClicks(ui().lineEdit_YAxis, QStringLiteral("60"));
    EXPECT_EQ(ui().lineEdit_YAxis->text(), "60");
    // Or they arrive in the middle of the typing: "1", then "18", then the
    // refresh of "1", then "0".
    ui().lineEdit_Angle->setFocus();
    ui().lineEdit_Angle->selectAll();
    QTest::keyClicks(ui().lineEdit_Angle, QStringLiteral("18"));
    drain();
    QTest::keyClick(ui().lineEdit_Angle, Qt::Key_0);
    drain();
    EXPECT_EQ(ui().lineEdit_Angle->text(), "180");
    EXPECT_FLOAT_EQ(rect->rotation(), 180.0f);

    // A change made elsewhere still shows in every field.
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(
        QList<ChangeRenderRect::Entry>{{item->guid(), axisRect(30, 40, 350, 220), 0.0f}}));
    drain();
    EXPECT_EQ(ui().lineEdit_YAxis->text(), "40");
    EXPECT_EQ(ui().lineEdit_Angle->text(), "0");
}

TEST_F(FileArgPageTest, SwitchLockAndSoundEditsRunTheirCommands)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(0, 0, 320, 180));
    ASSERT_NE(item, nullptr);
    pick(item);

    struct Case
    {
        const char* name;
        std::function<void()> edit;
        int typeId;
        std::function<bool()> applied;
    };
    const bool aspect = item->record().keepAspect;
    const bool transparent = item->record().transparent;
    const bool yc = item->record().enableYCStretch;
    const std::vector<Case> cases = {
        {"keep aspect", [&] { QTest::mouseClick(ui().Chk_keepAspect, Qt::LeftButton); }, BaseSetting::Type,
         [&] { return item->record().keepAspect == !aspect; }},
        {"transparent", [&] { QTest::mouseClick(ui().Chk_transparent, Qt::LeftButton); }, BaseSetting::Type,
         [&] { return item->record().transparent == !transparent; }},
        {"Y/C stretch", [&] { QTest::mouseClick(ui().checkBox_YC, Qt::LeftButton); }, BaseSetting::Type,
         [&] { return item->record().enableYCStretch == !yc; }},
        {"alpha channel", [&] { QTest::mouseClick(ui().checkBox_fileAlpha, Qt::LeftButton); }, BaseSetting::Type,
         [&] { return !item->record().startAlpha; }},
        {"mute", [&] { QTest::mouseClick(ui().btnVolumCtrl, Qt::LeftButton); }, SetMute::Type,
         [&] { return !item->isAudioEnabled(); }},
        {"lock", [&] { QTest::mouseClick(ui().btn_Lock, Qt::LeftButton); }, Lock::Type,
         [&] { return item->isLocked(); }},
    };
    for (const Case& c : cases) {
        const int before = lan.count(c.typeId);
        c.edit();
        drain();
        EXPECT_EQ(lan.count(c.typeId), before + 1) << c.name;
        EXPECT_TRUE(c.applied()) << c.name;
    }
    // The lock came back as a change notice: the page shows it.
    EXPECT_TRUE(ui().btn_Lock->isChecked());
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("解锁"));
    EXPECT_FALSE(ui().frame_position->isEnabled());
    EXPECT_TRUE(ui().btn_Lock->isEnabled());

    // Clicking the alpha box to the stored value sends nothing.
    QTest::mouseClick(ui().btn_Lock, Qt::LeftButton);
    ASSERT_FALSE(item->isLocked());
    ui().checkBox_fileAlpha->setChecked(true);
    item->setStartAlpha(true, false);
    const int alphaSends = lan.count(BaseSetting::Type);
    ui().checkBox_fileAlpha->setChecked(false);
    item->setStartAlpha(false, false);
    emit ui().checkBox_fileAlpha->clicked(false);
    EXPECT_EQ(lan.count(BaseSetting::Type), alphaSends);
}

TEST_F(FileArgPageTest, TheVolumeSliderAndFieldFollowEachOtherAndSendOneCommandEach)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(0, 0, 320, 180));
    ASSERT_NE(item, nullptr);
    pick(item);
    ASSERT_EQ(ui().slider_volume->value(), 100);

    ui().slider_volume->setValue(40);
    EXPECT_EQ(ui().lineEdit_Volume->text(), "40");
    EXPECT_EQ(lan.count(SetVolume::Type), 1);

    typeInto(ui().lineEdit_Volume, QStringLiteral("75"));
    // "7", then "75": one command per text.
    EXPECT_EQ(ui().slider_volume->value(), 75);
    EXPECT_EQ(lan.count(SetVolume::Type), 3);

    // The model's own change shows on the page (change code 4096), without
    // sending anything back.
    const int sent = int(lan.sent().size());
    item->fileInfo().iVolume = 98.5f;
    item->fileInfo().enableaudio = false;
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemPropertyChanged, 4096, false);
    EXPECT_EQ(ui().slider_volume->value(), 98);
    EXPECT_EQ(ui().lineEdit_Volume->text(), "98");
    EXPECT_TRUE(ui().btnVolumCtrl->isChecked());
    EXPECT_EQ(int(lan.sent().size()), sent);
}

TEST_F(FileArgPageTest, ModelChangesRefreshThePageAndLocksDisableTheRows)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);
    pick(item);

    // Moved on the canvas (the editor runs the same command): the page follows.
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(
        QList<ChangeRenderRect::Entry>{{item->guid(), axisRect(300.5, 99.5, 620.5, 279.5), 0.0f}}));
    drain();
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "300");  // halves to even
    EXPECT_EQ(ui().lineEdit_YAxis->text(), "100");
    EXPECT_EQ(ui().lineEdit_Width->text(), "320");
    // The refresh sent nothing back.
    EXPECT_EQ(lan.count(ChangeRenderRect::Type), 1);

    VCMD::runCommand(std::make_shared<Lock>(item->guid(), true));
    drain();
    EXPECT_TRUE(ui().btn_Lock->isChecked());
    EXPECT_TRUE(ui().btn_Lock->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{ui().frame_volume, ui().frame_playstart, ui().frame_playMode,
                                                      ui().frame_position, ui().frame_size, ui().frame_rotate,
                                                      ui().frame_2, ui().frame_filealpha_enabled, ui().checkBox_YC,
                                                      ui().btnMoveUpLayer})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    saveShot(page.get(), "programfileargpage_locked.png");

    VCMD::runCommand(std::make_shared<Lock>(item->guid(), false));
    drain();
    EXPECT_TRUE(ui().frame_position->isEnabled());
    EXPECT_EQ(ui().btn_Lock->toolTip(), QStringLiteral("锁定"));

    // Edits of a locked item's rows are out of reach; the slots themselves do
    // nothing once the page is unbound.
    pick(nullptr);
    const int sent = int(lan.sent().size());
    ui().lineEdit_XAxis->setText(QStringLiteral("5"));
    QTest::mouseClick(ui().btn_Lock, Qt::LeftButton);
    ui().slider_volume->setValue(10);
    EXPECT_EQ(int(lan.sent().size()), sent);
}

TEST_F(FileArgPageTest, AudioAndPlaylistItemsHaveTheirRowsDisabled)
{
    struct Case
    {
        int type;
        bool placement;
        bool alpha;
    };
    for (const Case& c : {Case{MediaType::Audio, false, false}, Case{MediaType::PlayList, true, false},
                          Case{MediaType::Video, true, true}}) {
        VProgramFileItemBase* item = place(c.type, axisRect(0, 0, 64, 64));
        ASSERT_NE(item, nullptr) << c.type;
        pick(item);
        for (QWidget* w : std::initializer_list<QWidget*>{ui().btnMoveToTopLayer, ui().frame_position, ui().frame_size,
                                                          ui().frame_rotate})
            EXPECT_EQ(w->isEnabled(), c.placement) << c.type << " " << w->objectName().toStdString();
        EXPECT_EQ(ui().frame_filealpha_enabled->isEnabled(), c.alpha) << c.type;
        EXPECT_TRUE(ui().frame_volume->isEnabled()) << c.type;
    }
}

TEST_F(FileArgPageTest, LeavingTheLayerClearsThePageAndLaterNoticesAreIgnored)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);
    pick(item);
    ui().slider_volume->setValue(30);
    ASSERT_EQ(ui().lineEdit_XAxis->text(), "10");
    void* gone = item;

    VCMD::runCommand(std::make_shared<Remove>(item->guid()));
    drain();
    EXPECT_EQ(page->boundItem(), nullptr);
    EXPECT_TRUE(ui().label_mediaName->text().isEmpty());
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "0");
    EXPECT_EQ(ui().lineEdit_Width->text(), "0");
    EXPECT_EQ(ui().slider_volume->value(), 100);
    EXPECT_EQ(ui().lineEdit_Volume->text(), "100");
    EXPECT_TRUE(ui().checkBox_fileAlpha->isChecked());

    // A late notice filtered by the removed item reaches nothing.
    VMsgEngine::instance()->postAnyFiltered(gone, MsgId::FileItemPropertyChanged, 0x8000, false);
    drain();
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "0");
    EXPECT_EQ(page->boundItem(), nullptr);
}

TEST_F(FileArgPageTest, TheValuesOfAnItemLeftShownGoWhenItIsDeleted)
{
    const auto expectCleared = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(page->boundItem(), nullptr);
        EXPECT_TRUE(ui().label_mediaName->text().isEmpty());
        for (QLineEdit* edit : {ui().lineEdit_XAxis, ui().lineEdit_YAxis, ui().lineEdit_Width, ui().lineEdit_Height})
            EXPECT_EQ(edit->text(), "0") << edit->objectName().toStdString();
        EXPECT_FALSE(ui().container_base->isEnabled());
    };
    // Delete on the canvas: the editor picks nothing first (the values stay,
    // greyed), then the item goes.
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);
    pick(item);
    pick(nullptr);
    ASSERT_EQ(ui().lineEdit_Width->text(), "320");
    VCMD::runCommand(std::make_shared<Remove>(item->guid()));
    drain();
    expectCleared("after a pick of nothing");

    // Another item still shown keeps its values when a different one goes.
    VProgramFileItemBase* shown = place(MediaType::Video, axisRect(70, 80, 230, 170));
    VProgramFileItemBase* other = place(MediaType::Video, axisRect(0, 0, 10, 10));
    ASSERT_TRUE(shown && other);
    pick(shown);
    pick(nullptr);
    VCMD::runCommand(std::make_shared<Remove>(other->guid()));
    drain();
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "70");
}

TEST_F(FileArgPageTest, PickingNothingLoadingAndSwitchingUnbindAsEachShould)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200));
    ASSERT_NE(item, nullptr);

    // Nothing picked: name gone, rows disabled, last values kept.
    pick(item);
    pick(nullptr);
    EXPECT_EQ(page->boundItem(), nullptr);
    EXPECT_TRUE(ui().label_mediaName->text().isEmpty());
    EXPECT_FALSE(ui().frame_name->isEnabled());
    EXPECT_FALSE(ui().frame_layer->isEnabled());
    EXPECT_FALSE(ui().container_base->isEnabled());
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "10");

    // A preplan switch begins: unbound, values kept.
    pick(item);
    VMsgEngine::instance()->postAny(MsgId::PreplanPreOpen, std::pair<VPrePlanMediaItem*, bool>(nullptr, false), false);
    EXPECT_EQ(page->boundItem(), nullptr);
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "10");
    EXPECT_FALSE(ui().container_base->isEnabled());

    // A project load starts: the page scrolls back to its top.
    ui().scrollArea->verticalScrollBar()->setValue(ui().scrollArea->verticalScrollBar()->maximum());
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_EQ(ui().scrollArea->verticalScrollBar()->value(), 0);

    // A project was loaded: unbound and cleared.
    pick(item);
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_EQ(page->boundItem(), nullptr);
    EXPECT_EQ(ui().lineEdit_XAxis->text(), "0");

    // A pointer the registry no longer knows binds nothing.
    pick(item);
    VProgramFileItemBase* other = place(MediaType::Video, axisRect(0, 0, 10, 10));
    ASSERT_NE(other, nullptr);
    VProgramFileItemBase* const dead = other;
    program->layerAt(0)->removeFileItem(other);
    drain();
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, dead, false);
    EXPECT_EQ(page->boundItem(), item);
}

TEST_F(FileArgPageTest, KeyFramedEffectsHoldTheirEditors)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(0, 0, 320, 180));
    ASSERT_NE(item, nullptr);
    // The item holds a key-framed position and volume (the time-line's answer
    // replaced for this case).
    const VTimeEffectServices saved = timeEffectServices();
    VTimeEffectServices held = saved;
    held.saveEffect = [item](VProgramFileItemBase* of, int bit, VDataPack) {
        return of == item && (bit == 1 || bit == 8);
    };
    setTimeEffectServices(held);
    pick(item);
    setTimeEffectServices(saved);
    EXPECT_FALSE(ui().lineEdit_XAxis->isEnabled());
    EXPECT_FALSE(ui().lineEdit_YAxis->isEnabled());
    EXPECT_TRUE(ui().lineEdit_Width->isEnabled());
    EXPECT_TRUE(ui().lineEdit_Height->isEnabled());
    EXPECT_TRUE(ui().lineEdit_Angle->isEnabled());
    EXPECT_FALSE(ui().slider_volume->isEnabled());
    EXPECT_FALSE(ui().lineEdit_Volume->isEnabled());
}

TEST_F(FileArgPageTest, TheWheelOverAnUnfocusedChoiceScrollsInsteadOfChangingIt)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(0, 0, 320, 180));
    ASSERT_NE(item, nullptr);
    pick(item);
    page->resize(420, 300);
    drain();
    const int mode = ui().cmbPlayMode->currentIndex();
    QScrollBar* bar = ui().scrollArea->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    ui().lineEdit_Volume->setFocus();
    for (QWidget* target :
         std::initializer_list<QWidget*>{ui().cmbPlayMode, ui().spinBox_startPage, ui().timeEdit_PlayPos}) {
        ASSERT_FALSE(target->hasFocus());
        const QPoint at = target->rect().center();
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    EXPECT_EQ(ui().cmbPlayMode->currentIndex(), mode);
    EXPECT_EQ(ui().spinBox_startPage->value(), 1);
    EXPECT_EQ(ui().timeEdit_PlayPos->value(), 0);
    // The page scrolled down instead.
    EXPECT_GT(bar->value(), 0);

    // A spin box the operator clicked into takes the wheel.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QSpinBox* count = ui().spinBox_startPage;
    count->setFocus();
    ASSERT_TRUE(count->hasFocus());
    const int scrolled = bar->value();
    const QPoint at = count->rect().center();
    QWheelEvent wheel(at, count->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(count, &wheel);
    EXPECT_EQ(count->value(), 2);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(FileArgPageTest, TheFieldsTakeOnlyNumbersInTheirRanges)
{
    struct Case
    {
        QLineEdit* edit;
        QString top;
        QString beyond;
    };
    for (const Case& c : {Case{ui().lineEdit_XAxis, "49910", "49911"}, Case{ui().lineEdit_Width, "49910", "49911"},
                          Case{ui().lineEdit_YAxis, "27894", "27895"}, Case{ui().lineEdit_Height, "27894", "27895"},
                          Case{ui().lineEdit_Angle, "360", "361"}, Case{ui().lineEdit_Volume, "100", "101"},
                          Case{ui().lineEdit_page, "999", "1000"}}) {
        const QValidator* v = c.edit->validator();
        ASSERT_NE(v, nullptr) << c.edit->objectName().toStdString();
        int pos = 0;
        QString top = c.top;
        QString beyond = c.beyond;
        QString negative = QStringLiteral("-1");
        EXPECT_EQ(v->validate(top, pos), QValidator::Acceptable) << c.edit->objectName().toStdString();
        EXPECT_NE(v->validate(beyond, pos), QValidator::Acceptable) << c.edit->objectName().toStdString();
        EXPECT_EQ(v->validate(negative, pos), QValidator::Invalid) << c.edit->objectName().toStdString();
    }
    EXPECT_EQ(ui().spinBox_playCount->minimum(), 1);
    EXPECT_EQ(ui().spinBox_playCount->maximum(), 999);
    ui().timeEdit_PlayTime->setValue(0);
    EXPECT_EQ(ui().timeEdit_PlayTime->value(), 1000);
}

TEST_F(FileArgPageTest, LayerButtonsReorderTheItemThroughTheProgramEditor)
{
    VProgramFileItemBase* a = place(MediaType::Video, axisRect(0, 0, 100, 100));
    VProgramFileItemBase* b = place(MediaType::Video, axisRect(50, 50, 150, 150));
    VProgramFileItemBase* c = place(MediaType::Video, axisRect(100, 100, 200, 200));
    ASSERT_TRUE(a && b && c);
    VProgramLayerItem* layer = a->layer();

    // The program editor over the edit canvas, the item's rect selected there.
    VProgramEditWidget editor;
    editor.resize(900, 600);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setCanvas(edit);
    drain();
    VRenderEditWidget* surface = editor.renderEditWidget();
    for (VProgramFileItemBase* item : {a, b, c})
        surface->addRenderRect(item->renderRect(), VProgramEditWidget::RoleFileItem, 0xFFFF, true);
    surface->setSelectedRenderRects({a->renderRect()});
    surface->setRenderRectSelected(a->renderRect(), true, true);
    surface->setCurrentRenderRect(a->renderRect());
    editor.onCurRenderRectChanged(a->renderRect());
    pick(a);

    struct Step
    {
        VUILIB::VToolButton* button;
        int index;
    };
    const int last = int(layer->fileItems().size()) - 1;
    for (const Step& s : {Step{ui().btnMoveToTopLayer, last}, Step{ui().btnMoveToButtonLayer, 0},
                          Step{ui().btnMoveUpLayer, 1}, Step{ui().btnMoveDownLayer, 0}}) {
        SCOPED_TRACE(s.button->objectName().toStdString());
        QTest::mouseClick(s.button, Qt::LeftButton);
        drain();
        EXPECT_EQ(layer->indexOf(a), s.index);
    }
    // The reorder ran the render-level command, which the peers repeat.
    EXPECT_GE(lan.count(SetRenderLevel::Type), 3);
}

TEST_F(FileArgPageTest, ThePageInTheProgramsLook)
{
    VProgramFileItemBase* item = place(MediaType::Video, axisRect(10, 20, 330, 200), QStringLiteral("Opening.mp4"));
    ASSERT_NE(item, nullptr);
    VCMD::runCommand(std::make_shared<Lock>(item->guid(), true));
    pick(item);

    // The application's look, put back afterwards.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    installProgramLook(qApp);
    drain();
    saveShot(page.get(), "programfileargpage_look_locked.png");
    VCMD::runCommand(std::make_shared<Lock>(item->guid(), false));
    drain();
    saveShot(page.get(), "programfileargpage_look.png");
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    if (QStyle* previous = QStyleFactory::create(style))
        QApplication::setStyle(previous);
    EXPECT_FALSE(ui().lineEdit_XAxis->text().isEmpty());
}

TEST_F(FileArgPageTest, SoundEditsGiveASharedVideoItsOwnMediaFirstButNotAPicture)
{
    struct Case
    {
        int type;
        bool detachOnMute;
    };
    for (const Case& c : {Case{MediaType::Video, true}, Case{MediaType::Picture, false}}) {
        SCOPED_TRACE(c.type);
        VProgramFileItemBase* item = place(c.type, axisRect(0, 0, 320, 180));
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->engineMedia(), nullptr);
        // Another item (not a clone) on the same engine media, as the output
        // program's copy of an edited clip is.
        VProgramFileItemBase* other = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), item->media(), item->engineMedia(), program->layerAt(0),
            axisRect(400, 0, 720, 180), true, false, 0);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(item->hasOtherUser(true));
        pick(item);

        lan.clear();
        // The stand-in engine reports a new engine media open the moment the
        // detach waits for it, as the engine does once it opened the file.
        QTimer opened;
        QObject::connect(&opened, &QTimer::timeout, [item] {
            if (item->state() < pellumar::kStatusOpened)
                item->setState(pellumar::kStatusOpened);
        });
        opened.start(20);
        QTest::mouseClick(ui().btnVolumCtrl, Qt::LeftButton);
        opened.stop();
        drain();
        ASSERT_EQ(lan.count(SetMute::Type), 1);
        EXPECT_EQ(lan.count(ReplaceNewCore::Type), c.detachOnMute ? 1 : 0);
        if (c.detachOnMute) {
            EXPECT_EQ(lan.sent().front().typeId, int(ReplaceNewCore::Type)) << "the media is detached first";
            EXPECT_NE(item->engineMedia(), other->engineMedia());
        }
    }
}
