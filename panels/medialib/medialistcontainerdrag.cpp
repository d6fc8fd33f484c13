// The list view's drags: the drop lines and the auto-scroll of drag moves,
// rows moved above, below or into other rows (the groups change here first,
// then the move command runs for the LAN peers), files and folders dropped
// from outside, folder import, and the tree's answer to moves replayed from a
// peer.
#include "panels/medialib/medialistcontainer.h"

#include "commands/mediacommands.h"
#include "commands/medialibrarycommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "panels/medialib/folderexpand.h"
#include "panels/medialib/medialistitemwidget.h"

#include <QDebug>
#include <QDir>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// The tree item under a drag position lies this far above it (the header is
// a little higher than this).
constexpr int kDropRowOffset = 30;
// Thickness of the drop lines, in the same pixels as the zone rectangle they frame.
constexpr int kDropLineWidth = 2;
// Width the lines give to the scroll bar's side when none is shown.
constexpr int kLineMargin = 18;
// The pause in milliseconds before dropRows selects the moved rows again.
constexpr int kReselectDelayMs = 10;

// Gives null for a null item as well as for a tree item that is not a row, so callers test the
// result instead of the item.
VMediaListItemWidget* asRow(QTreeWidgetItem* item)
{
    return dynamic_cast<VMediaListItemWidget*>(item);
}

VMediaGroup* asGroup(VMediaListNodeItem* node)
{
    // The kind check comes first because static_cast checks nothing at run time; a null node also
    // ends as null.
    return node && node->nodeKind() == VMediaListNodeItem::GroupNode ? static_cast<VMediaGroup*>(node) : nullptr;
}

// The library node a row stands for: its group for a group row, its item otherwise.
VMediaListNodeItem* nodeOf(const VMediaListItemWidget* row)
{
    if (!row)
        return nullptr;
    if (row->isGroupRow())
        return row->group();
    return row->mediaItem();
}

// The group a row's node sits in according to the library.
VMediaGroup* parentGroupOf(const VMediaListItemWidget* row)
{
    if (!row)
        return nullptr;
    if (row->isGroupRow())
        return row->group() ? row->group()->parentGroup() : nullptr;
    return row->mediaItem() ? row->mediaItem()->group() : nullptr;
}

// The position of item among parent's children, or among the top-level items
// without a parent; -1 when it is not there.
int positionUnder(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    return parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
}

int childCount(QTreeWidget* tree, QTreeWidgetItem* parent)
{
    // Counts tree items only, so nodes the filter hides are not included; the size of the group's
    // node list can be larger.
    return parent ? parent->childCount() : tree->topLevelItemCount();
}

// Takes item out of parent (the top level without one); false when it is not there.
bool takeOut(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* item)
{
    // Qt's take functions hand the item back without deleting it, and its children go along with
    // it. The row stays alive because the view's row list still holds it, so the returned pointer
    // can be dropped here.
    const int at = positionUnder(tree, parent, item);
    if (at < 0)
        return false;
    if (parent)
        parent->takeChild(at);
    else
        tree->takeTopLevelItem(at);
    return true;
}

// Runs after the tree and both groups have changed locally. An index of -1 goes with an append;
// from and to must not be null, which the callers check before they move anything.
void runMoveTo(const VMediaListItemWidget* row, const VMediaGroup* from, const VMediaGroup* to, int index)
{
    VCMD::runCommand(
        std::make_shared<CmdImpl::Media::MoveTo>(row->getMediaListItemGuid(), from->guid(), to->guid(), index));
}

// The new group takes its parent's type and goes behind the parent's last node. Callers test the
// result for null before they fill the group.
VMediaGroup* addSubGroup(const QString& name, VMediaGroup* parent)
{
    return CmdImpl::Media::AddGroup::run(name, VSafeObjectRegistry::createGuid(), parent->type(), parent,
                                         parent->nodeCount(), false, true);
}

