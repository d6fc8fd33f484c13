// The object-model seeker on a small fake object model: a tree of named
// sub-objects and collections whose items can fail to come, with a record of
// every fetch and every release.
#include "officerunner/runner/comseeker.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

using Win32APIHelper::ComPointer;
using Win32APIHelper::VAutomationObject;
using Win32APIHelper::VComSeeker;

namespace {

// Shared by all fakes of a test, so the order of fetches across different objects can be read from
// one list.
struct Record
{
    QStringList fetches;  // "collection:index" or "parent.name"
    QStringList released;
};

// Answers "Item(int)" from its items and every other query from its children, looked up by the
// exact query text. It writes each fetch down before it knows the result, so fetches that find
// nothing are recorded too.
class FakeObject : public VAutomationObject, public std::enable_shared_from_this<FakeObject>
{
public:
    // The record is a plain pointer that is not owned, so it has to outlive the object; the
    // fixture holds it as a member.
    FakeObject(QString name, Record* record) : name(std::move(name)), record(record) {}

    std::shared_ptr<VAutomationObject> querySubObject(const QString& query, const QVariantList& arguments) override
    {
        if (query == QLatin1String("Item(int)")) {
            // Without an argument the index becomes 0, which is out of range and gives null.
            const int index = arguments.value(0).toInt();
            record->fetches << QStringLiteral("%1:%2").arg(name).arg(index);
            // operator[] creates a missing entry with 0, meaning no failures. The reference lets
            // the countdown last between fetches: a value of 3 gives three empty answers and the
            // item on the fourth.
            int& failures = emptyFetches[index];
            if (failures > 0) {
                --failures;
                return nullptr;
            }
            // Indexes run from 1, as in Office collections, so item 1 is items.at(0).
            if (index < 1 || index > items.size())
                return nullptr;
            return items.at(index - 1);
        }
        record->fetches << name + QLatin1Char('.') + query;
        lastArguments = arguments;
        return children.value(query);
    }

    // An unreadable Count comes back as an invalid QVariant, the same answer as for any unknown
    // property.
    QVariant property(const QString& key) override
    {
        if (key == QLatin1String("Count") && countReadable)
            return items.size();
        return {};
    }

    // Notes the release and keeps children and items, so a collection can go on handing out an
    // object whose handle was released.
    void clear() override { record->released << name; }

    // The name doubles as the query that finds the child, so for a call it must be the full
    // signature, such as "Open(QString,bool,bool)".
    std::shared_ptr<FakeObject> add(const QString& childName)
    {
        auto child = std::make_shared<FakeObject>(childName, record);
        children.insert(childName, child);
        return child;
    }

    QString name;
    Record* record;
    QHash<QString, std::shared_ptr<FakeObject>> children;
    QVector<std::shared_ptr<FakeObject>> items;
    QHash<int, int> emptyFetches;  // index -> how many fetches come back empty
    QVariantList lastArguments;
    bool countReadable = true;
};

class ComSeekerTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeObject> make(const QString& name) { return std::make_shared<FakeObject>(name, &record); }

    std::shared_ptr<FakeObject> collection(const QString& name, int count)
    {
        // Items are named from 1 to match their index: collection("sheet", 4) holds sheet1 to
        // sheet4.
        auto c = make(name);
        for (int i = 1; i <= count; ++i)
            c->items.append(make(QStringLiteral("%1%2").arg(name).arg(i)));
        return c;
    }

    static QStringList names(const QVector<ComPointer>& objects)
    {
        QStringList out;
        // The downcast is valid because every object in these tests is a FakeObject.
        for (const ComPointer& o : objects)
            out << static_cast<FakeObject*>(o.get())->name;
        return out;
    }

    // GoogleTest builds a new fixture for each test, so the record starts empty.
    Record record;
};

TEST_F(ComSeekerTest, SubObjectsLeadToTheObjectAndStopAtAMissingOne)
{
    auto app = make("app");
    auto docs = app->add("Documents");
    auto doc = docs->add("Open(QString,bool,bool)");
    ComPointer root(app);

    ComPointer found = VComSeeker(root)
                           .subObject("Documents")
                           .subObject("Open(QString,bool,bool)", {QStringLiteral("/tmp/a.docx"), true, true})
                           .first();
    EXPECT_EQ(found.get(), doc.get());
    EXPECT_EQ(docs->lastArguments, (QVariantList{QStringLiteral("/tmp/a.docx"), true, true}));

    // Forgets the fetches of the first walk, so that the comparison below sees just the second
    // one.
    record.fetches.clear();
    int reached = 0;
    VComSeeker(root).subObject("Missing").subObject("Documents").forEach([&](ComPointer) { ++reached; });
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(record.fetches, QStringList{"app.Missing"}) << "nothing after a missing sub-object runs";
}

TEST_F(ComSeekerTest, RootAloneAndEmptyRoot)
{
    auto app = make("app");
    EXPECT_EQ(VComSeeker(ComPointer(app)).first().get(), app.get());
    EXPECT_TRUE(VComSeeker(ComPointer()).first().isNull());
    EXPECT_TRUE(VComSeeker(ComPointer(app)).subObject("Nothing").first().isNull());
}

