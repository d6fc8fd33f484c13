/*
 * Shows one media item as a tile: a play area on top, a control strip below, and overlay buttons
 * placed by hand above both. Binding an item derives a bit mask from its type, and that mask
 * decides which controls are visible; later state, thumbnail and settings notifications recolour
 * and relabel what is there. Video and audio can be previewed in place through a player that is
 * created at the first seek and released with the tile. Mouse input on the tile and its play area
 * is caught in one event filter, which turns it into press and release signals, double-click
 * opening and the start point for drags. Renaming swaps the name label for an editor and keeps a
 * renaming flag up for a second after the edit ends.
 */
#include "panels/medialib/mediaplayerwidget.h"

#include "panels/medialib/medialistcontainer.h"
#include "core/hookledger.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/mediaplaycontainer.h"

#include "commands/medialibrarycommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/packargs.h"
#include "core/programrecords.h"
#include "core/safeobject.h"
#include "engine/include/pellumar.h"
#include "media/coremedia.h"
#include "media/mediadrag.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/office/officemedia.h"
#include "media/preplanmediaitem.h"
#include "media/web/browsermediaitem.h"
#include "model/renderrect.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediaplayarea.h"
#include "ui/maskwidget.h"
#include "ui/formathelpers.h"
#include "ui/playprogressbar.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kImageRoot = QStringLiteral(":/mediaitem/Resources/mediaItem/");
// Four 18-pixel states side by side; the second is the normal one.
const QString kRetryImage = QStringLiteral(":/dialog/Resources/dialog/btn_shuaxin_dis_nor_hot_pre.png");
// Name and duration colours: red for a missing source or failed opening, white for the normal
// state, and the third for a picture reported as optimized.
const QString kRed = QStringLiteral("color:red;background:transparent;");
const QString kWhite = QStringLiteral("color:white;background:transparent;");
const QString kOptimized = QStringLiteral("color:#8befdb;background:transparent;");

constexpr int kPrePlanType = VPrePlanMediaItem::kMediaType;
constexpr int kEffectEntryType = 0x2000000;
constexpr int kWebPageType = 0x1000;
// Ids handed to onMenuItemTriggered by the delete and edit buttons; they have to stay in step with
// the ids that handler knows.
constexpr int kDeleteSelectionAction = 1387;
constexpr int kKindSettingsAction = 1386;

// Bits of the mask that controlMaskFor builds and applyControlMask turns into visibility.
// LoadingBit is not set by controlMaskFor: the loading label is shown and hidden by
// onLoadingStateChanged instead.
enum ControlBit : int {
    StopBit = 0x02,
    ProgressBit = 0x04,
    TypeAndNameBit = 0x10,
    DurationBit = 0x20,
    DeleteBit = 0x40,
    EditBit = 0x80,
    PrevPageBit = 0x100,
    NextPageBit = 0x200,
    LoadingBit = 0x800,
    KvBit = 0x1000,
};

// Tells whether the tile can play the item in place. Null gives false, so callers can pass an
// unbound tile's item directly.
bool isPreview(const VMediaItemBase* item)
{
    return item && (item->type() & (MediaType::Video | MediaType::Audio));
}

// The document kinds whose pages the tile's arrows and page keys turn.
bool isOfficeDocument(const VMediaItemBase* item)
{
    return item && (item->type() & MediaType::OfficeKinds);
}

// A widget's own style sheet, set only when it changes: setting one makes the
// toolkit work out the widget's look anew, and the tile's state is refreshed
// at every thumbnail and state change of its item.
void setSheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// A plain function, because the progress bar takes a function pointer plus a context. The context
// must be the tile itself, as passed in the constructor; any other pointer would make the cast
// invalid.
qint64 positionCallback(void* context)
{
    return static_cast<VMediaPlayerWidget*>(context)->previewPosition();
}

VUILIB::VToolButton* stripButton(QWidget* parent, const QString& name, const QString& image, int size)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(name);
    button->setImage(kImageRoot + image);
    button->setFixedSize(size, size);
    return button;
}

QLabel* transparentLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    return label;
}

} // namespace

// A function-local static is built at the first call, so code running during static initialisation
// can use it whatever the order of the source files. Callers share the one object and must test a
// hook before calling it.
VMediaTileServices& mediaTileServices()
{
    static VMediaTileServices services;
    return services;
}

