// The pieces of the conversions that need no office suite: the flat
// workbook reader on hand-written XML, the sheet image and its borders, the
// cache file's bytes (read back by the independent Python reader), and the
// page and slide sizes.
#include "officerunner/converters/pdfpages.h"
#include "officerunner/converters/workbookconversion.h"
#include "officerunner/converters/workbookreader.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OfficeConversion;

namespace {

// Four sheets that fill the grid the way an office suite writes it: runs of empty cells carry
// repeat counts, so "Eins" has 1 + 1 + 1 + 1048573 = 1048576 rows and 1 + 2 + 1 + 16380 = 16384
// columns. A reader must tell these fillers from used cells. The tests below rest on the exact
// counts, sizes and sheet order, so a change here needs their numbers changed too.
const char kWorkbook[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="0.5in"/></style:style>
  <style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="0.25in"/></style:style>
  <style:style style:name="ro2" style:family="table-row"><style:table-row-properties style:row-height="30pt"/></style:style>
  <style:style style:name="ce1" style:family="table-cell">
   <style:table-cell-properties fo:background-color="#ff0000"/>
   <style:paragraph-properties fo:text-align="center"/>
   <style:text-properties fo:font-weight="bold" fo:color="#0000ff"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Eins">
   <table:table-column table:style-name="co1"/>
   <table:table-column table:style-name="co2" table:number-columns-repeated="2"/>
   <table:table-column table:style-name="co2" table:visibility="collapse"/>
   <table:table-column table:style-name="co2" table:number-columns-repeated="16380"/>
   <table:table-row table:style-name="ro1"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
   <table:table-row table:style-name="ro2">
    <table:table-cell/>
    <table:table-cell office:value-type="string"><text:p>a<text:s text:c="2"/>b</text:p>
     <office:annotation><text:p>a comment</text:p></office:annotation></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="float" office:value="2"
     table:number-columns-spanned="3" table:number-rows-spanned="2"><text:p>2</text:p></table:table-cell>
    <table:covered-table-cell table:number-columns-repeated="2"/>
    <table:table-cell table:number-columns-repeated="16379"/>
   </table:table-row>
   <table:table-header-rows>
    <table:table-row table:style-name="ro1"><table:table-cell table:number-columns-repeated="2"/><table:covered-table-cell table:number-columns-repeated="3"/></table:table-row>
   </table:table-header-rows>
   <table:table-row table:style-name="ro1" table:number-rows-repeated="1048573"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
  </table:table>
  <table:table table:name="Leer">
   <table:table-column table:number-columns-repeated="16384"/>
   <table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
  </table:table>
  <table:table table:name="Breit">
   <table:table-row><table:table-cell office:value-type="string" table:number-columns-repeated="16384"><text:p>x</text:p></table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="Lang">
   <table:table-row><table:table-cell office:value-type="string"><text:p>top</text:p></table:table-cell></table:table-row>
   <table:table-row table:number-rows-repeated="998"><table:table-cell/></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>row 1000</text:p></table:table-cell></table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>
)";

// Gives each test its own folder with the workbook written to book.fods; gtest builds a new
// fixture object for every test, so files one test adds are not seen by another.
class WorkbookReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test reads a workbook
        // that was not written.
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("book.fods")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // This overload of write stops at the first NUL, which here is the literal's own end. The
        // file is closed, and so flushed, when it goes out of scope, before the test body opens it
        // by name.
        file.write(kWorkbook);
    }

    // Removes the folder and all files in it when the fixture is destroyed.
    QTemporaryDir dir;
};

