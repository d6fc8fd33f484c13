// The capture rectangle narrowed to the slide's aspect, and the runner's side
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
    QSize screen;
    QSizeF slide;  // points
    QRect expected;
};

void PrintTo(const Narrowing& n, std::ostream* os)
{
    *os << n.name;
}

class CaptureRect : public ::testing::TestWithParam<Narrowing>
{
};

TEST_P(CaptureRect, IsTheScreenNarrowedToTheSlide)
{
    EXPECT_EQ(narrowedCaptureRect(GetParam().screen, GetParam().slide), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Slides, CaptureRect,
    ::testing::Values(
        // A 4:3 slide on a 16:9 screen: the width is cut by 240 on each side.
        Narrowing{"four_by_three_on_wide", QSize(1920, 1080), QSizeF(720, 540), QRect(240, 0, 1440, 1080)},
        Narrowing{"wide_on_wide", QSize(1920, 1080), QSizeF(960, 540), QRect(0, 0, 1920, 1080)},
        // Portrait screen: 656.25 is cut to 656 at each end.
        Narrowing{"wide_on_portrait", QSize(1080, 1920), QSizeF(960, 540), QRect(0, 656, 1080, 608)},
        Narrowing{"wide_on_wider", QSize(1201, 450), QSizeF(793.7, 446.46), QRect(200, 0, 801, 450)},
        // A slide without size keeps the whole screen.
        Narrowing{"no_slide_size", QSize(800, 600), QSizeF(0, 540), QRect(0, 0, 800, 600)},
        // A hair-thin slide still leaves a column of pixels.
        Narrowing{"thin_slide", QSize(101, 100), QSizeF(0.5, 100), QRect(50, 0, 1, 100)}),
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
