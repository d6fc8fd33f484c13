// The processor port editor's settings pages: filling the output-port and the
// input-port page from the current port, the handlers that write the
// operator's changes into the port's pending copy, and the output-resolution
// row.
//
// Filling a page sets its controls with their signals blocked: showing a port
// is no edit and makes no pending copy, and a port's green and blue channels
// are never overwritten with the red one just because the port was shown.
// Only what the operator does reaches the handlers below.
#include "panels/porteditor/porteditwidget.h"

#include "display/processor/r6cardsmanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/digitlineedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolTip>

#include <cstring>

namespace {

// Upper limit for the sides of the output geometry, valid area and resolution fields, paired with
// kMinSide as the lower one. The custom EDID size has its own limits, which depend on the
// connector type.
constexpr int kMaxSide = 32768;
// Used with both signs: the left and top of an output port may lie anywhere from -100000 to
// 100000.
constexpr int kMaxCoordinate = 100000;
// Where the output port's active width and height sit in the device
// library's part of the record (after the pixel clock).
constexpr int kActiveWidthOffset = 4;
// Both values are 32 bits wide, so the width takes bytes 4 to 7 and the height follows directly in
// bytes 8 to 11.
constexpr int kActiveHeightOffset = 8;

int libraryInt(const st_R6OutputPortInfo& port, int offset)
{
    // Copied byte by byte because the position inside the raw data need not be aligned for an int,
    // and a pointer cast would also break the aliasing rules.
    std::int32_t value = 0;
    std::memcpy(&value, port.m_libraryData + offset, sizeof value);
    return value;
}

void setLibraryInt(st_R6OutputPortInfo& port, int offset, std::int32_t value)
{
    // Overwrites just the four bytes at the offset; the rest of the library's record stays as it
    // was.
    std::memcpy(port.m_libraryData + offset, &value, sizeof value);
}

bool isChecked(int state)
{
    // A partially checked box counts as not checked.
    return state == Qt::Checked;
}

void setQuietly(QCheckBox* box, bool checked)
{
    // With the signal blocked the box's handler does not run, so a caller must itself set whatever
    // depends on the box, such as the enabled state of the fields beside it.
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

void setQuietly(QSlider* slider, QSpinBox* spin, int value)
{
    // Both controls are blocked, so neither the slider's handler nor any link between slider and
    // spin box reacts while the two are set one after the other.
    const QSignalBlocker blockSlider(slider);
    const QSignalBlocker blockSpin(spin);
    slider->setValue(value);
    // The slider clamps to its range, and the spin box takes the clamped result so that both
    // agree. With a slider that ends at 100, a record value of 120 shows as 100 in both, while the
    // record keeps 120.
    spin->setValue(slider->value());
}

void setQuietly(QComboBox* combo, int index)
{
    const QSignalBlocker block(combo);
    // An index outside the list selects entry 0: with four entries, both -1 and 4 end up there.
    // Only the display changes, not the record the index came from.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

}  // namespace

st_R6OutputPortInfo* VMonitorEditWidgetR6::shownOutput() const
{
    // The cast gives null both when no port is current and when the current port is an input, so
    // callers need a single check. The pointer is borrowed from m_currentPort. The edit handlers
    // read it only before they call pendingPort() and write through the copy that call returns.
    return dynamic_cast<st_R6OutputPortInfo*>(m_currentPort.get());
}

st_R6InputPortInfo* VMonitorEditWidgetR6::shownInput() const
{
    // Null for an output port or when no port is current, as in shownOutput().
    return dynamic_cast<st_R6InputPortInfo*>(m_currentPort.get());
}

// ---- filling the pages -----------------------------------------------------------

void VMonitorEditWidgetR6::fillOutputPage()
{
    const st_R6OutputPortInfo* r = shownOutput();
    if (!r)
        return;
    m_outPortName->setText(r->sName);
    setQuietly(m_setValidRect, r->bSetValidRect);
    // The enabled states are set by hand here and below because the blocked check boxes do not
    // trigger the handlers that normally do it.
    m_validWidth->setEnabled(r->bSetValidRect);
    m_validHeight->setEnabled(r->bSetValidRect);
    setQuietly(m_backUp, r->bEnableBakup);
    m_backUpTarget->setEnabled(r->bEnableBakup);
    m_validWidth->setText(QString::number(r->m_iValidWidth));
    m_validHeight->setText(QString::number(r->m_iValidHeight));
    setQuietly(m_enableOutput, r->m_bEnableOutput);
    // The name shown is the one the screen's rect carries on the canvas, which
    // on_lineEdit_ScreenName_2_textEdited() changes while the operator types.
    if (VRenderRectBase* rect = rectOfPort(r->iCard, r->iPort))
        m_outScreenName->setText(rect->name());
    m_displayX->setText(QString::number(r->m_iDisplayLeft));
    m_displayY->setText(QString::number(r->m_iDisplayTop));
    // The record holds edges while the page shows sizes: left 1920 and right 3840 give a width of
    // 1920. The W and H handlers convert back.
    m_displayW->setText(QString::number(r->m_iDisplayRight - r->m_iDisplayLeft));
    m_displayH->setText(QString::number(r->m_iDisplayBottom - r->m_iDisplayTop));
    // The red channel stands for all three on the page. Channels that differ stay different until
    // the operator moves the slider, which makes them equal.
    setQuietly(m_brightnessOut, m_brightnessOutSpin, r->m_nRBrightness);
    setQuietly(m_contrastOut, m_contrastOutSpin, r->m_nRContrast);
    showResolution(*r);
}

void VMonitorEditWidgetR6::fillInputPage()
{
    const st_R6InputPortInfo* r = shownInput();
    if (!r)
        return;
    m_inPortName->setText(r->sName);
    m_inResolution->setText(tr("分辨率 %1*%2").arg(r->iWidth).arg(r->iHeight));
    {
        // Both buttons are blocked because checking one can uncheck the other, and that change
        // would emit a signal as well.
        const QSignalBlocker blockNormal(m_normalMode);
        const QSignalBlocker blockN2(m_n2Mode);
        (r->m_connect_mode == 0 ? m_normalMode : m_n2Mode)->setChecked(true);
    }
    // Reads the button just set, so this must come after the mode has been chosen above.
    m_displayPort->setEnabled(m_n2Mode->isChecked());
    // The combo has "no binding" in front of the display ports, hence the shift by one: screen -1
    // selects entry 0, screen 0 selects entry 1.
    setQuietly(m_displayPort, r->m_screen + 1);
    setQuietly(m_signalMode, r->m_input_mode);
    m_inScreenName->setText(r->sDisplayName);
    setQuietly(m_hotBackup, r->m_nHotBackupEn != 0);
    m_hotInput->setEnabled(r->m_nHotBackupEn != 0);
    // The combo lists real ports only while the backup is on; otherwise it holds a single general
    // entry.
    if (r->m_nHotBackupEn != 0)
        fillHotBackupCombo(r->sName, r->m_nHotBackupCardID, r->m_nHotBackupPortID);
    else
        resetHotBackupCombo();
    // Sets the limits for this port's connector type, which the EDID handlers check against from
    // now on.
    setEdidRanges(r->portType);
    m_edidWidth->setText(QString::number(r->m_customizeWidth));
    m_edidHeight->setText(QString::number(r->m_customizeHeight));
    setQuietly(m_edid, r->m_enableEdid);
    m_edidWidth->setEnabled(r->m_enableEdid);
    m_edidHeight->setEnabled(r->m_enableEdid);
    setQuietly(m_brightness, m_brightnessSpin, r->m_nRBrightness);
    setQuietly(m_contrast, m_contrastSpin, r->m_nRContrast);
}

void VMonitorEditWidgetR6::fillHotBackupCombo(const QString& name, int cardId, int portId)
{
    // Clearing and refilling a combo changes its current index several times; none of that may
    // count as a choice by the operator.
    const QSignalBlocker block(m_hotInput);
    m_hotInput->clear();
    int shown = -1;
    for (const auto& card : R6CardsManager::instance()->inputCards()) {
        for (const auto& port : card->ports) {
            // Empty port slots are skipped, and so is the port being edited, since a port cannot
            // be its own backup.
            if (!port || port->sName == name)
                continue;
            m_hotInput->addItem(port->sName);
            // The entry's position is taken from the combo's count because skipped ports have no
            // entry. With ports A, B and C, B being edited and C its backup, the list is A, C and
            // the index is 1.
            if (port->iCard == cardId && port->iPort == portId)
                shown = m_hotInput->count() - 1;
        }
    }
    m_hotInput->setCurrentIndex(shown >= 0 ? shown : 0);
}

void VMonitorEditWidgetR6::resetHotBackupCombo()
{
    const QSignalBlocker block(m_hotInput);
    m_hotInput->clear();
    m_hotInput->addItem(tr("所有输入口"));
    m_hotInput->setCurrentIndex(0);
}

void VMonitorEditWidgetR6::setEdidRanges(int portType)
{
    // The members and the fields' own ranges are changed together, so that the handlers' checks
    // and the fields agree: 2048 by 2048 for type 1, 8000 by 4096 for type 2.
    if (portType == 1) {
        m_edidMaxWidth = 2048;
        m_edidMaxHeight = 2048;
    } else if (portType == 2) {
        m_edidMaxWidth = 8000;
        m_edidMaxHeight = 4096;
    } else {
        return;
    }
    m_edidWidth->setRange(0, m_edidMaxWidth);
    m_edidHeight->setRange(0, m_edidMaxHeight);
}

// ---- digit fields ------------------------------------------------------------------

bool VMonitorEditWidgetR6::editedValue(VDigitLineEdit* field, const QString& text, int low, int high, int current,
                                       int& value)
{
    // Runs on each keystroke. With limits 20 to 32768 and a record value of 1920, typing "1" and
    // "12" stores nothing, "128" is accepted, and "40000" puts 1920 back. An empty text, a lone
    // minus sign or a number too large for int fails the conversion and leaves the field alone
    // until editing ends.
    bool number = false;
    const int v = text.toInt(&number, 10);
    if (!number)
        return false;
    // More digits cannot bring a number above the limit back into range, so it is refused at once.
    if (v > high) {
        field->setText(QString::number(current));
        return false;
    }
    // A value below the smallest may be the start of a longer number: it is
    // not stored, and refused when the editing ends.
    if (v < low)
        return false;
    // The output argument is written only on success; callers must not use it after a false
    // result.
    value = v;
    return true;
}

void VMonitorEditWidgetR6::checkFinished(VDigitLineEdit* field, int low, int high, int current)
{
    // Stores nothing itself: valid numbers were already taken over by the edit handlers while
    // typing. What remains is a text such as "12" for a width, which is replaced by the record's
    // value.
    bool number = false;
    const int v = field->text().toInt(&number, 10);
    if (number && v >= low && v <= high)
        return;
    field->setText(QString::number(current));
    // QToolTip expects global coordinates; the point is the field's lower left corner, so the note
    // appears below the text.
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                       tr("请输入%1到%2之间的整数").arg(low).arg(high), field);
}

void VMonitorEditWidgetR6::onDisplayWidthFinished()
{
    // The fallback is computed from the record as it reads now, so it includes digits accepted
    // during the same edit. Shortening "1280" to "12" passes through "128", which is stored, and
    // 128 is what comes back.
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_displayW, kMinSide, kMaxSide, r->m_iDisplayRight - r->m_iDisplayLeft);
}

