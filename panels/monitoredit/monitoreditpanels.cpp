// The display mapping editor's two property panels: the mapping panel (name,
// place, size and graphics output of the current row's rect on the mapping
// canvas) and the layout panel (a screen's real place, size and rotation).
// Edits change only rects and rows; the model changes when the page applies.
//
// Every value taken from a field is checked: a whole number inside the field's
// range, and a rect that stays inside its canvas; anything else leaves the
// rect as it is.
#include "panels/monitoredit/monitoreditwidget.h"

#include "commands/monitorcommands.h"
#include "display/desktopdetector.h"
#include "display/monitoritem.h"
#include "display/monitorlabel.h"
#include "display/monitormanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/tipdlg.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Both constants are bits in a rect's edit flags on a canvas. This one decides whether
// showMappingProperties lets the name field be written.
constexpr int kNameEditable = 0x80;
// onLabelCheckStateChanged sets this bit for a visible row and clears it for an invisible one.
constexpr int kSnapBit = 0x100;

QLineEdit* field(QWidget* parent, const char* name, int width = 80)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedSize(width, 20);
    return edit;
}

// Appends "A [field]  B [field]" to a row of the property panels.
void addPair(QHBoxLayout* row, QWidget* panel, const char* firstLabel, QLineEdit* first, const char* secondLabel,
             QLineEdit* second)
{
    row->addWidget(new QLabel(QLatin1String(firstLabel), panel));
    row->addWidget(first);
    row->addWidget(new QLabel(QLatin1String(secondLabel), panel));
    row->addWidget(second);
}

// Rounds to the nearest whole number, halves away from zero: 99.5 reads "100". Only the text is
// rounded; the rect keeps its fraction until the user edits that field.
QString number(double value)
{
    return QString::number(std::lround(value));
}

// The rect renamed on its frame title and in its record.
void renameRect(VRenderRectBase* rect, const QString& name)
{
    if (!rect)
        return;
    // The title is looked up by its old name, so this must come before setName overwrites that
    // name.
    rect->renameFrameTitle(rect->name(), name);
    rect->setName(name);
}

// Whether the quad's bounding area lies inside the surface's canvas.
bool insideCanvas(const VRenderEditWidget* surface, const PointRect& quad)
{
    // A canvas without a size sets no limits, so any quad passes.
    int width = 0, height = 0;
    surface->canvasSize(width, height);
    if (width <= 0 || height <= 0)
        return true;
    const QRectF bounds = PointRect::boundingOf({quad}).toRectF();
    // Half a unit of slack absorbs rounding in turned quads. On a canvas 1920 wide a right edge at
    // 1920.4 passes and one at 1920.6 fails.
    return bounds.left() >= -0.5 && bounds.top() >= -0.5 && bounds.right() <= width + 0.5 &&
           bounds.bottom() <= height + 0.5;
}

}  // namespace

// ---- building ------------------------------------------------------------------------

