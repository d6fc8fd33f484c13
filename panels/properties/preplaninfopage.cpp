/*
 * Shows one preplan for editing: a name field, a shortcut field and a list of rows for its stored
 * files. Bus messages arrive in customEvent, which fills the page through showPreplan or empties
 * it through clearPage. Edits leave as commands, and the fields follow the signal and messages
 * that come back. The shown preplan is held in a QPointer and checked against the media library
 * before an edit uses it, because messages and nested event loops can outlive the item. Rows point
 * at the page's row list, so clearPage has to detach them before the list is refilled.
 */
#include "panels/properties/preplaninfopage.h"

#include "commands/preplanlibrarycommands.h"
#include "commands/preplanshortcutcommands.h"
#include "core/any.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/medialib/medialibservices.h"
#include "panels/properties/preplanmediarows.h"
#include "panels/properties/shortcutsdlg.h"
#include "ui/tipdlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kPrePlanType = VPrePlanMediaItem::kMediaType;

// Each id subscribed here has its case in customEvent; an id added to one needs its counterpart in
// the other.
const int kMessages[] = {MsgId::ProjectCloseStarted, MsgId::LibraryItemChosen,   MsgId::MediaItemRemoving,
                         MsgId::MediaItemChanged,    MsgId::PreplanSourceChanged, MsgId::PreplanSnapshotTaken};

// A frame of the form's head: fixed height, a label and an editor on the left.
QFrame* headFrame(QWidget* parent, const QString& name, const QString& layoutName, QLabel* label, QLineEdit* edit)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFixedHeight(30);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    // The object name in the selector keeps the background on this frame; a plain QFrame rule
    // would also match the label, since QLabel derives from QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:#1D1D1D;}").arg(name));
    auto* row = new QHBoxLayout(frame);
    row->setObjectName(layoutName);
    row->setSpacing(0);
    row->setContentsMargins(10, 0, 16, 0);
    label->setParent(frame);
    label->setMinimumWidth(80);
    row->addWidget(label);
    edit->setParent(frame);
    edit->setFixedSize(223, 22);
    edit->setStyleSheet(QStringLiteral("background:#0B0B0B;"));
    // Holds for both editors made through this helper. QLineEdit applies the limit to text set
    // from code too, so a 25-character name shows its first 20 characters.
    edit->setMaxLength(20);
    edit->setTextMargins(8, 0, 0, 0);
    row->addWidget(edit);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return frame;
}

}  // namespace

VPrePlanInfoPage::VPrePlanInfoPage(QWidget* parent) : QWidget(parent)
{
    buildForm();
    connect(m_nameEdit, &QLineEdit::editingFinished, this, &VPrePlanInfoPage::onProPlanNameEditingFinished);
    connect(m_shortcutEdit, &VShortcutsDlg::shortcutEditChanged, this, &VPrePlanInfoPage::onShortCutEditingFinished);
    for (int id : kMessages)
        VMsgEngine::instance()->subscribe(this, id);
}

VPrePlanInfoPage::~VPrePlanInfoPage()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    if (m_preplan)
        disconnect(m_preplan, &VPrePlanMediaItem::shortCutChangedSignal, this, &VPrePlanInfoPage::onShortCutUpdate);
    // This empties the list without deleting the widgets. They belong to this page's widget tree
    // and die in the QWidget destructor, after m_rows itself is gone, so a row's destructor must
    // not read its sibling list.
    m_rows.clear();
}

