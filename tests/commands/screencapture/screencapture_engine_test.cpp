// A screen capture item added through its command shows a window of known
// colour of the (nested) X screen on the real engine's output canvas; when
// xrandr resizes the screen the capture reopens at the new size and the
// placed item shows the whole of it; saved and opened again, the item takes
// the screen's present size.
#include "commands/captureaddcommands.h"
#include "commands/programfileplacement.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "effects/effectcatalogue.h"
#include "media/screenshotmediaitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "model/projectmanager.h"
#include "nestedx.h"
#include "tests/commands/enginehelpers.h"
#include "floorregistrations.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// After the test headers: the X headers define short macro names.
#include <X11/Xlib.h>

using namespace enginetest;

namespace {

// A window of one colour at a place of the screen, above everything.
class ColourWindow
{
public:
    ColourWindow(int x, int y, int w, int h, unsigned long rgb)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y, unsigned(w), unsigned(h), 0, 0,
                                       rgb);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(m_display, m_window, CWOverrideRedirect, &attributes);
        XSelectInput(m_display, m_window, StructureNotifyMask);
        XMapRaised(m_display, m_window);
        for (XEvent e;;) {
            XNextEvent(m_display, &e);
            if (e.type == MapNotify)
                break;
        }
        XClearWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~ColourWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool isValid() const { return m_display != nullptr; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

bool xrandr(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xrandr"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

constexpr QRgb kOrange = qRgb(0xE0, 0x70, 0x10);
constexpr QRgb kBlack = qRgb(0, 0, 0);

}  // namespace

TEST(ScreenCaptureItem, ShowsTheScreenFollowsItsNewSizeAndTakesThePresentSizeWhenOpenedAgain)
{
    if (!NestedX::running)
        GTEST_SKIP() << "needs Xephyr and an X display to nest it in";
    // As at the program's start: the commands and the hooks of every layer are installed.
    installLinkedFloors();
    initEffectCatalogue();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1600, 1200));

    QTemporaryDir dir;
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 160, 120);
    canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 160, 120);
    output->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(output);
    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.path() + "/screen.orv";
    ASSERT_TRUE(projects->createProjectCommand(path));

    // The lower right quarter of the screen is orange.
    ColourWindow window(800, 600, 800, 600, 0xE07010);
    ASSERT_TRUE(window.isValid());

    auto* media = VMediaManager::instance();
    const QString guid = VSafeObjectRegistry::createGuid();
    const Any made =
        VCMD::runCommand(std::make_shared<CmdImpl::Media::AddScreenShots>(guid, media->getMediaGroup(1), "ScreenShot"));
    auto* screen = dynamic_cast<VScreenShotMediaItem*>(made.cast<VMediaItemBase*>());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->captureRect(), QRect(0, 0, 1600, 1200));

    auto* programs = VProgramManager::instance();
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    auto add = std::make_shared<CmdImpl::ProgramFile::Add>(screen, onAir->layerAt(0), axisRect(0, 0, 160, 120), 0);
    auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    onAir->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 160, 120);
    ASSERT_TRUE(shown.isValid());
    EXPECT_TRUE(shown.waitShows({{QPoint(130, 100), kOrange}, {QPoint(110, 80), kOrange}, {QPoint(40, 30), kBlack}}));
    shown.saveLast("screencapture_item_full.png");

    // The screen shrinks to 1024 x 768: the window's visible part is its
    // corner, from (800, 600) of the smaller screen.
    ASSERT_TRUE(xrandr({"-s", "1024x768"}));
    ASSERT_TRUE(waitFor([&] { return screen->captureRect().size() == QSize(1024, 768); }))
        << "the item never heard of the new size";
    EXPECT_EQ(screen->info().width, 1024);
    EXPECT_EQ(item->record().width, 1024);
    EXPECT_EQ(item->record().height, 768);
    ASSERT_NE(item->engineMedia(), nullptr) << "the file item holds the reopened capture";
    int width = 0, height = 0;
    float aspect = 0;
    EXPECT_TRUE(waitFor([&] {
        return VMediaEngine::current()->videoInfo(item->engineMedia(), width, height, aspect) >= 0 && width == 1024 &&
               height == 768;
    })) << width << "x" << height;
    EXPECT_TRUE(shown.waitShows({{QPoint(150, 112), kOrange}, {QPoint(110, 80), kBlack}, {QPoint(40, 30), kBlack}}));
    shown.saveLast("screencapture_item_resized.png");

    // Saved and opened again: the item is rebuilt at the screen's present size.
    ASSERT_TRUE(xrandr({"-s", "1280x960"}));
    ASSERT_TRUE(waitFor([&] { return screen->captureRect().size() == QSize(1280, 960); }));
    ASSERT_TRUE(projects->saveProject());
    projects->closeProjectCommand();
    ASSERT_TRUE(xrandr({"-s", "1024x768"}));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::primaryScreen()->geometry().size() == QSize(1024, 768); }));
    ASSERT_TRUE(projects->openProject(path, true));
    auto* reopened = dynamic_cast<VScreenShotMediaItem*>(media->getMediaItem(guid));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->captureRect(), QRect(0, 0, 1024, 768));
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    EXPECT_EQ(programs->outputCanvasPrograms().first()->fileItems(-1).size(), 1);
    EXPECT_TRUE(shown.waitShows({{QPoint(150, 112), kOrange}, {QPoint(110, 80), kBlack}}));
    shown.saveLast("screencapture_item_reopened.png");

    shown.close();
    projects->closeProjectCommand();
    EXPECT_TRUE(xrandr({"-s", "1600x1200"}));
    EXPECT_TRUE(clearCase());
}