void VMonitorEditWidget::buildMappingPanel(QFrame* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    m_nameRow = new QFrame(panel);
    m_nameRow->setObjectName(QStringLiteral("frame_msMapEditName"));
    auto* nameLayout = new QHBoxLayout(m_nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->addWidget(new QLabel(tr("名称:"), m_nameRow));
    m_nameEdit = field(m_nameRow, "lineEdit_name", 160);
    m_nameEdit->setToolTip(tr("显示口设备名称最多为15个字符"));
    nameLayout->addWidget(m_nameEdit);
    m_hideName = new QCheckBox(tr("隐藏名称"), m_nameRow);
    m_hideName->setObjectName(QStringLiteral("chkHideName"));
    m_hideName->hide();
    nameLayout->addWidget(m_hideName);
    nameLayout->addStretch();
    layout->addWidget(m_nameRow);

    auto* posRow = new QHBoxLayout;
    posRow->addWidget(new QLabel(tr("位置:"), panel));
    m_xEdit = field(panel, "lineEdit_xAxis");
    // The validators and tooltips copy m_maxWidth and m_maxHeight here, so both must be set before
    // the panel is built; a later change would not reach them.
    m_xEdit->setValidator(new VUILIB::VIntValidator(0, m_maxWidth, m_xEdit));
    m_yEdit = field(panel, "lineEdit_yAxis");
    m_yEdit->setValidator(new VUILIB::VIntValidator(0, m_maxHeight, m_yEdit));
    addPair(posRow, panel, "X", m_xEdit, "Y", m_yEdit);
    posRow->addStretch();
    layout->addLayout(posRow);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(tr("显示尺寸:"), panel));
    m_wEdit = field(panel, "lineEdit_width");
    m_wEdit->setValidator(new VUILIB::VIntValidator(0, m_maxWidth, m_wEdit));
    m_wEdit->setToolTip(tr("最大宽度为：") + QString::number(m_maxWidth));
    m_hEdit = field(panel, "lineEdit_height");
    m_hEdit->setValidator(new VUILIB::VIntValidator(0, m_maxHeight, m_hEdit));
    m_hEdit->setToolTip(tr("最大高度为：") + QString::number(m_maxHeight));
    addPair(sizeRow, panel, "W", m_wEdit, "H", m_hEdit);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);

    m_rotateRow = new QFrame(panel);
    m_rotateRow->setObjectName(QStringLiteral("frame_msMap_rotate"));
    auto* rotateLayout = new QHBoxLayout(m_rotateRow);
    rotateLayout->setContentsMargins(0, 0, 0, 0);
    rotateLayout->addWidget(new QLabel(tr("旋转:"), m_rotateRow));
    m_rotateEdit = field(m_rotateRow, "lineEdit_rotate");
    rotateLayout->addWidget(m_rotateEdit);
    // The row is hidden, yet the field must exist: the functions that show and clear the mapping
    // panel write to it.
    m_rotateRow->hide();
    layout->addWidget(m_rotateRow);

    m_outputRow = new QFrame(panel);
    m_outputRow->setObjectName(QStringLiteral("frame_displayOutPut"));
    auto* outputLayout = new QHBoxLayout(m_outputRow);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(new QLabel(tr("显卡输出："), m_outputRow));
    m_outputCombo = new QComboBox(m_outputRow);
    m_outputCombo->setObjectName(QStringLiteral("comboBox_output"));
    m_outputCombo->setMaximumSize(250, 20);
    m_outputCombo->setMinimumContentsLength(160 / 8);
    outputLayout->addWidget(m_outputCombo);
    outputLayout->addStretch();
    layout->addWidget(m_outputRow);
    layout->addStretch();

    // textEdited comes only from the user's typing, not from setText. So the panel can be refilled
    // from a rect without the fill coming back as an edit; textChanged would close that loop.
    connect(m_nameEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onNamedited);
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &VMonitorEditWidget::onNameEditFinished);
    connect(m_xEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onPosEdited);
    connect(m_yEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onPosEdited);
    connect(m_wEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onSizeEdited);
    connect(m_hEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onSizeEdited);
    // Unlike textEdited, this signal also fires when code changes the entry. Code that sets the
    // entry must therefore either block it or accept that the slot writes to the current row.
    connect(m_outputCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VMonitorEditWidget::onCurrentIndexChanged);
    connect(VDesktopDetector::instance(), &VDesktopDetector::screenCountChanged, this,
            &VMonitorEditWidget::onUpdateDisplayOutputComboBox);
    // The signal above reports only later changes, so the list needs this first fill.
    fillOutputCombo();
}

