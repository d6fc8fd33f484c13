// A digital clock and a count-down added through their commands, placed on a
// layer and drawn by the real engine on a headless canvas: the clock's
// seconds advance on the canvas, the count-down reaches its zero form.

#include "commands/mediaaddcommands.h"
#include "commands/clockcommands.h"
#include "commands/programfileplacement.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "model/programcountdownitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <optional>

using namespace enginetest;

namespace {

constexpr int kCanvasWidth = 400;
constexpr int kCanvasHeight = 100;

// How far the read-back region differs from a reference picture: the share of
// pixels (in thousandths) whose brightness differs by more than a half, at the
// best of the offsets up to one pixel (the engine may place a picture a pixel
// off its rect's corner).
int differenceOf(const QImage& shown, const QImage& reference)
{
    const int width = qMin(reference.width(), kCanvasWidth);
    const int height = qMin(reference.height(), kCanvasHeight);
    int best = 1000;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int sx = x + dx, sy = y + dy;
                    const int seen = sx >= 0 && sy >= 0 && sx < shown.width() && sy < shown.height()
                                         ? qGray(shown.pixel(sx, sy))
                                         : 0;
                    if (std::abs(seen - qGray(reference.pixel(x, y))) > 128)
                        ++differing;
                }
            best = qMin(best, differing * 1000 / (width * height));
        }
    return best;
}

// The candidate whose reference the canvas shows, if one does: the nearest
// one, close to the canvas and clearly nearer than every other candidate. The
// engine rasterises the text on its own thread, so glyph edges may differ by a
// shade from the reference drawn here; a different digit differs far more.
template <class Key>
std::optional<Key> shownCandidate(const QImage& shown, const std::vector<std::pair<Key, QImage>>& candidates)
{
    std::optional<Key> best;
    int bestDifference = 1000;
    int secondDifference = 1000;
    for (const auto& [key, reference] : candidates) {
        const int d = differenceOf(shown, reference.convertToFormat(QImage::Format_RGB32));
        if (d < bestDifference) {
            secondDifference = bestDifference;
            bestDifference = d;
            best = key;
        } else if (d < secondDifference) {
            secondDifference = d;
        }
    }
    return bestDifference <= 25 && bestDifference * 3 < secondDifference ? best : std::nullopt;
}

}  // namespace

TEST(ClockKindsOnTheEngine, TheDigitalClocksSecondsAdvanceOnTheCanvas)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);

    auto add = std::make_shared<CmdImpl::Media::AddNumClock>(VSafeObjectRegistry::createGuid(), materialGroup());
    auto* clock = dynamic_cast<VNumClockMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(clock, nullptr);
    // A pinned font and plain colours, time only.
    auto settings = clock->clockInfo();
    settings._bDate = false;
    settings._fmtOfTime = "hh:mm:ss";
    settings.font = QFont("Liberation Sans", 30, QFont::Bold);
    settings._color = Qt::white;
    settings._bkgColor = Qt::black;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::NumClockSetting>(clock, settings));
    const int width = clock->info().width, height = clock->info().height;
    ASSERT_LE(width, kCanvasWidth);
    ASSERT_LE(height, kCanvasHeight);

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto place = std::make_shared<CmdImpl::ProgramFile::Add>(clock, program->layerAt(0), axisRect(0, 0, width, height), 0);
    ASSERT_NE(VCMD::runCommand(place).cast<VProgramFileItemBase*>(), nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    // Which second the canvas shows, among the seconds around now.
    auto shownSecond = [&]() -> std::optional<QDateTime> {
        const QImage& picture = shown.read();
        if (picture.isNull())
            return std::nullopt;
        const QDateTime now = QDateTime::currentDateTime();
        std::vector<std::pair<QDateTime, QImage>> candidates;
        for (int s = -4; s <= 1; ++s) {
            const QDateTime at = now.addSecs(s);
            QImage reference;
            clock->drawClock(reference, at);
            candidates.emplace_back(QDateTime(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second())),
                                    reference);
        }
        return shownCandidate(picture, candidates);
    };
    std::optional<QDateTime> first;
    if (!waitFor([&] { return (first = shownSecond()).has_value(); })) {
        shown.saveLast("clock_engine_failed.png");
        QImage reference;
        clock->drawClock(reference, QDateTime::currentDateTime());
        reference.save(QCoreApplication::applicationDirPath() + "/clock_engine_reference.png");
        FAIL() << "the canvas never showed the time";
    }
    shown.saveLast("clock_engine_first.png");
    std::optional<QDateTime> later;
    EXPECT_TRUE(waitFor([&] {
        later = shownSecond();
        return later && *later > *first;
    })) << "the seconds did not advance from " << first->toString().toStdString();
    shown.saveLast("clock_engine_later.png");

    shown.close();
    EXPECT_TRUE(clearCase());
}

