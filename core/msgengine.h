#pragma once
// The in-process message bus. A component announces a change by posting an
// integer message id (see core/msgids.h), with or without a payload; every
// object subscribed to the id receives it in its customEvent() as an event
// whose type is the id. Posts are synchronous (delivered on the poster's
// thread before the call returns) or asynchronous (queued to each receiver's
// own thread).
//
// Every subscriber calls VMsgEngine::instance()->unsubscribeAll(this) in its
// destructor: the bus keeps receiver pointers. (A receiver destroyed without
// doing so is skipped, but its entries stay in the table.)

#include "core/any.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <mutex>
#include <string>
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
    // posts made with one of them. Always true.
    bool subscribe(QObject* receiver, int id, void* filter = nullptr);
    void unsubscribe(QObject* receiver, int id);
    // Removes one filter; the entry goes when no filter is left (also when the
    // filter was not there, so an unfiltered receiver is removed).
    void unsubscribeFiltered(QObject* receiver, int id, void* filter);
    void unsubscribeAll(QObject* receiver);
    void removeMessage(int id);

    void postMessage(int id, bool async) { postMessageFiltered(nullptr, id, async); }
    void postMessageFiltered(void* filter, int id, bool async);
    void postData(int id, void* data, bool async) { postDataFiltered(nullptr, id, data, async); }
    void postDataFiltered(void* filter, int id, void* data, bool async);
    void postString(int id, void* data, const std::string& text, bool async)
    {
        postStringFiltered(nullptr, id, data, text, async);
    }
    void postStringFiltered(void* filter, int id, void* data, const std::string& text, bool async);
    void postAny(int id, Any value, bool async) { postAnyFiltered(nullptr, id, std::move(value), async); }
    void postAnyFiltered(void* filter, int id, Any value, bool async);

    // One event straight to the target, without consulting subscriptions.
    void sendAnyTo(int id, Any value, QObject* target, bool async);
    void sendDataTo(int id, void* data, QObject* target, bool async);

    // Inside customEvent(): the payload of a VAnyDataEvent as T. Throws
    // Any::bad_cast_exception when the value is empty or of another type.
    template <class T>
    static T anyData(QEvent* event)
    {
        auto* e = dynamic_cast<VAnyDataEvent*>(event);
        if (!e)
            throw Any::bad_cast_exception{};
        return e->value().cast<T>();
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
    int receiverCount(int id) const;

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

    // Builds the event of one post for one receiver.
    using EventMaker = QEvent* (*)(int id, const void* payload, void* filter);
    void broadcast(void* filter, int id, bool async, const void* payload, EventMaker make);
    // Queues the event to the receiver's thread; the bus owns it until then.
    void queueTo(const QPointer<QObject>& receiver, QEvent* event);
    // Delivers the event now, on this thread, keeping a handler's exception
    // from unwinding further.
    static void deliver(QObject* receiver, QEvent* event);

    QHash<int, std::vector<ReceiverEntry>> m_table;
    QHash<QThread*, Dispatcher*> m_dispatchers;
    mutable std::recursive_mutex m_lock;
};
