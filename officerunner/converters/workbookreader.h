#pragma once
// Reading a workbook as the office suite's flat XML export (one XML file,
// "fods") gives each sheet's name, its column widths and row heights, its
// cells with their texts, merges and simple looks, and where its drawn
// objects (charts, pictures, shapes) lie. The used range of a sheet is the
// smallest rectangle that holds every cell with content (merged areas
// included); an empty sheet's used range is its first cell.
// The reading is bounded: the file's size, and the cells kept per sheet (a
// sheet whose used range reaches the limits is only measured, so that the
// conversion can refuse it).

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVector>

namespace OfficeConversion {

// The used range's limits: this many columns or rows and more are refused.
constexpr int kMaxSheetColumns = 200;
constexpr int kMaxSheetRows = 1000;
// The exported workbook is not read past this size.
constexpr qint64 kMaxWorkbookXmlBytes = 256ll * 1024 * 1024;

struct SheetCell
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    QString text;
    bool number = false;
    bool bold = false;
    bool italic = false;
    // Horizontal alignment from the cell's style: 0 default, 1 left,
    // 2 centre, 3 right.
    int align = 0;
    QColor background;  // invalid: none
    QColor foreground;  // invalid: black
};

// Columns or rows of one size in a row, as the sheet lists them.
struct SizeRun
{
    qint64 count = 1;
    double size = 0;
};

// The sizes of count columns (or rows) from first on, in pixels; past the
// listed ones, fallback.
QVector<double> runSizes(const QVector<SizeRun>& runs, qint64 first, int count, double fallback);
// Where column (or row) index begins, in pixels from the sheet's first.
double runOffset(const QVector<SizeRun>& runs, qint64 index, double fallback);

struct SheetContent
{
    QString name;
    // The used range in whole-sheet indices, from 0.
    int firstRow = 0;
    int firstColumn = 0;
    int rowCount = 1;
    int columnCount = 1;
    // Sizes of the used range's columns and rows in pixels (96 per inch);
    // filled only when the range is within the limits.
    QVector<double> columnWidths;
    QVector<double> rowHeights;
    // The cells with content inside the used range; filled only when the
    // range is within the limits.
    QVector<SheetCell> cells;
    // Whether any cell has content (an empty sheet's used range is its first
    // cell all the same).
    bool hasCells = false;
    // Every column and row of the sheet, and the default sizes past them.
    QVector<SizeRun> columnRuns;
    QVector<SizeRun> rowRuns;
    double defaultColumnWidth = 0;
    double defaultRowHeight = 0;
    // The drawn objects, in pixels from the sheet's top-left corner.
    QVector<QRectF> shapes;

    bool tooLarge() const { return columnCount >= kMaxSheetColumns || rowCount >= kMaxSheetRows; }
};

struct WorkbookContent
{
    bool ok = false;
    QString error;
    QVector<SheetContent> sheets;
};

// Reads the flat XML workbook at file.
WorkbookContent readFlatWorkbook(const QString& file);

// A length of the XML ("0.8299in", "2.1cm", "12pt", "30mm") in pixels at 96
// per inch; 0 for what is not a length.
double lengthInPixels(const QString& text);

}  // namespace OfficeConversion
