/*
 * Shows the items of a media group as tiles in a scrolling grid and turns clicks, keys and the
 * size bar into selection changes and posted messages. createTile puts a tile in the tile list and
 * setMediaItem ties it to its item; layoutTiles then decides from the group and the filter which
 * tiles show and in which cell. Tiles report through signals, and the click handler finds its tile
 * as the sender. A run of additions can stand between holdLayout and releaseLayout, so that the
 * grid is laid out once at the end.
 */
#include "panels/medialib/mediaplaycontainer.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/tilegroupitems.h"
#include "ui/dynamicmenu.h"
#include "ui/uilib/toolbutton.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDebug>
#include <QDragMoveEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMutexLocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace MediaLib;

namespace {

constexpr int kPlaylistGroup = 2;
constexpr int kPrePlanGroup = 8;
// Group types without an add tile: sub-programs, tools, effects.
constexpr int kNoAddTileTypes = 0x54;
constexpr int kSubProgramKind = 256;
constexpr int kGridSpacing = 2;
constexpr int kScrollMargin = 50;

const char* const kAddTileImage = ":/mediaitem/Resources/mediaItem/btn_tianjiawenjianjia_dis_nor_hot_press.png";
const char* const kSmallerImage = ":/mediaitem/Resources/mediaItem/btn_thumb_smaller_dis_nor_hot_press.png";
const char* const kLargerImage = ":/mediaitem/Resources/mediaItem/btn_thumb_larger_dis_nor_hot_press.png";
const char* const kPictureOffImage = ":/mediaitem/Resources/mediaItem/btn_savepicture_dis_nor_hot_press.png";
const char* const kPictureOnImage = ":/mediaitem/Resources/mediaItem/btn_savepicture_checked_dis_nor_hot_press.png";

// The Shift-click anchor, one for every tile view of the program; a tile that
// is destroyed leaves it empty.
QPointer<VMediaPlayerWidget>& shiftAnchor()
{
    static QPointer<VMediaPlayerWidget> anchor;
    return anchor;
}

void noteUnset(const char* what)
{
    // One flag serves every name, so only the first unset hook is ever logged.
    static bool said = false;
    if (!said)
        qWarning() << "VMediaPlayContainer: the preplan group list is not connected:" << what;
    said = true;
}

} // namespace

VMediaPlayContainerServices& mediaPlayContainerServices()
{
    static VMediaPlayContainerServices services;
    return services;
}

VMediaPlayContainer::VMediaPlayContainer(QWidget* parent) : VMediaContainerBase(parent)
{
    buildWidgets();
    {
        // The stored size is put in before the slider is connected, and with its signals blocked,
        // so building the view announces no size change. The slider clamps the value to its range
        // of 0 to 2.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(VConfiger::instance()->getInt(QStringLiteral("MediaThumbSize")));
    }
    installEventFilter(this);
    connect(m_btnAdd, &QPushButton::clicked, this, &VMediaPlayContainer::onLayoutSizeAdd);
    connect(m_btnSub, &QPushButton::clicked, this, &VMediaPlayContainer::onLayoutSizeSub);
    connect(m_slider, &QSlider::valueChanged, this, &VMediaPlayContainer::onSliderValueChanged);
    connect(m_addTile, &QPushButton::clicked, this, &VMediaPlayContainer::onAddResourceLabelClicked);
    // Bound to clicked and not to toggled, so the setChecked call in showEvent does not write the
    // state back.
    connect(m_savePictureToggle, &QPushButton::clicked, this, [](bool on) { MediaLib::setPictureMainKv(on); });
    subscribeMessages();
    setAcceptDrops(true);
    setMouseTracking(true);
    m_locked = VConfiger::instance()->getBool(QStringLiteral("RT_Locked"));
}

