/*
 * Checks how guid-keyed objects enter and leave the one shared registry, and how a reader holds on
 * to an object while its owner takes it out. An object is known from setGuid until invalidate or
 * destruction; lockForRead gives a guard that is empty if nothing is found. Since the tests share
 * the registry, they work with fresh guids and local objects, so no entry carries over to the next
 * test. The last test compares the fixed ids with generated ones.
 */
#include "core/registrations/fixedids.h"
#include "core/safeobject.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Item : VSafeObject
{
    int value = 0;
};

// Exists only as a wrong type for the typed lookup.
struct OtherItem : VSafeObject
{
};

VSafeObjectRegistry& reg()
{
    return VSafeObjectRegistry::instance();
}

TEST(SafeObject, GuidFormIsBracedLowerCaseUuid)
{
    const QRegularExpression form(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    const QString a = VSafeObjectRegistry::createGuid();
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, VSafeObjectRegistry::createGuid());
}

TEST(SafeObject, NullGuidIsKnownButNeverAnObject)
{
    // contains alone is no proof that an object can be fetched: for this guid it says true while
    // find gives null.
    EXPECT_TRUE(reg().contains(kNullObjectGuid));
    EXPECT_EQ(reg().find(kNullObjectGuid), nullptr);
    EXPECT_FALSE(reg().lockForRead(kNullObjectGuid));
    EXPECT_FALSE(reg().isAlive(nullptr));
    EXPECT_FALSE(VSafeObject::isValid(nullptr));
}

TEST(SafeObject, RegisteredFromSetGuidUntilInvalidated)
{
    Item item;
    // Construction alone does not register an object; that happens with its guid.
    EXPECT_TRUE(item.guid().isEmpty());
    EXPECT_FALSE(reg().isAlive(&item));

    const QString g1 = VSafeObjectRegistry::createGuid();
    const QString g2 = VSafeObjectRegistry::createGuid();
    item.setGuid(g1);
    EXPECT_TRUE(reg().isAlive(&item));
    EXPECT_EQ(reg().find(g1), &item);
    EXPECT_EQ(reg().findAs<Item>(g1), &item);
    EXPECT_EQ(reg().findAs<OtherItem>(g1), nullptr);

    // A second guid moves the entry, so the old guid must no longer lead to the object.
    item.setGuid(g2);
    EXPECT_EQ(reg().find(g1), nullptr);
    EXPECT_FALSE(reg().contains(g1));
    EXPECT_EQ(reg().find(g2), &item);
    EXPECT_TRUE(VSafeObject::isValid(&item));

    item.invalidate();
    EXPECT_FALSE(reg().isAlive(&item));
    EXPECT_EQ(reg().find(g2), nullptr);
    EXPECT_FALSE(reg().lockForRead(g2));
    // The object keeps its guid after it has left the registry, so a guid that is set does not
    // mean the object is registered.
    EXPECT_EQ(item.guid(), g2);
}

TEST(SafeObject, DestructionUnregisters)
{
    const QString g = VSafeObjectRegistry::createGuid();
    const VSafeObject* address = nullptr;
    {
        Item item;
        item.setGuid(g);
        address = &item;
        EXPECT_TRUE(reg().isAlive(address));
    }
    // The object is gone by now, so the address may only be compared. isAlive has to answer
    // without reading through it.
    EXPECT_FALSE(reg().isAlive(address));
    EXPECT_FALSE(reg().contains(g));
}

// Two live objects given one guid (against the rule, but it happens with copied
// project data): the later one is found, and removing either one never leaves the
// registry pointing at a destroyed object nor unregisters the other.
TEST(SafeObject, DuplicateGuidRemovalTakesOutOnlyThatObject)
{
    const QString g = VSafeObjectRegistry::createGuid();
    // Both orders matter: removing the newer object must bring the older one back into view, and
    // removing the older must leave the newer one found.
    for (bool removeNewerFirst : {true, false}) {
        SCOPED_TRACE(removeNewerFirst);
        auto older = std::make_unique<Item>();
        auto newer = std::make_unique<Item>();
        older->setGuid(g);
        newer->setGuid(g);
        EXPECT_EQ(reg().find(g), newer.get());
        EXPECT_TRUE(reg().isAlive(older.get()));

        // References to the owners, so that the reset below destroys the chosen object itself.
        auto& first = removeNewerFirst ? newer : older;
        auto& second = removeNewerFirst ? older : newer;
        const VSafeObject* firstAddress = first.get();
        first.reset();
        EXPECT_FALSE(reg().isAlive(firstAddress));
        EXPECT_EQ(reg().find(g), second.get());
        EXPECT_TRUE(reg().isAlive(second.get()));
        {
            // The inner block ends the guard before the object it refers to is destroyed.
            VSafeObjectGuard guard = reg().lockForRead(g);
            EXPECT_EQ(guard.get(), second.get());
        }
        second.reset();
        EXPECT_EQ(reg().find(g), nullptr);
        EXPECT_FALSE(reg().contains(g));
    }
}

TEST(SafeObject, LockForReadOfUnknownGuidIsEmpty)
{
    EXPECT_FALSE(reg().lockForRead(VSafeObjectRegistry::createGuid()));
    EXPECT_FALSE(reg().lockForRead(QString()));
}

// The owner's invalidate waits for a reader's guard; the object reads as gone at
// once and is still whole when invalidate returns.
TEST(SafeObject, InvalidateWaitsForGuardHolders)
{
    Item item;
    item.value = 42;
    const QString g = VSafeObjectRegistry::createGuid();
    item.setGuid(g);

    VSafeObjectGuard guard = reg().lockForRead(g);
    ASSERT_EQ(guard.get(), &item);

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::thread owner([&] {
        started = true;
        item.invalidate();
        finished = true;
    });
    // started only says that the thread runs, not that invalidate has begun; the second loop waits
    // for that, by the object no longer counting as alive.
    while (!started)
        std::this_thread::yield();
    // Until the guard goes, invalidate cannot finish; once it has begun, the
    // object no longer counts as alive.
    while (reg().isAlive(&item))
        std::this_thread::yield();
    // This thread still holds the guard, so invalidate cannot have returned, however long the
    // thread has been running.
    EXPECT_FALSE(finished);
    EXPECT_EQ(static_cast<Item*>(guard.get())->value, 42);
    guard.reset();
    // Joining comes before the last checks, so that finished is set and the other thread no longer
    // touches the item.
    owner.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(item.value, 42);
    EXPECT_FALSE(reg().isAlive(&item));
}

TEST(FixedIds, NullIdIsTheTextNullAndFixedIdsMatchOnlyExactly)
{
    // The null id is a real text, distinct from an empty or null string, so isEmpty does not
    // detect it.
    EXPECT_EQ(QString("null"), kNullGuid);
    EXPECT_NE(QString(), kNullGuid);
    EXPECT_NE(kOutputProgramGuid.toLower(), kOutputProgramGuid);
    EXPECT_EQ(kOutputProgramGuid, QString("{C1725EC2-9017-4AB3-B5B6-5AFE73CF2DC0}"));
    // A generated guid is lower case, so it never equals an upper-case fixed id.
    const QString generated = VSafeObjectRegistry::createGuid();
    EXPECT_EQ(generated, generated.toLower());
    QStringList fixed{kOutputProgramGuid, kOutputLayerGuid, kPreeditProgramGuid,
                            kPreeditLayerGuid, kImageGroupGuid};
    // removeDuplicates returns how many entries it took out; 0 means that the five ids differ.
    EXPECT_EQ(fixed.removeDuplicates(), 0);
}

}  // namespace
