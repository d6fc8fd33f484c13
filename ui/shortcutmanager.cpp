/*
 * Binds named actions to keys and decides when a key press may run them. A VShortCutHandler holds
 * the entries of one widget, each owning a QShortcut; the VShortCutManager owns the handlers and
 * makes a default one for the main widget on demand. A key press travels from the QShortcut
 * through the handler's gate to run(), while trigger() goes to run() directly. The manager's
 * application-wide event filter notes in which window each key went down, and the gate reads that
 * record. Lock and role messages make the default handler work out again which entries are
 * enabled. setMainWidget() has to come before any shortcut is added through the manager.
 */
#include "ui/shortcutmanager.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/shortcutservice.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

// The manager is the QObject parent, not the widget, so the handler object outlives its widget and
// watch() can still clean it up.
VShortCutHandler::VShortCutHandler(QWidget* widget, VShortCutManager* manager) : QObject(manager), m_widget(widget)
{
}

VShortCutHandler::~VShortCutHandler() = default;

bool VShortCutHandler::addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback,
                                   bool windowWide, bool autoRepeat)
{
    // Names are unique within a handler: a second entry under the same name is refused and the
    // first stays as it is.
    if (!m_widget || m_itemsByName.contains(name))
        return false;
    auto* raw = new QShortcut(key, m_widget);
    raw->setContext(windowWide ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
    raw->setAutoRepeat(autoRepeat);
    // The QShortcut is a child of the widget: when the widget goes first it
    // deletes the shortcut, so the deleter only acts on one still alive.
    QPointer<QShortcut> guard(raw);
    auto item = ShortCutItemPtr::create();
    item->name = name;
    item->callback = std::move(callback);
    item->keyShortcut = std::shared_ptr<QShortcut>(raw, [guard](QShortcut*) { delete guard.data(); });
    // Only the first key combination counts, and Shift alone is not enough: Ctrl+L may fire while
    // a text field has the focus, Shift+A or Up may not.
    item->firesWhileTyping = !key.isEmpty() && (key[0] & (Qt::CTRL | Qt::ALT | Qt::META)) != 0;
    // The connection holds the entry weakly. A strong pointer would form a cycle, as the entry
    // owns the shortcut and the shortcut's connection would own the entry, and removeShortcut()
    // would then free neither.
    QWeakPointer<st_ShortCutItem> weak = item;
    connect(raw, &QShortcut::activated, this, [this, weak] {
        const ShortCutItemPtr strong = weak.toStrongRef();
        // The gate is asked for key presses only. The strong pointer keeps the entry alive through
        // run(), even if the action removes it.
        if (!strong || (m_keyGate && !m_keyGate(*strong)))
            return;
        run(strong);
    });
    m_itemsByName.insert(name, item);
    m_order.append(name);
    return true;
}

bool VShortCutHandler::addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback)
{
    return addShortcut(name, key, std::move(callback), false, true);
}

bool VShortCutHandler::addShortcut(const QString& name, const QKeySequence& key)
{
    return addShortcut(name, key, {}, false, true);
}

bool VShortCutHandler::removeShortcut(const QString& name)
{
    m_order.removeAll(name);
    return m_itemsByName.remove(name) > 0;
}

void VShortCutHandler::setShortcutsEnabled(const QStringList& names, bool enabled, bool exceptListed)
{
    for (const ShortCutItemPtr& item : qAsConst(m_itemsByName)) {
        // The comparison flips the selection: with names holding just Up, exceptListed false
        // changes Up alone, and true changes every entry but Up.
        if (names.contains(item->name, Qt::CaseSensitive) != exceptListed && item->keyShortcut)
            item->keyShortcut->setEnabled(enabled);
    }
}

void VShortCutHandler::setShortcutEnabled(const QString& name, bool enabled)
{
    const ShortCutItemPtr item = m_itemsByName.value(name);
    if (item && item->keyShortcut)
        item->keyShortcut->setEnabled(enabled);
}

void VShortCutHandler::onShortcutActivated(const ShortCutItemPtr&) {}

void VShortCutHandler::run(const ShortCutItemPtr& item)
{
    if (item->callback) {
        // A copy: the action may remove its own shortcut.
        const std::function<void()> call = item->callback;
        call();
    } else {
        onShortcutActivated(item);
    }
}

// Runs the action as if its key had been pressed, but asks neither the gate nor whether the
// QShortcut is enabled. Returns false for an unknown name or an entry whose shortcut has been
// released.
bool VShortCutHandler::trigger(const QString& name)
{
    const ShortCutItemPtr item = m_itemsByName.value(name);
    if (!item || !item->keyShortcut)
        return false;
    run(item);
    return true;
}

void VShortCutHandler::setFiresWhileTyping(const QString& name, bool fires)
{
    if (const ShortCutItemPtr item = m_itemsByName.value(name))
        item->firesWhileTyping = fires;
}