void VMonitorEditWidgetR6::onDisplayHeightFinished()
{
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_displayH, kMinSide, kMaxSide, r->m_iDisplayBottom - r->m_iDisplayTop);
}

void VMonitorEditWidgetR6::onValidWidthFinished()
{
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_validWidth, kMinSide, kMaxSide, r->m_iValidWidth);
}

void VMonitorEditWidgetR6::onValidHeightFinished()
{
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_validHeight, kMinSide, kMaxSide, r->m_iValidHeight);
}

void VMonitorEditWidgetR6::onDisplayXFinished()
{
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_displayX, -kMaxCoordinate, kMaxCoordinate, r->m_iDisplayLeft);
}

void VMonitorEditWidgetR6::onDisplayYFinished()
{
    if (const st_R6OutputPortInfo* r = shownOutput())
        checkFinished(m_displayY, -kMaxCoordinate, kMaxCoordinate, r->m_iDisplayTop);
}

void VMonitorEditWidgetR6::onEdidWidthFinished()
{
    // Zero is allowed here, unlike for the output sizes, and the upper limit follows the connector
    // type of the port shown.
    if (const st_R6InputPortInfo* r = shownInput())
        checkFinished(m_edidWidth, 0, m_edidMaxWidth, r->m_customizeWidth);
}

