// Named shortcuts on a shown window: keys fire through the toolkit's shortcut
// map, and while the user interface is locked only the allowed ones do.
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/shortcutservice.h"
#include "ui/shortcutmanager.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The main window's stand-in: one per process, as the default handler lives as long as it.
QWidget* mainWidget()
{
    // The initialiser runs on the first call, so the window is created and made the main widget
    // once. The lines after it run on every call, which lets a case call this again to get the
    // activation back from another window.
    static QWidget* widget = [] {
        auto* w = new QWidget;
        w->resize(200, 120);
        w->show();
        (void)QTest::qWaitForWindowExposed(w);
        VShortCutManager::instance()->setMainWidget(w);
        return w;
    }();
    QApplication::setActiveWindow(widget);
    widget->activateWindow();
    (void)QTest::qWaitForWindowActive(widget, 1000);
    return widget;
}

// Counts calls by name. The callbacks write into this object through its pointer, so it has to
// exist whenever one of them runs.
struct Fired
{
    // Reading a name that has not fired adds it with a count of 0, so no entry needs to be set up
    // before a comparison.
    std::map<QString, int> counts;
    std::function<void()> counter(const QString& name)
    {
        return [this, name] { ++counts[name]; };
    }
};

// Sets the two values the lock filter reads, then posts the message that makes the registered
// shortcuts be evaluated again. Without the message the filter would answer differently, but
// shortcuts already registered would keep their enabled state.
void setLocked(bool locked, bool pageTurning)
{
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), locked);
    VConfiger::instance()->setValue(QStringLiteral("OfficeUltraTurning"), pageTurning);
    VMsgEngine::instance()->postMessage(MsgId::UiLockChanged, false);
}

// Looks at the shortcut object itself, not at the filter's answer. A name that is not registered
// on the default handler, or has no shortcut object, counts as not enabled.
bool enabled(const QString& name)
{
    const ShortCutItemPtr item = VShortCutManager::instance()->defaultHandler()->shortcut(name);
    return item && item->keyShortcut && item->keyShortcut->isEnabled();
}

// Follows one set of shortcuts through locking, registration while locked, unlocking and removal.
// The counts carry on from step to step, so each expected number includes the earlier firings.
TEST(Shortcuts, WhileLockedOnlyTheAllowedKeysFire)
{
    QWidget* window = mainWidget();
    VShortCutManager* manager = VShortCutManager::instance();
    Fired fired;
    const struct
    {
        // The filter goes by the name and not by the key. The two differ in the last entry, which
        // is named "ctrl+l" but fires on Ctrl+K.
        const char* name;
        QKeySequence key;
    } keys[] = {
        {"Ctrl+N", QKeySequence(QStringLiteral("Ctrl+N"))},   {"Ctrl+L", QKeySequence(QStringLiteral("Ctrl+L"))},
        {"PageUp", QKeySequence(Qt::Key_PageUp)},          {"Left", QKeySequence(Qt::Key_Left)},
        {"Ctrl+Shift+Alt+T", QKeySequence(QStringLiteral("Ctrl+Shift+Alt+T"))},
        {"ctrl+l", QKeySequence(QStringLiteral("Ctrl+K"))},  // differs from "Ctrl+L" only in case
    };
    for (const auto& k : keys)
        ASSERT_TRUE(manager->addShortcut(QString::fromLatin1(k.name), k.key, fired.counter(QString::fromLatin1(k.name))));

    auto press = [window](Qt::Key key, Qt::KeyboardModifiers mods) { QTest::keyClick(window, key, mods); };

    // With page turning on, the arrow keys stay allowed under the lock, so "Left" is expected to
    // be enabled.
    setLocked(true, true);
    const std::map<QString, bool> whileLocked = {{"Ctrl+N", false}, {"Ctrl+L", true},  {"PageUp", true},
                                                 {"Left", true},    {"Ctrl+Shift+Alt+T", true}, {"ctrl+l", false}};
    for (const auto& [name, on] : whileLocked)
        EXPECT_EQ(enabled(name), on) << name.toStdString();
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_L, Qt::ControlModifier);
    press(Qt::Key_PageUp, Qt::NoModifier);
    press(Qt::Key_Left, Qt::NoModifier);
    // This is the key bound to "ctrl+l". The name misses the allowed "Ctrl+L" by case, so the
    // press must not fire.
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired.counts["Ctrl+N"], 0);
    EXPECT_EQ(fired.counts["Ctrl+L"], 1);
    EXPECT_EQ(fired.counts["PageUp"], 1);
    EXPECT_EQ(fired.counts["Left"], 1);
    EXPECT_EQ(fired.counts["ctrl+l"], 0);

    // A disabled shortcut still runs when fired by name.
    manager->activate(QStringLiteral("Ctrl+N"));
    EXPECT_EQ(fired.counts["Ctrl+N"], 1);

    // Registered while locked: enabled until the next re-evaluation.
    ASSERT_TRUE(manager->addShortcut(QStringLiteral("Ctrl+O"), QKeySequence(QStringLiteral("Ctrl+O")),
                                     fired.counter(QStringLiteral("Ctrl+O"))));
    EXPECT_TRUE(enabled(QStringLiteral("Ctrl+O")));
    // This message also leads to a new evaluation. The lock values have not changed, yet "Ctrl+O"
    // is now found not allowed and is disabled.
    VMsgEngine::instance()->postAny(MsgId::LanRoleApplied, 0, false);
    EXPECT_FALSE(enabled(QStringLiteral("Ctrl+O")));

    // Unlocked without page turning: every name but the arrow keys.
    setLocked(false, false);
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_Left, Qt::NoModifier);
    // One call came from activating by name and one from the key press just above. The press made
    // while locked added nothing.
    EXPECT_EQ(fired.counts["Ctrl+N"], 2);
    // Still the one press made under the lock with page turning on, as the arrow keys are now
    // disabled.
    EXPECT_EQ(fired.counts["Left"], 1);
    EXPECT_TRUE(enabled(QStringLiteral("ctrl+l")));
    EXPECT_TRUE(enabled(QStringLiteral("Ctrl+O")));
    EXPECT_FALSE(enabled(QStringLiteral("Left")));

    // Registering a name twice keeps the first shortcut.
    EXPECT_FALSE(manager->addShortcut(QStringLiteral("Ctrl+N"), QKeySequence(Qt::Key_F9), [] { FAIL(); }));
    press(Qt::Key_N, Qt::ControlModifier);
    // The first key still runs the first callback. The rejected registration replaced neither of
    // them.
    EXPECT_EQ(fired.counts["Ctrl+N"], 3);

    EXPECT_TRUE(manager->containsKey(QKeySequence(QStringLiteral("Ctrl+K"))));
    // Removal needs the name in its exact case and frees the key with it, so a second removal
    // finds nothing and returns false.
    EXPECT_TRUE(manager->removeShortcut(QStringLiteral("ctrl+l")));
    EXPECT_FALSE(manager->containsKey(QKeySequence(QStringLiteral("Ctrl+K"))));
    EXPECT_FALSE(manager->removeShortcut(QStringLiteral("ctrl+l")));
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired.counts["ctrl+l"], 0);
}

