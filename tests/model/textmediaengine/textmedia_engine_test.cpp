// Subtitle and weather items drawn by the real engine: each is placed by a file
// item of a playing program on a canvas shown in an off-screen window, and the
// window's pixels are read back. A scrolling subtitle moves; a weather item fed
// by a loopback weather service draws its rows; one whose service stays silent
// draws the failure picture. Screenshots go into the build folder.
#include "core/configer.h"
#include "media/mediaengine.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/keepservices.h"
#include "tests/media/weatherserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Takes edges, not a size, and lists the corners as top left, top right, bottom left, bottom
// right. axisRect(0, 0, 240, 60) gives (0,0), (240,0), (0,60), (240,60).
PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Keeps the base constructors and reduces the audio switch to recording the flag in the item's
// file info; the second argument is ignored.
class ShownFile : public VProgramFileItemBase
{
public:
    using VProgramFileItemBase::VProgramFileItemBase;
    void setAudioEnabled(bool on, bool) override { fileInfo().enableaudio = on; }
};

struct KeepEngines
{
    KeepServices<VEngineApi*> api{VEngineApi::installed(), VEngineApi::install};
    KeepServices<VMediaEngine*> media{VMediaEngine::current(), VMediaEngine::install};
    KeepServices<VProgramEngine*> programs{VProgramEngine::current(), VProgramEngine::install};
};

// Set by the Stage constructor and read once after the last test. It stays false when a filter
// leaves out every test with a stage, and the shutdown is then skipped.
bool g_engineStarted = false;
class StopEngine final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (g_engineStarted)
            VVideoPlayerLoader::instance()->shutdown();
    }
};
// The initialiser runs before main, which is how the environment gets registered without a main of
// its own. googletest owns the object and deletes it, so nothing here may.
const auto* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Keeps delivering events for half a second, in steps of 10 ms, instead of sleeping in one go:
// work that removed items posted to this thread would not run during a plain sleep.
void letRemovedFilesClose()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        drain();
        QThread::msleep(10);
    }
}

bool whiteish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150;
}

// Blue has to stay below 110, so the subtitle's yellow (255, 255, 0) passes while its background
// (0, 0, 120) already fails on red. An even blend of the two, about (127, 127, 60), fails as well,
// so soft glyph edges are partly left out of the counts.
bool yellowish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 110;
}

