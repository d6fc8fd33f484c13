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
#include "model/renderrectmanager.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/videoplayerloader.h"
#include "platform/displaysource.h"
#include "tests/commands/enginehelpers.h"
#include "ui/widgetsubclasses.h"

#include "orientation.h"

#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
        const QSize size = canvasSize();
        canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                          QStringLiteral("OutputCanvas"), quint32(size.width()),
                                                          quint32(size.height()));
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(canvas->renderTarget(), nullptr);
        canvas->setBackColor(QColor(0, 0, 0));
        const QString picture = folder.path() + QLatin1Char('/') + mediaName();
        ASSERT_TRUE(enginetest::ffmpeg(pictureArguments() << picture));
        VMediaItemBase* item = enginetest::addLibraryFile(picture);
        ASSERT_NE(item, nullptr);
        VProgramManager* programs = VProgramManager::instance();
        const QList<QRect> places = picturePlaces();
        QStringList layers;
        for (int i = 0; i < places.size(); ++i)
            layers << VSafeObjectRegistry::createGuid();
        VProgramItem* onAir = programs->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, QStringLiteral("On air"), layers),
            true);
        ASSERT_NE(onAir, nullptr);
        for (int i = 0; i < places.size(); ++i)
            ASSERT_TRUE(programs->addFileItem(VSafeObjectRegistry::createGuid(), item, nullptr, onAir->layerAt(i),
                                              quad(places[i]), true, false, 0));
        onAir->play(api->alignedTime(1));
        program = onAir;
    }

    // The file the arguments make (its extension names its kind).
    virtual QString mediaName() const { return QStringLiteral("picture.png"); }
    virtual QSize canvasSize() const { return desktop.size(); }
    // Where the picture is placed on the output canvas, one layer each.
    virtual QList<QRect> picturePlaces() const { return {QRect(QPoint(0, 0), canvasSize())}; }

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

    // The project's displays laid out, their windows shown.
    void showProjectDisplays()
    {
        ASSERT_EQ(addProjectDisplays().size(), 2);
        manager->relayoutAnalogMonitors();
        for (const auto& w : manager->windowPool())
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        drainEvents();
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
    VProgramItem* program = nullptr;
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
    ASSERT_NO_FATAL_FAILURE(showProjectDisplays());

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


// ---- interlaced video on the wall ---------------------------------------------------------------

// Moving content (a bar crossing it fast) filmed at 50 fields a second and
// stored as 25 interlaced frames, shown 1:1 on the left display: what the X
// screen shows of it is one of ffmpeg's own deinterlaced pictures (bwdif, one
// per field), not a frame of two fields woven together, whose lines would
// comb wherever it moves.
constexpr int kClipW = 320, kClipH = 240;

class OutputInterlaced : public OutputDisplays
{
protected:
    QStringList pictureArguments() const override
    {
        // A black bar crosses the picture 12 pixels a field.
        return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=50:duration=6").arg(kClipW).arg(kClipH),
                "-f", "lavfi", "-i", QStringLiteral("color=c=black:size=40x%1:rate=50").arg(kClipH),
                "-filter_complex",
                QStringLiteral("[0][1]overlay=x='mod(n*12,%1)':y=0:eval=frame:shortest=1,"
                               "tinterlace=mode=interleave_top,setfield=tff")
                    .arg(kClipW),
                "-c:v", "libx264", "-flags", "+ildct+ilme",
                "-x264-params", "tff=1", "-qp", "0", "-g", "25", "-pix_fmt", "yuv420p"};
    }
    QString mediaName() const override { return QStringLiteral("interlaced.mkv"); }
    QList<QRect> picturePlaces() const override { return {QRect(101, 57, kClipW, kClipH)}; }

    // ffmpeg's own decode of the clip as rgb24 pictures, through the filter given (none: as stored).
    QList<QImage> ffmpegPictures(const QString& filter) const
    {
        QProcess ffmpeg;
        QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-i", folder.path() + "/interlaced.mkv"};
        if (!filter.isEmpty())
            args << "-vf" << filter;
        args << "-f" << "rawvideo" << "-pix_fmt" << "rgb24" << "-";
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        ffmpeg.waitForFinished(120000);
        const QByteArray raw = ffmpeg.readAllStandardOutput();
        QList<QImage> pictures;
        const int size = kClipW * kClipH * 3;
        for (int at = 0; at + size <= raw.size(); at += size)
            pictures << QImage(reinterpret_cast<const uchar*>(raw.constData() + at), kClipW, kClipH, kClipW * 3,
                               QImage::Format_RGB888)
                            .convertToFormat(QImage::Format_RGB32);
        return pictures;
    }

    // Mean difference of two pictures' brightness, in levels (colour edges
    // differ between ways of bringing the half-size chroma to full size).
    static double meanDifference(const QImage& a, const QImage& b)
    {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum / (double(a.width()) * a.height());
    }

    // Combing: how far each line stands from the mean of the lines above and below it.
    static double combing(const QImage& a)
    {
        double sum = 0;
        for (int y = 1; y + 1 < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(2 * qGray(a.pixel(x, y)) - qGray(a.pixel(x, y - 1)) - qGray(a.pixel(x, y + 1))) / 2.0;
        return sum / (double(a.width()) * (a.height() - 2));
    }

    struct Best
    {
        double difference = 1e9;
        int index = -1;
    };
    static Best closest(const QImage& shown, const QList<QImage>& pictures)
    {
        Best best;
        for (int i = 0; i < pictures.size(); ++i) {
            const double d = meanDifference(shown, pictures[i]);
            if (d < best.difference)
                best = Best{d, i};
        }
        return best;
    }
};

TEST_F(OutputInterlaced, TheWallShowsEveryFieldWholeAndNoCombing)
{
    const QList<QImage> fields = ffmpegPictures(QStringLiteral("bwdif=mode=send_field:parity=auto:deint=interlaced"));
    const QList<QImage> woven = ffmpegPictures(QString());
    ASSERT_EQ(fields.size(), 300) << "one picture per field of 150 frames";
    ASSERT_EQ(woven.size(), 150);
    ASSERT_NO_FATAL_FAILURE(showProjectDisplays());

    // Several pictures while it plays, each one read when the screen moved on.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect place = picturePlaces().first();
    QImage last;
    for (int n = 0; n < 6; ++n) {
        QImage shown;
        Best field, frame;
        const bool moved = enginetest::waitFor([&] {
            api->requestRedraw();
            shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            shown = shot.copy(place);
            if (shown == last)
                return false;
            field = closest(shown, fields);
            return field.difference < 8; // a picture of the clip, not the black before it
        });
        ASSERT_TRUE(moved) << "picture " << n;
        last = shown;
        frame = closest(shown, woven);
        const double comb = combing(shown), fieldComb = combing(fields[field.index]),
                     frameComb = combing(woven[field.index / 2]);
        const std::string what = QStringLiteral("picture %1 is ffmpeg's field %2 within %3 levels (the nearest "
                                                "woven frame: %4); combing %5, the field's %6, its woven frame's %7")
                                     .arg(n)
                                     .arg(field.index)
                                     .arg(field.difference, 0, 'f', 2)
                                     .arg(frame.difference, 0, 'f', 2)
                                     .arg(comb, 0, 'f', 2)
                                     .arg(fieldComb, 0, 'f', 2)
                                     .arg(frameComb, 0, 'f', 2)
                                     .toStdString();
        std::printf("%s\n", what.c_str());
        SCOPED_TRACE(what);
        if (n == 0)
            save("output_interlaced.png");
        EXPECT_LT(field.difference, 2.0);
        EXPECT_LT(field.difference + 1.0, frame.difference) << "closer to a deinterlaced field than to any woven frame";
        EXPECT_LT(comb, fieldComb + 1.0);
        EXPECT_GT(frameComb, fieldComb + 1.5) << "the clip moves enough that weaving would comb";
    }
    // Both fields of a frame reach the screen. Which ones a playing wall shows
    // depends on how fast it draws (one that draws 25 times a second shows one
    // field a frame), so each is asked for by time: paused a quarter into a
    // frame the screen shows its first field, three quarters in its second.
    // Nothing asks for a redraw here: the paused seek's picture shows by itself
    // while the engine rests, and stays (a wall still playing would move on).
    const int frameMs = 40;
    for (const int frame : {25, 62}) {
        for (const int half : {0, 1}) {
            program->setPosition(frame * frameMs + frameMs / 4 + half * frameMs / 2);
            const int expected = 2 * frame + half;
            Best field;
            auto look = [&] {
                shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
                field = closest(shot.copy(place), fields);
                return field.index == expected && field.difference < 2.0;
            };
            const bool shows = enginetest::waitFor(look);
            EXPECT_TRUE(shows) << "paused in frame " << frame << (half ? "'s second" : "'s first")
                               << " field, the screen shows ffmpeg's field " << field.index << " within "
                               << field.difference << " levels";
            if (!shows)
                continue;
            EXPECT_FALSE(program->isPlaying());
            // Each look takes longer than a field lasts.
            for (int again = 0; again < 3; ++again)
                EXPECT_TRUE(look()) << "paused, the screen moved on to ffmpeg's field " << field.index;
        }
    }
}

// ---- the colours of every video range on the wall ---------------------------------------------

// A clip of four colour patches (the last two light and dark grey) at studio
// or full range, placed on the left display at its own size and at half its
// size: each patch on the X screen within 4 levels of ffmpeg's own decode.
struct RangeCase
{
    const char* name;
    const char* range;  // ffmpeg's name of the range: tv (studio) or pc (full)
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name << " range"; }

class OutputRange : public OutputDisplays, public ::testing::WithParamInterface<RangeCase>
{
protected:
    QStringList pictureArguments() const override
    {
        const QString full = QLatin1String(GetParam().range) == QLatin1String("pc") ? "j" : "";
        return {"-f", "lavfi", "-i", "color=c=0xD82C68:size=80x60:rate=25:duration=8", "-f", "lavfi", "-i",
                "color=c=0x3266CB:size=80x60:rate=25:duration=8", "-f", "lavfi", "-i",
                "color=c=0xC8C8C8:size=80x60:rate=25:duration=8", "-f", "lavfi", "-i",
                "color=c=0x282828:size=80x60:rate=25:duration=8", "-filter_complex",
                QStringLiteral("[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack,format=rgb24,"
                               "scale=out_color_matrix=bt601:out_range=%1")
                    .arg(GetParam().range),
                "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv" + full + "420p", "-colorspace", "smpte170m",
                "-color_range", GetParam().range};
    }
    QString mediaName() const override { return QStringLiteral("patches.mp4"); }
    // At its own size and at half its size, at odd places.
    QList<QRect> picturePlaces() const override { return {QRect(101, 57, 160, 120), QRect(401, 301, 80, 60)}; }
};

TEST_P(OutputRange, EveryPatchShowsFfmpegsOwnDecode)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                            folder.path() + "/patches.mp4", "-frames:v", "1", "-f", "rawvideo",
                                            "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    ASSERT_EQ(raw.size(), 160 * 120 * 3);
    const QImage decoded = QImage(reinterpret_cast<const uchar*>(raw.constData()), 160, 120, 160 * 3,
                                  QImage::Format_RGB888)
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_NO_FATAL_FAILURE(showProjectDisplays());

    // The patch centres on the screen and in ffmpeg's picture.
    std::vector<std::pair<QPoint, QRgb>> expected;
    for (const QRect& place : picturePlaces())
        for (const auto& [fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}})
            expected.push_back({place.topLeft() + QPoint(place.width() * fx / 4, place.height() * fy / 4),
                                decoded.pixel(160 * fx / 4, 120 * fy / 4)});
    auto matches = [&] {
        for (const auto& [at, colour] : expected) {
            const QRgb got = shot.pixel(at);
            if (std::abs(qRed(got) - qRed(colour)) > 4 || std::abs(qGreen(got) - qGreen(colour)) > 4
                || std::abs(qBlue(got) - qBlue(colour)) > 4)
                return false;
        }
        return true;
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    // Once shown right, the pictures that follow (those the decoder scales
    // after it learnt their drawn size among them) stay right.
    int times = 0;
    bool broke = false;
    enginetest::waitFor([&] {
        api->requestRedraw();
        shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (shot.size() != desktop.size() || !matches()) {
            broke = times > 0;
            return broke;
        }
        return ++times >= 40;
    });
    const bool held = times >= 40 && !broke;
    save(QStringLiteral("output_range_%1.png").arg(GetParam().name).toLatin1().constData());
    QString seen;
    for (const auto& [at, colour] : expected)
        seen += QStringLiteral("(%1,%2) %3 wants %4; ")
                    .arg(at.x())
                    .arg(at.y())
                    .arg(shot.pixel(at) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                    .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    EXPECT_TRUE(held) << seen.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ranges, OutputRange,
                         ::testing::Values(RangeCase{"studio", "tv"}, RangeCase{"full", "pc"}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// ---- every output pixel where the canvas puts it ------------------------------------------------

// A picture of 37 x 23 pixels whose every pixel differs from its neighbours
// by at least six levels in one channel: a picture a pixel off, mirrored or
// turned anywhere on a window does not pass.
constexpr int kPictureW = 37, kPictureH = 23;

// One layout of the two ports and the screens over them. The mapping
// editor's space is the canvas's here; a screen shows its canvas region on
// the part of the mapping editor it covers.
struct PixelLayout
{
    const char* name;
    QSize canvas;
    bool turnedRightPort;  // the right display's port turned a quarter in the mapping editor
    struct Screen
    {
        QRect canvas;
        QRect editor;
    };
    QList<Screen> screens;
    QList<QRect> places;  // the picture's places on the canvas (at its own size)
    int tolerance;        // levels; a scaled canvas is sampled between pixels
};

// The picture's places around a canvas region: in its corners (flush and one
// pixel in) and across its middle at odd offsets.
QList<QRect> aroundRegion(const QRect& r)
{
    const int right = r.x() + r.width(), bottom = r.y() + r.height();
    return {QRect(r.x(), r.y(), kPictureW, kPictureH),
            QRect(right - kPictureW, bottom - kPictureH, kPictureW, kPictureH),
            QRect(r.x() + 1, bottom - kPictureH - 1, kPictureW, kPictureH),
            QRect(right - kPictureW - 1, r.y() + 1, kPictureW, kPictureH),
            QRect(r.x() + r.width() / 2 + 3, r.y() + r.height() / 3 + 5, kPictureW, kPictureH)};
}

// The layouts on a desktop of w x h split into a left and a right display.
std::vector<PixelLayout> pixelLayouts(int w, int h)
{
    const int half = w / 2;
    std::vector<PixelLayout> list;
    {
        PixelLayout l{"one_to_one", QSize(w, h), false, {{QRect(0, 0, w, h), QRect(0, 0, w, h)}}, {}, 3};
        l.places = aroundRegion(QRect(0, 0, half, h)) + aroundRegion(QRect(half, 0, w - half, h));
        // Across the two windows.
        l.places << QRect(half - 17, h / 2 + 3, kPictureW, kPictureH);
        list.push_back(l);
    }
    {
        // Each display shows a quarter of the canvas twice as large.
        PixelLayout l{"twice_as_large", QSize(w, h), false,
                      {{QRect(0, 0, half / 2, h / 2), QRect(0, 0, half, h)},
                       {QRect(half / 2, 0, half / 2, h / 2), QRect(half, 0, w - half, h)}},
                      {}, 4};
        l.places = aroundRegion(QRect(0, 0, half / 2, h / 2)) + aroundRegion(QRect(half / 2, 0, half / 2, h / 2));
        list.push_back(l);
    }
    {
        // The right display stands on its side: its port covers h x half of
        // the mapping editor, turned a quarter.
        PixelLayout l{"turned_a_quarter", QSize(half + h, h), true,
                      {{QRect(0, 0, half, h), QRect(0, 0, half, h)}, {QRect(half, 0, h, half), QRect(half, 0, h, half)}},
                      {}, 3};
        l.places = aroundRegion(QRect(0, 0, half, h)) + aroundRegion(QRect(half, 0, h, half));
        list.push_back(l);
    }
    return list;
}

class OutputPixels : public OutputDisplays, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        // The layout needs the desktop's size, which the base set-up reads first.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const PixelLayout& l : pixelLayouts(screen.width(), screen.height()))
            if (GetParam() == l.name)
                layout = l;
        ASSERT_NE(layout.name, nullptr);
        OutputDisplays::SetUp();
    }

    QStringList pictureArguments() const override
    {
        return {"-f", "lavfi", "-i",
                QStringLiteral("nullsrc=size=%1x%2,format=rgb24,geq=r='20+6*X':g='10+10*Y':b='250-3*X-4*Y'")
                    .arg(kPictureW)
                    .arg(kPictureH),
                "-frames:v", "1"};
    }
    QSize canvasSize() const override { return layout.canvas; }
    QList<QRect> picturePlaces() const override { return layout.places; }

    // The two ports on the two displays and the layout's screens.
    QList<VMonitorItem*> addLayoutDisplays()
    {
        QList<VMonitorItem*> ports;
        const int half = desktop.width() / 2, h = desktop.height();
        for (int i = 0; i < 2; ++i) {
            st_MonitorInfoStru port;
            port.guid = VSafeObjectRegistry::createGuid();
            port.name = QStringLiteral("P%1").arg(i + 1);
            PointRect q = quad(QRect(i * half, 0, half, h));
            if (i == 1 && layout.turnedRightPort) {
                // The window's top edge runs down the mapping editor, its left edge to the left.
                q.ltx = half + h, q.lty = 0;
                q.rtx = half + h, q.rty = half;
                q.lbx = half, q.lby = 0;
                q.rbx = half, q.rby = half;
            }
            port.posInSrceenMangeDlg = port.position = q;
            port.edid = VDisplayEnumerator::edidText(edids[i]);
            port.iBindPort = i;
            port.originalrect = halves[i];
            ports << manager->addMonitor(port);
        }
        int n = 0;
        for (const PixelLayout::Screen& s : layout.screens) {
            st_MonitorInfoStru screen;
            screen.guid = VSafeObjectRegistry::createGuid();
            screen.name = QStringLiteral("S%1").arg(++n);
            screen.position = quad(s.canvas);
            screen.posInSrceenMangeDlg = quad(s.editor);
            manager->addScreen(screen);
        }
        drainEvents();
        return ports;
    }

    // Where a window pixel centre lands on the canvas through one output rect
    // (the inverse of the map of its canvas quad onto its window quad).
    static bool canvasPoint(const PointRect& source, const PointRect& dest, double wx, double wy, QPointF* at)
    {
        const double ax = dest.rtx - dest.ltx, ay = dest.rty - dest.lty;
        const double bx = dest.lbx - dest.ltx, by = dest.lby - dest.lty;
        const double det = ax * by - ay * bx;
        if (det == 0)
            return false;
        const double rx = wx - dest.ltx, ry = wy - dest.lty;
        const double u = (rx * by - ry * bx) / det, v = (ax * ry - ay * rx) / det;
        if (u < 0 || u >= 1 || v < 0 || v >= 1)
            return false;
        *at = QPointF(source.ltx + u * (source.rtx - source.ltx) + v * (source.lbx - source.ltx),
                      source.lty + u * (source.rty - source.lty) + v * (source.lby - source.lty));
        return true;
    }

    // The picture sampled between its pixels as a texture is (edges clamped).
    QRgb sampled(double u, double v) const
    {
        const double fx = u - 0.5, fy = v - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        auto at = [&](int x, int y) {
            return picture.pixel(std::clamp(x, 0, picture.width() - 1), std::clamp(y, 0, picture.height() - 1));
        };
        auto mix = [&](int (*channel)(QRgb)) {
            const double top = channel(at(x0, y0)) * (1 - ax) + channel(at(x0 + 1, y0)) * ax;
            const double bottom = channel(at(x0, y0 + 1)) * (1 - ax) + channel(at(x0 + 1, y0 + 1)) * ax;
            return int(std::lround(top * (1 - ay) + bottom * ay));
        };
        return qRgb(mix(qRed), mix(qGreen), mix(qBlue));
    }

    // What each pixel of the desktop should show: the output rects the
    // program laid into each window, the canvas under them, black elsewhere.
    QImage expectedScreen() const
    {
        QImage want(desktop.size(), QImage::Format_RGB32);
        want.fill(kBlack);
        for (const auto& window : manager->windowPool()) {
            VEngineObject* target = window->currentRenderTarget();
            const QRect at = window->geometry();
            QList<VRenderRectBase*> rects;
            for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(4))
                if (rect->targetObject() == target && rect->isEnabled())
                    rects << rect;
            for (int y = 0; y < at.height(); ++y)
                for (int x = 0; x < at.width(); ++x)
                    for (VRenderRectBase* rect : rects) {
                        QPointF c;
                        if (!canvasPoint(rect->sourceRect(), rect->destRect(), x + 0.5, y + 0.5, &c))
                            continue;
                        QRgb colour = kBlack;
                        for (const QRect& place : layout.places) {
                            const double u = (c.x() - place.x()) / place.width() * kPictureW;
                            const double v = (c.y() - place.y()) / place.height() * kPictureH;
                            if (u >= 0 && u < kPictureW && v >= 0 && v < kPictureH)
                                colour = sampled(u, v);
                        }
                        want.setPixel(at.x() + x, at.y() + y, colour);
                    }
        }
        return want;
    }

    // Desktop pixels off by more than the layout's tolerance; the first few described.
    int mismatches(const QImage& want, QString* first) const
    {
        if (shot.size() != want.size())
            return want.width() * want.height();
        int bad = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb g = shot.pixel(x, y), e = want.pixel(x, y);
                if (std::abs(qRed(g) - qRed(e)) <= layout.tolerance && std::abs(qGreen(g) - qGreen(e)) <= layout.tolerance
                    && std::abs(qBlue(g) - qBlue(e)) <= layout.tolerance)
                    continue;
                if (bad++ < 4 && first)
                    *first += QStringLiteral("(%1,%2) is %3, wants %4; ")
                                  .arg(x)
                                  .arg(y)
                                  .arg(g & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                  .arg(e & 0xFFFFFF, 6, 16, QLatin1Char('0'));
            }
        return bad;
    }

    PixelLayout layout{};
    QImage picture;
};

