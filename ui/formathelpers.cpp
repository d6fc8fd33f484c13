/*
 * Collects independent helpers for text, geometry, colours and media records. A few build on each
 * other: elideLocal8Bit cuts with leftLocal8Bit, quadLocalPoints measures with pointLineDistance,
 * and centerFitOffset rounds with evenRound. Results depend on the arguments, apart from the style
 * sheets read from resources and the local encoding and fonts used to measure text.
 */
#include "ui/formathelpers.h"

#include "engine/exports/fileinfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString readResourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    return QString::fromUtf8(bytes);
}

// Nearest whole number (ties to even) with the lowest bit cleared.
int evenRound(float value)
{
    // 1065.6 becomes 1066, while 1065.4 becomes 1065 and then 1064.
    return int(std::nearbyint(value)) & ~1;
}

}  // namespace

QString loadDialogStyleSheet()
{
    return readResourceText(QStringLiteral(":/Ostrevane/Resources/OstrevaneDialog.qss"));
}

QString loadAppStyleSheet()
{
    return readResourceText(QStringLiteral(":/Ostrevane/Resources/Ostrevane.qss"));
}

QString formatFileSize(std::int64_t bytes)
{
    if (bytes < 0)
        return QCoreApplication::translate("QObject", "未知");
    char buffer[32] = {};
    const float value = float(bytes);
    // The unit is chosen from the exact byte count, before rounding: 1536 gives "1.50KB", and
    // 1048575, one byte short of the next unit, gives "1024.00KB".
    if (bytes < 1024)
        std::snprintf(buffer, sizeof buffer, "%lldBytes", static_cast<long long>(bytes));
    else if (bytes < (std::int64_t(1) << 20))
        std::snprintf(buffer, sizeof buffer, "%.2fKB", double(value / 1024.0f));
    else if (bytes < (std::int64_t(1) << 30))
        std::snprintf(buffer, sizeof buffer, "%.2fM", double(value / 1048576.0f));
    else  // also beyond 1 TiB, where there is no larger unit
        std::snprintf(buffer, sizeof buffer, "%.2fG", double(value / 1073741824.0f));
    return QString::fromLocal8Bit(buffer);
}

QString formatDuration(std::int64_t ms)
{
    // The part below a second is cut off, not rounded: 3661999 ms gives "01:01:01".
    const std::int64_t s = ms / 1000;
    const std::int64_t hours = s / 3600;
    const std::int64_t minutes = (s - hours * 3600) / 60;
    const std::int64_t seconds = s % 60;
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::fromLatin1(buffer);
}

