#pragma once
// Named keyboard shortcuts on the main window for the floors below the
// widgets: the preplans bind their own keys and the main key visuals' keys
// through it. The widget framework's shortcut manager fills it when the
// program loads (ui/shortcutmanager.cpp); unset, no key is bound.
//
// A key bound here switches the live output, so it never fires from keys
// typed into a text field.

#include <QString>

#include <functional>

struct VShortcutServices
{
    // Binds the key under the name on the main window (windowWide: also while
    // a tool window of it is active); false when there is no main window yet
    // or the key is taken.
    std::function<bool(const QString& name, const QString& key, std::function<void()> callback, bool windowWide)> add;
    // Unbinds the key held under the name; false when there is none.
    std::function<bool(const QString& name)> remove;
    // Whether some shortcut of the program holds the key.
    std::function<bool(const QString& key)> containsKey;
};

VShortcutServices& shortcutServices();
