/*
 * Adds the steps of a data pack tree to the Seeker chain. The step methods append a closure
 * through then or filter and return the seeker; nothing is visited until forEach, all or first
 * runs the chain. The closures hold their arguments by value because they run later, possibly more
 * than once.
 */
#include "core/packseeker.h"

namespace {

void passDescendants(const VDataPack& item, const PackSeeker::Next& next)
{
    const QVector<VDataPack> list = item.children();
    for (const VDataPack& child : list) {
        next(child);
        // The call depth grows with the depth of the tree.
        passDescendants(child, next);
    }
}

}  // namespace

PackSeeker::PackSeeker(VDataPack root)
{
    // This first step ignores the null item that forEach feeds in and passes on the root instead;
    // the root stays captured, so a chain can be run again.
    then([root = std::move(root)](VDataPack, const Next& next) { next(root); });
}

PackSeeker& PackSeeker::children()
{
    return then([](VDataPack item, const Next& next) {
        const QVector<VDataPack> list = item.children();
        for (const VDataPack& child : list)
            next(child);
    });
}

PackSeeker& PackSeeker::descendants(bool includeSelf)
{
    return then([includeSelf](VDataPack item, const Next& next) {
        if (includeSelf)
            next(item);
        passDescendants(item, next);
    });
}

PackSeeker& PackSeeker::nameIs(const QString& name, bool keep)
{
    return filter(namePredicate(name), keep);
}

PackSeeker& PackSeeker::nameIn(const QStringList& names, bool keep)
{
    return filter(namesPredicate(names), keep);
}

PackSeeker& PackSeeker::attributeIs(const QString& key, const QVariant& value, bool keep)
{
    return filter([key, value](const VDataPack& item) { return item.attribute(key) == value; }, keep);
}

PackSeeker::Predicate PackSeeker::namePredicate(const QString& name)
{
    return [name](const VDataPack& item) { return item.name() == name; };
}

PackSeeker::Predicate PackSeeker::namesPredicate(const QStringList& names)
{
    return [names](const VDataPack& item) { return names.contains(item.name()); };
}