VMediaPlayContainer::~VMediaPlayContainer()
{
    {
        QMutexLocker locker(&m_tilesLock);
        // The tiles are deleted from a copy after both lists are emptied, so whatever runs while a
        // tile is destroyed finds no half-deleted entries in them.
        const QList<VMediaDisplayWidget*> tiles = m_itemWidgets;
        m_itemWidgets.clear();
        m_selection.clear();
        qDeleteAll(tiles);
    }
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VMediaPlayContainer::buildWidgets()
{
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setStyleSheet(QStringLiteral("#scrollArea{border:0px;}"));
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_scrollArea->setWidgetResizable(true);
    // Without tracking, the content moves when the scroll bar's handle is let go, not at each step
    // of a drag.
    m_scrollArea->verticalScrollBar()->setTracking(false);
    m_scrollArea->verticalScrollBar()->setSingleStep(10);

    m_gridHost = new QWidget(m_scrollArea);
    auto* hostLayout = new QGridLayout(m_gridHost);
    hostLayout->setSpacing(0);
    hostLayout->setContentsMargins(1, 1, 1, 1);
    m_mediaLayout = new QGridLayout;
    m_mediaLayout->setSpacing(kGridSpacing);
    m_mediaLayout->setContentsMargins(2, 2, 0, 0);
    hostLayout->addLayout(m_mediaLayout, 0, 0);
    // The two expanding spacers take the free space below and to the right, which keeps the tiles
    // together at the top left.
    hostLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    hostLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    m_scrollArea->setWidget(m_gridHost);
    outer->addWidget(m_scrollArea);

    m_sizeBar = new QFrame(this);
    m_sizeBar->setFixedHeight(20);
    m_sizeBar->setStyleSheet(QStringLiteral("background:#2C2D2E;"));
    auto* bar = new QHBoxLayout(m_sizeBar);
    bar->setSpacing(0);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addItem(new QSpacerItem(800, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnSub = new VUILIB::VToolButton(m_sizeBar);
    m_btnSub->setObjectName(QStringLiteral("btnSub"));
    m_btnSub->setFixedSize(15, 15);
    m_btnSub->setImage(QString::fromLatin1(kSmallerImage));
    bar->addWidget(m_btnSub);
    m_slider = new QSlider(Qt::Horizontal, m_sizeBar);
    m_slider->setObjectName(QStringLiteral("layoutSizeSlider"));
    m_slider->setFixedWidth(114);
    m_slider->setRange(0, 2);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    bar->addWidget(m_slider);
    m_btnAdd = new VUILIB::VToolButton(m_sizeBar);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnAdd->setFixedSize(15, 15);
    m_btnAdd->setImage(QString::fromLatin1(kLargerImage));
    bar->addWidget(m_btnAdd);
    bar->addItem(new QSpacerItem(15, 15, QSizePolicy::Fixed, QSizePolicy::Minimum));
    outer->addWidget(m_sizeBar);
    m_sizeBar->hide();

    m_addTile = new VUILIB::VToolButton(m_gridHost);
    m_addTile->setObjectName(QStringLiteral("addResourceTile"));
    m_addTile->setAddResource(QImage(QString::fromLatin1(kAddTileImage)));
    m_addTile->setText(tr("点击添加资源文件"));
    m_addTile->setFixedSize(m_tileWidth - 4, m_tileHeight - 4);
    m_addTile->hide();

    // A child of the add tile, so it disappears with it whatever its own visibility is.
    m_savePictureToggle = new VUILIB::VToolButton(m_addTile);
    m_savePictureToggle->setObjectName(QStringLiteral("savePictureToggle"));
    m_savePictureToggle->setCheckable(true);
    m_savePictureToggle->setImage(QString::fromLatin1(kPictureOffImage), QString::fromLatin1(kPictureOnImage));
    m_savePictureToggle->setGeometry(m_addTile->width() - 25, 5, 20, 20);
    m_savePictureToggle->hide();

    m_dropMarker = new QLabel(this);
    m_dropMarker->setStyleSheet(QStringLiteral("border:0px;background:rgba(255, 255, 255, 180);"));
    m_dropMarker->hide();
}

// ---- tiles -------------------------------------------------------------------

QList<VMediaPlayerWidget*> VMediaPlayContainer::tiles() const
{
    QList<VMediaPlayerWidget*> out;
    // The cast rests on createTile, which puts only VMediaPlayerWidget objects into the list.
    for (VMediaDisplayWidget* widget : m_itemWidgets)
        out.append(static_cast<VMediaPlayerWidget*>(widget));
    return out;
}

VMediaPlayerWidget* VMediaPlayContainer::tileOf(VMediaItemBase* item) const
{
    // Without this test a null item would match a tile that has no item yet.
    if (!item)
        return nullptr;
    for (VMediaDisplayWidget* widget : m_itemWidgets)
        if (widget->mediaItem() == item)
            return static_cast<VMediaPlayerWidget*>(widget);
    return nullptr;
}

VMediaPlayerWidget* VMediaPlayContainer::tileForGuid(const QString& guid) const
{
    for (VMediaDisplayWidget* widget : m_itemWidgets)
        if (widget->mediaItem() && widget->mediaItem()->guid() == guid)
            return static_cast<VMediaPlayerWidget*>(widget);
    return nullptr;
}

// Makes a tile without an item, connects it and adds it to the tile list. It goes into the grid at
// once only when a layout has already set the column count and the item's group has the shown
// group's name; otherwise layoutTiles places it. The caller has to set the item next, since the
// look-ups find a tile by its item.
VMediaPlayerWidget* VMediaPlayContainer::createTile(VMediaItemBase* item, bool inShownGroup)
{
    QMutexLocker locker(&m_tilesLock);
    // Made inside the grid: moving a tile there afterwards would give every
    // part of it its look a second time.
    auto* tile = new VMediaPlayerWidget(this, m_gridHost);
    // Through this filter the container sees the tile's key and context menu events before the
    // tile does.
    tile->installEventFilter(this);
    tile->setCompact(compactTiles);
    connect(tile, &VMediaPlayerWidget::itemMouseReleaseSignal, this, &VMediaPlayContainer::onItemReleaseChoose);
    connect(tile, &VMediaPlayerWidget::playSignal, this, &VMediaPlayContainer::onItemPlay);
    tile->setFixedSize(m_tileWidth, m_tileHeight);
    m_itemWidgets.append(tile);
    // Cells are filled row by row: with 4 columns, a count of 9 gives row 2, column 1. The count
    // goes up even if the tile is not placed; the next layoutTiles starts it again from 0.
    const int cell = m_placedCount++;
    if (inShownGroup && m_columns > 0 && m_group && item->group() && item->group()->name() == m_group->name())
        m_mediaLayout->addWidget(tile, cell / m_columns, cell % m_columns);
    return tile;
}

bool VMediaPlayContainer::addItem(VMediaItemBase* item, bool inShownGroup)
{
    if (!item)
        return false;
    VMediaPlayerWidget* tile = createTile(item, inShownGroup);
    // The item has to be set before the layout and the selection, which both look the tile up by
    // its item.
    tile->setMediaItem(item);
    layoutTiles();
    makeItemCurrent(item);
    if (VPrePlanMediaItem* preplan = asPrePlan(item))
        tile->onShortCutChanged(preplan->shortcut());
    return true;
}

bool VMediaPlayContainer::refreshItem(VMediaItemBase* item)
{
    VMediaPlayerWidget* tile = tileOf(item);
    if (!tile)
        return false;
    tile->onItemIconChanged();
    return true;
}

// Takes the marks off the selected tiles but leaves the list alone. Callers run it before they
// empty or replace the list; afterwards the old tiles could no longer be reached and would stay
// marked.
void VMediaPlayContainer::clearSelectionLook()
{
    for (VMediaDisplayWidget* widget : m_selection)
        widget->setSelected(false);
}

void VMediaPlayContainer::ensureVisible(QWidget* widget)
{
    if (widget)
        m_scrollArea->ensureWidgetVisible(widget, kScrollMargin, kScrollMargin);
}

void VMediaPlayContainer::selectItems(const QList<VMediaItemBase*>& items)
{
    clearSelectionLook();
    m_selection.clear();
    // Walks the tiles and not the wanted items, so an item without a tile is passed over.
    for (VMediaDisplayWidget* widget : m_itemWidgets) {
        if (!items.contains(widget->mediaItem()))
            continue;
        widget->setSelected(true);
        m_selection.append(widget);
        ensureVisible(widget);
    }
    sortSelection();
}

void VMediaPlayContainer::makeItemCurrent(VMediaItemBase* item)
{
    clearSelectionLook();
    m_selection.clear();
    // For an item without a tile the selection simply ends up empty.
    if (VMediaPlayerWidget* tile = tileOf(item)) {
        tile->setSelected(true);
        m_selection.append(tile);
        ensureVisible(tile);
        // With the focus on the tile, key presses reach it and so the event filter.
        tile->setFocus();
    }
    sortSelection();
}

bool VMediaPlayContainer::removeItem(VMediaItemBase* item)
{
    bool wasShown = false;
    {
        // The lock covers the look-up and both lists, and ends before the layout below.
        QMutexLocker locker(&m_tilesLock);
        VMediaPlayerWidget* tile = tileOf(item);
        if (!tile)
            return false;
        tile->setSelected(false);
        m_selection.removeAll(tile);
        m_itemWidgets.removeAll(tile);
        // Read before the tile is deleted. A hidden tile held no cell, so its removal leaves no
        // gap and needs no new layout.
        wasShown = !tile->isHidden();
        m_mediaLayout->removeWidget(tile);
        // Deleted at once, so this must not be called from code that is still running inside the
        // tile; removeTile defers the deletion.
        delete tile;
    }
    if (wasShown)
        layoutTiles();
    return true;
}

void VMediaPlayContainer::removeTile(VMediaPlayerWidget* tile)
{
    {
        QMutexLocker locker(&m_tilesLock);
        m_selection.removeAll(tile);
        if (!tile || !m_itemWidgets.contains(tile))
            return;
        m_itemWidgets.removeAll(tile);
        m_mediaLayout->removeWidget(tile);
        tile->hide();
        // The lists and the grid have let go of the tile already; the object itself lives until
        // control returns to the event loop, so a call still running in it can finish.
        tile->deleteLater();
    }
    layoutTiles();
}

// Changes the order of the tile list only. Cells follow the order of the group's items, so the
// grid looks the same after the next layout.
void VMediaPlayContainer::moveTileToEnd(VMediaItemBase* item)
{
    if (VMediaPlayerWidget* tile = tileOf(item)) {
        m_itemWidgets.removeAll(tile);
        m_itemWidgets.append(tile);
    }
}

// Switches the view to a group: it words the add tile for the group's type, stores the filter and
// lays the tiles out. The filter comes by value, which lets showEvent pass m_itemFilter itself. A
// null group drops the filter and returns false without a layout, so the tiles stay as they were.
bool VMediaPlayContainer::setGroup(VMediaGroup* group, ItemFilter filter)
{
    m_group = group;
    if (!group) {
        m_itemFilter = nullptr;
        return false;
    }
    bool toggle = false;
    if (group->type() == kPlaylistGroup) {
        m_addTile->setText(tr("点击添加播放列表"));
    } else if (group->type() == kPrePlanGroup) {
        // Within the preplan groups only the main key visual one shows the picture toggle and the
        // wording for saving a main key visual.
        toggle = MediaLib::currentPrePlanGroupName() == tr("主KV");
        m_addTile->setText(toggle ? tr("保存主KV") : tr("保存预案"));
    } else {
        m_addTile->setText(tr("点击添加资源文件"));
    }
    m_savePictureToggle->setVisible(toggle);
    m_itemFilter = std::move(filter);
    layoutTiles();
    return true;
}

// Sets sizes only. The column count stays as it is until the next layoutTiles.
void VMediaPlayContainer::setTileSize(int w, int h)
{
    m_tileWidth = w;
    m_tileHeight = h;
    for (VMediaDisplayWidget* widget : m_itemWidgets)
        widget->setFixedSize(w, h);
    m_addTile->setFixedSize(w - 4, h - 4);
}

int VMediaPlayContainer::heightForRows(int rows) const
{
    // With tiles 90 high, 3 rows need 3 * 92 + 4 = 280 pixels.
    return rows * (m_tileHeight + 2) + 4;
}

void VMediaPlayContainer::holdLayout()
{
    // New tiles take the cells after the last one meanwhile (tile creation),
    // so the add tile leaves the grid until the layout.
    m_layoutHeld = true;
    m_addTile->hide();
    m_mediaLayout->removeWidget(m_addTile);
}

void VMediaPlayContainer::releaseLayout()
{
    if (!m_layoutHeld)
        return;
    // Cleared before the call, because layoutTiles would otherwise only note the request again.
    // However many layouts were asked for meanwhile, one runs.
    m_layoutHeld = false;
    if (m_layoutWanted) {
        m_layoutWanted = false;
        layoutTiles();
    }
}

// Rebuilds the grid from the group: it works out the columns, takes the tiles out, shows or hides
// each by group and filter, puts the shown ones back in the order of the group's items and adds
// the add tile last. While the layout is held it only records that one is wanted.
void VMediaPlayContainer::layoutTiles()
{
    if (m_layoutHeld) {
        m_layoutWanted = true;
        return;
    }
    // With a scroll bar of 16 and tiles 160 wide, a width of 500 gives 484 / 162 = 2 columns.
    int columns = (width() - m_scrollArea->verticalScrollBar()->sizeHint().width()) / (kGridSpacing + m_tileWidth);
    // The division cuts toward zero, so a negative count means the width falls short by a whole
    // tile or more; one column is used then.
    if (columns < 0)
        columns = 1;
    // Zero columns would divide by zero below. The earlier placement stays until the width allows
    // a tile.
    if (columns == 0 || !m_group)
        return;
    m_columns = columns;

    const QList<VMediaItemBase*> items = itemsOf(m_group);
    for (VMediaDisplayWidget* widget : m_itemWidgets) {
        m_mediaLayout->removeWidget(widget);
        VMediaItemBase* item = widget->mediaItem();
        // A tile without an item is hidden, and an unset filter lets every item of the group
        // through.
        const bool shown = item && item->group() == m_group && (!m_itemFilter || m_itemFilter(item));
        widget->setVisible(shown);
    }

    m_placedCount = 0;
    for (VMediaItemBase* item : items) {
        VMediaPlayerWidget* tile = tileOf(item);
        if (!tile)
            continue;
        if (VPrePlanMediaItem* preplan = asPrePlan(item)) {
            // Numbered within its preplan group, in child order.
            tile->setIndex(prePlanPosition(m_group, preplan) + 1);
            tile->onItemIconChanged();
        }
        // isHidden tells whether the tile itself was hidden in the pass above. isVisible would
        // also be false while the container is not on screen, and nothing would be placed.
        if (!tile->isHidden()) {
            m_mediaLayout->addWidget(tile, m_placedCount / m_columns, m_placedCount % m_columns);
            ++m_placedCount;
            tile->show();
        }
    }

    m_addTile->hide();
    m_mediaLayout->removeWidget(m_addTile);
    // Type 8 keeps a bit outside the mask and gets the add tile; type 16 leaves 0 and gets none.
    if (m_group->type() & ~kNoAddTileTypes) {
        // The add tile takes the next cell without raising the count, so a tile created now is
        // given the same cell. addItem lays out again at once, and holdLayout takes the add tile
        // away beforehand.
        m_mediaLayout->addWidget(m_addTile, m_placedCount / m_columns, m_placedCount % m_columns);
        m_addTile->show();
        // The add tile may have changed size since; 25 from its right edge leaves a margin of 5
        // beside the 20 wide toggle.
        m_savePictureToggle->setGeometry(m_addTile->width() - 25, 5, 20, 20);
    }
}

// ---- selection ------------------------------------------------------------------

int VMediaPlayContainer::groupIndexOf(VMediaItemBase* item) const
{
    return m_group && item ? m_group->nodes().indexOf(item) : -1;
}

// Keeps the selection in position order instead of click order, so its first entry is the one that
// comes first in the group. The sort is stable: entries with equal positions keep their order.
void VMediaPlayContainer::sortSelection()
{
    std::stable_sort(m_selection.begin(), m_selection.end(), [this](VMediaDisplayWidget* a, VMediaDisplayWidget* b) {
        return prePlanPosition(m_group, a->mediaItem()) < prePlanPosition(m_group, b->mediaItem());
    });
}

// Applies a click to the selection: Ctrl toggles one tile, Shift selects a range, a plain click
// selects the tile alone. It needs a tile as the sender, so the context menu code emits the tile's
// signal and does not call this directly. With boo false, a plain click on a tile already in the
// selection leaves the selection as it is, and a menu can serve several tiles.
void VMediaPlayContainer::onItemReleaseChoose(bool boo)
{
    auto* tile = qobject_cast<VMediaPlayerWidget*>(sender());
    if (!tile || !m_itemWidgets.contains(tile))
        return;
    if (m_selection.isEmpty())
        m_selection.append(tile);
    const bool wasSelected = m_selection.contains(tile);

    if (m_ctrlHeld) {
        const bool now = !tile->isSelected();
        tile->setSelected(now);
        if (now && !m_selection.contains(tile))
            m_selection.append(tile);
        else if (!now)
            m_selection.removeAll(tile);
    } else if (m_shiftHeld) {
        QPointer<VMediaPlayerWidget>& anchor = shiftAnchor();
        // A single selected tile becomes the anchor. With more, the earlier anchor stays while it
        // is still selected, so repeated Shift clicks measure from the same tile; failing that,
        // the last selected one takes over.
        if (m_selection.size() == 1)
            anchor = static_cast<VMediaPlayerWidget*>(m_selection.first());
        else if (!anchor || !m_selection.contains(anchor.data()))
            anchor = static_cast<VMediaPlayerWidget*>(m_selection.last());
        for (VMediaDisplayWidget* widget : m_selection)
            if (widget != anchor.data())
                widget->setSelected(false);
        m_selection = {anchor.data()};
        // The other selected tiles were unmarked just above, so this turns false when the marked
        // anchor itself is clicked, and the selection then ends up empty.
        const bool now = !tile->isSelected();
        tile->setSelected(now);
        if (now) {
            if (tile != anchor.data()) {
                const int a = groupIndexOf(anchor->mediaItem());
                const int b = groupIndexOf(tile->mediaItem());
                VPrePlanMediaItem* clicked = asPrePlan(tile->mediaItem());
                for (VMediaDisplayWidget* widget : m_itemWidgets) {
                    const int i = groupIndexOf(widget->mediaItem());
                    // The anchor's own index is left out since it is in the list already. From 2
                    // to 5 the range adds 3, 4 and 5; from 5 to 2 it adds 2, 3 and 4.
                    const bool inRange = i >= 0 && (b > a ? (i > a && i <= b) : (i >= b && i < a));
                    if (!inRange || m_selection.contains(widget))
                        continue;
                    VPrePlanMediaItem* other = asPrePlan(widget->mediaItem());
                    // A range that ends on a preplan stays within that preplan's own plan group,
                    // even where tiles of other groups lie in between.
                    if (clicked && (!other || other->planGroup() != clicked->planGroup()))
                        continue;
                    m_selection.append(widget);
                }
            }
            for (VMediaDisplayWidget* widget : m_selection)
                widget->setSelected(true);
        } else {
            m_selection.removeAll(tile);
        }
    } else if (boo || !wasSelected) {
        clearSelectionLook();
        m_selection = {tile};
        tile->setSelected(true);
        VMediaItemBase* item = tile->mediaItem();
        // Only this plain click posts the choice, and tiles of the group named here post nothing.
        if (!(item && item->group() && item->group()->name() == tr("特效")))
            VMsgEngine::instance()->postData(MsgId::LibraryItemChosen, tile, true);
    }
    sortSelection();
}

void VMediaPlayContainer::onItemPlay()
{
    auto* playing = qobject_cast<VMediaPlayerWidget*>(sender());
    // Stops the other open previews so that one plays at a time; open sub-program tiles are left
    // running. tiles() returns a copy, so the walk does not depend on the member list staying
    // unchanged.
    for (VMediaPlayerWidget* tile : tiles()) {
        if (tile == playing || !tile->isOpened())
            continue;
        if (tile->mediaItem() && tile->mediaItem()->type() == kSubProgramKind)
            continue;
        tile->onBtnClicked_Stop();
    }
}

// ---- keys and modifiers -------------------------------------------------------------

bool VMediaPlayContainer::eventFilter(QObject* watched, QEvent* event)
{
    auto* tile = qobject_cast<VMediaPlayerWidget*>(watched);
    if (tile && m_itemWidgets.contains(tile)) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The flags are taken from the key event and remembered, because the click handler
            // gets no modifiers with its signal.
            if (key->modifiers() & Qt::ControlModifier)
                m_ctrlHeld = true;
            if (key->modifiers() & Qt::ShiftModifier)
                m_shiftHeld = true;
            watchModifiers();
            // Return and the arrow keys act only in preplan groups. The key event still goes on to
            // the tile afterwards.
            if (m_group && m_group->type() == kPrePlanGroup)
                handleTileKey(key->key());
            break;
        }
        case QEvent::KeyRelease:
            m_ctrlHeld = false;
            m_shiftHeld = false;
            watchModifiers();
            break;
        case QEvent::ContextMenu:
            // The signal goes first, so that the tile under the menu is in the selection when the
            // menu opens.
            emit tile->itemMouseReleaseSignal(false);
            tile->showContextMenu();
            // True ends the event here; the tile's own handler does not see it.
            return true;
        default:
            break;
        }
    }
    return VMediaContainerBase::eventFilter(watched, event);
}

