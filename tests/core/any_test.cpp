/*
 * Checks a type-erased value holder: reading an empty one throws, a read must name the exact
 * stored type, and copies of a holder share one object.
 */
#include "core/any.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

struct Base { virtual ~Base() = default; };
struct Derived : Base {};

// Counts its live instances in an int that must outlive them; copies count too, so temporaries
// passed into the holder balance out.
struct Tracked
{
    explicit Tracked(int* alive) : alive(alive) { ++*alive; }
    Tracked(const Tracked& o) : alive(o.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    int* alive;
};

TEST(Any, EmptyReadThrows)
{
    Any a;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_THROW(a.cast<int>(), Any::bad_cast_exception);
}

TEST(Any, ReadsOnlyTheExactType)
{
    Any a(5);
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a.cast<int>(), 5);
    EXPECT_EQ(a.type(), typeid(int));
    EXPECT_THROW(a.cast<long long>(), Any::bad_cast_exception);
    EXPECT_THROW(a.cast<unsigned int>(), Any::bad_cast_exception);

    Derived d;
    Any p(&d);
    EXPECT_EQ(p.cast<Derived*>(), &d);
    EXPECT_THROW(p.cast<Base*>(), Any::bad_cast_exception);

    Any s(QString("text"));
    EXPECT_EQ(s.cast<QString>(), "text");
}

TEST(Any, CopiesShareOneValueReleasedWithTheLastHandle)
{
    int alive = 0;
    {
        Any a{Tracked(&alive)};
        EXPECT_EQ(alive, 1);
        Any b = a;
        EXPECT_EQ(&a.cast<Tracked>(), &b.cast<Tracked>());
        EXPECT_EQ(alive, 1);
        // b still holds the value, so dropping a's share must not destroy it.
        a = Any();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
