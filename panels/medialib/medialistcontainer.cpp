/*
 * Shows a media group as a tree with a row for each item or folder, and handles its selection,
 * renaming, new folders and context menus. Rows are made once and reused: setGroup takes them out
 * of the tree and fillGroup puts back those of the new group, so a row often exists outside the
 * tree. m_rows owns the rows while the tree, m_itemWidgets and m_selection hold plain pointers, so
 * a row's tree links must be cut before it is destroyed. User edits leave as commands or bus
 * messages rather than changing the library directly.
 */
#include "panels/medialib/medialistcontainer.h"

#include "commands/mediacommands.h"
#include "commands/medialibrarycommands.h"
#include "commands/preplaninvoker.h"
#include "core/commandmanager.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/fileswitchdetector.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/medialistitemwidget.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/menumanager.h"
#include "ui/tipdlg.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr int kToolGroup = 16;
constexpr int kScreenGroup = 128;
constexpr int kPrePlanKind = 0x20000;
// The init state an office item must have reached before a double-click opens it.
constexpr int kReady = 3;
constexpr int kSourceMissing = 6;
constexpr int kLivePreviewInterval = 1000;
// Where the scroll position of a shown group is put back, after the tree has
// laid out its rows.
constexpr int kScrollRestoreDelay = 5;
// Milliseconds between a refused rename and its box, so that the tree's edit signal has returned
// by then.
constexpr int kRefusalBoxDelay = 10;
// The context menu looks for the row this far above the click.
constexpr int kMenuRowOffset = 30;

// Also the key of the name column in m_columnMap; the header itself shows a text with two leading
// spaces.
const char* const kNameTitle = "缩略图-名称";
const char* const kKindTitle = "类型";
const char* const kResolutionTitle = "分辨率";
const char* const kDurationTitle = "时长";
const char* const kPathTitle = "路径";

const char* const kHeaderStyle =
    "QHeaderView::section{background-color:#1d1d1d;color:white;padding-left:4px;padding-top:5px;"
    "padding-bottom:5px;border:0px;border-top:1px solid black;border-bottom:1px solid black;"
    "border-right:1px solid black;}";
// The %1 takes the extra row style of the preplan layout, or nothing for the normal one.
const char* const kTreeStyle =
    "QTreeWidget{background:#0B0B0B;border:none;outline:0px;}"
    "QTreeWidget::item{height:32px;}"
    "%1"
    "QTreeWidget::item:hover{background:#2c3e57;}"
    "QTreeWidget::item:selected:active{background:#223d5d;}"
    "QTreeWidget::item:selected:!active{background:#223d5d;}"
    "QTreeWidget::branch:closed:has-children{image:url(:/groupnavi/Resources/GroupNavi/btn_closefile1.png);}"
    "QTreeWidget::branch:open:has-children{image:url(:/groupnavi/Resources/GroupNavi/btn_openfile3.png);}";
const char* const kPrePlanRowStyle = "QTreeWidget::item{background:#1d1d1d;}";

// An item from which split items are cut.
bool isSplitSource(const VMediaItemBase* item)
{
    return item && item->hasSplitChildren();
}

// The hook is supplied from outside. While it is unset, the request is logged and otherwise
// ignored.
void setLivePreview(VMediaItemBase* item, bool on)
{
    const auto& hook = mediaListServices().setLivePreview;
    if (!hook) {
        MediaPages::logUnset("live preview of split sources");
        return;
    }
    hook(item, on, kLivePreviewInterval);
}

bool isLiveGroup(VMediaGroup* group)
{
    // The pointer is only looked up in the list, not followed, so callers can ask this before they
    // read a group that may have been deleted.
    return group && VMediaManager::liveGroups().contains(group);
}

} // namespace

VMediaListServices& mediaListServices()
{
    // One shared set of hooks for the whole program, created on first use. A hook can be empty, so
    // callers here test it before the call.
    static VMediaListServices services;
    return services;
}

