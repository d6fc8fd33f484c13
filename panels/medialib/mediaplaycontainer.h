#pragma once
// The tile view of the media library: the items of one group as a grid of
// fixed-size tiles in a vertical scroll area, closed by an add tile, with a
// size bar below. It keeps the tile selection (click, Ctrl, Shift), reorders
// tiles by drag, scrolls while a drag nears its edges, walks preplans with the
// arrow keys, numbers the preplans of a group, keeps at most one preview open
// and marks the preplan on output and the pending one from the message bus.

#include "panels/medialib/mediacontainerbase.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

class QGridLayout;
class QLabel;
class QMimeData;
class QScrollArea;
class QSlider;
class QFrame;
class VMediaPlayerWidget;
class VPrePlanMediaItem;
namespace VUILIB {
class VToolButton;
}

// What the tile view asks of the preplan group list beyond the common hooks;
// an unset hook is logged once and answered with the neutral value.
struct VMediaPlayContainerServices
{
    // The "save the main key visual as a picture" choice.
    std::function<bool()> pictureMainKv;
    // Marks the main key visual pre-opened on output or on the edit side (null: none).
    std::function<void(VPrePlanMediaItem* preplan)> setCurrentOutputMainKv;
    std::function<void(VPrePlanMediaItem* preplan)> setCurrentEditMainKv;
    // Makes the preplan the list's current edit preplan.
    std::function<void(VPrePlanMediaItem* preplan)> setCurrentEditPrePlan;
};

VMediaPlayContainerServices& mediaPlayContainerServices();

class VMediaPlayContainer : public VMediaContainerBase
{
    Q_OBJECT
public:
    explicit VMediaPlayContainer(QWidget* parent = nullptr);
    ~VMediaPlayContainer() override;

    bool addItem(VMediaItemBase* item, bool inShownGroup) override;
    bool refreshItem(VMediaItemBase* item) override;
    void selectItems(const QList<VMediaItemBase*>& items) override;
    void makeItemCurrent(VMediaItemBase* item) override;
    bool removeItem(VMediaItemBase* item) override;
    bool setGroup(VMediaGroup* group, ItemFilter filter) override;

    void layoutTiles();
    // Stores the size and applies it to every tile; does not lay out.
    void setTileSize(int w, int h);
    int heightForRows(int rows) const;
    void moveTileToEnd(VMediaItemBase* item);
    VMediaPlayerWidget* tileForGuid(const QString& guid) const;
    void removeTile(VMediaPlayerWidget* tile);
    // The tile under the point (view coordinates), or null.
    VMediaPlayerWidget* tileAt(const QPoint& point) const;
    // Moves the selected tiles' items to the drop position among the shown
    // group's items (the index of dragMoveEvent); false when there is none.
    bool dropSelectionAt(int dropIndex);

    int columns() const { return m_columns; }
    int placedCount() const { return m_placedCount; }
    int tileWidth() const { return m_tileWidth; }
    int tileHeight() const { return m_tileHeight; }
    int dropIndex() const { return m_dropIndex; }
    bool isLocked() const { return m_locked; }
    bool ctrlHeld() const { return m_ctrlHeld; }
    bool shiftHeld() const { return m_shiftHeld; }
    QList<VMediaPlayerWidget*> tiles() const;
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QGridLayout* mediaLayout() const { return m_mediaLayout; }
    VUILIB::VToolButton* addTile() const { return m_addTile; }
    VUILIB::VToolButton* savePictureToggle() const { return m_savePictureToggle; }
    QSlider* sizeSlider() const { return m_slider; }
    QLabel* dropMarker() const { return m_dropMarker; }

    // Preplan-tile mode, set by the preplan library before any tile exists.
    bool compactTiles = false;

public slots:
    void onAddResourceLabelClicked();
    void onItemPlay();
    void onItemReleaseChoose(bool boo);
    void onLayoutSizeAdd();
    void onLayoutSizeSub();
    void onSliderValueChanged(int iValue);
    void setThumbViewSliderVisible(bool visible);
    void moveMediaPlayWidget(VMediaGroup* pGroup, QList<VMediaItemBase*> pSelectItems, int iStart, int iEnd);

protected:
    bool isTileView() const override { return true; }
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Starts the check of held modifiers while one is held, stops it once none is.
    void watchModifiers();
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWidgets();
    void subscribeMessages();
    VMediaPlayerWidget* tileOf(VMediaItemBase* item) const;
    VMediaPlayerWidget* createTile(VMediaItemBase* item, bool inShownGroup);
    void clearSelectionLook();
    void sortSelection();
    int groupIndexOf(VMediaItemBase* item) const;
    bool isInternalFormat(const QString& format) const;
    // Whether any format of the drag is one of the shown group's library formats.
    bool isInternalDrag(const QMimeData* data) const;
    // Moves the items inside the group to the node index counted without them;
    // the tiles follow their items in the tile list.
    void moveItemsInGroup(VMediaGroup* group, const QList<VMediaItemBase*>& items, int index);
    void reorderTilesLike(VMediaGroup* group);
    void handleTileKey(int key);
    void ensureVisible(QWidget* widget);
    void autoScroll(VMediaPlayerWidget* target, const QPoint& pos, const QList<VMediaItemBase*>& items);
    void announceSize(int value);
    // Badges.
    void setBadgeAll(const QString& text, VMediaItemBase* except = nullptr);
    void setBadge(VMediaItemBase* item, const QString& text);
    void onPrePlanPreOpened(VPrePlanMediaItem* preplan, bool toOutput);
    void onProjectClosed();
    void onScheduledPrePlan(const QString& resourceId);
    // While a project's library loads or the project closes, the tiles are
    // made (each in the cell after the last) and taken away without being
    // laid out each time: the layout runs once when it ends (a library of
    // hundreds of items would be laid out hundreds of times, each over all
    // its tiles).
    void holdLayout();
    void releaseLayout();

    QMutex m_tilesLock;
    int m_placedCount = 0;
    int m_columns = 0;
    int m_tileWidth = 185;
    int m_tileHeight = 150;
    int m_dropIndex = -1;
    bool m_ctrlHeld = false;
    bool m_shiftHeld = false;
    bool m_locked = false;
    int m_modifierTimer = 0; // runs while a modifier is held (0: none)
    bool m_layoutHeld = false;
    bool m_layoutWanted = false;

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_mediaLayout = nullptr;
    QFrame* m_sizeBar = nullptr;
    QSlider* m_slider = nullptr;
    VUILIB::VToolButton* m_btnAdd = nullptr;
    VUILIB::VToolButton* m_btnSub = nullptr;
    VUILIB::VToolButton* m_addTile = nullptr;
    VUILIB::VToolButton* m_savePictureToggle = nullptr;
    QLabel* m_dropMarker = nullptr;
};
