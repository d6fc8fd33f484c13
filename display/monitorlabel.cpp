/*
 * Turns clicks on a row's two child buttons into signals. A delete click is simply passed on,
 * while a toggle click first writes the new state into the edit item and then signals, so
 * receivers already read the updated record. The buttons sit in no layout, so their places are
 * worked out again on each resize.
 */
#include "display/monitorlabel.h"

#include "display/monitoredititem.h"
#include "ui/uilib/toolbutton.h"

#include <QImage>

VMonitorLabel::VMonitorLabel(QWidget* parent, int isScreen) : VClickedLabel(parent), m_isScreen(isScreen)
{
    m_deleteButton = new VUILIB::VToolButton(this);
    m_deleteButton->setImage(QStringLiteral(":/monitoredit/Resources/monitoredit/btn_deleteping_dis_nor_hot_pre.png"));

    m_visibleButton = new VUILIB::VToolButton(this);
    m_visibleButton->setCheckBox(
        QImage(QStringLiteral(":/monitoredit/Resources/monitoredit/btn_kejian2_dis_nor_hot_press.png")),
        QImage(QStringLiteral(":/monitoredit/Resources/monitoredit/btn_kejian_dis_nor_hot_press.png")));
    // A screen row keeps the toggle but hides it, so visibleButton() is never null for either kind
    // of row.
    m_visibleButton->setVisible(isScreen == 0);

    m_deleteButton->setToolTip(isScreen ? tr("删除屏幕") : tr("删除显示口"));
    m_visibleButton->setToolTip(tr("显示口可视状态按钮"));
    setIndent(25);

    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { emit deleteSignal(); });
    connect(m_visibleButton, &QAbstractButton::clicked, this, &VMonitorLabel::onEnabled);
}

void VMonitorLabel::onEnabled()
{
    // Without an edit item the click still flips the button, but nothing is stored and no signal
    // goes out.
    if (!m_editItem)
        return;
    const bool checked = m_visibleButton->isChecked();
    m_editItem->visible = checked;
    m_visibleButton->setToolTip(checked ? tr("显示口可视") : tr("显示口不可视"));
    emit checkStateChanged();
}

void VMonitorLabel::setVisibleChecked(bool checked)
{
    m_visibleButton->setChecked(checked);
    m_visibleButton->update();
}

// Left empty so that a double click does not reach the base class's handler.
void VMonitorLabel::mouseDoubleClickEvent(QMouseEvent*)
{
}

void VMonitorLabel::resizeEvent(QResizeEvent* event)
{
    // In a label of 200 x 30 the delete button lands at x 170, y 7. The toggle covers x 5 to 20,
    // inside the text indent of 25.
    m_deleteButton->setGeometry(width() - 30, (height() - 16) / 2, 16, 16);
    m_visibleButton->setGeometry(5, (height() - 16) / 2, 16, 16);
    VClickedLabel::resizeEvent(event);
}
