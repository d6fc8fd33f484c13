/*
 * Builds a popup menu from numbered items and reports the chosen one by its id. addItem creates a
 * submenu or action and files it in m_items, where later actions look up their parent. popup has
 * refreshStates ask the callbacks, then runs the menu, and onMenuActionTriggered turns the chosen
 * action back into an id. The menu and its submenus share one style object, which the destructor
 * deletes last.
 */
#include "ui/dynamicmenu.h"

#include "core/msgengine.h"
#include "core/msgids.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QKeySequence>

VDynamicMenuStyle::VDynamicMenuStyle() : QProxyStyle(static_cast<QStyle*>(nullptr)) {}

int VDynamicMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // The style is asked for this metric when menu icons are sized; other metrics keep their usual
    // values.
    if (metric == QStyle::PM_SmallIconSize)
        return m_iconSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QIcon VDynamicMenu::checkIcon()
{
    return QIcon(QStringLiteral(":/menu/Resources/menu/icon_gouxuan.png"));
}

QIcon VDynamicMenu::blankIcon()
{
    return QIcon(QStringLiteral(":/menu/Resources/menu/icon_null.png"));
}

VDynamicMenu::VDynamicMenu(const QString& title, int rootId, MenuCallback enabled, MenuCallback visible,
                           MenuCallback checked, MenuCallback triggered, QWidget* parent)
    : QMenu(title, parent), m_rootId(rootId), m_enabled(std::move(enabled)), m_visible(std::move(visible)),
      m_checked(std::move(checked)), m_triggered(std::move(triggered))
{
    m_style = new VDynamicMenuStyle;
    m_style->setIconSize(18);
    // setStyle does not take ownership, so the destructor deletes the style.
    setStyle(m_style);
    // The menu itself is filed as a submenu item, so addItem finds the top level by the same
    // lookup as other parents. It carries no callbacks, and refreshStates leaves its state alone.
    auto root = VDynamicMenuItemPtr::create();
    root->id = rootId;
    root->kind = 0;
    root->text = title;
    root->action = menuAction();
    m_items.insert(rootId, root);
    // QMenu also emits triggered for actions chosen in its submenus, so one connection is enough.
    connect(this, &QMenu::triggered, this, &VDynamicMenu::onMenuActionTriggered);
}

VDynamicMenu::~VDynamicMenu()
{
    // The items hold plain pointers to actions that are about to be deleted with the submenus.
    m_items.clear();
    // The submenus share the style: they go first, with the menu's children.
    const QList<QMenu*> submenus = findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(submenus);
    setStyle(nullptr);
    delete m_style;
}

bool VDynamicMenu::addItem(int parentId, int id, int kind, const QString& text, const QString& shortcut,
                           const QString& iconPath, bool checkable)
{
    // A rejected item counts as success but is not filed, so actions added under a rejected
    // submenu are left out as well.
    if (m_visible && !m_visible(id))
        return true;
    if (m_items.contains(id)) {
        qDebug() << "菜单项添加失败:ID重复" << id;
        return false;
    }
    auto item = VDynamicMenuItemPtr::create();
    item->id = id;
    item->kind = kind;
    item->text = text;
    item->shortcut = shortcut;
    item->enabled = m_enabled;
    item->visible = m_visible;
    item->checked = m_checked;
    item->triggered = m_triggered;
    item->checkable = checkable;
    if (!iconPath.isEmpty())
        item->icon = QIcon(iconPath);
    else
        item->icon = checkable ? checkIcon() : blankIcon();

    if (kind == 0) {
        // The submenu becomes a direct child of this menu whatever parentId is; the destructor
        // finds it there.
        QMenu* sub = addMenu(item->icon, text);
        sub->setStyle(m_style);
        item->action = sub->menuAction();
        m_items.insert(id, item);
        return true;
    }
    // A parent must be added before its actions; an action left out here does not use up its id.
    const VDynamicMenuItemPtr parent = m_items.value(parentId);
    if (!parent || parent->kind != 0 || !parent->action || !parent->action->menu())
        return true;
    QAction* action = parent->action->menu()->addAction(item->icon, text);
    if (!shortcut.isEmpty()) {
        action->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::NativeText));
        action->setShortcutVisibleInContextMenu(true);
    }
    action->setData(id);
    item->action = action;
    m_items.insert(id, item);
    return true;
}

void VDynamicMenu::refreshStates()
{
    for (const VDynamicMenuItemPtr& item : qAsConst(m_items)) {
        if (!item->action)
            continue;
        if (item->visible) {
            const bool visible = item->visible(item->id);
            item->action->setVisible(visible);
            if (!visible)
                continue;
        }
        if (item->enabled)
            item->action->setEnabled(item->enabled(item->id));
        // Checkable items without an icon of their own start with the check mark, so only the
        // unchecked case needs a change.
        if (item->checkable && item->checked && !item->checked(item->id))
            item->action->setIcon(blankIcon());
    }
}

void VDynamicMenu::popup(const QPoint& globalPos)
{
    if (m_items.size() < 2)
        return;
    refreshStates();
    exec(globalPos);
}

void VDynamicMenu::onMenuActionTriggered(QAction* action)
{
    for (const VDynamicMenuItemPtr& item : qAsConst(m_items)) {
        // Items are matched by action pointer; the callback's return value is not used.
        if (item->action != action)
            continue;
        if (m_triggered)
            m_triggered(item->id);
        else
            VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, item->id, true);
        return;
    }
}
