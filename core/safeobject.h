#pragma once
// Guid-addressable model objects and the process-wide registry that finds them
// again by guid.
//
// A VSafeObject is itself a (non-recursive) read-write lock. Its owner calls
// invalidate() before it destroys or releases the object: that unregisters it and
// waits until every reader holding a guard from lockForRead() has let go. The
// registry lock is always taken before an object's lock, never the other way round.

#include <QMap>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

// The guid that stands for "no object" in packs and records. Every source file
// holds its own copy, so it is usable from start-up initialisers.
static const QString kNullObjectGuid = QStringLiteral("{nullptr_guid}");

class VSafeObject : public QReadWriteLock
{
public:
    VSafeObject();
    VSafeObject(const VSafeObject&) = delete;
    VSafeObject& operator=(const VSafeObject&) = delete;
    virtual ~VSafeObject();

    // Moves the object to a new guid: unregisters it under the old one, waits for
    // its readers, then registers it under the new one.
    virtual void setGuid(const QString& guid);
    QString guid() const;

    // Unregisters the object and waits until no guard holds it; the object stays whole.
    void invalidate();

    // Whether the object is registered and so still lives.
    static bool isValid(const VSafeObject* object);

protected:
    // For objects that carry a guid without being registered (render rects).
    void setGuidUnregistered(const QString& guid) { m_guid = guid; }

private:
    void waitForHolders();

    QString m_guid;
};

// A read guard: the object with its read lock held; the lock is released when the
// last copy goes. Empty when the guid was not registered.
using VSafeObjectGuard = std::shared_ptr<VSafeObject>;

class VSafeObjectRegistry
{
public:
    static VSafeObjectRegistry& instance();

    // A new random guid: "{" + 32 lower-case hex digits in 8-4-4-4-12 groups + "}".
    static QString createGuid();

    // The object registered under the guid, or null (always null for kNullObjectGuid).
    // The pointer is safe to use only on the thread that owns the object's lifetime.
    VSafeObject* find(const QString& guid) const;
    template <class T>
    T* findAs(const QString& guid) const
    {
        return dynamic_cast<T*>(find(guid));
    }
    // Whether the guid is registered (true for kNullObjectGuid).
    bool contains(const QString& guid) const;
    // Whether the object is registered; false for null.
    bool isAlive(const VSafeObject* object) const;
    // The object under the guid with its read lock held, or an empty guard.
    VSafeObjectGuard lockForRead(const QString& guid) const;

    // Used by VSafeObject only. A guid may be given to two live objects by mistake:
    // the later registration is the one found, and removing either object takes
    // out only that object, so the other stays reachable and nothing ever points
    // at a destroyed object.
    void insert(const QString& guid, VSafeObject* object);
    void remove(const QString& guid, VSafeObject* object);

    VSafeObjectRegistry(const VSafeObjectRegistry&) = delete;
    VSafeObjectRegistry& operator=(const VSafeObjectRegistry&) = delete;

private:
    VSafeObjectRegistry();
    ~VSafeObjectRegistry() = default;

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    // Objects per guid, the one found last; the null guid maps to an empty list.
    QMap<QString, QVector<VSafeObject*>> m_guids;
    // Every registered object.
    QSet<const VSafeObject*> m_alive;
};
