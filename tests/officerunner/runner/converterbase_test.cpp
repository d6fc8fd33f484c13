// The converter base: finish actions newest first, the close message, the
// replies reaching the runner, the open message's argument taken apart, and
// the registry that picks a converter by document kind.
#include "officerunner/runner/officeconverterbase.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives VOfficeConverterBase through a recording reply sink and a minimal converter, with no
// server and no real conversion. Cases that look at replies make a RecordingRunner the converter's
// QObject parent; replySuccess and replyFailure find the sink through that parent, and the case
// compares the strings it gathered. Finish actions, the close message and request parsing are
// checked directly. The converter registry is shared by the whole process, so the last case takes
// its factory out again.
class RecordingRunner : public QObject, public VOfficeReplySink
{
public:
    bool sendReply(qint32 code, const QString& key, const QString& reason) override
    {
        // The two-argument arg() fills %2 and %3 in one pass, so a key that itself contains "%3"
        // is not overwritten by the reason.
        replies << QStringLiteral("%1|%2|%3").arg(code).arg(key, reason);
        return code == 0;
    }
    QStringList replies;
};

class TestConverter : public VOfficeConverterBase
{
public:
    // The base gets only path and target; the whole request is kept beside them so that the
    // registry case can check width and height too.
    TestConverter(const VOfficeOpenRequest& request, QObject* parent)
        : VOfficeConverterBase(request.path, request.target, parent), request(request)
    {
    }
    bool convert() override { return replySuccess(this, QString()); }
    VOfficeOpenRequest request;
};

TEST(ConverterBase, FinishRunsTheActionsNewestFirstOnceAndSkipsEmptyOnes)
{
    RecordingRunner runner;
    // Declared after the runner, so it is destroyed first and leaves the parent's child list;
    // otherwise the parent would delete an object on the stack.
    TestConverter converter({}, &runner);
    QStringList order;
    converter.addFinishAction([&] { order << "A"; });
    converter.addFinishAction({});
    converter.addFinishAction([&] { order << "B"; });
    converter.addFinishAction([&] { order << "C"; });
    EXPECT_FALSE(converter.finished);
    converter.finish();
    EXPECT_TRUE(converter.finished);
    EXPECT_EQ(order, (QStringList{"C", "B", "A"}));
    converter.finish();
    EXPECT_EQ(order.size(), 3) << "a second finish runs nothing";
}

TEST(ConverterBase, FinishWithoutActionsOnlySetsFinishedAndDeletingRunsNone)
{
    RecordingRunner runner;
    TestConverter bare({}, &runner);
    bare.finish();
    EXPECT_TRUE(bare.finished);

    bool ran = false;
    {
        TestConverter dropped({}, &runner);
        dropped.addFinishAction([&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

TEST(ConverterBase, CommandsAreIgnoredAndCloseEndsTheEventLoop)
{
    RecordingRunner runner;
    TestConverter converter({}, &runner);
    for (int type : {2, 3, 4, 6, 7})
        converter.command(type, QStringLiteral("k"), QVariant(3));
    EXPECT_TRUE(runner.replies.isEmpty());

    // A zero timer fires only once exec() runs, so close() ends a loop that is already running; a
    // quit before exec() would have no effect.
    QTimer::singleShot(0, [&] { converter.close(QStringLiteral("any key")); });
    QTimer guard;
    bool timedOut = false;
    // If close() does not end the loop, this does after 10 seconds with exit code 1, so the case
    // fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

TEST(ConverterBase, RepliesReachTheParentRunner)
{
    RecordingRunner runner;
    TestConverter converter({}, &runner);
    EXPECT_TRUE(replySuccess(&converter, QString()));
    // replyFailure takes the reason before the key, while sendReply takes the key first, hence
    // "1|k|" and then the reason.
    EXPECT_FALSE(replyFailure(&converter, QStringLiteral("打开文档失败"), QStringLiteral("k")));
    EXPECT_EQ(runner.replies, (QStringList{"0||", "1|k|打开文档失败"}));

    TestConverter orphan({}, nullptr);
    EXPECT_FALSE(replyFailure(&orphan, QStringLiteral("x"))) << "no runner: nothing to write to, no crash";
}

TEST(ConverterBase, OpenArgumentsAreTakenApartByKind)
{
    struct Case
    {
        int kind;
        QString argument;
        QString target;
        int width, height;
    };
    // Kinds 0 and 1 keep the argument whole; 2 and 3 split it at the commas. An empty part still
    // holds its place: "id,,720" gives width 0 and height 720, not width 720.
    const Case cases[] = {
        {0, "/cache/a,b", "/cache/a,b", 0, 0},          // a folder with a comma stays whole
        {1, "/cache/book.cache", "/cache/book.cache", 0, 0},
        {2, "/cache/show,1920,1080", "/cache/show", 1920, 1080},
        {2, "/cache/show", "/cache/show", 0, 0},        // too few parts
        {2, "/cache/show,wide,", "/cache/show", 0, 0},  // no numbers
        {3, "id,,720", "id", 0, 720},
    };
    for (const Case& c : cases) {
        const VOfficeOpenRequest r = VOfficeOpenRequest::parse(c.kind, "/doc", c.argument);
        EXPECT_EQ(r.target, c.target) << c.argument.toStdString();
        EXPECT_EQ(r.width, c.width) << c.argument.toStdString();
        EXPECT_EQ(r.height, c.height) << c.argument.toStdString();
        EXPECT_EQ(r.argument, c.argument);
        EXPECT_EQ(r.path, "/doc");
    }
}

TEST(ConverterBase, TheRegistryPicksTheConverterOfTheKindAndAnUnknownKindFails)
{
    const int kind = 4711;  // a kind no converter of the program uses
    const VOfficeConverterFactory earlier = VOfficeConverterRegistry::factory(kind);
    // Stops if the kind is taken, because the empty registration further down would wipe out that
    // factory.
    ASSERT_FALSE(earlier);
    RecordingRunner runner;

    // An unknown kind still yields an object, never null; its convert() sends the failure reply,
    // with an empty key. The runner, as parent, deletes it.
    VOfficeConverterBase* unknown = createConverter(kind, "/doc", "x,1,2", &runner);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->parent(), &runner);
    EXPECT_FALSE(unknown->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_TRUE(runner.replies.first().startsWith("1||"));

    VOfficeConverterRegistry::registerKind(kind, [](const VOfficeOpenRequest& r, QObject* parent) {
        return new TestConverter(r, parent);
    });
    auto* made = dynamic_cast<TestConverter*>(createConverter(kind, "/doc", "/folder,640,480", &runner));
    // Unregistered before the assertion, so a failed cast cannot leave the test factory behind for
    // later cases.
    VOfficeConverterRegistry::registerKind(kind, {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->path, "/doc");
    EXPECT_EQ(made->argument, "/folder");
    EXPECT_EQ(made->request.width, 640);
    EXPECT_EQ(made->request.height, 480);
    EXPECT_EQ(made->parent(), &runner);
}

}  // namespace
