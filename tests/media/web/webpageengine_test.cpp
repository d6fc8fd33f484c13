// A web page on the real engine: the item around a browser on a page served
// on the loopback interface, placed on the output canvas and read back from
// the engine's window, red above blue, as the page shows it.
#include "commands/programfileplacement.h"
#include "commands/webpagecommands.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"
#include "webpagefixture.h"

namespace {

constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;
// The page is shown in a rect of 640 x 400 at (200, 120).
const QRect kPlace(200, 120, 640, 400);

QPoint onCanvas(double fx, double fy)
{
    return QPoint(kPlace.left() + int(fx * kPlace.width()), kPlace.top() + int(fy * kPlace.height()));
}

class WebPageOnTheEngine : public WebPageTest::Fixture
{
};

TEST_F(WebPageOnTheEngine, ThePageShowsOnTheOutputCanvasRightWayUp)
{
    using namespace enginetest;
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);

    const QString address = page(QStringLiteral("OnAir"));
    VBrowser* browser = WebPageTest::offscreenBrowser({address}, address);
    ASSERT_TRUE(BrowserTest::waitRendered(browser, WebPageTest::kRed, WebPageTest::kBlue));
    const QString id = VSafeObjectRegistry::createGuid();
    VCMD::runCommand(std::make_shared<CmdImpl::Media::AddWebBrowser>(id, materialGroup(), browser));
    auto* item = dynamic_cast<VBrowserMediaItem*>(VMediaManager::instance()->getMediaItem(id));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), QStringLiteral("OnAir"));

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto* placed =
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
                             item, program->layerAt(0),
                             axisRect(kPlace.left(), kPlace.top(), kPlace.right() + 1, kPlace.bottom() + 1), 0))
            .cast<VProgramFileItemBase*>();
    ASSERT_NE(placed, nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    // Away from the title text (top left); black around the rect.
    const QRgb red = WebPageTest::kRed.rgb(), blue = WebPageTest::kBlue.rgb(), black = qRgb(0, 0, 0);
    const bool showsPage = shown.waitShows({{onCanvas(0.75, 0.25), red},
                                            {onCanvas(0.75, 0.75), blue},
                                            {onCanvas(0.25, 0.85), blue},
                                            {QPoint(100, 60), black},
                                            {QPoint(kPlace.right() + 60, kPlace.bottom() + 60), black}},
                                           30000);
    shown.saveLast("webpage_engine_canvas.png");
    EXPECT_TRUE(showsPage);

    shown.close();
    ASSERT_TRUE(clearCase());
}

}  // namespace