// Ticking the weekday widens the clock's text: its box on the canvas takes the
// new size while the engine keeps drawing the clock, so the text is not
// squeezed into the old box.
TEST(ClockKindsOnTheEngine, TickingTheWeekdayWidensTheClocksBoxOnTheCanvas)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);

    auto add = std::make_shared<CmdImpl::Media::AddNumClock>(VSafeObjectRegistry::createGuid(), materialGroup());
    auto* clock = dynamic_cast<VNumClockMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(clock, nullptr);
    auto settings = clock->clockInfo();
    settings._bDate = false;
    settings._fmtOfTime = "hh:mm:ss";
    settings.font = QFont("Liberation Sans", 20, QFont::Bold);
    settings._color = Qt::white;
    settings._bkgColor = Qt::black;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::NumClockSetting>(clock, settings));
    const QSize before(clock->info().width, clock->info().height);

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto place = std::make_shared<CmdImpl::ProgramFile::Add>(clock, program->layerAt(0),
                                                             axisRect(0, 0, before.width(), before.height()), 0);
    auto* item = VCMD::runCommand(place).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->renderRect(), nullptr);
    program->play(api->alignedTime(1));
    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    ASSERT_TRUE(waitFor([&] { return !shown.read().isNull(); }));

    // The settings change twice while the engine asks for pictures: both
    // widenings reach the box, and going back narrows it again.
    for (const bool week : {true, false, true}) {
        SCOPED_TRACE(week ? "weekday ticked" : "weekday unticked");
        settings._bWeek = week;
        VCMD::runCommand(std::make_shared<CmdImpl::Media::NumClockSetting>(clock, settings));
        // The engine takes pictures of the new size; its reports of the
        // object, which come in meanwhile, leave the size as drawn.
        const QSize now(clock->info().width, clock->info().height);
        EXPECT_TRUE(waitFor([&] {
            int w = 0, h = 0;
            float aspect = 0;
            VMediaEngine::current()->videoInfo(item->engineMedia(), w, h, aspect);
            return QSize(w, h) == now;
        }));
        EXPECT_EQ(QSize(clock->info().width, clock->info().height), now);
        if (week)
            EXPECT_GT(now.width(), before.width() + 20);
        else
            EXPECT_EQ(now.width(), before.width());
        const PointRect dest = item->renderRect()->destRect();
        EXPECT_NEAR(dest.rtx - dest.ltx, now.width(), 0.5);
        EXPECT_NEAR(dest.lby - dest.lty, now.height(), 0.5);
        EXPECT_EQ(item->fileInfo().width, now.width());
    }
    ASSERT_LE(clock->info().width, kCanvasWidth);

    // The canvas shows the weekday beyond the old box, as wide as the clock
    // draws it (neither cut at the old width nor squeezed into it).
    auto brightColumns = [&](const QImage& picture) {
        int last = -1, beyond = 0;
        for (int x = 0; x < qMin(picture.width(), kCanvasWidth); ++x)
            for (int y = 0; y < qMin(picture.height(), kCanvasHeight); ++y)
                if (qGray(picture.pixel(x, y)) > 128) {
                    last = x;
                    beyond += x > before.width() ? 1 : 0;
                    break;
                }
        return std::pair<int, int>(last, beyond);
    };
    QImage reference;
    clock->drawClock(reference, QDateTime::currentDateTime());
    const auto [referenceEnd, referenceBeyond] = brightColumns(reference);
    ASSERT_GT(referenceBeyond, 20);
    if (!waitFor([&, referenceEnd = referenceEnd, referenceBeyond = referenceBeyond] {
            const QImage& picture = shown.read();
            if (picture.isNull())
                return false;
            const auto [end, beyond] = brightColumns(picture);
            return std::abs(end - referenceEnd) <= 3 && beyond >= referenceBeyond * 3 / 4;
        })) {
        shown.saveLast("clock_weekday_failed.png");
        FAIL() << "the canvas never showed the clock with its weekday at its size";
    }
    shown.saveLast("clock_weekday.png");
    shown.close();
    EXPECT_TRUE(clearCase());
}

TEST(ClockKindsOnTheEngine, ACountDownPlayedWithItsProgramReachesZero)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kCanvasWidth, kCanvasHeight);

    auto add = std::make_shared<CmdImpl::Media::AddTimer>(VSafeObjectRegistry::createGuid(), materialGroup(), true);
    auto* count = dynamic_cast<VCountDownMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(count, nullptr);
    auto settings = count->countInfo();
    settings._prefixStr = "T";
    settings._timingLength = 4;
    settings._bViewMode = false;
    settings.font = QFont("Liberation Sans", 30, QFont::Bold);
    settings._color = Qt::white;
    settings._bkgColor = Qt::black;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TimerSetting>(count, settings, count->name()));

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    // The pictures of every second the count shows, and of its zero form.
    std::vector<std::pair<int, QImage>> candidates;
    for (int left = 0; left <= 4; ++left) {
        VCountState state;
        state.heldSeconds = left;
        state.paused = true;
        candidates.emplace_back(left, VCountDownMediaItem::drawCount(
                                          settings, VCountDownMediaItem::countText(settings, state, QDateTime::currentDateTime())));
    }
    const QSize size = candidates.front().second.size();
    auto place = std::make_shared<CmdImpl::ProgramFile::Add>(count, program->layerAt(0),
                                                             axisRect(0, 0, size.width(), size.height()), 0);
    auto* item = dynamic_cast<VProgramCountDownItem*>(VCMD::runCommand(place).cast<VProgramFileItemBase*>());
    ASSERT_NE(item, nullptr) << "a count-down is placed as a count-down file item";
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(shown.isValid());
    std::optional<int> seen;
    auto shows = [&] {
        const QImage& picture = shown.read();
        seen = picture.isNull() ? std::nullopt : shownCandidate(picture, candidates);
        return seen.has_value();
    };
    if (!waitFor(shows)) {
        shown.saveLast("countdown_engine_failed.png");
        FAIL() << "the canvas never showed the count";
    }
    const int firstSeen = *seen;
    shown.saveLast("countdown_engine_running.png");
    EXPECT_TRUE(waitFor([&] { return shows() && *seen == 0; })) << "the count did not reach zero";
    EXPECT_GT(firstSeen, 0) << "the count started at zero";
    shown.saveLast("countdown_engine_zero.png");
    EXPECT_TRUE(item->countState().running);

    shown.close();
    EXPECT_TRUE(clearCase());
}