TEST_F(ComSeekerTest, ItemsComeInIndexOrderFromOneAndEmptyItemsAreSkipped)
{
    auto sheets = collection("sheet", 4);
    // items() asks once for each index. One failure is therefore enough to lose sheet2, and the
    // fetch list shows no second try.
    sheets->emptyFetches[2] = 1;
    QVector<ComPointer> seen;
    VComSeeker(ComPointer(sheets)).items().forEach([&](ComPointer o) { seen.append(o); });
    EXPECT_EQ(names(seen), (QStringList{"sheet1", "sheet3", "sheet4"}));
    EXPECT_EQ(record.fetches, (QStringList{"sheet:1", "sheet:2", "sheet:3", "sheet:4"}));
}

TEST_F(ComSeekerTest, AllItemsAsksAgainUntilTheItemComesThenPassesThemOnInOrder)
{
    auto pages = collection("page", 3);
    // Three empty answers mean four fetches for page 2; with one each for pages 1 and 3 that makes
    // the 6 recorded when the first item arrives.
    pages->emptyFetches[2] = 3;
    QStringList order;
    VComSeeker(ComPointer(pages)).allItems().forEach([&](ComPointer o) {
        // Every item was fetched before the first one is passed on.
        if (order.isEmpty())
            order << QString::number(record.fetches.size());
        order << static_cast<FakeObject*>(o.get())->name;
    });
    EXPECT_EQ(order, (QStringList{"6", "page1", "page2", "page3"}));
    EXPECT_EQ(record.fetches.count("page:2"), 4);
}

TEST_F(ComSeekerTest, AllItemsGivesUpOnAnItemThatNeverComes)
{
    auto pages = collection("page", 3);
    // Far more failures than the seeker will try, so the item does not come. The count below is
    // the first attempt plus itemRetries repeats, and page 3 is not asked for once page 2 is given
    // up.
    pages->emptyFetches[2] = 1000000;
    int reached = 0;
    VComSeeker(ComPointer(pages)).allItems().forEach([&](ComPointer) { ++reached; });
    EXPECT_EQ(reached, 0) << "a walk with a hole passes nothing on";
    EXPECT_EQ(record.fetches.count("page:2"), VComSeeker::itemRetries + 1);
    EXPECT_FALSE(record.fetches.contains("page:3"));
}

TEST_F(ComSeekerTest, EmptyOrUnreadableCollectionsRunNoLaterStep)
{
    struct Case
    {
        int count;
        bool readable;
    };
    // The second case has three items but a Count that cannot be read; both ways of walking must
    // treat it like an empty collection.
    for (const Case c : {Case{0, true}, Case{3, false}}) {
        auto empty = collection("c", c.count);
        empty->countReadable = c.readable;
        int reached = 0;
        VComSeeker(ComPointer(empty)).items().forEach([&](ComPointer) { ++reached; });
        VComSeeker(ComPointer(empty)).allItems().forEach([&](ComPointer) { ++reached; });
        EXPECT_EQ(reached, 0) << c.count << " readable " << c.readable;
    }
}

TEST_F(ComSeekerTest, FirstFetchesOnlyUpToTheFirstHit)
{
    auto slides = collection("slide", 5);
    // items.at(2) is slide3, as the names count from 1.
    auto notes = slides->items.at(2)->add("Notes");  // only slide 3 has notes
    ComPointer found = VComSeeker(ComPointer(slides)).items().subObject("Notes").first();
    EXPECT_EQ(found.get(), notes.get());
    // Each slide goes through the later steps before the next slide is fetched. The search can
    // therefore end at slide 3 without touching slides 4 and 5.
    EXPECT_EQ(record.fetches,
              (QStringList{"slide:1", "slide1.Notes", "slide:2", "slide2.Notes", "slide:3", "slide3.Notes"}));
}

TEST_F(ComSeekerTest, ASeekerRunsAgainWithItsOwnReceiver)
{
    auto rows = collection("row", 2);
    // The braces matter: with round brackets the line would declare a function with a parameter
    // called rows.
    VComSeeker seeker{ComPointer(rows)};
    // The step is added to the seeker itself, so the returned value can be dropped.
    seeker.items();
    int a = 0, b = 0;
    seeker.forEach([&](ComPointer) { ++a; });
    // Had the first receiver stayed behind as a step, this run would call it again and a would end
    // at 4.
    seeker.forEach([&](ComPointer) { ++b; });
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    EXPECT_FALSE(seeker.first().isNull());
}

TEST_F(ComSeekerTest, TheObjectIsReleasedOnceWithItsLastHolder)
{
    {
        ComPointer first(make("doc"));
        {
            // A copy shares the object, so the end of the inner block must not release it; the
            // single release comes when the outer handle goes.
            ComPointer second = first;
            EXPECT_TRUE(record.released.isEmpty());
        }
        EXPECT_TRUE(record.released.isEmpty());
    }
    EXPECT_EQ(record.released, QStringList{"doc"});
}

TEST_F(ComSeekerTest, ItemsPassedOnAndNotKeptAreReleasedBeforeTheNextFetch)
{
    auto c = collection("col", 3);
    // The collection keeps its items; only the handles' releases are counted.
    QStringList releasedWhenFetching;
    // Each call notes the releases so far. The handle of one item is gone before the next arrives,
    // hence "", "col1", "col1,col2"; the collection itself is missing from the list because the
    // walk still holds it.
    VComSeeker(ComPointer(c)).items().forEach([&](ComPointer) { releasedWhenFetching << record.released.join(","); });
    EXPECT_EQ(releasedWhenFetching, (QStringList{"", "col1", "col1,col2"}));
}

}  // namespace
