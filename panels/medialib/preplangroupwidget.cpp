/*
 * Keeps the list of preplan groups and shows the preplans of the current group in an embedded
 * library widget, as tiles or as a list. The rows are matched to the nodes of the media manager's
 * preplan group by position, so both must have the same order; a row change looks up the node and
 * gives its group to both views. Other parts reach the widget through the hooks installed by its
 * constructor and through bus messages handled in customEvent. It also remembers the current
 * output and edit preplans without owning them, and forgets them when the item is removed or the
 * project closes.
 */
#include "panels/medialib/preplangroupwidget.h"

#include "commands/preplangroupcommands.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/fileswitchdetector.h"
#include "model/programitem.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "ui/uilib/orderlist.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The constructor subscribes to these ids and customEvent has a case for each of them. An id added
// here without a case would fall through to QWidget::customEvent.
const int kMessages[] = {MsgId::ProjectCloseStarted, MsgId::ProjectClosing, MsgId::ProjectOpened,
                         MsgId::PreplanGroupRowChosen, MsgId::MediaItemRemoving, MsgId::ProgramRemoving};

// The group whose nodes stand behind the rows. The 8 is the same value that configureLibrary
// passes as group kind; the result can be null, which the row handler checks.
VMediaGroup* prePlanGroup()
{
    return VMediaManager::instance()->getMediaGroup(8);
}

}  // namespace

// The form comes first because the later steps use its widgets. The hooks are installed last,
// since from then on other parts can call in and expect the list and the views to exist.
VPrePlanGroupWidget::VPrePlanGroupWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VPrePlanGroupWidget"));
    buildForm();
    for (int id : kMessages)
        VMsgEngine::instance()->subscribe(this, id);
    configureLibrary();
    // The row list is hidden but stays in use: it still holds the group names and the current row,
    // which the hooks and the bus change from outside.
    m_naviWidget->hide();
    connect(m_listWidget, &QListWidget::currentRowChanged, this,
            &VPrePlanGroupWidget::on_listWidget_currentRowChanged);
    PrePlanGroupHooks::install(this);
}

// The hooks go first, while the members they reach are still alive; after that the bus stops
// delivering messages to this object.
VPrePlanGroupWidget::~VPrePlanGroupWidget()
{
    PrePlanGroupHooks::uninstall();
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VPrePlanGroupWidget::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_titleBar = new QFrame(this);
    m_titleBar->setObjectName(QStringLiteral("frame_2"));
    m_titleBar->setMaximumHeight(26);
    m_titleBar->setStyleSheet(QStringLiteral("background: #1d1d1d;"));
    m_titleBar->setFrameShape(QFrame::StyledPanel);
    m_titleBar->setFrameShadow(QFrame::Raised);
    auto* titleLayout = new QGridLayout(m_titleBar);
    titleLayout->setSpacing(6);
    titleLayout->setContentsMargins(6, 0, 0, 0);
    m_titleLabel = new QLabel(tr("播放预案"), m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("label"));
    titleLayout->addWidget(m_titleLabel, 0, 0);
    layout->addWidget(m_titleBar);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setSpacing(0);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, body);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setMinimumWidth(160);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle{height:3px; background:rgb(14,17,28);}"));
    m_splitter->setLineWidth(0);
    m_splitter->setHandleWidth(0);
    m_splitter->setChildrenCollapsible(false);

    m_naviWidget = new QWidget(m_splitter);
    m_naviWidget->setObjectName(QStringLiteral("naviWidget"));
    auto* naviLayout = new QVBoxLayout(m_naviWidget);
    naviLayout->setContentsMargins(0, 0, 0, 0);
    m_listWidget = new VUILIB::VOrderListWidget(m_naviWidget);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    naviLayout->addWidget(m_listWidget);

    m_mediaLib = new VMediaLibWidget(m_splitter);
    m_mediaLib->setObjectName(QStringLiteral("mediaLib"));
    m_mediaLib->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_mediaLib->setMinimumSize(0, 0);
    // Both widgets already have the splitter as parent. Adding them again in this order fixes the
    // navigator at the left and the library at the right.
    m_splitter->addWidget(m_naviWidget);
    m_splitter->addWidget(m_mediaLib);
    bodyLayout->addWidget(m_splitter);
    layout->addWidget(body);
}