VMediaListContainer::VMediaListContainer(QWidget* parent) : VMediaContainerBase(parent)
{
    // The order here fixes the column numbers: the name is 0 and the path is 4. Later code finds a
    // column by its translated title.
    const char* const titles[] = {kNameTitle, kKindTitle, kResolutionTitle, kDurationTitle, kPathTitle};
    for (int column = 0; column < 5; ++column)
        m_columnMap.insert(tr(titles[column]), column);

    m_tree = new VMediaTreeWidget(this);
    m_delegate = m_tree->rowDelegate();
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setMouseTracking(true);
    m_tree->setAutoScroll(true);
    m_tree->setAutoScrollMargin(16);
    m_tree->setIndentation(18);
    m_tree->setIconSize(QSize(50, 30));
    m_tree->header()->setFixedHeight(35);
    m_tree->header()->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    m_tree->setStyleSheet(QString::fromLatin1(kTreeStyle).arg(QString()));

    for (int i = 0; i < 4; ++i) {
        auto* line = new QLabel(this);
        line->setStyleSheet(QStringLiteral("border:0px;background:rgba(255, 255, 255, 180);"));
        line->hide();
        m_dropLines.append(line);
    }

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &VMediaListContainer::onListItemSelected);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &VMediaListContainer::onItemSelectionChangedSlot);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &VMediaListContainer::onListItemDoubleClicked);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &VMediaListContainer::onItemExpanded);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, &VMediaListContainer::onItemCollapsed);
    connect(m_tree, &VMediaTreeWidget::itemTextEditFinished, this, &VMediaListContainer::onItemTextEdit);
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, m_tree->viewport(),
            QOverload<>::of(&QWidget::update));
    setTreeWidgetType(m_treeType);
    for (int id : std::initializer_list<int>{MsgId::ProjectCloseStarted, MsgId::ProjectLoadFinished})
        VMsgEngine::instance()->subscribe(this, id);
}

void VMediaListContainer::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::ProjectCloseStarted:
        // While this is set, removeItem does not pick a new current row, which would be wasted
        // work for each row of a closing project.
        m_projectClosing = true;
        break;
    case MsgId::ProjectLoadFinished:
        m_projectClosing = false;
        break;
    default:
        VMediaContainerBase::customEvent(event);
        break;
    }
}

// A row is a child widget of the view and a tree item at once, and a tree item
// deletes its children: every tree relation is undone before the rows go.
VMediaListContainer::~VMediaListContainer()
{
    // Bus messages and an open menu are stopped first, so that neither reaches a half-dismantled
    // list.
    VMsgEngine::instance()->unsubscribeAll(this);
    closeMenu();
    // Without this, taking rows out would call the selection handlers during destruction.
    const QSignalBlocker quiet(m_tree);
    // Taken from the end, so the indexes still to come stay valid.
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i)
        m_tree->clearItemsRelation(m_tree->takeTopLevelItem(i));
    // Rows outside the tree are handled too, since they can still be linked to one another.
    for (const auto& row : qAsConst(m_rows))
        m_tree->clearItemsRelation(row.get());
    m_selection.clear();
    m_itemWidgets.clear();
    QList<std::shared_ptr<VMediaListItemWidget>> rows;
    {
        QMutexLocker locker(&m_rowsLock);
        // Moved out under the lock and destroyed after it is released, so no row's destructor runs
        // while the lock is held.
        rows.swap(m_rows);
    }
    rows.clear();
}

// ---- looks ----------------------------------------------------------------------------

void VMediaListContainer::setTreeWidgetType(int type)
{
    m_treeType = type;
    // Type 2 is the preplan layout with three flat columns; other types get the five media
    // columns. The type also decides which class createRow builds, so it has to be set before rows
    // are made.
    if (type == 2) {
        m_tree->setColumnCount(3);
        m_tree->setHeaderLabels({tr("  缩略图-预案"), tr("快捷键"), tr("操作")});
        m_tree->setIconSize(QSize(128, 30));
        m_tree->setIndentation(0);
        m_tree->setStyleSheet(QString::fromLatin1(kTreeStyle).arg(QString::fromLatin1(kPrePlanRowStyle)));
    } else {
        m_tree->setColumnCount(5);
        m_tree->setHeaderLabels({tr("  缩略图-名称"), tr(kKindTitle), tr(kResolutionTitle), tr(kDurationTitle),
                                 tr(kPathTitle)});
        m_tree->setIconSize(QSize(50, 30));
        m_tree->setIndentation(18);
        m_tree->setStyleSheet(QString::fromLatin1(kTreeStyle).arg(QString()));
    }
}

