#pragma once
// A workbook turned into the sheet cache file that the main program cuts
// into pages.
//
// Where the sheets come from: the office suite exports the workbook to its
// flat XML form (one XML file with every sheet, column widths, row heights,
// merges and cell looks), read with the toolkit's stream reader within
// bounds (workbookreader.h). Each sheet's used range is drawn here into the
// sheet image (cell texts, merged areas, fills, grid lines); the column and
// row borders are running sums of the used range's column widths and row
// heights in image pixels, with the image's left and top edge (0) put in
// front, so that the borders and the image always agree.
//
// The cache file: a QDataStream (big-endian, stream version of Qt 5.12, not
// stored in the file): quint32 sheet count, then per sheet in sheet order its
// name (QString), its image (QImage: qint32 1 and a PNG file), its column
// borders and its row borders (QList<double>: quint32 count and 64-bit
// doubles). The file is written whole or not at all: a failed conversion
// leaves a file of an earlier run as it was.

#include "officerunner/converters/conversionreport.h"
#include "officerunner/converters/workbookreader.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

class QIODevice;

namespace OfficeConversion {

// A sheet image holds at most this many pixels; a larger used range is drawn
// scaled down, its borders with it.
constexpr qint64 kMaxSheetPixels = 64ll * 1024 * 1024;
constexpr int kMaxSheetSide = 16384;

struct ExcelSheetImage
{
    QString name;
    QImage image;
    QList<double> columnEdges;
    QList<double> rowEdges;
};

// The image and borders of one sheet within the limits.
ExcelSheetImage drawSheet(const SheetContent& sheet);

// Writes the records as the cache file's stream.
bool writeSheetCache(QIODevice& device, const QVector<ExcelSheetImage>& sheets);

// The whole conversion: every sheet, or none when one is over the limits.
bool convertWorkbook(const QString& path, const QString& cacheFile, const Report& report);

}  // namespace OfficeConversion
