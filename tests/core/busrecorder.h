#pragma once
// Records what the real message bus delivers to one receiver in the test's main
// thread. Queued posts arrive only while events are processed: call drain().

#include "core/msgengine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <initializer_list>

class BusRecorder : public QObject
{
public:
    struct Post
    {
        int id;
        Any value;
        QByteArray text;
    };

    explicit BusRecorder(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    void drain()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QList<int> ids() const
    {
        QList<int> out;
        for (const Post& p : posts)
            out << p.id;
        return out;
    }

    QList<Post> posts;

protected:
    void customEvent(QEvent* event) override
    {
        Post p{int(event->type()), Any(), QByteArray()};
        if (auto* a = dynamic_cast<VAnyDataEvent*>(event))
            p.value = a->value();
        else if (auto* s = dynamic_cast<VStringDataEvent*>(event))
            p.text = QByteArray::fromStdString(s->text());
        posts.append(p);
    }
};