void VMediaListContainer::applyColumnVisibility()
{
    if (!m_group)
        return;
    const int type = m_group->type();
    // A column is hidden when the group's type shares a bit with its rule. Type 2 hides resolution
    // and path; type 16 leaves only the kind; type 128 leaves only the name, and its header is
    // hidden as well.
    const struct
    {
        const char* title;
        int hidingBits;
    } rules[] = {{kNameTitle, 0x10}, {kKindTitle, 0x80}, {kPathTitle, 0x92}, {kDurationTitle, 0x90},
                 {kResolutionTitle, 0x92}};
    for (const auto& rule : rules) {
        const int column = m_columnMap.value(tr(rule.title), 0);
        // The preplan layout has three columns, so duration (3) and path (4) do not exist there
        // and are skipped.
        if (column < m_tree->columnCount())
            m_tree->setColumnHidden(column, (type & rule.hidingBits) != 0);
    }
    m_tree->header()->setHidden((type & kScreenGroup) != 0);
}

void VMediaListContainer::setSelectionMode(int mode)
{
    m_tree->setSelectionMode(QAbstractItemView::SelectionMode(mode));
}

// ---- rows -----------------------------------------------------------------------------

VMediaListItemWidget* VMediaListContainer::createRow()
{
    // The container is the row's widget parent, while m_rows holds the shared pointer that owns
    // it. The row is not in the tree yet; placeInTree does that.
    std::shared_ptr<VMediaListItemWidget> row(m_treeType == 2
                                                  ? new VPrePlanMediaListItemWidget(QStringList(), this)
                                                  : new VMediaListItemWidget(QStringList(), this));
    row->hide();
    row->setShow(true);
    // Held for both lists, so that m_rows and m_itemWidgets change together.
    QMutexLocker locker(&m_rowsLock);
    m_rows.append(row);
    m_itemWidgets.append(row.get());
    return row.get();
}

void VMediaListContainer::placeInTree(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index)
{
    // A row is both a widget and a tree item, so the item side is chosen explicitly for calls such
    // as parent().
    QTreeWidgetItem* item = row;
    // Qt ignores the insertion of an item that still has a parent or a tree, so the row is
    // detached first.
    if (QTreeWidgetItem* oldParent = item->parent())
        oldParent->removeChild(item);
    else if (item->treeWidget() == m_tree)
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item));
    // The index is bounded after the detach. Moving one of three children to index 3 finds two
    // left and puts it at 2; an index of -1 becomes 0.
    if (parent)
        parent->insertChild(qBound(0, index, parent->childCount()), item);
    else
        m_tree->insertTopLevelItem(qBound(0, index, m_tree->topLevelItemCount()), item);

    auto* prePlanRow = dynamic_cast<VPrePlanMediaListItemWidget*>(row);
    if (prePlanRow && !row->isGroupRow() && item->treeWidget() == m_tree) {
        // A cell widget can be set only once its row is in the tree, so it is made anew with each
        // placement.
        if (QWidget* operations = VPrePlanMediaListItemWidget::createThirdColumn(prePlanRow))
            m_tree->setItemWidget(item, 2, operations);
    }
}

void VMediaListContainer::insertRow(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index)
{
    if (!row)
        return;
    placeInTree(row, parent, index);
    QMutexLocker locker(&m_rowsLock);
    // A row from createRow is found here and left alone. A second shared pointer made from the
    // same raw pointer would delete the row twice.
    for (const auto& kept : qAsConst(m_rows)) {
        if (kept.get() == row)
            return;
    }
    // A row made elsewhere: the list owns it from now on.
    m_rows.append(std::shared_ptr<VMediaListItemWidget>(row));
    m_itemWidgets.append(row);
}

void VMediaListContainer::destroyRow(VMediaListItemWidget* row)
{
    // Cut before the row can die, because a tree item deletes its children and they belong to
    // m_rows.
    m_tree->clearItemsRelation(row);
    m_selection.removeAll(row);
    // Keeps the row alive beyond the locked block; it is released when the function ends.
    std::shared_ptr<VMediaListItemWidget> taken;
    {
        QMutexLocker locker(&m_rowsLock);
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).get() == row) {
                taken = m_rows.takeAt(i);
                break;
            }
        }
        m_itemWidgets.removeAll(row);
    }
    // Destroyed outside the lock: the tree reports the change of its current row.
}

QList<VMediaListItemWidget*> VMediaListContainer::rows() const
{
    // The result is a copy, so callers can destroy rows while they walk through it.
    QList<VMediaListItemWidget*> out;
    for (const auto& row : m_rows)
        out.append(row.get());
    return out;
}

