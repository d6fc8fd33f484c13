#include "ui/shortcutmanager.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"

#include <QDebug>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

VShortCutHandler::VShortCutHandler(QWidget* widget, VShortCutManager* manager) : QObject(manager), m_widget(widget)
{
}

VShortCutHandler::~VShortCutHandler() = default;

bool VShortCutHandler::addShortcut(const QString& name, const QKeySequence& key, std::function<void()> callback,
                                   bool windowWide, bool autoRepeat)
{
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
    if (item->callback) {
        std::function<void()> call = item->callback;
        connect(raw, &QShortcut::activated, this, [call] { call(); });
    } else {
        QWeakPointer<st_ShortCutItem> weak = item;
        connect(raw, &QShortcut::activated, this, [this, weak] {
            if (ShortCutItemPtr strong = weak.toStrongRef())
                onShortcutActivated(strong);
        });
    }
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

void VShortCutHandler::setEnableFilter(EnableFilter filter)
{
    m_enableFilter = std::move(filter);
}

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

void VShortCutManager::watch(VShortCutHandler* handler, QWidget* widget)
{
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

VShortCutHandler* VShortCutManager::defaultHandler()
{
    if (m_default)
        return m_default;
    if (!m_mainWidget)
        return nullptr;
    m_default = new VShortCutHandler(m_mainWidget, this);
    m_handlers.append(m_default);
    watch(m_default, m_mainWidget);
    initKeyLists();
    m_default->setEnableFilter(m_enableFilter);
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

void VShortCutManager::activate(const QString& name)
{
    ShortCutItemPtr item;
    for (VShortCutHandler* handler : qAsConst(m_handlers)) {
        item = handler->shortcut(name);
        if (item)
            break;
    }
    if (!item && m_default)
        item = m_default->shortcut(name);
    if (item && item->keyShortcut)
        emit item->keyShortcut->activated();
}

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
    const int id = int(event->type());
    if ((id == MsgId::UiLockChanged || id == MsgId::LanRoleApplied) && m_default)
        m_default->updateEnabled();
}
