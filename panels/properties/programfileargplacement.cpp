// The placement, appearance, lock, layer-order and volume rows of the
// program-file page. Every edit becomes one command run through the command
// manager (so that peers repeat it); the page then shows what the model
// reports back.
#include "panels/properties/programfileargpage.h"

#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "commands/programfilesettingcommands.h"
#include "core/any.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/pointrect.h"
#include "media/mediaitembase.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/renderrect.h"
#include "model/timeeffectservices.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QLineEdit>

#include <cmath>

namespace {

// The layer-order actions of the program editor.
constexpr int kActionToTop = 1558;
constexpr int kActionToBottom = 1559;
constexpr int kActionDown = 1560;
constexpr int kActionUp = 1561;
// Kinds whose sound comes from engine media that may be shared with another item.
constexpr int kSharedAudioKinds = 0x4a3;
// The key-framed effect bits that take an editor pair out of the operator's hands.
constexpr int kKeyPosition = 1;
constexpr int kKeyZoom = 2;
constexpr int kKeyRotate = 4;
constexpr int kKeyVolume = 8;

// Shows a value in a field that does not show it yet. The bus delivers the
// refresh of an edit later, on a busy machine after the operator's next
// keystrokes: setting even the same text again would drop the selection the
// next keystroke is to replace, or move the cursor away from the typing.
void showInField(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// The nearest whole number, halves to even.
QString roundedText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::nearbyint(value)));
}

// A field's number; an empty or unreadable field reads 0.
float fieldValue(const QLineEdit* edit)
{
    bool ok = false;
    const float value = edit->text().toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

void postLayerAction(int action)
{
    VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, action, true);
}

}  // namespace

// ---- refresh ------------------------------------------------------------------------

void VProgramFileArgPage::refreshPlacement()
{
    if (!m_item)
        return;
    VRenderRectBase* rect = m_item->renderRect();
    if (!rect)
        return;
    const PointRect quad = rect->destRect();
    float width = 0;
    float height = 0;
    quad.size(width, height);
    showInField(m_ui.lineEdit_Width, roundedText(width));
    showInField(m_ui.lineEdit_Height, roundedText(height));
    showInField(m_ui.lineEdit_XAxis, roundedText(quad.ltx));
    showInField(m_ui.lineEdit_YAxis, roundedText(quad.lty));
    showInField(m_ui.lineEdit_Angle, roundedText(rect->rotation()));
    const st_ProgramFileStru& record = m_item->record();
    m_ui.Chk_keepAspect->setChecked(record.keepAspect);
    m_ui.Chk_transparent->setChecked(record.transparent);
}

void VProgramFileArgPage::refreshSwitches()
{
    if (!m_item)
        return;
    const st_ProgramFileStru& record = m_item->record();
    m_ui.checkBox_fileAlpha->setChecked(record.startAlpha);
    m_ui.checkBox_continuePlayProgress->setChecked(record.continueProgress);
    m_ui.checkBox_YC->setChecked(record.enableYCStretch);
}

void VProgramFileArgPage::refreshVolume()
{
    if (!m_item)
        return;
    const st_ProgramFileStru& record = m_item->fileInfo();
    m_ui.btnVolumCtrl->setChecked(!record.enableaudio);
    const int volume = int(record.iVolume);
    m_ui.slider_volume->setValue(volume);
    showInField(m_ui.lineEdit_Volume, QString::number(volume));
}

void VProgramFileArgPage::refreshKeyFrameLocks()
{
    if (!m_item)
        return;
    // Whether the item holds a key-framed effect of the type; asking never
    // makes one.
    const VTimeEffectServices keyFrames = timeEffectServices();
    VProgramFileItemBase* item = m_item;
    auto held = [&keyFrames, item](int bit) {
        VDataPack scratch;
        return keyFrames.saveEffect && keyFrames.saveEffect(item, bit, scratch);
    };
    m_ui.lineEdit_XAxis->setEnabled(!held(kKeyPosition));
    m_ui.lineEdit_YAxis->setEnabled(!held(kKeyPosition));
    m_ui.lineEdit_Width->setEnabled(!held(kKeyZoom));
    m_ui.lineEdit_Height->setEnabled(!held(kKeyZoom));
    m_ui.lineEdit_Angle->setEnabled(!held(kKeyRotate));
    m_ui.btnRestoreRotate->setEnabled(!held(kKeyRotate));
    m_ui.slider_volume->setEnabled(!held(kKeyVolume));
    m_ui.lineEdit_Volume->setEnabled(!held(kKeyVolume));
}

// ---- placement ----------------------------------------------------------------------

void VProgramFileArgPage::onPositionChange()
{
    if (!liveItem() || m_updating)
        return;
    VRenderRectBase* rect = m_item->renderRect();
    if (!rect)
        return;
    const st_ProgramFileStru& record = m_item->fileInfo();
    PointRect quad = record.position;
    const QObject* from = sender();
    if (from == m_ui.lineEdit_XAxis || from == m_ui.lineEdit_YAxis) {
        const float x = fieldValue(m_ui.lineEdit_XAxis);
        const float y = fieldValue(m_ui.lineEdit_YAxis);
        // The whole quadrilateral moves so that its top-left corner lands on
        // the typed point exactly; shape and angle stay.
        const double dx = double(x) - quad.ltx;
        const double dy = double(y) - quad.lty;
        quad.ltx = x;
        quad.lty = y;
        quad.rtx += dx;
        quad.rty += dy;
        quad.lbx += dx;
        quad.lby += dy;
        quad.rbx += dx;
        quad.rby += dy;
    } else if (from == m_ui.lineEdit_Width || from == m_ui.lineEdit_Height) {
        const float width = fieldValue(m_ui.lineEdit_Width);
        const float height = fieldValue(m_ui.lineEdit_Height);
        quad = PointRect::fromOrigin(quad.topLeft(), record.angle, width, height);
    } else {
        return;
    }
    m_item->fileInfo().position = quad;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
        QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry>{{m_item->guid(), quad, rect->rotation()}}));
}