VMediaPlayerWidget::VMediaPlayerWidget(VMediaContainerBase* container, QWidget* parentWidget)
    : VMediaDisplayWidget(container, parentWidget)
{
    setAutoDelete(false);
    // Has to come first: the connections, timers and filters below use the widgets it creates.
    buildUi();
    lineEditName->hide();
    connect(lineEditName, &QLineEdit::editingFinished, this, &VMediaPlayerWidget::onNameEditFinished);
    m_renameTimer = new QTimer(this);
    // One second, single shot. Starting it again while it runs restarts the count, which is how
    // onNameEditFinished prolongs the renaming flag.
    m_renameTimer->setSingleShot(true);
    m_renameTimer->setInterval(1000);
    connect(m_renameTimer, &QTimer::timeout, this, &VMediaPlayerWidget::onRenameFinished);
    progressbar->setPositionCallback(&positionCallback, this);
    progressbar->setTimeVisible(false);
    progressbar->stopTimer();
    m_playArea->installEventFilter(this);
    progressbar->installEventFilter(this);
    // The tile filters its own events too, so a press on the strip and one on the play area take
    // the same path through eventFilter.
    installEventFilter(this);

    // The page, preplan and retry buttons are children of the tile but belong to no layout;
    // placeOverlayButtons sets their positions and stacking.
    m_prevPage = stripButton(this, QStringLiteral("btnPrevPage"), QStringLiteral("prevPage.png"), 40);
    m_prevPage->setToolTip(QStringLiteral("上一页"));
    m_nextPage = stripButton(this, QStringLiteral("btnNextPage"), QStringLiteral("nextPage.png"), 40);
    m_nextPage->setToolTip(QStringLiteral("下一页"));
    m_preplanPlay =
        stripButton(this, QStringLiteral("btnPreplanPlay"), QStringLiteral("PreplanPlay_dis_nor_hot_press.png"), 38);
    m_preplanPlay->setToolTip(QStringLiteral("播放预案"));
    // A failed office document opens again from here (its conversion may
    // have failed on a busy machine, or the file been fixed since).
    m_retry = new QPushButton(QIcon(QPixmap(kRetryImage).copy(18, 0, 18, 18)), tr("重试"), this);
    m_retry->setObjectName(QStringLiteral("btnRetry"));
    m_retry->setFocusPolicy(Qt::NoFocus);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->hide();

    connect(btnStop, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_Stop);
    // Queued because the handler may remove this tile, and the button with it. A direct call would
    // do so while the button is still emitting its signal.
    connect(btnDelete, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_Delete, Qt::QueuedConnection);
    connect(btnEdit, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_Edit);
    connect(m_prevPage, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_PrevPage);
    connect(m_nextPage, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_NextPage);
    connect(m_preplanPlay, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnPreplanPlay);
    connect(m_retry, &QPushButton::clicked, this, &VMediaPlayerWidget::onBtnClicked_Retry);
    connect(progressbar, &VPlayProgressBar::seeked, this, &VMediaPlayerWidget::onProgressSeeked);

    // With no item bound yet, a zero mask hides the controls it governs until setMediaItem
    // computes a real one.
    applyControlMask(0);
    // Paired with unsubscribeAll in the destructor, which keeps messages from being delivered to a
    // destroyed tile.
    VMsgEngine::instance()->subscribe(this, MsgId::OpenPreplanOfTile);
    setFocusPolicy(Qt::StrongFocus);
}

VMediaPlayerWidget::~VMediaPlayerWidget()
{
    if (m_player) {
        // The last reference closes the player before it goes.
        m_player->Release();
        m_player = nullptr;
    }
    VMsgEngine::instance()->unsubscribeAll(this);
}

// Builds the widget tree: the play area takes the free height and a strip of fixed height sits
// under it. The strip has two rows, stop button with progress bar above and item information
// below.
void VMediaPlayerWidget::buildUi()
{
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    outer->addLayout(column);

    frame_2 = new QFrame(this);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    frame_2->setFixedHeight(41);
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    frame_2->setStyleSheet(QStringLiteral("QFrame#frame_2{background:#1d1d1d;}"));
    auto* rows = new QVBoxLayout(frame_2);
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    frame_playctrl = new QFrame(frame_2);
    frame_playctrl->setObjectName(QStringLiteral("frame_playctrl"));
    frame_playctrl->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* playRow = new QHBoxLayout(frame_playctrl);
    playRow->setSpacing(10);
    playRow->setContentsMargins(9, 1, 9, 0);
    btnStop = stripButton(frame_playctrl, QStringLiteral("btnStop"), QStringLiteral("icon_fanhuiqishi_dis_nor_hot_pre.png"),
                          14);
    progressbar = new VPlayProgressBar(frame_playctrl);
    progressbar->setObjectName(QStringLiteral("progressbar"));
    progressbar->setFixedHeight(15);
    progressbar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    progressbar->setStyleSheet(QStringLiteral("background:transparent;"));
    playRow->addWidget(btnStop);
    playRow->addWidget(progressbar);
    rows->addWidget(frame_playctrl);

    frame_info = new QFrame(frame_2);
    frame_info->setObjectName(QStringLiteral("frame_info"));
    frame_info->setStyleSheet(QStringLiteral("background:transparent;"));
    frame_info->setMinimumHeight(20);
    // Kept as a member because setIndex later changes its left margin.
    m_infoLayout = new QHBoxLayout(frame_info);
    m_infoLayout->setSpacing(6);
    m_infoLayout->setContentsMargins(8, 0, 9, 0);
    label_type = transparentLabel(frame_info, QStringLiteral("label_type"));
    label_type->setFixedSize(20, 20);
    label_type->setScaledContents(true);
    label_filename_2 = transparentLabel(frame_info, QStringLiteral("label_filename_2"));
    label_filename_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_filename_2->setText(QStringLiteral("正在加载..."));
    // Shares its place in the row with the name label. Both expand horizontally and a rename shows
    // one while hiding the other, so the rest of the row stays put.
    lineEditName = new VLineEdit(frame_info);
    lineEditName->setObjectName(QStringLiteral("lineEditName"));
    lineEditName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_duration = transparentLabel(frame_info, QStringLiteral("label_duration"));
    label_duration->setFixedWidth(60);
    label_duration->setAlignment(Qt::AlignCenter);
    label_duration->setText(QStringLiteral("00:00:00"));
    btnEdit = stripButton(frame_info, QStringLiteral("btnEdit"), QStringLiteral("btn_tile_edit_dis_nor_hot_press.png"), 12);
    label_loadingState = transparentLabel(frame_info, QStringLiteral("label_loadingState"));
    label_loadingState->setFixedSize(18, 18);
    label_loadingState->setScaledContents(true);
    btnDelete = stripButton(frame_info, QStringLiteral("btnDelete"),
                            QStringLiteral("btn_tianjiasucai_delete_dis_nor_hot_press.png"), 18);
    label_KV = transparentLabel(frame_info, QStringLiteral("label_KV"));
    label_KV->setMinimumSize(22, 16);
    label_KV->setMaximumHeight(18);
    // The order of this list is the order from left to right. The casts give the elements one
    // common type, without which the braced list could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(label_type), static_cast<QWidget*>(label_filename_2),
                       static_cast<QWidget*>(lineEditName), static_cast<QWidget*>(label_duration),
                       static_cast<QWidget*>(btnEdit), static_cast<QWidget*>(label_loadingState),
                       static_cast<QWidget*>(btnDelete), static_cast<QWidget*>(label_KV)})
        m_infoLayout->addWidget(w);
    rows->addWidget(frame_info);

    // Created after the strip but added to the column before it, which puts it on top.
    m_playArea = new VMediaPlayArea(this);
    m_playArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_playArea);
    column->addWidget(frame_2);
}

