// The library panel's menus, control buttons, shortcuts and bus messages.
#include "panels/medialib/medialibwidget.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/groupnavi.h"
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/subgroupwidget.h"
#include "panels/medialib/tabnavi.h"
#include "ui/dynamicmenu.h"
#include "ui/menumanager.h"
#include "ui/shortcutmanager.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <tuple>

namespace {

constexpr int kPrePlanGroup = 8;
constexpr int kPrePlanFlag = 0x20000;

// The add entries of the add-media menu and the media kinds each needs.
struct AddEntry
{
    int id;
    // One bit shared with m_mediaKindMask is enough: 0xA040 lets the entry through when the mask
    // holds 0x40, 0x2000 or 0x8000.
    int gate;
    bool (VMediaLibWidget::*add)();
};

// menuExec searches this table by id and stops at the first match, so an id must appear once.
const AddEntry kAddEntries[] = {
    {1362, 0x7, &VMediaLibWidget::addFilesDialog},   {1363, 0x10, &VMediaLibWidget::addSubtitle},
    {1376, 0xA040, &VMediaLibWidget::addOfficeFiles}, {1365, 0x800020, &VMediaLibWidget::addCaptureDevice},
    {1375, 0x80, &VMediaLibWidget::addNetworkStream}, {1379, 0x800000, &VMediaLibWidget::addNdiSource},
    {1364, 0x8, &VMediaLibWidget::addScreenCapture},  {1395, 0x400, &VMediaLibWidget::addPlaylist},
    {1396, 0x1000, &VMediaLibWidget::addWebPage},
};

} // namespace

// The whole type must lie inside the mask. With a mask of 0x7, type 0x1 passes, while 0x11 leaves
// 0x10 over and is refused.
bool VMediaLibWidget::withinMask(const VMediaItemBase* item) const
{
    return (item->type() & ~m_mediaKindMask) == 0;
}

// Looser than withinMask: one common bit is enough, so type 0x11 passes a mask of 0x7 here.
bool VMediaLibWidget::matchesMask(const VMediaItemBase* item) const
{
    return (item->type() & m_mediaKindMask) != 0;
}

// ---- menus -----------------------------------------------------------------------

bool VMediaLibWidget::menuVisibled(int iMenuID)
{
    if (!m_currentGroup)
        return false;
    const int kind = m_currentGroup->type();
    // Tested before the general rule below, which would hide this entry in the very group kind it
    // belongs to, since 2 is among the excluded bits.
    if (iMenuID == 1395)
        return kind == 2;
    if (iMenuID == 4129)
        return kind == kPrePlanGroup;
    // The remaining entries are hidden in groups with one of these bits: kind 32 shows them, kind
    // 16 does not.
    return (kind & (2 | 4 | 16 | 64)) == 0;
}

// The setting is read on each call, so the mark follows the stored value. The three ids pair with
// the same sizes as in menuExec, and one of them at most is checked.
bool VMediaLibWidget::menuChecked(int iMenuID)
{
    const int setting = VConfiger::instance()->getInt(QStringLiteral("MediaThumbSize"));
    switch (iMenuID) {
    case 4130:
        return setting == 2;
    case 4131:
        return setting == 1;
    case 4132:
        return setting == 0;
    default:
        return false;
    }
}

// Reached from the add menu and also from the UiActionTriggered message. The result is true even
// for an unknown id or a refused media kind.
bool VMediaLibWidget::menuExec(int iMenuID)
{
    for (const AddEntry& entry : kAddEntries) {
        if (entry.id != iMenuID)
            continue;
        // The media kind is checked here because menuVisibled looks at the group alone. A refused
        // entry still ends the search and does nothing.
        if (m_mediaKindMask & entry.gate)
            (this->*entry.add)();
        return true;
    }
    switch (iMenuID) {
    case 4130:
        applySize(2);
        break;
    case 4131:
        applySize(1);
        break;
    case 4132:
        applySize(0);
        break;
    case 1381:
        deleteCurrentTagGroup();
        break;
    case 1382:
        renameCurrentNavigatorGroup();
        break;
    default:
        break;
    }
    return true;
}

