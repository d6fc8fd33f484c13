/*
 * Flattens a menu tree depth first, so that tests can compare structure, order, text and shortcuts
 * as one string list. menuTable starts at the root, and appendRows calls itself for submenus,
 * passing the item's id as the parent.
 */
#pragma once
// Reads a built menu back as a table in display order: one row per item
// ("id|parent|text|shortcut|chk" or "-" for not checkable) and "sep" per separator.

#include "ui/dynamicmenu.h"

#include <QAction>
#include <QKeySequence>
#include <QStringList>

namespace UiTest {

// Finds the item by its action pointer; -1 means that the menu's items do not include this action.
inline int itemIdOf(const VDynamicMenu& menu, const QAction* action)
{
    for (const VDynamicMenuItemPtr& item : menu.items()) {
        if (item->action == action)
            return item->id;
    }
    return -1;
}

inline void appendRows(const VDynamicMenu& menu, const QMenu* level, int parentId, QStringList& rows)
{
    for (QAction* action : level->actions()) {
        if (action->isSeparator()) {
            rows << QStringLiteral("sep");
            continue;
        }
        const int id = itemIdOf(menu, action);
        // An id of -1 gives a null pointer, which turns into an "unknown action" row that fails
        // the comparison.
        const VDynamicMenuItemPtr item = menu.items().value(id);
        if (!item) {
            rows << QStringLiteral("unknown action %1").arg(action->text());
            continue;
        }
        // The three strings go in with one arg call, so a % sequence inside a menu text is not
        // replaced again.
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(id)
                    .arg(parentId)
                    .arg(action->text(), action->shortcut().toString(QKeySequence::PortableText),
                         item->checkable ? QStringLiteral("chk") : QStringLiteral("-"));
        if (action->menu())
            appendRows(menu, action->menu(), id, rows);
    }
}

inline QStringList menuTable(const VDynamicMenu& menu)
{
    QStringList rows;
    appendRows(menu, &menu, menu.rootId(), rows);
    return rows;
}

}  // namespace UiTest