// Binds the tile to an item and refreshes everything shown. A null item or one no longer
// registered as alive is refused with false, and the previous binding is left as it was. Binding
// the same item again is allowed and serves as a full refresh; showEvent relies on that.
bool VMediaPlayerWidget::setMediaItem(VMediaItemBase* item)
{
    if (!item || !VSafeObjectRegistry::instance().isAlive(item))
        return false;
    // Must be read before m_item is overwritten. It keeps a repeated binding from connecting the
    // queued picture signal twice, which would run its slot twice for each emission.
    const bool rebind = m_item == item;
    m_item = item;
    m_playArea->setMediaItem(item);
    if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(item)) {
        // The mask is made once, at the first preplan, and reused; tiles that never hold a preplan
        // go without it.
        if (!m_mask) {
            m_mask = new VMaskWindget(this);
            m_mask->setGeometry(rect());
            m_mask->hide();
        }
        connect(preplan, &VPrePlanMediaItem::cacheStateChanged, this, &VMediaPlayerWidget::onLoadingStateChanged,
                Qt::UniqueConnection);
        if (preplan->usingBits() & VPrePlanMediaItem::OutputPreOpened)
            setBadgeText(QStringLiteral("Use"));
    }
    if (item->type() != 0)
        progressbar->setDuration(item->info().duration);
    // Needs m_item already set, since it derives the control mask from it. showKvShortCut follows
    // because it has the last word on the KV label that the mask has just shown or hidden.
    onItemIconChanged();
    showKvShortCut();
    update();
    m_playArea->update();
    if (!rebind)
        connect(item, &VMediaItemBase::pitureOptChangeSignal, this, &VMediaPlayerWidget::onPictureOptChange,
                Qt::QueuedConnection);
    return VMediaDisplayWidget::setMediaItem(item);
}

// Maps an item's type to the controls its tile offers. Preplans return early with the name and, if
// either of the two low kvType bits is set, the KV label. For other kinds each test adds bits:
// type 0x1 misses 0x37db854 and 0x2010000 but meets 3, so it gets duration, stop, progress and
// delete. Type 0x2000000 meets both of the first two masks, so it loses duration and delete.
int VMediaPlayerWidget::controlMaskFor(VMediaItemBase* item)
{
    if (!item)
        return 0;
    const int type = item->type();
    if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(item))
        return TypeAndNameBit | ((preplan->kvType() & 3) ? KvBit : 0);
    int mask = TypeAndNameBit;
    if ((type & 0x37db854) == 0)
        mask |= DurationBit;
    if (type & 3)
        mask |= StopBit | ProgressBit;
    if ((type & 0x2010000) == 0)
        mask |= DeleteBit;
    if (type & 0x17c0810)
        mask |= EditBit;
    if (type & MediaType::OfficeKinds)
        mask |= PrevPageBit | NextPageBit;
    return mask;
}