// Narrows the general library widget to preplans: one group kind, one media kind, compact tiles
// and no navigators of its own. Either view can be missing, so the pointers stored at the end are
// tested wherever they are used.
void VPrePlanGroupWidget::configureLibrary()
{
    m_mediaLib->setPrePlanMode(1);
    if (VMediaPlayContainer* tiles = m_mediaLib->thumbView())
        tiles->compactTiles = true;
    m_mediaLib->setGroupKindMask(8);
    m_mediaLib->setMediaKindMask(VPrePlanMediaItem::kMediaType);
    if (VMediaListContainer* list = m_mediaLib->listView())
        list->setTreeWidgetType(2);
    const QSize tile = VMediaLibWidget::thumbSizeFromSetting();
    m_mediaLib->setThumbnailSize(tile.width(), tile.height());
    m_mediaLib->setViewModeForKind(8, 2);
    // Hides the group navigator, the tab bar and the picture-optimisation bar.
    m_mediaLib->setNavigatorsVisible(false);
    m_mediaLib->showBottomBar(true);
    m_thumbView = m_mediaLib->thumbView();
    m_listView = m_mediaLib->listView();
}

// ---- rows -------------------------------------------------------------------------------

void VPrePlanGroupWidget::appendRow(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setSizeHint(QSize(108, 30));
    item->setTextAlignment(Qt::AlignCenter);
    m_listWidget->addItem(item);
}

// Makes the new row current, which shows its group through currentRowChanged. For that the group's
// node must already exist: with three rows present the new row is 3, and the handler ignores it
// unless the preplan group has at least four nodes.
void VPrePlanGroupWidget::addGroup(const QString& name, bool keepTitleBar)
{
    appendRow(name);
    m_listWidget->setCurrentRow(m_listWidget->count() - 1);
    if (!keepTitleBar)
        m_titleBar->hide();
}

// Drops a row and shows a neighbour; a row out of range is ignored.
void VPrePlanGroupWidget::removeGroup(int row)
{
    if (row < 0 || row >= m_listWidget->count())
        return;
    // The selection leaves the row before it is deleted. Of three rows, removing row 2 selects row
    // 1, while removing row 0 selects row 1, which becomes row 0 once the item is taken out.
    m_listWidget->setCurrentRow(row == 0 ? 1 : row - 1);
    delete m_listWidget->takeItem(row);
    // The row before the removed one keeps its place; a later one moved up,
    // so its group is shown again from its new row.
    on_listWidget_currentRowChanged(m_listWidget->currentRow());
}

// Both positions are row numbers of the unchanged list, and the item ends up exactly at to: moving
// 0 to 2 in A, B, C gives B, C, A.
void VPrePlanGroupWidget::moveGroup(int from, int to)
{
    const int count = m_listWidget->count();
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    // Moving the current row keeps it current; the shown group does not change.
    const bool wasCurrent = m_listWidget->currentRow() == from;
    // Taking out the current item makes a neighbour current for a moment. Without the blocker that
    // would be signalled and the views would load the wrong group.
    const QSignalBlocker blocker(m_listWidget);
    QListWidgetItem* item = m_listWidget->takeItem(from);
    m_listWidget->insertItem(to, item);
    if (wasCurrent)
        m_listWidget->setCurrentRow(to);
}

// Preplans refer to their group by name, so those carrying the old name are given the new one
// together with the row.
void VPrePlanGroupWidget::renameGroup(const QString& name, int row)
{
    QListWidgetItem* item = m_listWidget->item(row);
    if (!item)
        return;
    // The old name has to be read before the row's text is replaced, as it is the key by which the
    // preplans are found.
    const QString old = item->text();
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->getMediaItemsByType(VPrePlanMediaItem::kMediaType, items);
    for (VMediaItemBase* entry : items)
        if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(entry); preplan && preplan->planGroup() == old)
            preplan->setPlanGroup(name);
    item->setText(name);
}

void VPrePlanGroupWidget::setGroups(const QStringList& names)
{
    {
        // Keeps the row changes during the refill from reaching the handler. The list's model is a
        // separate object and still tells the view about the new rows.
        const QSignalBlocker blocker(m_listWidget);
        m_listWidget->clear();
        for (const QString& name : names)
            appendRow(name);
    }
    // Without names the rows are gone, but the views keep the group they had.
    if (names.isEmpty())
        return;
    m_listWidget->setCurrentRow(0);
    // setCurrentRow signals nothing when row 0 is already current, so the handler is called
    // directly to make sure the first group is loaded.
    on_listWidget_currentRowChanged(0);
}

QStringList VPrePlanGroupWidget::groupNames() const
{
    QStringList names;
    for (int i = 0; i < m_listWidget->count(); ++i)
        names.append(m_listWidget->item(i)->text());
    return names;
}

// Gives the first row with that name when names repeat, and -1 when there is none.
int VPrePlanGroupWidget::indexOfGroup(const QString& name) const
{
    return groupNames().indexOf(name);
}

QString VPrePlanGroupWidget::currentGroupName() const
{
    const QListWidgetItem* item = m_listWidget->currentItem();
    return item ? item->text() : QString();
}