void VMonitorEditWidget::buildLayoutPanel(QFrame* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    const QString restoreImage = QStringLiteral(":/settingPanel/Resources/settingPanel/btn_huanyuan_dis_nor_hot_pre.png");

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("名称："), panel));
    m_layoutName = new QLabel(panel);
    m_layoutName->setObjectName(QStringLiteral("label_screenEffectEdit_name"));
    nameRow->addWidget(m_layoutName, 1);
    layout->addLayout(nameRow);

    auto* rotateRow = new QHBoxLayout;
    rotateRow->addWidget(new QLabel(tr("旋转："), panel));
    m_lrEdit = field(panel, "lineEdit_screenEffectEdit_rotate");
    // The first branch takes 0 to 299, the second 300 to 359, so 360 can't be typed. An empty
    // field is still let through while typing, which is why onScreenEffectRotateEdited has to cope
    // with it.
    m_lrEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^([1-2]?\\d{1,2}|3[0-5]\\d)$")), m_lrEdit));
    rotateRow->addWidget(m_lrEdit);
    rotateRow->addWidget(new QLabel(tr(" 度"), panel));
    auto* resetAngle = new VUILIB::VToolButton(panel);
    resetAngle->setObjectName(QStringLiteral("pBtnResetAngle"));
    resetAngle->setFixedSize(14, 14);
    resetAngle->setImage(restoreImage);
    rotateRow->addWidget(resetAngle);
    rotateRow->addStretch();
    layout->addLayout(rotateRow);

    auto* posRow = new QHBoxLayout;
    posRow->addWidget(new QLabel(tr("位置："), panel));
    m_lxEdit = field(panel, "lineEdit_lineEdit_screenEffectEdit_X");
    m_lyEdit = field(panel, "lineEdit_lineEdit_screenEffectEdit_Y");
    addPair(posRow, panel, "X", m_lxEdit, "Y", m_lyEdit);
    posRow->addStretch();
    layout->addLayout(posRow);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(tr("显示尺寸："), panel));
    m_lwEdit = field(panel, "lineEdit_lineEdit_screenEffectEdit_W");
    m_lhEdit = field(panel, "lineEdit_lineEdit_screenEffectEdit_H");
    addPair(sizeRow, panel, "W", m_lwEdit, "H", m_lhEdit);
    auto* resize = new VUILIB::VToolButton(panel);
    resize->setObjectName(QStringLiteral("pBtnResize"));
    resize->setFixedSize(14, 14);
    resize->setImage(restoreImage);
    sizeRow->addWidget(resize);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);

    m_physicsSize = new QLabel(panel);
    m_physicsSize->setObjectName(QStringLiteral("label_physicsSize"));
    layout->addWidget(m_physicsSize);
    layout->addStretch();

    // Whole numbers only, as the port's own fields take; the layout's size bounds them when they are read.
    for (QLineEdit* edit : {m_lxEdit, m_lyEdit, m_lwEdit, m_lhEdit})
        edit->setValidator(new QIntValidator(0, 99999, edit));
    connect(m_lxEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onScreenEffectPosEdited);
    connect(m_lyEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onScreenEffectPosEdited);
    connect(m_lwEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onScreenEffectSizeEdited);
    connect(m_lhEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onScreenEffectSizeEdited);
    connect(m_lrEdit, &QLineEdit::textEdited, this, &VMonitorEditWidget::onScreenEffectRotateEdited);
    connect(resetAngle, &QPushButton::clicked, this, &VMonitorEditWidget::onRestoreScreenAngle);
    connect(resize, &QPushButton::clicked, this, &VMonitorEditWidget::onRestoreScreenSize);
}

// ---- names -----------------------------------------------------------------------------

void VMonitorEditWidget::setRowName(st_MonitorEditItem* row, const QString& name)
{
    // The name is held by the row, its label and both rects, and changes in all of them here. The
    // item's record keeps the old name.
    row->name = name;
    setLabelText(row, name, true);
    renameRect(row->mapRect, name);
    renameRect(row->layoutRect, name);
    // The layout panel shows only the current screen; for a port its name stays blank.
    if (row == m_current && row->layoutRect && isScreenItem(row->monitorItem))
        m_layoutName->setText(name);
}

void VMonitorEditWidget::onNamedited(const QString& text)
{
    st_MonitorEditItem* row = m_current;
    if (!row)
        return;
    if (m_captureName) {
        // The first keystroke of an edit saves the name to fall back on; later ones leave it
        // alone. While "A1" is turned into "A123", the saved name stays "A1". This has to happen
        // before setRowName replaces it.
        m_nameBeforeEdit = row->name;
        m_captureName = false;
    }
    // Each keystroke takes effect at once, even if the name is empty or taken for the moment;
    // onNameEditFinished judges the final text.
    setRowName(row, text);
}

