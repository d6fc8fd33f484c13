// The pieces of the conversions that need no office suite: the flat
// workbook reader on hand-written XML, the sheet image and its borders, the
// cache file's bytes (read back by the independent Python reader), and the
// page and slide sizes.
#include "officerunner/converters/pdfpages.h"
#include "officerunner/converters/workbookconversion.h"
#include "officerunner/converters/workbookreader.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poppler-qt5.h>

using namespace OfficeConversion;

namespace {

// One flat workbook whose four sheets each show a different used range. The large repeat counts
// make Eins and Leer add up to a full grid of 16384 columns by 1048576 rows, as for Eins 1 + 1 + 1
// + 1048573 rows. A count changed in one row or column element must be balanced in another to keep
// that total.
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

// Fixture that gives each test its own temporary directory with the sample workbook already in it
// as book.fods. Tests that need other input write further files next to it and read those instead.
class WorkbookReader : public ::testing::Test
{
protected:
    // Runs before each test body. A failed ASSERT here ends the set-up and googletest then skips
    // the body, so a test does not go on without its input file.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("book.fods")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The array is written up to its terminating null. The local QFile is closed when SetUp
        // returns, which flushes the text to disk before a test body opens it by name.
        file.write(kWorkbook);
    }

    // Deletes the directory and what the test wrote there when the fixture is destroyed, so files
    // need no cleaning up and names cannot clash between tests.
    QTemporaryDir dir;
};

TEST_F(WorkbookReader, ReadsUsedRangesSizesMergesAndLooks)
{
    // Sizes, positions and cell looks all come from this one parse, so the asserts on ok and on
    // the sheet count must come before the indexing below them.
    const WorkbookContent book = readFlatWorkbook(dir.filePath(QStringLiteral("book.fods")));
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 4);

    // Eins: B2 to E3 (the merge reaches E3); the hidden column D has no width.
    const SheetContent& eins = book.sheets[0];
    EXPECT_EQ(eins.name, QStringLiteral("Eins"));
    // Ranges count from 0, so row 1 is the sheet's second row. The first row holds only a repeated
    // empty cell and does not widen the range.
    EXPECT_EQ(eins.firstRow, 1);
    EXPECT_EQ(eins.firstColumn, 1);
    EXPECT_EQ(eins.rowCount, 2);
    // B, C, D and E: the hidden column still counts, so that indexes into the widths stay in step
    // with the sheet's columns.
    EXPECT_EQ(eins.columnCount, 4);
    EXPECT_FALSE(eins.tooLarge());
    // Pixels at 96 per inch: 0.5in gives 48, and collapsed column D gives 0 in spite of its 0.5in
    // style. Column A with its 1in lies before the range and is left out.
    EXPECT_EQ(eins.columnWidths, QVector<double>({48, 48, 0, 48}));
    // 30pt is 30 / 72 * 96 = 40 pixels and 0.25in is 24. The second height belongs to the row
    // inside table-header-rows, so rows in that wrapper must be read like the others.
    EXPECT_EQ(eins.rowHeights, QVector<double>({40, 24}));
    // Only B2 and the merged C2 are kept. Empty cells and the covered cells under the merge add no
    // entry.
    ASSERT_EQ(eins.cells.size(), 2);
    EXPECT_EQ(eins.cells[0].text, QStringLiteral("a  b")) << "spaces kept, the comment left out";
    EXPECT_FALSE(eins.cells[0].number);
    const SheetCell& merged = eins.cells[1];
    // Cell positions are relative to the used range, not to the sheet: C2 in a range that starts
    // at B2 is row 0, column 1.
    EXPECT_EQ(merged.row, 0);
    EXPECT_EQ(merged.column, 1);
    EXPECT_EQ(merged.rowSpan, 2);
    EXPECT_EQ(merged.columnSpan, 3);
    EXPECT_TRUE(merged.number);
    EXPECT_TRUE(merged.bold);
    // The sample's centred paragraph style is reported as the value 2.
    EXPECT_EQ(merged.align, 2);
    EXPECT_EQ(merged.background, QColor(Qt::red));
    EXPECT_EQ(merged.foreground, QColor(Qt::blue));

    // An empty sheet's used range is its first cell.
    const SheetContent& leer = book.sheets[1];
    // The grid's repeat counts of 16384 and 1048576 must not be taken as content, otherwise this
    // sheet would come out as too large.
    EXPECT_EQ(leer.rowCount, 1);
    EXPECT_EQ(leer.columnCount, 1);
    EXPECT_TRUE(leer.cells.isEmpty());
    EXPECT_FALSE(leer.tooLarge());

    // A full row of 16384 cells and a sheet of 1000 rows are measured, not
    // kept, and refused.
    EXPECT_EQ(book.sheets[2].columnCount, 16384);
    EXPECT_TRUE(book.sheets[2].tooLarge());
    EXPECT_TRUE(book.sheets[2].cells.isEmpty());
    // One row, 998 repeated empty rows and one more row with text: 1 + 998 + 1 = 1000. Empty rows
    // between two filled ones belong to the used range.
    EXPECT_EQ(book.sheets[3].rowCount, 1000);
    EXPECT_TRUE(book.sheets[3].tooLarge());
}

