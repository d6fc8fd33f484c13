#pragma once
// What the prize-draw picture tests share: participant pictures made at test
// time (top red, bottom blue, the name written on them), a draw built from
// them, and pixel read-back by colour.

#include "media/lottery/lotterymediaitem.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace lotterytest {

// A picture of a participant: the upper half red, the lower half blue, the
// name in white across the middle, so that a flip or a cut shows.
inline QImage participantPicture(const QString& name, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(220, 30, 30));
    QPainter painter(&image);
    painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2), QColor(30, 40, 220));
    QFont font;
    font.setPixelSize(std::max(8, size.height() / 6));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size.width(), size.height()), Qt::AlignCenter, name);
    return image;
}

// A folder of participant pictures (one file per key) and settings naming them.
struct Participants
{
    QTemporaryDir dir;

    st_LotterySettingStru settings(const QStringList& keys, const QVector<st_LotteryPrizeStru>& prizes,
                                   const QSize& pictureSize = QSize(200, 150))
    {
        for (const QString& key : keys) {
            const QString format = key.endsWith(QLatin1String(".jpg")) ? "JPG" : "PNG";
            participantPicture(VLotteryMediaItem::listedName(key), pictureSize)
                .save(dir.filePath(key), qPrintable(format));
        }
        st_LotterySettingStru s;
        s.name = QStringLiteral("Draw");
        s.personFolder = dir.path();
        s.prizes = prizes;
        s.loadPersons(keys);
        return s;
    }
};

struct ItemDeleter
{
    void operator()(VLotteryMediaItem* item) const { delete item; }
};
using ItemPtr = std::unique_ptr<VLotteryMediaItem, ItemDeleter>;

inline ItemPtr makeDraw(const st_LotterySettingStru& settings)
{
    return ItemPtr(new VLotteryMediaItem(VSafeObjectRegistry::createGuid(), settings));
}

// Sets the current prize and the present winners of prizes directly.
inline void setWinners(VLotteryMediaItem& item, const QString& current, const QMap<QString, QStringList>& winners)
{
    VLotteryDrawData& d = item.drawData();
    QMutexLocker locker(&d.mutex);
    d.currentPrize = current;
    d.prizeWinners = winners;
}

inline bool near(QRgb pixel, const QColor& colour, int tolerance)
{
    return qAlpha(pixel) > 200 && std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The smallest rectangle holding every pixel near the colour; null when none is.
inline QRect boundsOf(const QImage& picture, const QColor& colour, int tolerance = 24)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (near(line[x], colour, tolerance))
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

// Runs of indices (rows or columns) that hold the colour; runs less than gap
// apart are one (the letters of one word).
inline QVector<QPair<int, int>> runsOf(const QImage& picture, const QColor& colour, bool rows, const QRect& within,
                                       int tolerance = 24, int gap = 1)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QVector<QPair<int, int>> runs;
    const int from = rows ? within.top() : within.left(), to = rows ? within.bottom() : within.right();
    bool open = false;
    for (int i = from; i <= to; ++i) {
        bool hit = false;
        const int a = rows ? within.left() : within.top(), b = rows ? within.right() : within.bottom();
        for (int j = a; j <= b && !hit; ++j)
            hit = near(rows ? image.pixel(j, i) : image.pixel(i, j), colour, tolerance);
        if (hit && !open && (runs.isEmpty() || i - runs.last().second > gap))
            runs.append({i, i});
        if (hit)
            runs.last().second = i;
        open = hit;
    }
    return runs;
}

inline bool allTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// The colours of the pictures.
inline const QColor kPrizeName{QStringLiteral("#F6D18F")};
inline const QColor kCount{QStringLiteral("#FFFFFF")};
inline const QColor kWinnerName{QStringLiteral("#F5E9B5")};
inline const QColor kPersonName{QStringLiteral("#FCF1C2")};

}  // namespace lotterytest
