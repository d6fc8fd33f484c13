/*
 * Stacks an add button, a list and two page buttons in one frame and turns what the list reports
 * into the widget's own signals. A change of the list's current row passes through
 * onCurrentItemChanged, which moves the mark from the old row widget to the new one and then emits
 * currentChanged. Removal by name and clearing both end in removeRow, which keeps the remembered
 * row widget in step with the list.
 */
#include "panels/medialib/subgroupwidget.h"

#include "panels/medialib/groupnavi.h"

#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QImage>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariant>

namespace {

const char* const kListStyle =
    "QListWidget{background:transparent;border:none;padding-left:1px;padding-right:1px;outline:0px;}"
    "QListWidget::item{min-height:22px;color:rgb(124,128,140);}"
    "QListWidget::item:selected{color:white;}";

}  // namespace

VSubGroupWidget::VSubGroupWidget(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    resize(94, 288);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Sunken);
    m_frame->setStyleSheet(QStringLiteral("QFrame#frame{border-right:1px solid #000000; background:rgb(40,43,53);}\n"
                                          "background:transparent;"));
    outer->addWidget(m_frame);

    // At the initial height of 288 the buttons take 30 + 12 + 12 and the three gaps 15, so the
    // list gets at most 219.
    auto* layout = new QVBoxLayout(m_frame);
    layout->setSpacing(5);
    layout->setContentsMargins(2, 0, 2, 0);

    m_btnAdd = new VUILIB::VToolButton(m_frame);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnAdd->setFixedHeight(30);
    m_btnAdd->setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";"));
    m_btnAdd->setText(QStringLiteral("＋"));

    m_btnUp = new VUILIB::VToolButton(m_frame);
    m_btnUp->setObjectName(QStringLiteral("btnUp"));
    m_btnUp->setFixedHeight(12);
    m_btnUp->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_list = new VUILIB::VOrderListWidget(m_frame);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setStyleSheet(QLatin1String(kListStyle));
    m_list->setTabKeyNavigation(false);
    m_list->setProperty("showDropIndicator", true);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);

    m_btnDown = new VUILIB::VToolButton(m_frame);
    m_btnDown->setObjectName(QStringLiteral("btnDown"));
    m_btnDown->setFixedHeight(12);

    layout->addWidget(m_btnAdd);
    layout->addWidget(m_btnUp);
    layout->addWidget(m_list);
    layout->addWidget(m_btnDown);

    connect(m_btnUp, &QPushButton::clicked, this, &VSubGroupWidget::onBtnUpClicked);
    connect(m_btnDown, &QPushButton::clicked, this, &VSubGroupWidget::onBtnDownClicked);
    connect(m_btnAdd, &QPushButton::clicked, this, &VSubGroupWidget::onBtnAddClicked);
    connect(m_list, &QListWidget::currentRowChanged, this, &VSubGroupWidget::onCurrentItemChanged);
    connect(m_list, &VUILIB::VOrderListWidget::itemPosChanged, this, &VSubGroupWidget::itemOrderChanged);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_btnAdd->setTextImage(
        QImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_addfile_dis_nor_hot_press.png")), {}, {});
    m_btnUp->setImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_frontpage_dis_nor_hot_press.png"));
    m_btnDown->setImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_fellowpage_dis_nor_hot_press.png"));
}

// Null is accepted, as when no row is marked yet. update() requests a repaint but does not
// re-evaluate style sheets, so a row widget shows the change by reading the property while it
// paints.
void VSubGroupWidget::markCurrent(QWidget* widget, bool on)
{
    if (!widget)
        return;
    widget->setProperty("current", on);
    widget->update();
}

void VSubGroupWidget::onBtnUpClicked()
{
    scrollListByPages(m_list, -1);
}

void VSubGroupWidget::onBtnDownClicked()
{
    scrollListByPages(m_list, 1);
}

void VSubGroupWidget::onBtnAddClicked()
{
    emit addGroupClicked();
}

// A row without an item widget is passed over: the old mark stays and nothing is emitted. The emit
// comes last so that a receiver calling currentItemWidget() gets the new row's widget.
void VSubGroupWidget::onCurrentItemChanged(int row)
{
    if (row < 0)
        return;
    QWidget* widget = m_list->itemWidget(m_list->item(row));
    if (!widget)
        return;
    markCurrent(m_currentItem, false);
    m_currentItem = widget;
    markCurrent(widget, true);
    emit currentChanged(row);
}

void VSubGroupWidget::removeItemByName(const QString& name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->text() == name) {
            removeRow(row);
            return;
        }
    }
}

void VSubGroupWidget::removeRow(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    QListWidgetItem* entry = m_list->item(row);
    QWidget* widget = m_list->itemWidget(entry);
    // Forgotten before the row is taken: taking the current row can make another one current and
    // run onCurrentItemChanged at once, which would then unmark the widget that is about to go.
    if (widget == m_currentItem)
        m_currentItem = nullptr;
    // takeItem hands the entry over to the caller, so it is deleted here.
    delete m_list->takeItem(row);
    delete widget;
    // onCurrentItemChanged drops negative rows, so the emptied list is announced here.
    if (m_list->count() == 0) {
        m_currentItem = nullptr;
        emit currentChanged(-1);
    }
}

void VSubGroupWidget::clearItems()
{
    // Blocks this widget's signals, not the list's: the mark still moves while rows go, but
    // receivers get no currentChanged, not even the final -1.
    const QSignalBlocker blocker(this);
    while (m_list->count() > 0)
        removeRow(m_list->count() - 1);
}