// Checks the reader's whole result for one file. Positions of the used range count from 0 within
// the sheet, positions of cells count from the range's first cell, and sizes are pixels at 96 to
// the inch.
TEST_F(WorkbookReader, ReadsUsedRangesSizesMergesAndLooks)
{
    const WorkbookContent book = readFlatWorkbook(dir.filePath(QStringLiteral("book.fods")));
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    // Fatal, because the sheets are taken by index from here on.
    ASSERT_EQ(book.sheets.size(), 4);

    // Eins: B2 to E3 (the merge reaches E3); the hidden column D has no width.
    const SheetContent& eins = book.sheets[0];
    EXPECT_EQ(eins.name, QStringLiteral("Eins"));
    EXPECT_EQ(eins.firstRow, 1);
    EXPECT_EQ(eins.firstColumn, 1);
    EXPECT_EQ(eins.rowCount, 2);
    // Only B2 and C2 hold something, but C2 spans three columns and two rows, so the range runs
    // over B, C, D and E and over rows 2 and 3.
    EXPECT_EQ(eins.columnCount, 4);
    EXPECT_FALSE(eins.tooLarge());
    // 0.5in is 48 pixels. The hidden column keeps its place with width 0, so that the columns
    // after it keep their index.
    EXPECT_EQ(eins.columnWidths, QVector<double>({48, 48, 0, 48}));
    // Row 2 is 30pt, 30 * 96 / 72 = 40 pixels; row 3 is 0.25in, 24 pixels, and counts although it
    // stands inside table-header-rows.
    EXPECT_EQ(eins.rowHeights, QVector<double>({40, 24}));
    ASSERT_EQ(eins.cells.size(), 2);
    // The text:s element with a count of 2 stands for two spaces, and the annotation's paragraph
    // lies inside the same cell element as the cell's own text.
    EXPECT_EQ(eins.cells[0].text, QStringLiteral("a  b")) << "spaces kept, the comment left out";
    EXPECT_FALSE(eins.cells[0].number);
    const SheetCell& merged = eins.cells[1];
    EXPECT_EQ(merged.row, 0);
    // C2 is one column right of the range's first column B, hence 1 and not its sheet index 2.
    EXPECT_EQ(merged.column, 1);
    EXPECT_EQ(merged.rowSpan, 2);
    EXPECT_EQ(merged.columnSpan, 3);
    EXPECT_TRUE(merged.number);
    EXPECT_TRUE(merged.bold);
    // 2 is the value that goes with fo:text-align="center" in style ce1.
    EXPECT_EQ(merged.align, 2);
    EXPECT_EQ(merged.background, QColor(Qt::red));
    EXPECT_EQ(merged.foreground, QColor(Qt::blue));

    // An empty sheet's used range is its first cell.
    const SheetContent& leer = book.sheets[1];
    // The sheet declares all 1048576 rows and 16384 columns, but as empty repeats, which do not
    // widen the range.
    EXPECT_EQ(leer.rowCount, 1);
    EXPECT_EQ(leer.columnCount, 1);
    EXPECT_TRUE(leer.cells.isEmpty());
    EXPECT_FALSE(leer.tooLarge());

    // A full row of 16384 cells and a sheet of 1000 rows are measured, not
    // kept, and refused.
    EXPECT_EQ(book.sheets[2].columnCount, 16384);
    EXPECT_TRUE(book.sheets[2].tooLarge());
    EXPECT_TRUE(book.sheets[2].cells.isEmpty());
    // One row, 998 repeated empty rows and one more row: empty rows count once a used cell follows
    // them.
    EXPECT_EQ(book.sheets[3].rowCount, 1000);
    EXPECT_TRUE(book.sheets[3].tooLarge());
}