void addFile(VMediaGroup* group, const QString& path)
{
    VCMD::runCommand(std::make_shared<CmdImpl::Media::AddFile>(group->guid(), path, VSafeObjectRegistry::createGuid()));
}

// One folder import: the tree's canonical root, the library's patterns, the
// folders entered so far (a folder reached twice, through a mount of itself
// for one, is not imported again) and the entries left out.
struct FolderImport
{
    QString root;
    QStringList patterns;
    // Holds canonical paths, so two spellings of or links to one folder count as the same entry.
    QSet<QString> entered;
    QStringList skipped;
};

// Sub-folders first (a sub-group each, by name), then the folder's matching files.
void importLevel(const QString& folder, VMediaGroup* group, FolderImport& walk, int depth)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // Without this check a link back to a parent folder would be followed again and again until
    // the depth limit, importing the same files at each level.
    if (walk.entered.contains(canonical)) {
        walk.skipped << folder + QStringLiteral(": folder reached twice");
        return;
    }
    walk.entered.insert(canonical);
    const MediaLib::FolderLevel level = MediaLib::readFolderLevel(folder, walk.root, walk.patterns, walk.skipped);
    // The group may go while the commands run the library's messages.
    const QPointer<VMediaGroup> target(group);
    for (const QString& sub : level.subFolders) {
        // The root is level 0. If the limit were 3, levels 0, 1 and 2 would be imported and a
        // folder at level 3 only noted as skipped, with its siblings still looked at.
        if (depth + 1 >= MediaLib::kMaxFolderDepth) {
            walk.skipped << sub + QStringLiteral(": folder nested too deep");
            continue;
        }
        if (!target)
            return;
        // The same walk is passed down, so the folders entered and the entries skipped add up over
        // the whole import and not per branch.
        if (VMediaGroup* created = addSubGroup(QFileInfo(sub).fileName(), target))
            importLevel(sub, created, walk, depth + 1);
    }
    for (const QString& file : level.files) {
        // Tested before each file because the previous command may have destroyed the group; the
        // rest of this level is then dropped.
        if (!target)
            return;
        addFile(target, file);
    }
}

} // namespace

// ---- zones and drop lines --------------------------------------------------------

int VMediaTreeWidget::getLineInFolderItemModel(QTreeWidgetItem* item, QRect zone, QPoint point) const
{
    // Group rows are split in thirds, other rows in halves. For a group row with top 100 and
    // height 30, part is 10: y 100 to 109 gives 0, 110 to 119 gives 1, 120 to 129 gives 2. A media
    // row has no middle zone, but with an odd height such as 31 the one pixel row left at y 115
    // gives -1.
    const VMediaListItemWidget* row = asRow(item);
    if (!row || !zone.contains(point))
        return -1;
    const int top = zone.y();
    const int h = zone.height();
    // The last pixel row inside the zone, hence the minus 1; the comparisons below include it.
    const int bottom = top + h - 1;
    const int y = point.y();
    const int part = row->isGroupRow() ? h / 3 : h / 2;
    if (y >= top && y < top + part)
        return 0;
    if (y > bottom - part && y <= bottom)
        return 2;
    return row->isGroupRow() ? 1 : -1;
}

QTreeWidgetItem* VMediaListContainer::dropTargetAt(const QPoint& pos, QRect* zone) const
{
    // The position is in the view's coordinates while itemAt expects the tree's viewport below the
    // header, so the point is moved up first. With rows 30 high, a point at y 95 looks up viewport
    // y 65 and finds the row at 60 to 89; its zone becomes 90 to 119, which contains the point
    // again.
    QTreeWidgetItem* item = m_tree ? m_tree->itemAt(pos - QPoint(0, kDropRowOffset)) : nullptr;
    if (item && zone) {
        const QRect r = m_tree->visualItemRect(item);
        *zone = r.translated(0, r.height());
    }
    return item;
}

void VMediaListContainer::placeRow(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index)
{
    // The count is read before placeInTree takes the row out of its old place. Both row moves have
    // already taken the row out by then, so for them the count is exactly the append position.
    placeInTree(row, parent, index < 0 ? childCount(m_tree, parent) : index);
}

