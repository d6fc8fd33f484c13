#pragma once
// The in-process message bus. A component announces a change by posting an
// integer message id (see core/msgids.h), with or without a payload; every
// object subscribed to the id receives it in its customEvent() as an event
// whose type is the id. Posts are synchronous (delivered on the poster's
// thread before the call returns) or asynchronous (queued to each receiver's
// own thread).
//
// Each id declares its event kind and payload type (core/msgkinds.h); posting
// and reading take the type from the id. A receiver leaves every id when it is
// destroyed; unsubscribeAll() lets it leave earlier, as its destructor begins.

#include "core/any.h"
#include "core/msgkinds.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class QThread;

// Event with a raw data pointer; the bus neither owns nor touches what it points at.
class VDataEvent : public QEvent
{
public:
    VDataEvent(int id, void* data) : QEvent(QEvent::Type(id)), m_data(data) {}
    ~VDataEvent() override;

    void* data() const { return m_data; }

private:
    void* m_data;
};

// Event with a raw data pointer and its own copy of a byte string.
class VStringDataEvent : public QEvent
{
public:
    VStringDataEvent(int id, void* data, std::string text)
        : QEvent(QEvent::Type(id)), m_data(data), m_text(std::move(text))
    {
    }
    ~VStringDataEvent() override;

    void* data() const { return m_data; }
    const std::string& text() const { return m_text; }

private:
    void* m_data;
    std::string m_text;
};

// Event with a shared type-erased payload and the filter the post was made with.
class VAnyDataEvent : public QEvent
{
public:
    VAnyDataEvent(int id, Any value, void* filter)
        : QEvent(QEvent::Type(id)), m_value(std::move(value)), m_filter(filter)
    {
    }
    ~VAnyDataEvent() override;

    const Any& value() const { return m_value; }
    void* filter() const { return m_filter; }

private:
    Any m_value;
    void* m_filter;
};

class VMsgEngine : public QObject
{
    Q_OBJECT

public:
    static VMsgEngine* instance();

    // Adds the receiver to the id, or a filter to its entry. A receiver
    // without filters gets every post of the id; one with filters only the
    // posts made with one of them. Always true. The receiver leaves every id
    // when it is destroyed.
    bool subscribe(QObject* receiver, MsgKey id, void* filter = nullptr);
    void unsubscribe(QObject* receiver, MsgKey id);
    // Removes one filter; the entry goes when no filter is left (also when the
    // filter was not there, so an unfiltered receiver is removed).
    void unsubscribeFiltered(QObject* receiver, MsgKey id, void* filter);
    void unsubscribeAll(QObject* receiver);
    void removeMessage(MsgKey id);

    void postMessage(PlainMsg id, bool async) { postMessageFiltered(nullptr, id, async); }
    void postMessageFiltered(void* filter, PlainMsg id, bool async);
    template <class T>
    void postData(DataMsg<T> id, msgkinds::Arg<T> data, bool async)
    {
        postDataFiltered(nullptr, id, data, async);
    }
    template <class T>
    void postDataFiltered(void* filter, DataMsg<T> id, msgkinds::Arg<T> data, bool async)
    {
        postRawData(filter, id.id, msgkinds::toPointer<T>(T(data)), async);
    }
    template <class T>
    void postString(StringMsg<T> id, msgkinds::Arg<T> data, const std::string& text, bool async)
    {
        postStringFiltered(nullptr, id, data, text, async);
    }
    template <class T>
    void postStringFiltered(void* filter, StringMsg<T> id, msgkinds::Arg<T> data, const std::string& text,
                            bool async)
    {
        postRawString(filter, id.id, msgkinds::toPointer<T>(T(data)), text, async);
    }
    template <class T>
    void postAny(AnyMsg<T> id, msgkinds::Arg<T> value, bool async)
    {
        postAnyFiltered(nullptr, id, std::move(value), async);
    }
    template <class T>
    void postAnyFiltered(void* filter, AnyMsg<T> id, msgkinds::Arg<T> value, bool async)
    {
        postRawAny(filter, id.id, Any(T(std::move(value))), async);
    }

