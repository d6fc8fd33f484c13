#pragma once
// Searches written as a chain of steps: start at a root, walk to children or
// to all descendants, keep the items that match, and hand every item that
// survives the chain to a receiver, collect them, or take the first one.
//
//   PackSeeker(root).children().nameIs("Programs").descendants().nameIs("layer").all();
//
// Steps hand items on one at a time; the receiver sees them in the order of
// nested loops, the first step varying slowest.

#include "core/datapack.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

// The chain machinery over an item type T, for the class Derived that adds
// the steps of its own kind of tree. Derived may provide a static nullItem()
// (the "nothing found" value of first()); the default is T{}.
template <typename T, typename Derived>
class Seeker
{
public:
    using Next = std::function<void(T)>;
    using Step = std::function<void(T, const Next&)>;

    struct FilterNode
    {
        Step step;  // calls next once for every item it passes on, in order
        Next next;  // the following node's entry, or the receiver while running
    };

    // Thrown by first() to end a walk at the first arriving item.
    struct BreakHere
    {
    };

    static T nullItem() { return T{}; }

    // Appends a step of the caller's own.
    Derived& then(Step step)
    {
        auto node = std::make_shared<FilterNode>();
        node->step = std::move(step);
        tail->next = [node](T item) { node->step(std::move(item), node->next); };
        tail = node;
        return self();
    }

    // Passes an item on when predicate(item) == keep.
    Derived& filter(std::function<bool(const T&)> predicate, bool keep = true)
    {
        return then([predicate = std::move(predicate), keep](T item, const Next& next) {
            if (predicate(item) == keep)
                next(std::move(item));
        });
    }

    // Runs the chain once, handing every item that comes through to receiver.
    void forEach(Next receiver)
    {
        tail->next = std::move(receiver);
        if (head->next)
            head->next(Derived::nullItem());
    }

    QVector<T> all()
    {
        QVector<T> items;
        forEach([&items](T item) { items.append(std::move(item)); });
        return items;
    }

    // The first item that comes through (nullItem() when none does); the walk
    // stops there.
    T first()
    {
        T found = Derived::nullItem();
        try {
            forEach([&found](T item) {
                found = std::move(item);
                throw BreakHere{};
            });
        } catch (const BreakHere&) {
        }
        return found;
    }

protected:
    Seeker() : head(std::make_shared<FilterNode>()), tail(head) {}

    Derived& self() { return static_cast<Derived&>(*this); }

    std::shared_ptr<FilterNode> head;  // no step; its next starts the chain
    std::shared_ptr<FilterNode> tail;
};

class PackSeeker : public Seeker<VDataPack, PackSeeker>
{
public:
    using Predicate = std::function<bool(const VDataPack&)>;

    explicit PackSeeker(VDataPack root);

    static VDataPack nullItem() { return VDataPack(nullptr); }

    // Each child of the item, in order (the list is copied before the walk).
    PackSeeker& children();
    // The item itself when includeSelf, then every node below it, depth
    // first, each node before its own children.
    PackSeeker& descendants(bool includeSelf = false);
    PackSeeker& nameIs(const QString& name, bool keep = true);
    PackSeeker& nameIn(const QStringList& names, bool keep = true);
    // Attribute key (invalid when absent) equals value.
    PackSeeker& attributeIs(const QString& key, const QVariant& value, bool keep = true);

    static Predicate namePredicate(const QString& name);
    static Predicate namesPredicate(const QStringList& names);
};
