// The display mapping editor's operations that make and remove rows: the add
// buttons, the mapping canvas's menu (split a port into screens, copy
// screens, delete), the rows' delete buttons and the default names. New rows
// hold provisional items that only the editor knows until it applies.
#include "panels/monitoredit/monitoreditwidget.h"

#include "core/configer.h"
#include "core/safeobject.h"
#include "display/addmonitordialog.h"
#include "display/monitoritem.h"
#include "display/monitorlabel.h"
#include "model/renderrectmanager.h"
#include "ui/dynamicmenu.h"
#include "ui/framedialog.h"
#include "ui/menumanager.h"
#include "renderedit/rendereditwidget.h"

#include <QListWidget>
#include <QMutexLocker>
#include <QPointer>

namespace {

// Role number of a port's rect on the mapping canvas. menuVisibled compares it with the current
// rect's role before it offers a split.
constexpr int kPortTag = 1;

// One split choice: the menu id and the grid it makes. rows counts tiles downwards and columns
// across, since splitItem divides the height by rows and the width by columns.
struct SplitEntry
{
    int id;
    int rows;
    int columns;
};
// menuVisibled and runMenuAction both search this table, so an entry's visibility and its action
// can't drift apart. Id 1286 cuts 2 rows of 4 tiles, 1287 cuts 4 rows of 2.
constexpr SplitEntry kSplits[] = {{1282, 1, 1}, {1283, 1, 2}, {1284, 1, 3}, {1285, 2, 2},
                                  {1286, 2, 4}, {1287, 4, 2}, {1288, 4, 4}};
constexpr int kSplitMenu = 1281;
constexpr int kDelete = 1289;
constexpr int kResetRotation = 1291;
constexpr int kCopy = 1292;

// record goes in and out: its name seeds the page, and the page's values come back only after Ok.
// On false the record is untouched, and onAddMonitorItem drops the new port.
bool runAddMonitorDialog(VMonitorEditWidget* editor, st_MonitorInfoStru& record)
{
    int width = 0, height = 0;
    VConfiger::getCanvasMaxSize(width, height);
    auto* page = new VAddMonitorDialog(record.name, width, height);
    page->setData(editor);
    VFrameDialog dialog(QObject::tr("添加显示口"), page, editor, VFrameDialog::Ok | VFrameDialog::Cancel,
                        VFrameDialog::Ok, 10, false, QMargins(24, 24, 24, 24));
    if (dialog.exec(editor, true) != VFrameDialog::Ok)
        return false;
    dialog.getContentData(&record);
    return true;
}

}  // namespace

// Returns a reference to one function shared by all editors, so assigning to it swaps the dialog
// for another way to fill the record. An empty function turns onAddMonitorItem into a no-op.
std::function<bool(VMonitorEditWidget*, st_MonitorInfoStru&)>& VMonitorEditWidget::addMonitorPage()
{
    static std::function<bool(VMonitorEditWidget*, st_MonitorInfoStru&)> page = runAddMonitorDialog;
    return page;
}

// ---- the menu ------------------------------------------------------------------------

QMenu* VMonitorEditWidget::createEditMenu()
{
    // The callback can outlive the editor. The guarded pointer then reads as null and the entry
    // counts as not visible, where a plain this would dangle.
    const QPointer<VMonitorEditWidget> self(this);
    return VMenuManager::instance()->createMonitorEditMenu(
        {}, [self](int id) { return self && self->menuVisibled(id); }, [](int) { return false; }, {});
}

// Judges by the current row. With no row, no item or a disabled mapping rect, it returns false for
// every id.
bool VMonitorEditWidget::menuVisibled(int id) const
{
    if (!m_current || !m_current->monitorItem)
        return false;
    if (m_current->mapRect && !m_current->mapRect->isEnabled())
        return false;
    const int selected = m_mapSurface->selectedCount();
    // A row without a mapping rect gets role 0, which differs from kPortTag, so no split is
    // offered for it.
    const int tag = m_current->mapRect ? m_mapSurface->renderRectRole(m_current->mapRect) : 0;
    // splitItem cuts only the current row, so a split needs exactly one selected rect.
    if (id == kSplitMenu)
        return tag == kPortTag && selected == 1;
    for (const SplitEntry& split : kSplits)
        if (split.id == id)
            return tag == kPortTag && selected == 1;
    if (id == kCopy)
        return isScreenItem(m_current->monitorItem);
    if (id == kResetRotation)
        return false;
    if (id == kDelete)
        return selected != 1;
    return false;
}

