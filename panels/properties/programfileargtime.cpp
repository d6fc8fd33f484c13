// The time and play rows of the program-file page: continue play, the time
// cut with its start and end, the play mode with its duration or count, the
// end mode and the preplan to jump to. Every edit is checked here and sent as
// one BaseSetting command; the rows show the model again when the file item
// announces the change.
#include "panels/properties/programfileargpage.h"

#include "commands/programfilesettingcommands.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "ui/durationedit.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QListView>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

#include <memory>

using CmdImpl::ProgramFile::BaseSetting;

namespace {

// Kinds that have no end of their own: no "freeze on the last frame".
constexpr int kEndlessKinds = 0x1fcb8fc;
// Kinds that cannot be played a number of times (the endless kinds but NDI).
constexpr int kNoCountKinds = 0x17cb8fc;
// The kinds that own a time cut: the cut rows are shown for these alone, and the two acquire
// buttons do nothing for other kinds.
constexpr int kVideoOrAudio = MediaType::Video | MediaType::Audio;
constexpr int kPreplanKind = VPrePlanMediaItem::kMediaType;

// Each string replaces the editor's whole style sheet, so setting the normal one is what takes the
// red mark off again.
const QString kRedBorder = QStringLiteral("border:1px solid rgb(255,00,00);");
const QString kNormalBorder = QStringLiteral("border:1px solid rgb(62,68,83);");

// Sends the whole record, with the mask telling the command which group of settings is meant.
// Callers change a copy of the item's record, so that the model changes through the command alone.
void runBaseSetting(VProgramFileItemBase* item, int mask, const st_ProgramFileStru& record)
{
    VCMD::runCommand(std::make_shared<BaseSetting>(item->guid(), mask, record));
}

// An item without media counts as 0 long, so onTimeChange then refuses an end time that lies after
// the start.
qint64 mediaDurationOf(const VProgramFileItemBase* item)
{
    return item->media() ? item->media()->info().duration : 0;
}

// "<group>-<preplan>", the label of a preplan in the jump-target list.
QString jumpTargetLabel(const VMediaItemBase* preplan)
{
    // The live group's name wins over the group name stored in the preplan's record. With group
    // "Morning" and preplan "Intro" the label is "Morning-Intro"; with neither name it is
    // "-Intro".
    QString group;
    if (preplan->group())
        group = preplan->group()->name();
    else if (auto* p = qobject_cast<const VPrePlanMediaItem*>(preplan))
        group = p->record().planGroup;
    return group + QLatin1Char('-') + preplan->name();
}

// The row is hidden rather than removed, because the combo's row numbers are used directly as end
// mode values and must not shift.
void setEndModeRowHidden(VComboBox* combo, int row, bool hidden)
{
    if (auto* view = qobject_cast<QListView*>(combo->view()))
        view->setRowHidden(row, hidden);
    // Hidden from the list and out of reach of the keys as well.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* item = model->item(row))
            item->setEnabled(!hidden);
}

}  // namespace

// ---- refresh ------------------------------------------------------------------------

void VProgramFileArgPage::refreshTimeRows()
{
    if (!m_item)
        return;
    refreshPlayRows();
    // Setting the play mode combo can run its slot, which unbinds the page when the item is gone,
    // so the record is fetched only after this second test.
    if (!m_item)
        return;
    const st_ProgramFileStru& r = m_item->fileInfo();
    if (r.type & kVideoOrAudio) {
        m_ui.frame_enableTimeCut->show();
        m_ui.frame_playstart->setVisible(r.enableTimeCut);
        m_ui.frame_playEnd->setVisible(r.enableTimeCut);
    } else {
        m_ui.frame_enableTimeCut->hide();
        m_ui.frame_playstart->hide();
        m_ui.frame_playEnd->hide();
    }
    // The time editors are filled even while their rows are hidden: onTimeChange reads all three
    // into the record it sends, whichever one was edited.
    m_ui.timeEdit_PlayPos->setValue(r.starttime);
    m_ui.timeEdit_PlayEnd->setValue(r.endtime);
    m_ui.timeEdit_PlayTime->setValue(r.playtime);
    m_ui.Chk_keepAspect->setChecked(r.keepAspect);
    m_ui.Chk_transparent->setChecked(r.transparent);
}

