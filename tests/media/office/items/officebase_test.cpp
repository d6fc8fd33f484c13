// The office item base: page stepping and its wrap-round, the page clamp,
// the cross-fade window, auto play (only while in use, never faster than
// 1000 ms, only on the host), opening a missing or relative document, saving
// with the extra bytes and making items from saved nodes.
#include "core/commandmanager.h"
#include "core/globalinitializer.h"
#include "media/mediainfo.h"
#include "media/office/excelmediaitem.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "tests/media/fakemediaengine.h"
#include "tests/media/office/items/officeitemsfixture.h"
#include "tests/recordinglink.h"

#include <QDir>
#include <QTemporaryDir>

using namespace OfficeTest;

namespace {

TEST(OfficeBase, PagesStepWithWrapRoundAndClampWithinTheDocument)
{
    struct Case
    {
        const char* what;
        int pages;
        int from;
        std::function<void(VOfficeMedia&)> act;
        int expected;
        QList<int> reported;  // the pages (from 1) the users are told
    };
    const Case cases[] = {
        {"next on the last page goes to the first", 3, 2, [](VOfficeMedia& d) { d.nextPage(); }, 0, {1}},
        {"previous on the first page goes to the last", 3, 0, [](VOfficeMedia& d) { d.previousPage(); }, 2, {3}},
        {"next in the middle", 3, 1, [](VOfficeMedia& d) { d.nextPage(); }, 2, {3}},
        {"previous in the middle", 3, 1, [](VOfficeMedia& d) { d.previousPage(); }, 0, {1}},
        {"a page past the end shows the last", 3, 0, [](VOfficeMedia& d) { d.setPage(3 + 5); }, 2, {3}},
        {"a page below the first shows the first", 3, 2, [](VOfficeMedia& d) { d.setPage(-4); }, 0, {1}},
        {"without pages next stays", 0, 0, [](VOfficeMedia& d) { d.nextPage(); }, 0, {}},
        {"without pages previous stays", 0, 0, [](VOfficeMedia& d) { d.previousPage(); }, 0, {}},
        {"without pages a page is the first", 0, 0, [](VOfficeMedia& d) { d.setPage(4); }, 0, {1}},
    };
    FakeMediaEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagedDocument document(c.pages);
        document.setPage(c.from);
        PageUser user;
        VEngineObject* core = document.acquireCore(&user);
        ASSERT_NE(core, nullptr);
        user.pages.clear();
        c.act(document);
        EXPECT_EQ(document.currentPage(), c.expected);
        // Every page operation starts the cross-fade, also without pages; the
        // users hear of the page (from 1) only when there are pages.
        EXPECT_GE(document.transitionElapsed(), 0);
        EXPECT_EQ(user.pages, c.reported);
        document.releaseCore(&user, core);
    }
}

TEST(OfficeBase, TheCrossFadeWindowLastsTwoSeconds)
{
    PagedDocument document(2);
    EXPECT_EQ(document.transitionElapsed(), -1) << "no window before a page operation";
    document.nextPage();
    const qint64 first = document.transitionElapsed();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, VOfficeMedia::kTransitionMs);
    EXPECT_TRUE(waitFor([&] { return document.transitionElapsed() == -1; }, 10000));
    // A page operation inside the window starts it again.
    document.nextPage();
    ASSERT_TRUE(waitFor([&] { return document.transitionElapsed() >= 300; }, 10000));
    document.previousPage();
    EXPECT_LT(document.transitionElapsed(), 300);
}

