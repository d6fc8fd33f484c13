// A project with two display ports on a desktop of two displays, the real
// engine and the real X server (xvfb-run): the display manager puts one
// frameless output window on each display and the engine presents each port's
// part of the output canvas into it. The X screen is read back as a whole.
// Black output blanks both windows and brings their pictures back.
#include "../displaytesthelpers.h"
#include "../edidfixture.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/analogmonitor.h"
#include "display/monitormanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/programengine.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/videoplayerloader.h"
#include "platform/displaysource.h"
#include "tests/commands/enginehelpers.h"
#include "ui/widgetsubclasses.h"

#include "orientation.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr QRgb kLeft = qRgb(0, 0xFF, 0);
constexpr QRgb kRight = qRgb(0, 0, 0xFF);
constexpr QRgb kBlack = qRgb(0, 0, 0);

PointRect quad(const QRect& r)
{
    return enginetest::axisRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void* payload(bool value) { return reinterpret_cast<void*>(quintptr(value ? 1 : 0)); }

class OutputDisplays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedSource = manager->displaySource();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (xvfb-run)";
        api = VEngineApi::current();
        ASSERT_NE(api, nullptr);
        desktop = QGuiApplication::primaryScreen()->geometry();
        // The X screen split into two displays, the left one primary, each
        // with an EDID of its own, as the display server would list them.
        halves = {QRect(desktop.x(), desktop.y(), desktop.width() / 2, desktop.height()),
                  QRect(desktop.x() + desktop.width() / 2, desktop.y(), desktop.width() / 2, desktop.height())};
        edids = {EdidFixture::make(0x04, 0x43, 0x01, 0x10, "LEFT WALL"),
                 EdidFixture::make(0x04, 0x43, 0x02, 0x10, "RIGHT WALL")};
        VDisplayEnumerator::resetCaches();
        OstPlatform::setDisplayListSource([this] {
            QVector<OstPlatform::SourceDisplay> list;
            for (int i = 0; i < 2; ++i) {
                OstPlatform::SourceDisplay d;
                d.outputName = QStringLiteral("HDMI-%1").arg(i + 1);
                d.monitorRect = d.workRect = halves[i];
                d.primary = i == 0;
                d.edid = edids[i];
                list << d;
            }
            return list;
        });

        // The manager reads the displays as the program does, through the enumerator.
        manager->setDisplaySource(VDisplaySource::system(std::make_shared<VDisplayEnumerator>()));
        prepareBlackSwitch(*manager);

        // The output canvas plays a picture whose left half is one colour and
        // right half another.
        ASSERT_NE(enginetest::installRealEngine(), nullptr);
        canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                          QStringLiteral("OutputCanvas"), quint32(desktop.width()),
                                                          quint32(desktop.height()));
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(canvas->renderTarget(), nullptr);
        canvas->setBackColor(QColor(0, 0, 0));
        const QString picture = folder.path() + QStringLiteral("/picture.png");
        ASSERT_TRUE(enginetest::ffmpeg(pictureArguments() << picture));
        VMediaItemBase* item = enginetest::addLibraryFile(picture);
        ASSERT_NE(item, nullptr);
        VProgramManager* programs = VProgramManager::instance();
        VProgramItem* onAir = programs->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, QStringLiteral("On air"),
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        ASSERT_NE(onAir, nullptr);
        ASSERT_TRUE(programs->addFileItem(VSafeObjectRegistry::createGuid(), item, nullptr, onAir->layerAt(0),
                                          quad(QRect(0, 0, desktop.width(), desktop.height())), true, false, 0));
        onAir->play(api->alignedTime(1));
    }

    // ffmpeg arguments of the picture the output canvas plays: its left half
    // one colour, its right half another.
    virtual QStringList pictureArguments() const
    {
        return {"-f", "lavfi", "-i", "color=c=lime:size=32x32", "-f", "lavfi", "-i",
                "color=c=blue:size=32x32", "-filter_complex", "hstack", "-frames:v", "1"};
    }

    void TearDown() override
    {
        manager->clear();
        drainEvents();
        VProgramManager::instance()->clearAll();
        manager->setDisplaySource(savedSource);
        OstPlatform::setDisplayListSource({});
        VDisplayEnumerator::resetCaches();
    }

    // The project's two ports (each mapped to one half of the canvas and
    // known by its display's EDID) and one screen over the whole canvas.
    QList<VMonitorItem*> addProjectDisplays()
    {
        QList<VMonitorItem*> ports;
        for (int i = 0; i < 2; ++i) {
            st_MonitorInfoStru port;
            port.guid = VSafeObjectRegistry::createGuid();
            port.name = QStringLiteral("P%1").arg(i + 1);
            const QRect mapped(i * desktop.width() / 2, 0, desktop.width() / 2, desktop.height());
            port.posInSrceenMangeDlg = port.position = quad(mapped);
            port.edid = VDisplayEnumerator::edidText(edids[i]);
            port.iBindPort = i;
            port.originalrect = halves[i];
            ports << manager->addMonitor(port);
        }
        st_MonitorInfoStru screen;
        screen.guid = VSafeObjectRegistry::createGuid();
        screen.name = QStringLiteral("Wall");
        screen.posInSrceenMangeDlg = screen.position = quad(QRect(0, 0, desktop.width(), desktop.height()));
        manager->addScreen(screen);
        drainEvents();
        return ports;
    }

    // Reads the X screen until every point shows (nearly) its colour.
    bool screenShows(const std::vector<std::pair<QPoint, QRgb>>& expected)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return enginetest::waitFor([&] {
            api->requestRedraw();
            shot = screen->grabWindow(0).toImage();
            if (shot.size() != desktop.size())
                return false;
            for (const auto& [at, colour] : expected)
                if (!enginetest::near(shot.pixel(at), colour))
                    return false;
            return true;
        });
    }

    // Points at 1/8, 3/8, 5/8 and 7/8 of the desktop's width: two in each window.
    std::vector<std::pair<QPoint, QRgb>> points(QRgb left, QRgb right) const
    {
        const int y = desktop.height() / 2, w = desktop.width();
        return {{{w / 8, y}, left}, {{3 * w / 8, y}, left}, {{5 * w / 8, y}, right}, {{7 * w / 8, y}, right}};
    }

    QString describe() const
    {
        QString text;
        for (const auto& [at, colour] : points(0, 0))
            text += QStringLiteral("(%1,%2)=%3 ").arg(at.x()).arg(at.y()).arg(shot.pixel(at), 8, 16, QLatin1Char('0'));
        return text;
    }

    void save(const char* name) const
    {
        shot.save(QDir(QStringLiteral(OST_SCREENSHOT_DIR)).filePath(QString::fromLatin1(name)));
    }

    VEngineApi* api = nullptr;
    VMonitorManager* manager = VMonitorManager::instance();
    QRect desktop;
    std::array<QRect, 2> halves;
    std::array<QByteArray, 2> edids;
    VCanvasItem* canvas = nullptr;
    QTemporaryDir folder;
    VDisplaySource savedSource;
    QImage shot;
};