void VShortCutHandler::setEnableFilter(EnableFilter filter)
{
    m_enableFilter = std::move(filter);
}

// The filter's answer replaces whatever setShortcutEnabled() or setShortcutsEnabled() had set
// before.
void VShortCutHandler::updateEnabled()
{
    if (!m_enableFilter)
        return;
    for (const ShortCutItemPtr& item : qAsConst(m_itemsByName)) {
        if (item->keyShortcut)
            item->keyShortcut->setEnabled(m_enableFilter(item->name));
    }
}

bool VShortCutHandler::findByKey(const QKeySequence& key) const
{
    const QString wanted = key.toString(QKeySequence::PortableText);
    for (const ShortCutItemPtr& item : m_itemsByName) {
        if (item->keyShortcut && item->keyShortcut->key().toString(QKeySequence::PortableText) == wanted)
            return true;
    }
    return false;
}

ShortCutItemPtr VShortCutHandler::shortcut(const QString& name) const
{
    return m_itemsByName.value(name);
}

QList<ShortCutItemPtr> VShortCutHandler::entries() const
{
    return m_itemsByName.values();
}

// Entries stay listed under their names with an empty keyShortcut, which is why the other methods
// test that pointer before using it.
void VShortCutHandler::releaseShortcuts()
{
    for (const ShortCutItemPtr& item : qAsConst(m_itemsByName))
        item->keyShortcut.reset();
}

namespace {
// The lock filter's key lists, filled once.
const QStringList& alwaysAllowed()
{
    static const QStringList keys = {QStringLiteral("PageDown"), QStringLiteral("PageUp")};
    return keys;
}
const QStringList& pageTurning()
{
    static const QStringList keys = {QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Left"),
                                     QStringLiteral("Right")};
    return keys;
}
}  // namespace

VShortCutManager* VShortCutManager::instance()
{
    static VShortCutManager* manager = new VShortCutManager;
    return manager;
}

VShortCutManager::VShortCutManager()
{
    VMsgEngine::instance()->subscribe(this, MsgId::UiLockChanged);
    VMsgEngine::instance()->subscribe(this, MsgId::LanRoleApplied);
}

VShortCutManager::~VShortCutManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VShortCutManager::setMainWidget(QWidget* widget)
{
    m_mainWidget = widget;
    // The filter goes on the application object once, however often the main widget changes, and
    // only where there are widgets to watch.
    if (widget && !m_watchingKeys && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watchingKeys = true;
    }
}

namespace {

QWidget* windowOf(QObject* receiver)
{
    if (receiver && receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    // Key events reach the native QWindow before the widget inside it, so the window is matched
    // back to its top-level widget.
    if (auto* native = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == native)
                return top;
    }
    return nullptr;
}

}  // namespace

bool VShortCutManager::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        // The shortcut map asks the focus widget first (ShortcutOverride),
        // then fires; a press it does not take goes on as a KeyPress.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats are skipped so that the record keeps the window of the first press. A key
        // held down while a dialog closes still belongs to the dialog, and its repeats do not fire
        // in the main window.
        if (!key->isAutoRepeat())
            m_pressedIn.insert(key->key(), windowOf(watched));
    } else if (type == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            m_pressedIn.remove(key->key());
    }
    return false;
}

