#pragma once
// The rows of the library's list view. Each row is at once an entry widget
// (menu, delete, rename, settings) and the tree item the list draws: it fills
// the name, kind, resolution, duration and path columns of its entry, follows
// the item's signals and the message bus, animates a loading picture while
// the item opens and colours its texts by the item's state. A row may instead
// stand for a sub-group. Preplan rows show the canvases the preplan is used on
// and carry the call and insert-play buttons in their third column.

#include "panels/medialib/mediadisplaywidget.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

class QTimer;
class VMediaListContainer;
class VButtonGroup;
class VPrePlanMediaItem;
namespace VUILIB {
class VToolButton;
}  // namespace VUILIB

class VMediaListItemWidget : public VMediaDisplayWidget, public QTreeWidgetItem
{
    Q_OBJECT
public:
    // The container may be any view; only a list view gives its column map.
    VMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container);
    // Takes the row's tree item out of its parent (or the tree) and its child
    // items out of it without deleting them: every row is owned by the list
    // view's row list, not by the row above it in the tree.
    ~VMediaListItemWidget() override;

    bool setLoadingPlaceholder(void* key, const QString& filePath, int number) override;
    bool setMediaItem(VMediaItemBase* item) override;
    void onItemIconChanged() override;
    void onItemSettingsChanged() override;
    void onGroupRenamed() override;
    void startRename() override;
    // Turns the row into a group row (nothing for a null group).
    void setGroup(VMediaGroup* group);

    // Column of a title of the column map; 0 for a title the map lacks.
    int columnOf(const QString& title) const;
    bool isLoadingTimerActive() const;

    // The frame counter the loading animations of all rows share.
    static int loadingFrameCounter();
    static void resetLoadingFrameCounter();

public slots:
    void onItemThumbChanged() override;
    void onMediaStateChanged() override;
    void onPictureOptChange(bool optimised);
    QPixmap getLoadingIcon(int frame);
    QString getMediaListItemGuid() const;
    void setShow(bool show);
    bool isShow() const;
    VMediaListContainer* getContainer() const;

protected slots:
    void advanceLoadingFrame();

protected:
    // Sets the foreground of the five columns.
    void setColumnsColor(const QColor& color);
    // Sets the resolution, name and duration texts from the item.
    void showItemTexts();
    void setIconOfName(const QPixmap& pixmap);
    void startLoading();
    void stopLoading();

    VMediaListContainer* m_listContainer = nullptr;
    bool m_show = true;
    QTimer* m_loadingTimer = nullptr;
    QMap<QString, int> m_columnMap;
};

class VPrePlanMediaListItemWidget : public VMediaListItemWidget
{
    Q_OBJECT
public:
    // The call and insert-play buttons of a preplan row.
    class ThirdColumn : public QWidget
    {
    public:
        explicit ThirdColumn(QWidget* parent = nullptr);
        VButtonGroup* buttons = nullptr;
        VUILIB::VToolButton* callButton = nullptr;
        VUILIB::VToolButton* insertButton = nullptr;
    };

    VPrePlanMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container);
    ~VPrePlanMediaListItemWidget() override;

    bool setMediaItem(VMediaItemBase* item) override;
    void showShortCut(const QString& text) override;
    // Builds the row's third column; the list view puts it into column 2.
    static ThirdColumn* createThirdColumn(VPrePlanMediaListItemWidget* row);
    QImage composeUsingStateIcon() const;
    // Null until the list view places the row; the tree deletes the widget
    // whenever it takes the row out.
    ThirdColumn* thirdColumn() const { return m_thirdColumn; }
    VPrePlanMediaItem* prePlan() const { return m_prePlan; }

public slots:
    void onItemThumbChanged() override;
    void onMediaStateChanged() override;
    void onUsingStateChanged();

private:
    QPointer<ThirdColumn> m_thirdColumn;
    VPrePlanMediaItem* m_prePlan = nullptr;
};
