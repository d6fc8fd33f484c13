/*
 * Drives one entry of the media library, which stands either for an item or for a group row.
 * Binding an item or group subscribes the entry to bus messages, which arrive in customEvent and
 * are compared with the bound object before anything is refreshed. The entry menu asks the
 * visibility and check methods here about each id, and a chosen id goes to onMenuItemTriggered,
 * which acts on the item or passes the id on to the container. Deleting works on the container's
 * whole selection, while most other actions concern this entry's own item.
 */
#include "panels/medialib/mediadisplaywidget.h"

#include "commands/mediacommands.h"
#include "commands/medialibrarycommands.h"
#include "commands/preplaninvoker.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/corebases.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediacontainerbase.h"
#include "panels/medialib/mediaentrykinds.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/updatepreplanwidget.h"
#include "platform/filemanager.h"
#include "ui/dynamicmenu.h"
#include "ui/formathelpers.h"
#include "ui/menumanager.h"
#include "ui/tipdlg.h"

#include <array>

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

#include <memory>

namespace {

using namespace MediaEntryKind;

// Menu ids of the entry menu.
enum : int {
    kAddFiles = 1361,
    kAddLocal = 1362,
    kAddSubtitle = 1363,
    kAddScreenCapture = 1364,
    kAddCapture = 1365,
    kAddStream = 1375,
    kAddOffice = 1376,
    kAddNdi = 1379,
    kAddPlayList = 1395,
    kAddWebPage = 1396,
    // The ids of the page entries come from E_KindPageMenu, because isMenuItemVisible asks the
    // page table with the same values; separate numbers here could drift apart from it.
    kProperties = int(E_KindPageMenu::Properties),
    kSettings = int(E_KindPageMenu::Settings),
    kDelete = 1387,
    kToBottom = 1388,
    kToTop = 1389,
    kUpdatePrePlan = 1399,
    kCallPrePlan = 1400,
    kRename = 1402,
    kEdit = int(E_KindPageMenu::Edit),
    kFileLocation = 1408,
    kAlwaysOpen = 1409,
    kOptimize = 1410,
    kPlayerTest = int(E_KindPageMenu::PlayerTest),
    kSizeMenu = 4129,
    kSizeSmall = 4132,
};

bool isGroupRowEntry(int id)
{
    switch (id) {
    case kAddFiles:
    case kAddLocal:
    case kAddSubtitle:
    case kAddScreenCapture:
    case kAddCapture:
    case kAddStream:
    case kAddOffice:
    case kAddNdi:
    case kDelete:
    case kAddWebPage:
    case kRename:
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace {
// Addresses of the entries that exist now, added by the constructor and removed by the destructor.
// They are kept as plain addresses for comparison and are not dereferenced.
QSet<const void*>& liveEntries()
{
    static QSet<const void*> entries;
    return entries;
}
}  // namespace

// Looks up the address without touching the object, so a pointer to an entry already destroyed may
// be passed. Pass a pointer that was a VMediaDisplayWidget*, since a pointer to another base
// subobject can have a different address.
bool VMediaDisplayWidget::isLive(const void* widget)
{
    return widget && liveEntries().contains(widget);
}

VMediaDisplayWidget::VMediaDisplayWidget(VMediaContainerBase* container, QWidget* parentWidget)
    : QFrame(parentWidget ? parentWidget : container), m_container(container)
{
    // Read once for every entry of the process (and kept past the
    // application object, which pictures may not outlive).
    static const auto* const pictures = new std::array<QPixmap, 4>{
        QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/iconToolsNDIB.png")),
        QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/iconToolsNDIOpen.png")),
        QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/icon_caijika_bokong.png")),
        QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/icon_caijika_bokongOpen.png"))};
    m_ndiPixmap = (*pictures)[0];
    m_ndiOpenPixmap = (*pictures)[1];
    m_capturePixmap = (*pictures)[2];
    m_captureOpenPixmap = (*pictures)[3];
    liveEntries().insert(this);
}

VMediaDisplayWidget::~VMediaDisplayWidget()
{
    liveEntries().remove(this);
    // Ends the subscriptions made in setMediaItem and setGroup, so that the bus does not keep a
    // destroyed receiver.
    VMsgEngine::instance()->unsubscribeAll(this);
}

bool VMediaDisplayWidget::setMediaItem(VMediaItemBase* item)
{
    // A null item leaves the present binding as it is and still reports success.
    if (!item)
        return true;
    m_item = item;
    VMsgEngine* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::MediaItemChanged, item);
    bus->subscribe(this, MsgId::MediaItemAppearanceChanged, item);
    // Binding twice must not double the refreshes; a subclass's own
    // connections to the item stay.
    if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(item)) {
        disconnect(preplan, &VPrePlanMediaItem::shortCutChangedSignal, this, &VMediaDisplayWidget::onShortCutChanged);
        disconnect(preplan, &VPrePlanMediaItem::kvShortCutChangedSignal, this,
                   &VMediaDisplayWidget::onKvShortCutChanged);
        connect(preplan, &VPrePlanMediaItem::shortCutChangedSignal, this, &VMediaDisplayWidget::onShortCutChanged);
        connect(preplan, &VPrePlanMediaItem::kvShortCutChangedSignal, this, &VMediaDisplayWidget::onKvShortCutChanged);
    }
    // Queued, so the picture is refreshed from the event loop and not inside the code that emits
    // the signal. The cast is needed because combining the two enum values yields an int.
    connect(item, &VMediaItemBase::thumbnailChangedSignal, this, &VMediaDisplayWidget::onItemThumbChanged,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(item, &VCoreMediaCreator::initStateChangedSignal, this, &VMediaDisplayWidget::onMediaStateChanged,
            Qt::UniqueConnection);
    connect(item, &VCoreMediaCreator::sourceStateChangedSignal, this, &VMediaDisplayWidget::onMediaStateChanged,
            Qt::UniqueConnection);
    // Called directly once, so the entry shows the item's present picture without waiting for the
    // next change signal.
    onItemThumbChanged();
    return true;
}

QString VMediaDisplayWidget::durationText(const VMediaItemBase* item)
{
    if (!item)
        return QString();
    // A failed item has no usable duration, so it gets the word for unknown instead of a formatted
    // number.
    if (item->initState() == InitFailed)
        return tr("未知");
    return formatDuration(item->info().duration);
}

void VMediaDisplayWidget::setGroup(VMediaGroup* group)
{
    if (!group)
        return;
    // Subscribed without naming a group, unlike the item messages, so customEvent has to compare
    // the renamed group with its own.
    VMsgEngine::instance()->subscribe(this, MsgId::MediaGroupRenamed);
    m_group = group;
    m_groupRow = true;
}

void VMediaDisplayWidget::onShortCutChanged(QString text)
{
    showShortCut(text);
}

void VMediaDisplayWidget::onKvShortCutChanged()
{
    showKvShortCut();
}

void VMediaDisplayWidget::customEvent(QEvent* event)
{
    // Bus messages arrive as Qt events whose type number is the message id.
    const int id = int(event->type());
    event->accept();
    if (id == MsgId::MediaItemChanged) {
        VMediaItemBase* item = VMsgEngine::dataOf(MsgId::MediaItemChanged, event);
        if (item && item == m_item)
            onItemSettingsChanged();
    } else if (id == MsgId::MediaGroupRenamed) {
        VMediaGroup* group = VMsgEngine::dataOf(MsgId::MediaGroupRenamed, event);
        if (group && m_group && group == m_group)
            onGroupRenamed();
    } else if (id == MsgId::MediaItemAppearanceChanged) {
        VMediaItemBase* item = VMsgEngine::dataOf(MsgId::MediaItemAppearanceChanged, event);
        if (!item || !m_item || item != m_item)
            return;
        onItemIconChanged();
        // A renamed web page passes its name on to the program file items that use it; users of
        // other types fail the cast and are left alone.
        if (m_item->type() == WebPage) {
            for (VCoreMediaUser* user : m_item->allUsers())
                if (auto* fileItem = dynamic_cast<VProgramFileItemBase*>(user))
                    fileItem->setName(m_item->name());
        }
    }
}

void VMediaDisplayWidget::contextMenuEvent(QContextMenuEvent*)
{
    showContextMenu();
}

// ---- the entry menu ----------------------------------------------------------------

bool VMediaDisplayWidget::isSingleSelection() const
{
    return m_container && m_container->selectedWidgets().size() == 1;
}

bool VMediaDisplayWidget::isTile() const
{
    // Compares the class name as text, so the base needs no knowledge of the tile class. Renaming
    // VMediaPlayerWidget without changing this string would make every tile count as a list entry,
    // with no compile error.
    return inherits("VMediaPlayerWidget");
}

void VMediaDisplayWidget::showContextMenu()
{
    if (!m_item)
        return;
    if (VMediaGroup* group = m_item->group()) {
        if (group->type() == GroupTools || group->type() == GroupEffects)
            return;
    }
    // The callbacks capture this entry and the menu is destroyed when the method returns, so the
    // menu must not be kept beyond it.
    std::unique_ptr<VDynamicMenu> menu(VMenuManager::instance()->createMediaItemMenu(
        {}, [this](int id) { return isMenuItemVisible(id); }, [this](int id) { return onMenuItemTriggered(id); },
        [this](int id) { return isMenuItemChecked(id); }));
    if (menu)
        menu->popup(QCursor::pos());
}

bool VMediaDisplayWidget::isMenuItemVisible(int id)
{
    const bool single = isSingleSelection();
    // A group row follows its own short list: with one entry selected the ids in isGroupRowEntry,
    // with several only delete, since the other actions need a single target.
    if (m_groupRow)
        return single ? isGroupRowEntry(id) : id == kDelete;
    if (!m_item)
        return false;
    const int kind = m_item->type();
    // An item without a group counts as type 0, which hides delete and the entries of the default
    // branch.
    const int groupType = m_item->group() ? m_item->group()->type() : 0;
    // Updating and calling need one selected preplan, and neither is offered while the main KV
    // group is current.
    const bool prePlanCalls = single && kind == PrePlan && !MediaLib::isMainKvGroupCurrent();
    switch (id) {
    case kAddFiles:
        // Kinds are bit values, so clearing the two excluded bits leaves 0 for a preplan or a
        // playlist and something else for other kinds.
        return single && (kind & ~(PrePlan | PlayList)) != 0;
    case kAddPlayList:
    case kToBottom:
    case kToTop:
        return false;
    case kSettings:
        return single && kindPages().offers(kind, E_KindPageMenu::Settings);
    case kEdit:
        return single && kindPages().offers(kind, E_KindPageMenu::Edit);
    case kDelete:
        // Clearing the tools bit leaves 0 for a tools group and for no group, so neither offers
        // delete. Several selected entries are allowed here, unlike in most of the cases around
        // it.
        return (groupType & ~GroupTools) != 0 && m_container && !m_container->selectedWidgets().isEmpty();
    case kRename:
        return single && kind != 0;
    case kAlwaysOpen:
        return single && (kind & 0x800020);
    case kProperties:
        // A failed item of any kind (a network stream too) offers its error page here.
        return single && (kindPages().offers(kind, E_KindPageMenu::Properties) || m_item->initState() == InitFailed);
    case kFileLocation:
        return single && (kind & 0x1e047);
    case kOptimize:
        return single && (kind & Picture);
    case kUpdatePrePlan:
    case kCallPrePlan:
        return prePlanCalls;
    case kPlayerTest:
        return single && kindPages().offers(kind, E_KindPageMenu::PlayerTest);
    default:
        // The size menu and its entries form one unbroken range, 4129 to 4132, and this test
        // relies on that. Id 4130 on a tile follows the preplan rule, while 4133 would fall
        // through to the group rule.
        if (id >= kSizeMenu && id <= kSizeSmall)
            return isTile() && prePlanCalls;
        // Ids without a case of their own, such as 1363 for adding a subtitle, appear unless the
        // item's group is a preplan group, a tools group or missing.
        return (groupType & ~(GroupPrePlans | GroupTools)) != 0;
    }
}

bool VMediaDisplayWidget::isMenuItemChecked(int id)
{
    if (id == kAlwaysOpen) {
        auto* single = dynamic_cast<VCoreSingleCoreMediaItemBase*>(m_item);
        return single && single->isAlwaysOpen();
    }
    if (id == kOptimize) {
        if (!m_item || !(m_item->type() & Picture))
            return false;
        const auto& hook = mediaPageServices().isPictureOptimized;
        // Calling an empty std::function would throw, so an unconnected hook is logged and the
        // entry stays unchecked.
        if (!hook) {
            MediaPages::logUnset("isPictureOptimized");
            return false;
        }
        return hook(m_item);
    }
    if (m_container && m_container->menuCheckedCallback())
        return m_container->menuCheckedCallback()(id);
    return false;
}

bool VMediaDisplayWidget::isMenuItemEnabled(int id)
{
    // Only the file location entry is ever disabled, and only for an item whose source is missing;
    // group rows are left enabled.
    if (id == kFileLocation && !m_groupRow && m_item && m_item->sourceState() == SourceMissing)
        return false;
    return true;
}

bool VMediaDisplayWidget::onMenuItemTriggered(int id)
{
    switch (id) {
    case kProperties:
        showProperties();
        break;
    case kSettings:
    case kEdit:
        // Both ids lead to the same page call, since a kind registers its settings page under one
        // entry or the other.
        showSettings();
        // A list entry refreshes its state display after the settings call; a tile skips this
        // step.
        if (!isTile())
            onMediaStateChanged();
        break;
    case kDelete:
        deleteSelection();
        break;
    case kUpdatePrePlan:
        updatePrePlan(0);
        break;
    case kCallPrePlan:
        callPrePlan(false);
        break;
    case kRename:
        startRename();
        break;
    case kFileLocation:
        openFileLocation();
        break;
    case kAlwaysOpen:
        // Sends the opposite of the present state, so choosing the entry again switches it back.
        // Items that are not single-core media fail the cast and nothing runs.
        if (auto* single = dynamic_cast<VCoreSingleCoreMediaItemBase*>(m_item))
            VCMD::runCommand(std::make_shared<CmdImpl::Media::SetAlwaysOpen>(single->guid(), !single->isAlwaysOpen()));
        break;
    case kOptimize:
        togglePictureOptimization();
        break;
    case kPlayerTest:
        showPlayerTest();
        break;
    default:
        // Ids not handled here, such as the add entries, go to the callback the container was
        // given; without one the choice has no effect.
        if (m_container && m_container->menuTriggeredCallback())
            m_container->menuTriggeredCallback()(id);
        break;
    }
    return true;
}

// ---- file location -------------------------------------------------------------------

QString VMediaDisplayWidget::fileLocationPath(const QString& path)
{
    QString p = path;
    // Backslashes are unified first because toNativeSeparators converts only forward slashes, and
    // only on Windows. There "D:/a\b" becomes "D:\a\b", while elsewhere the result keeps forward
    // slashes.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(p);
}

void VMediaDisplayWidget::openFileLocation()
{
    if (m_groupRow || !m_item)
        return;
    const QString path = fileLocationPath(m_item->path());
    if (!OstPlatform::showFileInFolder(path))
        qWarning() << "media library: the file manager could not show" << path;
}

// ---- delete --------------------------------------------------------------------------

void VMediaDisplayWidget::deleteSelection()
{
    if (!m_container)
        return;
    // The nodes are gathered before anything is removed, because the removals can change the
    // selection being walked. A group row contributes its group, another entry its item.
    QList<VMediaListNodeItem*> nodes;
    for (VMediaDisplayWidget* widget : m_container->selectedWidgets()) {
        if (!widget)
            continue;
        if (widget->isGroupRow() && widget->group())
            nodes << widget->group();
        else if (widget->mediaItem())
            nodes << widget->mediaItem();
    }
    // The entry on which delete was chosen decides the wording and whether a question is asked,
    // but the answer applies to the whole selection. This branch does not report nodes that were
    // still in use.
    if (m_item && m_item->type() == PrePlan) {
        const bool mainKv = MediaLib::isMainKvGroupCurrent();
        const int answer = VTipDlg::warning(this, mainKv ? QStringLiteral("删除主KV") : QStringLiteral("删除预案"),
                                            mainKv ? QStringLiteral("是否删除主KV?") : QStringLiteral("是否删除预案?"),
                                            VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::Yes);
        if (answer != VFrameDialog::Yes)
            return;
        for (VMediaListNodeItem* node : nodes)
            deleteNode(node);
        return;
    }
    bool blocked = false;
    for (VMediaListNodeItem* node : nodes)
        blocked = deleteNode(node) || blocked;
    if (blocked)
        VTipDlg::warning(this, QStringLiteral("删除素材"),
                         QStringLiteral("删除完成，其中所选对象中包含的已引用素材不支持删除!"), VFrameDialog::Ok);
}

// Returns true when something in the node is still in use and had to stay, not when the deletion
// succeeded. Groups are emptied depth first and removed last.
bool VMediaDisplayWidget::deleteNode(VMediaListNodeItem* node)
{
    if (!node)
        return false;
    if (node->nodeKind() == VMediaListNodeItem::ItemNode) {
        auto* item = static_cast<VMediaItemBase*>(node);
        if (item->hasUsers() || item->hasObservers())
            return true;
        // An item still opening is left in place but not reported as blocked, so the user gets no
        // warning for it.
        if (item->initState() == InitOpening)
            return false;
        VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(item->guid()));
        return false;
    }
    if (node->nodeKind() != VMediaListNodeItem::GroupNode)
        return false;
    auto* group = static_cast<VMediaGroup*>(node);
    bool blocked = false;
    // Unused children go even when a sibling is blocked. With three items of which one is in use,
    // two are removed, the third stays, and the group is kept and reported as blocked.
    for (VMediaListNodeItem* child : group->nodes())
        blocked = deleteNode(child) || blocked;
    if (blocked)
        return true;
    // The count is read again after the children were handled, since one that was still opening
    // remains without counting as blocked; its group must then stay too.
    if (group->nodeCount() == 0)
        VCMD::runCommand(std::make_shared<CmdImpl::Media::DeleteGroup>(group->guid()));
    return false;
}

// ---- preplans ------------------------------------------------------------------------

bool VMediaDisplayWidget::prePlanTipsMode()
{
    return VConfiger::instance()->getBool(QStringLiteral("RT_PrePlanTipsMode"));
}

// Keeps the tip inside the area. For an area of 1920 by 1080 at 0,0, a tip of 300 by 100 and the
// cursor at 1900,1070, the limits are 1620 and 980, so the tip goes to 1620,980. A tip larger than
// the area gives a negative limit, and the outer qMax then aligns it with the left or top edge.
QPoint VMediaDisplayWidget::busyTipPosition(const QPoint& cursor, const QSize& tip, const QRect& area)
{
    const int maxX = area.x() + area.width() - tip.width();
    const int maxY = area.y() + area.height() - tip.height();
    return QPoint(qMax(area.x(), qMin(cursor.x(), maxX)), qMax(area.y(), qMin(cursor.y(), maxY)));
}

void VMediaDisplayWidget::callPrePlan(bool force)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(m_item);
    // An item that reports the preplan kind without being a VPrePlanMediaItem passes this test; it
    // cannot be switched to, so it reaches the tip below.
    if (!preplan && (!m_item || m_item->type() != PrePlan))
        return;
    VFileSwitchDetector* detector = VFileSwitchDetector::instance();
    if (preplan && detector->canSwitch()) {
        VPreplanInvoker::switchPrePlan(preplan, false, force);
        return;
    }
    // From here on the call is refused, and the user is told why only when the tips setting is on.
    if (!prePlanTipsMode())
        return;
    const auto& tip = mediaPageServices().autoHideTip;
    if (!tip) {
        MediaPages::logUnset("autoHideTip");
        return;
    }
    const QPoint cursor = QCursor::pos();
    // The cursor is captured by value, so the position stays the one at the time of the call and
    // remains valid if the callback runs after this method has returned.
    tip(detector->busyMessage(), [cursor](QSize size) {
        QScreen* screen = QGuiApplication::screenAt(cursor);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // With no screen at all the area is the tip's own rectangle at the cursor, so
        // busyTipPosition returns the cursor position unchanged.
        const QRect area = screen ? screen->availableGeometry() : QRect(cursor, size);
        return busyTipPosition(cursor, size, area);
    });
}

void VMediaDisplayWidget::updatePrePlan(int kind)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(m_item);
    if (!preplan)
        return;
    // Made inside the entry so that the question is centred over the program's window.
    VUpdatePrePlanWidget confirmation(this);
    confirmation.confirmPrePlanUpdate(preplan, kind, nullptr);
}

void VMediaDisplayWidget::toggleMainKvShortCut(VMediaItemBase* item, int index)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    if (!preplan)
        return;
    // Choosing the index the preplan already has sends -1 instead. With index 3 bound, choosing 3
    // sends -1 and choosing 5 sends 5.
    VMediaManager::instance()->bindMainKvShortcut(preplan->kvShortcutIndex() == index ? -1 : index, preplan);
}

// ---- drag ----------------------------------------------------------------------------

bool VMediaDisplayWidget::canDrag(VMediaItemBase* item)
{
    if (!item)
        return false;
    const int kind = item->type();
    // Documents are held back only while they open, so one that failed or lost its source can
    // still be dragged.
    if (kind & Documents)
        return item->initState() != InitOpening;
    // Video, audio and pictures must also have their source present and must not have failed.
    // Kinds in neither test can be dragged in any state.
    if (kind & (Video | Audio | Picture)) {
        return item->sourceState() != SourceMissing && item->initState() != InitOpening &&
               item->initState() != InitFailed;
    }
    return true;
}