// Turns the mask into visibility and remembers it, so that setCompact can apply it again without
// recomputing. It also reads m_item, so the item has to be bound before its mask is applied.
// Effect entries show no type icon and have their name centred.
void VMediaPlayerWidget::applyControlMask(int mask)
{
    m_controlMask = mask;
    const bool effectEntry = m_item && (m_item->type() & kEffectEntryType);
    // Compact tiles drop the whole play row, whatever the mask says.
    btnStop->setVisible((mask & StopBit) && !m_compact);
    progressbar->setVisible((mask & ProgressBit) && !m_compact);
    label_type->setVisible((mask & TypeAndNameBit) && !effectEntry);
    label_filename_2->setVisible(mask & TypeAndNameBit);
    label_filename_2->setAlignment(effectEntry ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    label_duration->setVisible(mask & DurationBit);
    btnDelete->setVisible(mask & DeleteBit);
    btnEdit->setVisible(mask & EditBit);
    m_prevPage->setVisible(mask & PrevPageBit);
    m_nextPage->setVisible(mask & NextPageBit);
    label_loadingState->setVisible(mask & LoadingBit);
    label_KV->setVisible(mask & KvBit);
    // Hidden at each application of the mask; enterEvent brings it back for preplans when the
    // pointer comes in.
    m_preplanPlay->hide();
    updateRetry();
    update();
}

// Shows the retry button just for an office document whose opening failed, and not on compact
// tiles. The tooltip carries the failure reason, read anew each time as a second attempt may fail
// differently.
void VMediaPlayerWidget::updateRetry()
{
    const bool failedDocument = isOfficeDocument(m_item) && m_item->initState() == InitFailed;
    m_retry->setVisible(failedDocument && !m_compact);
    if (failedDocument) {
        m_retry->setToolTip(tr("重新打开: %1").arg(m_item->info().shownReason()));
        // The button's size comes from its text, so it is measured, placed and raised at the
        // moment it is needed and does not have to wait for a resize.
        placeOverlayButtons();
    }
}

void VMediaPlayerWidget::onBtnClicked_Retry()
{
    // The state is tested again here because it may have changed since the button was shown. The
    // cast also yields null for an unbound tile.
    if (auto* document = qobject_cast<VOfficeMedia*>(m_item); document && document->initState() == InitFailed)
        document->retry();
    updateRetry();
}

// Refreshes mask, icon, name and colours together. Preplans get no icon here, so a number that
// setIndex has put into the type label survives the refresh.
void VMediaPlayerWidget::onItemIconChanged()
{
    if (!m_item)
        return;
    const bool preplan = qobject_cast<VPrePlanMediaItem*>(m_item) != nullptr;
    // Created once, for the first preplan. onLoadingStateChanged does nothing until this movie
    // exists.
    if (preplan && !m_loadingMovie) {
        m_loadingMovie = new QMovie(kImageRoot + QStringLiteral("icon_load.gif"), QByteArray(), this);
        label_loadingState->setMovie(m_loadingMovie);
    }
    applyControlMask(controlMaskFor(m_item));
    // A web page shows its page icon; every other kind but a preplan its kind icon.
    auto* page = qobject_cast<VBrowserMediaItem*>(m_item);
    if (page && !page->pageIcon().isNull())
        label_type->setPixmap(page->pageIcon());
    else if (!preplan)
        label_type->setPixmap(QPixmap(m_item->iconPath()));
    // The name is cut to the label's current width, so it is right for that width alone;
    // resizeEvent cuts it again.
    label_filename_2->setText(elideText(m_item->name(), label_filename_2->font(), label_filename_2->width()));
    label_filename_2->setToolTip(m_item->name());
    refreshState();
    if ((m_item->type() & MediaType::Picture) && m_item->sourceState() == SourcePresent) {
        setNameStyle(isPictureOptimized() ? kOptimized : kWhite);
        if (m_item->initState() == InitFailed)
            setNameStyle(kRed);
    }
}

void VMediaPlayerWidget::setNameStyle(const QString& style)
{
    setSheet(label_filename_2, style);
}

// Asks the page hook whether a picture is optimized. Other kinds, an unbound tile and an unset
// hook all count as not optimized; the last is logged as well.
bool VMediaPlayerWidget::isPictureOptimized() const
{
    if (!m_item || !(m_item->type() & MediaType::Picture))
        return false;
    const auto& hook = mediaPageServices().isPictureOptimized;
    if (!hook) {
        MediaPages::logUnset("isPictureOptimized");
        return false;
    }
    return hook(m_item);
}

// Tells whether the item should be shown in red. A preplan is judged by the media it uses: one
// broken file is enough, while empty entries and ids the manager does not find are passed over.
// Any other item is judged by its own state. The item must not be null; refreshState checks that
// before calling.
bool VMediaPlayerWidget::hasProblem() const
{
    auto broken = [](const VMediaItemBase* item) {
        return item->sourceState() == SourceMissing || item->initState() == InitFailed;
    };
    if (auto* preplan = qobject_cast<VPrePlanMediaItem*>(m_item)) {
        VMediaManager* media = VMediaManager::instance();
        for (const auto& file : preplan->mediaFiles()) {
            if (!file)
                continue;
            const VMediaItemBase* used = media->getMediaItem(file->resourceid);
            if (used && broken(used))
                return true;
        }
        return false;
    }
    return broken(m_item);
}

// Recolours the name and duration and rereads the duration. A problem outranks optimization: an
// optimized picture whose source has gone missing turns red.
void VMediaPlayerWidget::refreshState()
{
    if (!m_item)
        return;
    if (hasProblem()) {
        setNameStyle(kRed);
        setSheet(label_duration, kRed);
    } else {
        setNameStyle(isPictureOptimized() ? kOptimized : kWhite);
        setSheet(label_duration, kWhite);
    }
    progressbar->setDuration(m_item->info().duration);
    label_duration->setText(durationText(m_item));
}

void VMediaPlayerWidget::onPictureOptChange(bool optimized)
{
    if (!m_item)
        return;
    if (optimized) {
        setNameStyle(kOptimized);
        return;
    }
    // The order matters: a picture that is present but failed to open gets white first and then
    // red. If the source is missing and nothing failed, the colour stays as it was.
    if (m_item->sourceState() == SourcePresent)
        setNameStyle(kWhite);
    if (m_item->initState() == InitFailed)
        setNameStyle(kRed);
}

void VMediaPlayerWidget::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void VMediaPlayerWidget::onItemSettingsChanged()
{
    if (!m_item)
        return;
    label_filename_2->setText(m_item->name());
    label_filename_2->setToolTip(m_item->name());
}

void VMediaPlayerWidget::onItemThumbChanged()
{
    refreshState();
    m_playArea->update();
}

void VMediaPlayerWidget::onMediaStateChanged()
{
    refreshState();
    updateRetry();
    // The play area draws from the item's state: a picture whose thumbnail
    // came before it was ready leaves "loading" only with this repaint.
    m_playArea->update();
}

// Swaps the label for the editor and gives it the focus, which it must have for Enter or a loss of
// focus to end the edit. Also called by onNameEditFinished to reopen the editor after a refused
// name; the text then starts again from the item's current name.
void VMediaPlayerWidget::startRename()
{
    m_renaming = true;
    label_filename_2->hide();
    lineEditName->setText(m_item ? m_item->name() : QString());
    lineEditName->show();
    lineEditName->setFocus();
}

void VMediaPlayerWidget::showShortCut(const QString&)
{
    m_playArea->update();
}

// Picks the KV badge by index: 0 is red, 1 green, 2 yellow. Anything else, such as -1 or 3, clears
// and hides the label. Items that are not preplans are left alone.
void VMediaPlayerWidget::showKvShortCut()
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(m_item);
    if (!preplan)
        return;
    static const QStringList badges = {QStringLiteral(":/control/Resources/control/icon_redzhukv.png"),
                                       QStringLiteral(":/control/Resources/control/icon_greenzhukv.png"),
                                       QStringLiteral(":/control/Resources/control/icon_yellowzhukv.png")};
    const int index = preplan->kvShortcutIndex();
    if (index >= 0 && index < badges.size()) {
        label_KV->setPixmap(QPixmap(badges.at(index)));
        label_KV->show();
    } else {
        label_KV->clear();
        setSheet(label_KV, QStringLiteral("background:transparent;"));
        label_KV->hide();
    }
}