void VProgramFileArgPage::onRotateAngleChanged()
{
    if (!liveItem() || m_updating)
        return;
    VRenderRectBase* rect = m_item->renderRect();
    if (!rect)
        return;
    const float angle = fieldValue(m_ui.lineEdit_Angle);
    PointRect quad = rect->destRect();
    quad.rotate(rect->rotation(), angle);
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
        QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry>{{m_item->guid(), quad, angle}}));
}

void VProgramFileArgPage::onBtnRestoreRotateClicked()
{
    m_ui.lineEdit_Angle->setText(QStringLiteral("0"));
}

// ---- switches -----------------------------------------------------------------------

void VProgramFileArgPage::onCheckBoxKeepAspect()
{
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.keepAspect = m_ui.Chk_keepAspect->isChecked();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(
        m_item->guid(), CmdImpl::ProgramFile::SettingKeepAspect, record, QMap<int, bool>()));
}

void VProgramFileArgPage::onCheckBoxTransparent()
{
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.transparent = m_ui.Chk_transparent->isChecked();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(
        m_item->guid(), CmdImpl::ProgramFile::SettingTransparency, record, QMap<int, bool>()));
}

void VProgramFileArgPage::onYCClicked()
{
    if (!liveItem())
        return;
    // The Y/C mask reads nothing else of the record.
    st_ProgramFileStru record;
    record.enableYCStretch = m_ui.checkBox_YC->isChecked();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(
        m_item->guid(), CmdImpl::ProgramFile::SettingYCStretch, record, QMap<int, bool>()));
}

void VProgramFileArgPage::onFileAlphaClicked()
{
    if (!liveItem())
        return;
    const bool checked = m_ui.checkBox_fileAlpha->isChecked();
    st_ProgramFileStru record = m_item->fileInfo();
    if (checked == record.startAlpha)
        return;
    record.startAlpha = checked;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(
        m_item->guid(), CmdImpl::ProgramFile::SettingStartAlpha, record, QMap<int, bool>()));
}

// ---- layer order and lock -----------------------------------------------------------

void VProgramFileArgPage::onBtnMoveToTopLayerClicked()
{
    postLayerAction(kActionToTop);
}

void VProgramFileArgPage::onBtnMoveToButtonLayerClicked()
{
    postLayerAction(kActionToBottom);
}

void VProgramFileArgPage::onBtnMoveUpLayerClicked()
{
    postLayerAction(kActionUp);
}

void VProgramFileArgPage::onBtnMoveDownLayerClicked()
{
    postLayerAction(kActionDown);
}

void VProgramFileArgPage::onBtnLockClicked()
{
    if (!liveItem())
        return;
    m_locked = m_ui.btn_Lock->isChecked();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(m_item->guid(), m_locked));
}

// ---- volume -------------------------------------------------------------------------

void VProgramFileArgPage::onVolumeChanged()
{
    if (!liveItem() || m_updating)
        return;
    int volume = 0;
    if (sender() == m_ui.slider_volume) {
        volume = m_ui.slider_volume->value();
        bool ok = false;
        if (m_ui.lineEdit_Volume->text().toInt(&ok) == volume && ok)
            return;
        m_ui.lineEdit_Volume->setText(QString::number(volume));
    } else if (sender() == m_ui.lineEdit_Volume) {
        volume = m_ui.lineEdit_Volume->text().toInt();
        if (m_ui.slider_volume->value() == volume)
            return;
        m_ui.slider_volume->setValue(volume);
    } else {
        return;
    }
    // Typing into the field moves the slider, whose own call above stops at
    // the field's text: one command per change either way.
    detachSharedMedia();
    if (!liveItem())
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetVolume>(m_item->guid(), volume));
}

void VProgramFileArgPage::onBtnVolumeClicked()
{
    if (!liveItem())
        return;
    const bool mute = m_ui.btnVolumCtrl->isChecked();
    if (m_item->mediaType() & kSharedAudioKinds)
        detachSharedMedia();
    if (!liveItem())
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetMute>(m_item->guid(), mute));
}

// ---- shared media -------------------------------------------------------------------

void VProgramFileArgPage::detachSharedMedia()
{
    if (!m_item)
        return;
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    VProgramItem* program = edit ? edit->currentProgram() : nullptr;
    if (!program)
        return;
    // The item of the edit program that uses the bound item's engine media:
    // the item itself, else the first other user in that program.
    VProgramFileItemBase* target = m_item->program() == program ? m_item : nullptr;
    if (!target)
        for (VProgramFileItemBase* other : m_item->usersOfSameCore())
            if (other->program() == program) {
                target = other;
                break;
            }
    if (!target || !target->hasOtherUser(true))
        return;
    const VProgramCommands hooks = programCommandHooks();
    if (hooks.detachSharedMedia)
        hooks.detachSharedMedia(target);
}