// Drawn objects: one in a cell (its position from the cell's corner), a
// group of two on the sheet, and a chart's own table inside a cell that is
// no sheet of the workbook.
TEST_F(WorkbookReader, ObjectsAreFoundWhereverTheyAreAnchored)
{
    // Columns are 1in (96 pixels) and rows 0.25in (24 pixels). The frame sits in C3, after two
    // repeated rows and two repeated cells, so its position depends on the repeats being added up.
    // The embedded chart document has its own table element nested inside that cell.
    const char shapes[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>
  <style:style style:name="ro1" style:family="table-row"><style:table-row-properties style:row-height="0.25in"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Drawn">
   <table:shapes>
    <draw:g><draw:rect svg:x="2in" svg:y="3in" svg:width="0.5in" svg:height="0.5in"/>
     <draw:rect svg:x="3in" svg:y="3.25in" svg:width="0.5in" svg:height="0.5in"/></draw:g>
   </table:shapes>
   <table:table-column table:style-name="co1" table:number-columns-repeated="16384"/>
   <table:table-row table:style-name="ro1" table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
   <table:table-row table:style-name="ro1">
    <table:table-cell table:number-columns-repeated="2"/>
    <table:table-cell><draw:frame svg:x="0.1in" svg:y="0in" svg:width="1in" svg:height="0.5in"><draw:object>
     <office:document><office:body><office:chart><table:table table:name="local-table"/></office:chart></office:body></office:document>
    </draw:object></draw:frame></table:table-cell>
    <table:table-cell table:number-columns-repeated="16381"/>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>
)";
    QFile file(dir.filePath(QStringLiteral("shapes.fods")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shapes);
    // Closing flushes the text, which the reader needs because it opens the file by name while
    // this QFile still exists.
    file.close();
    const WorkbookContent book = readFlatWorkbook(file.fileName());
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 1) << "the chart's table is not a sheet";
    const SheetContent& sheet = book.sheets[0];
    // A cell that holds only a drawn object does not count as content, so the sheet has shapes but
    // no cell range.
    EXPECT_FALSE(sheet.hasCells);
    ASSERT_EQ(sheet.shapes.size(), 2);
    // The union of both members: x runs from 2in to 3.5in, which is 192 to 336, and y from 3in to
    // 3.75in, which is 288 to 360. That gives a width of 144 and a height of 72.
    EXPECT_EQ(sheet.shapes[0], QRectF(192, 288, 144, 72)) << "the group's two members";
    // C3 starts at x 2 * 96 and y 2 * 24. The frame's own 0.1in adds 9.6 pixels to the x.
    EXPECT_EQ(sheet.shapes[1], QRectF(2 * 96 + 9.6, 2 * 24, 96, 48)) << "from its cell's corner";
    // The three rows of the table are 24 high, so row 3 starts at 72.
    EXPECT_EQ(runOffset(sheet.rowRuns, 3, sheet.defaultRowHeight), 72);
    // Two columns are asked for from index 16383. The first is the last one the runs describe,
    // with 96 pixels; the second lies past their end and takes the fallback of 50 passed in.
    EXPECT_EQ(runSizes(sheet.columnRuns, 16383, 2, 50), QVector<double>({96, 50}));
}