// Works from the play mode down to the end mode and the jump target, because each decides whether
// the next row is of use. It also stores the values that a refused edit falls back to.
void VProgramFileArgPage::refreshPlayRows()
{
    if (!m_item)
        return;
    const st_ProgramFileStru& r = m_item->fileInfo();
    m_ui.checkBox_enableTimeCut->setChecked(r.enableTimeCut);

    const int playMode = r.playMode;
    // A mode outside the known range leaves the combo, the row visibility and the remembered mode
    // as they stand.
    if (playMode >= PlayModeLoop && playMode <= PlayModeCount) {
        // Not a muted editor: the slot sees the model's own index and stops.
        m_ui.cmbPlayMode->setCurrentIndex(playMode);
        // Fixed length shows the duration editor and count shows the spin box. Loop shows neither,
        // and hides the end mode rows too, since a looping item comes to no end.
        m_ui.timeEdit_PlayTime->setVisible(playMode == PlayModeFixedLength);
        m_ui.spinBox_playCount->setVisible(playMode == PlayModeCount);
        m_ui.frame_playMode_2->setVisible(playMode != PlayModeLoop);
        m_ui.frame_endMode->setVisible(playMode != PlayModeLoop);
        // Provisional for the modes other than loop: the end mode block below narrows it to the
        // case that jumps to a given preplan.
        m_ui.frame_endMode_2->setVisible(playMode != PlayModeLoop);
        // The combo goes back to this mode when onComboBoxPlayModeCurIndexChanged refuses a
        // choice.
        m_previousPlayMode = playMode;
    }
    // The slot above asks the object registry for the item: a vanished item
    // has unbound the page by now.
    if (!m_item)
        return;

    const int endMode = m_item->fileInfo().endMode;
    if (endMode >= EndModeStop && endMode <= EndModeGivenPreplan) {
        m_ui.cmbEndMode->setCurrentIndex(endMode);
        // In loop mode the end rows were hidden above and must stay so, whatever end mode the
        // record still carries.
        if (m_item->fileInfo().playMode != PlayModeLoop) {
            m_ui.cmbPreplanList->setVisible(endMode == EndModeGivenPreplan);
            m_ui.frame_endMode_2->setVisible(endMode == EndModeGivenPreplan);
        }
        // Has to follow the play mode combo: its slot enables the spin box before anything else,
        // which would undo the lock on a play list's count.
        m_ui.spinBox_playCount->setEnabled(m_item->mediaType() != MediaType::PlayList);
    }
    selectJumpTarget(m_item ? m_item->fileInfo().nextPlayResourceId : QString());
    if (!m_item)
        return;
    // Row 1 is the freeze on the last frame, which a kind without an end of its own can never
    // reach.
    setEndModeRowHidden(m_ui.cmbEndMode, 1, (m_item->mediaType() & kEndlessKinds) != 0);
    m_ui.spinBox_playCount->setValue(m_item->fileInfo().playCount);
    // The model's own times become the pair that onTimeChange puts back when it refuses an edit.
    m_lastStart = m_item->fileInfo().starttime;
    m_lastEnd = m_item->fileInfo().endtime;
}

// ---- jump targets -------------------------------------------------------------------

