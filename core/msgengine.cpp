#include "core/msgengine.h"

#include "core/instance.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <memory>

VDataEvent::~VDataEvent() = default;
VStringDataEvent::~VStringDataEvent() = default;
VAnyDataEvent::~VAnyDataEvent() = default;

namespace {

// Carries one bus event to the thread of its receiver.
class CarrierEvent : public QEvent
{
public:
    static QEvent::Type carrierType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    CarrierEvent(QPointer<QObject> receiver, QEvent* inner)
        : QEvent(carrierType()), receiver(std::move(receiver)), inner(inner)
    {
    }

    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> inner;
};

}  // namespace

// One per thread that has bus receivers. Queued bus events go to the dispatcher
// of the receiver's thread, which hands them on there. Qt lets no exception
// through its event loop; the dispatcher keeps a throwing handler from ending
// the program, and skips receivers destroyed while the event waited.
class VMsgEngine::Dispatcher : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != CarrierEvent::carrierType())
            return QObject::event(e);
        // The carrier was made and queued under the bus's lock: taking it here
        // orders this thread after the poster's for the race checker, which
        // does not see Qt's own event queue.
        VMsgEngine::instance()->m_lock.lock();
        VMsgEngine::instance()->m_lock.unlock();
        auto* carrier = static_cast<CarrierEvent*>(e);
        QObject* receiver = carrier->receiver.data();
        if (!receiver)
            return true;
        if (receiver->thread() != thread()) {
            // The receiver moved to another thread while the event waited: follow it.
            VMsgEngine::instance()->queueTo(carrier->receiver, carrier->inner.release());
            return true;
        }
        VMsgEngine::deliver(receiver, carrier->inner.get());
        return true;
    }
};

VMsgEngine::VMsgEngine() = default;

VMsgEngine* VMsgEngine::instance()
{
    return onceOnlyInstance<VMsgEngine>([] { return new VMsgEngine; });
}

bool VMsgEngine::subscribe(QObject* receiver, MsgKey key, void* filter)
{
    const int id = key.id;
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (!m_watched.contains(receiver)) {
        // Called on the receiver's thread as its destruction begins, before its
        // memory goes: a post that holds the lock finishes with it first, and
        // none finds it afterwards.
        m_watched.insert(receiver, connect(receiver, &QObject::destroyed, [this, receiver] {
                             std::unique_lock<std::recursive_mutex> lock(m_lock);
                             forget(receiver);
                         }));
    }
    auto& entries = m_table[id];
    auto it = std::find_if(entries.begin(), entries.end(),
                           [receiver](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it == entries.end()) {
        ReceiverEntry entry{receiver, {}, receiver};
        if (filter)
            entry.filters.append(filter);
        entries.push_back(std::move(entry));
        return true;
    }
    if (filter && !it->filters.contains(filter))
        it->filters.append(filter);
    return true;
}

void VMsgEngine::unsubscribe(QObject* receiver, MsgKey id)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    auto table = m_table.find(id.id);
    if (table == m_table.end())
        return;
    auto& entries = table.value();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [receiver](const ReceiverEntry& e) { return e.receiver == receiver; }),
                  entries.end());
    if (entries.empty())
        m_table.erase(table);
}

void VMsgEngine::unsubscribeFiltered(QObject* receiver, MsgKey id, void* filter)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    auto table = m_table.find(id.id);
    if (table == m_table.end())
        return;
    auto& entries = table.value();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [receiver](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it != entries.end()) {
        it->filters.removeOne(filter);
        if (it->filters.isEmpty())
            entries.erase(it);
    }
    if (entries.empty())
        m_table.erase(table);
}

void VMsgEngine::unsubscribeAll(QObject* receiver)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    forget(receiver);
}

void VMsgEngine::forget(QObject* receiver)
{
    auto watch = m_watched.find(receiver);
    if (watch == m_watched.end())
        return;
    disconnect(watch.value());
    m_watched.erase(watch);
    for (auto table = m_table.begin(); table != m_table.end();) {
        auto& entries = table.value();
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [receiver](const ReceiverEntry& e) { return e.receiver == receiver; }),
                      entries.end());
        if (entries.empty())
            table = m_table.erase(table);
        else
            ++table;
    }
}

void VMsgEngine::removeMessage(MsgKey id)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    m_table.remove(id.id);
}

int VMsgEngine::messageCount() const
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    return m_table.size();
}

int VMsgEngine::receiverCount(MsgKey id) const
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    auto table = m_table.constFind(id.id);
    return table == m_table.constEnd() ? 0 : int(table.value().size());
}