    // One event straight to the target, without consulting subscriptions.
    template <class T>
    void sendAnyTo(AnyMsg<T> id, msgkinds::Arg<T> value, QObject* target, bool async)
    {
        sendRawAnyTo(id.id, Any(T(std::move(value))), target, async);
    }
    template <class T>
    void sendDataTo(DataMsg<T> id, msgkinds::Arg<T> data, QObject* target, bool async)
    {
        sendRawDataTo(id.id, msgkinds::toPointer<T>(T(data)), target, async);
    }

    // Inside customEvent(): the payload of the id's event, as the id declares
    // it. Each throws Any::bad_cast_exception when the event is not one of
    // that id (a handler reading the payload of another case).
    template <class T>
    static T anyData(AnyMsg<T> id, QEvent* event)
    {
        return eventOf<VAnyDataEvent>(id, event)->value().template cast<T>();
    }
    template <class T>
    static T dataOf(DataMsg<T> id, QEvent* event)
    {
        return msgkinds::fromPointer<T>(eventOf<VDataEvent>(id, event)->data());
    }
    template <class T>
    static T dataOf(StringMsg<T> id, QEvent* event)
    {
        return msgkinds::fromPointer<T>(eventOf<VStringDataEvent>(id, event)->data());
    }
    template <class T>
    static const std::string& textOf(StringMsg<T> id, QEvent* event)
    {
        return eventOf<VStringDataEvent>(id, event)->text();
    }

    // Inside customEvent(): the filter of a VAnyDataEvent as a T, or null when
    // there is no filter or it is not a T.
    template <class T>
    static T* filterAs(QEvent* event)
    {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e || !e->filter())
            return nullptr;
        return dynamic_cast<T*>(static_cast<QObject*>(e->filter()));
    }

    // Number of ids with at least one receiver, and the receivers of one id.
    int messageCount() const;
    int receiverCount(MsgKey id) const;

private:
    struct ReceiverEntry
    {
        QObject* receiver;
        QList<void*> filters;
        QPointer<QObject> alive;  // lets a post skip a receiver that is already gone
    };
    class Dispatcher;
    friend class Dispatcher;

    VMsgEngine();

    template <class E, class Id>
    static E* eventOf(Id id, QEvent* event)
    {
        auto* e = dynamic_cast<E*>(event);
        if (!e || e->type() != QEvent::Type(id.id))
            throw Any::bad_cast_exception{};
        return e;
    }

    void postRawData(void* filter, int id, void* data, bool async);
    void postRawString(void* filter, int id, void* data, const std::string& text, bool async);
    void postRawAny(void* filter, int id, Any value, bool async);
    void sendRawAnyTo(int id, Any value, QObject* target, bool async);
    void sendRawDataTo(int id, void* data, QObject* target, bool async);
    // Removes the receiver's entries; the lock is held.
    void forget(QObject* receiver);

    // Builds the event of one post for one receiver.
    using EventMaker = QEvent* (*)(int id, const void* payload, void* filter);
    void broadcast(void* filter, int id, bool async, const void* payload, EventMaker make);
    // Queues the event to the receiver's thread; the bus owns it until then.
    void queueTo(const QPointer<QObject>& receiver, QEvent* event);
    // Delivers the event now, on this thread, keeping a handler's exception
    // from unwinding further.
    static void deliver(QObject* receiver, QEvent* event);

    QHash<int, std::vector<ReceiverEntry>> m_table;
    // The receivers with entries, each with its watch on the receiver's destruction.
    QHash<QObject*, QMetaObject::Connection> m_watched;
    QHash<QThread*, Dispatcher*> m_dispatchers;
    mutable std::recursive_mutex m_lock;
};