// Does not ask menuVisibled again. Splits act on the current row, while delete and copy act on the
// whole selection; an id without an action falls through and changes nothing.
void VMonitorEditWidget::runMenuAction(int id)
{
    for (const SplitEntry& split : kSplits) {
        if (split.id == id) {
            splitItem(split.rows, split.columns);
            return;
        }
    }
    if (id == kDelete) {
        deleteSelected();
    } else if (id == kCopy) {
        // The screens are gathered before the first copy, because copying adds rows to the editor;
        // the list to copy is fixed by then.
        QList<VMonitorItem*> screens;
        for (VRenderRectBase* rect : m_mapSurface->selectedRenderRects()) {
            st_MonitorEditItem* row = itemOfRect(rect);
            if (row && isScreenItem(row->monitorItem))
                screens << row->monitorItem;
        }
        for (VMonitorItem* screen : screens)
            copyScreenItem(screen);
    }
}

// ---- names --------------------------------------------------------------------------

QString VMonitorEditWidget::getUniqueMonitorName() const
{
    // Ports and screens share one set of taken names, since onNameEditFinished refuses a clash
    // between the two kinds as well. Names of removed rows are free again.
    QStringList taken;
    for (const auto& [id, row] : m_items)
        if (row->state != st_MonitorEditItem::Removed)
            taken << row->name;
    return MonitorPlacement::uniqueName(tr("显示口"), taken);
}

// Differs from getUniqueMonitorName only in the base word. It reserves nothing: until a row with
// the name exists, a second call gives the same name.
QString VMonitorEditWidget::getUniqueScreenName() const
{
    QStringList taken;
    for (const auto& [id, row] : m_items)
        if (row->state != st_MonitorEditItem::Removed)
            taken << row->name;
    return MonitorPlacement::uniqueName(tr("屏幕"), taken);
}

// The result tells whether a live row of either kind exists, not whether a name was appended: with
// two ports and no screen, asking for screens gives true and an unchanged list. names may be null.
// The names come from the items' records, so a name typed but not yet applied is not among them.
bool VMonitorEditWidget::getAllDeviceNameList(bool screens, QStringList* names) const
{
    bool any = false;
    for (const auto& [id, row] : m_items) {
        if (row->state == st_MonitorEditItem::Removed || !row->monitorItem)
            continue;
        any = true;
        if (names && isScreenItem(row->monitorItem) == screens)
            names->append(row->monitorItem->getInfo().name);
    }
    return any;
}

// Copies the live rows into plain values, so MonitorPlacement can compute places without touching
// rects or items. mapQuad and mapEnabled are filled only where hasMapRect is true.
QList<MonitorPlacement::Row> VMonitorEditWidget::placementRows() const
{
    QList<MonitorPlacement::Row> rows;
    for (const auto& [id, row] : m_items) {
        if (row->state == st_MonitorEditItem::Removed || !row->monitorItem)
            continue;
        MonitorPlacement::Row r;
        r.id = row->id;
        r.screen = isScreenItem(row->monitorItem);
        r.hasMapRect = row->mapRect != nullptr;
        if (row->mapRect) {
            r.mapQuad = row->mapRect->destRect();
            r.mapEnabled = row->mapRect->isEnabled();
        }
        rows << r;
    }
    return rows;
}

// ---- adding ---------------------------------------------------------------------------

void VMonitorEditWidget::onAddMonitorItem()
{
    // The port is made before the dialog because its record supplies the starting values. If the
    // dialog is cancelled, the unique_ptr deletes it and the editor stays unchanged.
    auto port = std::make_unique<VMonitorItem>(VSafeObjectRegistry::createGuid());
    st_MonitorInfoStru record = port->getInfo();
    record.name = getUniqueMonitorName();
    const auto& page = addMonitorPage();
    if (!page || !page(this, record))
        return;
    // Read once the dialog has closed, so the origin and the closed state follow from the rows as
    // they are now.
    const QList<MonitorPlacement::Row> rows = placementRows();
    const PointRect quad =
        PointRect::fromOrigin(MonitorPlacement::newPortOrigin(rows), 0, record.width, record.height);
    record.posInSrceenMangeDlg = quad;
    record.position = quad;
    record.isLocal = false;
    record.bClosed = MonitorPlacement::newPortStartsClosed(rows);
    port->setInfo(record);
    VMonitorItem* raw = port.get();
    // From here m_provisional owns the item and the row only points to it. Moving the unique_ptr
    // does not move the object, so raw stays valid until removeRow erases the entry.
    m_provisional.emplace(raw, std::move(port));
    addPortItem(raw, st_MonitorEditItem::Added);
}

