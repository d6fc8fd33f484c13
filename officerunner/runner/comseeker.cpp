/*
 * Wraps automation objects in shared handles and builds the steps that lead from one object to the
 * next. A step passes a result on by calling next, so an object that is not delivered ends its
 * branch without an error. Collections are walked by index from 1, either item by item or fetched
 * whole first.
 */
#include "officerunner/runner/comseeker.h"

#include "officerunner/runner/runnerlog.h"

#include <QVector>

namespace Win32APIHelper {

ComPointer::ComPointer(std::shared_ptr<VAutomationObject> object)
{
    if (!object)
        return;
    // Wrap an object once and copy the handle: two handles built separately from the same object
    // have two holders, and each would clear it.
    m_holder = std::make_shared<Holder>();
    m_holder->object = std::move(object);
}

ComPointer::Holder::~Holder()
{
    if (object)
        object->clear();
}

int collectionCount(const ComPointer& collection)
{
    if (!collection)
        return 0;
    bool ok = false;
    const int count = collection->property(QStringLiteral("Count")).toInt(&ok);
    return ok ? count : 0;
}

ComPointer collectionItem(const ComPointer& collection, int index)
{
    if (!collection)
        return {};
    return ComPointer(collection->querySubObject(QStringLiteral("Item(int)"), {index}));
}

VComSeeker::VComSeeker(ComPointer root)
{
    then([root = std::move(root)](ComPointer, const Next& next) {
        // An empty root ends the walk: first() then answers the empty handle.
        if (root)
            next(root);
    });
}

VComSeeker& VComSeeker::subObject(const QString& name, QVariantList arguments)
{
    return then([name, arguments = std::move(arguments)](ComPointer object, const Next& next) {
        if (!object)
            return;
        ComPointer sub(object->querySubObject(name, arguments));
        if (sub)
            next(std::move(sub));
    });
}

VComSeeker& VComSeeker::items()
{
    return then([](ComPointer collection, const Next& next) {
        const int count = collectionCount(collection);
        for (int i = 1; i <= count; ++i) {
            ComPointer item = collectionItem(collection, i);
            if (item)
                next(std::move(item));
        }
    });
}

VComSeeker& VComSeeker::allItems()
{
    return then([](ComPointer collection, const Next& next) {
        const int count = collectionCount(collection);
        if (count <= 0)
            return;
        QVector<ComPointer> fetched(count);
        for (int i = 1; i <= count; ++i) {
            ComPointer item = collectionItem(collection, i);
            // The first request plus 50 retries make at most 51 requests per item, with no pause
            // between them.
            for (int retry = 0; !item && retry < itemRetries; ++retry)
                item = collectionItem(collection, i);
            if (!item) {
                writeRunnerLog(QStringLiteral("集合的第%1项(共%2项)取不到，放弃遍历").arg(i).arg(count));
                // Nothing has been passed on yet, so later steps see the whole collection or none
                // of it.
                return;
            }
            // Indexes start at 1, slots at 0: item 3 goes to fetched[2].
            fetched[i - 1] = std::move(item);
        }
        for (ComPointer& item : fetched)
            next(item);
    });
}

}  // namespace Win32APIHelper