void VPrePlanInfoPage::buildForm()
{
    setObjectName(QStringLiteral("VPrePlanInfoPage"));
    resize(410, 692);
    // The leading dot limits the rule to plain QFrame objects, leaving subclasses such as QLabel
    // and QListWidget alone.
    setStyleSheet(QStringLiteral(".QFrame{background:#0B0B0B;\nborder:0px;}"));

    auto* page = new QVBoxLayout(this);
    page->setObjectName(QStringLiteral("verticalLayout"));
    page->setSpacing(1);
    page->setContentsMargins(0, 0, 0, 0);

    m_nameLabel = new QLabel(tr("预案名称"));
    m_nameLabel->setObjectName(QStringLiteral("label_proPlanName"));
    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("lineEdit_proPlanName"));
    page->addWidget(headFrame(this, QStringLiteral("frame_mediaInfo"), QStringLiteral("horizontalLayout_25"),
                              m_nameLabel, m_nameEdit));

    auto* shortcutLabel = new QLabel(tr("快捷键　"));
    shortcutLabel->setObjectName(QStringLiteral("label_proPlanName_2"));
    m_shortcutEdit = new VShortcutsDlg;
    m_shortcutEdit->setObjectName(QStringLiteral("lineEdit_shortCut"));
    page->addWidget(headFrame(this, QStringLiteral("frame_shortcut"), QStringLiteral("horizontalLayout"), shortcutLabel,
                              m_shortcutEdit));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea_prePlanMediaInfo"));
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:0px;}"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setLineWidth(0);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents widget follows the viewport's size, so the list fills the page and scrolls its
    // own rows while the outer area keeps its vertical bar off.
    m_scrollArea->setWidgetResizable(true);
    // Made inside the viewport, where the scroll area keeps it: moved there
    // once filled, all its widgets would be styled a second time.
    auto* contents = new QWidget(m_scrollArea->viewport());
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents_prePlanMediaInfo"));
    contents->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout_18"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 1, 0, 0);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setObjectName(QStringLiteral("verticalLayout_prePlanMediaInfo"));
    m_rowsLayout->setSpacing(1);
    m_rowsLayout->setSizeConstraint(QLayout::SetNoConstraint);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    contentsLayout->addLayout(m_rowsLayout);
    m_scrollArea->setWidget(contents);
    page->addWidget(m_scrollArea);

    m_list = new QListWidget(contents);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAutoScroll(true);
    m_list->setAutoScrollMargin(16);
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget{\t\tbackground-color:#0B0B0B;border:0px;outline:0px;} \tQListView::item{background: "
        "#1D1D1D;height:32px;margin-bottom:1px;} \tQListView::item:hover{background: #223d5d;border: 0px solid "
        "#191e2a;} \tQListView::item:selected:active{background: #223d5d;border: 0px solid "
        "#191e2a;}\tQListView::item:selected:!active{background: #223d5d;border: 0px solid #191e2a;}"));
    m_rowsLayout->addWidget(m_list);
}

bool VPrePlanInfoPage::isLivePreplan(VPrePlanMediaItem* preplan)
{
    // Asked by address first: a pointer from a message may name an item that has gone.
    return preplan && VMediaManager::instance()->contains(preplan) && preplan->type() == kPrePlanType;
}

VPrePlanMediaItem* VPrePlanInfoPage::preplanOfEntry(void* entry, bool& isPreplan)
{
    // Set before the checks so that an early return reports false; isPreplan ends up true exactly
    // when the result is non-null.
    isPreplan = false;
    // The entry widget arrives queued and may have been destroyed meanwhile.
    auto* widget = VMediaDisplayWidget::isLive(entry) ? static_cast<VMediaDisplayWidget*>(entry) : nullptr;
    VMediaItemBase* item = widget ? widget->mediaItem() : nullptr;
    if (!item || !VMediaManager::instance()->contains(item) || item->type() != kPrePlanType)
        return nullptr;
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    isPreplan = preplan != nullptr;
    return preplan;
}

void VPrePlanInfoPage::showPreplan(VPrePlanMediaItem* preplan)
{
    // Clearing comes before the check, so a null or vanished preplan leaves no rows of the former
    // one behind.
    clearPage();
    if (!isLivePreplan(preplan))
        return;
    m_nameLabel->setText(MediaLib::isMainKvGroupCurrent() ? tr("主KV名称") : tr("预案名称"));
    m_shortcutEdit->setShortcutText(preplan->shortcut());
    // setText resets the editor's modified flag, so leaving the field untouched sends no rename
    // command.
    m_nameEdit->setText(preplan->name());
    // One connection, to the shown preplan only (clearPage dropped the one
    // before): a refill must not fire the update twice, and a preplan shown
    // earlier must not write its key into this page.
    connect(preplan, &VPrePlanMediaItem::shortCutChangedSignal, this, &VPrePlanInfoPage::onShortCutUpdate,
            Qt::UniqueConnection);
    m_preplan = preplan;
    VMediaManager* library = VMediaManager::instance();
    for (const auto& record : preplan->mediaFiles()) {
        if (!record || !library->getMediaItem(record->resourceid))
            continue;
        auto* row = new VMediaInfoItem(*record, this);
        m_rows.append(row);
        row->setPreplan(preplan);
        // Rows share the address of m_rows, not a copy: the first row also sees the siblings
        // appended after it.
        row->setSiblings(&m_rows);
        row->setStyleSheet(QStringLiteral("background-color:transparent;border-color:transparent;"));
        auto* entry = new QListWidgetItem(m_list);
        m_list->setItemWidget(entry, row);
    }
}