void VMediaListContainer::hideDropLines()
{
    for (QLabel* line : m_dropLines)
        line->hide();
}

void VMediaListContainer::showDropIndicator(QTreeWidgetItem* row, QRect zone, QPoint point)
{
    // An empty zone or one at or above the view's top edge changes nothing: the lines stay as they
    // were and no scrolling happens.
    if (zone.height() <= 0 || zone.top() <= 0 || !m_tree)
        return;
    const int h = zone.height();
    QScrollBar* bar = m_tree->verticalScrollBar();
    const bool barShown = bar->isVisible();
    if (barShown) {
        int value = bar->value();
        // Each drag move near an edge scrolls by one step: down within three row heights of the
        // tree's bottom, up within two of its top. In a very low tree both can apply and cancel
        // out.
        if (m_tree->geometry().bottom() - zone.top() < 3 * h)
            value += 1;
        if (zone.top() - m_tree->geometry().top() < 2 * h)
            value -= 1;
        bar->setValue(value);
        // Kept for dropRows, which puts the scroll bar back to this value after it has selected
        // the rows again.
        m_dragScrollValue = value;
    }
    const int margin = barShown ? 2 * bar->width() : kLineMargin;
    // Without a scroll bar the margin cancels out and the lines reach the tree's right edge. With
    // a tree 300 wide, x 20 and a bar 12 wide, the width is 300 + 18 - 24 - 20 = 274, against 280
    // without the bar.
    const int w = m_tree->width() + kLineMargin - margin - zone.x();
    const int x = zone.x();
    const int y = zone.y();
    // The order in the list is fixed: top, bottom, left, right. The list needs at least these four
    // labels, as at() does not tolerate a missing index.
    QLabel* top = m_dropLines.at(0);
    QLabel* bottom = m_dropLines.at(1);
    QLabel* left = m_dropLines.at(2);
    QLabel* right = m_dropLines.at(3);
    top->setGeometry(x, y, w, kDropLineWidth);
    bottom->setGeometry(x, y + h - kDropLineWidth, w, kDropLineWidth);
    left->setGeometry(x, y, kDropLineWidth, h);
    right->setGeometry(x + w - kDropLineWidth, y, kDropLineWidth, h);
    // The lines of the previous drag move go first, so that only those of the present zone remain.
    hideDropLines();
    if (!zone.contains(point))
        return;
    QList<QLabel*> shown;
    switch (m_tree->getLineInFolderItemModel(row, zone, point)) {
    case 0:
        shown = {top};
        break;
    case 1:
        // Dropping into a group row is shown by all the lines together, as a frame around it.
        shown = m_dropLines;
        break;
    case 2:
        shown = {bottom};
        break;
    default:
        break;
    }
    for (QLabel* line : shown) {
        line->raise();
        line->show();
    }
}

void VMediaListContainer::setDragAble(bool able)
{
    m_dragAble = able;
    // Needed here because dragMoveEvent returns at once while dragging is off and would leave
    // lines already shown standing.
    if (!able)
        hideDropLines();
}

// ---- drag handlers ---------------------------------------------------------------

bool VMediaListContainer::hasRowFormat(const QMimeData* data) const
{
    if (!data || !m_group)
        return false;
    // One fitting format is enough; it must be a media or structure format and also pass the
    // preplan rule for the types the shown group accepts.
    for (const QString& format : data->formats()) {
        if ((MediaDrag::isMediaFormat(format) || MediaDrag::isStructureFormat(format)) &&
            MediaDrag::passesPrePlanRule(format, m_group->acceptedMediaTypes()))
            return true;
    }
    return false;
}

void VMediaListContainer::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Drags with URLs get no drop lines, since dropFiles uses the row under the pointer only to
    // choose a group, not a position.
    if (!m_dragAble || !data || data->hasUrls())
        return;
    if (!hasRowFormat(data))
        return;
    QRect zone;
    QTreeWidgetItem* target = dropTargetAt(event->pos(), &zone);
    if (target)
        showDropIndicator(target, zone, event->pos());
    else
        hideDropLines();
}