TEST(OfficeBase, AutoPlayRunsOnlyWhileTheDocumentIsInUseAndNeverFasterThanOneSecond)
{
    FakeMediaEngine engine;
    PagedDocument document(3);
    document.setAutoPlay(true, 0);
    EXPECT_FALSE(document.isAutoPlayRunning()) << "not in use: the first user starts it";

    PageUser user;
    QElapsedTimer inUse;
    inUse.start();
    VEngineObject* core = document.acquireCore(&user);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(document.shown, QList<bool>{true});
    EXPECT_TRUE(document.isAutoPlayRunning());
    // An interval of 0 (a saved node without one) turns pages once a second.
    ASSERT_TRUE(waitFor([&] { return document.currentPage() == 1; }, 10000));
    EXPECT_GE(inUse.elapsed(), 950);
    EXPECT_EQ(user.pages.value(0), 2);

    // A second user changes nothing; the last one gone stops the timer.
    PageUser second;
    EXPECT_EQ(document.acquireCore(&second), core);
    document.releaseCore(&second, core);
    EXPECT_TRUE(document.isAutoPlayRunning());
    document.releaseCore(&user, core);
    EXPECT_FALSE(document.isAutoPlayRunning());
    EXPECT_EQ(document.shown, (QList<bool>{true, false}));

    document.acquireCore(&user);
    EXPECT_TRUE(document.isAutoPlayRunning());
    document.setAutoPlay(false, 5000);
    EXPECT_FALSE(document.isAutoPlayRunning());
    EXPECT_EQ(document.autoPlayInterval(), 5000);
    document.releaseCore(&user, document.cores().value(0));
}

TEST(OfficeBase, TheAutoPlayStepTurnsPagesOnlyOnTheHost)
{
    PagedDocument document(3);
    const auto& step = officeMediaServices().runPrevNext;
    ASSERT_TRUE(step) << "the start-up wiring connects the page command";
    step(&document, false, true);
    EXPECT_EQ(document.currentPage(), 1) << "the host turns the page";

    RecordingLink driven{true};
    VCMD::VCommandManager::instance()->setLanLink(&driven);
    step(&document, false, true);
    EXPECT_EQ(document.currentPage(), 1) << "a machine driven by a master waits for the master's command";
    step(&document, true, false);
    EXPECT_EQ(document.currentPage(), 0) << "an operator's page turn still runs there";
    VCMD::VCommandManager::instance()->setLanLink(nullptr);
}

TEST(OfficeBase, AMissingDocumentFailsWithItsPath)
{
    PagedDocument document(1, QStringLiteral("/nowhere/report.docx"));
    EXPECT_EQ(document.name(), QStringLiteral("report.docx"));
    EXPECT_EQ(document.initState(), InitOpening);
    EXPECT_FALSE(document.openDocument());
    EXPECT_EQ(document.initState(), InitFailed);
    EXPECT_EQ(document.sourceState(), SourceMissing);
    EXPECT_EQ(document.info().excp, QString::fromUtf8("文件不存在:/nowhere/report.docx"));
    EXPECT_FALSE(document.isConverted());
    // The start-up probe leaves the state to the opening.
    document.initialize();
    EXPECT_EQ(document.initState(), InitFailed);
}

// A relative saved path belongs to the project folder; the process's working
// folder never stands in for it, even when it holds a file of that name.
TEST(OfficeBase, ARelativePathResolvesAgainstTheProjectFolderOnly)
{
    QTemporaryDir project, working;
    QDir().mkpath(project.filePath("_docs"));
    QDir().mkpath(working.filePath("_docs"));
    for (const QString& file : {project.filePath("_docs/a.docx"), working.filePath("_docs/a.docx")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("document");
    }
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));

    {
        PagedDocument unresolved(1, QStringLiteral("_docs/a.docx"));
        EXPECT_EQ(unresolved.path(), QStringLiteral("_docs/a.docx"));
        EXPECT_EQ(unresolved.name(), QStringLiteral("a.docx"));
        EXPECT_FALSE(unresolved.openDocument()) << "no project is open: the document counts as missing";
        EXPECT_EQ(unresolved.sourceState(), SourceMissing);
    }
    setProjectFolderProvider([&] { return project.path(); });
    {
        PagedDocument resolved(1, QStringLiteral("_docs/a.docx"));
        EXPECT_EQ(resolved.path(), QFileInfo(project.filePath("_docs/a.docx")).canonicalFilePath());
        EXPECT_TRUE(resolved.openDocument());
    }
    setProjectFolderProvider({});
    QDir::setCurrent(before);
}

