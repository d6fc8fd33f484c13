#pragma once
// Walking an office application's object model: the converters hold each
// object in a ComPointer (shared; the object gives up what it holds with its
// last holder) and reach further objects with a VComSeeker, a chain of steps
// on the core seeker template:
//
//   ComPointer page = VComSeeker(document).subObject("ActiveWindow").subObject("Pages").items().first();
//   VComSeeker(workbook).subObject("WorkSheets").items().forEach([](ComPointer sheet) { ... });
//
// The object model is abstract (VAutomationObject): a converter implements it
// over whatever reaches its application. A collection answers the property
// "Count" and the sub-object "Item(int)" with indexes 1 to Count.

#include "core/packseeker.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace Win32APIHelper {

class VAutomationObject
{
public:
    virtual ~VAutomationObject() = default;
    // The named sub-object (a property or a method returning an object), null
    // when the application does not deliver it.
    virtual std::shared_ptr<VAutomationObject> querySubObject(const QString& name, const QVariantList& arguments) = 0;
    // A property's value; invalid when it cannot be read.
    virtual QVariant property(const QString& name) = 0;
    // Gives up what the object holds in its application; called once, when the
    // last ComPointer on it goes.
    virtual void clear() = 0;
};

// A shared handle on one automation object, empty or not. Copies share the
// object; the holder count is atomic.
class ComPointer
{
public:
    ComPointer() = default;
    explicit ComPointer(std::shared_ptr<VAutomationObject> object);

    bool isNull() const { return !m_holder; }
    explicit operator bool() const { return !isNull(); }
    VAutomationObject* get() const { return m_holder ? m_holder->object.get() : nullptr; }
    VAutomationObject* operator->() const { return get(); }
    bool operator==(const ComPointer& other) const { return get() == other.get(); }

private:
    struct Holder
    {
        Holder() = default;
        Holder(const Holder&) = delete;  // one holder, one release
        Holder& operator=(const Holder&) = delete;
        ~Holder();
        std::shared_ptr<VAutomationObject> object;
    };
    std::shared_ptr<Holder> m_holder;
};

class VComSeeker : public Seeker<ComPointer, VComSeeker>
{
public:
    // How often allItems() asks again for an item that comes back empty
    // before it gives the walk up.
    static constexpr int itemRetries = 50;

    // The first step hands root on, whatever it receives.
    explicit VComSeeker(ComPointer root);

    // Appends a step of the caller's own: step(object, next).
    VComSeeker& addStep(Step step) { return then(std::move(step)); }
    // The named sub-object of the current object, when delivered. The
    // arguments are copied into the step.
    VComSeeker& subObject(const QString& name, QVariantList arguments = {});
    // Each item of the current collection, passed on as soon as it is
    // fetched; an item that is not delivered is skipped.
    VComSeeker& items();
    // Every item of the current collection fetched first, then passed on in
    // order. An item that comes back empty is asked for again, at most
    // itemRetries times; then the walk passes nothing on and is logged.
    VComSeeker& allItems();
};

// "Count" of a collection; 0 when it cannot be read.
int collectionCount(const ComPointer& collection);
// Item index (from 1) of a collection; empty when not delivered.
ComPointer collectionItem(const ComPointer& collection, int index);

}  // namespace Win32APIHelper