bool VMediaPlayerWidget::isRenaming() const
{
    return m_renaming;
}

// Compact tiles keep just the information row: its minimum height of 20 plus 10 makes a strip of
// 30 pixels where the normal one has 41. The stored mask is applied again so that the play row and
// the retry button follow the new mode.
void VMediaPlayerWidget::setCompact(bool compact)
{
    m_compact = compact;
    if (compact)
        frame_2->setFixedHeight(frame_info->minimumHeight() + 10);
    applyControlMask(m_controlMask);
}

void VMediaPlayerWidget::setBadgeText(const QString& text)
{
    m_playArea->setBadgeText(text);
}

// Without effect until a preplan has been bound, as the mask does not exist before.
void VMediaPlayerWidget::setMaskVisible(bool visible)
{
    if (m_mask)
        m_mask->setVisible(visible);
}

// Puts a number in place of the type icon, on a background that widens with the digits: 7 gets 23
// pixels, 42 gets 31, 100 gets 40.
void VMediaPlayerWidget::setIndex(int n)
{
    QString image;
    int minWidth = 0;
    if (n <= 9) {
        image = QStringLiteral("PrelanIndexbgd1.png");
        minWidth = 23;
    } else if (n <= 99) {
        image = QStringLiteral("PrelanIndexbgd2.png");
        minWidth = 31;
    } else {
        image = QStringLiteral("PrelanIndexbgd3.png");
        minWidth = 40;
    }
    label_type->setScaledContents(false);
    label_type->setMinimumSize(minWidth, 16);
    // The label was fixed at 20 by 20 in buildUi. Lifting the maximum lets the wider minimum and
    // the background image take effect.
    label_type->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    label_type->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label_type->setStyleSheet(QStringLiteral("background:transparent;image:url(%1%2);color:rgb(238,238,238,255);")
                                  .arg(kImageRoot, image));
    label_type->setText(QString::number(n));
    m_infoLayout->setContentsMargins(0, 0, 9, 0);
}

QRect VMediaPlayerWidget::globalRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

bool VMediaPlayerWidget::isOpened() const
{
    return m_opened;
}

VMediaPlayArea* VMediaPlayerWidget::playArea() const
{
    return m_playArea;
}

// ---- preview ----

bool VMediaPlayerWidget::openPreview()
{
    // Already open counts as success, so each seek can call this first. The player object is made
    // once and kept for later openings; the destructor releases it.
    if (m_opened)
        return true;
    if (!isPreview(m_item))
        return false;
    if (!m_player)
        m_player = ::CreatePlayer();
    if (!m_player)
        return false;
    const QByteArray path = m_item->path().toLocal8Bit();
    m_opened = m_player->Open(path.constData(), pellumar::HWND(m_playArea->videoWindow()), 1);
    if (!m_opened) {
        // A failed opening takes the video window away again and leaves m_opened false, so the
        // next seek makes a new attempt.
        m_playArea->hideVideoWindow();
        return false;
    }
    // The player draws the video into the play area's window from now on.
    if (m_item->type() & MediaType::Video)
        m_playArea->setUpdatesEnabled(false);
    // Previews run silent.
    m_player->SetVolume(0);
    // The player opens paused; the preview runs from where it is seeked to.
    m_player->Play();
    emit playSignal();
    return true;
}

