/*
 * Builds the group column and keeps its list entries, row widgets and groups in step. A list entry
 * holds the group's name as text and carries a VGroupNaviItem as its widget; rowWidget leads from
 * a row number to that widget, and most lookups go through it. Row positions are written back to
 * the groups as their display order, both when a row is added and after a drag. Selection changes
 * pass through onCurrentItemChanged, which records the current row widget before it tells the
 * listeners.
 */
#include "panels/medialib/groupnavi.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Every navigator appends the ten row icons when it is built; new rows take
// them in turn from the shared counter.
QStringList g_rowIcons;
// Index of the icon the next new row takes, shared by the navigators like the list itself.
int g_rowIconCounter = 0;

constexpr QRgb kStripColour = qRgb(29, 29, 29);

// Returns the icon at the counter and moves on, wrapping at the end: with ten icons, counter 9
// gives the tenth and goes back to 0. Without icons the path is empty.
QString nextRowIcon()
{
    if (g_rowIcons.isEmpty())
        return {};
    if (g_rowIconCounter >= g_rowIcons.size())
        g_rowIconCounter = 0;
    const QString path = g_rowIcons.at(g_rowIconCounter);
    if (++g_rowIconCounter >= g_rowIcons.size())
        g_rowIconCounter = 0;
    return path;
}

const char* const kListStyle =
    "QListWidget{background:#212226;border:none;padding-left:1px;padding-right:1px;outline:0px;"
    "show-decoration-selected:1;}"
    "QListWidget::item{min-height:30px;color:rgb(124,128,140);}"
    "QListWidget::item:selected{background:#255085;color:white;}"
    "QListWidget::item:hover{background:#3c3d41;}";

}  // namespace

VGroupNaviWidget::VGroupNaviWidget(QWidget* parent) : QWidget(parent)
{
    for (int i = 1; i <= 10; ++i)
        g_rowIcons.append(QStringLiteral(":/groupnavi/Resources/GroupNavi/icon_%1.png").arg(i));
    // Creates the buttons and the list, so it must run before the connections and the hook below
    // use them.
    buildLayout();

    connect(m_btnUp, &QPushButton::clicked, this, &VGroupNaviWidget::onBtnUpClicked);
    connect(m_btnDown, &QPushButton::clicked, this, &VGroupNaviWidget::onBtnDownClicked);
    connect(m_btnAddGroup, &QPushButton::clicked, this, &VGroupNaviWidget::onAddGroup);
    connect(m_list, &QListWidget::currentRowChanged, this, &VGroupNaviWidget::onCurrentItemChanged);

    // After a row was dragged to another place the groups take the list's order.
    m_list->groupOrderHook = [](const QList<QWidget*>& rows) {
        // A row whose group has been deleted is passed over but still uses up its number. The
        // groups are sorted only once they have their new positions.
        for (int row = 0; row < rows.size(); ++row)
            if (auto* item = qobject_cast<VGroupNaviItem*>(rows.at(row)); item && item->group())
                item->group()->setDisplayOrder(row);
        VMediaManager::instance()->sortGroups();
    };
}

void VGroupNaviWidget::buildLayout()
{
    resize(160, 374);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_btnAddGroup = new VUILIB::VToolButton(this);
    m_btnAddGroup->setObjectName(QStringLiteral("btnAddGroup"));
    m_btnAddGroup->setFixedSize(160, 39);
    m_btnAddGroup->setTextImage(
        QImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_add_label_dis_nor_hot_press.png")), {}, {});
    m_btnAddGroup->setText(QStringLiteral("    ") + tr("添加资源标签"));

    m_btnUp = new VUILIB::VToolButton(this);
    m_btnUp->setObjectName(QStringLiteral("btnUp"));
    m_btnUp->setFixedSize(160, 17);
    m_btnUp->setImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_pull_up_dis_nor_hot_press.png"));

    m_btnDown = new VUILIB::VToolButton(this);
    m_btnDown->setObjectName(QStringLiteral("btnDown"));
    m_btnDown->setFixedSize(160, 17);
    m_btnDown->setImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_drop_down_dis_nor_hot_press.png"));

    auto makeStrip = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumSize(17, 0);
        label->setMaximumWidth(13);
        label->setStyleSheet(QStringLiteral("background:#1d1d1d;"));
        // The navigator paints the strips.
        label->setUpdatesEnabled(false);
        return label;
    };
    m_labelLeft = makeStrip("label_left");
    m_labelRight = makeStrip("label_right");

    m_list = new VListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setAlternatingRowColors(false);
    m_list->setStyleSheet(QLatin1String(kListStyle));

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(m_labelLeft);
    middle->addWidget(m_list);
    middle->addWidget(m_labelRight);

    layout->addWidget(m_btnAddGroup);
    layout->addWidget(m_btnUp);
    layout->addLayout(middle);
    layout->addWidget(m_btnDown);
}

const QPixmap& VGroupNaviWidget::tilePixmap()
{
    // Built on the first call, because a QPixmap needs the running application, and then shared by
    // later calls.
    static const QPixmap tile = [] {
        QPixmap pixmap(17, 15);
        pixmap.fill(QColor(kStripColour));
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::transparent));
        painter.setBrush(QColor(40, 40, 41));
        // The 13 x 13 square at (2, 1) leaves 2 pixels free on the left and right and 1 above and
        // below, so squares stacked in a strip are 2 pixels apart.
        painter.drawRoundedRect(QRectF(2, 1, 13, 13), 3.0, 3.0);
        return pixmap;
    }();
    return tile;
}

void VGroupNaviWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    for (QLabel* strip : {m_labelLeft, m_labelRight}) {
        // The strips are direct children, so their geometry is already in this widget's
        // coordinates.
        const QRect area = strip->geometry();
        painter.fillRect(area, QColor(kStripColour));
        painter.drawTiledPixmap(area, tilePixmap());
    }
}

// Appends a row for the group and returns its widget, which belongs to the list once it is set on
// the entry. For the first row, currentChanged goes out before this method returns.
VGroupNaviItem* VGroupNaviWidget::addGroupItem(VMediaGroup* group)
{
    auto* row = new VGroupNaviItem(group, this);
    auto* entry = new QListWidgetItem(row->name());
    entry->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    entry->setIcon(QIcon(nextRowIcon()));
    m_list->addItem(entry);
    m_list->setItemWidget(entry, row);
    // Must follow setItemWidget: the change of row runs onCurrentItemChanged, which looks up the
    // row's widget.
    if (m_list->count() == 1)
        m_list->setCurrentRow(0);
    // Overwrites the group's display order with its row, so the order in which groups are added
    // decides their order.
    renumberRows();
    connect(row, &VGroupNaviItem::editName, this, &VGroupNaviWidget::onEditName);
    row->setMenuTriggeredCallback(m_menuTriggered);
    return row;
}

void VGroupNaviWidget::setMenuTriggeredCallback(MenuCallback callback)
{
    // Kept for rows added later; the loop reaches those already there.
    m_menuTriggered = std::move(callback);
    for (int row = 0; row < m_list->count(); ++row)
        if (VGroupNaviItem* item = rowWidget(row))
            item->setMenuTriggeredCallback(m_menuTriggered);
}

void VGroupNaviWidget::removeGroupItem(const QString& name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* entry = m_list->item(row);
        if (entry->text() != name)
            continue;
        QWidget* widget = m_list->itemWidget(entry);
        // Cleared before the entry is taken, since that can change the current row and
        // onCurrentItemChanged would then repaint the outgoing widget.
        if (widget == m_currentItem)
            m_currentItem = nullptr;
        m_list->removeItemWidget(entry);
        // The list gives up ownership of a taken entry, so it is deleted here. The row widget goes
        // at once too, and pointers to it from addGroupItem become invalid.
        delete m_list->takeItem(row);
        delete widget;
        // Steps the icon turn back by one whichever row was removed: after three rows the counter
        // goes from 3 to 2, and the next row takes the third icon again.
        if (g_rowIconCounter > 0)
            --g_rowIconCounter;
        return;
    }
}

// Writes each row's position to its widget and its group; it does not sort the manager's groups.
void VGroupNaviWidget::renumberRows()
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (VGroupNaviItem* widget = rowWidget(row)) {
            widget->setRowIndex(row);
            if (widget->group())
                widget->group()->setDisplayOrder(row);
        }
    }
}

// Accepts any number, including the -1 that currentRow gives when nothing is current, and returns
// null when there is no such row.
VGroupNaviItem* VGroupNaviWidget::rowWidget(int row) const
{
    if (row < 0 || row >= m_list->count())
        return nullptr;
    return qobject_cast<VGroupNaviItem*>(m_list->itemWidget(m_list->item(row)));
}

QString VGroupNaviWidget::currentGroupName() const
{
    VGroupNaviItem* widget = rowWidget(m_list->currentRow());
    return widget ? widget->name() : QString();
}

QString VGroupNaviWidget::groupNameAt(int row) const
{
    VGroupNaviItem* widget = rowWidget(row);
    return widget ? widget->name() : QString();
}

// Compares the widgets' names, not the entry texts. The loop runs on after a match, so the last of
// several equal names ends up current; an unknown name leaves the selection alone.
void VGroupNaviWidget::selectGroupByName(const QString& name)
{
    for (int row = 0; row < m_list->count(); ++row)
        if (VGroupNaviItem* widget = rowWidget(row); widget && widget->name() == name)
            m_list->setCurrentRow(row);
}

void scrollListByPages(QAbstractItemView* list, int pages)
{
    QScrollBar* bar = list->verticalScrollBar();
    // The scroll bar clamps the value to its range, so a step past either end stops there. It also
    // works while the bar is hidden, as it is in this list.
    bar->setValue(bar->value() + pages * bar->pageStep());
}

void VGroupNaviWidget::onBtnUpClicked()
{
    scrollListByPages(m_list, -1);
}

void VGroupNaviWidget::onBtnDownClicked()
{
    scrollListByPages(m_list, 1);
}

void VGroupNaviWidget::onAddGroup()
{
    emit addGroupClicked();
}

void VGroupNaviWidget::onCurrentItemChanged(int row)
{
    // No row is current, for instance in an emptied list; the listeners are not told.
    if (row < 0)
        return;
    VGroupNaviItem* previous = m_currentItem;
    m_currentItem = rowWidget(row);
    if (previous)
        previous->update();
    if (m_currentItem)
        m_currentItem->update();
    // Sent last, so that a listener asking for currentItemWidget already gets the new row.
    emit currentChanged(row);
}

void VGroupNaviWidget::onEditName(const QString& name)
{
    // The entry of the renamed row takes the name, current or not, so that
    // lookups by entry text keep finding the group.
    QListWidgetItem* entry = m_list->currentItem();
    // Finds the row that sent the signal. In a direct call there is no sender, and the current
    // entry, if there is one, is renamed instead.
    for (int row = 0; row < m_list->count(); ++row)
        if (sender() && m_list->itemWidget(m_list->item(row)) == sender())
            entry = m_list->item(row);
    if (entry)
        entry->setText(name);
}