void VMonitorEditWidgetR6::onEdidHeightFinished()
{
    if (const st_R6InputPortInfo* r = shownInput())
        checkFinished(m_edidHeight, 0, m_edidMaxHeight, r->m_customizeHeight);
}

// ---- output page handlers ----------------------------------------------------------

void VMonitorEditWidgetR6::setValiRect_cbStateChanged(int state)
{
    // Done before the pending copy is fetched, so the fields follow the box even when there is no
    // copy to write to. Clearing the box leaves the stored size in the record.
    m_validWidth->setEnabled(isChecked(state));
    m_validHeight->setEnabled(isChecked(state));
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->bSetValidRect = isChecked(state);
}

void VMonitorEditWidgetR6::on_lineEditValidWidth_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int value = 0;
    // The value is checked before pendingPort() is called, so a refused keystroke makes no pending
    // copy. The other digit-field handlers of both pages keep the same order.
    if (!r || !editedValue(m_validWidth, text, kMinSide, kMaxSide, r->m_iValidWidth, value))
        return;
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_iValidWidth = value;
}

void VMonitorEditWidgetR6::on_lineEditValidHeight_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int value = 0;
    if (!r || !editedValue(m_validHeight, text, kMinSide, kMaxSide, r->m_iValidHeight, value))
        return;
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_iValidHeight = value;
}