// Pixels of a band of rows that pass the test.
int countIn(const QImage& image, int top, int bottom, const std::function<bool(QRgb)>& test)
{
    // The band is clipped to the picture, so a band reaching past the bottom reads no pixel
    // outside, and a null picture, whose height is 0, counts as 0.
    int n = 0;
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// One medium placed on a stage canvas that an off-screen window shows.
class Stage
{
public:
    // Every case shows its medium at the top left of one stage of this size.
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    // Builds the whole chain: medium, file item, program, canvas, render target, window. The
    // medium is not owned here; the tests declare it before the stage, so it is destroyed after
    // the stage has been taken down.
    Stage(VMediaItemBase* media, const PointRect& where)
    {
        const int width = kWidth, height = kHeight;
        VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
        g_engineStarted = true;
        // The loader's engines have to be installed before anything below is created, since the
        // canvas, the program and the api pointer are used on the assumption that these are the
        // current ones.
        VMediaEngine::install(loader->mediaEngine());
        VProgramEngine::install(loader->programEngine());
        api = VEngineApi::current();
        // The program plays on the output side of the processor.
        stage = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", width,
                                                         height);
        // Black passes none of the colour tests used below, so pixels outside the medium never add
        // to a count.
        stage->setBackColor(QColor(0, 0, 0));
        program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Titles");
        program->setUseFlag(4);
        VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Layer");
        auto* item = new ShownFile(VSafeObjectRegistry::createGuid(), media);
        item->acquireCore(media);
        // The item is inserted only if acquiring the core gave it an engine medium. Tests assert
        // this flag first; otherwise a failed placement would show up as a 30 second wait for a
        // picture.
        placed = item->engineMedia() != nullptr && program->insertFileItem(layer, item, where, true);
        file = item;
        program->play(0);
        window = VVideoPlayerLoader::createOffscreenWindow(width, height);
        screen = api->createRenderTarget();
        api->targetBindWindow(screen, window);
        api->targetSetBackColor(screen, 0xFF000000);
        st_RenderRectInfoStru show;
        // Source and destination cover the same 480 x 320 area, so canvas point (x, y) lands on
        // window pixel (x, y). That is why the tests can use the coordinates of a placement
        // directly as pixel rows.
        show.engineObject = stage->renderTarget();
        show.objectKind = int(VEngineObjectKind::RenderTarget);
        show.sourceRect = axisRect(0, 0, width, height);
        show.targetObject = screen;
        show.destRect = axisRect(0, 0, width, height);
        shown = rects.createRenderRect(show);
    }
    // Takes things down from the content outwards: first the program with its items, then the rect
    // that draws the canvas, then the target, and the window it is bound to last. The closing wait
    // runs while the medium still exists, because the medium outlives the stage.
    ~Stage()
    {
        program->stop(0);
        program->clear(true);
        program.reset();
        if (shown)
            rects.destroyRenderRect(shown);
        api->removeRenderTarget(screen);
        api->release(screen);
        VVideoPlayerLoader::destroyOffscreenWindow(window);
        letRemovedFilesClose();
    }
    // The window's picture once done() holds for it (or the last one after 30 s).
    QImage waitFor(const std::function<bool(const QImage&)>& done)
    {
        QImage shot;
        QElapsedTimer waited;
        waited.start();
        // Each round delivers events, asks for a redraw and reads the window back. A timeout is
        // not reported: the caller gets the last picture, possibly a null one, and therefore has
        // to repeat its condition in an assertion.
        while (waited.elapsed() < 30000) {
            drain();
            api->requestRedraw();
            shot = VVideoPlayerLoader::readOffscreenWindow(window);
            if (!shot.isNull() && done(shot))
                break;
            QThread::msleep(20);
        }
        return shot;
    }
    static void save(const QImage& shot, const char* name)
    {
        shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
    }

    // Declared first on purpose: it reads the installed engines before the constructor body
    // replaces them, and members are destroyed in reverse order, so it goes last, after the
    // program and the rect manager.
    KeepEngines keep;
    VEngineApi* api = nullptr;
    VCanvasItem* stage = nullptr;
    std::unique_ptr<VProgramItem> program;
    VRenderRectManager rects;
    VRenderRectBase* shown = nullptr;
    VEngineObject* screen = nullptr;
    quint64 window = 0;
    bool placed = false;
    // Not owned, and set even when the placement failed. It belongs to the program's content and
    // must not be used once the program has been cleared.
    VProgramFileItemBase* file = nullptr;
};

class WeatherService
{
public:
    // The server starts and the old address is read in the initialisers, before the body
    // overwrites the setting. Create this before the weather item, whose first fetch is already
    // over when its constructor returns.
    explicit WeatherService(WeatherTestServer::Mode mode)
        : server(WeatherTestServer::sampleReply(), mode),
          saved(VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress")))
    {
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), server.address());
    }
    ~WeatherService() { VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), saved); }
    WeatherTestServer server;
    QString saved;
};

}  // namespace

TEST(TextMediaOnTheEngine, AScrollingSubtitleMovesOverTheCanvas)
{
    st_SubtitleMediaStru::_SubtitleProp settings;
    settings.text = QStringLiteral("SCROLLING TITLE 123");
    settings.font = QFont(QStringLiteral("Liberation Sans"), 28);
    settings.frontColor = QColor(255, 255, 0, 255);
    settings.bkColor = QColor(0, 0, 120, 255);
    settings.areaWidth = 240;
    settings.areaHeight = 60;
    settings.scrollDirection = 2;
    settings.scrollSpeed = 4;
    VSubtitleMediaItem subtitle(VSafeObjectRegistry::createGuid(), settings);
    // The fixed area has to decide the size here, not the text: the box passed to the stage is 240
    // x 60, and a different medium size would be shown scaled.
    ASSERT_EQ(subtitle.info().width, 240);
    Stage stage(&subtitle, axisRect(0, 0, 240, 60));
    ASSERT_TRUE(stage.placed);

    // The text arrives: yellow on the blue area.
    const QImage first = stage.waitFor([](const QImage& s) { return countIn(s, 0, 60, yellowish) > 30; });
    Stage::save(first, "subtitle_scroll_1");
    ASSERT_GT(countIn(first, 0, 60, yellowish), 30) << "the subtitle never showed";
    // The area holds 240 * 60 = 14400 pixels. Asking for 1000 leaves ample room for the text and
    // its blended edges, yet rules out a subtitle drawn without its background.
    EXPECT_GT(countIn(first, 0, 60, [](QRgb p) { return qBlue(p) > 90 && qRed(p) < 60; }), 1000)
        << "the subtitle's background fills its area";
    // Later pictures show the text elsewhere: the window scrolls.
    auto columns = [](const QImage& s) {
        // Lists the columns that hold at least one yellow pixel, ascending and without repeats,
        // because the inner loop stops at the first hit. Two lists differ as soon as the text has
        // shifted sideways.
        QList<int> cols;
        for (int x = 0; x < s.width(); ++x)
            for (int y = 0; y < s.height(); ++y)
                if (yellowish(s.pixel(x, y))) {
                    cols << x;
                    break;
                }
        return cols;
    };
    const QList<int> before = columns(first);
    const QImage later = stage.waitFor([&](const QImage& s) {
        const QList<int> now = columns(s);
        // An empty list would also differ from the first one, so the wait demands visible text as
        // well; a moment with no text in view does not end it.
        return !now.isEmpty() && now != before;
    });
    Stage::save(later, "subtitle_scroll_2");
    EXPECT_NE(columns(later), before) << "the text stood still";
}