void VMediaListContainer::dragLeaveEvent(QDragLeaveEvent* event)
{
    hideDropLines();
    VMediaContainerBase::dragLeaveEvent(event);
}

void VMediaListContainer::dropEvent(QDropEvent* event)
{
    hideDropLines();
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    // Row formats are tested before URLs, so data that carries both is treated as a move of rows
    // and its files are not imported.
    if (hasRowFormat(data)) {
        event->acceptProposedAction();
        dropRows(event->pos());
    } else if (data->hasUrls()) {
        event->acceptProposedAction();
        dropFiles(data->urls(), event->pos());
    }
}

// ---- row drop --------------------------------------------------------------------

void VMediaListContainer::dropRows(const QPoint& pos)
{
    if (!m_tree)
        return;
    QRect zone;
    QTreeWidgetItem* targetItem = dropTargetAt(pos, &zone);
    VMediaListItemWidget* target = asRow(targetItem);
    const int z = targetItem ? m_tree->getLineInFolderItemModel(targetItem, zone, pos) : -1;
    // What moves is the tree's present selection; the dropped data itself only decided that this
    // is a row drop.
    QList<VMediaListItemWidget*> dragged = m_tree->getSelectedItems();
    // Each row is put directly below the target, so the last must go first. Rows A, B, C dropped
    // below T are placed as C, B, A and end up as T, A, B, C.
    if (z == 2)
        std::reverse(dragged.begin(), dragged.end());
    // Read separately because the list above may be reversed or cleared, and before the moves
    // because taking an item out of the tree loses its selection.
    const QList<VMediaListItemWidget*> reselect = m_tree->getSelectedItems();
    // A row was hit but outside its zones, so nothing moves. Empty space below the rows is
    // different: there is no target item and the rows go to the end of the shown group.
    if (targetItem && z == -1)
        dragged.clear();

    for (VMediaListItemWidget* row : dragged) {
        if (target && (row == target || m_tree->isSubNode(row, target)))
            return;  // onto itself or its own descendant: the drop ends here
        if (!target) {
            appendToShownGroup(row);
        } else if (target->isGroupRow() && z == 1) {
            moveRowInto(row, target);
        } else {
            moveRowNextTo(row, target, z);
        }
    }

    // Rows removed from the view before the timer fires are left out.
    QList<QPointer<VMediaListItemWidget>> rows;
    for (VMediaListItemWidget* row : reselect)
        rows.append(row);
    QTimer::singleShot(kReselectDelayMs, this, [this, rows] {
        if (!m_tree)
            return;
        m_tree->clearSelection();
        for (const QPointer<VMediaListItemWidget>& row : rows) {
            // A row may still exist in the row list while its tree item has been taken out, for
            // instance when another group is shown by now.
            if (!row || row->treeWidget() != m_tree)
                continue;
            row->QTreeWidgetItem::setSelected(true);
            row->setFocus();
        }
        // Done last, so that the position from the drag wins over scrolling caused by the
        // selection and focus changes.
        m_tree->verticalScrollBar()->setValue(m_dragScrollValue);
    });
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryChanged, true);
}

void VMediaListContainer::appendToShownGroup(VMediaListItemWidget* row)
{
    appendRowUnder(row, nullptr, m_group);
}

