#pragma once
// Keyboard shortcuts registered under a name, so that they can be found,
// enabled, disabled, removed and fired by name. A VShortCutHandler holds the
// named shortcuts of one widget; VShortCutManager keeps every handler, owns the
// default handler on the main window and applies the lock filter to it: while
// the user interface is locked only a few shortcuts stay active.
//
// A key of the default handler fires only while the main window (or a tool
// window it owns, such as the lock sheet) is the active window, with no
// dialog, menu or list open over it, and only from a key press that began
// there: a key held down while a dialog closes, whose repeats then reach
// the main window, fires nothing. While a text field of the main window has the
// focus, only shortcuts held with Ctrl or Alt fire, and preplan shortcuts not
// at all, so a digit typed into a field never switches the live output.

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QShortcut;
class QWidget;

struct st_ShortCutItem
{
    QString name;
    std::function<void()> callback;
    std::shared_ptr<QShortcut> keyShortcut;  // empty once the widget is gone
    // Whether the key fires while a text field has the focus (on a handler
    // with a key gate): by default only keys held with Ctrl, Alt or Meta.
    bool firesWhileTyping = false;
};
using ShortCutItemPtr = QSharedPointer<st_ShortCutItem>;

class VShortCutManager;

class VShortCutHandler : public QObject
{
    Q_OBJECT

public:
    using EnableFilter = std::function<bool(const QString& name)>;
    // Asked before a key fires a shortcut; firing by name does not ask.
    using KeyGate = std::function<bool(const st_ShortCutItem& item)>;

    VShortCutHandler(QWidget* widget, VShortCutManager* manager);
    ~VShortCutHandler() override;

    QWidget* widget() const { return m_widget; }

    void setEnableFilter(EnableFilter filter);
    void setKeyGate(KeyGate gate) { m_keyGate = std::move(gate); }
    void updateEnabled();
    bool findByKey(const QKeySequence& key) const;
    ShortCutItemPtr shortcut(const QString& name) const;
    QList<ShortCutItemPtr> entries() const;
    // The names of the shortcuts in the order they were added.
    QStringList names() const { return m_order; }

    // Drops every QShortcut (their widget is being destroyed).
    void releaseShortcuts();
    // Runs a named shortcut's action as its keys would, without asking the key
    // gate; false when the name is unknown or its widget is gone.
    bool trigger(const QString& name);
    void setFiresWhileTyping(const QString& name, bool fires);

public slots:
    virtual bool addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback,
                             bool windowWide, bool autoRepeat);
    virtual bool addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback);
    virtual bool addShortcut(const QString& name, const QKeySequence& key);
    virtual bool removeShortcut(const QString& name);
    virtual void setShortcutsEnabled(const QStringList& names, bool enabled, bool exceptListed);
    virtual void setShortcutEnabled(const QString& name, bool enabled);
    virtual void onShortcutActivated(const ShortCutItemPtr& item);

private:
    void run(const ShortCutItemPtr& item);

    QPointer<QWidget> m_widget;
    QMap<QString, ShortCutItemPtr> m_itemsByName;
    QStringList m_order;
    EnableFilter m_enableFilter;
    KeyGate m_keyGate;
};

class VShortCutManager : public QObject
{
    Q_OBJECT

public:
    static VShortCutManager* instance();
    ~VShortCutManager() override;

    // The widget that carries the default handler; set by the main window
    // before it registers anything.
    void setMainWidget(QWidget* widget);
    QWidget* mainWidget() const { return m_mainWidget; }

    VShortCutHandler* createHandler(QWidget* widget);
    // Null while no main widget is set.
    VShortCutHandler* defaultHandler();
    QList<VShortCutHandler*> handlers() const { return m_handlers; }

    // On the default handler, window-wide.
    bool addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback,
                     bool autoRepeat = true);
    bool removeShortcut(const QString& name);
    bool containsKey(const QKeySequence& key);
    // Fires a named shortcut as if its keys had been pressed, enabled or not.
    void activate(const QString& name);

    // The lock filter of the default handler.
    static bool isAllowedWhileLocked(const QString& name);
    // The key gate of the default handler (see the top of this file).
    bool mayFireFromKeys(const st_ShortCutItem& item) const;
    // Whether typing into the widget enters text: an editable line, spin box,
    // text edit or combo box.
    static bool isTextField(const QWidget* widget);

protected:
    void customEvent(QEvent* event) override;
    // Notes in which window each key press began.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VShortCutManager();
    void watch(VShortCutHandler* handler, QWidget* widget);
    void initKeyLists();

    QList<VShortCutHandler*> m_handlers;
    VShortCutHandler* m_default = nullptr;
    QPointer<QWidget> m_mainWidget;
    VShortCutHandler::EnableFilter m_enableFilter;
    // The window that took the first press of each key now held down.
    QMap<int, QPointer<QWidget>> m_pressedIn;
    bool m_watchingKeys = false;
};

// Fills the named-shortcut service of core/shortcutservice.h with the default
// handler (the main window's); done when the program's widget framework loads.
void installShortcutServices();