int VPrePlanGroupWidget::currentGroupIndex() const
{
    const QModelIndex index = m_listWidget->currentIndex();
    return index.isValid() ? index.row() : -1;
}

int VPrePlanGroupWidget::currentRow() const
{
    return m_listWidget->currentRow();
}

QString VPrePlanGroupWidget::mainKvGroupName()
{
    return VMediaManager::mainKvGroupName();
}

// The row test comes first because currentGroupName gives an empty text without a current row, and
// that text should not take part in the comparison.
bool VPrePlanGroupWidget::isMainKvGroupCurrent() const
{
    return currentRow() >= 0 && currentGroupName() == mainKvGroupName();
}

// 0 when another group or none is current, 1 in the main key-visual group, and 2 there while
// pictureMainKv is set. The flag has no effect outside that group.
int VPrePlanGroupWidget::mainKvMode() const
{
    if (!isMainKvGroupCurrent())
        return 0;
    return pictureMainKv ? 2 : 1;
}

// Shows the group behind a row. A negative row (nothing current) and a row without a node leave
// the views as they are. Besides the signal, other methods call this directly to reload a row that
// has not changed.
void VPrePlanGroupWidget::on_listWidget_currentRowChanged(int row)
{
    if (row < 0)
        return;
    VMediaGroup* prePlans = prePlanGroup();
    if (!prePlans || row >= prePlans->nodeCount())
        return;
    // The kind is checked before the cast, since the node may be something other than a group. In
    // that case both views are given null.
    VMediaListNodeItem* node = prePlans->nodes().at(row);
    VMediaGroup* group =
        node->nodeKind() == VMediaListNodeItem::GroupNode ? static_cast<VMediaGroup*>(node) : nullptr;
    // Only the view the panel shows takes the preplans.
    const auto filterOf = [this](QWidget* view) {
        // The visibility is asked when the filter runs, not when it is made, so a later change of
        // view mode counts. isVisibleTo looks at the view relative to the library, so the answer
        // does not depend on the whole panel being shown.
        return [this, view](VMediaItemBase* item) {
            return view->isVisibleTo(m_mediaLib) && item->type() == VPrePlanMediaItem::kMediaType;
        };
    };
    if (m_thumbView)
        m_thumbView->setGroup(group, filterOf(m_thumbView));
    if (m_listView)
        m_listView->setGroup(group, filterOf(m_listView));
    m_mediaLib->updateKVPic();
}

// ---- preplans ---------------------------------------------------------------------------

bool VPrePlanGroupWidget::movePrePlanToGroup(VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved,
                                             const QString& groupName)
{
    // The media manager moves them; it reads the group names of this list.
    if (!VMediaManager::instance()->movePrePlansToGroup(preplan, moved, groupName))
        return false;
    // The row is the same but the group's content has changed, so the views are loaded again
    // before the move is announced. A move that the manager refuses does neither.
    on_listWidget_currentRowChanged(currentRow());
    VMsgEngine::instance()->postMessage(MsgId::PreplansMovedToGroup, false);
    update();
    return true;
}

// Passed on to the tile view alone; the list view is not touched, and without a tile view the call
// does nothing.
void VPrePlanGroupWidget::moveItems(VMediaGroup* group, const QList<VMediaItemBase*>& items, int start, int end)
{
    if (m_thumbView)
        m_thumbView->moveMediaPlayWidget(group, items, start, end);
}

void VPrePlanGroupWidget::updatePrePlanTile(VPrePlanMediaItem* preplan, int slot)
{
    // The tile view keeps tiles of other groups hidden: only a shown tile counts.
    if (!preplan || !m_thumbView || !m_thumbView->tileForGuid(preplan->guid()) ||
        preplan->group() != m_thumbView->currentGroup())
        return;
    // Choosing the slot a preplan already has releases it: with index 3, slot 3 binds -1, while
    // slot 5 binds 5.
    VMediaManager::instance()->bindMainKvShortcut(preplan->kvShortcutIndex() == slot ? -1 : slot, preplan);
}

void VPrePlanGroupWidget::selectPrePlans(const QList<VMediaItemBase*>& preplans)
{
    if (m_thumbView)
        m_thumbView->selectItems(preplans);
}

// The pointer is borrowed. onMediaItemRemoving and clearReferences set it back to null before it
// can dangle.
void VPrePlanGroupWidget::setCurrentOutputPrePlan(VPrePlanMediaItem* preplan)
{
    m_currentOutputPrePlan = preplan;
    update();
}

