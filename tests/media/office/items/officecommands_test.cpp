// The office page and settings commands run here and replayed from the pack
// a peer receives, the page turns of the library and the main window's menu
// as the program's start-up connects them, and the program's office file item.
#include "commands/officecommands.h"
#include "core/commandmanager.h"
#include "media/office/excelmediaitem.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "model/programmanager.h"
#include "model/programofficeitem.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/mainwindow.h"
#include "shell/shellinstall.h"
#include "tests/media/fakemediaengine.h"
#include "tests/media/office/items/officeitemsfixture.h"
#include "tests/recordinglink.h"

#include <QAbstractButton>

using namespace OfficeTest;
using namespace CmdImpl;

namespace {

// Runs the command's pack as a LAN peer receives it, aimed at target.
void replayOn(const VCMD::CommandPtr& command, const QString& target)
{
    // The retargeting is done on a clone, because callers keep their command and take its
    // arguments again for later packs.
    VDataPack pack = command->arguments().clone();
    // Argument 0 holds the guid of the document. Swapping it lets one process play both machines:
    // one item is the sender's, another the receiver's.
    pack.setAttribute(PackArgs::key(0), target);
    // Only the type id and the pack go in, as for a command from the network, so a setting that is
    // not written to the pack cannot reach the target.
    VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(), pack);
}

// Puts a recording link into the command manager for the length of each test, so that a test can
// read which command types were sent to the peers.
class OfficeCommands : public ::testing::Test
{
protected:
    void SetUp() override { VCMD::VCommandManager::instance()->setLanLink(&m_link); }
    // The manager is a singleton and outlives the fixture, while m_link dies with it, so the
    // pointer has to be taken out here.
    void TearDown() override { VCMD::VCommandManager::instance()->setLanLink(nullptr); }
    RecordingLink m_link;
};