TEST_F(OutputDisplays, EachDisplayShowsItsPortsHalfOfTheOutputCanvasAndBlackOutputBlanksBoth)
{
    const QList<VMonitorItem*> ports = addProjectDisplays();
    ASSERT_EQ(ports.size(), 2);
    manager->relayoutAnalogMonitors();

    // One frameless window per port, on its display's rectangle.
    ASSERT_EQ(manager->windowPool().size(), 2);
    QHash<VMonitorItem*, VAnalogMonitor*> windows;
    for (const auto& w : manager->windowPool())
        windows.insert(w->monitorItem(), w.get());
    for (int i = 0; i < 2; ++i) {
        VAnalogMonitor* window = windows.value(ports[i]);
        ASSERT_NE(window, nullptr) << i;
        EXPECT_EQ(window->geometry(), halves[i]);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(ports[i]->getInfo().iBindPort, i);
    }

    // The program holds a file item: the play areas show, and the engine's
    // pictures appear in them.
    drainEvents();
    for (VAnalogMonitor* window : windows)
        EXPECT_TRUE(window->playArea()->isVisible());

    const bool shown = screenShows(points(kLeft, kRight));
    save("output_displays.png");
    ASSERT_TRUE(shown) << describe().toStdString();

    // A second assignment (the displays are counted again after a change)
    // places the same windows again; they keep showing their halves.
    manager->relayoutAnalogMonitors();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(windows.value(ports[i])->geometry(), halves[i]);
    const bool again = screenShows(points(kLeft, kRight));
    save("output_displays_relayout.png");
    EXPECT_TRUE(again) << describe().toStdString();

    // Black output: both windows go black, then show their halves again.
    BusRecorder bus{MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, MsgId::BlackCoverChanged};
    auto ends = [&bus] { return bus.ids().count(MsgId::BlackSwitchEnd); };
    ASSERT_TRUE(enginetest::waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }));
    manager->blackScreenOn();
    ASSERT_TRUE(enginetest::waitFor([&] { return ends() == 1; }));
    EXPECT_TRUE(manager->isBlack());
    const bool blank = screenShows(points(kBlack, kBlack));
    save("output_displays_black.png");
    EXPECT_TRUE(blank) << describe().toStdString();

    ASSERT_TRUE(enginetest::waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }));
    manager->blackScreenOff();
    ASSERT_TRUE(enginetest::waitFor([&] { return ends() == 2; }));
    EXPECT_FALSE(manager->isBlack());
    const bool restored = screenShows(points(kLeft, kRight));
    save("output_displays_restored.png");
    EXPECT_TRUE(restored) << describe().toStdString();

    const QList<BusRecorder::Entry> expected{
        {MsgId::BlackSwitchBegin, payload(true)},   {MsgId::BlackCoverChanged, payload(true)},
        {MsgId::BlackSwitchEnd, payload(true)},     {MsgId::BlackSwitchBegin, payload(false)},
        {MsgId::BlackCoverChanged, payload(false)}, {MsgId::BlackSwitchEnd, payload(false)},
    };
    EXPECT_EQ(bus.entries, expected);
}

// The orientation picture on the output canvas: across the two windows the
// X screen shows it the right way up, each window its own half.
class OutputOrientation : public OutputDisplays
{
protected:
    QStringList pictureArguments() const override
    {
        QStringList args;
        for (const std::string& a : orientation::ffmpegArguments())
            args << QString::fromStdString(a);
        return args;
    }
};

TEST_F(OutputOrientation, TheWallShowsTheCanvasTheRightWayUp)
{
    ASSERT_EQ(addProjectDisplays().size(), 2);
    manager->relayoutAnalogMonitors();
    for (const auto& w : manager->windowPool())
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    drainEvents();

    QScreen* screen = QGuiApplication::primaryScreen();
    auto upright = [&] {
        shot = screen->grabWindow(0).toImage();
        return orientation::upright([&](int x, int y) { return std::uint32_t(shot.pixel(x, y)); }, shot.width(),
                                    shot.height(), 40);
    };
    enginetest::waitFor([&] {
        api->requestRedraw();
        return bool(upright());
    });
    save("output_displays_orientation.png");
    EXPECT_TRUE(upright()) << "see output_displays_orientation.png";
}

}  // namespace
