#pragma once
// The base of the media library's two views (the list and the tiles): the
// group shown and its filter, the selected item widgets, the background menu's
// callbacks, the acceptance rule for library drags and the adding of files
// dropped from outside the program.

#include "ui/dynamicmenu.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class VMediaDisplayWidget;
class VMediaGroup;
class VMediaItemBase;
class VMediaListNodeItem;

class VMediaContainerBase : public QWidget
{
    Q_OBJECT
public:
    using ItemFilter = std::function<bool(VMediaItemBase*)>;

    explicit VMediaContainerBase(QWidget* parent = nullptr);
    ~VMediaContainerBase() override;

    virtual VMediaGroup* currentGroup() const { return m_group; }
    virtual QList<VMediaDisplayWidget*> selectedWidgets() const { return m_selection; }
    virtual bool addItem(VMediaItemBase* item, bool inShownGroup) = 0;
    virtual bool refreshItem(VMediaItemBase* item) = 0;
    virtual void selectItems(const QList<VMediaItemBase*>& items) = 0;
    virtual void makeItemCurrent(VMediaItemBase* item) = 0;
    virtual bool removeItem(VMediaItemBase* item) = 0;
    virtual bool setGroup(VMediaGroup* group, ItemFilter filter) = 0;
    virtual VMediaGroup* addFolder() { return nullptr; }
    virtual void insertFolder() {}
    virtual void importFolder(const QString& path) {}
    virtual VMediaListNodeItem* currentNode() const;
    virtual void closeMenu() {}
    virtual bool isMenuItemVisible(int id);

    VMediaDisplayWidget* firstSelectedWidget() const;
    void setMenuTriggeredCallback(MenuCallback callback) { m_menuTriggeredCallback = std::move(callback); }
    void setMenuCheckedCallback(MenuCallback callback) { m_menuCheckedCallback = std::move(callback); }
    const MenuCallback& menuTriggeredCallback() const { return m_menuTriggeredCallback; }
    const MenuCallback& menuCheckedCallback() const { return m_menuCheckedCallback; }
    const QList<VMediaDisplayWidget*>& itemWidgets() const { return m_itemWidgets; }
    ItemFilter itemFilter() const { return m_itemFilter; }

    // Whether a library drag of these formats may enter the view (the rule of
    // dragEnterEvent): library media other than effects and entrances and group
    // nodes, preplans only into groups that hold preplans, and files from
    // outside only into media and processor-screen groups.
    bool acceptsDrag(const QStringList& formats) const;
    // Adds the files and folder trees behind the paths to the shown group, one
    // file command each, between the batch messages; supported files only and
    // none the group already holds. Returns how many commands ran.
    int addDroppedPaths(const QStringList& paths);
    // Library media other than effects and entrances, or a group node.
    static bool isLibraryFormat(const QString& format);
    // The media-source menu with this view's visibility rule; the caller deletes it.
    VDynamicMenu* createBackgroundMenu(bool withCheckedCallback);

protected:
    // True for the tile view (the size entries of its background menu).
    virtual bool isTileView() const { return false; }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    VMediaGroup* m_group = nullptr;
    ItemFilter m_itemFilter;
    QList<VMediaDisplayWidget*> m_selection;
    QList<VMediaDisplayWidget*> m_itemWidgets;
    MenuCallback m_menuTriggeredCallback;
    MenuCallback m_menuCheckedCallback;
};