VMediaListItemWidget* VMediaListContainer::rowOfItem(VMediaItemBase* item) const
{
    if (!item)
        return nullptr;
    // Returns the first match. Where an item may have several rows, refreshItem and fillGroup go
    // through them all instead.
    for (const auto& row : m_rows) {
        if (!row->isGroupRow() && row->mediaItem() == item)
            return row.get();
    }
    return nullptr;
}

VMediaListItemWidget* VMediaListContainer::groupRowOf(VMediaGroup* group) const
{
    if (!group)
        return nullptr;
    for (const auto& row : m_rows) {
        if (row->isGroupRow() && row->group() == group)
            return row.get();
    }
    return nullptr;
}

VMediaListItemWidget* VMediaListContainer::rowOfNode(VMediaListNodeItem* node) const
{
    if (!node)
        return nullptr;
    // The node's kind picks the lookup. A failed cast gives null, which both lookups answer with
    // null.
    if (node->nodeKind() == VMediaListNodeItem::GroupNode)
        return groupRowOf(dynamic_cast<VMediaGroup*>(node));
    return rowOfItem(dynamic_cast<VMediaItemBase*>(node));
}

bool VMediaListContainer::addItem(VMediaItemBase* item, bool inShownGroup)
{
    if (!item)
        return false;
    // The row is made even if it is not shown now, because fillGroup only places rows that exist
    // and makes none.
    VMediaListItemWidget* row = createRow();
    row->setMediaItem(item);
    item->setInitState(item->initState());
    VMediaGroup* group = item->group();
    if (!inShownGroup || !group)
        return true;
    // An item of the shown group goes to the end of the top level; one in a folder goes under that
    // folder's row. If the folder has no row, the new row waits outside the tree.
    if (group == m_group) {
        insertRow(row, nullptr, m_tree->topLevelItemCount());
    } else if (VMediaListItemWidget* groupRow = groupRowOf(group)) {
        // The position comes from the group's nodes. A filter can leave fewer rows than nodes, in
        // which case placeInTree lowers the index to the end.
        insertRow(row, groupRow, group->nodes().indexOf(item));
    }
    return true;
}

bool VMediaListContainer::addGroupRow(VMediaGroup* group, bool makeCurrent)
{
    if (!group)
        return false;
    // Only a folder somewhere below the shown group is placed at once; any other gets a row that
    // waits for fillGroup.
    if (m_group && group->rootGroup() == m_group) {
        VMediaGroup* parent = group->parentGroup();
        const QList<VMediaListNodeItem*> siblings = parent ? parent->nodes() : QList<VMediaListNodeItem*>();
        const int index = siblings.indexOf(group);
        // A folder missing from its parent's nodes has no position, so no row is made and the call
        // fails.
        if (index < 0)
            return false;
        VMediaListItemWidget* row = createRow();
        row->setGroup(group);
        // When the parent has no row of its own, the folder goes to the top level.
        insertRow(row, groupRowOf(parent), index);
        row->setShow(group->isVisible());
        // Expanding has an effect only on an item that is already in a tree, so this follows the
        // insertion.
        if (group->isUnfold())
            static_cast<QTreeWidgetItem*>(row)->setExpanded(true);
        if (makeCurrent) {
            m_tree->setCurrentItem(m_tree->topLevelItem(0));
            m_tree->setCurrentItem(row);
        }
        return true;
    }
    VMediaListItemWidget* row = createRow();
    row->setGroup(group);
    row->setShow(group->isVisible());
    return true;
}

bool VMediaListContainer::removeItem(VMediaItemBase* item)
{
    VMediaListItemWidget* row = rowOfItem(item);
    // An item without a row counts as removed.
    if (!row)
        return true;
    // Types are compared, not groups: a folder made here takes its parent's type, so an item
    // inside a folder of the shown group qualifies too.
    if (!m_projectClosing && m_group && item->group() && item->group()->type() == m_group->type())
        moveCurrentAway(row);
    // The current row was moved on first, while the tree could still tell which rows are its
    // neighbours.
    destroyRow(row);
    return true;
}

void VMediaListContainer::removeGroupRows(VMediaGroup* group)
{
    const QList<VMediaListItemWidget*> all = rows();
    for (int i = all.size() - 1; i >= 0; --i) {
        VMediaListItemWidget* row = all.at(i);
        if (!row->isGroupRow() || row->group() != group)
            continue;
        moveCurrentAway(row);
        destroyRow(row);
    }
}

