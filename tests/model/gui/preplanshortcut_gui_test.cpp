// Preplans bind their own shortcuts through the program's shortcut manager,
// on the main window.
#include "media/preplanmediaitem.h"
#include "tests/media/preplanshortcutsdouble.h"
#include "ui/shortcutmanager.h"

#include <QKeySequence>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Both preplans live in an inner block, so they are gone before the main widget is cleared and the
// window destroyed.
TEST(PrePlanWiring, OwnShortcutIsBoundOnTheMainWindowAndATakenKeyIsRefused)
{
    QWidget window;
    VShortCutManager* shortcuts = VShortCutManager::instance();
    shortcuts->setMainWidget(&window);
    {
        auto a = std::make_shared<VPrePlanMediaItem>("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a01}", "a",
                                                     QList<VProgramItem*>{}, 0, false);
        auto b = std::make_shared<VPrePlanMediaItem>("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a02}", "b",
                                                     QList<VProgramItem*>{}, 0, false);
        // The key is registered with the manager as part of setting it, which is what the next
        // check sees.
        ASSERT_TRUE(a->setShortcut("Ctrl+Shift+F11", false));
        EXPECT_TRUE(shortcuts->containsKey(QKeySequence("Ctrl+Shift+F11")));
        // The manager knows the key is taken: the second preplan does not get it.
        EXPECT_FALSE(b->setShortcut("Ctrl+Shift+F11", false));
        // A refused key is not kept as text either, so the preplan does not show a shortcut it
        // does not own.
        EXPECT_TRUE(b->shortcut().isEmpty());
        // Clearing the key lets it go on the main window too.
        EXPECT_TRUE(a->setShortcut(QString(), false));
        EXPECT_FALSE(shortcuts->containsKey(QKeySequence("Ctrl+Shift+F11")));
    }
    // The manager outlives this test while the window is a local, so the pointer is taken back
    // before the window goes.
    shortcuts->setMainWidget(nullptr);
}

// The stand-in the tests without a main window use answers as the program's
// shortcut manager does, call for call, on the same calls.
TEST(PrePlanWiring, TheShortcutStandInAnswersAsTheShortcutManager)
{
    QWidget window;
    VShortCutManager* shortcuts = VShortCutManager::instance();
    shortcuts->setMainWidget(&window);
    // Keeps the services the program registered, to be asked side by side with the double's. All
    // three must be set before a row calls them.
    const VShortcutServices installed = shortcutServices();
    ASSERT_TRUE(installed.add && installed.remove && installed.containsKey);
    PrePlanShortcutsDouble keyboard;
    VShortcutServices standIn;
    // Fills a separate set, which leaves the installed services as they are.
    keyboard.fill(standIn);

    const QString a = QStringLiteral("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a11}");
    const QString b = QStringLiteral("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a12}");
    // bind, unbind and taken do nothing yet: each returns a function that takes the services, so
    // the same row can be run against either side. The bound action is empty because no key is
    // pressed here.
    auto bind = [](const QString& name, const char* key, bool windowWide) {
        return [=](const VShortcutServices& s) { return s.add(name, key, [] {}, windowWide); };
    };
    auto unbind = [](const QString& name) { return [=](const VShortcutServices& s) { return s.remove(name); }; };
    auto taken = [](const char* key) { return [=](const VShortcutServices& s) { return s.containsKey(key); }; };
    struct Call
    {
        const char* what;
        std::function<bool(const VShortcutServices&)> call;
        bool answer;
    };
    // The rows build on each other and their order matters. A name holds one key at a time, so a's
    // second bind is refused, but two names may hold the same key. Ctrl+Shift+F11 therefore stays
    // taken after a lets go, and becomes free only when b does too.
    const std::vector<Call> calls = {
        {"a binds a key", bind(a, "Ctrl+Shift+F11", false), true},
        {"the key is taken", taken("Ctrl+Shift+F11"), true},
        {"written in other letters", taken("ctrl+shift+f11"), true},
        {"a binds again, another key: refused", bind(a, "Ctrl+Shift+F12", false), false},
        {"the other key stays free", taken("Ctrl+Shift+F12"), false},
        {"b binds a's key too", bind(b, "Ctrl+Shift+F11", false), true},
        {"a lets go", unbind(a), true},
        {"a lets go twice", unbind(a), false},
        {"b still holds the key", taken("Ctrl+Shift+F11"), true},
        {"b lets go", unbind(b), true},
        {"the key is free", taken("Ctrl+Shift+F11"), false},
        {"a main key visual key, window-wide", bind(QStringLiteral("Alt+1"), "Alt+1", true), true},
        {"its key is taken", taken("Alt+1"), true},
        {"it lets go", unbind(QStringLiteral("Alt+1")), true},
        {"nothing bound lets go", unbind(QStringLiteral("{none}")), false},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        // Both sides get a row before the next one starts, so their states move in step and a
        // difference shows up at the row that caused it.
        EXPECT_EQ(c.call(installed), c.answer) << "the shortcut manager";
        EXPECT_EQ(c.call(standIn), c.answer) << "the stand-in";
    }
    shortcuts->setMainWidget(nullptr);
}
