// A text document on the real engine: added to the library, placed on the
// output canvas and read back from the engine's window: its first page, then
// the next page after the cross-fade, with the page label of the office file
// item following.
#include "commands/officecommands.h"
#include "commands/programfileplacement.h"
#include "media/office/wordmediaitem.h"
#include "model/programlayeritem.h"
#include "model/programofficeitem.h"
#include "model/renderrect.h"
#include "tests/commands/enginehelpers.h"
#include "tests/media/office/items/officeitemsfixture.h"

using namespace enginetest;

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;
// The page is shown in a rect of 400 x 566 at (100, 80).
const QRect kPlace(100, 80, 400, 566);

// Maps a point given as fractions of the page to a canvas pixel, cutting off the decimals. The
// block point (0.5, 0.3) gives 100 + 200 = 300 and 80 + 169 = 249; the white point at 0.85 lies at
// y = 80 + 481 = 561.
QPoint onCanvas(double fx, double fy)
{
    return QPoint(kPlace.left() + int(fx * kPlace.width()), kPlace.top() + int(fy * kPlace.height()));
}

#ifdef OST_HAVE_RUNNER
TEST(WordOnTheEngine, TheFirstPageShowsAndTheNextOneFadesIn)
{
    using OfficeTest::documents;
    ASSERT_TRUE(documents().error.isEmpty()) << documents().error.toStdString();
    QTemporaryDir dir;
    const QString path = OfficeTest::copyDocument(documents().threePages, QDir(dir.path()), "onair.docx");

    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);
    auto* word = dynamic_cast<VWordImageMediaItem*>(addLibraryFile(path));
    ASSERT_NE(word, nullptr);
    // Waits for any state other than opening, so a failed conversion ends the wait early and the
    // next check prints its error text.
    ASSERT_TRUE(OfficeTest::waitFor([&] { return word->initState() != InitOpening; }, 90000));
    ASSERT_EQ(word->initState(), InitReady) << word->info().excp.toStdString();
    ASSERT_TRUE(OfficeTest::waitFor([&] { return word->pageCount() == 3; }, 60000));

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    // QRect's right() and bottom() are the last pixels inside, 499 and 645, so adding 1 gives the
    // outer edges 500 and 646 and keeps the full 400 x 566.
    auto* placed = VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
                                        word, program->layerAt(0),
                                        axisRect(kPlace.left(), kPlace.top(), kPlace.right() + 1, kPlace.bottom() + 1), 0))
                       .cast<VProgramFileItemBase*>();
    auto* office = dynamic_cast<VProgramOfficeFileItem*>(placed);
    ASSERT_NE(office, nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    const QRgb red = qRgb(0xd0, 0x20, 0x20), green = qRgb(0x20, 0xa0, 0x40), white = qRgb(255, 255, 255);
    // The point (50, 50) lies left of and above the placed rect, so it must still show the black
    // canvas while the other two show the page.
    const bool first = shown.waitShows({{onCanvas(OfficeTest::kBlockX, OfficeTest::kBlockY), red},
                                        {onCanvas(OfficeTest::kBlockX, OfficeTest::kWhiteY), white},
                                        {QPoint(50, 50), qRgb(0, 0, 0)}},
                                       30000);
    // Saved before the assertion, so a failing run leaves its picture too.
    shown.saveLast("office_word_engine_page1.png");
    ASSERT_TRUE(first);

    // The page label in the frame title of the item's rect.
    VRenderRectBase* rect = office->renderRect();
    ASSERT_NE(rect, nullptr);
    if (!rect->frame())
        rect->createFrame(rect->frameStyle());
    office->applyStartPage();
    EXPECT_EQ(office->pageLabel(), QStringLiteral("1/3"));

    // The false asks for the next page. The item counts pages from 1, and its number and label are
    // checked at once, without waiting for the fade.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficePrevNext>(word, false));
    EXPECT_EQ(office->currentPage(), 2);
    EXPECT_EQ(office->pageLabel(), QStringLiteral("2/3"));
    // An elapsed time of -1 means no fade is running; before that the block is still a mix of red
    // and green.
    ASSERT_TRUE(OfficeTest::waitFor([&] { return word->transitionElapsed() == -1; }, 10000));
    const bool second = shown.waitShows({{onCanvas(OfficeTest::kBlockX, OfficeTest::kBlockY), green},
                                         {onCanvas(OfficeTest::kBlockX, OfficeTest::kWhiteY), white}},
                                        30000);
    shown.saveLast("office_word_engine_page2.png");
    // Does not stop the test on failure, so the closing and clearing below still run.
    EXPECT_TRUE(second);

    shown.close();
    ASSERT_TRUE(clearCase());
}
#endif

}  // namespace