void VMediaPlayContainer::watchModifiers()
{
    // Once a second a held modifier whose key is no longer down is let go, so
    // that a release no tile saw leaves nothing stuck. With none held there
    // is nothing to let go: the timer runs only while one is.
    const bool held = m_ctrlHeld || m_shiftHeld;
    if (held && !m_modifierTimer) {
        m_modifierTimer = startTimer(1000, Qt::CoarseTimer);
    } else if (!held && m_modifierTimer) {
        killTimer(m_modifierTimer);
        m_modifierTimer = 0;
    }
}

void VMediaPlayContainer::timerEvent(QTimerEvent* event)
{
    if (!m_modifierTimer || event->timerId() != m_modifierTimer)
        return VMediaContainerBase::timerEvent(event);
    // Asks the system for the keys held right now. keyboardModifiers would repeat the state of the
    // last event received, which is out of date when the release went elsewhere.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    if (!(held & Qt::ControlModifier))
        m_ctrlHeld = false;
    if (!(held & Qt::ShiftModifier))
        m_shiftHeld = false;
    // Stops the timer once both flags are down.
    watchModifiers();
}

void VMediaPlayContainer::handleTileKey(int key)
{
    auto* bus = VMsgEngine::instance();
    VMediaDisplayWidget* first = firstSelectedWidget();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // While a name is being edited, Return does not open the preplan.
        if (first && first->isRenaming())
            return;
        if (first)
            bus->postData(MsgId::OpenPreplanOfTile, first, false);
        bus->postData(MsgId::LibraryItemChosen, firstSelectedWidget(), true);
        return;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    if (!first)
        return;
    VPrePlanMediaItem* current = asPrePlan(first->mediaItem());
    if (!current)
        return;

    const auto ordered = VMediaManager::instance()->orderedPrePlans();
    QString groupKey;
    for (const auto& entry : ordered)
        if (entry.second == current)
            groupKey = entry.first.section(QLatin1Char('-'), 0, 0);
    QList<VMediaPlayerWidget*> series;
    for (const auto& entry : ordered) {
        if (entry.first.section(QLatin1Char('-'), 0, 0) != groupKey)
            continue;
        // Preplans without a tile are skipped, so the index steps below count tiles only.
        if (VMediaPlayerWidget* tile = tileOf(entry.second))
            series.append(tile);
    }
    const int i = series.indexOf(static_cast<VMediaPlayerWidget*>(first));
    if (i < 0)
        return;
    // With 4 columns, index 5 goes to 4, 6, 1 or 9 for Left, Right, Up and Down. Left from the
    // first cell of a row therefore ends on the last cell of the row above.
    int target = i;
    switch (key) {
    case Qt::Key_Left: target = i - 1; break;
    case Qt::Key_Right: target = i + 1; break;
    case Qt::Key_Up: target = i - m_columns; break;
    default: target = i + m_columns; break;
    }
    // A step past either end leaves the selection where it is, with no wrap-around; the choice is
    // still posted below.
    if (target >= 0 && target < series.size()) {
        clearSelectionLook();
        VMediaPlayerWidget* next = series.at(target);
        // A single tile needs no sorting.
        m_selection = {next};
        next->setSelected(true);
        ensureVisible(next);
    }
    bus->postData(MsgId::LibraryItemChosen, firstSelectedWidget(), true);
}

