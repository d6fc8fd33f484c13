#pragma once
// The shared-memory block through which the runner hands the frames of a live
// slide show to the presentation item. Named by the capture key; written by
// the runner, read by the item:
//
//   offset 0            W x H x 4   the frame, 4 bytes per pixel (0xAARRGGBB in
//                                    the machine's byte order, as QImage's
//                                    Format_RGB32), rows top to bottom, no padding
//   offset W x H x 4    4           the slide shown, int32, 1-based, machine order
//   offset W x H x 4+4  1           taken flag: the runner writes 0 with every
//                                    frame, the reader sets 1 once it copied it
//
// W and H travel in the capture reply ("slidesXwidthXheight"). Both sides
// check the sizes before they allocate or touch the block.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <optional>

namespace OfficeFrameBlock {

// The largest frame either side accepts (an 8K picture).
inline constexpr int MaxSide = 8192;

inline bool validSize(int width, int height)
{
    return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide;
}

// Bytes of the block for a frame of width x height (validSize must hold).
inline qsizetype blockBytes(int width, int height)
{
    return qsizetype(width) * height * 4 + 5;
}
inline qsizetype slideOffset(int width, int height) { return qsizetype(width) * height * 4; }
inline qsizetype takenOffset(int width, int height) { return slideOffset(width, height) + 4; }

inline qint32 readSlide(const void* block, int width, int height)
{
    qint32 slide = 0;
    std::memcpy(&slide, static_cast<const char*>(block) + slideOffset(width, height), sizeof slide);
    return slide;
}
inline void writeSlide(void* block, int width, int height, qint32 slide)
{
    std::memcpy(static_cast<char*>(block) + slideOffset(width, height), &slide, sizeof slide);
}

// The capture reply's reason "slidesXwidthXheight": nothing unless it has
// three decimal parts, at least one slide and a valid size.
struct CaptureReply
{
    int slides = 0;
    int width = 0;
    int height = 0;
};

inline std::optional<CaptureReply> parseCaptureReply(const QString& reason)
{
    const QStringList parts = reason.split(QLatin1Char('X'));
    if (parts.size() != 3)
        return std::nullopt;
    CaptureReply reply;
    bool ok[3] = {};
    reply.slides = parts.at(0).toInt(&ok[0]);
    reply.width = parts.at(1).toInt(&ok[1]);
    reply.height = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || reply.slides < 1 || !validSize(reply.width, reply.height))
        return std::nullopt;
    return reply;
}

}  // namespace OfficeFrameBlock