void VMonitorEditWidget::restoreName()
{
    // setText raises no textEdited, so the row has to be renamed separately, and the restore does
    // not start a new edit.
    m_nameEdit->setText(m_nameBeforeEdit);
    if (m_current)
        setRowName(m_current, m_nameBeforeEdit);
}

void VMonitorEditWidget::onNameEditFinished()
{
    // The warning box takes the focus from the field, which finishes its
    // editing once more; that second round is no new edit.
    if (m_checkingName)
        return;
    // m_captureName is still true when nothing was typed since the last finish, so merely leaving
    // the field checks nothing. It is set again before the early return, so the next edit saves
    // its own starting name.
    const bool edited = !m_captureName;
    m_captureName = true;
    st_MonitorEditItem* row = m_current;
    if (!edited || !row || !row->monitorItem || !row->label || !row->mapRect || !row->layoutRect)
        return;
    // Each path from here has to reach the reset at the end. A return in between would switch the
    // check off for good.
    m_checkingName = true;
    // simplified() strips white space, so a name of blanks alone counts as empty. The name itself
    // is stored as typed.
    if (row->name.simplified().isEmpty()) {
        VTipDlg::warning(this, tr("设备名称为空"), tr("修改后的设备名称为空,系统已置为原名称"), VTipDlg::Ok);
        restoreName();
    } else {
        // Compares the exact text with all other live rows, ports and screens alike.
        for (const auto& [id, other] : m_items) {
            if (other.get() == row || other->state == st_MonitorEditItem::Removed || other->name != row->name)
                continue;
            // After this row->name is the old name again, so the comparison is void for further
            // rows and the loop ends with the first clash.
            restoreName();
            VTipDlg::warning(this, tr("设备名称重名"), tr("修改后的设备名称已重名,系统已置为原名称"), VTipDlg::Ok);
            break;
        }
    }
    m_checkingName = false;
}

// ---- the mapping panel -------------------------------------------------------------------