TEST_F(WorkbookReader, TruncatedOrMissingXmlIsAnError)
{
    QFile file(dir.filePath(QStringLiteral("cut.fods")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first 1500 bytes stop long before the closing tags, so the parser meets the end of the
    // input inside open elements. The missing file below covers the case where nothing can be
    // opened at all.
    file.write(QByteArray(kWorkbook).left(1500));
    file.close();
    EXPECT_FALSE(readFlatWorkbook(file.fileName()).ok);
    EXPECT_FALSE(readFlatWorkbook(dir.filePath(QStringLiteral("missing.fods"))).ok);
}

// A sheet of columns 80, 40, 120, hidden, 60 and then 80 pixels wide, rows
// 20 high, with content in the given range (from 0) and the given objects.
SheetContent measuredSheet(QRect cells, QVector<QRectF> shapes = {})
{
    SheetContent sheet;
    sheet.name = QStringLiteral("S");
    sheet.columnRuns = {{1, 80}, {1, 40}, {1, 120}, {1, 0}, {1, 60}};
    sheet.rowRuns = {};
    sheet.defaultColumnWidth = 80;
    sheet.defaultRowHeight = 20;
    // An empty QRect stands for a sheet without cell content. The range fields then keep their
    // defaults, and only the shapes can give the sheet an extent.
    sheet.hasCells = !cells.isEmpty();
    if (sheet.hasCells) {
        sheet.firstColumn = cells.left();
        sheet.firstRow = cells.top();
        sheet.columnCount = cells.width();
        sheet.rowCount = cells.height();
    }
    sheet.shapes = shapes;
    return sheet;
}

// The area a sheet's page shows is found from its last cell back to where the
// cells' sizes reach the page's size; a page the suite drew smaller as a whole
// keeps the cells' own sizes, any other page stretches them.
TEST(SheetArea, FoundBackFromTheLastCellToThePagesSize)
{
    // One sheet, the size of its page in pixels, and the expected area. In the picture case the
    // last column is C and the object ends at y 260, so the last row is 12; going back 220 / 20 =
    // 11 rows gives row 2, and 120 + 40 + 80 = 240 gives column 0.
    struct Case {
        const char* name;
        SheetContent sheet;
        QSizeF page;
        QRect area;  // columns x, rows y
        bool matched;
        QVector<double> widths;
    } cases[] = {
        {"cells B2:C3", measuredSheet(QRect(1, 1, 2, 2)), {160, 40}, QRect(1, 1, 2, 2), true, {40, 120}},
        {"a picture left of and below the cells", measuredSheet(QRect(2, 2, 1, 1), {QRectF(0, 180, 120, 80)}),
         {240, 220}, QRect(0, 2, 3, 11), true, {80, 40, 120}},
        {"an object alone, its top on a row's border", measuredSheet(QRect(), {QRectF(130, 120, 90, 60)}),
         {240, 80}, QRect(0, 5, 3, 4), true, {80, 40, 120}},
        {"behind a hidden column", measuredSheet(QRect(4, 0, 1, 1)), {60, 20}, QRect(4, 0, 1, 1), true, {60}},
        {"drawn at half its size", measuredSheet(QRect(0, 0, 3, 10)), {120, 100}, QRect(0, 0, 3, 10), false,
         {80, 40, 120}},
        {"a page the cells do not give", measuredSheet(QRect(0, 0, 2, 1)), {60, 20}, QRect(0, 0, 2, 1), false,
         {40, 20}},
    };
    for (const Case& c : cases) {
        const SheetArea area = sheetArea(c.sheet, c.page);
        // A QRect built from two corner points includes both, so lastColumn and lastRow are the
        // last cells inside the area and not one past it. Columns 1 to 2 give a width of 2.
        EXPECT_EQ(QRect(QPoint(area.firstColumn, area.firstRow), QPoint(area.lastColumn, area.lastRow)), c.area)
            << c.name;
        // False for both pages the cells' sizes do not add up to. Cells of 240 by 200 on a page of
        // 120 by 100 are halved alike both ways, while 120 by 20 on 60 by 20 is halved only
        // across.
        EXPECT_EQ(area.matched, c.matched) << c.name;
        // The evenly halved page keeps 80, 40 and 120. The uneven one stretches by 60 / 120, so 80
        // and 40 become 40 and 20. The hidden column's case expects {60} alone: a zero width in
        // front of the area is not taken in.
        EXPECT_EQ(area.columnWidths, c.widths) << c.name;
        EXPECT_EQ(area.rowHeights.size(), c.area.height()) << c.name;
    }
}

// A PDF of one page of the size in points, with a red box at the rectangle
// (in pixels at 96 per inch) on white.
void writePage(const QString& file, QSizeF points, QRectF redPixels)
{
    QPdfWriter pdf(file);
    // At 72 dots per inch one painter unit is one point, so the factor 0.75 (72 / 96) is all that
    // turns pixels into drawing coordinates.
    pdf.setResolution(72);
    // Set before the painter starts the page. Portrait keeps width and height as given even for a
    // wide page, and the empty margins put the origin in the page's corner.
    pdf.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&pdf);
    painter.fillRect(QRectF(QPointF(0, 0), points), Qt::white);
    painter.fillRect(QRectF(redPixels.topLeft() * 0.75, redPixels.size() * 0.75), Qt::red);
    painter.end();
}

// The sheet's picture is the page, drawn so that the borders lie on it: the
// red box drawn over cell C2 (from the area's corner B1) is found between the
// borders of that cell. A large area is drawn smaller with its borders.
TEST(SheetImage, ThePagesPictureUnderBordersThatFitIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("sheet.pdf"));
    // B1:C3: 40 + 120 wide, 60 high; C2 lies at x 40..160, y 20..40.
    writePage(file, QSizeF(160, 60) * 0.75, QRectF(40, 20, 120, 20));
    std::unique_ptr<Poppler::Document> pages = openPdf(file);
    ASSERT_TRUE(pages);
    const ExcelSheetImage record = sheetImage(measuredSheet(QRect(1, 0, 2, 3)), pages.get(), 0);
    // Edges are running sums from 0, one more than there are columns: 0, 40, 40 + 120.
    EXPECT_EQ(record.columnEdges, QList<double>({0, 40, 160}));
    EXPECT_EQ(record.rowEdges, QList<double>({0, 20, 40, 60}));
    ASSERT_EQ(record.image.size(), QSize(160, 60));
    EXPECT_EQ(record.image.format(), QImage::Format_ARGB32);
    // One point inside C2, then one each to the left, above and below it. A picture shifted or
    // scaled against the borders by a large part of a cell would change one of these colours.
    EXPECT_EQ(QColor(record.image.pixel(100, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(record.image.pixel(20, 30)), QColor(Qt::white));
    EXPECT_EQ(QColor(record.image.pixel(100, 10)), QColor(Qt::white));
    EXPECT_EQ(QColor(record.image.pixel(100, 50)), QColor(Qt::white));

    // 199 columns of 80 and 999 rows of 20, which the suite drew at half size.
    SheetContent large = measuredSheet(QRect(0, 0, 199, 999));
    // Without runs, all 199 columns take the default width of 80, so the cells measure 15920 by
    // 19980 pixels and the half-size page 7960 by 9990.
    large.columnRuns.clear();
    writePage(file, QSizeF(199 * 80, 999 * 20) * 0.75 * 0.5, QRectF(0, 0, 199 * 40, 10));
    // The document opened before describes the small page, so the rewritten file has to be opened
    // again.
    pages = openPdf(file);
    ASSERT_TRUE(pages);
    const ExcelSheetImage big = sheetImage(large, pages.get(), 0);
    ASSERT_FALSE(big.image.isNull());
    EXPECT_LE(big.image.width(), kMaxSheetSide);
    EXPECT_LE(big.image.height(), kMaxSheetSide);
    // The product is taken in 64 bits so that the check itself cannot overflow when the sides are
    // large.
    EXPECT_LE(qint64(big.image.width()) * big.image.height(), kMaxSheetPixels);
    // The last edge and the image's side must agree after scaling, otherwise the borders would run
    // past the picture or stop short of it.
    EXPECT_EQ(big.image.width(), int(big.columnEdges.last()));
    EXPECT_EQ(big.image.height(), int(big.rowEdges.last()));
    EXPECT_EQ(big.columnEdges.size(), 200);
    EXPECT_EQ(big.rowEdges.size(), 1000);
    // Both directions must shrink by the same factor, which keeps the ratio of a column's width to
    // a row's height at 80 / 20 = 4.
    EXPECT_NEAR(big.columnEdges[1] / big.rowEdges[1], 80.0 / 20, 1e-9) << "the cells keep their shape";

    // A sheet without anything is its first cell, white, whatever the page.
    const ExcelSheetImage blank = sheetImage(measuredSheet(QRect()), pages.get(), 0);
    EXPECT_EQ(blank.image.size(), QSize(80, 20));
    EXPECT_EQ(QColor(blank.image.pixel(40, 10)), QColor(Qt::white));
    EXPECT_EQ(blank.columnEdges, QList<double>({0, 80}));
}

TEST(SheetCache, BytesAreWhatTheIndependentReaderExpects)
{
    // The first sheet has a non-ASCII name, an image and a fractional edge (10.25), so that text
    // encoding and rounding of edges would show. The second has only a name.
    QVector<ExcelSheetImage> sheets(2);
    sheets[0].name = QStringLiteral("第一页");
    sheets[0].image = QImage(30, 20, QImage::Format_ARGB32);
    sheets[0].image.fill(Qt::white);
    sheets[0].columnEdges = {0, 10.25, 30};
    sheets[0].rowEdges = {0, 20};
    sheets[1].name = QStringLiteral("B");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeSheetCache(buffer, sheets));
    const QByteArray bytes = buffer.data();
    // The file starts with the number of sheets as four bytes, highest first. The explicit length
    // is needed because the literal begins with null bytes.
    EXPECT_EQ(bytes.left(4), QByteArray("\0\0\0\2", 4));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QProcess reader;
    // The interpreter and the script come from the environment, so both variables must be set by
    // whoever runs the test. Without an interpreter the process does not start and the wait below
    // fails.
    reader.start(QString::fromLocal8Bit(qgetenv("OST_PYTHON")),
                 {QString::fromLocal8Bit(qgetenv("OST_SHEET_READER")), file.fileName()});
    ASSERT_TRUE(reader.waitForFinished(30000));
    // The script's error output is printed on failure, since its JSON alone would not say why the
    // bytes were refused.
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

TEST(PageSizes, PagesAtNinetySixPixelsPerInchAndClamped)
{
    // Points become pixels by 96 / 72 and are cut, not rounded: 842 gives 1122.67 and so 1122. A
    // side that ends up below one pixel gives an invalid QSize, which is (-1, -1) and not (0, 0).
    // Oversized pages shrink in proportion, but the short side stays at least 1.
    const struct
    {
        QSizeF points;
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

TEST(PageSizes, SlidesFitTheRequestedSize)
{
    // The smaller of the two scale factors wins: 720 by 540 in 1920 by 1080 allows 2.67 across and
    // 2 down, hence 1440 by 1080. With no size asked, points become pixels at 96 per inch, so 720
    // gives 960. The last height, 6144, is 8192 * 540 / 720 and has to follow if kMaxImageSide
    // changes.
    const struct
    {
        QSize requested;
        QSizeF slide;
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
    // One inch written in four units must give the same 96 pixels; px is taken as it is.
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("1in")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("2.54cm")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("25.4mm")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("72pt")), 96);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("12px")), 12);
    // Text without a number and negative lengths both become 0, so a caller cannot tell them from
    // a real zero length.
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("wide")), 0);
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("-3in")), 0);
    // 99999in would be 9599904 pixels and is capped at 100000.
    EXPECT_DOUBLE_EQ(lengthInPixels(QStringLiteral("99999in")), 100000);
}

}  // namespace