// Half of the spare space goes on each side: for a widget of 800 by 600 at (100, 50) and a size of
// 200 by 100 the result is (400, 300). A size larger than the widget gives a negative offset and
// sticks out on both sides.
QPoint VPrePlanGroupWidget::centredOver(const QWidget* over, const QSize& size)
{
    const QPoint topLeft = over->mapToGlobal(QPoint(0, 0));
    return QPoint(topLeft.x() + (over->width() - size.width()) / 2,
                  topLeft.y() + (over->height() - size.height()) / 2);
}

void VPrePlanGroupWidget::showSwitchBusyTip(QWidget* over)
{
    if (!over)
        over = this;
    const auto& tip = mediaPageServices().autoHideTip;
    if (!tip) {
        MediaPages::logUnset("autoHideTip");
        return;
    }
    // The lambda is handed to the tip service, so it holds a guarded pointer: should the widget be
    // gone when the position is asked for, the answer is the point (0, 0).
    QPointer<QWidget> target(over);
    tip(VFileSwitchDetector::instance()->busyMessage(), [target](QSize size) {
        return target ? centredOver(target, size) : QPoint();
    });
}

// ---- bus --------------------------------------------------------------------------------

void VPrePlanGroupWidget::clearReferences()
{
    m_currentOutputPrePlan = nullptr;
    m_currentEditPrePlan = nullptr;
    m_currentEditMainKv = nullptr;
    m_currentOutputMainKv = nullptr;
}

// One preplan can fill several of the four roles, so the loop goes on after a match. The pointers
// are compared as base pointers and the item itself is not accessed.
void VPrePlanGroupWidget::onMediaItemRemoving(VMediaItemBase* item)
{
    for (VPrePlanMediaItem** reference :
         {&m_currentOutputPrePlan, &m_currentEditPrePlan, &m_currentEditMainKv, &m_currentOutputMainKv})
        if (*reference && static_cast<VMediaItemBase*>(*reference) == item)
            *reference = nullptr;
}

// Clears the use flag of the preplan that belongs to the program. The two are linked by text: the
// preplan's path equals the program's name, and the first match ends the search.
void VPrePlanGroupWidget::onProgramRemoving(QEvent* event)
{
    VProgramItem* program = VMsgEngine::anyData(MsgId::ProgramRemoving, event);
    if (!program)
        return;
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->getMediaItemsByType(VPrePlanMediaItem::kMediaType, items);
    VPrePlanMediaItem* match = nullptr;
    for (VMediaItemBase* item : items)
        if (item->path() == program->name()) {
            match = qobject_cast<VPrePlanMediaItem*>(item);
            break;
        }
    // A main program leaves the flags untouched, as does a program without a matching preplan.
    if (!match || program->isMain())
        return;
    // The setting decides which flag is cleared: output with RealMode on, edit with it off. The
    // other flag keeps its value.
    if (VConfiger::instance()->getBool(QStringLiteral("RealMode")))
        match->setOutputUsing(false);
    else
        match->setEditUsing(false);
}

void VPrePlanGroupWidget::customEvent(QEvent* event)
{
    // A payload of another type than the message carries is a fault of its
    // poster: it is logged and the message dropped.
    try {
        switch (int(event->type())) {
        case MsgId::ProjectClosing: {
            // Runs before the command, whose arguments call prePlanGroup() and so look the group
            // up after the defaults have been created.
            VMediaManager::instance()->createDefaultGroups();
            VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(
                VSafeObjectRegistry::createGuid(), tr("预案组1"), prePlanGroup(), true));
            break;
        }
        case MsgId::ProjectOpened: {
            const int last = m_listWidget->count() - 1;
            // Loads the last group even if its row is already current, when setCurrentRow would
            // signal nothing. An empty list gives -1, which the handler ignores.
            on_listWidget_currentRowChanged(last);
            if (last >= 0)
                m_listWidget->setCurrentRow(last);
            break;
        }
        case MsgId::ProjectCloseStarted:
            m_listWidget->clear();
            // The remembered preplans belong to the project being closed, so they are dropped
            // together with the rows.
            clearReferences();
            break;
        case MsgId::ProgramRemoving:
            onProgramRemoving(event);
            break;
        case MsgId::MediaItemRemoving:
            onMediaItemRemoving(VMsgEngine::dataOf(MsgId::MediaItemRemoving, event));
            break;
        case MsgId::PreplanGroupRowChosen: {
            const int row = VMsgEngine::anyData(MsgId::PreplanGroupRowChosen, event);
            // The row comes from the poster of the message, so one outside the list is ignored and
            // the current row stays.
            if (row >= 0 && row < m_listWidget->count())
                m_listWidget->setCurrentRow(row);
            break;
        }
        default:
            QWidget::customEvent(event);
        }
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "VPrePlanGroupWidget: message" << int(event->type()) << "carries a value of the wrong type";
    }
}