TEST_P(OutputPixels, EveryPictureLandsOnExactlyThePixelsItsPlaceGives)
{
    picture = QImage(folder.path() + QStringLiteral("/picture.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(kPictureW, kPictureH));
    ASSERT_EQ(addLayoutDisplays().size(), 2);
    manager->relayoutAnalogMonitors();
    ASSERT_EQ(manager->windowPool().size(), 2);
    for (const auto& w : manager->windowPool())
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    drainEvents();
    if (layout.turnedRightPort) {
        // The right window's output rect really is turned.
        bool turned = false;
        for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(4)) {
            const PointRect& d = rect->destRect();
            turned = turned || (std::abs(d.ltx - d.lbx) > 1 && std::abs(d.lty - d.rty) > 1);
        }
        ASSERT_TRUE(turned);
    }

    const QImage want = expectedScreen();
    want.save(QDir(QStringLiteral(OST_SCREENSHOT_DIR)).filePath(QStringLiteral("output_pixels_%1_expected.png").arg(layout.name)));
    QScreen* screen = QGuiApplication::primaryScreen();
    QString first;
    int bad = 0;
    enginetest::waitFor([&] {
        api->requestRedraw();
        shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        first.clear();
        bad = mismatches(want, &first);
        return bad == 0;
    });
    save(QStringLiteral("output_pixels_%1.png").arg(layout.name).toLatin1().constData());
    EXPECT_EQ(bad, 0) << first.toStdString() << " see output_pixels_" << layout.name << ".png";
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutputPixels,
                         ::testing::Values(std::string("one_to_one"), std::string("twice_as_large"),
                                           std::string("turned_a_quarter")),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
