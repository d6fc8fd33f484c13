#pragma once
// The column of top-level media groups on the left of the media library panel:
// one row per group under an add button, with two page buttons and the two
// patterned side strips. Each row carries a VGroupNaviItem over its list entry,
// which renames its group in place, opens the group menu and takes drops of
// library items. The navigator changes the library directly in three places
// only: renaming a group, moving a dropped item into a group and reordering
// the groups. The panel that owns it fills and empties it.

#include "media/mediagroup.h"
#include "ui/dynamicmenu.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QMimeData;
class VDynamicMenu;
class VListWidget;
class VMediaItemBase;

namespace VUILIB {
class VToolButton;
}

// Moves the list's vertical scroll bar by whole pages (negative: up), within its range.
void scrollListByPages(QAbstractItemView* list, int pages);

class VGroupNaviItem : public QWidget
{
    Q_OBJECT

public:
    VGroupNaviItem(VMediaGroup* group, QWidget* parent = nullptr);

    VMediaGroup* group() const { return m_group; }
    int rowIndex() const { return m_rowIndex; }
    void setRowIndex(int row) { m_rowIndex = row; }
    QString name() const { return m_name; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isDragHighlighted() const { return m_dragHighlight; }
    QLineEdit* nameEditor() const { return m_editor; }

    // The group menu of this row; the caller pops it up and deletes it.
    VDynamicMenu* createMenu();
    // Runs the chosen entries of the group menu; unset, they go out on the bus.
    void setMenuTriggeredCallback(MenuCallback callback) { m_menuTriggered = std::move(callback); }

    // Starts a rename when the row is editable.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

signals:
    // A rename went through; the text is the new name.
    void editName(const QString& name);

public slots:
    void onNameEditFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The first item named by a media format of the drag that this row's
    // group accepts; null when there is none.
    VMediaItemBase* acceptableItem(const QMimeData* data) const;
    void setDragHighlight(bool on);

    QPointer<VMediaGroup> m_group;
    int m_rowIndex = 0;
    QString m_name;
    bool m_dragHighlight = false;
    bool m_editable = true;
    QLineEdit* m_editor = nullptr;
    MenuCallback m_menuTriggered;
};

class VGroupNaviWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VGroupNaviWidget(QWidget* parent = nullptr);

    VGroupNaviItem* addGroupItem(VMediaGroup* group);
    // Removes the first row whose text is exactly the name.
    void removeGroupItem(const QString& name);
    void clearCurrent() { m_currentItem = nullptr; }
    VGroupNaviItem* currentItemWidget() const { return m_currentItem; }
    QString currentGroupName() const;
    QString groupNameAt(int row) const;
    void selectGroupByName(const QString& name);

    VListWidget* listWidget() const { return m_list; }
    // Handed to every row, present and future, for its group menu.
    void setMenuTriggeredCallback(MenuCallback callback);

    // The 17 x 15 pattern tiled over the side strips.
    static const QPixmap& tilePixmap();

signals:
    void currentChanged(int row);
    void addGroupClicked();

public slots:
    void onBtnUpClicked();
    void onBtnDownClicked();
    void onAddGroup();
    void onCurrentItemChanged(int row);
    void onEditName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void renumberRows();
    VGroupNaviItem* rowWidget(int row) const;

    VUILIB::VToolButton* m_btnAddGroup = nullptr;
    VUILIB::VToolButton* m_btnUp = nullptr;
    VUILIB::VToolButton* m_btnDown = nullptr;
    VListWidget* m_list = nullptr;
    QLabel* m_labelLeft = nullptr;
    QLabel* m_labelRight = nullptr;
    QPointer<VGroupNaviItem> m_currentItem;
    MenuCallback m_menuTriggered;
};
