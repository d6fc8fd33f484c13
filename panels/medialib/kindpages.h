#pragma once
// The pages a library entry opens for its item, by the item's kind: its
// settings page (the entry's 编辑 or 设置 action, and a double click on its
// tile), the page of an item in use where the kind has one, its property page
// (属性) and the player test. Each kind's page registers one descriptor from
// its own source file, called from the panels' install (registerKindPages());
// the entry looks its item's kind up here and never names a kind itself.

#include "panels/medialib/mediapageservices.h"

#include <vector>

enum class E_KindPage {
    Settings,       // the kind's own settings page
    SettingsInUse,  // in place of the settings page while a program uses the item
    Properties,     // the property page
    PlayerTest,     // the player test
};

// The entry-menu action that offers a page (the entry menu's ids).
enum class E_KindPageMenu : int {
    None = 0,  // no action: the page opens from a double click on the tile only
    Properties = 1385,
    Settings = 1386,
    Edit = 1404,
    PlayerTest = 1411,
};

struct VKindPage
{
    int kind = 0;  // the item's type()
    E_KindPage role = E_KindPage::Settings;
    const char* name = "";  // the page's name in the log when it is missing
    VPageFrame frame;       // the frame the entry runs it in
    VMediaPageHook run;     // runs the page; on Ok, the kind's setting command
    E_KindPageMenu menu = E_KindPageMenu::None;
};

// The registered pages. A test that replaces pages keeps the whole table
// (KeepServices) and puts it back.
struct VKindPages
{
    std::vector<VKindPage> pages;

    // A kind registered again for a role takes the new page in its place.
    void add(VKindPage page);
    // The kind's page in the role; null when the kind has none.
    const VKindPage* find(int kind, E_KindPage role) const;
    VKindPage* find(int kind, E_KindPage role);
    // Whether a page of the kind is offered under the entry-menu action.
    bool offers(int kind, E_KindPageMenu menu) const;
};
VKindPages& kindPages();

inline void registerKindPage(VKindPage page)
{
    kindPages().add(std::move(page));
}

// A frame with a title and buttons (VFrameDialog::StandardButton bits).
VPageFrame pageFrame(const QString& title, int buttons, int defaultButton = 0);
