#pragma once
// The popup menu of the program, built from numbered items. The menu keeps no
// enabled, visible or checked state: at every popup it asks the caller's
// callbacks per item id. A chosen id goes to the triggered callback or, when
// there is none, onto the message bus (MsgId::UiActionTriggered, the id as an
// int). A menu is built anew for every popup and deleted by its caller.

#include <QIcon>
#include <QMap>
#include <QMenu>
#include <QProxyStyle>
#include <QSharedPointer>

#include <functional>

class QAction;

using MenuCallback = std::function<bool(int)>;

struct st_VDynamicMenuItem
{
    int id = -1;
    int kind = 0;  // 0 submenu, anything else an action
    QString text;
    QString shortcut;
    MenuCallback enabled;
    MenuCallback visible;
    MenuCallback checked;
    MenuCallback triggered;
    QAction* action = nullptr;
    QIcon icon;
    bool checkable = false;
};
using VDynamicMenuItemPtr = QSharedPointer<st_VDynamicMenuItem>;

// Draws menu icons at a fixed size whatever the application style says.
class VDynamicMenuStyle : public QProxyStyle
{
    Q_OBJECT

public:
    VDynamicMenuStyle();
    void setIconSize(int size) { m_iconSize = size; }
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    int m_iconSize = 18;
};

class VDynamicMenu : public QMenu
{
    Q_OBJECT

public:
    VDynamicMenu(const QString& title, int rootId, MenuCallback enabled, MenuCallback visible,
                 MenuCallback checked, MenuCallback triggered, QWidget* parent = nullptr);
    ~VDynamicMenu() override;

    // False only for a duplicate id; an item the visible callback rejects, or
    // an action under an unknown parent or under another action, is left out.
    bool addItem(int parentId, int id, int kind, const QString& text, const QString& shortcut = {},
                 const QString& iconPath = {}, bool checkable = false);
    // Refreshes visibility, enabled state and check icons, then runs the menu
    // modally at the global position. A menu holding only its root does not open.
    void popup(const QPoint& globalPos);
    // The state refresh of popup, without showing the menu.
    void refreshStates();

    const QMap<int, VDynamicMenuItemPtr>& items() const { return m_items; }
    int rootId() const { return m_rootId; }

    static QIcon checkIcon();
    static QIcon blankIcon();

public slots:
    void onMenuActionTriggered(QAction* action);

private:
    int m_rootId;
    QMap<int, VDynamicMenuItemPtr> m_items;
    MenuCallback m_enabled;
    MenuCallback m_visible;
    MenuCallback m_checked;
    MenuCallback m_triggered;
    VDynamicMenuStyle* m_style = nullptr;
};
