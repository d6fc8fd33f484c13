#pragma once
// The list view of the media library: the shown group as a tree, one row per
// media item and one group row per sub-group, sub-groups nested to any depth.
// Rows live in the view's row list for their whole life; showing another
// group only takes their tree items out of the tree and puts others in.
// Renames and new folders leave the view as commands; rows dragged within
// the tree change the library's groups and then run the move command for the
// LAN peers; files and folders dropped from outside become file commands and
// sub-groups.

#include "media/mediagroup.h"
#include "panels/medialib/mediacontainerbase.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <memory>

class QLabel;
class QMimeData;
class VDynamicMenu;
class VMediaListItemWidget;
class VMediaItemDelegate;

// What the list view asks of parts of the program built after it. Until one
// is connected, asking for it logs once and does nothing.
struct VMediaListServices
{
    // The office page-turn command (the document item, true: previous page).
    std::function<void(VMediaItemBase* item, bool previous)> officePrevNext;
    // Has the media library check the folder of a file it misses again.
    std::function<void(const QString& path)> recheckFile;
    // Starts or stops the live thumbnail of a split source, refreshed every interval.
    std::function<void(VMediaItemBase* item, bool on, int intervalMs)> setLivePreview;
};

VMediaListServices& mediaListServices();

// The tree of the list view: remembers the last left press, starts drags on
// mouse moves and turns the page keys into office page turns.
class VMediaTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VMediaTreeWidget(QWidget* parent = nullptr);

    // The zone of a drop at point in the item's zone rectangle: -1 none,
    // 0 above, 1 into (group rows), 2 below.
    int getLineInFolderItemModel(QTreeWidgetItem* item, QRect zone, QPoint point) const;
    // The row a model index of the tree stands for.
    VMediaListItemWidget* rowOf(const QModelIndex& index) const;
    static VMediaListItemWidget* asRow(QTreeWidgetItem* item);
    VMediaItemDelegate* rowDelegate() const { return m_delegate; }
    // The list drag of the selected rows (nothing without a selection).
    void startMediaListDrag();

signals:
    void itemTextEditFinished(QTreeWidgetItem* item, int column, QString& text);

public slots:
    void onItemEditFinished(QWidget* editor);
    void onItemDoubleClickedSlot(QTreeWidgetItem* item, int column);
    QList<VMediaListItemWidget*> getSelectedItems() const;
    bool isSubNode(VMediaListItemWidget* parentRow, VMediaListItemWidget* row) const;
    bool isItemVisible(QTreeWidgetItem* item) const;
    void clearItemsRelation(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint m_pressPos;
    VMediaItemDelegate* m_delegate = nullptr;
};

// Edits names in a plain line edit and draws rows without a focus frame; a
// hidden row has height 0.
class VMediaItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using SizeHook = std::function<int(int height, const QStyleOptionViewItem& option, const QModelIndex& index)>;
    explicit VMediaItemDelegate(QObject* parent = nullptr);
    void setSizeHook(SizeHook hook) { m_sizeHook = std::move(hook); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SizeHook m_sizeHook;
};

class VMediaListContainer : public VMediaContainerBase
{
    Q_OBJECT
public:
    explicit VMediaListContainer(QWidget* parent = nullptr);
    ~VMediaListContainer() override;

    bool addItem(VMediaItemBase* item, bool inShownGroup) override;
    bool refreshItem(VMediaItemBase* item) override;
    void selectItems(const QList<VMediaItemBase*>& items) override;
    void makeItemCurrent(VMediaItemBase* item) override;
    bool removeItem(VMediaItemBase* item) override;
    bool setGroup(VMediaGroup* group, ItemFilter filter) override;
    VMediaGroup* addFolder() override;
    void insertFolder() override;
    void importFolder(const QString& path) override;
    VMediaListNodeItem* currentNode() const override;
    void closeMenu() override;

    // Extended selection for media and preplan groups, single otherwise.
    void setSelectionMode(int mode);
    bool addGroupRow(VMediaGroup* group, bool makeCurrent);
    void removeGroupRows(VMediaGroup* group);