void VMediaLibWidget::deleteCurrentTagGroup()
{
    if (!m_currentGroup || m_currentGroup->type() == kPrePlanGroup)
        return;
    // A group goes only when it is empty; otherwise the user gets a warning and nothing is
    // changed.
    if (m_currentGroup->nodeCount() > 0) {
        VTipDlg::warning(this, tr("删除标签"), tr("标签下存在素材，无法删除!"), VTipDlg::Ok);
        return;
    }
    // m_currentGroup is not cleared here; onGroupRemoving does that when the message about this
    // group arrives.
    VMediaManager::instance()->deleteGroup(m_currentGroup);
}

void VMediaLibWidget::renameCurrentNavigatorGroup()
{
    VGroupNaviItem* row = m_groupNavi->currentItemWidget();
    if (!row)
        return;
    const QPointF centre = QRectF(row->rect()).center();
    // Renaming starts by handing the row a made-up left double-click at its centre, so it takes
    // the same path as a user's double-click.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centre, row->mapToGlobal(centre.toPoint()), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    // Called directly rather than posted, so the event can live on the stack.
    row->mouseDoubleClickEvent(&doubleClick);
}

void VMediaLibWidget::popupAddMenu(const QPoint& globalPos)
{
    // The menu belongs to this call and is deleted when it returns. Its entries ask menuVisibled
    // whether to show and report the choice to menuExec.
    std::unique_ptr<VDynamicMenu> menu(VMenuManager::instance()->createMediaSourceLibMenu(
        {}, [this](int id) { return menuVisibled(id); }, {}, [this](int id) { return menuExec(id); }));
    if (menu)
        menu->popup(globalPos);
}

// ---- control buttons ---------------------------------------------------------------

void VMediaLibWidget::ctrlBtnClickFun(int iBtnID)
{
    if (iBtnID == 11) {
        // geometry() is in the parent's coordinates, hence the mapping through the parent. The
        // menu opens at the mouse horizontally but at the lower edge of the buttons vertically.
        const QPoint below = m_ctrlGroup->parentWidget()->mapToGlobal(m_ctrlGroup->geometry().bottomLeft());
        popupAddMenu(QPoint(QCursor::pos().x(), below.y()));
        return;
    }
    if (iBtnID != 12)
        return;
    // The request goes to the first selected widget of the view on display, with the same action
    // id that the Delete key sends.
    VMediaDisplayWidget* first = viewContainer(m_viewMode)->firstSelectedWidget();
    if (!first) {
        VTipDlg::information(this, tr("删除"), tr("当前无选中素材！"), VTipDlg::Ok);
        return;
    }
    first->onMenuItemTriggered(1387);
}

void VMediaLibWidget::onAddMediaClickedSlot()
{
    // Of the mapped corner only the height is used; the horizontal place comes from the mouse, as
    // for the control button.
    const QPoint below = m_tabNavi->parentWidget()->mapToGlobal(m_tabNavi->geometry().bottomRight());
    popupAddMenu(QPoint(QCursor::pos().x(), below.y()));
}

void VMediaLibWidget::onAddGroupClicked()
{
    addTagGroup();
}

// ---- shortcuts ---------------------------------------------------------------------

namespace {

// The library panels there are, oldest first.
QList<QPointer<VMediaLibWidget>>& libraryPanels()
{
    // The entries are QPointers, which turn null when a panel is destroyed, so a panel need not
    // sign off here.
    static QList<QPointer<VMediaLibWidget>> panels;
    return panels;
}

// The panel the main window's Ctrl+I adds files to: the one that holds the
// keyboard focus, else the first of the play page (not a preplan panel).
VMediaLibWidget* addFilesPanel()
{
    QList<QPointer<VMediaLibWidget>>& panels = libraryPanels();
    // Dead entries must go first, because both loops below use the pointers without a test.
    panels.removeAll(nullptr);
    const QWidget* focus = QApplication::focusWidget();
    for (VMediaLibWidget* panel : qAsConst(panels))
        if (focus && panel->isAncestorOf(focus))
            return panel;
    // New panels are appended, so the oldest one in mode 0 wins.
    for (VMediaLibWidget* panel : qAsConst(panels))
        if (panel->prePlanMode() == 0)
            return panel;
    return nullptr;
}

}  // namespace

