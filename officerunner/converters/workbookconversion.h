#pragma once
// A workbook turned into the sheet cache file that the main program cuts
// into pages.
//
// The office suite draws the sheets: its PDF export with one page per sheet
// (each page just holds the sheet's used area, charts, pictures, borders and
// fonts as the suite shows them), drawn by the PDF renderer into the sheet
// images. Where the cells lie comes from the suite's flat XML export of the
// same workbook (workbookreader.h): the column and row borders are running
// sums of the column widths and row heights of the area the page shows, in
// image pixels, with the image's left and top edge (0) put in front, so that
// the borders and the picture agree. The area's first column and row are the
// ones whose sizes add up to the page's size, counted back from the last cell
// with content or the last one a drawn object reaches.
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
#include <QSizeF>
#include <QString>
#include <QVector>

class QIODevice;

namespace Poppler {
class Document;
}

namespace OfficeConversion {

// A sheet image holds at most this many pixels; a larger used area is drawn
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

// The cells a sheet's page shows: first and last column and row, and the
// sizes of those columns and rows in pixels.
struct SheetArea
{
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0;
    int lastRow = 0;
    QVector<double> columnWidths;
    QVector<double> rowHeights;
    // False when no first column and row give the page's size: the sizes are
    // then those of the cells with content and the objects, stretched to the
    // page.
    bool matched = true;

    int columnCount() const { return lastColumn - firstColumn + 1; }
    int rowCount() const { return lastRow - firstRow + 1; }
};

// The area of the sheet that a page of pageSize pixels (96 per inch) shows.
SheetArea sheetArea(const SheetContent& sheet, QSizeF pageSize);

// The sheet's record: the page drawn at the area's size (within the limits)
// and the borders of the area's columns and rows. A sheet without content and
// objects is its first cell, white.
ExcelSheetImage sheetImage(const SheetContent& sheet, Poppler::Document* pages, int pageIndex);

// Writes the records as the cache file's stream.
bool writeSheetCache(QIODevice& device, const QVector<ExcelSheetImage>& sheets);

// The whole conversion: every sheet, or none when one is over the limits.
bool convertWorkbook(const QString& path, const QString& cacheFile, const Report& report);

}  // namespace OfficeConversion