void VMediaListContainer::appendRowUnder(VMediaListItemWidget* row, QTreeWidgetItem* parentItem,
                                         VMediaGroup* destination)
{
    if (!m_tree || !row || !destination)
        return;
    QTreeWidgetItem* parent = row->QTreeWidgetItem::parent();
    VMediaListItemWidget* parentRow = asRow(parent);
    // The source is read from the tree, not from the library: the parent row's group, or the shown
    // group for a top-level row.
    VMediaGroup* source = parentRow ? parentRow->group() : m_group;
    VMediaListNodeItem* node = nodeOf(row);
    // All checks come before the first change, and the group is touched only once the row has left
    // the tree, so a refused move leaves both as they were.
    if (!source || !node || !source->nodes().contains(node))
        return;
    if (!takeOut(m_tree, parent, row))
        return;
    // Removal comes before the append so that a row dropped into the group it is already in simply
    // moves to its end instead of being listed twice.
    source->removeNode(node);
    placeRow(row, parentItem, -1);
    destination->addNode(node);
    runMoveTo(row, source, destination, -1);
}

void VMediaListContainer::moveRowNextTo(VMediaListItemWidget* dragged, VMediaListItemWidget* target, int zone)
{
    if (!m_tree || !dragged || !target || (zone != 0 && zone != 2))
        return;
    VMediaGroup* sourceParent = parentGroupOf(dragged);
    VMediaGroup* targetParent = parentGroupOf(target);
    VMediaListItemWidget* sourceRow = sourceParent == m_group ? nullptr : groupRowOf(sourceParent);
    VMediaListItemWidget* targetRow = targetParent == m_group ? nullptr : groupRowOf(targetParent);
    // A parent group without a row in the view falls back to the shown group. The node check and
    // the two position checks below then end the move if the rows are not really there.
    VMediaGroup* source = sourceRow ? sourceRow->group() : m_group;
    VMediaGroup* destination = targetRow ? targetRow->group() : m_group;
    VMediaListNodeItem* node = nodeOf(dragged);
    VMediaListNodeItem* targetNode = nodeOf(target);
    if (!source || !destination || !node || !source->nodes().contains(node))
        return;
    const int draggedAt = positionUnder(m_tree, sourceRow, dragged);
    const int targetAt = positionUnder(m_tree, targetRow, target);
    if (draggedAt < 0 || targetAt < 0)
        return;
    // Must be found before the dragged row is taken out, as that changes the count.
    const bool targetWasLast = targetAt == childCount(m_tree, targetRow) - 1;

    takeOut(m_tree, sourceRow, dragged);
    source->removeNode(node);
    // The tree and the group are counted apart: rows the filter hides have
    // nodes but no tree items.
    const int treeAt = positionUnder(m_tree, targetRow, target);
    // With nodes A, x, B where the filter hides x, row B is at tree position 1 but node position
    // 2; inserting at 1 in the group would put the node on the wrong side of x.
    int nodeAt = destination->nodes().indexOf(targetNode);
    if (nodeAt < 0)
        nodeAt = treeAt;
    int index = -1;
    if (zone == 0) {
        placeRow(dragged, targetRow, treeAt);
        index = nodeAt;
        destination->insertNode(node, index);
    } else if (targetWasLast) {
        // Below the last visible row means the end of the group: the node also goes behind hidden
        // nodes that follow the target, and index stays -1.
        placeRow(dragged, targetRow, -1);
        destination->addNode(node);
    } else {
        placeRow(dragged, targetRow, treeAt + 1);
        index = nodeAt + 1;
        destination->insertNode(node, index);
    }
    runMoveTo(dragged, source, destination, index);
}

void VMediaListContainer::moveRowInto(VMediaListItemWidget* dragged, VMediaListItemWidget* target)
{
    if (target && target->isGroupRow())
        appendRowUnder(dragged, target, target->group());
}

// ---- file drop and folder import -------------------------------------------------