void VProgramFileArgPage::fillJumpTargets()
{
    VComboBox* combo = m_ui.cmbPreplanList;
    // Rebuilding moves the current index: the first entry added to the emptied list becomes
    // current. Unblocked, that would reach the jump slot as a choice and send an empty target for
    // the bound item.
    const QSignalBlocker blocker(combo);
    const QString current = combo->currentText();
    combo->clear();
    // Row 0 has no label and no id and stands for "no target". selectJumpTarget falls back to it,
    // so it must stay first.
    combo->addItem(QString(), QString());
    if (VMediaGroup* preplans = VMediaManager::instance()->getMediaGroup(8)) {
        for (VMediaItemBase* item : preplans->mediaItems(true)) {
            if (!item || !(item->type() & kPreplanKind))
                continue;
            combo->addItem(jumpTargetLabel(item), item->info().resourceid);
        }
    }
    // The selection is carried over by label; a preplan that is gone, or whose label has changed
    // since, leaves the combo on the empty row.
    const int index = combo->findText(current);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

// Shows a target only if both the filled list and the media manager know its id; otherwise the
// empty row is shown. The list must have been filled by fillJumpTargets before.
void VProgramFileArgPage::selectJumpTarget(const QString& resourceId)
{
    if (!m_item)
        return;
    VComboBox* combo = m_ui.cmbPreplanList;
    const int index = resourceId.isEmpty() ? -1 : combo->findData(resourceId);
    if (index < 0) {
        combo->setCurrentIndex(0);
        return;
    }
    QString label;
    for (const auto& entry : VMediaManager::instance()->orderedPrePlans())
        if (entry.second && entry.second->info().resourceid == resourceId)
            label = entry.first;
    // The combo may still hold an entry for a preplan that the manager no longer lists, so finding
    // the row alone is not enough.
    if (label.isEmpty()) {
        combo->setCurrentIndex(0);
        return;
    }
    combo->setCurrentIndex(index);
    combo->setItemText(index, label);
}

void VProgramFileArgPage::updateJumpTargetLabel(VMediaItemBase* preplan)
{
    if (!preplan || !(preplan->type() & kPreplanKind))
        return;
    const QString id = preplan->info().resourceid;
    // The empty row carries an empty id, so a search for an empty id would find row 0 and give it
    // a preplan's label.
    if (id.isEmpty() || preplan->name().isEmpty())
        return;
    VComboBox* combo = m_ui.cmbPreplanList;
    // Looked up by id, as the label is the very thing that may have changed.
    const int index = combo->findData(id);
    if (index < 0)
        return;
    // The same label the list is filled with, so that the entry is found by
    // its text again when the list is rebuilt.
    const QString label = jumpTargetLabel(preplan);
    if (combo->itemText(index) != label)
        combo->setItemText(index, label);
}

// ---- edits --------------------------------------------------------------------------

void VProgramFileArgPage::onContinuePlayProgressClicked()
{
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.continueProgress = m_ui.checkBox_continuePlayProgress->isChecked();
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingContinueProgress, record);
}

void VProgramFileArgPage::onCheckBox_enableTimeCutClicked()
{
    if (!liveItem())
        return;
    const bool on = m_ui.checkBox_enableTimeCut->isChecked();
    // A state the item already has ends here, before its engine media would be detached for
    // nothing.
    if (on == m_item->isTimeCut())
        return;
    detachSharedMedia();
    // The item is looked up again after the detaching, and its record copied only then, so the
    // command starts from the item's present settings.
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.enableTimeCut = on;
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingTimeCut, record);
}

// Serves all three time editors: it checks the cut, drops edits that change nothing, and sends the
// rest as one command. The sender decides which group of settings the command names.
void VProgramFileArgPage::onTimeChange()
{
    if (!liveItem() || m_updating)
        return;
    QObject* from = sender();
    VDurationEdit* startEdit = m_ui.timeEdit_PlayPos;
    VDurationEdit* endEdit = m_ui.timeEdit_PlayEnd;
    const qint64 start = startEdit->value();
    const qint64 length = m_ui.timeEdit_PlayTime->value();
    const qint64 end = endEdit->value();
    const qint64 duration = mediaDurationOf(m_item);

    // The warning box takes the focus: the editors' own editingFinished must
    // not come back here while it is up.
    auto refuse = [&](const char* text) {
        const QSignalBlocker b1(startEdit);
        const QSignalBlocker b2(endEdit);
        const QSignalBlocker b3(m_ui.timeEdit_PlayTime);
        VTipDlg::warning(this, tr("设置错误"), tr(text), VTipDlg::Ok);
    };
    // An end of 0 means no end is set and passes with any start. With a duration of 8000, start 0
    // and end 9000 is refused and only the end is put back; start 2000 and end 2000 is refused and
    // both are put back.
    if (start < end) {
        if (end != 0 && end > duration) {
            endEdit->setValue(m_lastEnd);
            refuse("结束时间不能大于媒体时长！");
            return;
        }
    } else if (end != 0 && start != 0) {
        startEdit->setValue(m_lastStart);
        endEdit->setValue(m_lastEnd);
        refuse("结束时间不能小于等于开始时间！");
        return;
    }

    // The editors also finish editing whenever they lose the focus: times
    // that are already the item's are neither sent again nor worth giving the
    // item engine media of its own.
    const st_ProgramFileStru& current = m_item->fileInfo();
    const bool cutEdit = from == startEdit || from == endEdit;
    // The play time counts as an edit only in fixed length mode, the one mode that shows its
    // editor.
    const bool lengthEdit = from == m_ui.timeEdit_PlayTime && current.playMode == PlayModeFixedLength;
    bool changed = false;
    if (cutEdit)
        changed = start != current.starttime || end != current.endtime ||
                  (current.playMode == PlayModeFixedLength && length != current.playtime);
    else if (lengthEdit)
        changed = length != current.playtime;
    if (!changed) {
        // The times passed the checks above, so they may serve as the pair to fall back to even
        // though nothing is sent.
        m_lastStart = start;
        m_lastEnd = end;
        return;
    }

    detachSharedMedia();
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    // These are the values read and checked at the top, not read again from the editors, which a
    // refresh may have reset in the meantime.
    record.starttime = start;
    record.endtime = end;
    record.playtime = length;
    runBaseSetting(m_item, cutEdit ? CmdImpl::ProgramFile::SettingTimeCut : CmdImpl::ProgramFile::SettingPlayMode,
                   record);
    m_lastStart = start;
    m_lastEnd = end;
    // Running the command may have unbound the page, hence the test. The program's length depends
    // on the new times and is worked out again.
    if (m_item)
        if (VProgramItem* program = m_item->program())
            program->refreshDuration();
}

