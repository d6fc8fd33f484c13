// The capture rectangle: the slide's own pixels in the show's window; the runner's side
// of the frame block: sizes checked before anything is allocated, a block of
// the key that is already there written only when it holds the whole frame.
#include "officerunner/capture/frameblock.h"
#include "officerunner/capture/slidecapture.h"
#include "officerunner/protocol/officeframeblock.h"

#include "capturesupport.h"

#include <QSharedMemory>

#include <gtest/gtest.h>

#include <cstring>

using namespace CaptureTest;

namespace {

struct Narrowing
{
    const char* name;
    QSize window;
    QSize slide;  // 1/100 mm
    QRect expected;
};

void PrintTo(const Narrowing& n, std::ostream* os)
{
    *os << n.name;
}

class CaptureRect : public ::testing::TestWithParam<Narrowing>
{
};

TEST_P(CaptureRect, HoldsOnlyThePixelsOfTheSlideAsTheShowDrawsIt)
{
    EXPECT_EQ(shownSlideRect(GetParam().window, GetParam().slide), GetParam().expected);
}

// The rectangles of a 28 x 15.75 cm slide lie inside the slide's background
// as the office suite's show drew it in windows of these sizes (read from
// the X screen): the last column and row of each are the background's, the
// next ones the show's white and black edge lines or the window's border.
INSTANTIATE_TEST_SUITE_P(
    Slides, CaptureRect,
    ::testing::Values(
        // Cut to 800 wide, 200 on either side; drawn 799 x 449, the
        // background 797.6 x 447.5 of it.
        Narrowing{"wide_on_wider", QSize(1201, 450), QSize(28000, 15750), QRect(200, 0, 797, 447)},
        Narrowing{"wide_on_taller", QSize(1000, 700), QSize(28000, 15750), QRect(0, 69, 996, 558)},
        Narrowing{"wide_on_four_by_three", QSize(640, 480), QSize(28000, 15750), QRect(0, 60, 637, 357)},
        Narrowing{"wide_on_wide", QSize(1920, 1080), QSize(28000, 15750), QRect(0, 0, 1914, 1074)},
        // Within a pixel of the slide's aspect either way: the side that
        // is too long is cut by the one pixel.
        Narrowing{"a_pixel_too_wide", QSize(1001, 563), QSize(28000, 15750), QRect(0, 0, 996, 559)},
        Narrowing{"a_pixel_too_high", QSize(1025, 577), QSize(28000, 15750), QRect(0, 0, 1021, 572)},
        // A 4:3 slide on a 16:9 window: cut by 240 on each side.
        Narrowing{"four_by_three_on_wide", QSize(1920, 1080), QSize(28000, 21000), QRect(240, 0, 1435, 1075)},
        // A slide without size keeps the whole window.
        Narrowing{"no_slide_size", QSize(800, 600), QSize(0, 15750), QRect(0, 0, 800, 600)},
        // A hair-thin slide still leaves a column of pixels.
        Narrowing{"thin_slide", QSize(101, 100), QSize(10, 28000), QRect(50, 0, 1, 98)}),
    [](const ::testing::TestParamInfo<Narrowing>& info) { return std::string(info.param.name); });

TEST(FrameBlock, SizesOutsideTheBoundAreRefusedBeforeAnyBlockIsMade)
{
    const QString key = uniqueKey("bound");
    for (const QSize size : {QSize(0, 10), QSize(10, -1), QSize(OfficeFrameBlock::MaxSide + 1, 10),
                             QSize(10, OfficeFrameBlock::MaxSide + 1), QSize(100000, 100000)}) {
        VFrameBlock block(key);
        QString reason;
        EXPECT_FALSE(block.open(size.width(), size.height(), &reason));
        EXPECT_EQ(reason, QStringLiteral("截图尺寸无效:%1x%2").arg(size.width()).arg(size.height()));
        EXPECT_FALSE(block.isOpen());
        EXPECT_FALSE(blockExists(key));
    }
}

TEST(FrameBlock, AFrameIsWrittenWithItsSlideNumberAndTheTakenFlagCleared)
{
    const QString key = uniqueKey("frame");
    VFrameBlock block(key);
    QString reason;
    ASSERT_TRUE(block.open(40, 30, &reason)) << reason.toStdString();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    picture.setPixelColor(39, 29, QColor(200, 100, 50));
    ASSERT_TRUE(markTaken(key, 40, 30));
    ASSERT_TRUE(block.write(picture, 7));
    std::optional<Frame> frame = readBlock(key, 40, 30);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->blockSize, 40 * 30 * 4 + 5);
    EXPECT_EQ(frame->slide, 7);
    EXPECT_EQ(frame->taken, 0);
    EXPECT_EQ(frame->picture.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(frame->picture.pixelColor(39, 29), QColor(200, 100, 50));
    // A picture of another size is not written.
    EXPECT_FALSE(block.write(QImage(41, 30, QImage::Format_RGB32), 8));
    block.release();
    EXPECT_FALSE(blockExists(key));
}

TEST(FrameBlock, ABlockOfTheKeyThatIsTooSmallIsNeverWrittenPastItsEnd)
{
    // Another process holds a small block under the key.
    const QString key = uniqueKey("small");
    QSharedMemory held(key);
    ASSERT_TRUE(held.create(64));
    std::memset(held.data(), 0x5a, 64);

    VFrameBlock block(key);
    QString reason;
    EXPECT_FALSE(block.open(40, 30, &reason));
    EXPECT_EQ(reason, QStringLiteral("共享内存大小不符:64"));
    EXPECT_FALSE(block.write(QImage(40, 30, QImage::Format_RGB32), 1));
    const QByteArray bytes(static_cast<const char*>(held.constData()), 64);
    EXPECT_EQ(bytes, QByteArray(64, 0x5a));
}

TEST(FrameBlock, ALargerBlockOfTheKeyIsJoinedAndWrittenWithinItsEnd)
{
    const QString key = uniqueKey("large");
    const qsizetype bytes = OfficeFrameBlock::blockBytes(4, 3);
    QSharedMemory held(key);
    ASSERT_TRUE(held.create(int(bytes) + 16));
    std::memset(held.data(), 0x5a, size_t(bytes) + 16);

    VFrameBlock block(key);
    QString reason;
    ASSERT_TRUE(block.open(4, 3, &reason)) << reason.toStdString();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(block.write(picture, 2));
    const char* data = static_cast<const char*>(held.constData());
    EXPECT_EQ(OfficeFrameBlock::readSlide(data, 4, 3), 2);
    EXPECT_EQ(data[OfficeFrameBlock::takenOffset(4, 3)], 0);
    EXPECT_EQ(QByteArray(data + bytes, 16), QByteArray(16, 0x5a));
}

}  // namespace