void VMediaLibWidget::addFilesByKey()
{
    VMediaContainerBase* view = viewContainer(m_viewMode);
    view->closeMenu();
    // The group asked is the view's own current group, not m_currentGroup. Files can be added when
    // its type has bit 1 or 32; a group of type 8 or 16 ignores the key.
    VMediaGroup* group = view->currentGroup();
    if (group && (group->type() & (1 | 32)))
        addFilesDialog();
}

void VMediaLibWidget::initShortcut()
{
    // Keeps a repeated call from registering the panel and its keys twice.
    if (m_shortcuts)
        return;
    // Ctrl+I is the main window's, whatever part of it has the focus (the
    // program editor, the property page): it is registered once, window-wide,
    // and adds files in the library panel the focus is in, else in the play
    // page's. The other keys act in the panel that holds the keyboard focus:
    // both library panels share the main window, and the same key registered
    // window-wide twice is ambiguous, so neither panel would get it.
    libraryPanels().append(this);
    VShortCutManager* keys = VShortCutManager::instance();
    const QString addLocalFile = QStringLiteral("MediaItem:AddLocalFile");
    // The name is looked up first, so the second panel finds the key in place and leaves it alone.
    if (VShortCutHandler* window = keys->defaultHandler(); window && !window->shortcut(addLocalFile))
        keys->addShortcut(addLocalFile, QKeySequence(QStringLiteral("Ctrl+I")), [] {
            // The panel is looked up when the key is pressed. The handler captures no panel and so
            // keeps working after the one that registered it is gone.
            if (VMediaLibWidget* panel = addFilesPanel())
                panel->addFilesByKey();
        });
    m_shortcuts = keys->createHandler(this);
    if (!m_shortcuts)
        return;
    m_shortcuts->addShortcut(
        QStringLiteral("MediaItem:Rename"), QKeySequence(QStringLiteral("F2")),
        [this] {
            VMediaContainerBase* view = viewContainer(m_viewMode);
            // An open context menu is closed before the action starts, as for the other keys.
            view->closeMenu();
            if (VMediaDisplayWidget* first = view->firstSelectedWidget())
                first->onMenuItemTriggered(1402);
        },
        false, true);
    m_shortcuts->addShortcut(
        QStringLiteral("MediaItem:DeleteMedia"), QKeySequence(QStringLiteral("Delete")),
        [this] {
            VMediaContainerBase* view = viewContainer(m_viewMode);
            view->closeMenu();
            VMediaGroup* group = view->currentGroup();
            // Refuses a group whose type has no bit outside 0x50: 16, 64 and 80 are refused, 32
            // passes.
            if (!group || (group->type() & ~0x50) == 0)
                return;
            if (VMediaDisplayWidget* first = view->firstSelectedWidget())
                first->onMenuItemTriggered(1387);
        },
        false, true);
}

// ---- bus messages ------------------------------------------------------------------

void VMediaLibWidget::connectNavigators(bool on)
{
    // A repeated message must not connect twice, or one change of tab would run onSwitchTab twice.
    if (on == m_navigatorsConnected)
        return;
    if (on) {
        m_naviConnection = connect(m_groupNavi, &VGroupNaviWidget::currentChanged, this, &VMediaLibWidget::onSwitchTab);
        m_tabConnection = connect(m_tabNavi, &VTabNaviWidget::currentTabChanged, this, &VMediaLibWidget::onSwitchTab);
    } else {
        // The stored handles cut exactly these two connections and leave others between the same
        // objects alone.
        disconnect(m_naviConnection);
        disconnect(m_tabConnection);
    }
    m_navigatorsConnected = on;
}