void VMediaListContainer::moveCurrentAway(VMediaListItemWidget* row)
{
    // Acts in extended selection only; in other modes the choice is left to the tree.
    if (!row || m_tree->selectionMode() != QAbstractItemView::ExtendedSelection)
        return;
    const QRect rect = m_tree->visualItemRect(row);
    // A row that is not laid out, such as one inside a closed folder, has no valid rectangle and
    // therefore no visible neighbour.
    if (!rect.isValid())
        return;
    const QPoint centre = rect.center();
    // Looks one row height below the centre. For a row at 64 to 95 the centre is 79 and the point
    // is 111, inside the next row; the try above it is at 47.
    QTreeWidgetItem* next = m_tree->itemAt(centre + QPoint(0, rect.height()));
    if (!next || next == row)
        next = m_tree->itemAt(centre - QPoint(0, rect.height()));
    // With no neighbour on either side, the current row stays as it is.
    if (next && next != row)
        m_tree->setCurrentItem(next);
}

bool VMediaListContainer::refreshItem(VMediaItemBase* item)
{
    // Goes through every row, shown or not, so one placed later has the new icon as well. The
    // result is false in any case.
    for (VMediaListItemWidget* row : rows()) {
        if (!row->isGroupRow() && row->mediaItem() == item)
            row->onItemIconChanged();
    }
    return false;
}

void VMediaListContainer::selectItems(const QList<VMediaItemBase*>& items)
{
    for (VMediaListItemWidget* row : rows()) {
        QTreeWidgetItem* treeItem = row;
        // Rows outside the tree are skipped. Those in it are selected or deselected to match the
        // list, so an empty list clears the selection, and folders end up deselected.
        if (treeItem->treeWidget() == m_tree)
            treeItem->setSelected(!row->isGroupRow() && items.contains(row->mediaItem()));
    }
}

void VMediaListContainer::makeItemCurrent(VMediaItemBase* item)
{
    // The first row becomes current before the item is looked up, so it stays current when the
    // item is not in the tree.
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0))
        m_tree->setCurrentItem(first);
    VMediaListItemWidget* row = rowOfItem(item);
    if (row && static_cast<QTreeWidgetItem*>(row)->treeWidget() == m_tree)
        m_tree->setCurrentItem(row);
}

// ---- showing a group --------------------------------------------------------------------

bool VMediaListContainer::setGroup(VMediaGroup* group, ItemFilter filter)
{
    // The old group's scroll position is stored before m_group is replaced. The group may have
    // been deleted since, so its guid is read only if it is still live.
    if (isLiveGroup(m_group))
        m_scrollPositions.insert(m_group->guid(), m_tree->verticalScrollBar()->value());
    m_group = group;
    // The filter is taken by value, so showEvent can pass m_itemFilter itself.
    m_itemFilter = std::move(filter);
    // Without a group the tree is left as it is; only the pointer and the filter change.
    if (!group)
        return false;
    {
        // Emptying the tree would otherwise report each change of current row and selection to the
        // handlers.
        const QSignalBlocker quiet(m_tree);
        for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* taken = m_tree->takeTopLevelItem(i);
            VMediaListItemWidget* row = VMediaTreeWidget::asRow(taken);
            // Live thumbnails of split sources leaving the top level are switched off; fillGroup
            // switches them on for those it places.
            if (row && !row->isGroupRow() && isSplitSource(row->mediaItem()))
                setLivePreview(row->mediaItem(), false);
            // Separates the row from its children too, so that each can be placed afresh.
            m_tree->clearItemsRelation(taken);
        }
    }
    applyColumnVisibility();
    {
        const QSignalBlocker quiet(m_tree);
        // Signals stay blocked here as well, so that opening folders does not run onItemExpanded.
        fillGroup(group, m_itemFilter, nullptr);
    }
    QTimer::singleShot(kScrollRestoreDelay, this, [this] {
        // The group may have changed or gone during the delay, so the present one is checked. A
        // group without a stored position gives 0, the top.
        if (isLiveGroup(m_group))
            m_tree->verticalScrollBar()->setValue(m_scrollPositions.value(m_group->guid()));
    });
    return true;
}