// ---- size bar and add tile ---------------------------------------------------------------

void VMediaPlayContainer::announceSize(int value)
{
    qDebug() << "onSliderValueChanged" << value;
    // Indexed by the slider value: 0 posts 4132, 1 posts 4131 and 2 posts 4130. Other values post
    // nothing.
    static const int ids[] = {4132, 4131, 4130};
    if (value >= 0 && value <= 2)
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, ids[value], true);
}

void VMediaPlayContainer::onSliderValueChanged(int)
{
    announceSize(m_slider->value());
}

void VMediaPlayContainer::onLayoutSizeAdd()
{
    {
        // One announcement per click: the slider's own signal stays quiet.
        const QSignalBlocker quiet(m_slider);
        // The slider clamps to its range, so a click at 2 stays at 2 and announces 4130 again.
        m_slider->setValue(m_slider->value() + 1);
    }
    announceSize(m_slider->value());
}

void VMediaPlayContainer::onLayoutSizeSub()
{
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_slider->value() - 1);
    }
    // Read back from the slider and not computed, so at the lower end the clamped 0 is announced
    // and never -1.
    announceSize(m_slider->value());
}

void VMediaPlayContainer::setThumbViewSliderVisible(bool visible)
{
    m_sizeBar->setVisible(visible);
}