// The editor's area reaches the subtitle's box on the canvas: a box smaller
// than the area grows to it at its corner, one larger keeps its size, and the
// source is the area either way.
TEST(TextMediaOnTheEngine, ASubtitlesNewAreaGrowsItsBoxOnTheCanvas)
{
    st_SubtitleMediaStru::_SubtitleProp settings;
    settings.text = QStringLiteral("TITLE");
    settings.font = QFont(QStringLiteral("Liberation Sans"), 20);
    settings.frontColor = QColor(255, 255, 0, 255);
    settings.bkColor = QColor(0, 0, 120, 255);
    VSubtitleMediaItem subtitle(VSafeObjectRegistry::createGuid(), settings);
    const QSize own(subtitle.info().width, subtitle.info().height);
    // Every area in the cases below is at least 240 wide, so a natural width under 200 makes sure
    // that the first one really has to grow the box.
    ASSERT_LT(own.width(), 200);
    Stage stage(&subtitle, axisRect(10, 20, own.width(), own.height()));
    ASSERT_TRUE(stage.placed);
    VRenderRectBase* rect = stage.file->renderRect();
    ASSERT_NE(rect, nullptr);
    const QImage small = stage.waitFor([&](const QImage& s) { return countIn(s, 20, 20 + own.height(), yellowish) > 10; });
    ASSERT_GT(countIn(small, 20, 20 + own.height(), yellowish), 10) << "the subtitle never showed";

    auto blueIn = [](const QImage& s, int top, int bottom) {
        return countIn(s, top, bottom, [](QRgb p) { return qBlue(p) > 90 && qRed(p) < 60; });
    };
    struct Case
    {
        const char* what;
        QSize area;
        QSize box;  // what the box becomes
    };
    // The cases build on each other. 400 x 100 enlarges the box; 300 x 60 fits inside and leaves
    // it alone; 240 x 180 is taller than 100, and the box then takes both sides of the area,
    // becoming 240 x 180 and not 400 x 180.
    const Case cases[] = {
        {"area 400 x 100, right to left", QSize(400, 100), QSize(400, 100)},
        {"area 300 x 60 inside the grown box", QSize(300, 60), QSize(400, 100)},
        {"area 240 x 180, taller", QSize(240, 180), QSize(240, 180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.areaWidth = c.area.width();
        settings.areaHeight = c.area.height();
        settings.setFixedArea = true;
        settings.scrollDirection = 2;
        subtitle.applyProperties(settings);
        const PointRect dest = rect->destRect();
        EXPECT_NEAR(dest.ltx, 10, 0.01);
        EXPECT_NEAR(dest.lty, 20, 0.01);
        float w = 0, h = 0;
        dest.size(w, h);
        EXPECT_NEAR(w, c.box.width(), 0.01);
        EXPECT_NEAR(h, c.box.height(), 0.01);
        // The source follows the area even when the box stays: for 300 x 60 the source is 300 x 60
        // while the destination remains 400 x 100.
        rect->sourceRect().size(w, h);
        EXPECT_NEAR(w, c.area.width(), 0.01);
        EXPECT_NEAR(h, c.area.height(), 0.01);
        EXPECT_EQ(stage.file->fileInfo().width, c.area.width());
        EXPECT_EQ(stage.file->fileInfo().height, c.area.height());
    }
    // The canvas shows the area's background over the whole grown box.
    const int boxPixels = 240 * 180;
    // 240 * 180 is 43200 pixels, so the count must lie between 34560 and 47520. The lower bound
    // allows for the yellow text; the upper one would catch a box left 400 wide, which could show
    // up to 72000.
    const QImage grown = stage.waitFor([&](const QImage& s) { return blueIn(s, 20, 200) > boxPixels * 8 / 10; });
    Stage::save(grown, "subtitle_area_grown");
    EXPECT_GT(blueIn(grown, 20, 200), boxPixels * 8 / 10) << "the box on the canvas did not take the area";
    EXPECT_LT(blueIn(grown, 20, 200), boxPixels * 11 / 10);
}

TEST(TextMediaOnTheEngine, AWeatherItemDrawsTheRowsItsServiceSent)
{
    WeatherService service(WeatherTestServer::Answer);
    VWeatherMediaItem weather(VSafeObjectRegistry::createGuid());
    _WeatherInfo look = weather.settings();
    look.font = QFont(QStringLiteral("Noto Sans CJK SC"), 14);
    look._bkgColor = QColor(0, 60, 0, 255);
    weather.applySettings(look);
    ASSERT_EQ(weather.lastFetch(), VWeatherMediaItem::Fetched) << weather.lastFetchError().toStdString();
    const int w = weather.info().width, h = weather.info().height;
    ASSERT_GT(w, 0);
    ASSERT_LE(w, Stage::kWidth);
    ASSERT_LE(h, Stage::kHeight);
    const int rows = 6;
    // Integer division: up to five pixel rows at the bottom belong to no band. The bands assume
    // six text rows of equal height.
    const int rowHeight = h / rows;
    Stage stage(&weather, axisRect(0, 0, w, h));
    ASSERT_TRUE(stage.placed);
    const QImage shot = stage.waitFor([&](const QImage& s) {
        for (int r = 0; r < rows; ++r)
            if (countIn(s, r * rowHeight, (r + 1) * rowHeight, whiteish) < 20)
                return false;
        return true;
    });
    Stage::save(shot, "weather_rows");
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_GE(countIn(shot, r * rowHeight, (r + 1) * rowHeight, whiteish), 20) << "row without text";
    }
    // The background (0, 60, 0) sits in the middle of the tested green range. A third of the
    // picture is enough, since text and blended edges take their share.
    EXPECT_GT(countIn(shot, 0, h, [](QRgb p) { return qGreen(p) > 40 && qGreen(p) < 90 && qRed(p) < 30; }), w * h / 3)
        << "the background colour fills the picture";
}

TEST(TextMediaOnTheEngine, AWeatherItemWhoseServiceStaysSilentShowsTheFailurePicture)
{
    WeatherService service(WeatherTestServer::Silent);
    VWeatherMediaItem weather(VSafeObjectRegistry::createGuid());
    // Checked straight after construction, with no event loop in between, so the constructor
    // itself has waited for the service and given up.
    EXPECT_EQ(weather.lastFetch(), VWeatherMediaItem::TimedOut);
    ASSERT_EQ(weather.info().width, 1862);
    ASSERT_EQ(weather.info().height, 528);
    // The 1862 x 528 picture shown at a quarter of its size.
    const int w = 1862 / 4, h = 528 / 4;
    static_assert(1862 / 4 <= Stage::kWidth);
    Stage stage(&weather, axisRect(0, 0, w, h));
    ASSERT_TRUE(stage.placed);
    // With h = 132 the text is looked for in rows 44 to 87, while rows 0 to 25 and 105 to 131 must
    // hold no whiteish pixel at all. The gaps between the bands leave some room for the height of
    // the text.
    const QImage shot = stage.waitFor([&](const QImage& s) { return countIn(s, h / 3, 2 * h / 3, whiteish) > 50; });
    Stage::save(shot, "weather_failure");
    EXPECT_GT(countIn(shot, h / 3, 2 * h / 3, whiteish), 50) << "the failure text is centred";
    EXPECT_EQ(countIn(shot, 0, h / 5, whiteish), 0) << "nothing above it";
    EXPECT_EQ(countIn(shot, 4 * h / 5, h, whiteish), 0) << "nothing below it";
}