// A disabled or read-only field takes no typing and so does not count as one; a combo box counts
// only when it is editable.
bool VShortCutManager::isTextField(const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

namespace {

// The main window itself, or a tool window it owns (the lock sheet over it).
bool isOfMainWindow(const QWidget* window, const QWidget* main)
{
    // Climbs from a tool window to its parent's window, at most eight times. Any other kind of
    // window, such as a dialog, ends the search with false, and so does a null window.
    for (int depth = 0; window && depth < 8; ++depth) {
        if (window == main)
            return true;
        if (window->windowType() != Qt::Tool || !window->parentWidget())
            return false;
        window = window->parentWidget()->window();
    }
    return false;
}

}  // namespace

bool VShortCutManager::mayFireFromKeys(const st_ShortCutItem& item) const
{
    QWidget* main = m_mainWidget ? m_mainWidget->window() : nullptr;
    // Nothing fires while another window is active or while a popup or modal dialog is open, even
    // one opened from the main window.
    if (!main || !isOfMainWindow(QApplication::activeWindow(), main) || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget())
        return false;
    if (item.keyShortcut) {
        const QKeySequence sequence = item.keyShortcut->key();
        if (!sequence.isEmpty()) {
            // The last combination completes a sequence, and the press record is kept by bare key:
            // for Ctrl+K, Ctrl+L the modifier bits are masked off and L is looked up. A key with
            // no record gives a null window and does not fire.
            const int key = sequence[sequence.count() - 1] & ~int(Qt::KeyboardModifierMask);
            if (!isOfMainWindow(m_pressedIn.value(key), main))
                return false;
        }
    }
    return item.firesWhileTyping || !isTextField(QApplication::focusWidget());
}

void VShortCutManager::watch(VShortCutHandler* handler, QWidget* widget)
{
    // The handler is emptied and taken off the list but not deleted, so a pointer that
    // createHandler() returned stays valid after the widget is gone.
    connect(widget, &QObject::destroyed, this, [this, handler] {
        handler->releaseShortcuts();
        m_handlers.removeAll(handler);
        // The next main widget gets a default handler of its own.
        if (handler == m_default)
            m_default = nullptr;
    });
}

VShortCutHandler* VShortCutManager::createHandler(QWidget* widget)
{
    if (!widget)
        return nullptr;
    auto* handler = new VShortCutHandler(widget, this);
    m_handlers.append(handler);
    watch(handler, widget);
    return handler;
}

void VShortCutManager::initKeyLists()
{
    alwaysAllowed();
    pageTurning();
    m_enableFilter = &VShortCutManager::isAllowedWhileLocked;
}

// Made on first use, and null until there is a main widget. This handler alone gets the enable
// filter and the key gate; those from createHandler() have neither.
VShortCutHandler* VShortCutManager::defaultHandler()
{
    if (m_default)
        return m_default;
    if (!m_mainWidget)
        return nullptr;
    m_default = new VShortCutHandler(m_mainWidget, this);
    m_handlers.append(m_default);
    watch(m_default, m_mainWidget);
    // Has to run before the next line, because it sets the m_enableFilter that is handed over
    // there.
    initKeyLists();
    m_default->setEnableFilter(m_enableFilter);
    m_default->setKeyGate([this](const st_ShortCutItem& item) { return mayFireFromKeys(item); });
    return m_default;
}

bool VShortCutManager::addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback,
                                   bool autoRepeat)
{
    VShortCutHandler* handler = defaultHandler();
    if (!handler) {
        qWarning() << "VShortCutManager: no main widget yet, shortcut not registered:" << name;
        return false;
    }
    return handler->addShortcut(name, key, std::move(callback), true, autoRepeat);
}

bool VShortCutManager::removeShortcut(const QString& name)
{
    VShortCutHandler* handler = defaultHandler();
    return handler && handler->removeShortcut(name);
}

bool VShortCutManager::containsKey(const QKeySequence& key)
{
    return m_default && m_default->findByKey(key);
}

// Handlers are searched in the order they were added and the first one with the name wins. The
// loop ends right after the trigger, so an action that changes the handler list does not disturb
// it.
void VShortCutManager::activate(const QString& name)
{
    for (VShortCutHandler* handler : qAsConst(m_handlers)) {
        if (handler->shortcut(name)) {
            handler->trigger(name);
            return;
        }
    }
}

// Judges by the entry's name, not its key. PageDown passes in either state, Up follows
// OfficeUltraTurning in either state, and a name in none of the lists passes only while RT_Locked
// is off.
bool VShortCutManager::isAllowedWhileLocked(const QString& name)
{
    const bool locked = VConfiger::instance()->getBool(QStringLiteral("RT_Locked"));
    if (name == QLatin1String("Ctrl+L"))
        return true;
    if (name == QLatin1String("Ctrl+Shift+Alt+T") || name == QLatin1String("Ctrl+Shift+Alt+L") ||
        name == QLatin1String("Ctrl+Shift+Alt+PageDown"))
        return true;
    if (alwaysAllowed().contains(name, Qt::CaseSensitive))
        return true;
    if (pageTurning().contains(name, Qt::CaseSensitive))
        return VConfiger::instance()->getBool(QStringLiteral("OfficeUltraTurning"));
    return !locked;
}

void VShortCutManager::customEvent(QEvent* event)
{
    // Messages arrive as events whose type is the message id; Qt passes only types from
    // QEvent::User upwards to customEvent().
    const int id = int(event->type());
    if ((id == MsgId::UiLockChanged || id == MsgId::LanRoleApplied) && m_default)
        m_default->updateEnabled();
}

void installShortcutServices()
{
    VShortcutServices& s = shortcutServices();
    s.add = [](const QString& name, const QString& key, std::function<void()> callback, bool windowWide) {
        VShortCutHandler* handler = VShortCutManager::instance()->defaultHandler();
        if (!handler) {
            qWarning().noquote() << "Shortcuts: no main window carries shortcuts yet;" << key << "is not bound";
            return false;
        }
        // The entry has to exist before setFiresWhileTyping() can find it. A key such as Ctrl+F1
        // is added as firing while typing and is then switched off.
        if (!handler->addShortcut(name, QKeySequence(key), std::move(callback), windowWide, true))
            return false;
        // These keys switch the live output: never from keys typed into a field.
        handler->setFiresWhileTyping(name, false);
        return true;
    };
    s.remove = [](const QString& name) { return VShortCutManager::instance()->removeShortcut(name); };
    s.containsKey = [](const QString& key) { return VShortCutManager::instance()->containsKey(QKeySequence(key)); };
}