// Both a file that ends in the middle of the document and a path with no file must come back with
// ok false.
TEST_F(WorkbookReader, TruncatedOrMissingXmlIsAnError)
{
    QFile file(dir.filePath(QStringLiteral("cut.fods")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first 1500 bytes end long before the closing office:document tag, so the XML breaks off
    // with elements still open.
    file.write(QByteArray(kWorkbook).left(1500));
    // Flushes the bytes to disk; the reader opens the file by name, and buffered data would not be
    // there yet.
    file.close();
    EXPECT_FALSE(readFlatWorkbook(file.fileName()).ok);
    EXPECT_FALSE(readFlatWorkbook(dir.filePath(QStringLiteral("missing.fods"))).ok);
}

// Edges are running sums that start with 0, one more than there are columns or rows: 0, 48, 48 +
// 72 = 120, 120 + 30.5 = 150.5. The image takes the whole part of the last edge, 150 by 60.
TEST(SheetImage, BordersLeadWithTheEdgeAndMatchTheImage)
{
    SheetContent sheet;
    sheet.name = QStringLiteral("S");
    sheet.rowCount = 2;
    sheet.columnCount = 3;
    sheet.columnWidths = {48, 72, 30.5};
    sheet.rowHeights = {20, 40};
    SheetCell merged;
    merged.row = 0;
    merged.column = 1;
    merged.columnSpan = 2;
    merged.rowSpan = 2;
    merged.background = QColor(Qt::red);
    sheet.cells = {merged};
    const ExcelSheetImage record = drawSheet(sheet);
    EXPECT_EQ(record.columnEdges, QList<double>({0, 48, 120, 150.5}));
    EXPECT_EQ(record.rowEdges, QList<double>({0, 20, 60}));
    EXPECT_EQ(record.image.size(), QSize(150, 60));
    EXPECT_EQ(record.image.format(), QImage::Format_ARGB32);
    // The merged area is one fill, with no grid line through it.
    EXPECT_EQ(record.image.pixel(120, 30), qRgb(255, 0, 0));
    EXPECT_EQ(record.image.pixel(80, 20), qRgb(255, 0, 0));
    // The middle of A1, for which the sheet has no cell: it is drawn white.
    EXPECT_EQ(record.image.pixel(20, 10), qRgb(255, 255, 255));
    // The grid line between the first two rows of column A.
    EXPECT_NE(record.image.pixel(20, 19), qRgb(255, 255, 255));
}

// Unscaled, this range would be 199 * 150 = 29850 by 999 * 40 = 39960 pixels, over a thousand
// million in all.
TEST(SheetImage, LargeRangesAreDrawnSmallerWithTheirBorders)
{
    SheetContent sheet;
    sheet.columnCount = 199;
    sheet.rowCount = 999;
    sheet.columnWidths = QVector<double>(199, 150);
    sheet.rowHeights = QVector<double>(999, 40);
    const ExcelSheetImage record = drawSheet(sheet);
    ASSERT_FALSE(record.image.isNull());
    EXPECT_LE(record.image.width(), kMaxSheetSide);
    EXPECT_LE(record.image.height(), kMaxSheetSide);
    // Widened to 64 bits before multiplying, so that the product cannot overflow an int.
    EXPECT_LE(qint64(record.image.width()) * record.image.height(), kMaxSheetPixels);
    EXPECT_EQ(record.image.width(), int(record.columnEdges.last()));
    EXPECT_EQ(record.image.height(), int(record.rowEdges.last()));
    // Columns and rows shrink by the same factor, so the first column and first row keep their
    // ratio of 3.75.
    EXPECT_NEAR(record.columnEdges[1] / record.rowEdges[1], 150.0 / 40, 1e-9);
}

TEST(SheetCache, BytesAreWhatTheIndependentReaderExpects)
{
    QVector<ExcelSheetImage> sheets(2);
    sheets[0].name = QStringLiteral("第一页");
    sheets[0].image = QImage(30, 20, QImage::Format_ARGB32);
    sheets[0].image.fill(Qt::white);
    sheets[0].columnEdges = {0, 10.25, 30};
    sheets[0].rowEdges = {0, 20};
    // Left without image and edges on purpose of the checks at the end, which expect a null image
    // and empty lists for it.
    sheets[1].name = QStringLiteral("B");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeSheetCache(buffer, sheets));
    const QByteArray bytes = buffer.data();
    // The sheet count comes first, as four bytes with the highest first. The length is given to
    // QByteArray because the literal starts with a NUL and would otherwise make an empty array.
    EXPECT_EQ(bytes.left(4), QByteArray("\0\0\0\2", 4));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The reader is another process and sees only what has been flushed to the file.
    file.close();
    QProcess reader;
    // The interpreter and the script come from the environment. Without OST_PYTHON the program
    // name is empty, nothing starts, and the wait below returns false.
    reader.start(QString::fromLocal8Bit(qgetenv("OST_PYTHON")),
                 {QString::fromLocal8Bit(qgetenv("OST_SHEET_READER")), file.fileName()});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray read =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(read.size(), 2);
    const QJsonObject first = read[0].toObject();
    EXPECT_EQ(first[QStringLiteral("name")].toString(), QStringLiteral("第一页"));
    EXPECT_EQ(first[QStringLiteral("image")].toObject()[QStringLiteral("width")].toInt(), 30);
    EXPECT_EQ(first[QStringLiteral("image")].toObject()[QStringLiteral("height")].toInt(), 20);
    EXPECT_EQ(first[QStringLiteral("columns")].toArray(), QJsonArray({0, 10.25, 30}));
    EXPECT_EQ(first[QStringLiteral("rows")].toArray(), QJsonArray({0, 20}));
    // A sheet without image is written as the null image (qint32 0).
    EXPECT_TRUE(read[1].toObject()[QStringLiteral("image")].isNull());
    EXPECT_TRUE(read[1].toObject()[QStringLiteral("columns")].toArray().isEmpty());
}

// Points become pixels by 96 / 72 and the fraction is dropped: 842 * 96 / 72 = 1122.67 gives 1122.
// A side of 0.2 points comes to less than one pixel and is refused like zero or a negative one.
TEST(PageSizes, PagesAtNinetySixPixelsPerInchAndClamped)
{
    const struct
    {
        QSizeF points;
        // Empty braces make the default QSize, which is -1 by -1 and so not equal to 0 by 0. A
        // clamped page keeps its shape, but a side never falls below 1.
        QSize pixels;
    } cases[] = {
        {{612, 792}, {816, 1056}},
        {{595, 842}, {793, 1122}},
        {{595.28, 841.89}, {793, 1122}},
        {{0.2, 792}, {}},
        {{0, 792}, {}},
        {{-5, 10}, {}},
        {{1e9, 10}, {kMaxImageSide, 1}},
        {{20000, 10000}, {kMaxImageSide, kMaxImageSide / 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(naturalPageSize(c.points), c.pixels) << c.points.width() << "x" << c.points.height();
}

// The slide's shape is fitted inside the requested box, and the tighter side decides: 4:3 in 1920
// by 1080 is bound by the height, 1080 * 4 / 3 = 1440; in 1080 by 1920 by the width, 1080 * 3 / 4
// = 810.
TEST(PageSizes, SlidesFitTheRequestedSize)
{
    const struct
    {
        QSize requested;
        QSizeF slide;
        // The 6144 of the last case is three quarters of 8192, written out, so it has to follow
        // any change of kMaxImageSide.
        QSize fitted;
    } cases[] = {
        {{1920, 1080}, {960, 540}, {1920, 1080}},
        {{1920, 1080}, {720, 540}, {1440, 1080}},
        {{1080, 1920}, {720, 540}, {1080, 810}},
        {{2000, 1080}, {720, 405}, {1920, 1080}},
        {{1920, 1080}, {0, 0}, {1920, 1080}},       // no slide size: unchanged
        {{0, 0}, {720, 540}, {960, 720}},           // no size asked: the slide's own
        {{100000, 100000}, {720, 540}, {kMaxImageSide, 6144}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedSlideSize(c.requested, c.slide), c.fitted)
            << c.requested.width() << "x" << c.requested.height() << " on " << c.slide.width();
}

TEST(Lengths, UnitsBecomePixels)
{
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("1in")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("2.54cm")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("25.4mm")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("72pt")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("12px")), 12);
    // Text that is no length and negative lengths both give 0 rather than an error.
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("wide")), 0);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("-3in")), 0);
    // 99999 * 96 would be 9599904 pixels; the result is capped at 100000.
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("99999in")), 100000);
}

}  // namespace
