#include "core/safeobject.h"

#include <QUuid>

namespace {
// The registry may be created by another source file's start-up initialiser,
// before this file's own constants exist.
QString nullGuid()
{
    return QStringLiteral("{nullptr_guid}");
}
}  // namespace

VSafeObject::VSafeObject() = default;

VSafeObject::~VSafeObject()
{
    // Repeats invalidate(): nothing is left to do for an object its owner removed.
    invalidate();
}

void VSafeObject::waitForHolders()
{
    lockForWrite();
    unlock();
}

void VSafeObject::setGuid(const QString& guid)
{
    auto& registry = VSafeObjectRegistry::instance();
    registry.remove(m_guid, this);
    waitForHolders();
    m_guid = guid;
    registry.insert(m_guid, this);
}

QString VSafeObject::guid() const
{
    return m_guid;
}

void VSafeObject::invalidate()
{
    VSafeObjectRegistry::instance().remove(m_guid, this);
    waitForHolders();
}

bool VSafeObject::isValid(const VSafeObject* object)
{
    return VSafeObjectRegistry::instance().isAlive(object);
}

VSafeObjectRegistry::VSafeObjectRegistry()
{
    m_guids.insert(nullGuid(), {});
}

VSafeObjectRegistry& VSafeObjectRegistry::instance()
{
    // Never destroyed: objects that static singletons own are unregistered
    // at exit, whichever static is destroyed first.
    static VSafeObjectRegistry* const registry = new VSafeObjectRegistry;
    return *registry;
}

QString VSafeObjectRegistry::createGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toLower();
}

VSafeObject* VSafeObjectRegistry::find(const QString& guid) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_guids.constFind(guid);
    if (it == m_guids.cend() || it->isEmpty() || guid == nullGuid())
        return nullptr;
    return it->last();
}

bool VSafeObjectRegistry::contains(const QString& guid) const
{
    QReadLocker locker(&m_lock);
    return m_guids.contains(guid);
}

bool VSafeObjectRegistry::isAlive(const VSafeObject* object) const
{
    if (!object)
        return false;
    QReadLocker locker(&m_lock);
    return m_alive.contains(object);
}

VSafeObjectGuard VSafeObjectRegistry::lockForRead(const QString& guid) const
{
    // The registry lock is held until the object's read lock is taken, so the
    // object cannot be unregistered and destroyed in between.
    QReadLocker locker(&m_lock);
    const auto it = m_guids.constFind(guid);
    if (it == m_guids.cend() || it->isEmpty() || guid == nullGuid())
        return {};
    VSafeObject* object = it->last();
    object->lockForRead();
    return VSafeObjectGuard(object, [](VSafeObject* o) { o->unlock(); });
}

void VSafeObjectRegistry::insert(const QString& guid, VSafeObject* object)
{
    if (!object)
        return;
    QWriteLocker locker(&m_lock);
    auto& objects = m_guids[guid];
    objects.removeAll(object);
    objects.append(object);
    m_alive.insert(object);
}

void VSafeObjectRegistry::remove(const QString& guid, VSafeObject* object)
{
    QWriteLocker locker(&m_lock);
    const auto it = m_guids.find(guid);
    if (it == m_guids.end() || it->removeAll(object) == 0)
        return;
    m_alive.remove(object);
    if (it->isEmpty() && guid != nullGuid())
        m_guids.erase(it);
}