void VMediaListContainer::dropFiles(const QList<QUrl>& urls, const QPoint& pos)
{
    auto* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::MediaBatchAddStarted, false);
    VMediaListItemWidget* target = asRow(dropTargetAt(pos, nullptr));
    VMediaGroup* group = m_group;
    if (target && target->isGroupRow()) {
        // A group row takes the files itself. For a media row its own group takes them if that
        // group has a row in the view; in all other cases they go to the shown group.
        group = target->group();
    } else if (target && target->mediaItem()) {
        VMediaGroup* itemGroup = target->mediaItem()->group();
        if (itemGroup && itemGroup != m_group && groupRowOf(itemGroup))
            group = itemGroup;
    }
    // The commands run the library's messages; the group may go meanwhile.
    const QPointer<VMediaGroup> into(group);
    for (const QUrl& url : urls) {
        // Leaves the loop instead of returning, so that the batch-finished message below still
        // follows the started one.
        if (!into)
            break;
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isDir()) {
            // Folders skip the type and duplicate tests that single files go through here; their
            // files are chosen by the library's patterns.
            importFolderInto(path, into);
        } else if (VMediaManager::mediaTypeOfFile(path) != 0 && !into->containsPath(path)) {
            addFile(into, path);
        }
    }
    bus->postMessage(MsgId::MediaBatchAddFinished, false);
    bus->postMessage(MsgId::MediaLibraryChanged, true);
}

void VMediaListContainer::importFolder(const QString& path)
{
    VMediaGroup* target = nullptr;
    // The tree can have a current item without a selection, so the current row counts only while
    // something is selected. After it come the current node, if it is a group, and the shown
    // group.
    if (m_tree && !m_tree->selectedItems().isEmpty()) {
        if (VMediaListItemWidget* current = asRow(m_tree->currentItem())) {
            if (current->isGroupRow())
                target = current->group();
            else if (current->mediaItem())
                target = current->mediaItem()->group();
        }
    }
    if (!target)
        target = asGroup(currentNode());
    if (!target)
        target = m_group;
    importFolderInto(path, target);
}

void VMediaListContainer::importFolderInto(const QString& path, VMediaGroup* group)
{
    if (!group || path.isEmpty())
        return;
    // A trailing separator would leave the group without a name.
    const QString folder = QDir::cleanPath(path);
    // For "/data/clips/" the cleaned path is "/data/clips" and the name "clips". Without any
    // slash, lastIndexOf gives -1 and the whole text is the name.
    const QString name = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    if (VMediaGroup* created = addSubGroup(name, group))
        importFolderContents(folder, created);
}

void VMediaListContainer::importFolderContents(const QString& path, VMediaGroup* group)
{
    if (!group || path.isEmpty())
        return;
    const QFileInfo info(path);
    // A path to a single file is added directly, without the pattern filter; a path that does not
    // exist adds nothing.
    if (!info.isDir()) {
        if (info.exists())
            addFile(group, path);
        return;
    }
    FolderImport walk;
    walk.root = MediaLib::readableFolderRoot(path, walk.skipped);
    walk.patterns = VMediaManager::fileFilters();
    // An empty root means the folder cannot be read; the reasons collected in the skipped list are
    // still logged below.
    if (!walk.root.isEmpty())
        importLevel(walk.root, group, walk, 0);
    MediaLib::logSkippedEntries("folder import", walk.skipped);
}

// ---- moves replayed from a peer --------------------------------------------------

void VMediaListContainer::moveAction(st_GroupMove move)
{
    // Only moves within the shown group's tree matter here. This method changes tree items alone
    // and leaves the groups' node lists untouched.
    if (!m_tree || !m_group || !move.group || !move.node || move.group->rootGroup() != m_group)
        return;
    VMediaListItemWidget* row = rowOfNode(move.node);
    if (!row)
        return;
    if (move.type == st_GroupMove::Added) {
        VMediaListItemWidget* parentRow = nullptr;
        if (move.group != m_group) {
            parentRow = groupRowOf(move.group);
            if (!parentRow)
                return;
        }
        // A negative index appends. The row need not be taken out first, because placeInTree
        // removes it from wherever it was.
        placeRow(row, parentRow, move.index);
        return;
    }
    VMediaListItemWidget* parentRow = move.group == m_group ? nullptr : groupRowOf(move.group);
    if (move.group != m_group && !parentRow)
        return;
    // The row leaves the tree but stays in the row list, so a later added move can find it with
    // rowOfNode and place it again. If it is not under this parent, nothing changes.
    takeOut(m_tree, parentRow, row);
}