// Seeking is what starts a preview: the first seek opens the file, later ones just move. If
// opening fails, nothing is recorded.
void VMediaPlayerWidget::onProgressSeeked(qint64 ms)
{
    if (!openPreview())
        return;
    m_player->Seek(ms);
    // Read back from the player, so the item stores where playback really stands and not the
    // requested time.
    const qint64 position = m_player->GetCurrentPosition();
    m_item->setPreviewPosition(position);
    qDebug() << QStringLiteral("CorePlayer->Seek():%1").arg(position);
}

// Polled by the progress bar through positionCallback. Besides returning the position it stores it
// in the item, so drawing the bar also keeps the item's preview position current. Gives 0 while
// nothing is open.
qint64 VMediaPlayerWidget::previewPosition()
{
    if (!m_item || !m_opened || !m_player)
        return 0;
    const qint64 position = m_player->GetCurrentPosition();
    m_item->setPreviewPosition(position);
    return position;
}

void VMediaPlayerWidget::onBtnClicked_Stop()
{
    emit itemMousePresseSignal();
    if (!m_item)
        return;
    if (isPreview(m_item)) {
        if (m_opened && m_player) {
            // Closes the file but keeps the player object, which openPreview uses again.
            m_player->Close();
            qDebug() << "CorePlayer->Close()";
        }
        m_playArea->hideVideoWindow();
        // openPreview switched repainting off for video. Without this the play area would stay
        // frozen after the stop.
        m_playArea->setUpdatesEnabled(true);
        m_playArea->update();
        m_opened = false;
    }
    progressbar->stopTimer();
    progressbar->reset();
}

// ---- buttons ----

void VMediaPlayerWidget::onBtnClicked_Delete()
{
    emit itemMouseReleaseSignal(false);
    if (!m_item) {
        // A tile whose item could not be bound leaves its tile view.
        if (auto* view = qobject_cast<VMediaPlayContainer*>(container()))
            view->removeTile(this);
        return;
    }
    // An item still being opened is not deleted; the click is dropped and has to be repeated once
    // opening has ended.
    if (m_item->initState() == InitOpening) {
        qDebug() << "Media is initializing, cann't delete!";
        return;
    }
    onMenuItemTriggered(kDeleteSelectionAction);
}

void VMediaPlayerWidget::onBtnClicked_Edit()
{
    emit itemMousePresseSignal();
    onMenuItemTriggered(kKindSettingsAction);
}

// Paging applies to office documents only, and the library holds none yet:
// both buttons and both keys do nothing for the kinds there are.
void VMediaPlayerWidget::onBtnClicked_PrevPage()
{
    turnOfficePage(true);
}

void VMediaPlayerWidget::onBtnClicked_NextPage()
{
    turnOfficePage(false);
}

// Common end of the page buttons and page keys; true turns back, false forward. Items that are not
// office documents are ignored, and an unset hook is logged.
void VMediaPlayerWidget::turnOfficePage(bool previous)
{
    if (!isOfficeDocument(m_item))
        return;
    // The same page command as the list's page keys and the tablet.
    const auto& turn = mediaListServices().officePrevNext;
    if (!turn) {
        MediaPages::logUnset("office page turn");
        return;
    }
    turn(m_item, previous);
}

void VMediaPlayerWidget::onBtnPreplanPlay()
{
    // The play button passes true here; the double click and the tile message pass false.
    callPrePlan(true);
    emit itemMousePresseSignal();
}

// ---- rename ----

void VMediaPlayerWidget::onNameEditFinished()
{
    // Hiding the editor makes it lose focus and report a second end of editing. That second call
    // finds it invisible, skips the whole block and just restarts the timer.
    if (lineEditName->isVisible()) {
        const QString newText = lineEditName->text();
        const QString oldText = label_filename_2->text();
        // Hidden before any dialog opens; otherwise the dialog taking the focus would end the edit
        // again while this call is still running.
        lineEditName->hide();
        label_filename_2->show();
        const QString trimmed = newText.trimmed();
        // Preplan names must be unique, ignoring blanks around the new one: typing " A " while
        // another preplan is called "A" is refused and the editor reopens. The item itself is left
        // out of the comparison, and an unchanged name skips the search.
        if (qobject_cast<VPrePlanMediaItem*>(m_item) && !newText.isEmpty() && trimmed != oldText.trimmed()) {
            QList<VMediaItemBase*> preplans;
            VMediaManager::instance()->getMediaItemsByType(kPrePlanType, preplans);
            for (VMediaItemBase* other : preplans) {
                if (other != m_item && other->name() == trimmed) {
                    VTipDlg::warning(this, QStringLiteral("预案名称重复"), QStringLiteral("与其他播放预案名称相同"),
                                     VTipDlg::Ok);
                    startRename();
                    return;
                }
            }
        }
        // A name of nothing but blanks counts as empty. The return leaves the timer alone, as the
        // edit goes on in the reopened editor.
        if (trimmed.isEmpty()) {
            if (MediaLib::isMainKvGroupCurrent())
                VTipDlg::information(this, QStringLiteral("另存为主KV"), QStringLiteral("主KV名称为空"), VTipDlg::Ok);
            else
                VTipDlg::information(this, QStringLiteral("另存为播放预案"), QStringLiteral("预案名称为空"),
                                     VTipDlg::Ok);
            startRename();
            return;
        }
        // The label shows the new name at once, cut to its width; the item itself is renamed by
        // the command.
        label_filename_2->setText(elideFileName(newText, label_filename_2->font(), label_filename_2->width()));
        if (m_item)
            runRename(m_item->guid(), newText);
    }
    // Every end of an edit starts the second again, so the flag lasts a full
    // second after the last one.
    m_renameTimer->start();
}