// Only marks the editors and sends nothing; onTimeChange does the refusing. With a duration of
// 8000, start 9000 turns the start red, while start 3000 with end 3000, or start 0 with end 9000,
// turns the end red.
void VProgramFileArgPage::onTimeCutEffectiveDetector()
{
    if (!liveItem() || m_updating)
        return;
    const qint64 start = m_ui.timeEdit_PlayPos->value();
    const qint64 end = m_ui.timeEdit_PlayEnd->value();
    const qint64 duration = mediaDurationOf(m_item);
    if (start > duration) {
        m_ui.timeEdit_PlayPos->setStyleSheet(kRedBorder);
        // A start beyond the media is reported alone, so an older mark on the end is cleared.
        m_ui.timeEdit_PlayEnd->setStyleSheet(kNormalBorder);
        return;
    }
    m_ui.timeEdit_PlayPos->setStyleSheet(kNormalBorder);
    const bool endWrong =
        start < end ? (end != 0 && end > duration) : (end != 0 && start != 0);
    m_ui.timeEdit_PlayEnd->setStyleSheet(endWrong ? kRedBorder : kNormalBorder);
}

void VProgramFileArgPage::onBtnAcquireStartTimeClicked()
{
    if (!liveItem() || !(m_item->mediaType() & kVideoOrAudio))
        return;
    qint64 position = 0;
    m_item->currentPosition(position);
    // The position counts from the in point, so both are added to get a time within the media: in
    // point 5000 and position 1200 give 6200.
    const qint64 at = m_item->timeInfo().llIn + position;
    if (m_item->fileInfo().endtime < at) {
        VTipDlg::warning(this, tr("设置错误"), tr("开始时间不能大于结束时间！"), VTipDlg::Ok);
        return;
    }
    m_ui.timeEdit_PlayPos->setValue(at);
    // Emitted by hand so that the new time takes the same way as a typed one, through the checks
    // and the command in onTimeChange, with the editor as sender.
    emit m_ui.timeEdit_PlayPos->editingFinished();
}

void VProgramFileArgPage::onBtnAcquireEndTimeClicked()
{
    if (!liveItem() || !(m_item->mediaType() & kVideoOrAudio))
        return;
    qint64 position = 0;
    m_item->currentPosition(position);
    const qint64 at = m_item->timeInfo().llIn + position;
    // A time equal to a start other than 0 gets past this test, but onTimeChange then refuses it.
    if (at < m_item->fileInfo().starttime) {
        VTipDlg::warning(this, tr("设置错误"), tr("起始时间不能大于结束时间！"), VTipDlg::Ok);
        return;
    }
    m_ui.timeEdit_PlayEnd->setValue(at);
    emit m_ui.timeEdit_PlayEnd->editingFinished();
}

void VProgramFileArgPage::onBtnRestoreStartTimeClicked()
{
    if (!liveItem())
        return;
    m_ui.timeEdit_PlayPos->setValue(0);
    emit m_ui.timeEdit_PlayPos->editingFinished();
}