// Asks the filter directly, without registering anything. Both values are read at the time of the
// call, so no message has to be posted between rows.
TEST(Shortcuts, LockFilterTable)
{
    const struct
    {
        // The table also holds rows for the unlocked state, where arrow keys still depend on page
        // turning: "Right" is refused without it and allowed with it. "PageDown" is allowed under
        // the lock even without page turning, and "CTRL+L" is refused because the comparison is
        // case-sensitive.
        const char* name;
        bool locked;
        bool pageTurning;
        bool allowed;
    } cases[] = {
        {"Ctrl+L", true, false, true},           {"Ctrl+Shift+Alt+L", true, false, true},
        {"Ctrl+Shift+Alt+PageDown", true, false, true}, {"PageDown", true, false, true},
        {"Up", true, true, true},                 {"Up", true, false, false},
        {"Right", false, false, false},           {"Right", false, true, true},
        {"Ctrl+N", true, true, false},            {"Ctrl+N", false, false, true},
        {"CTRL+L", true, false, false},
    };
    for (const auto& c : cases) {
        VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), c.locked);
        VConfiger::instance()->setValue(QStringLiteral("OfficeUltraTurning"), c.pageTurning);
        EXPECT_EQ(VShortCutManager::isAllowedWhileLocked(QString::fromLatin1(c.name)), c.allowed)
            << c.name << " locked " << c.locked << " turning " << c.pageTurning;
    }
    // The configuration is shared by the whole process, so the lock must not be left on for later
    // cases.
    VConfiger::instance()->setValue(QStringLiteral("RT_Locked"), false);
}