void VMediaPlayerWidget::runRename(const QString& guid, const QString& name)
{
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(guid, name));
}

void VMediaPlayerWidget::onRenameFinished()
{
    // Hiding the editor ends its edit a second time, which starts the timer
    // too: an editor that has been opened again meanwhile keeps the flag.
    if (!lineEditName->isVisible())
        m_renaming = false;
}

// ---- preplan loading ----

void VMediaPlayerWidget::onLoadingStateChanged(int state)
{
    // States below zero are ignored, as is everything before the loading movie exists. State 2
    // starts the animation; 0, 1, 3 and 4 stop and hide it; other values change nothing.
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(m_item);
    if (!preplan || state < 0 || !m_loadingMovie)
        return;
    // The current preplan ignores states 2 and 3, so its tile neither starts nor ends the
    // animation on them.
    if ((state == 2 || state == 3) && VMediaManager::instance()->currentPrePlan() == preplan)
        return;
    if (state == 2) {
        label_loadingState->setMovie(m_loadingMovie);
        label_loadingState->show();
        m_loadingMovie->start();
    } else if (state == 0 || state == 1 || state == 3 || state == 4) {
        m_loadingMovie->stop();
        label_loadingState->hide();
    }
}

// ---- geometry and painting ----

void VMediaPlayerWidget::updateFitQuad()
{
    // Items without render rectangles give a null cast and are skipped; a count of zero is checked
    // because rectAt(0) is used below.
    auto* owner = dynamic_cast<VRenderRectOwner*>(m_item);
    if (!owner || owner->rectCount() == 0)
        return;
    const st_MediaInfoStru& info = m_item->info();
    float aspect = info.aspect;
    int w = 0;
    int h = 0;
    fitSizeKeepAspect(info.width, info.height, aspect, w, h);
    const int areaWidth = m_playArea->width();
    const int areaHeight = m_playArea->height();
    int x = 0;
    int y = 0;
    centerFitOffset(areaWidth, areaHeight, w, h, x, y);
    VRenderRectBase* first = owner->rectAt(0);
    // Four corners as x, y pairs: top left, top right, bottom left, bottom right. In an area of
    // 320 by 180 with offsets x = 40 and y = 0 they are (40,0), (280,0), (40,180) and (280,180),
    // leaving 40 pixels free on either side.
    first->destRect() = PointRect{double(x),           double(y),           double(areaWidth - x),
                                  double(y),           double(x),           double(areaHeight - y),
                                  double(areaWidth - x), double(areaHeight - y)};
    first->applyToEngine(true);
}

// Places the buttons that no layout manages, relative to the play area, and raises them above it.
// Runs at each resize and whenever the retry button is shown.
void VMediaPlayerWidget::placeOverlayButtons()
{
    const QRect area = m_playArea->geometry();
    m_prevPage->move(3, area.top() + (area.height() - m_prevPage->height()) / 2);
    // right() is the last pixel inside the rectangle, hence the 1. For an area starting at 2 and
    // 300 wide it is 301, so a 40 pixel button lands at 262 and ends flush with the area.
    m_nextPage->move(area.right() + 1 - m_nextPage->width(), area.top() + (area.height() - m_nextPage->height()) / 2);
    m_preplanPlay->move(area.left() + (area.width() - m_preplanPlay->width()) / 2,
                        area.top() + (area.height() - m_preplanPlay->height()) / 2);
    m_prevPage->raise();
    m_nextPage->raise();
    m_preplanPlay->raise();
    // Comes before the move, which uses the resulting width and height.
    m_retry->adjustSize();
    m_retry->move(area.left() + (area.width() - m_retry->width()) / 2, area.bottom() - m_retry->height() - 6);
    m_retry->raise();
}

void VMediaPlayerWidget::resizeEvent(QResizeEvent* event)
{
    VMediaDisplayWidget::resizeEvent(event);
    if (m_mask)
        m_mask->setGeometry(rect());
    // Playlists take no part in the fitting, and their name is not cut again here.
    if (m_item && !(m_item->type() & MediaType::PlayList)) {
        updateFitQuad();
        label_filename_2->setText(elideFileName(m_item->name(), label_filename_2->font(), label_filename_2->width()));
        label_filename_2->setToolTip(m_item->name());
    }
    placeOverlayButtons();
    // The player draws into the window at the size it was given, so an open preview has to be told
    // the new one.
    if (m_opened && m_player)
        m_player->SetVideoPostion(0, 0, m_playArea->width(), m_playArea->height());
}

void VMediaPlayerWidget::showEvent(QShowEvent* event)
{
    VMediaDisplayWidget::showEvent(event);
    // A tile bound before it was laid out had its name cut to a provisional width. The first show
    // binds the same item again to measure afresh; later shows do not.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_item)
            setMediaItem(m_item);
    }
}