void VMonitorEditWidget::onAddScreenItem()
{
    addNewScreen(getUniqueScreenName(), st_MonitorEditItem::Added);
}

// Builds an upright, open screen at a place computed from the current rows, and returns the row
// that addRow made for it.
st_MonitorEditItem* VMonitorEditWidget::addNewScreen(const QString& name, EditState state)
{
    const QRectF r = MonitorPlacement::newScreenRect(placementRows());
    st_MonitorInfoStru record;
    record.name = name;
    record.posInSrceenMangeDlg = PointRect::fromRectF(r);
    record.position = record.posInSrceenMangeDlg;
    record.angle = 0;
    record.bNameHidden = false;
    record.bClosed = false;
    auto screen = std::make_unique<VScreenItem>(VSafeObjectRegistry::createGuid());
    // The record starts out blank, so the item's own guid has to go in before setInfo receives it.
    record.guid = screen->guid();
    screen->setInfo(record);
    VMonitorItem* raw = screen.get();
    m_provisional.emplace(raw, std::move(screen));
    return addRow(raw, state, true, name, true);
}

// Everything but the guid is taken from the record, so one record can serve several screens. The
// row is called name, while record.name goes to the label's tooltip; the two may differ.
st_MonitorEditItem* VMonitorEditWidget::addScreenFromRecord(const QString& name, const st_MonitorInfoStru& record,
                                                            EditState state)
{
    auto screen = std::make_unique<VScreenItem>(VSafeObjectRegistry::createGuid());
    st_MonitorInfoStru copy = record;
    copy.guid = screen->guid();
    screen->setInfo(copy);
    VMonitorItem* raw = screen.get();
    m_provisional.emplace(raw, std::move(screen));
    st_MonitorEditItem* row = addRow(raw, state, true, name, false);
    if (row && row->label)
        row->label->setToolTip(record.name);
    return row;
}

// Lays a grid of new screens over the current rect and keeps the row being split. A 1920 by 1080
// port cut 2 by 2 gives four screens of 960 by 540; 1 by 1 gives a single screen of the full size.
void VMonitorEditWidget::splitItem(int rows, int columns)
{
    st_MonitorEditItem* row = m_current;
    if (!row || !row->mapRect || rows < 1 || columns < 1)
        return;
    // Quad and angle are copied out before the loop adds rows, so every tile comes from the same
    // geometry even if the current row changes meanwhile.
    const PointRect quad = row->mapRect->destRect();
    const float angle = row->mapRect->rotation();
    float width = 0, height = 0;
    quad.size(width, height);
    const QList<PointRect> tiles = MonitorPlacement::splitTiles(quad, angle, width, height, rows, columns);
    for (const PointRect& tile : tiles) {
        st_MonitorInfoStru record;
        // Asked anew for each tile, so that the rows added in earlier turns count as taken.
        record.name = getUniqueScreenName();
        record.width = width / float(columns);
        record.height = height / float(rows);
        record.angle = angle;
        record.bNameHidden = false;
        record.bClosed = false;
        record.iBindPort = -1;
        record.posInSrceenMangeDlg = tile;
        record.position = tile;
        addScreenFromRecord(record.name, record, st_MonitorEditItem::Added);
    }
}

// The place comes from the mapping rect, which may have been moved since the record was written;
// the record's own quad serves only when there is no rect.
void VMonitorEditWidget::copyScreenItem(VMonitorItem* screen)
{
    st_MonitorEditItem* row = rowOfItem(screen);
    if (!row || !screen || row->state == st_MonitorEditItem::Removed)
        return;
    auto copy = std::make_unique<VScreenItem>(VSafeObjectRegistry::createGuid());
    st_MonitorInfoStru record = screen->getInfo();
    record.guid = copy->guid();
    PointRect quad = row->mapRect ? row->mapRect->destRect() : record.posInSrceenMangeDlg;
    // Shifts the copy so that it doesn't cover its source: a corner at (100, 200) goes to (140,
    // 240).
    quad.translate(40, 40);
    record.posInSrceenMangeDlg = quad;
    record.position = quad;
    record.name = getUniqueScreenName();
    copy->setInfo(record);
    VMonitorItem* raw = copy.get();
    m_provisional.emplace(raw, std::move(copy));
    addScreenItem(raw, st_MonitorEditItem::Added);
}

// ---- deleting -------------------------------------------------------------------------

