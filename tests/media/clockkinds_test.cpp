// The clock kinds: the digital clock's and the count-down's texts, their
// saved forms (names included), the analogue clock's keys and face (their
// pictures taken on the engine's thread are in threads/).

#include "core/invoker.h"
#include "core/lunardate.h"
#include "media/analogclockpainter.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/simulateclockmediaitem.h"
#include "tests/media/enginepictures.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fixed moment, passed in as "now", lets the expected texts be written out without depending on
// when the test runs.
const QDateTime kNow(QDate(2026, 3, 9), QTime(15, 30, 5));  // a Monday

// Reads an attribute as text, the form in which the saved values are compared below.
QString attr(const VDataPack& node, const char* key)
{
    return node.attribute(QString::fromLatin1(key)).toString();
}

}  // namespace

TEST(ClockKindTexts, TheDigitalClockShowsTheShiftedDateAndTimeAsConfigured)
{
    // Each case changes a copy of a new clock's settings, so a case lists only what differs from
    // the defaults, and its text shows the effect of just that.
    const auto base = st_ClockMediaStru::_ClockInfo::newClock();
    struct Case
    {
        const char* name;
        std::function<void(st_ClockMediaStru::_ClockInfo&)> change;
        QString text;
    };
    const QString date = QStringLiteral("2026") + QString::fromUtf8("年03月09日");
    // A new clock has the advance flag on, which turns a day difference of 1 into 8 March; with
    // the flag off the same 1 gives 10 March. The time difference is likewise taken away: 15:30:05
    // less 01:00:10 is 14:29:55. The spaces around the time belong to the text and stay even when
    // the date is hidden.
    const std::vector<Case> cases = {
        {"new clock", [](auto&) {}, date + "  15:30:05 "},
        {"advance, one day back", [](auto& s) { s._iDayDiff = 1; }, QString::fromUtf8("2026年03月08日") + "  15:30:05 "},
        {"no advance, one day on",
         [](auto& s) {
             s._iDayDiff = 1;
             s._bAdvance = false;
         },
         QString::fromUtf8("2026年03月10日") + "  15:30:05 "},
        {"time difference of 01:00:10 back", [](auto& s) { s._timeDiff = QTime(1, 0, 10); }, date + "  14:29:55 "},
        {"prefix, weekday, multi-line",
         [](auto& s) {
             // With multi-line on, date, time and weekday each end in a line break instead of
             // being separated by spaces. The expected weekday is formatted by Qt from the same
             // moment, so its language need not be written here.
             s._prefixStr = "Now: ";
             s._bWeek = true;
             s._bMultiLine = true;
             s._fmtOfTime = "hh:mm";
         },
         "Now: " + date + "\r\n15:30\r\n" + kNow.toString("dddd") + "\r\n"},
        {"time only", [](auto& s) { s._bDate = false; }, " 15:30:05 "},
        {"lunar date", [](auto& s) { s._bTime = false; s._bDate = false; s._bLunarDate = true; },
         VLunarDateConverter::yearText(2026) + VLunarDateConverter::lunarDateText(2026, 3, 9) + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one case's change from reaching the next.
        auto settings = base;
        c.change(settings);
        EXPECT_EQ(VClockMediaItem::displayText(settings, kNow), c.text);
    }
}

TEST(ClockKindTexts, TheCountShowsItsUnitsAndTheZeroForm)
{
    // Only the prefix is set; the cases rely on the remaining defaults, a relative count-down that
    // shows seconds only.
    st_CountDownMediaStru::_CountDownInfo base;
    base._prefixStr = "T";
    struct Case
    {
        const char* name;
        std::function<void(st_CountDownMediaStru::_CountDownInfo&, VCountState&)> change;
        QString text;
    };
    const QString sec = QString::fromUtf8("秒");
    // For a running count-down the reference time is the moment it ends, for a running count-up
    // the moment it began. The smallest shown unit is padded to two digits, and a larger unit that
    // is switched off is not split out, so 90 s stays "90" until minutes are shown.
    const std::vector<Case> cases = {
        {"90 s left, seconds only, not reduced",
         [](auto&, auto& c) {
             c.running = true;
             c.referenceTime = kNow.addSecs(90);
         },
         "T 90" + sec},
        {"90 s left with minutes",
         [](auto& s, auto& c) {
             // With minutes shown, 90 s splits into 1 minute and 30 seconds, each padded to two
             // digits.
             s._bMinuteShow = true;
             c.running = true;
             c.referenceTime = kNow.addSecs(90);
         },
         "T 01" + QString::fromUtf8("分钟") + "30" + sec},
        {"clock form with hours and minutes",
         [](auto& s, auto& c) {
             // The view mode off replaces the unit words by colons: 3 * 3600 + 62 seconds are 3
             // hours, 1 minute and 2 seconds.
             s._bViewMode = false;
             s._bHourShow = s._bMinuteShow = true;
             c.running = true;
             c.referenceTime = kNow.addSecs(3 * 3600 + 62);
         },
         "T 03:01:02"},
        {"stopped and reset shows the whole length",
         [](auto& s, auto& c) {
             // A pending reset wins over the 3 seconds still held, so the full 75 are shown.
             s._timingLength = 75;
             c.resetPending = true;
             c.heldSeconds = 3;
         },
         "T 75" + sec},
        {"paused keeps its seconds", [](auto&, auto& c) { c.heldSeconds = 42; c.paused = true; }, "T 42" + sec},
        {"absolute count-down past its target",
         [](auto& s, auto&) {
             // An absolute count measures against the target date instead of the reference time.
             // The target passed 5 seconds ago, and the result stops at zero rather than going
             // negative.
             s._bRelative = false;
             s._strTargetDate = kNow.addSecs(-5);
         },
         "T 00" + sec},
        {"reset count-up is zero",
         [](auto& s, auto& c) {
             // For a count-up a reset means zero, not the length, and the 20 held seconds are
             // again ignored.
             s._bCountDown = false;
             c.resetPending = true;
             c.heldSeconds = 20;
         },
         "T 00" + sec},
        {"count-up stops at the length",
         [](auto& s, auto& c) {
             // 100 seconds have passed since the start, but the count is capped at its length of
             // 30.
             s._bCountDown = false;
             s._timingLength = 30;
             c.running = true;
             c.referenceTime = kNow.addSecs(-100);
         },
         "T 30" + sec},
        {"multi-line with days",
         [](auto& s, auto& c) {
             // 86400 + 7200 + 5 seconds are 1 day, 2 hours and 5 seconds. The commas mark where
             // the drawing code splits the text into lines; days are not padded, while hours and
             // seconds are.
             s._bMultiLine = true;
             s._bDayShow = s._bHourShow = true;
             c.running = true;
             c.referenceTime = kNow.addSecs(86400 + 7200 + 5);
         },
         "T, 1" + QString::fromUtf8("天") + ", 02" + QString::fromUtf8("小时") + " 05" + sec},
        {"invalid target date", [](auto& s, auto&) { s._bRelative = false; s._strTargetDate = QDateTime(); },
         "T 00" + sec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = base;
        // A default state is neither running, paused nor waiting for a reset, so each case sets
        // just the flags it needs.
        VCountState state;
        c.change(settings, state);
        EXPECT_EQ(VCountDownMediaItem::countText(settings, state, kNow), c.text);
    }
    // A running count-down takes the shown seconds as the ones it holds.
    VCountState running;
    // countText takes the state by reference and writes to it, so a call made for its text also
    // updates the count. This is what a later pause shows, as in the case that keeps its 42
    // seconds.
    running.running = true;
    running.referenceTime = kNow.addSecs(17);
    VCountDownMediaItem::countText(base, running, kNow);
    EXPECT_EQ(running.heldSeconds, 17);
}

TEST(ClockKindTexts, AMultiLineCountWithoutDaysDrawsTwoBands)
{
    st_CountDownMediaStru::_CountDownInfo s;
    s.font = QFont("DejaVu Sans", 20);
    s._color = Qt::white;
    s._bkgColor = Qt::black;
    s._bMultiLine = true;
    const QImage two = VCountDownMediaItem::drawCount(s, "A,B,C");
    // The font height differs between machines, so it is measured, and on the image itself so that
    // its resolution is the one used.
    const int line = QFontMetrics(s.font, &two).height();
    // Each band is one line height plus 20: two bands give 2 * line + 40. The text has three comma
    // parts, yet without days only two bands are made; switching days on adds the third.
    EXPECT_EQ(two.height(), 2 * line + 40);
    s._bDayShow = true;
    EXPECT_EQ(VCountDownMediaItem::drawCount(s, "A,B,C").height(), 3 * line + 60);
}

TEST(ClockKindRecords, ClocksAndCountsComeBackWithTheirSettingsAndNames)
{
    FakeMediaEngine engine;
    VNumClockMediaItem clock(VSafeObjectRegistry::createGuid());
    EXPECT_EQ(clock.name(), QString::fromUtf8("数字时钟"));
    // This is a copy; the changes reach the clock only through applySettings.
    auto settings = clock.clockInfo();
    settings._prefixStr = "Paris ";
    settings._bWeek = true;
    settings._iDayDiff = 2;
    settings._timeDiff = QTime(6, 0, 0);
    settings._color = QColor(10, 20, 30, 40);
    settings.font = QFont("Liberation Sans", 30);
    clock.applySettings(settings);
    clock.rename("Lobby clock", false);
    VDataPack node;
    clock.save(node);
    // Colours are saved as red, green, blue and alpha in decimal, separated by commas.
    EXPECT_EQ(attr(node, "_color"), "10,20,30,40");
    EXPECT_EQ(attr(node, "_timeDiff"), "06:00:00");

    std::unique_ptr<VMediaItemBase> again(createNumClockMediaItem(node));
    auto* reloaded = dynamic_cast<VNumClockMediaItem*>(again.get());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->guid(), clock.guid());
    EXPECT_EQ(reloaded->name(), "Lobby clock");
    // Compares the settings as a whole, so a field lost in saving or loading shows up if it
    // differs from its default.
    EXPECT_TRUE(reloaded->clockInfo() == clock.clockInfo());
    EXPECT_EQ(reloaded->info().width, clock.info().width);

    // Flags saved as text read back as flags.
    VDataPack texts = node;
    // The clock was saved with the weekday on, so the text "false" has to be read for its meaning
    // and not merely as a value that is present.
    texts.setAttribute("_bWeek", "false");
    texts.setAttribute("_bDate", "true");
    st_ClockMediaStru record;
    record.load(texts);
    EXPECT_FALSE(record.info._bWeek);
    EXPECT_TRUE(record.info._bDate);
    // A colour needs four parts. One with three is not taken over in part: the result is opaque
    // black, with nothing of 1, 2 or 3 in it.
    texts.setAttribute("_color", "1,2,3");
    record.load(texts);
    EXPECT_EQ(record.info._color, QColor(0, 0, 0, 255));

    // Kind 1 is a count-down and 0 a count-up, as their default names show. Both are loaded by the
    // same creator, so the saved data must carry the kind, which the type comparison below checks.
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        VCountDownMediaItem count(VSafeObjectRegistry::createGuid(), kind);
        EXPECT_EQ(count.name(), QString::fromUtf8(kind == 1 ? "倒计时1" : "正计时1"));
        auto s = count.countInfo();
        s._timingLength = 300;
        s._iNum = 5;
        s._iUnit = 1;
        s._bMinuteShow = true;
        s._strTargetDate = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
        count.applySettings(s);
        count.rename("Speech timer", false);
        VDataPack saved;
        count.save(saved);
        std::unique_ptr<VMediaItemBase> loaded(createCountDownMediaItem(saved));
        auto* back = dynamic_cast<VCountDownMediaItem*>(loaded.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type(), count.type());
        EXPECT_EQ(back->name(), "Speech timer");
        EXPECT_TRUE(back->countInfo() == count.countInfo());
    }
}