// Calls itself for folders. Nodes are visited in group order and each row is added at the end, so
// the tree takes over that order.
void VMediaListContainer::fillGroup(VMediaGroup* group, const ItemFilter& filter, QTreeWidgetItem* parent)
{
    if (!group)
        return;
    const QList<VMediaListItemWidget*> all = rows();
    auto placeAtEnd = [this, parent](VMediaListItemWidget* row) {
        placeInTree(row, parent, parent ? parent->childCount() : m_tree->topLevelItemCount());
    };
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            auto* sub = dynamic_cast<VMediaGroup*>(node);
            for (VMediaListItemWidget* row : all) {
                if (!row->isGroupRow() || row->group() != sub)
                    continue;
                // The folder is placed before its contents, then opened if it was open before. The
                // filter does not apply to folders, so one can show up empty.
                placeAtEnd(row);
                fillGroup(sub, filter, row);
                if (sub->isUnfold())
                    static_cast<QTreeWidgetItem*>(row)->setExpanded(true);
            }
            continue;
        }
        auto* item = dynamic_cast<VMediaItemBase*>(node);
        // An empty filter lets every item through.
        if (!item || (filter && !filter(item)))
            continue;
        for (VMediaListItemWidget* row : all) {
            if (row->isGroupRow() || row->mediaItem() != item)
                continue;
            placeAtEnd(row);
            if (isSplitSource(item))
                setLivePreview(item, true);
        }
    }
}

// Finds the group that a new folder should go into, and falls back on the shown group when no
// visible row points elsewhere.
VMediaListNodeItem* VMediaListContainer::currentNode() const
{
    if (m_tree->selectedItems().isEmpty())
        return m_group;
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(m_tree->currentItem());
    if (!row)
        return nullptr;
    if (!m_tree->isVisible())
        return m_group;
    // A row inside a closed folder cannot be seen, so it does not count as the user's place.
    for (QTreeWidgetItem* up = static_cast<QTreeWidgetItem*>(row)->parent(); up; up = up->parent()) {
        if (!up->isExpanded())
            return m_group;
    }
    if (row->isGroupRow())
        return row->group();
    // An item answers with its group, so a new folder ends up next to it.
    return row->mediaItem() ? row->mediaItem()->group() : nullptr;
}

// ---- new folders ------------------------------------------------------------------------

namespace {

VMediaGroup* runAddFolder(VMediaGroup* parent, int index)
{
    // The folder gets the type of its parent, and below also the parent's accepted media types.
    auto* created = CmdImpl::Media::AddGroup::run(VMediaListContainer::tr("文件夹"), VSafeObjectRegistry::createGuid(),
                                                  parent->type(), parent, index, false, true);
    if (created)
        created->setAcceptedMediaTypes(parent->acceptedMediaTypes());
    return created;
}

} // namespace

VMediaGroup* VMediaListContainer::addFolder()
{
    auto* parent = dynamic_cast<VMediaGroup*>(currentNode());
    if (!parent)
        return nullptr;
    // The node count as index puts the folder after the existing nodes.
    return runAddFolder(parent, parent->nodeCount());
}

// Unlike addFolder, which appends, this puts the folder directly behind the current row, at the
// same level.
void VMediaListContainer::insertFolder()
{
    VMediaListItemWidget* current = VMediaTreeWidget::asRow(m_tree->currentItem());
    if (!current)
        return;
    VMediaGroup* ownGroup = nullptr;
    if (current->isGroupRow())
        ownGroup = current->group() ? current->group()->parentGroup() : nullptr;
    else if (current->mediaItem())
        ownGroup = current->mediaItem()->group();
    QTreeWidgetItem* parentRow = groupRowOf(ownGroup);
    if (parentRow) {
        // With the current row at index 2 among its siblings, the new folder is asked for at index
        // 3.
        runAddFolder(ownGroup, parentRow->indexOfChild(current) + 1);
    } else if (m_group) {
        runAddFolder(m_group, m_tree->indexOfTopLevelItem(current) + 1);
    }
}

// ---- selection and activation ----------------------------------------------------------------

void VMediaListContainer::onItemSelectionChangedSlot()
{
    // The old selection is cleared through plain pointers, which is why destroyRow takes a dying
    // row out of m_selection.
    for (VMediaDisplayWidget* widget : qAsConst(m_selection))
        widget->setSelected(false);
    m_selection.clear();
    for (VMediaListItemWidget* row : m_tree->getSelectedItems()) {
        static_cast<VMediaDisplayWidget*>(row)->setSelected(true);
        m_selection.append(row);
    }
}