void VPrePlanInfoPage::clearPage()
{
    m_list->clear();
    // A row may be the one whose own edit made the page rebuild, with its
    // handler still on the stack: rows go once control is back in the event loop.
    for (VMediaInfoItem* row : qAsConst(m_rows)) {
        row->hide();
        // Cut off before deletion: if this row's handler is still running, writeBack finds no
        // preplan and returns, and the row cannot reach the list that the new rows will fill.
        row->setSiblings(nullptr);
        row->setPreplan(nullptr);
        row->deleteLater();
    }
    m_rows.clear();
    if (m_preplan)
        disconnect(m_preplan, &VPrePlanMediaItem::shortCutChangedSignal, this, &VPrePlanInfoPage::onShortCutUpdate);
    // With a null preplan the name and shortcut handlers return before issuing a command.
    m_preplan = nullptr;
}

void VPrePlanInfoPage::onProPlanNameEditingFinished()
{
    // editingFinished comes on Enter and also on loss of focus, so the modified flag separates
    // typed text from a mere visit to the field.
    if (!m_nameEdit->isModified() || !isLivePreplan(m_preplan))
        return;
    // Reset before the warning box can open: the box takes the focus, which can emit
    // editingFinished again, and that second call must stop at the check above.
    m_nameEdit->setModified(false);
    VPrePlanMediaItem* preplan = m_preplan;
    const QString name = m_nameEdit->text();
    if (name.isEmpty()) {
        m_nameEdit->setText(preplan->name());
        return;
    }
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kPrePlanType, preplans);
    for (VMediaItemBase* other : qAsConst(preplans)) {
        // The preplan itself is skipped, so only another one can clash. With preplans A and B,
        // renaming B to A is refused, while renaming it to C reaches the command.
        if (other == preplan || other->name() != name)
            continue;
        VTipDlg::warning(this, tr("预案重命名"), tr("预案名称重名!"), VTipDlg::Ok);
        // The box ran an event loop: the preplan may have gone meanwhile.
        if (isLivePreplan(m_preplan))
            m_nameEdit->setText(m_preplan->name());
        return;
    }
    // A rename passes no file records; row edits use the same command with the current name and
    // the rows' records.
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::ModifyPrePlanAttr>(preplan, name, QList<st_ProgramFileStru>{}));
}

void VPrePlanInfoPage::onShortCutEditingFinished(QString key)
{
    if (!isLivePreplan(m_preplan))
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::BindMainKV>(m_preplan.data(), key));
}

void VPrePlanInfoPage::onShortCutUpdate(QString key)
{
    m_shortcutEdit->setShortcutText(key);
}

void VPrePlanInfoPage::customEvent(QEvent* event)
{
    const int id = int(event->type());
    // A raw copy taken once: showPreplan(shown) still has its argument after clearPage nulls
    // m_preplan. The comparison below reads addresses only, so a payload naming a deleted item is
    // not dereferenced.
    VPrePlanMediaItem* shown = m_preplan.data();
    // Whether the medium a message names is the preplan shown.
    const auto isShown = [shown](const VMediaItemBase* media) { return shown && media == shown; };
    switch (id) {
    // Choosing anything but a preplan empties the page; choosing the preplan already shown changes
    // nothing, which keeps its rows and any half-typed name.
    case MsgId::LibraryItemChosen: {
        void* payload = VMsgEngine::dataOf(MsgId::LibraryItemChosen, event);
        if (!payload)
            return;
        bool isPreplan = false;
        VPrePlanMediaItem* chosen = preplanOfEntry(payload, isPreplan);
        if (!isPreplan)
            clearPage();
        else if (chosen != shown)
            showPreplan(chosen);
        return;
    }
    // A snapshot switches the page to the preplan it names, whichever was shown; the rebuild
    // happens even if it is the same one.
    case MsgId::PreplanSnapshotTaken:
        if (VPrePlanMediaItem* taken = VMsgEngine::dataOf(MsgId::PreplanSnapshotTaken, event))
            showPreplan(taken);
        return;
    // A full rebuild, as the rows work out their broken state and colours in their constructor.
    case MsgId::PreplanSourceChanged:
        if (isShown(VMsgEngine::dataOf(MsgId::PreplanSourceChanged, event)))
            showPreplan(shown);
        return;
    case MsgId::MediaItemChanged:
        if (isShown(VMsgEngine::dataOf(MsgId::MediaItemChanged, event)))
            m_nameEdit->setText(shown->name());
        return;
    case MsgId::MediaItemRemoving:
        if (isShown(VMsgEngine::dataOf(MsgId::MediaItemRemoving, event))) {
            clearPage();
            VMsgEngine::instance()->postAny(MsgId::ShowPreplanPage, 0, true);
        }
        return;
    case MsgId::ProjectCloseStarted:
        clearPage();
        return;
    default:
        QWidget::customEvent(event);
    }
}