TEST_F(OfficeCommands, PageTurnsRunHereTravelToPeersAndReplayOnTheNamedDocument)
{
    // Four pages each, so the indexes run from 0 to 3. The replay tells the two documents apart by
    // their guids.
    PagedDocument here(4), there(4);
    struct Step
    {
        const char* what;
        std::function<VCMD::CommandPtr(VOfficeMedia*)> make;
        int from;
        int expected;
    };
    // Pages count from 0, and the flag true means previous. Previous from 0 wraps to 3, next from
    // 3 wraps to 0, and page 40 is clamped to 3. In each step the expected page differs from the
    // starting one, so a document that was not turned is noticed.
    const Step steps[] = {
        {"previous on the first page", [](VOfficeMedia* d) { return std::make_shared<Media::OfficePrevNext>(d, true); },
         0, 3},
        {"next on the last page", [](VOfficeMedia* d) { return std::make_shared<Media::OfficePrevNext>(d, false); }, 3,
         0},
        {"to page 2", [](VOfficeMedia* d) { return std::make_shared<Media::OfficeChanagePage>(d, 2); }, 0, 2},
        {"to a page past the end", [](VOfficeMedia* d) { return std::make_shared<Media::OfficeChanagePage>(d, 40); },
         0, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        here.setPage(step.from);
        there.setPage(step.from);
        // The link lives through the whole loop; without clearing it, types() would still hold the
        // commands of earlier steps.
        m_link.clear();
        const VCMD::CommandPtr command = step.make(&here);
        VCMD::runCommand(command);
        EXPECT_EQ(here.currentPage(), step.expected);
        EXPECT_EQ(m_link.types(), QList<int>{command->typeId()}) << "the peers are sent the command";

        // The local run has moved this document. Back at its starting page, it shows whether the
        // replay wrongly turns the sender's document too.
        here.setPage(step.from);
        replayOn(step.make(&here), there.guid());
        EXPECT_EQ(there.currentPage(), step.expected) << "the pack names the document";
        EXPECT_EQ(here.currentPage(), step.from);
        replayOn(step.make(&here), QStringLiteral("{no-such-document}"));
        EXPECT_EQ(here.currentPage(), step.from) << "a pack naming no document changes nothing";
    }
    // A malformed pack builds nothing.
    VDataPack bad;
    bad.setAttribute(PackArgs::key(0), there.guid());
    bad.setAttribute(PackArgs::key(1), QStringLiteral("next"));
    // Page 1 has a neighbour on both sides, so a turn in either direction, to 0 or to 2, would
    // fail the check.
    there.setPage(1);
    VCMD::VCommandManager::instance()->onPeerCommand(Media::OfficePrevNext::Type, bad);
    EXPECT_EQ(there.currentPage(), 1);
}

TEST_F(OfficeCommands, SettingsRunHereAndReplayOnTheNamedDocument)
{
    FakeMediaEngine engine;
    // Both items have the same path and differ only in their guid, so the replay has to find its
    // target by guid.
    VWordImageMediaItem word(VSafeObjectRegistry::createGuid(), "/nowhere/w.docx", false, 10000);
    VWordImageMediaItem wordThere(VSafeObjectRegistry::createGuid(), "/nowhere/w.docx", false, 10000);
    const auto wordSetting = std::make_shared<Media::WordSetting>(&word, true, 7000);
    VCMD::runCommand(wordSetting);
    EXPECT_TRUE(word.autoPlay());
    EXPECT_EQ(word.autoPlayInterval(), 7000);
    replayOn(wordSetting, wordThere.guid());
    EXPECT_TRUE(wordThere.autoPlay());
    EXPECT_EQ(wordThere.autoPlayInterval(), 7000);

    VPowerPointMediaItem show(VSafeObjectRegistry::createGuid(), "/nowhere/s.pptx", false, 10000);
    VPowerPointMediaItem showThere(VSafeObjectRegistry::createGuid(), "/nowhere/s.pptx", false, 10000);
    // The expected mode is the opposite of whatever a new presentation starts with, so the test
    // holds for either default.
    const bool mode = show.isImageMode();
    const auto pptSetting = std::make_shared<Media::PptSetting>(&show, true, 3000, !mode);
    VCMD::runCommand(pptSetting);
    EXPECT_TRUE(show.autoPlay());
    EXPECT_EQ(show.autoPlayInterval(), 3000);
    EXPECT_EQ(show.isImageMode(), !mode);
    replayOn(pptSetting, showThere.guid());
    EXPECT_EQ(showThere.isImageMode(), !mode);
    EXPECT_EQ(showThere.autoPlayInterval(), 3000);

    VExcelMediaItem book(VSafeObjectRegistry::createGuid(), "/nowhere/b.xlsx", false, 10000);
    VExcelMediaItem bookThere(VSafeObjectRegistry::createGuid(), "/nowhere/b.xlsx", false, 10000);
    st_ExcelClipStru clip;
    // Four different margins, so that two swapped sides would fail the comparison.
    clip.margins = QMargins(10, 20, 30, 40);
    clip.pageType = 2;
    clip.pageSize = QSize(800, 600);
    clip.hCenter = false;
    clip.downThenAcross = true;
    const auto excelSetting = std::make_shared<Media::ExcelSetting>(&book, true, 2000, clip);
    VCMD::runCommand(excelSetting);
    EXPECT_EQ(book.clipSettings(), clip);
    EXPECT_EQ(book.autoPlayInterval(), 2000);
    replayOn(excelSetting, bookThere.guid());
    EXPECT_EQ(bookThere.clipSettings(), clip) << "the clip settings travel in the pack";
    EXPECT_TRUE(bookThere.autoPlay());

    // Packs with values no dialog makes are refused.
    VDataPack negative = wordSetting->arguments().clone();
    negative.setAttribute(PackArgs::key(0), wordThere.guid());
    // Argument 2 is the interval. The other arguments stay valid, so the refusal can only come
    // from the -5, and the 7000 of the earlier replay must remain.
    negative.setAttribute(PackArgs::key(2), -5);
    VCMD::VCommandManager::instance()->onPeerCommand(Media::WordSetting::Type, negative);
    EXPECT_EQ(wordThere.autoPlayInterval(), 7000);
    VDataPack badMode = pptSetting->arguments().clone();
    badMode.setAttribute(PackArgs::key(0), showThere.guid());
    badMode.setAttribute(PackArgs::key(3), 5);
    // A valid new interval travels with the bad mode. If the settings were applied one by one
    // before the mode was checked, the interval would read 9000 instead of 3000.
    badMode.setAttribute(PackArgs::key(2), 9000);
    VCMD::VCommandManager::instance()->onPeerCommand(Media::PptSetting::Type, badMode);
    EXPECT_EQ(showThere.autoPlayInterval(), 3000);
}

// The library's page keys and tile buttons, the tablet's page requests and
// the main window's page keys reach the documents through the page command.
TEST_F(OfficeCommands, TheProgramsPageTurnsRunThePageCommand)
{
    // Fills the two service functions used below, so it has to run before they are checked and
    // called.
    connectOfficePages();
    PagedDocument document(3);
    const auto& list = mediaListServices().officePrevNext;
    const auto& menu = OstrevaneWindow::menuServices().turnOfficePages;
    ASSERT_TRUE(list && menu);
    list(&document, false);
    EXPECT_EQ(document.currentPage(), 1);
    list(&document, true);
    EXPECT_EQ(document.currentPage(), 0);
    EXPECT_EQ(m_link.types(), (QList<int>{Media::OfficePrevNext::Type, Media::OfficePrevNext::Type}));
    PagedDocument other(2);
    // The flag is the reverse of the list's: here true turns forward, there true turns back. The
    // three-page document shows the direction, 0 to 1; with two pages either direction ends on the
    // same page.
    menu({&document, &other}, true);
    EXPECT_EQ(document.currentPage(), 1);
    EXPECT_EQ(other.currentPage(), 1);
    menu({&document, &other}, false);
    EXPECT_EQ(document.currentPage(), 0);
    EXPECT_EQ(other.currentPage(), 0);

    // The library tile's arrows.
    VMediaPlayerWidget tile(nullptr);
    tile.resize(185, 150);
    ASSERT_TRUE(tile.setMediaItem(&document));
    // A child widget counts as visible only once its window is shown, so the check of the arrows
    // needs this.
    tile.show();
    auto* next = tile.findChild<QAbstractButton*>(QStringLiteral("btnNextPage"));
    auto* previous = tile.findChild<QAbstractButton*>(QStringLiteral("btnPrevPage"));
    ASSERT_TRUE(next && previous);
    EXPECT_TRUE(next->isVisible() && previous->isVisible());
    next->click();
    EXPECT_EQ(document.currentPage(), 1);
    previous->click();
    // The second click starts on the first page and wraps: 1, 0, then 2.
    previous->click();
    EXPECT_EQ(document.currentPage(), 2);
}

TEST_F(OfficeCommands, TheOfficeFileItemFollowsItsDocumentAndSetsItsStartPage)
{
    FakeMediaEngine engine;
    PagedDocument document(5);
    std::unique_ptr<VProgramFileItemBase> made(makeFileItemOfClass(
        fileItemClassOf(document.type()), VSafeObjectRegistry::createGuid(), &document, nullptr, nullptr));
    auto* item = dynamic_cast<VProgramOfficeFileItem*>(made.get());
    ASSERT_NE(item, nullptr) << "office documents get the office file item";
    EXPECT_EQ(item->currentPage(), 1);

    // The item becomes a user of the document, and page changes are reported to users. The
    // document counts from 0 and the item from 1, so index 4 arrives as page 5.
    VEngineObject* core = document.acquireCore(item);
    ASSERT_NE(core, nullptr);

    // The document tells the items that show it the page it turned to.
    document.nextPage();
    EXPECT_EQ(item->currentPage(), 2);
    document.setPage(4);
    EXPECT_EQ(item->currentPage(), 5);
    item->setCurrentPage(3);
    EXPECT_EQ(item->currentPage(), 3);

    // A start page set through the command turns the document (0-based) and
    // travels to the peers.
    m_link.clear();
    // Start page 2 becomes index 1, and the document's report brings the item to page 2.
    item->setStartPage(2, true);
    EXPECT_EQ(item->startPage(), 2);
    EXPECT_EQ(document.currentPage(), 1);
    EXPECT_EQ(item->currentPage(), 2);
    EXPECT_EQ(m_link.types(), QList<int>{Media::OfficeChanagePage::Type});
    item->setStartPage(4, false);
    EXPECT_EQ(document.currentPage(), 1) << "only recorded";
    EXPECT_EQ(item->startPage(), 4);

    // The recorded start page 4 takes effect only with this switch on; applying it then turns the
    // document to index 3.
    item->setSpecifyStartPage(true);
    EXPECT_TRUE(item->record().enableSpecifyStartPage);
    // Not on the output canvas: the item shown turns the document to its start page.
    item->applyStartPage();
    EXPECT_EQ(document.currentPage(), 3);
    item->setSpecifyStartPage(false);
    // Moves the document away from index 3, so a start page still applied with the switch off
    // would show.
    document.setPage(0);
    item->applyStartPage();
    EXPECT_EQ(item->currentPage(), 1) << "without a start page the item follows the document";
    EXPECT_EQ(document.currentPage(), 0);
    // The item must leave the document's users while both still exist; at the end of the scope the
    // item is destroyed first.
    document.releaseCore(item, core);
}

}  // namespace
