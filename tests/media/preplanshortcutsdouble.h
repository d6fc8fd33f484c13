#pragma once
// The program's shortcut service (core/shortcutservice.h) for tests that have no main window
// (no widget application): the keys bound on the main window, by name. It
// answers as the program's shortcut manager does (checked against it in
// tests/model/gui/preplanshortcut_gui_test.cpp on the same calls): a name is
// bound once (binding a bound name again is refused and keeps the old key,
// so a new key needs the old one removed first); keys are compared as key
// sequences ("ctrl+k" is "Ctrl+K"); removing an unbound name says false.

#include "core/shortcutservice.h"

#include <QKeySequence>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class PrePlanShortcutsDouble
{
public:
    QMap<QString, std::function<void()>> shortcuts;  // by name
    QMap<QString, QString> keys;                      // name -> key as bound
    QStringList removed;                              // every name asked to go, in order
    // Keys the program binds on the main window itself (its menus' keys).
    QStringList programKeys;

    bool add(const QString& name, const QString& key, std::function<void()> callback)
    {
        if (keys.contains(name))
            return false;
        keys.insert(name, key);
        shortcuts.insert(name, std::move(callback));
        return true;
    }
    bool remove(const QString& name)
    {
        removed.append(name);
        shortcuts.remove(name);
        return keys.remove(name) > 0;
    }
    bool contains(const QString& key) const
    {
        const QString wanted = portable(key);
        for (const QString& bound : keys)
            if (portable(bound) == wanted)
                return true;
        for (const QString& bound : programKeys)
            if (portable(bound) == wanted)
                return true;
        return false;
    }

    // Fills the three shortcut hooks of services with this double.
    void fill(VShortcutServices& services)
    {
        services.add = [this](const QString& name, const QString& key, std::function<void()> callback, bool) {
            return add(name, key, std::move(callback));
        };
        services.remove = [this](const QString& name) { return remove(name); };
        services.containsKey = [this](const QString& key) { return contains(key); };
    }

private:
    static QString portable(const QString& key) { return QKeySequence(key).toString(QKeySequence::PortableText); }
};