    // ---- rows ----
    // A media row (tree type 1) or preplan row (type 2), in the row list only.
    VMediaListItemWidget* createRow();
    // Puts the row's tree item under parent (top level without) at index and
    // keeps the row in the row list.
    void insertRow(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index);
    QList<VMediaListItemWidget*> rows() const;
    VMediaListItemWidget* rowOfItem(VMediaItemBase* item) const;
    VMediaListItemWidget* groupRowOf(VMediaGroup* group) const;
    VMediaListItemWidget* rowOfNode(VMediaListNodeItem* node) const;
    void fillGroup(VMediaGroup* group, const ItemFilter& filter, QTreeWidgetItem* parent);
    void moveCurrentAway(VMediaListItemWidget* row);
    // The context menu while it runs, else null.
    VDynamicMenu* openMenu() const { return m_openMenu; }

    // ---- drag and drop, folder import ----
    void showDropIndicator(QTreeWidgetItem* row, QRect zone, QPoint point);
    void moveRowNextTo(VMediaListItemWidget* dragged, VMediaListItemWidget* target, int zone);
    void moveRowInto(VMediaListItemWidget* dragged, VMediaListItemWidget* target);
    void importFolderInto(const QString& path, VMediaGroup* group);
    void importFolderContents(const QString& path, VMediaGroup* group);
    // The tree item under a view position moved up by the header, and its
    // zone rectangle (the item's visual rectangle moved down by its height).
    QTreeWidgetItem* dropTargetAt(const QPoint& pos, QRect* zone) const;
    QList<QLabel*> dropLines() const { return m_dropLines; }

public slots:
    void onListItemSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onItemSelectionChangedSlot();
    void onListItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onItemTextEdit(QTreeWidgetItem* item, int column, QString& text);
    void onItemExpanded(QTreeWidgetItem* item);
    void onItemCollapsed(QTreeWidgetItem* item);
    QMap<QString, int> getListColumnMap() const { return m_columnMap; }
    void moveAction(st_GroupMove move);
    void setTreeWidgetType(int type);
    VMediaTreeWidget* getMediaTreeWidget() const { return m_tree; }
    void setDragAble(bool able);

protected:
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Sets the header and column visibility for the shown group's type.
    void applyColumnVisibility();
    // Puts the row's tree item under parent (top level without) at index,
    // out of wherever it was, and gives a preplan row its operations column.
    void placeInTree(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index);
    // Takes the row out of the row list, which destroys it; its child rows
    // are taken out of it first and stay alive.
    void destroyRow(VMediaListItemWidget* row);
    // The rename refused by the preplan checks: the box 10 ms later, then the
    // row's editor again.
    void refuseRename(VMediaListItemWidget* row, bool warning, const QString& title, const QString& text);
    // The row drop and the file drop of dropEvent.
    void dropRows(const QPoint& pos);
    void dropFiles(const QList<QUrl>& urls, const QPoint& pos);
    void appendToShownGroup(VMediaListItemWidget* row);
    // Takes the row out of its parent row (or the top level) and its node out
    // of that row's group, appends both under parentItem (the top level
    // without one) and to destination, and runs the move command.
    void appendRowUnder(VMediaListItemWidget* row, QTreeWidgetItem* parentItem, VMediaGroup* destination);
    void hideDropLines();

    // Between the start and the end of a project's closing: the rows go one
    // by one and the current row is not moved off each (finding a row's place
    // in a tree of hundreds of rows of their own heights goes over all the
    // rows above it).
    bool m_projectClosing = false;
    // placeInTree with -1 (or an index past the end) appending.
    void placeRow(VMediaListItemWidget* row, QTreeWidgetItem* parent, int index);
    // Whether the drag carries a library format this view moves rows by.
    bool hasRowFormat(const QMimeData* data) const;

    QMap<QString, int> m_columnMap;
    VMediaTreeWidget* m_tree = nullptr;
    VMediaItemDelegate* m_delegate = nullptr;
    QList<QLabel*> m_dropLines;
    QList<std::shared_ptr<VMediaListItemWidget>> m_rows;
    mutable QMutex m_rowsLock;
    QPointer<VDynamicMenu> m_openMenu;
    bool m_firstShow = true;
    int m_dragScrollValue = 0;
    int m_treeType = 1;
    bool m_dragAble = true;
    // The scroll position each group was last shown at, by group guid.
    QHash<QString, int> m_scrollPositions;
};
