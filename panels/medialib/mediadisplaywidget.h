#pragma once
// The common base of every widget that stands for one library entry (the list
// rows and the tiles): binds one media item or one group, follows the item
// through its signals and the message bus, and owns the entry's context menu
// with every action behind it (settings and property pages, delete with its
// rules for media in use, rename, file location, always-open, picture
// optimisation, preplan call and update) and the drag permission.

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

class VMediaContainerBase;
class VMediaItemBase;
class VMediaGroup;
class VMediaListNodeItem;
struct VSubtitleEdit;

class VMediaDisplayWidget : public QFrame
{
    Q_OBJECT
public:
    // The widget belongs to the container; it is placed in parentWidget, the
    // container itself when none is given.
    explicit VMediaDisplayWidget(VMediaContainerBase* container, QWidget* parentWidget = nullptr);
    ~VMediaDisplayWidget() override;

    virtual bool setLoadingPlaceholder(void* key, const QString& filePath, int number) = 0;
    // Binds the item; subclasses store their own part first and then call this.
    virtual bool setMediaItem(VMediaItemBase* item);
    virtual void onItemIconChanged() = 0;
    virtual void setSelected(bool selected) { m_selected = selected; }
    virtual void onItemSettingsChanged() = 0;
    virtual void onItemThumbChanged() = 0;
    virtual void onMediaStateChanged() = 0;
    virtual void onGroupRenamed() {}
    virtual void startRename() {}
    virtual void showShortCut(const QString& text) {}
    virtual void showKvShortCut() {}
    virtual bool isRenaming() const { return false; }
    virtual bool isMenuItemVisible(int id);
    virtual bool onMenuItemTriggered(int id);
    virtual bool isMenuItemChecked(int id);

    // Turns the widget into a group row (nothing for a null group).
    void setGroup(VMediaGroup* group);

    // The item's length as its tile and row show it: "未知" while it cannot
    // be played (a damaged file's record holds no measured length, only the
    // stored default).
    static QString durationText(const VMediaItemBase* item);

    VMediaContainerBase* container() const { return m_container; }
    VMediaItemBase* mediaItem() const { return m_item; }
    VMediaGroup* group() const { return m_group; }
    bool isGroupRow() const { return m_groupRow; }
    bool isSelected() const { return m_selected; }

    // Whether the entry may start a drag.
    static bool canDrag(VMediaItemBase* item);
    // Whether the pointer names an entry widget that still exists. Entries are
    // posted on the bus asynchronously and a group switch deletes them, so a
    // receiver checks before it reads one. Main thread only.
    static bool isLive(const void* widget);
    // The enabled callback the list view passes with the entry menu.
    bool isMenuItemEnabled(int id);
    void showContextMenu();
    void showProperties();
    void showSettings();
    // The player test of a video, audio or network-stream item.
    void showPlayerTest();
    void callPrePlan(bool force);
    void updatePrePlan(int kind);
    // True when an item in use blocked the deletion.
    bool deleteNode(VMediaListNodeItem* node);
    void toggleMainKvShortCut(VMediaItemBase* item, int index);

    // The path handed to the file manager for "访问文件位置": the item's path
    // with the platform's separators.
    static QString fileLocationPath(const QString& path);
    // Top-left of a tip of that size shown at the cursor, moved left and up so
    // that it stays inside the area.
    static QPoint busyTipPosition(const QPoint& cursor, const QSize& tip, const QRect& area);
    // The settings a subtitle edit sends and whether the text must be fitted
    // to its area again.
    static QVariant subtitleSettingsToSend(const VSubtitleEdit& edit, bool& refit);
    // Whether the preplan call shows the busy tip while a switch is running.
    static bool prePlanTipsMode();

public slots:
    void onShortCutChanged(QString text);
    void onKvShortCutChanged();

protected:
    void customEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Exactly one widget of the container is selected.
    bool isSingleSelection() const;
    // Tiles of the tile view (as against the list rows).
    bool isTile() const;
    void deleteSelection();
    void togglePictureOptimization();
    void openFileLocation();

    VMediaContainerBase* m_container = nullptr;
    VMediaItemBase* m_item = nullptr;
    bool m_selected = false;
    bool m_groupRow = false;
    VMediaGroup* m_group = nullptr;
    QPixmap m_ndiPixmap;
    QPixmap m_ndiOpenPixmap;
    QPixmap m_capturePixmap;
    QPixmap m_captureOpenPixmap;
};
