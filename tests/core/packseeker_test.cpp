/*
 * Checks the chained tree search of PackSeeker, mostly against one small fixed tree. A chain
 * starts at a root, gains steps such as children, descendants and filters, and does its work only
 * when all, first or forEach is called. Items then pass through the steps one at a time, which is
 * why a search can stop early and why a receiver can change the tree in the middle of a walk.
 * Results are compared by name where order matters and by node where identity matters.
 */
#include "core/packseeker.h"

#include <gtest/gtest.h>

namespace {

// The children are appended in list order, so nested calls read like the tree they build.
VDataPack node(const QString& name, std::initializer_list<VDataPack> children = {})
{
    VDataPack p;
    p.setName(name);
    for (const VDataPack& c : children)
        p.appendChild(c);
    return p;
}

// Order and duplicates are kept, so a wrong walk order or a node that arrives twice shows in the
// comparison.
QStringList namesOf(const QVector<VDataPack>& list)
{
    QStringList names;
    for (const VDataPack& p : list)
        names << p.name();
    return names;
}

// root
//   P (k=5)
//     P1
//       G1
//     P2 (k=5)
//   Q
//   P (k="5")
VDataPack makeTree()
{
    VDataPack p = node("P", {node("P1", {node("G1")}), node("P2")});
    p.setAttribute("k", 5);
    // childAt gives a handle to the node inside p, so the attribute lands in the tree itself.
    p.childAt(1).setAttribute("k", 5);
    VDataPack lastP = node("P");
    // A text that does not equal 5: this P has the key but falls on the "differs" side, while Q
    // has no key at all.
    lastP.setAttribute("k", "x");
    return node("root", {p, node("Q"), lastP});
}

TEST(PackSeeker, ChainsGiveTheirItemsInNestedLoopOrder)
{
    const VDataPack root = makeTree();
    struct Case
    {
        const char* what;
        // The chain is built and run inside the closure, so each row starts from a fresh seeker.
        std::function<QVector<VDataPack>()> run;
        QStringList expected;
    };
    // Rows worth knowing when the steps change: a missing key counts as different from 5, so Q
    // passes the negated filter, while an invalid value matches only nodes without the key.
    // Chained descendants do not remove duplicates: G1 is reached once below P and once below P1,
    // so it comes twice.
    const Case cases[] = {
        {"no step: the root once", [&] { return PackSeeker(root).all(); }, {"root"}},
        {"children", [&] { return PackSeeker(root).children().all(); }, {"P", "Q", "P"}},
        {"children of a leaf", [&] { return PackSeeker(root.childAt(1)).children().all(); }, {}},
        {"name filter keeps order", [&] { return PackSeeker(root).children().nameIs("P").all(); }, {"P", "P"}},
        {"name filter dropping", [&] { return PackSeeker(root).children().nameIs("P", false).all(); }, {"Q"}},
        {"name is case-sensitive", [&] { return PackSeeker(root).children().nameIs("p").all(); }, {}},
        {"names in list", [&] { return PackSeeker(root).descendants().nameIn({"Q", "G1"}).all(); }, {"G1", "Q"}},
        {"names not in list",
         [&] { return PackSeeker(root).descendants().nameIn({"P", "P1", "P2"}, false).all(); }, {"G1", "Q"}},
        {"descendants, depth first",
         [&] { return PackSeeker(root).descendants().all(); }, {"P", "P1", "G1", "P2", "Q", "P"}},
        {"descendants with self",
         [&] { return PackSeeker(root).descendants(true).all(); }, {"root", "P", "P1", "G1", "P2", "Q", "P"}},
        {"grandchildren grouped by parent",
         [&] { return PackSeeker(root).children().children().all(); }, {"P1", "P2"}},
        {"attribute equals", [&] { return PackSeeker(root).descendants().attributeIs("k", 5).all(); }, {"P", "P2"}},
        {"attribute differs",
         [&] { return PackSeeker(root).children().attributeIs("k", 5, false).all(); }, {"Q", "P"}},
        {"invalid value passes nodes without the key",
         [&] { return PackSeeker(root).children().attributeIs("k", QVariant()).all(); }, {"Q"}},
        {"a node reached on two paths arrives twice",
         [&] { return PackSeeker(root).descendants().descendants().nameIs("G1").all(); }, {"G1", "G1"}},
        {"own step",
         [&] {
             // A custom step decides how often an item goes on: no call of next drops it, two
             // calls double it. Both P nodes are doubled as well, but the name filter after this
             // step drops them.
             return PackSeeker(root)
                 .children()
                 .then([](VDataPack item, const PackSeeker::Next& next) {
                     next(item);
                     next(item);
                 })
                 .nameIs("Q")
                 .all();
         },
         {"Q", "Q"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(c.run()), c.expected) << c.what;
}

TEST(PackSeeker, ItemsAreTheTreesOwnNodes)
{
    const VDataPack root = makeTree();
    const QVector<VDataPack> found = PackSeeker(root).children().nameIs("P").all();
    // Must stop the test on a mismatch, because the lines below index into the list.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].node(), root.childAt(0).node());
    EXPECT_EQ(found[1].node(), root.childAt(2).node());
}

TEST(PackSeeker, FirstStopsAtTheFirstItem)
{
    const VDataPack root = makeTree();
    int visited = 0;
    const VDataPack found = PackSeeker(root)
                                .descendants()
                                .filter([&](const VDataPack&) {
                                    // The counter sits before the name filter, so it counts the
                                    // nodes the walk hands out, not the matches. A walk that first
                                    // collected all descendants would count 6.
                                    ++visited;
                                    return true;
                                })
                                .nameIs("P1")
                                .first();
    EXPECT_EQ(found.node(), root.childAt(0).childAt(0).node());
    EXPECT_EQ(visited, 2);  // P, then P1; nothing after

    EXPECT_EQ(PackSeeker(root).children().nameIs("P").first().node(), root.childAt(0).node());
    // Q has no children; a search without a result gives an invalid pack.
    const VDataPack none = PackSeeker(root.childAt(1)).children().first();
    EXPECT_FALSE(none.isValid());
}

TEST(PackSeeker, ForEachHandsTheRootOnceAndCanRunAgain)
{
    const VDataPack root = makeTree();
    PackSeeker seeker(root);
    int calls = 0;
    seeker.forEach([&](VDataPack item) {
        ++calls;
        EXPECT_EQ(item.node(), root.node());
    });
    EXPECT_EQ(calls, 1);
    // The step is added to the same seeker, which the earlier run has not used up; the three items
    // are P, Q and P.
    seeker.children();
    EXPECT_EQ(seeker.all().size(), 3);
}

TEST(PackSeeker, ReceiverThatChangesChildrenDoesNotDisturbTheWalk)
{
    VDataPack root = node("root", {node("a"), node("b")});
    QStringList seen;
    PackSeeker(root).children().forEach([&](VDataPack item) {
        seen << item.name();
        // Each call adds a node to the list being walked. The walk goes over a copy taken
        // beforehand, so it ends after a and b; without the copy it would meet its own additions.
        // The tree ends with 2 + 2 = 4 children.
        root.appendChild(node("added"));
    });
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_EQ(root.childCount(), 4);

    VDataPack other = node("root", {node("p", {node("x")}), node("q")});
    seen.clear();
    PackSeeker(other).descendants().forEach([&](VDataPack item) {
        seen << item.name();
        item.clearChildren();
    });
    // p's own list is copied only when its turn comes, after the receiver
    // emptied it: x is not walked.
    EXPECT_EQ(seen, (QStringList{"p", "q"}));
}

TEST(PackSeeker, PredicatesAreUsableOnTheirOwn)
{
    const auto byName = PackSeeker::namePredicate("a");
    QStringList names{"a", "b"};
    const auto byNames = PackSeeker::namesPredicate(names);
    names.clear();  // the predicate holds its own copy
    EXPECT_TRUE(byName(node("a")));
    EXPECT_FALSE(byName(node("A")));
    EXPECT_TRUE(byNames(node("b")));
    EXPECT_FALSE(byNames(node("c")));
}

}  // namespace