TEST(ClockKindRecords, TheAnalogueClockWritesItsKeysAndReadsMissingOnesAsTheirFallbacks)
{
    VSimulateClockMediaItem clock(VSafeObjectRegistry::createGuid());
    EXPECT_EQ(clock.info().width, 800);
    VDataPack node;
    clock.save(node);
    // Colours are saved as signed 32-bit decimals: 0xffff0000 becomes -65536, and a value with all
    // bits set becomes -1. The state 11 is 1 + 2 + 8, the flags for the date lines tested further
    // down.
    const std::vector<std::pair<const char*, QString>> expected = {
        {"s_pointSize", "40"},          {"s_fontState", "0"},         {"s_fontColor", "-1"},
        {"s_backColor", "0"},           {"s_fixedText", QString::fromUtf8("北京")},
        {"s_state", "11"},              {"s_hourHandColor", QString::number(qint32(0xffff0000))},
        {"s_minutePointColor", QString::number(qint32(0xffff0000))},
        {"s_minuteHandColor", QString::number(qint32(0xff00ff00))},
        {"s_secondPointColor", QString::number(qint32(0xff00ff00))},
        {"s_secondHandColor", QString::number(qint32(0xff0000ff))},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(attr(node, key), value) << key;

    clock.rename("Tower", false);
    VDataPack renamed;
    clock.save(renamed);
    // The three lowest bits carry bold, italic and underline, so 7 switches all three on. A new
    // clock saves 0.
    renamed.setAttribute("s_fontState", "7");
    std::unique_ptr<VMediaItemBase> again(createSimClockMediaItem(renamed));
    auto* loaded = dynamic_cast<VSimulateClockMediaItem*>(again.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->guid(), clock.guid());
    EXPECT_EQ(loaded->name(), "Tower");
    const QFont font = loaded->clockInfo().font;
    EXPECT_TRUE(font.bold() && font.italic() && font.underline());

    // The fallbacks for missing keys are not a new clock's defaults: only the point size of 40
    // agrees, while the state falls to 0 instead of 11, the colours to all zeros, and the fixed
    // text to nothing.
    VSimulateClockMediaItem bare(VSafeObjectRegistry::createGuid());
    bare.loadClockSettings({});
    const auto s = bare.clockInfo();
    EXPECT_TRUE(s.font.family().isEmpty());
    EXPECT_EQ(s.font.pointSize(), 40);
    EXPECT_EQ(s.hourHandColor, (VColorRecord{0, 0, 0, 0}));
    EXPECT_EQ(s.fontColor, (VColorRecord{0, 0, 0, 0}));
    EXPECT_TRUE(s.fixedText.isEmpty());
    EXPECT_EQ(s.state, 0);
}

TEST(ClockKindPictures, TheAnalogueClockDrawsOnceATickOrWhenForced)
{
    VSimulateClockMediaItem clock(VSafeObjectRegistry::createGuid());
    // A new clock counts as stale, so the first unforced request draws. That clears the mark, and
    // the next unforced request returns a null image unless a tick came in between; a forced one
    // draws regardless.
    EXPECT_EQ(clock.currentImage(false).size(), QSize(800, 800));
    EXPECT_TRUE(clock.currentImage(false).isNull());
    EXPECT_FALSE(clock.currentImage(true).isNull());
    // The tick marks the face stale again.
    QElapsedTimer waited;
    waited.start();
    // Processing events lets the tick arrive; the 30 s limit ends the wait if it does not, and the
    // check after the loop then reports it.
    while (!clock.isDirty() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(clock.isDirty());
    // The face is stale again, so it is drawn without being forced.
    EXPECT_FALSE(clock.currentImage(false).isNull());
}

TEST(ClockKindPictures, TheFacePaintsInTheCentredSquareWithItsDateLines)
{
    st_SimulateClockMediaStru::_SimulateClockInfo info;
    info.backColor = VColorRecord{255, 0, 0, 255};  // opaque blue
    // The face takes the largest centred square: 600 wide in a 1000 by 600 picture, so it starts
    // at (1000 - 600) / 2 = 200 and ends before 800. The points at x = 100 and 900 lie outside it.
    QImage wide(1000, 600, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the checks outside the face need a known transparent
    // start.
    wide.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&wide);
        paintAnalogClock(painter, info);
    }
    EXPECT_EQ(qAlpha(wide.pixel(100, 300)), 0) << "the strip left of the face is not filled";
    // A point in the corner of the square shows the plain background. It also fixes the order of a
    // colour record: blue, green, red, alpha.
    EXPECT_EQ(wide.pixel(205, 5), qRgb(0, 0, 255)) << "the face's square starts at x = 200";
    EXPECT_EQ(qAlpha(wide.pixel(900, 300)), 0);
    // Written beside the test program for viewing; the result is not checked, so a failed write
    // does not fail the test.
    wide.save(QCoreApplication::applicationDirPath() + "/analogclock_face_wide.png");

    const QDate monday(2026, 3, 9);
    struct Case
    {
        int state;
        QString text;
    };
    // The expected lunar text comes from the converter itself, so these cases check where it is
    // placed and not the calendar conversion.
    const QString lunar = VLunarDateConverter::yearText(2026) + VLunarDateConverter::lunarDateText(2026, 3, 9);
    // The state is a set of flags: 1 shows month and day, 2 the weekday, 4 the lunar date, and 8
    // puts the second part on a new line where otherwise a tab stands. So 11 = 1 + 2 + 8 gives the
    // date, a line break and the weekday, and 5 = 1 + 4 gives the date, a tab and the lunar text.
    const std::vector<Case> cases = {
        {0, ""},
        {11, QString::fromUtf8("3/9\n星期一 ")},
        {2, QString::fromUtf8("\t星期一 ")},
        {4 | 8, "\n" + lunar},
        {5, "3/9\t" + lunar},
    };
    for (const Case& c : cases) {
        info.state = c.state;
        EXPECT_EQ(clockDateText(info, monday), c.text) << c.state;
    }
}
