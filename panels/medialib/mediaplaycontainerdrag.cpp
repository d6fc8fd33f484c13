// The tile view's drags: the drop marker, scrolling near the edges, the
// reordering of tiles inside the shown group, and the moves that the preplan
// group list asks for.
#include "panels/medialib/mediaplaycontainer.h"

#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/tilegroupitems.h"
#include "ui/uilib/toolbutton.h"

#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace MediaLib;

namespace {

constexpr int kGridSpacing = 2;
constexpr int kEdgeZone = 30;

int ceilDiv(int a, int b)
{
    // Rounds up for positive a, so 7 tiles at 3 per row need (7 + 2) / 3 = 3 rows. A divisor of
    // zero or less gives 0 instead of dividing.
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

bool VMediaPlayContainer::isInternalFormat(const QString& format) const
{
    // With no group shown there are no accepted media types to test against, so every drag counts
    // as external.
    if (!m_group)
        return false;
    return isLibraryFormat(format) && MediaDrag::passesPrePlanRule(format, m_group->acceptedMediaTypes());
}

bool VMediaPlayContainer::isInternalDrag(const QMimeData* data) const
{
    // Null data yields an empty format list, which any_of answers with false.
    const QStringList formats = data ? data->formats() : QStringList();
    return std::any_of(formats.begin(), formats.end(),
                       [this](const QString& format) { return isInternalFormat(format); });
}

void VMediaPlayContainer::dragMoveEvent(QDragMoveEvent* event)
{
    const bool internal = isInternalDrag(event->mimeData());
    const QList<VMediaItemBase*> items = itemsOf(m_group);
    const QPoint pos = event->pos();
    VMediaPlayerWidget* target = tileAt(pos);
    // Off the tiles the index becomes -1, which dropSelectionAt refuses, so a release in a gap or
    // over the add tile moves nothing.
    if (!target) {
        m_dropIndex = -1;
        m_dropMarker->hide();
        return;
    }
    const int n = items.indexOf(target->mediaItem());
    const QRect global = target->globalRect();
    // The tile sits inside the scrolled grid host while pos is in view coordinates. Going through
    // global coordinates makes the two comparable at any scroll offset.
    const QRect r(mapFromGlobal(global.topLeft()), global.size());
    const int w = r.width();
    if (internal && n >= 0) {
        // The left half is tested first and wins the shared middle column: at w = 185 it covers
        // offsets 0 to 92 and the right half 92 to 184. The marker is a strip 2 pixels wide just
        // outside the tile's edge, which is the gap the tile's neighbour leaves.
        if (r.adjusted(0, 0, -(w / 2), 0).contains(pos)) {
            m_dropIndex = n;
            m_dropMarker->setGeometry(r.adjusted(-2, 0, -w, 0));
            m_dropMarker->raise();
            m_dropMarker->show();
        } else if (r.adjusted(w / 2, 0, 0, 0).contains(pos)) {
            // On the last item this equals the item count; dropSelectionAt then finds no item to
            // insert before and places the moved ones after the last that stays.
            m_dropIndex = n + 1;
            m_dropMarker->setGeometry(r.adjusted(w, 0, 2, 0));
            m_dropMarker->raise();
            m_dropMarker->show();
        }
    }
    // Scrolling sits outside the internal check, so a drag from elsewhere scrolls the grid too.
    autoScroll(target, pos, items);
}

void VMediaPlayContainer::autoScroll(VMediaPlayerWidget* target, const QPoint& pos,
                                     const QList<VMediaItemBase*>& items)
{
    // Guards the modulo below; ceilDiv tolerates zero columns, but the % does not.
    if (m_columns <= 0)
        return;
    // The extra one is the add tile: 8 items in 4 columns make ceil(9 / 4) = 3 rows, the third
    // holding only that tile. Rows count from 1, so position 5 lies in row 2.
    const int rows = ceilDiv(items.size() + 1, m_columns);
    const int p = prePlanPosition(m_group, target->mediaItem());
    const int row = ceilDiv(p + 1, m_columns);
    const int rowHeight = kGridSpacing + m_tileHeight;

    if (height() - pos.y() < kEdgeZone && rows >= row) {
        if (items.size() % m_columns == 0) {
            ensureVisible(m_addTile);
        } else if (rows != row) {
            // As rows count from 1, columns * row is the index of the first item one row further
            // down: row 2 of 4 columns gives 8.
            const int next = m_columns * row;
            if (next >= items.size())
                return;
            ensureVisible(tileOf(items.at(next)));
        } else if ((row - 1) * m_columns >= 0 && (row - 1) * m_columns < items.size()) {
            // The target is already in the last row, so that row's own first tile is brought fully
            // into view: row 3 of 4 columns gives index 8.
            ensureVisible(tileOf(items.at((row - 1) * m_columns)));
        }
    }
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // A maximum of zero means there is nothing to scroll, and it would also be the divisor in the
    // next step.
    if (pos.y() < kEdgeZone && bar->maximum() > 0) {
        // Estimates how many rows are hidden above the view. With 10 rows of 152 pixels in a
        // height of 608, 4 rows fit and 6 can scroll away; a bar at half gives 3.0, so topRow is 3
        // and index is 4 * 2 = 8 in 4 columns, the start of the lowest hidden row. A partly hidden
        // row is rounded up and so revealed first. At the very top the index is negative and
        // nothing happens.
        const double scrolled = double(bar->value()) / bar->maximum() * (rows - double(height()) / rowHeight);
        const int topRow = int(std::ceil(scrolled));
        const int index = m_columns * (topRow - 1);
        if (index >= 0 && index < items.size())
            ensureVisible(tileOf(items.at(index)));
    }
}

void VMediaPlayContainer::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropMarker->hide();
    VMediaContainerBase::dragLeaveEvent(event);
}

void VMediaPlayContainer::dropEvent(QDropEvent* event)
{
    const bool internal = isInternalDrag(event->mimeData());
    if (!internal) {
        VMediaContainerBase::dropEvent(event);
        return;
    }
    // The dragged data only decides that the drop is internal. What moves is the current
    // selection, placed at the index the last dragMoveEvent stored.
    m_dropMarker->hide();
    dropSelectionAt(m_dropIndex);
}

bool VMediaPlayContainer::dropSelectionAt(int dropIndex)
{
    m_dropMarker->hide();
    if (dropIndex < 0 || !m_group)
        return false;
    QList<VMediaItemBase*> moved;
    // Selected tiles of other groups stay where they are. The moved items keep the order they have
    // in m_selection.
    for (VMediaDisplayWidget* widget : m_selection)
        if (widget->mediaItem() && widget->mediaItem()->group() == m_group)
            moved.append(widget->mediaItem());
    if (moved.isEmpty()) {
        m_dropIndex = -1;
        return false;
    }
    // The items land before the item at the marked position (the tile marked on
    // its left half, or the one after the tile marked on its right half); when
    // that item is itself moved, before the next one that stays.
    const QList<VMediaItemBase*> items = itemsOf(m_group);
    VMediaItemBase* before = nullptr;
    for (int i = dropIndex; i < items.size() && !before; ++i)
        if (!moved.contains(items.at(i)))
            before = items.at(i);
    // The target is counted in the list without the moved items, because moveItemsInGroup takes
    // them out before inserting. For nodes A B C D, moving A with dropIndex 3 finds D, which is at
    // 2 in B C D, and the result is B C A D.
    QList<VMediaListNodeItem*> staying = m_group->nodes();
    for (VMediaItemBase* item : moved)
        staying.removeAll(item);
    int nodeIndex = staying.size();
    if (before) {
        nodeIndex = staying.indexOf(before);
    } else {
        // After the last item that stays (sub-group rows after it keep their place).
        for (int i = staying.size() - 1; i >= 0; --i)
            if (asItem(staying.at(i))) {
                nodeIndex = i + 1;
                break;
            }
        // The size is also the right answer when the last node is an item, so the none_of test
        // singles out the case where no item stays. The moved items then go ahead of the
        // sub-groups.
        if (nodeIndex == staying.size() && std::none_of(staying.begin(), staying.end(), asItem))
            nodeIndex = 0;
    }
    moveItemsInGroup(m_group, moved, nodeIndex);
    // Shows the same group again under its current filter so that the grid takes up the new order.
    setGroup(m_group, ItemFilter(m_itemFilter));
    m_dropIndex = -1;
    return true;
}

void VMediaPlayContainer::moveItemsInGroup(VMediaGroup* group, const QList<VMediaItemBase*>& items, int index)
{
    // All items leave before the first one returns, otherwise index would shift during the loop.
    // Moving A and C to 1 in A B C D leaves B D and ends as B A C D. The same pointers are
    // inserted again, so removeNode must not destroy its node.
    for (VMediaItemBase* item : items)
        group->removeNode(item);
    int at = index;
    for (VMediaItemBase* item : items)
        group->insertNode(item, at++);
    reorderTilesLike(group);
}

void VMediaPlayContainer::reorderTilesLike(VMediaGroup* group)
{
    // The tiles of the group's items keep the slots they hold in the tile list
    // but take them in the group's order.
    const QList<VMediaListNodeItem*> nodes = group->nodes();
    QList<int> positions;
    QList<VMediaDisplayWidget*> groupTiles;
    for (int i = 0; i < m_itemWidgets.size(); ++i) {
        VMediaItemBase* item = m_itemWidgets.at(i)->mediaItem();
        if (item && nodes.contains(item)) {
            positions.append(i);
            groupTiles.append(m_itemWidgets.at(i));
        }
    }
    // Only the tiles collected above trade places. If slots 0, 2 and 3 hold B, A and C and the
    // group's order is A B C, they become A, B and C, and slot 1 keeps its tile.
    std::stable_sort(groupTiles.begin(), groupTiles.end(), [&nodes](VMediaDisplayWidget* a, VMediaDisplayWidget* b) {
        return nodes.indexOf(a->mediaItem()) < nodes.indexOf(b->mediaItem());
    });
    for (int i = 0; i < positions.size(); ++i)
        m_itemWidgets[positions.at(i)] = groupTiles.at(i);
}

void VMediaPlayContainer::moveMediaPlayWidget(VMediaGroup* pGroup, QList<VMediaItemBase*> pSelectItems, int iStart,
                                              int iEnd)
{
    Q_UNUSED(iStart);
    m_dropMarker->hide();
    // An end of -1 means no target. Otherwise iEnd is used directly as a node index counted
    // without the moved items, unlike the item index that dropSelectionAt takes.
    if (iEnd == -1 || !pGroup)
        return;
    QList<VMediaItemBase*> moving;
    // Items without a tile here or outside pGroup are skipped; inserting them would add foreign
    // nodes to the group.
    for (VMediaItemBase* item : pSelectItems)
        if (item && tileForGuid(item->guid()) && pGroup->nodes().contains(item))
            moving.append(item);
    moveItemsInGroup(pGroup, moving, iEnd);
    setGroup(m_group, ItemFilter(m_itemFilter));
    m_dropIndex = -1;
}
