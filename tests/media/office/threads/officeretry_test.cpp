// What a failed conversion does next: a runner that could not be started
// (on a busy machine it may just have been late) is asked for once more by
// the item itself, and only once; the library's retry opens a failed
// document again and clears its failure when it converts.
#include "core/safeobject.h"
#include "media/office/excelmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "tests/media/fakemediaengine.h"
#include "tests/media/office/threads/officethreadsfixture.h"

namespace {

using OfficeTest::waitFor;
using namespace OfficeThreadsTest;

bool settled(const VOfficeMedia& item)
{
    return item.initState() == InitReady || item.initState() == InitFailed;
}

TEST(OfficeItemRetry, ARunnerThatDidNotStartIsAskedForOnceMoreByTheItem)
{
    struct Case {
        const char* mode;  // the stand-in runner's
        int state;
        QString error;
        int starts;
    } cases[] = {
        {"failfirst", InitReady, QString(), 2},
        {"badtoken", InitFailed, VOfficeServer::StartFailedText, 2},
        {"", InitReady, QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        StandInServer stand(c.mode);
        Witness witness;
        {
            VWordImageMediaItem word(VSafeObjectRegistry::createGuid(), stand.document("pages-letter.docx"), false,
                                     10000);
            word.setOfficeServer(stand.server.get());
            word.addObserver(&witness);
            word.openDocument();
            ASSERT_TRUE(waitFor([&] { return settled(word); }, 60000));
            EXPECT_EQ(word.initState(), c.state);
            if (c.state == InitFailed)
                EXPECT_EQ(word.info().excp, c.error);
            EXPECT_TRUE(waitFor([&] { return stand.recorded(QStringLiteral("args")) == c.starts; }));
            word.removeObserver(&witness);
        }
        // Every runner has gone with the item: none was started after.
        ASSERT_TRUE(waitFor([&] { return stand.server->freePlaceCount() == 4; }));
        EXPECT_EQ(stand.recorded(QStringLiteral("args")), c.starts) << "asked once more, and no more";
        // The observer heard no failure before the last answer.
        EXPECT_EQ(witness.heard().count(QStringLiteral("state 4")), c.state == InitFailed ? 1 : 0);
        EXPECT_EQ(witness.offMainThread(), 0);
    }
}

// The library's retry: a document whose runner never started (twice) opens
// again once the runner works; a workbook that came back after it was
// missing opens too. Each retry starts from the opening state.
TEST(OfficeItemRetry, RetryOpensAFailedDocumentAgain)
{
    FakeMediaEngine engine;
    StandInServer stand("badtoken");
    VWordImageMediaItem word(VSafeObjectRegistry::createGuid(), stand.document("pages-retry.docx"), false, 10000);
    word.setOfficeServer(stand.server.get());
    word.openDocument();
    ASSERT_TRUE(waitFor([&] { return settled(word); }, 60000));
    ASSERT_EQ(word.initState(), InitFailed);
    ASSERT_EQ(word.info().excp, VOfficeServer::StartFailedText);

    qunsetenv("OST_FAKE_RUNNER");  // the next runner starts as it should
    Witness witness;
    word.addObserver(&witness);
    word.retry();
    EXPECT_EQ(word.initState(), InitOpening);
    ASSERT_TRUE(waitFor([&] { return settled(word); }, 60000));
    EXPECT_EQ(word.initState(), InitReady) << word.info().excp.toStdString();
    EXPECT_EQ(word.pageCount(), 3);
    EXPECT_EQ(witness.heard().mid(0, 2), (QStringList{QStringLiteral("state 2"), QStringLiteral("state 3")}));
    word.removeObserver(&witness);

    const QString missing = stand.dir.filePath(QStringLiteral("sheets-later.xlsx"));
    VExcelMediaItem sheets(VSafeObjectRegistry::createGuid(), missing, false, 10000);
    sheets.setOfficeServer(stand.server.get());
    sheets.openDocument();
    ASSERT_EQ(sheets.initState(), InitFailed);
    EXPECT_EQ(sheets.sourceState(), SourceMissing);
    stand.document(QStringLiteral("sheets-later.xlsx"));
    sheets.retry();
    ASSERT_TRUE(waitFor([&] { return settled(sheets); }, 60000));
    EXPECT_EQ(sheets.initState(), InitReady) << sheets.info().excp.toStdString();
    EXPECT_EQ(sheets.sourceState(), SourcePresent);
    EXPECT_EQ(sheets.pageCount(), 2);
}

}  // namespace