void VMediaPlayContainer::onAddResourceLabelClicked()
{
    if (!m_group)
        return;
    if (m_group->type() == kPlaylistGroup) {
        // A callback that is set takes the command in place of the message bus; it never goes to
        // both.
        if (m_menuTriggeredCallback)
            m_menuTriggeredCallback(1395);
        else
            VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, 1395, true);
        return;
    }
    if (m_group->type() == kPrePlanGroup) {
        int id = 1398;
        if (MediaLib::isMainKvGroupCurrent()) {
            const auto& picture = mediaPlayContainerServices().pictureMainKv;
            if (!picture)
                noteUnset("picture main key visual");
            // 1417 needs a connected hook that returns true. An unset hook is logged and counts as
            // off, which gives 1418.
            id = picture && picture() ? 1417 : 1418;
        }
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, id, true);
        return;
    }
    // Other group types offer their choices in a menu, and none is shown when createBackgroundMenu
    // returns null.
    std::unique_ptr<VDynamicMenu> menu(createBackgroundMenu(false));
    if (menu)
        menu->popup(QCursor::pos());
}

// ---- events ---------------------------------------------------------------------------

void VMediaPlayContainer::resizeEvent(QResizeEvent* event)
{
    // width() already has the new value here, so the column count fits the new size.
    layoutTiles();
    VMediaContainerBase::resizeEvent(event);
}

