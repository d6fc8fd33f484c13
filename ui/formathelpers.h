#pragma once
// Free helpers shared by the user interface and the model: the two style
// sheets, texts for sizes and durations, elision, fitting a picture of a given
// aspect, small geometry on points and placement quadrilaterals, colour
// packing, wide-string conversion and releasing the strings of a probed
// media file's record. They hold no state and may be called from any thread.

#include "core/pointrect.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>

namespace pellumar {
struct FILE_INFO;
}

// The dialog style sheet (":/Ostrevane/Resources/OstrevaneDialog.qss") and the
// application style sheet (":/Ostrevane/Resources/Ostrevane.qss"); empty when
// the resource cannot be opened.
QString loadDialogStyleSheet();
QString loadAppStyleSheet();

// "512Bytes", "1.50KB", "1.00M", "1.00G"; the translation of "未知" below 0.
QString formatFileSize(std::int64_t bytes);
// "hh:mm:ss"; hours are not wrapped at 24 (360000000 ms gives "100:00:00").
QString formatDuration(std::int64_t ms);
// The text elided at its right end to fit width pixels.
QString elideText(const QString& text, const QFont& font, int width);
// A file name elided before its suffix, so that the suffix stays visible.
QString elideFileName(const QString& text, const QFont& font, int width);
// The longest run of whole characters from the start whose local 8-bit form
// takes at most maxBytes bytes: a character is never split, whatever the
// local encoding, so a cut never leaves a broken byte sequence behind.
QString leftLocal8Bit(const QString& text, int maxBytes);
// leftLocal8Bit, then "..." when the text was cut.
QString elideLocal8Bit(const QString& text, int maxBytes);
// At most maxChars characters, then "..." when cut.
QString elideChars(const QString& text, int maxChars);
// A NUL-terminated wide string as text; null gives an empty text.
QString fromWCharString(const wchar_t* text);

// Offsets that centre, in the box, the largest even-sided rectangle of the ratio.
void centerFitOffset(int boxWidth, int boxHeight, int ratioWidth, int ratioHeight, int& outX, int& outY);

// vectorLength, pointDistance and rotatePoint come with core/pointrect.h.
// Signed distance of the point from the line through line.p1() and line.p2().
double pointLineDistance(const QPointF& point, const QLineF& line);
// The four points in the frame of the quad: along its top and its left edge.
std::array<QPointF, 4> quadLocalPoints(const PointRect& quad, const std::array<QPointF, 4>& points);
PointRect quadFromPoints(const std::array<QPointF, 4>& corners);
std::array<QPointF, 4> pointsFromQuad(const PointRect& quad);
int quadWidth(const PointRect& quad);
int quadHeight(const PointRect& quad);

// 0xAARRGGBB.
std::uint32_t colorToArgb(const QColor& color);
QColor colorFromArgb(std::uint32_t argb);

// Releases every engine string of the record (file and container name, the
// strings of the counted video and audio streams) and leaves them null.
void freeFileInfoStrings(pellumar::FILE_INFO& info);
