// The formatting and geometry helpers, case by case.
#include "ui/formathelpers.h"

#include "engine/base/strings.h"
#include "engine/exports/fileinfo.h"

#include <QFontMetrics>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(FormatHelpers, FileSizesPickTheirUnit)
{
    const struct
    {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0Bytes"},           {512, "512Bytes"},         {1023, "1023Bytes"},
        {1024, "1.00KB"},        {1536, "1.50KB"},          {1048575, "1024.00KB"},
        {1048576, "1.00M"},      {1572864, "1.50M"},        {1073741824, "1.00G"},
        {5368709120LL, "5.00G"}, {1099511627776LL, "1024.00G"},
    };
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of 1 M, so
    // it stays in KB and rounds to 1024.00KB. G is the largest unit, so 1024 G does not move up to
    // another.
    for (const auto& c : cases)
        EXPECT_EQ(formatFileSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // A negative size means unknown and gives a word instead of a number.
    EXPECT_EQ(formatFileSize(-1), QStringLiteral("未知"));
}

TEST(FormatHelpers, DurationsAreHoursMinutesSeconds)
{
    const struct
    {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {3600000 - 1, "00:59:59"},
        {3600000, "01:00:00"},
        {(25 * 3600 + 61) * 1000LL, "25:01:01"},
        {360000000, "100:00:00"},
    };
    // Milliseconds are cut, not rounded: 3599999 ms is still 00:59:59. Hours do not wrap at a day:
    // 25 * 3600 + 61 seconds read 25:01:01, and from 100 hours on the field grows to three digits.
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// Alpha sits in the top byte: red 0x12, green 0x34, blue 0x56 and alpha 0x78 pack to 0x78123456.
// Both directions are checked, so a swapped channel shows up.
TEST(FormatHelpers, ColourTextsPackAlphaRedGreenBlue)
{
    const struct
    {
        QColor colour;
        std::uint32_t argb;
    } cases[] = {
        {QColor(255, 0, 0), 0xFFFF0000u},
        {QColor(0, 255, 0, 128), 0x8000FF00u},
        {QColor(0x12, 0x34, 0x56, 0x78), 0x78123456u},
        {QColor(0, 0, 0, 0), 0x00000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorToArgb(c.colour), c.argb);
        EXPECT_EQ(colorFromArgb(c.argb), c.colour);
        EXPECT_EQ(colorFromArgb(c.argb).alpha(), c.colour.alpha());
    }
}

TEST(FormatHelpers, FittingKeepsTheAspectWithEvenSides)
{
    float aspect = 1.0f;
    int w = 0, h = 0;
    fitSizeKeepAspect(1920, 1080, aspect, w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // An aspect of 1.0 comes back unchanged, not as the frame's 16:9.
    EXPECT_FLOAT_EQ(aspect, 1.0f);

    aspect = 1.0667f;
    // The aspect goes in as a pixel ratio and comes out as the picture's: 1.0667 * 720 / 576 =
    // 1.3334. The width stays, and the height becomes 720 / 1.3334, about 540. Since the argument
    // is overwritten, it has to be set again before each call.
    fitSizeKeepAspect(720, 576, aspect, w, h);
    EXPECT_NEAR(aspect, 1.3334f, 0.0001f);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 540);

    int x = -1, y = -1;
    // 4:3 in 1920x1080 takes the full height and a width of 1440, which leaves (1920 - 1440) / 2 =
    // 240 on each side.
    centerFitOffset(1920, 1080, 4, 3, x, y);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 0);
    centerFitOffset(1000, 1000, 16, 9, x, y);  // too wide: full width, centred vertically
    EXPECT_EQ(x, 0);
    // 1000 * 9 / 16 is 562.5, cut to 562, so the offset is 219.
    EXPECT_EQ(y, (1000 - 562) / 2);
}

TEST(FormatHelpers, PointsTurnAndMeasure)
{
    // With y running down the screen, a positive angle turns clockwise: (10, 0) goes to (0, 10).
    const QPointF turned = rotatePoint({10, 0}, {0, 0}, 90);
    EXPECT_NEAR(turned.x(), 0, 1e-5);
    EXPECT_NEAR(turned.y(), 10, 1e-5);
    const QPointF around = rotatePoint({6, 5}, {5, 5}, 180);
    EXPECT_NEAR(around.x(), 4, 1e-5);
    EXPECT_NEAR(around.y(), 5, 1e-5);

    EXPECT_FLOAT_EQ(vectorLength(3, 4), 5.0f);
    // Only whole parts count: the offsets are 3 and 4, so the distance is 5. The exact offsets
    // 3.05 and 4.79 would give about 5.68.
    EXPECT_FLOAT_EQ(pointDistance({0.9, 0.2}, {3.95, 4.99}), std::sqrt(3.0f * 3 + 4 * 4));
    // The distance is signed by the side of the line: a point below a line drawn left to right is
    // negative.
    EXPECT_DOUBLE_EQ(pointLineDistance({5, 3}, QLineF(0, 0, 10, 0)), -3);
}

TEST(FormatHelpers, QuadFrameFollowsTheQuadsOwnEdges)
{
    // Corners go top left, top right, bottom left, bottom right, not round the outline; another
    // order would give a crossed quad.
    const PointRect upright = quadFromPoints({QPointF(10, 20), QPointF(110, 20), QPointF(10, 70), QPointF(110, 70)});
    EXPECT_EQ(quadWidth(upright), 100);
    EXPECT_EQ(quadHeight(upright), 50);
    const auto local = quadLocalPoints(upright, {QPointF(10, 20), QPointF(60, 45), QPointF(110, 70), QPointF(0, 0)});
    EXPECT_NEAR(local[0].x(), 0, 1e-9);
    EXPECT_NEAR(local[1].x(), 50, 1e-9);
    EXPECT_NEAR(local[1].y(), 25, 1e-9);
    EXPECT_NEAR(local[2].x(), 100, 1e-9);
    // The point (0, 0) lies 20 above the top edge, so its local y is -20: points outside the quad
    // are not clamped.
    EXPECT_NEAR(local[3].y(), -20, 1e-9);

    // A quad turned by 90 degrees: its top edge runs down the screen.
    const PointRect turned = quadFromPoints({QPointF(100, 0), QPointF(100, 40), QPointF(80, 0), QPointF(80, 40)});
    // Local x runs along the top edge, from (100, 0) down to (100, 40), and local y along the side
    // towards (80, 0). So (90, 30) is 30 along and 10 across.
    const auto inTurned = quadLocalPoints(turned, {QPointF(90, 30), QPointF(), QPointF(), QPointF()});
    EXPECT_NEAR(inTurned[0].x(), 30, 1e-9);
    EXPECT_NEAR(inTurned[0].y(), 10, 1e-9);
    const auto corners = pointsFromQuad(turned);
    EXPECT_EQ(corners[2], QPointF(80, 0));
}

TEST(FormatHelpers, ElisionCutsCharactersBytesAndPixels)
{
    // The limit counts the characters kept; the three dots come on top, so a limit of 3 gives six
    // characters.
    EXPECT_EQ(elideChars(QStringLiteral("abcdef"), 3), QStringLiteral("abc..."));
    EXPECT_EQ(elideChars(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(elideLocal8Bit(QStringLiteral("abcdef"), 4), QStringLiteral("abcd..."));
    EXPECT_EQ(elideLocal8Bit(QStringLiteral("abc"), 4), QStringLiteral("abc"));

}

// Cuts to a byte budget keep whole characters in the local encoding: a
// Chinese character is three bytes in UTF-8 and two in GB18030, a character
// outside the basic plane four bytes (two UTF-16 units) in UTF-8.
TEST(FormatHelpers, ByteBudgetCutsNeverSplitACharacter)
{
    // The locale codec is global to the process, so the current one is remembered here and put
    // back after the loop.
    QTextCodec* const saved = QTextCodec::codecForLocale();
    struct Case
    {
        const char* codec;
        QString text;
        // The budget covers the text alone, without the dots.
        int bytes;
        QString left;
    };
    const QString name = QStringLiteral("预案名称一二三四五六七");
    const QString smile = QString::fromUcs4(U"ab\U0001F600c");
    const Case cases[] = {
        {"UTF-8", name, 18, QStringLiteral("预案名称一二")},
        {"UTF-8", name, 4, QStringLiteral("预")},
        {"UTF-8", name, 2, QString()},
        {"UTF-8", QStringLiteral("无"), 6, QStringLiteral("无")},
        {"UTF-8", QStringLiteral("ab预案"), 6, QStringLiteral("ab预")},
        {"UTF-8", QStringLiteral("下一个预案"), 6, QStringLiteral("下一")},
        {"UTF-8", smile, 5, QStringLiteral("ab")},
        {"UTF-8", smile, 6, QString::fromUcs4(U"ab\U0001F600")},
        {"GB18030", name, 18, QStringLiteral("预案名称一二三四五")},
        {"GB18030", QStringLiteral("a预案"), 4, QStringLiteral("a预")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.text.toStdString() + " " + std::to_string(c.bytes));
        QTextCodec* codec = QTextCodec::codecForName(c.codec);
        ASSERT_NE(codec, nullptr);
        QTextCodec::setCodecForLocale(codec);
        // 18 bytes hold six Chinese characters in UTF-8 but nine in GB18030. With 4 bytes in UTF-8
        // one character fits and the spare byte stays unused; with 5, "ab" leaves three bytes, too
        // few for the four-byte smile, so it is dropped whole.
        EXPECT_EQ(leftLocal8Bit(c.text, c.bytes), c.left);
        // Decoding half a character would leave a replacement character, so its absence shows that
        // the cut fell between characters.
        EXPECT_FALSE(elideLocal8Bit(c.text, c.bytes).contains(QChar::ReplacementCharacter));
        // Dots are due only when the encoded text exceeds the budget: the single character of 3
        // bytes stays as it is with 6.
        const bool cut = c.text.toLocal8Bit().size() > c.bytes;
        EXPECT_EQ(elideLocal8Bit(c.text, c.bytes), cut ? c.left + QStringLiteral("...") : c.text);
        // Checks the table itself: an expected text over its own budget would be a wrong case.
        EXPECT_LE(c.left.toLocal8Bit().size(), c.bytes);
    }
    QTextCodec::setCodecForLocale(saved);
}

TEST(FormatHelpers, PixelElisionKeepsTheSuffixOfFileNames)
{
    const QFont font;
    const QString name = QStringLiteral("a-rather-long-media-file-name-for-the-library.mp4");
    // Half the measured width forces a cut whatever font the machine provides.
    const int width = QFontMetrics(font).horizontalAdvance(name) / 2;
    const QString elided = elideFileName(name, font, width);
    EXPECT_TRUE(elided.endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(elided.contains(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(elided), width);
    EXPECT_EQ(elideFileName(QStringLiteral("short.mp4"), font, 1000), QStringLiteral("short.mp4"));
    EXPECT_EQ(elideText(name, font, 10000), name);
    EXPECT_NE(elideText(name, font, width), name);
}

TEST(FormatHelpers, WideTextAndStyleSheets)
{
    EXPECT_EQ(fromWCharString(L"媒体 clip"), QStringLiteral("媒体 clip"));
    // A null pointer is accepted and gives an empty string.
    EXPECT_EQ(fromWCharString(nullptr), QString());
    EXPECT_TRUE(loadDialogStyleSheet().contains(QStringLiteral("#3c3d41")));
    EXPECT_TRUE(loadAppStyleSheet().contains(QStringLiteral("QMenu")));
}

TEST(FormatHelpers, FileInfoStringsAreReleasedOnceAndCleared)
{
    // Zeroed first, so the entries not filled below are null pointers. The strings come from
    // PellumarAllocString because freeFileInfoStrings() releases them; plain literals could not be
    // freed.
    pellumar::FILE_INFO info{};
    info.fileName = PellumarAllocString(u"clip.mp4");
    info.formatName = PellumarAllocString(u"mov,mp4");
    info.videoCount = 1;
    info.video[0].codecName = PellumarAllocString(u"h264");
    info.video[0].pixelFormat = PellumarAllocString(u"yuv420p");
    info.audioCount = 1;
    info.audio[0].codecName = PellumarAllocString(u"aac");
    info.audio[0].language = PellumarAllocString(u"und");
    freeFileInfoStrings(info);
    // Clearing the pointers is what makes the repeated call below harmless instead of a double
    // free.
    EXPECT_EQ(info.fileName, nullptr);
    EXPECT_EQ(info.video[0].codecName, nullptr);
    EXPECT_EQ(info.audio[0].language, nullptr);
    freeFileInfoStrings(info);  // a second call finds nothing to free

    // The counts drive the walk through fixed-size tables, so 1000 must not run past their end and
    // -5 must not be taken as a length.
    info.videoCount = 1000;  // a damaged count stays inside the tables
    info.audioCount = -5;
    freeFileInfoStrings(info);
}

}  // namespace