void VMonitorEditWidgetR6::backupPort_cbStateChanged(int state)
{
    m_backUpTarget->setEnabled(isChecked(state));
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->bEnableBakup = isChecked(state);
}

void VMonitorEditWidgetR6::on_slider_brightnessOut_valueChanged(int value)
{
    // One slider drives all three channels, so any difference between them is lost from the first
    // move on.
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_nRBrightness = c->m_nGBrightness = c->m_nBBrightness = value;
}

void VMonitorEditWidgetR6::on_slider_contrastOut_valueChanged(int value)
{
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_nRContrast = c->m_nGContrast = c->m_nBContrast = value;
}

void VMonitorEditWidgetR6::on_checkBox_enableOutput_stateChanged(int state)
{
    auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get());
    if (!c)
        return;
    c->m_bEnableOutput = isChecked(state);
    // The canvas shows or hides the screen immediately, and its rect is marked so that the screen
    // is gathered along with the port's pending copy.
    if (VRenderRectBase* rect = rectOfPort(c->iCard, c->iPort)) {
        m_surface->setRenderRectVisible(rect, c->m_bEnableOutput);
        markRectModified(rect);
    }
}

void VMonitorEditWidgetR6::on_lineEdit_ScreenName_2_textEdited(const QString& text)
{
    auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get());
    if (!c)
        return;
    c->sName = text;
    // The processor screen on the port takes its name from the display name
    // when the port is applied: it follows what the operator typed here.
    c->sDisplayName = text;
    // The canvas follows each keystroke, and fillOutputPage() later reads the name back from the
    // rect.
    if (VRenderRectBase* rect = rectOfPort(c->iCard, c->iPort))
        rect->setName(text);
}