bool VMonitorEditWidget::fieldValue(const QLineEdit* edit, double low, double high, double& value)
{
    // Both limits are included. Empty text, "12.5" or "1e3" is no whole number and fails; on
    // failure value is left as it was.
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Moves a rect along the one axis whose field sent the signal. It works on a copy of the quad, so
// a bad number or a place outside the canvas returns with the rect unchanged. Any other sender
// does nothing.
void VMonitorEditWidget::moveRect(VRenderEditWidget* surface, VRenderRectBase* rect, QLineEdit* xField,
                                  QLineEdit* yField, QObject* from, double low, double highX, double highY)
{
    PointRect quad = rect->destRect();
    double value = 0;
    if (from == xField) {
        if (!fieldValue(xField, low, highX, value))
            return;
        // The field stands for the quad's first corner. With that corner at 120 and 300 typed, all
        // corners shift by 180, which keeps size and rotation.
        quad.translate(float(value - quad.ltx), 0);
    } else if (from == yField) {
        if (!fieldValue(yField, low, highY, value))
            return;
        quad.translate(0, float(value - quad.lty));
    } else {
        return;
    }
    if (!insideCanvas(surface, quad))
        return;
    // The quad is set first, so that the collision shape is renewed for the new place.
    surface->setRenderRectDestRect(rect, quad);
    surface->updateCollisionShape(rect, 0);
}

// Changes one side and returns true only if the rect really changed; onSizeEdited relies on this
// to decide about mirroring. rect must be one of the current row's two rects, because the canvas
// is derived from that.
bool VMonitorEditWidget::resizeRect(VRenderRectBase* rect, QLineEdit* wField, QLineEdit* hField, QObject* from,
                                    double highW, double highH)
{
    float width = 0, height = 0;
    // Both sides start from the quad, not from the fields, so the side not being edited keeps its
    // exact value.
    rect->destRect().size(width, height);
    double value = 0;
    // A size of 0 would leave nothing to pick; 1 is the smallest.
    if (from == wField) {
        if (!fieldValue(wField, 1, highW, value))
            return false;
        width = float(value);
    } else if (from == hField) {
        if (!fieldValue(hField, 1, highH, value))
            return false;
        height = float(value);
    } else {
        return false;
    }
    // The top left corner and the rotation stay, and the other corners are computed anew. An
    // upright 1920 by 1080 rect at (100, 50) given width 1280 ends at (1380, 1130).
    const PointRect quad = PointRect::fromOrigin(rect->destRect().topLeft(), rect->rotation(), width, height);
    // The current row's mapping rect means the mapping canvas; anything else is taken for a layout
    // rect.
    VRenderEditWidget* surface = rect == (m_current ? m_current->mapRect : nullptr) ? m_mapSurface : m_layoutSurface;
    if (!insideCanvas(surface, quad))
        return false;
    rect->destRect() = quad;
    rect->applyToEngine(true);
    surface->updateCollisionShape(rect, 0);
    return true;
}

void VMonitorEditWidget::onPosEdited()
{
    if (!m_current || !m_current->mapRect)
        return;
    // sender() tells moveRect which of the two fields was typed in, so this works only when called
    // through a signal.
    moveRect(m_mapSurface, m_current->mapRect, m_xEdit, m_yEdit, sender(), 0, m_maxWidth, m_maxHeight);
    mirrorToLayoutRect(m_current);
}

void VMonitorEditWidget::onSizeEdited()
{
    if (!m_current || !m_current->mapRect)
        return;
    // For each side the tighter limit counts, the canvas's or the one for a single monitor.
    // resizeRect checks afterwards that the rect also fits at its place.
    const double side = CmdImpl::Monitor::kMaxMonitorSide;
    if (resizeRect(m_current->mapRect, m_wEdit, m_hEdit, sender(), std::min<double>(m_maxWidth, side),
                   std::min<double>(m_maxHeight, side)))
        mirrorToLayoutRect(m_current);
}

// Entry 0 means no output, so display entries are shifted by one: entry 3 is stored as 2, and
// entry 0 as -1. A negative index means the list has no entry and is ignored. Only the row
// remembers the choice.
void VMonitorEditWidget::onCurrentIndexChanged(int index)
{
    if (index < 0 || !m_current || !m_current->monitorItem)
        return;
    m_current->boundIndex = index - 1;
}

void VMonitorEditWidget::onUpdateDisplayOutputComboBox(int)
{
    // The argument is not needed, as the list is read afresh.
    fillOutputCombo();
    m_mapSurface->updateScrollRange();
    m_layoutSurface->updateScrollRange();
}

// Reports can concern rows other than the current one. Each is mirrored, but the fields follow
// only the current row.
void VMonitorEditWidget::onMapEditRectGeometryChanged(VRenderRectBase* rect)
{
    st_MonitorEditItem* row = itemOfRect(rect);
    // itemOfRect may find a row through its layout rect; this lets only mapping rects pass.
    if (!row || row->mapRect != rect)
        return;
    if (row == m_current) {
        const PointRect& q = rect->destRect();
        float w = 0, h = 0;
        q.size(w, h);
        m_xEdit->setText(number(q.ltx));
        m_yEdit->setText(number(q.lty));
        m_wEdit->setText(number(w));
        m_hEdit->setText(number(h));
        m_rotateEdit->setText(number(rect->rotation()));
    }
    mirrorToLayoutRect(row);
}

// Makes the layout rect a copy of the mapping rect in place, size and rotation, so an earlier
// change made on the layout canvas alone is overwritten.
void VMonitorEditWidget::mirrorToLayoutRect(st_MonitorEditItem* row)
{
    if (!row || !row->mapRect || !row->layoutRect)
        return;
    VRenderRectBase* layout = row->layoutRect;
    const float rotation = row->mapRect->rotation();
    PointRect upright = row->mapRect->destRect();
    // The turn is taken out of the quad here and applied again by setRotation below; a quad left
    // turned would be turned twice.
    upright.rotate(rotation, 0);
    // Cleared before the new corners are written, so that the old angle doesn't act on them.
    layout->clearRotation();
    layout->destRect() = upright;
    layout->sourceRect() = upright;
    layout->setRotation(rotation, true);
    m_layoutSurface->updateCollisionShape(layout, 0);
    // The panels belong to the current row; mirroring another row must not change what they show.
    if (row != m_current)
        return;
    if (isScreenItem(row->monitorItem))
        showLayoutProperties(row);
    else
        clearScreenEffectEditPropertyPanel();
}

// ---- the layout panel ---------------------------------------------------------------------

void VMonitorEditWidget::onEffectEditRectGeometryChanged(VRenderRectBase* rect)
{
    st_MonitorEditItem* row = itemOfRect(rect);
    // Only the current screen's layout rect fills these fields. Nothing goes back to the mapping
    // rect: mirroring runs from mapping to layout only.
    if (!row || row != m_current || row->layoutRect != rect || !isScreenItem(row->monitorItem))
        return;
    const PointRect& q = rect->destRect();
    float w = 0, h = 0;
    q.size(w, h);
    m_lxEdit->setText(number(q.ltx));
    m_lyEdit->setText(number(q.lty));
    m_lwEdit->setText(number(w));
    m_lhEdit->setText(number(h));
    m_lrEdit->setText(number(rect->rotation()));
}

void VMonitorEditWidget::onScreenEffectPosEdited()
{
    if (!m_current || !m_current->layoutRect)
        return;
    int width = 0, height = 0;
    // The limits are read at each edit, so they follow a canvas whose size has changed.
    m_layoutSurface->canvasSize(width, height);
    moveRect(m_layoutSurface, m_current->layoutRect, m_lxEdit, m_lyEdit, sender(), 0, width, height);
}

void VMonitorEditWidget::onScreenEffectSizeEdited()
{
    if (!m_current || !m_current->layoutRect)
        return;
    const double side = CmdImpl::Monitor::kMaxMonitorSide;
    // The result is not needed, because a layout change has no mirror to update. Here the limit is
    // the largest monitor side alone; resizeRect adds the canvas check.
    resizeRect(m_current->layoutRect, m_lwEdit, m_lhEdit, sender(), side, side);
}

// The number is the absolute angle, not a step added to the present one.
void VMonitorEditWidget::onScreenEffectRotateEdited(const QString& text)
{
    if (!m_current || !m_current->layoutRect)
        return;
    bool ok = false;
    int value = text.toInt(&ok);
    // Unlike the place and size fields, bad text is not ignored: an emptied field turns the rect
    // back to 0.
    if (!ok || value < 0 || value > 359)
        value = 0;
    VRenderRectBase* rect = m_current->layoutRect;
    rect->setRotation(float(value), true);
    m_layoutSurface->updateCollisionShape(rect, 0);
    m_layoutSurface->setCurrentRenderRect(rect);
    // Both panels are refilled from the row, so the field shows the angle in effect: "0" after
    // being emptied, "5" after "05".
    showMappingProperties(m_current);
    showLayoutProperties(m_current);
}

void VMonitorEditWidget::onRestoreScreenAngle()
{
    if (!m_current || !m_current->layoutRect)
        return;
    // setText does not trigger the rotation slot, so the rect's own rotation is cleared separately
    // below.
    m_lrEdit->setText(QStringLiteral("0"));
    m_current->layoutRect->clearRotation();
    m_layoutSurface->updateCollisionShape(m_current->layoutRect, 0);
    showLayoutProperties(m_current);
}

void VMonitorEditWidget::onRestoreScreenSize()
{
    if (!m_current || !m_current->layoutRect || !m_current->mapRect)
        return;
    // The size to go back to is the mapping rect's. The layout rect keeps its corner and rotation:
    // 1000 by 500 at (10, 20) becomes 1920 by 1080 at (10, 20) if the mapping rect is 1920 by
    // 1080.
    float width = 0, height = 0;
    m_current->mapRect->destRect().size(width, height);
    VRenderRectBase* rect = m_current->layoutRect;
    rect->destRect() = PointRect::fromOrigin(rect->destRect().topLeft(), rect->rotation(), width, height);
    rect->applyToEngine(true);
    m_layoutSurface->updateCollisionShape(rect, 0);
    m_lwEdit->setText(number(width));
    m_lhEdit->setText(number(height));
}

// ---- showing and clearing -------------------------------------------------------------------

void VMonitorEditWidget::showMappingProperties(st_MonitorEditItem* row)
{
    if (!row)
        return;
    VRenderRectBase* rect = row->mapRect;
    // A disabled rect locks the whole panel. showLayoutProperties copies this state, so it has to
    // run after this function.
    m_mapPanel->setEnabled(row->monitorItem && (!rect || rect->isEnabled()));
    if (rect) {
        const PointRect& q = rect->destRect();
        float w = 0, h = 0;
        q.size(w, h);
        m_xEdit->setText(number(q.ltx));
        m_yEdit->setText(number(q.lty));
        m_wEdit->setText(number(w));
        m_hEdit->setText(number(h));
        m_rotateEdit->setText(number(rect->rotation()));
    }
    m_nameEdit->setText(row->name);
    if (row->monitorItem)
        m_hideName->setChecked(row->monitorItem->getInfo().bNameHidden);
    // Without a mapping rect there are no flags to ask, and the name and size fields become
    // read-only.
    m_nameEdit->setReadOnly(!(rect && m_mapSurface->hasEditFlag(rect, kNameEditable)));
    const bool sizable = rect && m_mapSurface->hasEditFlag(rect, VRenderEditWidget::RectResizable);
    m_wEdit->setReadOnly(!sizable);
    m_hEdit->setReadOnly(!sizable);
    // boundIndex -1 is entry 0 and 2 is entry 3. With two displays the list has three entries, so
    // a stored 4 falls back to entry 0. If the list already stood there no signal comes, so the
    // slot is called by hand to store -1. The slot writes to m_current, so row must be the current
    // row.
    const int entry = row->boundIndex + 1;
    if (entry >= 0 && entry < m_outputCombo->count())
        m_outputCombo->setCurrentIndex(entry);
    else
        m_outputCombo->setCurrentIndex(0);
    // A bound display that is not there any more reads as none.
    if (m_outputCombo->currentIndex() != entry)
        onCurrentIndexChanged(m_outputCombo->currentIndex());
    // Only ports are bound to an output, so the choice is hidden for screens.
    m_outputRow->setVisible(!isScreenItem(row->monitorItem));
}

void VMonitorEditWidget::showLayoutProperties(st_MonitorEditItem* row)
{
    if (!row)
        return;
    // Takes over the state that showMappingProperties has just set, so both panels lock together.
    m_layoutPanel->setEnabled(m_mapPanel->isEnabled());
    VRenderRectBase* rect = row->layoutRect;
    if (!rect)
        return;
    const PointRect& q = rect->destRect();
    float w = 0, h = 0;
    q.size(w, h);
    m_lxEdit->setText(number(q.ltx));
    m_lyEdit->setText(number(q.lty));
    m_lwEdit->setText(number(w));
    m_lhEdit->setText(number(h));
    m_lrEdit->setText(number(rect->rotation()));
    m_layoutName->setText(row->name);
}

void VMonitorEditWidget::clearScreenEffectEditPropertyPanel()
{
    m_layoutPanel->setEnabled(false);
    m_layoutName->clear();
    // Clearing raises no textEdited, so the empty fields don't reach the rects.
    for (QLineEdit* edit : {m_lrEdit, m_lxEdit, m_lyEdit, m_lwEdit, m_lhEdit})
        edit->clear();
}

void VMonitorEditWidget::clearMappingPanel()
{
    m_mapPanel->setEnabled(false);
    for (QLineEdit* edit : {m_nameEdit, m_xEdit, m_yEdit, m_wEdit, m_hEdit, m_rotateEdit})
        edit->clear();
    // This can raise currentIndexChanged, whose slot would store -1 in the current row. To keep
    // that row's binding, m_current must be reset before calling.
    m_outputCombo->setCurrentIndex(0);
}

void VMonitorEditWidget::fillOutputCombo()
{
    // Emptying and refilling the list changes its current index, and the slot would overwrite the
    // current row's boundIndex with -1. Blocked, the row keeps its choice through the rebuild.
    const QSignalBlocker block(m_outputCombo);
    m_outputCombo->clear();
    m_outputCombo->addItem(tr("无"));
    const VMonitorItemList displays = VMonitorManager::instance()->getRealMonitorList();
    // Display i becomes entry i + 1, behind "无", and is stored as boundIndex i. The order of this
    // list therefore gives the stored index its meaning.
    for (int i = 0; i < displays.size(); ++i) {
        const st_MonitorInfoStru& info = displays.at(i)->getInfo();
        // A first display of 1920 by 1080 without a binding reads "1,1920*1080,主屏,不推荐"; a second,
        // bound one of 1280 by 720 reads "2,1280*720-已绑定".
        QStringList parts{QString::number(i + 1)};
        QString size = QString::number(double(info.width), 'g', 6) + QStringLiteral("*") +
                       QString::number(double(info.height), 'g', 6);
        if (info.iBindPort != -1)
            size += tr("-已绑定");
        parts << size;
        if (i == 0)
            parts << tr("主屏,不推荐");
        m_outputCombo->addItem(parts.join(QLatin1Char(',')));
    }
    // Entry 0 is shown for a screen, for no current row, or when the bound display has left the
    // list. In that last case boundIndex stays until showMappingProperties next runs for the row.
    int entry = 0;
    if (m_current && m_current->monitorItem && !isScreenItem(m_current->monitorItem) &&
        m_current->boundIndex + 1 >= 0 && m_current->boundIndex + 1 < m_outputCombo->count())
        entry = m_current->boundIndex + 1;
    m_outputCombo->setCurrentIndex(entry);
}

// ---- port visibility and names on the canvas ----------------------------------------------------

void VMonitorEditWidget::onLabelCheckStateChanged()
{
    auto* label = qobject_cast<VMonitorLabel*>(sender());
    st_MonitorEditItem* row = label ? label->editItem() : nullptr;
    if (!row)
        return;
    // Reads the row, not the button, so the row's visible has to be up to date before the label
    // sends its signal.
    const bool visible = row->visible;
    const std::pair<VRenderEditWidget*, VRenderRectBase*> rects[] = {{m_mapSurface, row->mapRect},
                                                                     {m_layoutSurface, row->layoutRect}};
    for (const auto& [surface, rect] : rects) {
        if (!rect)
            continue;
        const int flags = surface->editFlags(rect);
        // Flags are written only when the bit really differs, and the other bits are kept.
        if (bool(flags & kSnapBit) != visible)
            surface->setRenderRectFlags(rect, visible ? (flags | kSnapBit) : (flags & ~kSnapBit));
    }
    // Only the mapping rect is shown or hidden; the layout rect just gets its flag changed.
    if (row->mapRect)
        m_mapSurface->setRenderRectVisible(row->mapRect, visible);
    // The flags decide which fields can be edited, so the panel is refilled after they change.
    if (row == m_current)
        showMappingProperties(row);
}

void VMonitorEditWidget::setEditItemEnabled(st_MonitorEditItem* row, bool enabled)
{
    if (!row)
        return;
    // Set before the button changes, so a slot that reads the row during that change sees the new
    // value.
    row->visible = enabled;
    if (row->label) {
        row->label->setVisibleChecked(enabled);
        row->label->visibleButton()->setToolTip(enabled ? tr("显示口可视") : tr("显示口不可视"));
    }
    // A port's layout rect stays hidden whatever its visibility.
    if (row->mapRect)
        m_mapSurface->setRenderRectVisible(row->mapRect, enabled);
}

void VMonitorEditWidget::onHiddenRectName(int)
{
    if (!m_current || !m_current->mapRect)
        return;
    // The state is read from the box, not from the argument. Checked means hidden, so the title's
    // visibility is the opposite.
    const bool hidden = m_hideName->isChecked();
    m_mapSurface->setRenderRectTitleVisible(m_current->mapRect, !hidden);
    if (m_current->monitorItem)
        m_current->monitorItem->getInfo().bNameHidden = hidden;
}