// A handler made for a panel keeps its own shortcuts, apart from those of the default handler, and
// is usable for as long as the panel exists.
TEST(Shortcuts, PanelHandlersLiveWithTheirWidget)
{
    QWidget* window = mainWidget();
    VShortCutManager* manager = VShortCutManager::instance();
    // Without a widget there is nothing to bind to, so no handler is created.
    EXPECT_EQ(manager->createHandler(nullptr), nullptr);

    auto* panel = new QWidget(window);
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->show();
    VShortCutHandler* handler = manager->createHandler(panel);
    int added = 0, other = 0, plain = 0;
    ASSERT_TRUE(handler->addShortcut(QStringLiteral("MediaItem:AddLocalFile"), QKeySequence(Qt::Key_F7),
                                     [&added] { ++added; }));
    ASSERT_TRUE(handler->addShortcut(QStringLiteral("A"), QKeySequence(Qt::Key_F8), [&other] { ++other; }));
    ASSERT_TRUE(handler->addShortcut(QStringLiteral("Plain"), QKeySequence(Qt::Key_F10)));
    (void)plain;

    // Focus-bound: fires only while the panel has focus.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_F7);
    EXPECT_EQ(added, 1);

    // With the last argument true the list names the exceptions: the entry that is not listed gets
    // disabled, while "A" stays enabled.
    handler->setShortcutsEnabled({QStringLiteral("A")}, false, true);
    EXPECT_FALSE(handler->shortcut(QStringLiteral("MediaItem:AddLocalFile"))->keyShortcut->isEnabled());
    EXPECT_TRUE(handler->shortcut(QStringLiteral("A"))->keyShortcut->isEnabled());
    handler->setShortcutEnabled(QStringLiteral("MediaItem:AddLocalFile"), true);
    // An unknown name is ignored and adds no entry, as the count of 3 below confirms.
    handler->setShortcutEnabled(QStringLiteral("unknown"), true);
    EXPECT_TRUE(handler->shortcut(QStringLiteral("MediaItem:AddLocalFile"))->keyShortcut->isEnabled());
    EXPECT_TRUE(handler->findByKey(QKeySequence(Qt::Key_F8)));
    EXPECT_FALSE(manager->containsKey(QKeySequence(Qt::Key_F8)));  // not on the default handler
    EXPECT_EQ(handler->entries().size(), 3);

    // The manager finds the name on the panel's handler too, and firing by name does not need the
    // panel to have the focus.
    manager->activate(QStringLiteral("A"));
    EXPECT_EQ(other, 1);
    manager->activate(QStringLiteral("Plain"));  // no callback: the handler's own slot, which does nothing

    delete panel;
    // The handler leaves the manager's list together with its widget. The same name then reaches
    // no callback, so the count stays at 1.
    EXPECT_FALSE(manager->handlers().contains(handler));
    manager->activate(QStringLiteral("A"));
    EXPECT_EQ(other, 1);
    EXPECT_FALSE(handler->addShortcut(QStringLiteral("B"), QKeySequence(Qt::Key_F11)));
}

// A key pressed, held and let go on a widget: the first press, the
// repeats the keyboard sends while it is held, then the release. Each goes
// through the shortcut map first, as keys from the X server do.
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QTest::simulateEvent(widget, true, key, mods, text, false);
}
// The final true marks the press as an auto-repeat, which sets it apart from a key going down
// anew.
void repeatKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QTest::simulateEvent(widget, true, key, mods, text, true);
}
void releaseKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QTest::simulateEvent(widget, false, key, mods, text, false);
}

