/*
 * Fills and repaints the rows of the list view. A row is bound once through setMediaItem or
 * setGroup; from then on the item's signals drive it, and onMediaStateChanged sets texts and
 * colours before handing over to onItemThumbChanged for the icon. While an item opens, the icon
 * comes from a timer in each row, with a frame counter shared by all of them. Column positions are
 * looked up by title in the map taken from the list view, whereas preplan rows use fixed column
 * numbers and replace the binding, icon and colour steps with their own.
 */
#include "panels/medialib/medialistitemwidget.h"

#include "commands/preplaninvoker.h"
#include "core/programrecords.h"
#include "media/coremedia.h"
#include "media/entrancemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/formathelpers.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVector>

namespace {

// The column titles double as keys into the container's column map, so they have to match its keys
// exactly; a title that differs is silently treated as column 0.
const QString kNameColumn = QStringLiteral("缩略图-名称");
const QString kKindColumn = QStringLiteral("类型");
const QString kResolutionColumn = QStringLiteral("分辨率");
const QString kDurationColumn = QStringLiteral("时长");
const QString kPathColumn = QStringLiteral("路径");

const QColor kGrey(80, 80, 80);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kOptimised(139, 239, 219);

constexpr int kLoadingFrames = 12;
constexpr int kLoadingIntervalMs = 200;
const QSize kIconSize(48, 28);

QString sizeText(const st_MediaInfoStru& info)
{
    return QStringLiteral("%1*%2").arg(info.width).arg(info.height);
}

// Kinds whose row picture follows the opening states (NDI source, picture, video).
constexpr int kStatefulPictureKinds = 0x800005;
// Kinds that show one of the entry's own device pictures (NDI source, capture card).
constexpr int kDeviceKinds = 0x800020;

// The frame counter of every row's loading animation: 0, 1, ..., 12, 0, ...
int g_loadingCounter = 0;

QPixmap scaledIcon(const QPixmap& pixmap)
{
    // Scaling a null pixmap makes Qt print a warning, so an empty picture is passed through as it
    // is.
    if (pixmap.isNull())
        return pixmap;
    return pixmap.scaled(kIconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The kind a row shows: a tool entry shows the kind of the item it creates.
int shownKind(const VMediaItemBase* item)
{
    // Only the displayed kind text and the audio test go through this function; the icon logic
    // works with the item's own type.
    if (auto* entrance = qobject_cast<const VEntranceMeidaItem*>(item))
        return entrance->entranceKind();
    return item->type();
}

bool hasFailed(int initState)
{
    // Both values lead to the same look: status picture, red texts and unknown size and duration.
    return initState == 1 || initState == InitFailed;
}

bool isPictureOptimized(VMediaItemBase* item)
{
    // Without an installed hook the picture counts as not optimised, so the row falls back to its
    // normal colours and the gap is logged.
    const auto& hook = mediaPageServices().isPictureOptimized;
    if (!hook) {
        MediaPages::logUnset("isPictureOptimized");
        return false;
    }
    return hook(item);
}

// The part of the parent's thumbnail that a split item's region covers; the
// region is given on a 1920 x 1080 reference.
QPixmap splitCut(const VMediaItemBase* item, const VMediaItemBase* parent)
{
    const QPixmap thumb = parent->thumbnail();
    const int w = thumb.width();
    const int h = thumb.height();
    const PointRect region = item->region();
    // Example: a 192 x 108 thumbnail and a region from (960, 0) to (1920, 540) give x = 192 * 960
    // / 1920 = 96, y = 0, width 96 and height 54.
    QRect cut(int(w * region.ltx / 1920), int(h * region.lty / 1080), int(w * (region.rtx - region.ltx) / 1920),
              int(h * (region.lby - region.lty) / 1080));
    // Moves only the left and top edges in by one pixel, so the example above ends as a 95 x 53
    // cut starting at (97, 1).
    cut.adjust(1, 1, 0, 0);
    return thumb.copy(cut);
}

}  // namespace

// ---------------------------------------------------------------- media rows

VMediaListItemWidget::VMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container)
    : VMediaDisplayWidget(container), QTreeWidgetItem(texts, 0)
{
    // With any other kind of view the cast gives null and the column map stays empty; columnOf
    // then answers 0 for every title, and startRename does nothing.
    m_listContainer = qobject_cast<VMediaListContainer*>(container);
    if (m_listContainer)
        m_columnMap = m_listContainer->getListColumnMap();
    // The tree draws the row; the widget itself only carries the entry's logic.
    setMouseTracking(true);
    // The widget has a parent, so without this it would appear on top of the view when the parent
    // is shown.
    hide();
    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setInterval(kLoadingIntervalMs);
    connect(m_loadingTimer, &QTimer::timeout, this, &VMediaListItemWidget::advanceLoadingFrame);
}

VMediaListItemWidget::~VMediaListItemWidget()
{
    // Child rows belong to the view's row list: the tree item's own destructor
    // would delete them.
    const QList<QTreeWidgetItem*> children = takeChildren();
    Q_UNUSED(children);
    // Leave the tree while the row is still whole, so that whatever the tree
    // signals about the removal sees a complete row.
    if (QTreeWidgetItem* up = QTreeWidgetItem::parent()) {
        // The parent item and the tree are two separate cases: a top-level row has no parent item,
        // only a tree, and is removed by its index.
        up->removeChild(this);
    } else if (QTreeWidget* tree = treeWidget()) {
        const int index = tree->indexOfTopLevelItem(this);
        if (index >= 0)
            tree->takeTopLevelItem(index);
    }
}

bool VMediaListItemWidget::setLoadingPlaceholder(void*, const QString&, int)
{
    return false;
}

bool VMediaListItemWidget::setMediaItem(VMediaItemBase* item)
{
    // A null item counts as handled and leaves texts, icon and binding as they were.
    if (!item)
        return true;
    const st_MediaInfoStru& info = item->info();
    const int kind = shownKind(item);
    const QString name = item->name();
    const QString path = item->path();

    const int nameColumn = columnOf(kNameColumn);
    setText(nameColumn, name);
    QTreeWidgetItem::setToolTip(nameColumn, name);
    setTextAlignment(nameColumn, Qt::AlignLeft | Qt::AlignVCenter);
    setText(columnOf(kKindColumn), VMediaManager::instance()->mediaKindText(kind));
    // The resolution test uses the shown kind, so a tool entry that creates sounds reads "无" just
    // like a sound does.
    setText(columnOf(kResolutionColumn), kind == MediaType::Audio ? tr("无") : sizeText(info));
    setText(columnOf(kDurationColumn), durationText(item));
    const int pathColumn = columnOf(kPathColumn);
    if (path.isEmpty()) {
        setText(pathColumn, tr("无"));
    } else {
        setText(pathColumn, path);
        QTreeWidgetItem::setToolTip(pathColumn, path);
    }

    // Must be set before the icon is refreshed, because onItemThumbChanged returns at once while
    // m_item is null.
    m_item = item;
    onItemThumbChanged();

    // Unique connections keep a second binding of the same item from running each slot twice. This
    // one is also queued, so the recolouring happens later from the event loop and not inside the
    // code that emits the signal.
    connect(item, &VMediaItemBase::pitureOptChangeSignal, this, &VMediaListItemWidget::onPictureOptChange,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(item, &VMediaItemBase::visibleChanged, this, &VMediaListItemWidget::setShow, Qt::UniqueConnection);
    connect(item, &VMediaItemBase::enableChanged, this, &VMediaListItemWidget::onMediaStateChanged,
            Qt::UniqueConnection);
    connect(item, &VMediaItemBase::splitParentChanged, this, &VMediaListItemWidget::onItemThumbChanged,
            Qt::UniqueConnection);

    // The signal reports later changes only, so the visibility the item has now is taken over by
    // hand.
    setShow(item->isVisible());
    return VMediaDisplayWidget::setMediaItem(item);
}

void VMediaListItemWidget::onItemIconChanged()
{
    onMediaStateChanged();
}

void VMediaListItemWidget::onItemSettingsChanged()
{
    // An empty name is ignored and the row keeps the text it had.
    if (!m_item || m_item->name().isEmpty())
        return;
    QTreeWidget* tree = treeWidget();
    // Keeps the tree from emitting itemChanged for a text set by the program, which listeners
    // could take for an edit. The blocker accepts null, so a row that is not in a tree yet works
    // too.
    const QSignalBlocker blocker(tree);
    const int nameColumn = columnOf(kNameColumn);
    setText(nameColumn, m_item->name());
    QTreeWidgetItem::setToolTip(nameColumn, m_item->name());
}

void VMediaListItemWidget::onGroupRenamed()
{
    if (m_groupRow && m_group)
        setText(columnOf(kNameColumn), m_group->name());
}

void VMediaListItemWidget::startRename()
{
    if (!m_listContainer)
        return;
    VMediaTreeWidget* tree = m_listContainer->getMediaTreeWidget();
    if (!tree)
        return;
    // The row is editable only while editItem opens the editor. Clearing the flag afterwards
    // leaves that editor open but stops double clicks or the edit key from starting a rename on
    // their own.
    const Qt::ItemFlags before = flags();
    setFlags(before | Qt::ItemIsEditable);
    tree->editItem(this, columnOf(kNameColumn));
    setFlags(before & ~Qt::ItemIsEditable);
}

void VMediaListItemWidget::setGroup(VMediaGroup* group)
{
    if (!group)
        return;
    // The group pointer and the flag are set together; onGroupRenamed needs both before it touches
    // the name.
    m_group = group;
    m_groupRow = true;
    const int nameColumn = columnOf(kNameColumn);
    setText(nameColumn, group->name());
    setForeground(nameColumn, kWhite);
    setIcon(nameColumn, QIcon(QStringLiteral(":/groupnavi/Resources/GroupNavi/icon_selectfile.png")));
    VMediaDisplayWidget::setGroup(group);
}

int VMediaListItemWidget::columnOf(const QString& title) const
{
    // The fallback is a real column, so text written under an unknown title lands in the first
    // column instead of being dropped.
    return m_columnMap.value(title, 0);
}

bool VMediaListItemWidget::isLoadingTimerActive() const
{
    return m_loadingTimer->isActive();
}

int VMediaListItemWidget::loadingFrameCounter()
{
    return g_loadingCounter;
}

void VMediaListItemWidget::resetLoadingFrameCounter()
{
    g_loadingCounter = 0;
}

void VMediaListItemWidget::onItemThumbChanged()
{
    // The icon is chosen in order: device picture, then the kinds that follow the opening states,
    // then single capture cards, then everything else. Each of these groups returns by itself, so
    // a kind handled early never reaches the split cut at the end.
    if (!m_item)
        return;
    const int kind = m_item->type();
    const bool single = m_item->isSingleCore();
    const bool alwaysOpen = m_item->isAlwaysOpen();
    // The item's thumbnail is replaced before any status picture is read below. NDI and capture
    // card each have a pair of pictures, and the always-open flag picks one of the pair.
    if ((kind & kDeviceKinds) && single) {
        const QPixmap& own = (kind & MediaType::Ndi) ? (alwaysOpen ? m_ndiOpenPixmap : m_ndiPixmap)
                                                     : (alwaysOpen ? m_captureOpenPixmap : m_capturePixmap);
        m_item->setThumbnail(own, false);
    }

    const int initState = m_item->initState();
    if (kind & kStatefulPictureKinds) {
        // A missing source is tested before the opening state, so an entry whose file is gone
        // shows its status picture even if its state still says opening or ready.
        if (m_item->sourceState() == SourceMissing) {
            stopLoading();
            setIconOfName(m_item->statusPixmap());
        } else if (hasFailed(initState)) {
            stopLoading();
            setIconOfName(m_item->statusPixmap());
        } else if (initState == InitOpening) {
            // Sets no icon itself: the old one stays until the first timer tick, 200 ms later.
            startLoading();
        } else if (initState == InitReady) {
            stopLoading();
            const QPixmap status = m_item->statusPixmap();
            // NDI pictures keep their size, while ready pictures and videos are squeezed to 48 x
            // 28 without keeping their proportions. A state not listed here changes neither icon
            // nor timer.
            setIconOfName((kind & MediaType::Ndi) ? status : scaledIcon(status));
        }
        return;
    }
    if ((kind & MediaType::CaptureCard) && single) {
        stopLoading();
        if (hasFailed(initState))
            setIconOfName(m_item->statusPixmap());
        else
            setIconOfName(alwaysOpen ? m_captureOpenPixmap : m_capturePixmap);
        return;
    }
    if (initState == InitOpening) {
        startLoading();
        return;
    }
    stopLoading();
    const VMediaItemBase* parent = m_item->splitParent();
    // The cut is made only when the parent is ready and its source is present; otherwise the
    // item's own status picture is used, as for an item without a parent.
    if (parent && parent->initState() == InitReady && parent->sourceState() == SourcePresent)
        setIconOfName(scaledIcon(splitCut(m_item, parent)));
    else
        setIconOfName(m_item->statusPixmap());
}

void VMediaListItemWidget::onMediaStateChanged()
{
    if (!m_item)
        return;
    const int initState = m_item->initState();
    // Disabled is tested before failure, so a disabled entry shows its real size and duration
    // rather than "未知". A state that fits no branch keeps the present texts and colours.
    if (!m_item->isEnabled()) {
        showItemTexts();
        setColumnsColor(kGrey);
    } else if (m_item->sourceState() == SourceMissing || hasFailed(initState)) {
        setText(columnOf(kResolutionColumn), tr("未知"));
        setText(columnOf(kDurationColumn), tr("未知"));
        setColumnsColor(kRed);
    } else if (initState == InitOpening || initState == InitReady) {
        showItemTexts();
        setColumnsColor(kWhite);
    }
    onItemThumbChanged();
    // Has to come last: for a picture whose source is present it replaces the colour and
    // resolution text set above.
    if (m_item->type() == MediaType::Picture && m_item->sourceState() == SourcePresent)
        onPictureOptChange(isPictureOptimized(m_item));
}

void VMediaListItemWidget::onPictureOptChange(bool optimised)
{
    if (!m_item)
        return;
    // The optimised colour ends the method, so the failure check below applies to pictures that
    // are not optimised.
    if (optimised) {
        setColumnsColor(kOptimised);
        setText(columnOf(kResolutionColumn), sizeText(m_item->info()));
        return;
    }
    if (m_item->sourceState() == SourcePresent) {
        setColumnsColor(kWhite);
        setText(columnOf(kResolutionColumn), sizeText(m_item->info()));
    }
    // Runs after the white colouring so that red wins for a failed picture.
    if (m_item->initState() == InitFailed)
        setColumnsColor(kRed);
}

QPixmap VMediaListItemWidget::getLoadingIcon(int frame)
{
    // Loaded once and kept for the life of the program (never destroyed, so
    // no picture outlives the application object).
    static const QVector<QPixmap>* frames = [] {
        // Filled on the first call rather than at program start, because a QPixmap needs the
        // application object to exist.
        auto* loaded = new QVector<QPixmap>;
        for (int i = 1; i <= kLoadingFrames; ++i)
            loaded->append(QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/loading/%1.png").arg(i)));
        return loaded;
    }();
    // Valid frames are 0 to 11, and frame 0 is the file named 1.png. Anything else gives a null
    // pixmap, which shows as an empty icon.
    if (frame < 0 || frame >= frames->size())
        return QPixmap();
    return frames->at(frame);
}

QString VMediaListItemWidget::getMediaListItemGuid() const
{
    // The group is asked first; a row bound to neither group nor item answers with an empty
    // string.
    if (m_group)
        return m_group->guid();
    if (m_item)
        return m_item->guid();
    return QString();
}

void VMediaListItemWidget::setShow(bool show)
{
    if (m_show == show)
        return;
    // Outside a tree only the flag is stored; the tree's delegate reads it through isShow when it
    // measures the row.
    m_show = show;
    // The tree asks the row's height again (a hidden row has none).
    if (treeWidget())
        emitDataChanged();
}

bool VMediaListItemWidget::isShow() const
{
    return m_show;
}

VMediaListContainer* VMediaListItemWidget::getContainer() const
{
    return m_listContainer;
}

void VMediaListItemWidget::advanceLoadingFrame()
{
    // The counter runs up to 12 but the frames end at 11, so the modulo turns 12 into frame 0.
    // Every loading row advances the same counter, so with several rows opening, one row's
    // successive ticks can skip frames.
    setIconOfName(getLoadingIcon(g_loadingCounter % kLoadingFrames));
    g_loadingCounter = g_loadingCounter >= kLoadingFrames ? 0 : g_loadingCounter + 1;
}

void VMediaListItemWidget::setColumnsColor(const QColor& color)
{
    for (const QString& title : {kNameColumn, kKindColumn, kResolutionColumn, kDurationColumn, kPathColumn})
        setForeground(columnOf(title), color);
}

void VMediaListItemWidget::showItemTexts()
{
    // Needs a bound item; the callers check m_item first.
    const st_MediaInfoStru& info = m_item->info();
    // Sounds have no picture size: their resolution stays "无".
    setText(columnOf(kResolutionColumn), shownKind(m_item) == MediaType::Audio ? tr("无") : sizeText(info));
    setText(columnOf(kNameColumn), m_item->name());
    setText(columnOf(kDurationColumn), durationText(m_item));
}

void VMediaListItemWidget::setIconOfName(const QPixmap& pixmap)
{
    setIcon(columnOf(kNameColumn), QIcon(pixmap));
}

void VMediaListItemWidget::startLoading()
{
    // Starting a running timer begins its 200 ms again and leaves the shared counter alone.
    m_loadingTimer->start();
}

void VMediaListItemWidget::stopLoading()
{
    // The last loading frame stays in the cell, so callers set the final icon right after this.
    m_loadingTimer->stop();
}

// -------------------------------------------------------------- preplan rows

VPrePlanMediaListItemWidget::ThirdColumn::ThirdColumn(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background:transparent;"));
    // The buttons are children of the group and the group is a child of this widget, so deleting
    // the column frees them all.
    buttons = new VButtonGroup(this);
    buttons->setFixedSize(51, 30);
    callButton = new VUILIB::VToolButton(buttons);
    callButton->setFixedSize(18, 18);
    callButton->setToolTip(VPrePlanMediaListItemWidget::tr("调用"));
    callButton->setImage(QStringLiteral(":/timeline/Resources/timeline/btn_diaoyong_dis_nor_hot_pre.png"));
    insertButton = new VUILIB::VToolButton(buttons);
    insertButton->setFixedSize(18, 18);
    insertButton->setToolTip(VPrePlanMediaListItemWidget::tr("插播"));
    insertButton->setImage(QStringLiteral(":/timeline/Resources/timeline/btn_chabo_dis_nor_hot_pre.png"));
    buttons->addButton(callButton);
    buttons->addButton(insertButton);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buttons, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

VPrePlanMediaListItemWidget::VPrePlanMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container)
    : VMediaListItemWidget(texts, container)
{
}

VPrePlanMediaListItemWidget::~VPrePlanMediaListItemWidget() = default;

bool VPrePlanMediaListItemWidget::setMediaItem(VMediaItemBase* item)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    // Unlike the base row, a null item is refused here as well, since the cast fails for it.
    if (!preplan)
        return false;
    // Set before the icon is drawn, because composeUsingStateIcon gives an empty picture without a
    // preplan.
    m_prePlan = preplan;
    m_item = item;
    setText(0, item->name());
    onItemThumbChanged();
    showShortCut(preplan->shortcut());
    connect(preplan, &VPrePlanMediaItem::usingStateChanged, this, &VPrePlanMediaListItemWidget::onUsingStateChanged,
            Qt::UniqueConnection);
    // Goes straight to the display widget and skips the media row's version, so the column texts
    // and signal connections made there do not apply to preplan rows.
    return VMediaDisplayWidget::setMediaItem(item);
}

void VPrePlanMediaListItemWidget::showShortCut(const QString& text)
{
    setText(1, text);
}

VPrePlanMediaListItemWidget::ThirdColumn* VPrePlanMediaListItemWidget::createThirdColumn(
    VPrePlanMediaListItemWidget* row)
{
    if (!row)
        return nullptr;
    // The row keeps the widget until the tree takes it as the cell's widget.
    auto* column = new ThirdColumn(row);
    // A guarded pointer: it turns null by itself when the tree deletes the cell's widget.
    row->m_thirdColumn = column;
    // The row is the context object, so the connection ends with the row. The preplan is read at
    // the click, not when the button is built.
    connect(column->callButton, &QAbstractButton::clicked, row, [row] {
        if (row->m_prePlan)
            VPreplanInvoker::switchPrePlan(row->m_prePlan, false, false);
    });
    connect(column->insertButton, &QAbstractButton::clicked, row, [row] {
        if (row->m_prePlan)
            VPreplanInvoker::invoke(row->m_prePlan);
    });
    // Decided once, while the column is built, so the row must already have its preplan by then.
    if (row->m_prePlan && row->m_prePlan->kvType() != VPrePlanMediaItem::KvOrdinary)
        column->insertButton->hide();
    return column;
}

QImage VPrePlanMediaListItemWidget::composeUsingStateIcon() const
{
    QImage image(103, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn or returned.
    image.fill(Qt::transparent);
    if (!m_prePlan)
        return image;
    // The order of this list is the order of the badges from left to right.
    static const QList<QPair<int, QString>> badges = {
        {VPrePlanMediaItem::OutputPreOpened, QStringLiteral(":/timeline/Resources/timeline/icon_list_chaboyubian.png")},
        {VPrePlanMediaItem::EditPreOpened, QStringLiteral(":/timeline/Resources/timeline/icon_list_yubian.png")},
        {VPrePlanMediaItem::OutputUsing, QStringLiteral(":/timeline/Resources/timeline/icon_list_chaboshuchu.png")},
        {VPrePlanMediaItem::EditUsing, QStringLiteral(":/timeline/Resources/timeline/icon_list_shuchu.png")},
    };
    QStringList shown;
    const int bits = m_prePlan->usingBits();
    for (const auto& badge : badges) {
        if (bits & badge.first)
            shown.append(badge.second);
    }
    QPainter painter(&image);
    const int n = shown.size();
    // Spreads the badges over the left 38 pixels. One badge starts at (38 - 16) / 2 = 11; two
    // start at (38 - 32) / 3 = 2 and at 26, ending at 42, before the status picture at 46.
    int x = (38 - 16 * n) / (n + 1);
    for (const QString& path : shown) {
        painter.drawPixmap(QRect(x, 8, 16, 16), QPixmap(path));
        x += 24;
    }
    painter.drawPixmap(QRect(46, 0, 55, 35), m_prePlan->statusPixmap());
    return image;
}

void VPrePlanMediaListItemWidget::onItemThumbChanged()
{
    setIcon(0, QIcon(QPixmap::fromImage(composeUsingStateIcon())));
}

void VPrePlanMediaListItemWidget::onMediaStateChanged()
{
    if (!m_prePlan)
        return;
    VMediaManager* media = VMediaManager::instance();
    bool broken = false;
    // One broken file is enough to turn the whole row red. Empty entries and ids the manager does
    // not find are passed over and do not count as broken.
    for (const auto& file : m_prePlan->mediaFiles()) {
        if (!file)
            continue;
        const VMediaItemBase* used = media->getMediaItem(file->resourceid);
        if (used && (used->sourceState() == SourceMissing || used->initState() == InitFailed)) {
            broken = true;
            break;
        }
    }
    const QColor color = broken ? kRed : kWhite;
    // Preplan rows colour columns 0 to 2 by number and do not consult the column map.
    for (int column = 0; column < 3; ++column)
        setForeground(column, color);
    onItemThumbChanged();
}

void VPrePlanMediaListItemWidget::onUsingStateChanged()
{
    onItemThumbChanged();
}