void VMsgEngine::broadcast(void* filter, int id, bool async, const void* payload, EventMaker make)
{
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    auto table = m_table.constFind(id);
    if (table == m_table.constEnd())
        return;
    const auto chosen = [filter](const ReceiverEntry& e) {
        return e.filters.isEmpty() || (filter && e.filters.contains(filter));
    };
    if (async) {
        // The lock stays held so that no subscription changes while one post is
        // queued and the posts of two threads do not interleave.
        for (const auto& entry : table.value()) {
            if (chosen(entry) && entry.alive)
                queueTo(entry.alive, make(id, payload, filter));
        }
        return;
    }
    // Synchronous: deliver from a snapshot without the lock, so handlers may
    // subscribe, unsubscribe and post. A receiver removed by an earlier handler
    // still gets this post, unless that handler destroyed it.
    const std::vector<ReceiverEntry> snapshot = table.value();
    lock.unlock();
    for (const auto& entry : snapshot) {
        if (!chosen(entry))
            continue;
        QObject* receiver = entry.alive.data();
        if (!receiver)
            continue;
        std::unique_ptr<QEvent> event(make(id, payload, filter));
        deliver(receiver, event.get());
    }
}

void VMsgEngine::queueTo(const QPointer<QObject>& receiver, QEvent* event)
{
    std::unique_ptr<QEvent> owned(event);
    QObject* target = receiver.data();
    QThread* thread = target ? target->thread() : nullptr;
    if (!thread)
        return;  // gone, or its thread has ended: nothing would ever deliver it
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    Dispatcher*& dispatcher = m_dispatchers[thread];
    if (dispatcher && dispatcher->thread() != thread)
        dispatcher = nullptr;  // left over from an earlier thread object at this address
    if (!dispatcher) {
        dispatcher = new Dispatcher;
        dispatcher->moveToThread(thread);
        // The dispatcher goes with its thread; finished is emitted on that thread.
        connect(thread, &QThread::finished, dispatcher, [this, thread, d = dispatcher] {
            std::unique_lock<std::recursive_mutex> lock(m_lock);
            if (m_dispatchers.value(thread) == d)
                m_dispatchers.remove(thread);
            d->deleteLater();
        }, Qt::DirectConnection);
    }
    QCoreApplication::postEvent(dispatcher, new CarrierEvent(receiver, owned.release()), Qt::NormalEventPriority);
}

void VMsgEngine::deliver(QObject* receiver, QEvent* event)
{
    const int id = event->type();
    try {
        QCoreApplication::sendEvent(receiver, event);
    } catch (const Any::bad_cast_exception&) {
        qWarning("Message %d: the handler of %s read the payload as the wrong type", id,
                 receiver->metaObject()->className());
    } catch (const std::exception& e) {
        qWarning("Message %d: the handler of %s failed: %s", id, receiver->metaObject()->className(), e.what());
    } catch (...) {
        qWarning("Message %d: the handler of %s failed", id, receiver->metaObject()->className());
    }
}

namespace {

struct StringPayload
{
    void* data;
    const std::string& text;
};

QEvent* makePlain(int id, const void*, void*) { return new QEvent(QEvent::Type(id)); }
QEvent* makeData(int id, const void* p, void*) { return new VDataEvent(id, *static_cast<void* const*>(p)); }
QEvent* makeString(int id, const void* p, void*)
{
    auto* s = static_cast<const StringPayload*>(p);
    return new VStringDataEvent(id, s->data, s->text);
}
QEvent* makeAny(int id, const void* p, void* filter)
{
    return new VAnyDataEvent(id, *static_cast<const Any*>(p), filter);
}

}  // namespace

void VMsgEngine::postMessageFiltered(void* filter, PlainMsg id, bool async)
{
    broadcast(filter, id.id, async, nullptr, makePlain);
}

void VMsgEngine::postRawData(void* filter, int id, void* data, bool async)
{
    broadcast(filter, id, async, &data, makeData);
}

void VMsgEngine::postRawString(void* filter, int id, void* data, const std::string& text, bool async)
{
    const StringPayload payload{data, text};
    broadcast(filter, id, async, &payload, makeString);
}

void VMsgEngine::postRawAny(void* filter, int id, Any value, bool async)
{
    broadcast(filter, id, async, &value, makeAny);
}

void VMsgEngine::sendRawAnyTo(int id, Any value, QObject* target, bool async)
{
    if (!target)
        return;
    if (async) {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        queueTo(target, new VAnyDataEvent(id, std::move(value), nullptr));
        return;
    }
    VAnyDataEvent event(id, std::move(value), nullptr);
    deliver(target, &event);
}

void VMsgEngine::sendRawDataTo(int id, void* data, QObject* target, bool async)
{
    if (!target)
        return;
    if (async) {
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        queueTo(target, new VDataEvent(id, data));
        return;
    }
    VDataEvent event(id, data);
    deliver(target, &event);
}