TEST(OfficeBase, SavingWritesTheSettingsAndTheExtraBytes)
{
    PagedDocument document(2);
    document.setAutoPlay(true, 4000);
    document.extra = 0x01020304;
    VDataPack node;
    document.save(node);
    EXPECT_EQ(node.attribute("autoPlay").toBool(), true);
    EXPECT_EQ(node.attribute("timeInterval").toInt(), 4000);
    EXPECT_EQ(node.attribute("type").toInt(), 8192);
    EXPECT_EQ(QByteArray::fromBase64(node.attribute("excelStream").toString().toLatin1()),
              QByteArray::fromHex("01020304"));

    // The text document writes no extra bytes, and an empty attribute.
    VWordImageMediaItem word(VSafeObjectRegistry::createGuid(), "/nowhere/w.docx", false, 10000);
    VDataPack wordNode;
    word.save(wordNode);
    ASSERT_TRUE(wordNode.hasAttribute("excelStream"));
    EXPECT_EQ(wordNode.attribute("excelStream").toString(), QString());
}

TEST(OfficeBase, ItemsFromSavedNodes)
{
    // The three flags are registered with the office record and the node creator.
    const auto* registry = VGlobalInitializer::instance();
    for (int flag : {64, 8192, 0x8000}) {
        SCOPED_TRACE(flag);
        ASSERT_TRUE(registry->mediaInfoFactories.contains(flag));
        EXPECT_NE(dynamic_cast<st_OfficeMediaStru*>(registry->mediaInfoFactories.value(flag)().get()), nullptr);
        ASSERT_TRUE(registry->mediaItemCreators.contains(flag));
    }

    // A node without the auto-play keys: auto play off, an interval of 0.
    VDataPack bare;
    bare.setAttribute("resourceid", VSafeObjectRegistry::createGuid());
    bare.setAttribute("type", 8192);
    bare.setAttribute("path", "/nowhere/old.docx");
    std::unique_ptr<VMediaItemBase> item(registry->mediaItemCreators.value(8192)(bare));
    auto* word = dynamic_cast<VWordImageMediaItem*>(item.get());
    ASSERT_NE(word, nullptr);
    EXPECT_FALSE(word->autoPlay());
    EXPECT_EQ(word->autoPlayInterval(), 0);
    EXPECT_EQ(word->initState(), InitFailed) << "every item starts opening when it is made";
    EXPECT_EQ(word->mimeType(), QStringLiteral("vmedia/word"));
    EXPECT_EQ(word->kindColor(), QColor(242, 99, 90));

    // A saved presentation keeps its mode through its extra bytes.
    VPowerPointMediaItem live(VSafeObjectRegistry::createGuid(), "/nowhere/s.pptx", true, 3000);
    live.setImageMode(false);
    VDataPack saved;
    live.save(saved);
    std::unique_ptr<VMediaItemBase> again(createOfficeMediaItemFromNode(saved));
    auto* show = dynamic_cast<VPowerPointMediaItem*>(again.get());
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(show->isImageMode());
    EXPECT_TRUE(show->autoPlay());
    EXPECT_EQ(show->autoPlayInterval(), 3000);
    EXPECT_EQ(show->guid(), live.guid());

    // No extra bytes: the kind keeps the mode a new presentation has.
    saved.setAttribute("excelStream", QString());
    std::unique_ptr<VMediaItemBase> plain(createOfficeMediaItemFromNode(saved));
    auto* fresh = dynamic_cast<VPowerPointMediaItem*>(plain.get());
    ASSERT_NE(fresh, nullptr);
    VPowerPointMediaItem reference(VSafeObjectRegistry::createGuid(), "/nowhere/r.pptx", false, 10000);
    EXPECT_EQ(fresh->isImageMode(), reference.isImageMode());

    EXPECT_EQ(createOfficeMediaItem(VSafeObjectRegistry::createGuid(), 4, "/nowhere/p.png", false, 1000, {}), nullptr)
        << "no office kind for another flag";
}

}  // namespace