void VMediaListContainer::onListItemSelected(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(current);
    if (!row || row->isGroupRow() || !row->mediaItem())
        return;
    VMediaItemBase* item = row->mediaItem();
    // Selecting an item whose file was missing asks for another look at its path, in case the file
    // is back.
    if (item->sourceState() == kSourceMissing) {
        const auto& recheck = mediaListServices().recheckFile;
        if (recheck)
            recheck(item->path());
        else
            MediaPages::logUnset("re-check of missing files");
    }
    // Only preplan items are announced, and the message carries the row rather than the item.
    if (VMediaManager::instance()->contains(item) && item->type() == kPrePlanKind)
        VMsgEngine::instance()->postData(MsgId::LibraryItemChosen, row, false);
}

void VMediaListContainer::onListItemDoubleClicked(QTreeWidgetItem* treeItem, int)
{
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(treeItem);
    if (!row || row->isGroupRow() || !row->mediaItem())
        return;
    VMediaItemBase* item = row->mediaItem();
    if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(item)) {
        // When switching is not possible the double-click does nothing; a preplan item is not
        // opened as a document either way.
        if (VFileSwitchDetector::instance()->canSwitch())
            VPreplanInvoker::switchPrePlan(preplan, false, false);
        return;
    }
    if ((item->type() & MediaType::OfficeKinds) && item->initState() != kReady)
        return;
    VMsgEngine::instance()->postData(MsgId::OpenDocumentMedia, item, false);
}

namespace {

// A group row opened or closed: its group remembers it, and a split source at
// the head of the group shows its live thumbnail only while open.
void followUnfold(QTreeWidgetItem* treeItem, bool open)
{
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(treeItem);
    if (!row || !row->isGroupRow() || !row->group())
        return;
    // fillGroup and addGroupRow read this flag to open the folder again when its row is placed.
    row->group()->setUnfold(open);
    const QList<VMediaListNodeItem*> nodes = row->group()->nodes();
    // Only the first node is looked at. If it is a folder the cast gives null, which isSplitSource
    // answers with false.
    auto* first = nodes.isEmpty() ? nullptr : dynamic_cast<VMediaItemBase*>(nodes.first());
    if (isSplitSource(first))
        setLivePreview(first, open);
}

} // namespace

void VMediaListContainer::onItemExpanded(QTreeWidgetItem* treeItem)
{
    followUnfold(treeItem, true);
}

void VMediaListContainer::onItemCollapsed(QTreeWidgetItem* treeItem)
{
    followUnfold(treeItem, false);
}

// ---- renaming ---------------------------------------------------------------------------

void VMediaListContainer::refuseRename(VMediaListItemWidget* row, bool warning, const QString& title,
                                       const QString& text)
{
    // The row can be destroyed before the timer fires or while the box is open, so it is tested
    // again before editing restarts.
    QPointer<VMediaListItemWidget> guard(row);
    // The texts are captured by copy, as the caller's references end before the timer fires.
    QTimer::singleShot(kRefusalBoxDelay, this, [this, guard, warning, title, text] {
        if (warning)
            VTipDlg::warning(this, title, text, VTipDlg::Ok);
        else
            VTipDlg::information(this, title, text, VTipDlg::Ok);
        if (guard)
            guard->startRename();
    });
}

void VMediaListContainer::onItemTextEdit(QTreeWidgetItem* treeItem, int, QString& edited)
{
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(treeItem);
    if (!row)
        return;
    const QString text = edited.trimmed();
    const int nameColumn = m_columnMap.value(tr(kNameTitle), 0);

    if (row->isGroupRow()) {
        VMediaGroup* group = row->group();
        if (!group)
            return;
        // An empty folder name is undone without a message; any other text goes to the rename
        // command, which finds the group by guid.
        if (text.isEmpty())
            treeItem->setText(0, group->name());
        else
            VCMD::runCommand(std::make_shared<CmdImpl::Media::RenameGroup>(group->guid(), text));
        return;
    }
    VMediaItemBase* item = row->mediaItem();
    if (!item)
        return;
    // The trimmed text is compared with the stored name. For an item named "A", typing " A "
    // changes nothing but resets the cell.
    if (text == item->name()) {
        // Only spaces were added: the cell shows the name as it is.
        if (edited != text)
            treeItem->setText(nameColumn, item->name());
        return;
    }

    if (item->type() == kPrePlanKind) {
        // An empty preplan name brings up a box and then a new edit, while other items simply get
        // their old name back further down.
        if (text.isEmpty()) {
            treeItem->setText(nameColumn, item->name());
            if (MediaLib::isMainKvGroupCurrent())
                refuseRename(row, false, tr("另存为主KV"), tr("主KV名称为空"));
            else
                refuseRename(row, false, tr("另存为播放预案"), tr("预案名称为空"));
            return;
        }
        // A stored name that differs only by spaces at its ends is not checked for duplicates.
        if (text != item->name().trimmed()) {
            QList<VMediaItemBase*> preplans;
            // The search covers the preplans of the whole library, not just the shown group. The
            // item cannot match itself, since an unchanged name has already returned above.
            VMediaManager::instance()->getMediaItemsByType(kPrePlanKind, preplans);
            for (VMediaItemBase* other : qAsConst(preplans)) {
                if (other->name() == text) {
                    // The cell gets its old name back before the box opens, so the refused text is
                    // not left standing behind it.
                    treeItem->setText(nameColumn, item->name());
                    refuseRename(row, true, tr("预案名称重复"), tr("与其他播放预案名称相同"));
                    return;
                }
            }
        }
    }
    if (text.isEmpty()) {
        treeItem->setText(nameColumn, item->name());
        return;
    }
    // The item's name is changed by the command alone, which finds the item by guid.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(item->guid(), text));
}

