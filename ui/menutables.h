#pragma once
// Rows of the menu tables, shared by the application and the context menus.

#include "ui/dynamicmenu.h"

#include <initializer_list>

namespace MenuTables {

constexpr int kSeparator = -2;

struct Row
{
    int parent = 0;
    int id = kSeparator;
    int kind = 1;
    const char* text = "";
    const char* shortcut = "";
    const char* icon = "";  // a file name under the menu images, or a full resource path
    bool checkable = false;
    bool plain = false;     // shown as it is, not translated
};

// A separator row.
constexpr Row sep()
{
    return Row{};
}

QString menuText(const char* text, bool plain = false);
QString iconPath(const char* icon);
void addRows(VDynamicMenu* menu, std::initializer_list<Row> rows);
// The nine add-media entries under the parent.
void addMediaEntries(VDynamicMenu* menu, int parent);
// 1418 "另存为主KV" when the main-KV group is current, else 1398 "另存为播放预案".
void addSaveAsPreplan(VDynamicMenu* menu, int parent, bool mainKv);

}  // namespace MenuTables