QString elideText(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

QString elideFileName(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    // Only the part after the last dot counts as the suffix, so "show.tar.gz" keeps ".gz". The
    // base name gets the width the suffix leaves over.
    const QString suffix = QLatin1Char('.') + QFileInfo(text).suffix();
    const int suffixWidth = metrics.horizontalAdvance(suffix);
    QString base = text.left(std::max(0, int(text.size() - suffix.size())));
    if (metrics.horizontalAdvance(base) > width - suffixWidth)
        base = metrics.elidedText(base, Qt::ElideRight, width - suffixWidth);
    return base + suffix;
}

QString leftLocal8Bit(const QString& text, int maxBytes)
{
    if (text.toLocal8Bit().size() <= maxBytes)
        return text;
    // Whole code points only (a surrogate pair stays together), each measured
    // in the local encoding.
    int bytes = 0;
    int end = 0;
    while (end < text.size()) {
        // Both halves of a surrogate pair are measured together, since one half alone has no
        // encoding. end counts UTF-16 units and bytes counts encoded ones: in UTF-8, "a微b" with 3
        // bytes allowed stops at "a", because 微 would bring the total to 4.
        const int length = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()
                               ? 2
                               : 1;
        bytes += text.mid(end, length).toLocal8Bit().size();
        if (bytes > maxBytes)
            break;
        end += length;
    }
    return text.left(end);
}

QString elideLocal8Bit(const QString& text, int maxBytes)
{
    if (text.toLocal8Bit().size() <= maxBytes)
        return text;
    // The dots come on top of maxBytes, so a caller with a fixed limit must leave room for them.
    return leftLocal8Bit(text, maxBytes) + QStringLiteral("...");
}

QString elideChars(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The dots are extra here too: maxChars 5 gives up to 8. A negative count is raised to 0
    // because QString::left would return the whole text for it.
    return text.left(std::max(0, maxChars)) + QStringLiteral("...");
}

QString fromWCharString(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

void centerFitOffset(int boxWidth, int boxHeight, int ratioWidth, int ratioHeight, int& outX, int& outY)
{
    // Both ratio parts must be above zero, as each serves as a divisor. Full height is tried
    // first: 4:3 in 1920x1080 gives a width of 1440 and offsets 240, 0. If that is too wide, the
    // full width is used: 16:9 in 1000x1000 gives a height of 562 and offsets 0, 219. Only the
    // computed side is made even.
    const float r = float(ratioWidth) / float(ratioHeight);
    int w = evenRound(float(boxHeight) * r);
    int h = boxHeight;
    if (w > boxWidth) {
        w = boxWidth;
        h = evenRound(float(boxWidth) / r);
    }
    outX = (boxWidth - w) / 2;
    outY = (boxHeight - h) / 2;
}

double pointLineDistance(const QPointF& point, const QLineF& line)
{
    const QPointF v = point - line.p1();
    const QPointF w = line.p2() - line.p1();
    const double length = std::sqrt(w.x() * w.x() + w.y() * w.y());
    // A line whose ends coincide has no direction; 0 avoids the division.
    if (length == 0)
        return 0;
    // The cross product over the length. With y pointing down, a point below a line running right
    // is negative: (3,4) against (0,0) to (10,0) gives -4.
    return (v.x() * w.y() - v.y() * w.x()) / length;
}

std::array<QPointF, 4> quadLocalPoints(const PointRect& quad, const std::array<QPointF, 4>& points)
{
    const QLineF leftEdge(quad.topLeft(), quad.bottomLeft());
    const QLineF topEdge(quad.topLeft(), quad.topRight());
    std::array<QPointF, 4> out;
    for (int i = 0; i < 4; ++i)
        out[i] = QPointF(pointLineDistance(points[i], leftEdge), -pointLineDistance(points[i], topEdge));
    return out;
}

PointRect quadFromPoints(const std::array<QPointF, 4>& c)
{
    PointRect q;
    // The corners go row by row, not around the outline: left top, right top, left bottom, right
    // bottom. pointsFromQuad returns the same order.
    q.ltx = c[0].x(); q.lty = c[0].y();
    q.rtx = c[1].x(); q.rty = c[1].y();
    q.lbx = c[2].x(); q.lby = c[2].y();
    q.rbx = c[3].x(); q.rby = c[3].y();
    return q;
}

std::array<QPointF, 4> pointsFromQuad(const PointRect& q)
{
    return {q.topLeft(), q.topRight(), q.bottomLeft(), q.bottomRight()};
}

int quadWidth(const PointRect& q)
{
    // Measured along x on the top edge only, with the fraction dropped; quadHeight does the same
    // along y on the left edge.
    return int(q.rtx - q.ltx);
}

int quadHeight(const PointRect& q)
{
    return int(q.lby - q.lty);
}

std::uint32_t colorToArgb(const QColor& color)
{
    // Each channel is widened to unsigned before shifting, because an alpha above 127 shifted by
    // 24 would overflow an int.
    return (std::uint32_t(color.alpha()) << 24) | (std::uint32_t(color.red()) << 16) |
           (std::uint32_t(color.green()) << 8) | std::uint32_t(color.blue());
}

QColor colorFromArgb(std::uint32_t argb)
{
    // QColor takes alpha last: 0x80FF0000 gives red 255 with alpha 128.
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}

namespace {
void release(pellumar::BSTR& text)
{
    if (text)
        PellumarFreeString(text);
    // With the pointer null, releasing the same record again frees nothing twice.
    text = nullptr;
}
}  // namespace

// The record itself and its stream counts stay as they are; only the strings go.
void freeFileInfoStrings(pellumar::FILE_INFO& info)
{
    release(info.fileName);
    release(info.formatName);
    // A damaged count never walks past the stream tables.
    const int videos = std::clamp(int(info.videoCount), 0, pellumar::kMaxInfoStreams);
    for (int i = 0; i < videos; ++i) {
        release(info.video[i].codecName);
        release(info.video[i].pixelFormat);
        release(info.video[i].reserved);
    }
    const int audios = std::clamp(int(info.audioCount), 0, pellumar::kMaxInfoStreams);
    for (int i = 0; i < audios; ++i) {
        release(info.audio[i].codecName);
        release(info.audio[i].sampleFormat);
        release(info.audio[i].reserved);
        release(info.audio[i].language);
    }
}