// ---- events --------------------------------------------------------------------------------

void VMediaListContainer::resizeEvent(QResizeEvent* event)
{
    // There is no layout here, so the tree is fitted to the container by hand.
    m_tree->setGeometry(rect());
    VMediaContainerBase::resizeEvent(event);
}

void VMediaListContainer::showEvent(QShowEvent* event)
{
    // The name column gets its width on the first showing only, so a width set later by the user
    // is kept.
    if (m_firstShow) {
        m_firstShow = false;
        m_tree->setColumnWidth(m_columnMap.value(tr(kNameTitle), 0), 250);
    }
    // Filling again on each showing also places rows that were added while the list was hidden.
    setGroup(m_group, m_itemFilter);
    VMediaContainerBase::showEvent(event);
}

void VMediaListContainer::contextMenuEvent(QContextMenuEvent* event)
{
    // itemAt counts from the top of the viewport, which lies below the header, while the click
    // counts from the top of the container. In an unscrolled list with rows of 32, a click at 100
    // is looked up at 70, in the third row.
    VMediaListItemWidget* row = VMediaTreeWidget::asRow(m_tree->itemAt(event->pos() - QPoint(0, kMenuRowOffset)));
    const int type = m_group ? m_group->type() : 0;
    std::unique_ptr<VDynamicMenu> menu;
    if (row) {
        if (type == kScreenGroup)
            return;
        // A menu action can destroy the row while the menu still asks about its entries; the guard
        // then answers false.
        QPointer<VMediaListItemWidget> guard(row);
        menu.reset(VMenuManager::instance()->createMediaItemMenu(
            [guard](int id) { return guard && guard->isMenuItemEnabled(id); },
            [guard](int id) { return guard && guard->isMenuItemVisible(id); },
            [guard](int id) { return guard && guard->onMenuItemTriggered(id); },
            [guard](int id) { return guard && guard->isMenuItemChecked(id); }));
    } else {
        // A click on empty space offers the add menu, except without a group or in groups of type
        // 16 and 128.
        if (!m_group || type == kToolGroup || type == kScreenGroup)
            return;
        menu.reset(VMenuManager::instance()->createMediaSourceLibMenu(
            {}, [this](int id) { return isMenuItemVisible(id); }, {}, m_menuTriggeredCallback));
    }
    event->accept();
    if (!menu)
        return;
    // Set only while the menu is up, so closeMenu does not reach a menu that has been deleted.
    m_openMenu = menu.get();
    menu->popup(QCursor::pos());
    m_openMenu = nullptr;
}

// The menu runs inside the context-menu event, which deletes it once hidden.
void VMediaListContainer::closeMenu()
{
    if (m_openMenu)
        m_openMenu->hide();
}


// The hooks above, in the hook ledger.
namespace {

// Registered when the program's static objects are built. The accessor returns a reference, so the
// ledger sees the hooks in use rather than a copy of them.
const VHookGroup kPanelsMediaListHooks(
    "panels.mediaList",
    []() -> decltype(auto) { return mediaListServices(); },
    OST_HOOK(VMediaListServices, officePrevNext),
    OST_HOOK(VMediaListServices, recheckFile),
    OST_HOOK(VMediaListServices, setLivePreview));

}  // namespace