void VProgramFileArgPage::onBtnRestoreEndTimeClicked()
{
    if (!liveItem())
        return;
    // The full duration is the largest end that onTimeChange accepts. Without media this gives 0,
    // which means no end.
    m_ui.timeEdit_PlayEnd->setValue(mediaDurationOf(m_item));
    emit m_ui.timeEdit_PlayEnd->editingFinished();
}

void VProgramFileArgPage::onComboBoxPlayModeCurIndexChanged(int index)
{
    if (!liveItem())
        return;
    m_ui.spinBox_playCount->setEnabled(true);
    // Stops the call that comes from refreshPlayRows showing the model's own mode, and the index
    // -1 of an empty combo.
    if (index == m_item->playMode() || index < 0)
        return;
    const int type = m_item->mediaType();
    auto backToPrevious = [this] {
        // Blocked, since the combo would otherwise call this slot again for the mode being put
        // back.
        const QSignalBlocker blocker(m_ui.cmbPlayMode);
        m_ui.cmbPlayMode->setCurrentIndex(m_previousPlayMode);
    };
    // Refusals first: a refused choice leaves the engine media alone.
    if (index == 2 && (type & kNoCountKinds)) {
        backToPrevious();
        VTipDlg::warning(this, tr("设置错误"), tr("该类型不支持设置播放次数！"), VTipDlg::Ok);
        return;
    }
    if (index == 1 && type == MediaType::PlayList) {
        m_ui.spinBox_playCount->setValue(1);
        backToPrevious();
        // The spin box was enabled at the top of this slot; a play list going back to count mode
        // needs its lock again.
        if (m_previousPlayMode == PlayModeCount)
            m_ui.spinBox_playCount->setEnabled(false);
        VTipDlg::warning(this, tr("设置错误"), tr("播放列表不支持设置指定时长！"), VTipDlg::Ok);
        return;
    }

    detachSharedMedia();
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    if (index == 2 && type == MediaType::PlayList) {
        // A play list plays its whole list once per count; the page keeps it at one.
        m_ui.spinBox_playCount->setValue(1);
        record.playCount = 1;
        // The count of one goes out first, with the old mode still in the record; the new mode
        // follows in a second command below.
        runBaseSetting(m_item, CmdImpl::ProgramFile::SettingPlayMode, record);
        m_ui.spinBox_playCount->setEnabled(false);
        if (!liveItem())
            return;
        // The first command may have changed the item, so the second starts from a fresh copy
        // instead of sending older settings back.
        record = m_item->fileInfo();
        record.playCount = 1;
    } else if (index != 2) {
        m_ui.spinBox_playCount->setValue(1);
    }
    m_ui.frame_playMode_2->setVisible(index == 1 || index == 2);
    m_previousPlayMode = index;
    record.playMode = index;
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingPlayMode, record);
}

void VProgramFileArgPage::onPlayCountChanged()
{
    if (!liveItem() || m_updating)
        return;
    const int count = m_ui.spinBox_playCount->value();
    // The spin box also finishes editing whenever it loses the focus: an
    // unchanged count is not sent again.
    if (count <= 0 || count == m_item->playCount())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.playCount = count;
    // The count belongs to the play mode group of settings and has no mask of its own.
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingPlayMode, record);
}

void VProgramFileArgPage::onComboBoxEndModeCurIndexChanged(int index)
{
    // An index equal to the item's end mode is a refresh showing the model, not a choice, and must
    // not send a command.
    if (!liveItem() || index < 0 || index == m_item->endMode())
        return;
    detachSharedMedia();
    if (!liveItem())
        return;
    st_ProgramFileStru record = m_item->fileInfo();
    record.endMode = index;
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingEndMode, record);
}

void VProgramFileArgPage::onComboBoxJumpResourceNameCurIndexChanged(int index)
{
    if (!liveItem() || index < 0)
        return;
    VComboBox* combo = m_ui.cmbPreplanList;
    {
        // Keeps the slot from calling itself should the index not be the current one yet.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
    st_ProgramFileStru record = m_item->fileInfo();
    // Row 0 gives an empty id, so choosing it clears the target. The target travels under the end
    // mode mask.
    record.nextPlayResourceId = combo->itemData(index).toString();
    runBaseSetting(m_item, CmdImpl::ProgramFile::SettingEndMode, record);
}