void VMediaLibWidget::onItemAdded(VMediaItemBase* item)
{
    if (!item || !matchesMask(item))
        return;
    // Groups are compared by name, since a preplan item gives its group as planGroup(), which is a
    // name.
    const QString shownName = m_currentGroup ? m_currentGroup->name() : QString();
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    if (!preplan && item->group()) {
        // Both views get the item whichever is on display; the flag tells them whether its group
        // is the one shown.
        const bool onShow = shownName == item->group()->name();
        m_thumbView->addItem(item, onShow);
        m_listView->addItem(item, onShow);
    } else {
        // A preplan item, or one without a group, goes only to the view on display: mode 2 is the
        // thumbnails, mode 1 the list.
        const bool onShow = preplan && shownName == preplan->planGroup();
        if (m_viewMode == 2)
            m_thumbView->addItem(item, onShow);
        else if (m_viewMode == 1)
            m_listView->addItem(item, true);
    }
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryChanged, true);
}

void VMediaLibWidget::onItemRemoving(VMediaItemBase* item)
{
    if (!item || !matchesMask(item))
        return;
    m_thumbView->removeItem(item);
    m_listView->removeItem(item);
    VMsgEngine::instance()->postMessage(MsgId::MediaLibraryChanged, true);
}

void VMediaLibWidget::onGroupAdded(VMediaGroup* group)
{
    // One bit in common with the panel's group mask is enough.
    if (!group || (group->type() & m_groupKindMask) == 0)
        return;
    if (group->parentGroup()) {
        // A sub-group has no tab or navigator entry, only a row in the list. The flag is false
        // while a library loads, so loaded folders do not pull the current row along.
        if (m_viewMode == 1)
            m_listView->addGroupRow(group, m_currentNewSubGroup);
        return;
    }
    // Mode 0 lists top-level groups in the navigator, where type 32 alone can be edited. Mode 1
    // uses tabs and leaves out the group named R6.
    if (m_prePlanMode == 0) {
        if (VGroupNaviItem* row = m_groupNavi->addGroupItem(group))
            row->setEditable(group->type() == 32);
    } else if (m_prePlanMode == 1 && group->name() != tr("R6")) {
        m_tabNavi->addGroupTab(group);
    }
    // With no current group yet, the new one brings the panel to its first entry.
    if (!m_currentGroup)
        onSwitchTab(0);
}

void VMediaLibWidget::onGroupRemoving(VMediaGroup* group)
{
    if (!group)
        return;
    const QString name = group->name();
    // Only top-level groups have a tab or a navigator entry; a sub-group of the
    // same name must not take them away.
    if (VMediaManager::instance()->mediaGroups().contains(group)) {
        m_tabNavi->removeTabByName(name);
        m_groupNavi->removeGroupItem(name);
    }
    m_groupSub->removeItemByName(name);
    m_groupNavi->clearCurrent();
    m_listView->removeGroupRows(group);
    // The thumbnail view's group decides for both views, so neither keeps a pointer to the group
    // that is leaving.
    if (m_thumbView->currentGroup() == group) {
        m_thumbView->setGroup(nullptr, kindFilter());
        m_listView->setGroup(nullptr, kindFilter());
    }
    if (m_currentGroup == group)
        m_currentGroup = nullptr;
}