void VMonitorEditWidgetR6::on_lineEditDisplayX_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int x = 0;
    if (!r || !editedValue(m_displayX, text, -kMaxCoordinate, kMaxCoordinate, r->m_iDisplayLeft, x))
        return;
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get())) {
        // Moving keeps the width, so the right edge shifts by the same distance. It must be
        // computed while the old left edge is still there: left 100, right 2020 and x 300 give
        // 2020 + 300 - 100 = 2220, still 1920 wide. With the two lines swapped the shift would be
        // zero.
        c->m_iDisplayRight = c->m_iDisplayRight + x - c->m_iDisplayLeft;
        c->m_iDisplayLeft = x;
    }
}

void VMonitorEditWidgetR6::on_lineEditDisplayY_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int y = 0;
    if (!r || !editedValue(m_displayY, text, -kMaxCoordinate, kMaxCoordinate, r->m_iDisplayTop, y))
        return;
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get())) {
        // Same order as for X: the bottom edge needs the old top. Top 0, bottom 1080 and y 50 give
        // 1130, and the height stays 1080.
        c->m_iDisplayBottom = c->m_iDisplayBottom + y - c->m_iDisplayTop;
        c->m_iDisplayTop = y;
    }
}

void VMonitorEditWidgetR6::on_lineEditDisplayW_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int width = 0;
    if (!r || !editedValue(m_displayW, text, kMinSide, kMaxSide, r->m_iDisplayRight - r->m_iDisplayLeft, width))
        return;
    // The left edge is the anchor; only the right one moves. Left 100 and width 1280 give right
    // 1380.
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_iDisplayRight = c->m_iDisplayLeft + width;
}

void VMonitorEditWidgetR6::on_lineEditDisplayH_textEdited(const QString& text)
{
    const st_R6OutputPortInfo* r = shownOutput();
    int height = 0;
    if (!r || !editedValue(m_displayH, text, kMinSide, kMaxSide, r->m_iDisplayBottom - r->m_iDisplayTop, height))
        return;
    // The top edge stays fixed, as the left one does for the width.
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get()))
        c->m_iDisplayBottom = c->m_iDisplayTop + height;
}

// ---- input page handlers -----------------------------------------------------------

void VMonitorEditWidgetR6::onRadioStateChanged(bool checked)
{
    // The argument is the state of m_n2Mode: true is stored as connect mode 1, false as 0, which
    // fillInputPage() reads back as the normal mode.
    m_displayPort->setEnabled(checked);
    auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get());
    if (!c)
        return;
    // Shows the record's binding again without signalling, so a change of mode does not pass
    // through displayPortsIndexChanged() and leaves m_screen alone.
    setQuietly(m_displayPort, c->m_screen + 1);
    c->m_connect_mode = checked ? 1 : 0;
}

void VMonitorEditWidgetR6::displayPortsIndexChanged(int index)
{
    // Undoes the shift made when the page is filled: entry 0 stores -1, entry 3 stores 2.
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_screen = index - 1;
}

void VMonitorEditWidgetR6::siganlModeIndexChanged(int index)
{
    // The entry's position is the stored value, so the order of the combo's entries must match the
    // meaning of m_input_mode; inserting or sorting entries would change what existing records
    // show.
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_input_mode = index;
}

