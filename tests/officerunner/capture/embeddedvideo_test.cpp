// A video placed on a slide plays in the live slide show: the office suite
// plays it through its GStreamer media back end, and the runner's copies of
// the show's window, taken a moment apart while that slide shows, differ
// inside the video's frame and nowhere else. The video is made by ffmpeg at
// test time.
#include "capturesupport.h"

#include "officerunner/protocol/officeframeblock.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace CaptureTest;

namespace {

// A 16:9 screen: the capture is the whole slide the show draws on it, less
// its white and black edge lines (797 x 447).
constexpr int kFilmScreenWidth = 800;
constexpr int kFilmScreenHeight = 450;
constexpr int kFilmWidth = 797;
constexpr int kFilmHeight = 447;

// A moving test picture (bars, a sweeping band, a running counter), ten
// seconds of H.264 in MP4, as operators place in their slides.
bool makeFilm(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=s=320x240:r=25:d=10"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The middle half (across and down) of a part of the slide given in
// fractions of it, in pixels: well inside the video's frame wherever the
// media player places its picture within it.
QRect filmPixelsOf(const QRectF& fraction)
{
    const QRectF inner(fraction.x() + fraction.width() / 4, fraction.y() + fraction.height() / 4, fraction.width() / 2,
                       fraction.height() / 2);
    return QRect(int(inner.x() * kFilmWidth), int(inner.y() * kFilmHeight),
                 int(inner.width() * kFilmWidth), int(inner.height() * kFilmHeight));
}

// Pixels of area that differ between a and b by more than a little.
int filmChangedIn(const QImage& a, const QImage& b, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 48)
                ++changed;
        }
    }
    return changed;
}

TEST(LiveSlideShowVideo, APlacedVideoPlaysInsideItsFrame)
{
    if (OstPlatform::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "the office suite is not installed";
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("film.mp4"));
    ASSERT_TRUE(makeFilm(video));
    const QString document = writeVideoPresentation(folder.path(), video);
    ASSERT_FALSE(document.isEmpty());
    const QString key = uniqueKey("film");
    RunnerSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    session.open(int(OfficeDocumentKind::PowerPointShow), document, QStringLiteral("%1,%2,%3").arg(key).arg(kFilmScreenWidth).arg(kFilmScreenHeight));
    const std::optional<OfficeReply> reply = session.nextReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->code, 0) << reply->reason.toStdString();
    EXPECT_EQ(reply->reason, QStringLiteral("1X797X447"));
    session.command(OfficeMessageType::Shown, QString());

    const QRect inside = filmPixelsOf(videoFrameOnSlide());
    // Beside the frame: the slide's background, which never changes.
    const QRect beside(int(0.03 * kFilmWidth), int(0.2 * kFilmHeight), int(0.2 * kFilmWidth),
                       int(0.6 * kFilmHeight));
    // The slide is shown first.
    ASSERT_TRUE(waitFor([&] {
        const std::optional<Frame> frame = readBlock(key, kFilmWidth, kFilmHeight);
        return frame && frame->taken == 0 && frame->picture.pixelColor(beside.center()) == slideLook(1).background;
    }));
    const int samples = ((inside.width() + 1) / 2) * ((inside.height() + 1) / 2);
    QImage first;
    QImage second;
    int moved = 0;
    int besideChanged = 0;
    // Two copies a moment apart, until the video has begun to play in them.
    const bool plays = waitFor(
        [&] {
            std::optional<Frame> a = readBlock(key, kFilmWidth, kFilmHeight);
            if (!a)
                return false;
            QElapsedTimer apart;
            apart.start();
            while (apart.elapsed() < 400)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::optional<Frame> b = readBlock(key, kFilmWidth, kFilmHeight);
            if (!b)
                return false;
            first = a->picture;
            second = b->picture;
            moved = filmChangedIn(first, second, inside);
            besideChanged = filmChangedIn(first, second, beside);
            return moved > samples / 50;
        },
        90000);
    first.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-video-1.png"));
    second.save(QStringLiteral(OST_SCREENSHOT_DIR "/live-video-2.png"));
    EXPECT_TRUE(plays) << moved << " of " << samples << " samples inside the video's frame changed";
    EXPECT_EQ(besideChanged, 0);
    // The frame shows the video, not the slide's background.
    EXPECT_NE(first.pixelColor(inside.center()), slideLook(1).background);

    session.command(OfficeMessageType::Close, QString());
    EXPECT_TRUE(session.waitForExit());
}

}  // namespace