void VMediaPlayerWidget::paintEvent(QPaintEvent* event)
{
    VMediaDisplayWidget::paintEvent(event);
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(38, 135, 254), 2));
    // The 2 pixel pen is centred on the outline, so the rectangle is drawn 1 pixel in. On a tile
    // 100 wide it covers 0 to 2 and 98 to 100, exactly the margins buildUi leaves free.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

// ---- input ----

bool VMediaPlayerWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows the wheel so that it does not reach the progress bar.
    if (watched == progressbar && event->type() == QEvent::Wheel)
        return true;
    if (watched != m_playArea && watched != this)
        return VMediaDisplayWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Converted through global coordinates because the event's own position is relative to the
        // watched widget, which may be the play area. dragWanted compares in tile coordinates.
        if (mouse->button() == Qt::LeftButton)
            m_pressPos = mapFromGlobal(mouse->globalPos());
        emit itemMousePresseSignal();
        // Press, release and a handled double click end here; the watched widget's own handlers do
        // not see them.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The flag separates a left release (true) from a right one (false); other buttons send
        // nothing.
        if (mouse->button() == Qt::LeftButton)
            emit itemMouseReleaseSignal(true);
        else if (mouse->button() == Qt::RightButton)
            emit itemMouseReleaseSignal(false);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_item)
            break;
        // Preplans are opened by the tile itself; other items are posted to the message engine as
        // a request to open them.
        if (qobject_cast<VPrePlanMediaItem*>(m_item))
            callPrePlan(false);
        else
            VMsgEngine::instance()->postData(MsgId::OpenDocumentMedia, m_item, false);
        return true;
    }
    default:
        break;
    }
    return VMediaDisplayWidget::eventFilter(watched, event);
}

// A drag starts with the left button held, the pointer still inside the tile and far enough from
// the press. With a start distance of 10, a press at (20,20) and the pointer at (26,25) gives 6 +
// 5 = 11, which is enough. playlistMayDrag comes last since it needs a bound item and may call a
// hook.
bool VMediaPlayerWidget::dragWanted(const QPoint& pos, Qt::MouseButtons buttons) const
{
    return (buttons & Qt::LeftButton) && m_item && rect().contains(pos) &&
           (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() && playlistMayDrag();
}

// Returns an empty package for a missing item or one that may not be dragged.
MediaDrag::Package VMediaPlayerWidget::dragPackage(VMediaItemBase* item)
{
    if (!item || !canDrag(item))
        return {};
    return MediaDrag::tileDrag(item);
}

void VMediaPlayerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragWanted(mapFromGlobal(event->globalPos()), event->buttons())) {
        // Reported before the drag with false, the value a right release sends, so the gesture is
        // not taken for a left click.
        emit itemMouseReleaseSignal(false);
        MediaDrag::exec(this, dragPackage(m_item));
    }
    VMediaDisplayWidget::mouseMoveEvent(event);
}

// Playlists may be dragged if at least one entry has a type other than 0: types 0, 0 refuse, 0, 1
// allow, and an empty list refuses. Other kinds pass at once. An unset hook refuses and is logged.
// The item must not be null.
bool VMediaPlayerWidget::playlistMayDrag() const
{
    if (!(m_item->type() & MediaType::PlayList))
        return true;
    const auto& hook = mediaTileServices().playlistEntryTypes;
    if (!hook) {
        MediaPages::logUnset("playlistEntryTypes");
        return false;
    }
    const QList<int> types = hook(m_item);
    return std::any_of(types.begin(), types.end(), [](int type) { return type != 0; });
}

void VMediaPlayerWidget::keyPressEvent(QKeyEvent* event)
{
    if (isOfficeDocument(m_item) && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        if (event->key() == Qt::Key_PageUp)
            onBtnClicked_PrevPage();
        else
            onBtnClicked_NextPage();
    }
    // Accepted whatever the key, so key presses do not travel on to the parent widget.
    event->accept();
}

void VMediaPlayerWidget::enterEvent(QEvent* event)
{
    VMediaDisplayWidget::enterEvent(event);
    if (qobject_cast<VPrePlanMediaItem*>(m_item))
        m_preplanPlay->show();
}

void VMediaPlayerWidget::leaveEvent(QEvent* event)
{
    VMediaDisplayWidget::leaveEvent(event);
    if (qobject_cast<VPrePlanMediaItem*>(m_item))
        m_preplanPlay->hide();
}

void VMediaPlayerWidget::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::OpenPreplanOfTile) {
        // Each tile subscribes to this message, so the data says which one is meant. The pointer
        // is just compared with this tile, not followed.
        if (VMsgEngine::dataOf(MsgId::OpenPreplanOfTile, event) == this)
            callPrePlan(false);
    }
    VMediaDisplayWidget::customEvent(event);
}


// The hooks above, in the hook ledger.
namespace {

// Enters the tile hooks in the ledger while static objects are being initialised. The
// decltype(auto) return keeps the reference, so the ledger reaches the shared services object and
// not a copy of it.
const VHookGroup kPanelsMediaTilesHooks(
    "panels.mediaTiles",
    []() -> decltype(auto) { return mediaTileServices(); },
    OST_HOOK(VMediaTileServices, playlistEntryTypes));

}  // namespace