void VMonitorEditWidgetR6::hotbackup_cbStateChanged(int state)
{
    const bool checked = isChecked(state);
    m_hotInput->setEnabled(checked);
    auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get());
    if (c)
        c->m_nHotBackupEn = checked ? 1 : 0;
    // Switching the backup off clears only the flag. The stored card and port ids remain, so
    // switching it on again selects the earlier target if it is still listed.
    if (checked && c)
        fillHotBackupCombo(c->sName, c->m_nHotBackupCardID, c->m_nHotBackupPortID);
    else if (!checked)
        resetHotBackupCombo();
}

void VMonitorEditWidgetR6::on_comboBox_hotInPut_activated(int)
{
    auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get());
    if (!c)
        return;
    // The combo's entries carry only names, so the card and port ids are looked up by name among
    // the input cards. A text that matches no port leaves the record unchanged.
    const QString text = m_hotInput->currentText();
    for (const auto& card : R6CardsManager::instance()->inputCards()) {
        for (const auto& port : card->ports) {
            if (port && port->sName == text) {
                c->m_nHotBackupEn = 1;
                c->m_nHotBackupCardID = port->iCard;
                c->m_nHotBackupPortID = port->iPort;
            }
        }
    }
}

void VMonitorEditWidgetR6::edid_cbStateChanged(int state)
{
    const bool checked = isChecked(state);
    m_edidWidth->setEnabled(checked);
    m_edidHeight->setEnabled(checked);
    auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get());
    if (!c)
        return;
    c->m_enableEdid = checked;
    // A field that holds no number in range keeps the stored size.
    bool number = false;
    // The sizes are taken over whether the box was checked or cleared. Each toInt() call sets the
    // flag anew, so one variable serves both fields.
    const int height = m_edidHeight->text().toInt(&number, 10);
    if (number && height >= 0 && height <= m_edidMaxHeight)
        c->m_customizeHeight = height;
    const int width = m_edidWidth->text().toInt(&number, 10);
    if (number && width >= 0 && width <= m_edidMaxWidth)
        c->m_customizeWidth = width;
}

void VMonitorEditWidgetR6::on_lineEdit_edidWidth_textEdited(const QString& text)
{
    const st_R6InputPortInfo* r = shownInput();
    int value = 0;
    // An emptied field is no number, so the stored width stays until digits are typed again.
    if (!r || !editedValue(m_edidWidth, text, 0, m_edidMaxWidth, r->m_customizeWidth, value))
        return;
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_customizeWidth = value;
}

void VMonitorEditWidgetR6::on_lineEdit_edidHeight_textEdited(const QString& text)
{
    const st_R6InputPortInfo* r = shownInput();
    int value = 0;
    if (!r || !editedValue(m_edidHeight, text, 0, m_edidMaxHeight, r->m_customizeHeight, value))
        return;
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_customizeHeight = value;
}

void VMonitorEditWidgetR6::on_lineEdit_ScreenName_textEdited(const QString& text)
{
    // Only the display name changes. The port's sName stays as it is, because the hot-backup list
    // shows and finds ports by it.
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->sDisplayName = text;
}

void VMonitorEditWidgetR6::on_slider_brightness_valueChanged(int value)
{
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_nRBrightness = c->m_nGBrightness = c->m_nBBrightness = value;
}

void VMonitorEditWidgetR6::on_slider_contrast_valueChanged(int value)
{
    if (auto* c = dynamic_cast<st_R6InputPortInfo*>(pendingPort(InputKind).get()))
        c->m_nRContrast = c->m_nGContrast = c->m_nBContrast = value;
}

// ---- output-resolution row ---------------------------------------------------------
// The row shows and sets the active size of the current output port; the
// device library completes the port's timing from that size.