void VMonitorEditWidget::deleteSelected()
{
    // Each row is listed once, and before any removal. Removing an added row frees it, so a second
    // visit, or a walk over rects that are being destroyed, would meet dead pointers.
    QList<st_MonitorEditItem*> rows;
    for (VRenderRectBase* rect : m_mapSurface->selectedRenderRects())
        if (st_MonitorEditItem* row = itemOfRect(rect))
            if (!rows.contains(row))
                rows << row;
    for (st_MonitorEditItem* row : rows) {
        if (isScreenItem(row->monitorItem))
            removeScreenItem(row);
        else
            removePortItem(row);
    }
}

// Works only as a slot: sender() names the label whose button was pressed, and the label names the
// row. Called directly, it finds no sender and does nothing.
void VMonitorEditWidget::onDeleteMonitor()
{
    QMutexLocker lock(&m_mutex);
    auto* label = qobject_cast<VMonitorLabel*>(sender());
    if (label && label->editItem())
        removePortItem(label->editItem());
}

void VMonitorEditWidget::onDeleteScreen()
{
    QMutexLocker lock(&m_mutex);
    auto* label = qobject_cast<VMonitorLabel*>(sender());
    if (label && label->editItem())
        removeScreenItem(label->editItem());
}

// The row pointer may be dead after this call, because a row in state Added is erased outright.
void VMonitorEditWidget::removePortItem(st_MonitorEditItem* row)
{
    removeRow(row, false);
}

void VMonitorEditWidget::removeScreenItem(st_MonitorEditItem* row)
{
    removeRow(row, true);
}

// Takes a row off the panels, its list and both canvases. An added row then vanishes together with
// its provisional item; another stays behind as Removed, the mark of a deletion still to be
// applied. screen must match the row's kind, as it picks the list and the counter.
void VMonitorEditWidget::removeRow(st_MonitorEditItem* row, bool screen)
{
    // A second removal ends here, so m_screenCount is not lowered twice for one screen.
    if (!row || row->state == st_MonitorEditItem::Removed)
        return;
    if (row == m_current) {
        // Reset before the panels are cleared: clearing them can run slots that write to
        // m_current, and the row may be freed further down.
        m_current = nullptr;
        clearMappingPanel();
        clearScreenEffectEditPropertyPanel();
    }
    if (row->label && m_labels.contains(row->label)) {
        QListWidget* list = screen ? m_screenList : m_portList;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole).toInt() == row->id) {
                // takeItem hands the entry over to the caller, so it must be deleted here. The
                // indexes behind it shift, and the loop stops.
                delete list->takeItem(i);
                break;
            }
        }
        m_labels.removeAll(row->label);
        // The label may be the sender of the signal now being handled, so it is deleted later. Cut
        // off from its row first, it leads any late signal to no row.
        row->label->setEditItem(nullptr);
        row->label->hide();
        row->label->deleteLater();
        row->label = nullptr;
    }
    removeItemRects(row);
    if (screen)
        --m_screenCount;
    if (row->state == st_MonitorEditItem::Added) {
        // The item goes first, while the row still holds the pointer that finds it. Once m_items
        // lets go of the row it must not be read, hence the return.
        m_provisional.erase(row->monitorItem);
        m_items.erase(row->id);
        return;
    }
    row->state = st_MonitorEditItem::Removed;
}

// Drops the row of an item that is going away. An existing row passes through removeRow first,
// which clears its label and rects; one already Removed only leaves m_items. Added rows are left
// alone, since their items belong to m_provisional.
void VMonitorEditWidget::forgetItem(VMonitorItem* item)
{
    st_MonitorEditItem* row = item ? rowOfItem(item) : nullptr;
    if (!row || row->state == st_MonitorEditItem::Added)
        return;
    // The message comes while the item is still alive.
    const bool screen = isScreenItem(item);
    // Copied out, so that the erase below doesn't take its key from the row it frees.
    const int id = row->id;
    if (row->state == st_MonitorEditItem::Existing)
        removeRow(row, screen);
    // The row (now Removed, or removed before) has nothing left to apply.
    m_items.erase(id);
}

// For each rect the row's pointer is cleared first, then the rect leaves its canvas, then it is
// destroyed. That way neither the row nor the canvas is left holding a dead rect.
void VMonitorEditWidget::removeItemRects(st_MonitorEditItem* row)
{
    if (row->mapRect) {
        VRenderRectBase* rect = row->mapRect;
        row->mapRect = nullptr;
        m_mapSurface->removeRenderRect(rect);
        VRenderRectManager::instance()->destroyRenderRect(rect);
    }
    if (row->layoutRect) {
        VRenderRectBase* rect = row->layoutRect;
        row->layoutRect = nullptr;
        m_layoutSurface->removeRenderRect(rect);
        VRenderRectManager::instance()->destroyRenderRect(rect);
    }
}