// Checks which window and focus widget let a key reach a shortcut of the main window. Text fields
// keep plain keys but let Ctrl combinations through, other windows keep their keys unless the main
// window owns them, and a key held over from a dialog does not count as a press here.
TEST(Shortcuts, KeysFireFromTheMainWindowOnlyAndNotIntoItsTextFields)
{
    QWidget* window = mainWidget();
    VShortCutManager* manager = VShortCutManager::instance();
    setLocked(false, false);
    // As a preplan binds its key, through the shortcut service: the digit
    // switches the live output.
    Fired fired;
    // The service's functions are filled in elsewhere, so add is tested before it is called.
    ASSERT_TRUE(shortcutServices().add) << "the widget framework fills the shortcut service";
    ASSERT_TRUE(shortcutServices().add(QStringLiteral("{preplan}"), QStringLiteral("7"),
                                       fired.counter(QStringLiteral("preplan")), false));
    EXPECT_TRUE(shortcutServices().containsKey(QStringLiteral("7")));
    EXPECT_FALSE(shortcutServices().add(QStringLiteral("{preplan}"), QStringLiteral("8"), [] {}, false))
        << "a name holds one key";
    ASSERT_TRUE(manager->addShortcut(QStringLiteral("F9"), QKeySequence(Qt::Key_F9), fired.counter(QStringLiteral("F9"))));
    ASSERT_TRUE(manager->addShortcut(QStringLiteral("Ctrl+F9"), QKeySequence(QStringLiteral("Ctrl+F9")),
                                     fired.counter(QStringLiteral("Ctrl+F9"))));

    auto* field = new QLineEdit(window);
    field->setObjectName(QStringLiteral("nameField"));
    field->move(10, 10);
    field->show();
    // A plain widget that takes the focus stands for every place in the window that is not a text
    // field.
    auto* button = new QWidget(window);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setGeometry(10, 50, 40, 20);
    button->show();

    auto click = [](QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
        pressKey(w, key, mods, text);
        releaseKey(w, key, mods, text);
    };
    const struct
    {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* name;
        // How many times the callback must run for this one press and release, not the running
        // total.
        int fires;
    } cases[] = {
        {"the digit on the main window", button, Qt::Key_7, Qt::NoModifier, "7", "preplan", 1},
        {"the digit typed into a text field", field, Qt::Key_7, Qt::NoModifier, "7", "preplan", 0},
        {"a plain key while a text field has the focus", field, Qt::Key_F9, Qt::NoModifier, "", "F9", 0},
        {"a key held with Ctrl while a text field has the focus", field, Qt::Key_F9, Qt::ControlModifier, "",
         "Ctrl+F9", 1},
        {"a plain key on the main window", button, Qt::Key_F9, Qt::NoModifier, "", "F9", 1},
    };
    for (const auto& c : cases) {
        c.focus->setFocus();
        // The outcome depends on the focus widget, so no key is sent before the focus has really
        // arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.focus; }, 5000)) << c.what;
        // Several rows share a name, so the count is taken before each press and the difference is
        // compared.
        const int before = fired.counts[QString::fromLatin1(c.name)];
        click(c.focus, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(fired.counts[QString::fromLatin1(c.name)] - before, c.fires) << c.what;
    }
    // Two digits were sent, one to the button and one to the field, and only the second may show
    // up as text. The F9 presses carry no text.
    EXPECT_EQ(field->text(), QStringLiteral("7")) << "the digit belongs to the field";

    // A digit whose key went down in a dialog: the dialog closes while it is
    // held, and its repeats reach the main window without switching anything.
    button->setFocus();
    {
        QDialog dialog;
        auto* edit = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(edit);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        ASSERT_EQ(QApplication::activeWindow(), &dialog);
        edit->setFocus();
        const int before = fired.counts["preplan"];
        // There is no release here. The key stays down while the dialog closes, so the events that
        // follow on the main window belong to this press.
        pressKey(edit, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        EXPECT_EQ(fired.counts["preplan"], before) << "a key typed in a dialog";
        dialog.close();
    }
    // Called for its activation, since the dialog was the active window until it closed.
    mainWidget();
    ASSERT_EQ(QApplication::activeWindow(), window);
    const int before = fired.counts["preplan"];
    for (int i = 0; i < 3; ++i)
        repeatKey(button, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    // Ends the held key. Without it the next press would not be a fresh one.
    releaseKey(button, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(fired.counts["preplan"], before) << "repeats of a key that went down in a dialog";
    // The next press on the main window is the operator's own.
    click(button, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(fired.counts["preplan"], before + 1);

    // A tool window the main window owns (the lock sheet over it) keeps its
    // keys; a window of its own (the log panel) does not.
    {
        // The parent makes this sheet a window owned by the main window. The panel below has the
        // same flags but no parent, so ownership is the difference between the two rows.
        QWidget sheet(window, Qt::Tool | Qt::FramelessWindowHint);
        sheet.setFocusPolicy(Qt::StrongFocus);
        sheet.resize(100, 60);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setFocusPolicy(Qt::StrongFocus);
        panel.resize(100, 60);
        const struct
        {
            const char* what;
            QWidget* active;
            int fires;
        } owned[] = {{"the main window's own tool window", &sheet, 1}, {"a window of its own", &panel, 0}};
        for (const auto& o : owned) {
            o.active->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(o.active));
            QApplication::setActiveWindow(o.active);
            o.active->setFocus();
            const int f9 = fired.counts["F9"];
            click(o.active, Qt::Key_F9, Qt::NoModifier, QString());
            EXPECT_EQ(fired.counts["F9"] - f9, o.fires) << o.what;
            // Hidden before the next row, so that one tool window at a time is on screen.
            o.active->hide();
        }
    }
    mainWidget();

    // Fired by name (a menu entry), the gate is not asked.
    field->setFocus();
    manager->activate(QStringLiteral("{preplan}"));
    // One of the two is the fresh press of the digit after the dialog, the other is this
    // activation, which runs although a text field has the focus.
    EXPECT_EQ(fired.counts["preplan"], before + 2);

    // The default handler outlives this case while the callbacks refer to the local counter, so
    // the names are taken out before it goes.
    for (const char* name : {"{preplan}", "F9", "Ctrl+F9"})
        manager->removeShortcut(QString::fromLatin1(name));
    // The window is shared by the cases and is not destroyed here, so its added children are
    // deleted by hand.
    delete field;
    delete button;
}

}  // namespace