void VMonitorEditWidgetR6::showResolution(const st_R6OutputPortInfo& port)
{
    // The size is turned into text such as "1920x1080" and searched among the presets, so the
    // preset texts must use exactly this form with a small x.
    const int width = libraryInt(port, kActiveWidthOffset);
    const int height = libraryInt(port, kActiveHeightOffset);
    const int index = m_resolution->findText(QStringLiteral("%1x%2").arg(width).arg(height));
    // Entry 0 stands for a free size. A size that matches no preset gives -1 and is shown there
    // too, which is why the fields below are enabled for any index up to 0.
    setQuietly(m_resolution, index > 0 ? index : 0);
    m_resWidth->setText(QString::number(width));
    m_resHeight->setText(QString::number(height));
    setResolutionFieldsEnabled(index <= 0);
    // Remembered as the value to fall back on and as the other side when only one of the two is
    // edited.
    m_resolutionShown = QSize(width, height);
}

void VMonitorEditWidgetR6::setResolutionFieldsEnabled(bool enabled)
{
    m_resWidth->setEnabled(enabled);
    m_resHeight->setEnabled(enabled);
}

void VMonitorEditWidgetR6::storeResolution(int width, int height)
{
    // Updated before the pending copy is fetched, so the row's fallback follows the edit even if
    // there is no output port to write to.
    m_resolutionShown = QSize(width, height);
    if (auto* c = dynamic_cast<st_R6OutputPortInfo*>(pendingPort(OutputKind).get())) {
        setLibraryInt(*c, kActiveWidthOffset, width);
        setLibraryInt(*c, kActiveHeightOffset, height);
    }
}

void VMonitorEditWidgetR6::on_comboBox_Resolution_activated(int index)
{
    if (index < 0)
        return;
    setResolutionFieldsEnabled(index == 0);
    if (index == 0) {
        // Choosing the free entry starts from 1920 by 1080, not from the size of the preset
        // selected before.
        m_resWidth->setText(QStringLiteral("1920"));
        m_resHeight->setText(QStringLiteral("1080"));
    } else {
        // Takes a preset such as "2560x1440" apart into its two numbers. A text that does not give
        // exactly two parts leaves the fields as they were.
        const QStringList parts = m_resolution->itemText(index).split(QLatin1Char('x'), Qt::KeepEmptyParts,
                                                                       Qt::CaseSensitive);
        if (parts.size() == 2) {
            m_resWidth->setText(parts.at(0));
            m_resHeight->setText(parts.at(1));
        }
    }
    // Text set by code raises no textEdited in Qt, so the edit handlers do not store the new size
    // and it has to be done here, from what the fields now hold.
    bool widthNumber = false, heightNumber = false;
    const int width = m_resWidth->text().toInt(&widthNumber, 10);
    const int height = m_resHeight->text().toInt(&heightNumber, 10);
    if (widthNumber && heightNumber && width >= kMinSide && height >= kMinSide)
        storeResolution(width, height);
}

void VMonitorEditWidgetR6::onResolutionWidthEdited(const QString& text)
{
    int width = 0;
    // The height comes from the remembered size and not from its field, which may hold an
    // unfinished text. Typing "1280" beside a height of 1080 stores 128 by 1080 on the way to 1280
    // by 1080.
    if (editedValue(m_resWidth, text, kMinSide, kMaxSide, m_resolutionShown.width(), width))
        storeResolution(width, m_resolutionShown.height());
}

void VMonitorEditWidgetR6::onResolutionHeightEdited(const QString& text)
{
    int height = 0;
    // The counterpart for the height, with the remembered width as the other side.
    if (editedValue(m_resHeight, text, kMinSide, kMaxSide, m_resolutionShown.height(), height))
        storeResolution(m_resolutionShown.width(), height);
}

void VMonitorEditWidgetR6::onResolutionWidthFinished()
{
    // Needs no current port: the value put back is the size the row remembers, not one read from a
    // record.
    checkFinished(m_resWidth, kMinSide, kMaxSide, m_resolutionShown.width());
}

void VMonitorEditWidgetR6::onResolutionHeightFinished()
{
    checkFinished(m_resHeight, kMinSide, kMaxSide, m_resolutionShown.height());
}