void VMediaLibWidget::onItemSelectRequested(VMediaItemBase* item)
{
    // The request arrives queued: the item may have left the library meanwhile.
    if (!item || !VMediaManager::instance()->contains(item) || !withinMask(item))
        return;
    VMediaGroup* group = item->group();
    if (group && group != m_currentGroup) {
        // The navigator and the tabs hold top-level groups only, so an item in a folder is reached
        // through its root. A group without a root stands for itself.
        VMediaGroup* top = group->rootGroup() ? group->rootGroup() : group;
        if (m_prePlanMode == 0)
            m_groupNavi->selectGroupByName(top->name());
        else
            m_tabNavi->selectTabByName(top->name());
        // Pending events run now, so that work queued by the switch is done before the item is
        // made current. User input is held back so that it cannot change the selection in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_thumbView->makeItemCurrent(item);
    m_listView->makeItemCurrent(item);
}

void VMediaLibWidget::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::UiActionTriggered:
        // A message may carry other data than expected. The exception is caught here because Qt
        // does not support exceptions leaving an event handler.
        try {
            menuExec(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
        } catch (const Any::bad_cast_exception&) {
            qWarning() << "VMediaLibWidget: menu action message without its id";
        }
        break;
    case MsgId::ProjectOpened:
        connectNavigators(true);
        m_currentNewSubGroup = true;
        break;
    case MsgId::ProjectCloseStarted:
        // From here until the next ProjectOpened, changes in the navigators do not switch the
        // shown group.
        connectNavigators(false);
        break;
    case MsgId::MediaLibraryLoadStarted:
        m_currentNewSubGroup = false;
        break;
    case MsgId::MediaItemAdded:
        onItemAdded(VMsgEngine::dataOf(MsgId::MediaItemAdded, event));
        break;
    case MsgId::MediaItemRemoving:
        onItemRemoving(VMsgEngine::dataOf(MsgId::MediaItemRemoving, event));
        break;
    case MsgId::MediaGroupAdded:
        onGroupAdded(VMsgEngine::dataOf(MsgId::MediaGroupAdded, event));
        break;
    case MsgId::MediaGroupRemoving:
        onGroupRemoving(VMsgEngine::dataOf(MsgId::MediaGroupRemoving, event));
        break;
    case MsgId::MediaItemMovedToGroup: {
        auto* item = VMsgEngine::dataOf(MsgId::MediaItemMovedToGroup, event);
        // The order matters: contains() looks the pointer up before withinMask reads the item's
        // type.
        if (!item || !VMediaManager::instance()->contains(item) || !withinMask(item))
            break;
        m_thumbView->moveTileToEnd(item);
        // Setting the same group again makes each view rebuild its contents from the group's
        // present nodes.
        m_thumbView->setGroup(m_thumbView->currentGroup(), kindFilter());
        m_listView->setGroup(m_listView->currentGroup(), kindFilter());
        break;
    }
    case MsgId::MediaItemSelect:
        onItemSelectRequested(VMsgEngine::dataOf(MsgId::MediaItemSelect, event));
        break;
    case MsgId::MediaNodeMoved:
        try {
            const auto move = VMsgEngine::anyData(MsgId::MediaNodeMoved, event);
            st_GroupMove change;
            change.node = std::get<0>(move);
            change.group = std::get<1>(move);
            change.type = std::get<2>(move);
            change.index = std::get<3>(move);
            m_listView->moveAction(change);
        } catch (const Any::bad_cast_exception&) {
            qWarning() << "VMediaLibWidget: node move message without its move";
        }
        break;
    case MsgId::ImageOptimizeChanged:
        try {
            m_picStateBtn->setChecked(VMsgEngine::anyData(MsgId::ImageOptimizeChanged, event));
        } catch (const Any::bad_cast_exception&) {
            qWarning() << "VMediaLibWidget: optimisation message without its state";
        }
        break;
    case MsgId::PreplanSourceChanged: {
        VMediaItemBase* item = VMsgEngine::dataOf(MsgId::PreplanSourceChanged, event);
        // Whether the item is alive is asked before its type is read.
        if (!item || !VMediaManager::isAlive(item) || !matchesMask(item))
            break;
        m_thumbView->refreshItem(item);
        m_listView->refreshItem(item);
        break;
    }
    default:
        QWidget::customEvent(event);
        break;
    }
}