void VMediaPlayContainer::showEvent(QShowEvent* event)
{
    // Setting the same group again refreshes what may have changed while hidden: the add tile's
    // text, the toggle's visibility and the layout.
    setGroup(m_group, m_itemFilter);
    const auto& picture = mediaPlayContainerServices().pictureMainKv;
    m_savePictureToggle->setChecked(picture && picture());
    VMediaContainerBase::showEvent(event);
}

VMediaPlayerWidget* VMediaPlayContainer::tileAt(const QPoint& point) const
{
    // Compared in global coordinates, because the tiles sit in the scrolled grid host and the
    // point is relative to the container.
    const QPoint global = mapToGlobal(point);
    for (int row = 0; row < m_mediaLayout->rowCount(); ++row) {
        for (int column = 0; column < m_mediaLayout->columnCount(); ++column) {
            QLayoutItem* cell = m_mediaLayout->itemAtPosition(row, column);
            // Only cells of the grid are searched, so tiles hidden by the filter are not found,
            // and a widget that is no media tile is passed over.
            auto* tile = cell ? qobject_cast<VMediaPlayerWidget*>(cell->widget()) : nullptr;
            if (tile && tile->globalRect().contains(global)) {
                qDebug() << QStringLiteral("DropOn:%1").arg(tile->mediaItem() ? tile->mediaItem()->name() : QString());
                return tile;
            }
        }
    }
    return nullptr;
}

void VMediaPlayContainer::contextMenuEvent(QContextMenuEvent* event)
{
    // Takes context menu events that reach the container itself over a tile and treats them as the
    // event filter does; elsewhere the base class handles them.
    if (VMediaPlayerWidget* tile = tileAt(event->pos())) {
        emit tile->itemMouseReleaseSignal(false);
        tile->showContextMenu();
        event->accept();
        return;
    }
    VMediaContainerBase::contextMenuEvent(event);
}


// The hooks above, in the hook ledger.
namespace {

// As a static object the group is set up at program start, and the accessor's reference leads to
// the live hooks and not to a copy.
const VHookGroup kPanelsMediaPlayContainerHooks(
    "panels.mediaPlayContainer",
    []() -> decltype(auto) { return mediaPlayContainerServices(); },
    OST_HOOK(VMediaPlayContainerServices, pictureMainKv),
    OST_HOOK(VMediaPlayContainerServices, setCurrentOutputMainKv),
    OST_HOOK(VMediaPlayContainerServices, setCurrentEditMainKv),
    OST_HOOK(VMediaPlayContainerServices, setCurrentEditPrePlan));

}  // namespace
