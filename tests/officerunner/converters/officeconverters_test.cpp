// The converters through the installed office suite and the PDF renderer,
// on documents made at test time: a text document (plain text turned into
// the suite's document format), a two-slide presentation (flat XML written
// here), a CSV opened as a workbook, and workbooks written by Debian's
// Python with openpyxl. Each conversion replies through a recording stand-in for the
// runner; the sheet cache file is parsed by an independent Python reader.
// Every real conversion takes seconds, so each document kind is converted
// once per case and checked as a whole.
#include "officerunner/converters/documentconversion.h"
#include "officerunner/converters/officeconverters.h"
#include "officerunner/converters/workbookconversion.h"
#include "officerunner/converters/officesession.h"
#include "officerunner/converters/pdfpages.h"
#include "platform/officeconvert.h"

#include "tests/flatpresentation.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Texts in the failure messages as text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Reply
{
    qint32 code = -1;
    QString key;
    QString reason;
    QStringList filesThen;  // the cache folder's files when the reply went out
};

// Stands in for the runner: records each reply and what the cache folder
// held at that moment.
class RecordingRunner : public QObject, public VOfficeReplySink
{
public:
    QString folder;
    QList<Reply> replies;

    bool sendReply(qint32 code, const QString& key, const QString& reason) override
    {
        Reply reply{code, key, reason, {}};
        if (!folder.isEmpty())
            reply.filesThen = QDir(folder).entryList(QDir::Files, QDir::Name);
        replies.append(reply);
        return code == 0;
    }
};

bool suiteMissing()
{
    return OstPlatform::officeConverterProgram().isEmpty();
}

// The document converted by the suite into format inside folder.
QString suiteConvert(const QString& input, const QString& format, const QString& folder)
{
    OstPlatform::OfficeConversion request;
    request.input = input;
    request.filter = format;
    request.outputFolder = folder;
    OstPlatform::OfficeConverter converter;
    const OstPlatform::OfficeConversionResult result = converter.run(request);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    return result.outputFile;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString python()
{
    return QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
}

// Runs Debian's Python on a script given inline; its standard output.
QByteArray runPython(const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(python(), arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        ADD_FAILURE() << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The cache file as the independent reader sees it.
QJsonArray readCacheWithPython(const QString& cacheFile)
{
    bool ok = false;
    const QByteArray out =
        runPython({QString::fromLocal8Bit(qgetenv("OST_SHEET_READER")), cacheFile}, &ok);
    return QJsonDocument::fromJson(out).object().value(QStringLiteral("sheets")).toArray();
}

QList<double> numbers(const QJsonValue& value)
{
    QList<double> list;
    for (const QJsonValue& v : value.toArray())
        list.append(v.toDouble());
    return list;
}

// A converter of kind for the document, its parent the recording runner.
std::unique_ptr<VOfficeConverterBase> converterFor(RecordingRunner& runner, int kind, const QString& path,
                                                   const QString& argument)
{
    return std::unique_ptr<VOfficeConverterBase>(createConverter(kind, path, argument, &runner));
}

QByteArray presentation()
{
    using namespace OfficeTestDocs;
    return flatPresentation(
        pageStyle("dp1", "#1040a0") + graphicStyle("gr1", "#ffcc00") + graphicStyle("gr2", "#20c040"), "dp1",
        R"(  <draw:page draw:name="one" draw:style-name="dp1" draw:master-page-name="Default">
   <draw:rect draw:style-name="gr1" svg:x="1in" svg:y="1in" svg:width="4in" svg:height="2in"/>
   <draw:frame svg:x="1in" svg:y="3.5in" svg:width="8in" svg:height="1in"><draw:text-box><text:p>Slide one</text:p></draw:text-box></draw:frame>
  </draw:page>
  <draw:page draw:name="two" draw:style-name="dp1" draw:master-page-name="Default">
   <draw:rect draw:style-name="gr2" svg:x="5in" svg:y="1in" svg:width="4in" svg:height="3in"/>
  </draw:page>
)");
}

const char kWorkbooks[] = R"(
import sys, openpyxl
from openpyxl.utils import get_column_letter
folder = sys.argv[1]
wb = openpyxl.Workbook()
a = wb.active
a.title = 'Alpha'
a['A1'] = 'Name'; a['B1'] = 'Value'
a.merge_cells('A3:C4'); a['A3'] = 'merged'
a.row_dimensions[2].height = 40
for r in range(5, 9):
    a.cell(r, 1, r); a.cell(r, 2, 'x%d' % r)
b = wb.create_sheet('Beta')
b['B2'] = 'only'
g = wb.create_sheet('Gamma')
g['A1'] = 'small again'
wb.save(folder + '/merges.xlsx')
limits = openpyxl.Workbook()
limits.active.title = 'Limits'
limits.active['A1'] = 'corner'; limits.active['GQ999'] = 'far corner'
limits.save(folder + '/limits.xlsx')
big = openpyxl.Workbook()
big.active.title = 'Small'
big.active['A1'] = 1
tall = big.create_sheet('Tall')
tall['A1'] = 'top'; tall['A1000'] = 'one row too many'
big.save(folder + '/oversized.xlsx')
)";

class OfficeConverters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (suiteMissing())
            GTEST_SKIP() << "the office suite is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(OfficeConverters, TextDocumentBecomesPageImagesWithOneReplyAfterTheFirst)
{
    QByteArray text;
    for (int line = 1; line <= 160; ++line)
        text += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog, "
                "页面 " + QByteArray::number(line) + "\n";
    ASSERT_TRUE(writeFile(file("notes.txt"), text));
    const QString document = suiteConvert(file("notes.txt"), QStringLiteral("odt"), dir.path());
    ASSERT_FALSE(document.isEmpty());

    RecordingRunner runner;
    runner.folder = file("pages");
    auto converter = converterFor(runner, OfficeKindWord, document, runner.folder);
    ASSERT_NE(dynamic_cast<VWordConverter*>(converter.get()), nullptr);
    EXPECT_TRUE(converter->convert());

    // One success reply, with an empty key and reason, sent once "1.png" was
    // on disk and before the marker.
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0);
    EXPECT_TRUE(runner.replies[0].key.isEmpty());
    EXPECT_TRUE(runner.replies[0].reason.isEmpty());
    EXPECT_TRUE(runner.replies[0].filesThen.contains(QStringLiteral("1.png")));
    EXPECT_FALSE(runner.replies[0].filesThen.contains(QStringLiteral("done.txt")));

    const QDir pages(runner.folder);
    EXPECT_TRUE(pages.exists(QStringLiteral("done.txt")));
    EXPECT_EQ(QFileInfo(pages.filePath(QStringLiteral("done.txt"))).size(), 0);
    const QStringList images = pages.entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_GE(images.size(), 3) << "160 lines fill several pages";
    for (int number = 1; number <= images.size(); ++number) {
        const QImage page(pages.filePath(QStringLiteral("%1.png").arg(number)));
        ASSERT_FALSE(page.isNull()) << number;
        // Letter (612 x 792 points) or A4 (595 x 842) at 96 pixels per inch.
        EXPECT_TRUE(page.size() == QSize(816, 1056) || page.size() == QSize(793, 1122))
            << number << ": " << page.width() << "x" << page.height();
    }
    // The first page has dark text on a white page.
    const QImage first(pages.filePath(QStringLiteral("1.png")));
    EXPECT_EQ(first.pixel(5, 5), qRgb(255, 255, 255));
    int dark = 0;
    for (int y = 0; y < first.height(); y += 2)
        for (int x = 0; x < first.width(); x += 2)
            dark += qGray(first.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
    first.save(QStringLiteral(OST_SCREENSHOT_DIR "/office-text-page-1.png"));
}

TEST_F(OfficeConverters, PresentationSlidesAreFittedToTheScreenSize)
{
    ASSERT_TRUE(writeFile(file("show.fodp"), presentation()));
    RecordingRunner runner;
    runner.folder = file("slides");
    // The screen is wider than the 16:9 slide asks: the width is cut.
    auto converter = converterFor(runner, OfficeKindPptImages, file("show.fodp"), runner.folder + QStringLiteral(",2000,1080"));
    auto* slides = dynamic_cast<VPptImageConverter*>(converter.get());
    ASSERT_NE(slides, nullptr);
    EXPECT_EQ(slides->argument, runner.folder);
    EXPECT_EQ(slides->imageWidth, 2000);
    EXPECT_EQ(slides->imageHeight, 1080);
    EXPECT_TRUE(converter->convert());

    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0);
    EXPECT_TRUE(runner.replies[0].filesThen.contains(QStringLiteral("1.png")));
    EXPECT_FALSE(runner.replies[0].filesThen.contains(QStringLiteral("done.txt")));

    const QDir folder(runner.folder);
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("done.txt")}));
    const QImage one(folder.filePath(QStringLiteral("1.png")));
    const QImage two(folder.filePath(QStringLiteral("2.png")));
    EXPECT_EQ(one.size(), QSize(1920, 1080));
    EXPECT_EQ(two.size(), QSize(1920, 1080));
    // The yellow box of slide one (1 in from the left and top, 4 by 2 in)
    // and the green one of slide two, on the blue background.
    EXPECT_EQ(QColor(one.pixel(576, 384)).name(), QStringLiteral("#ffcc00"));
    EXPECT_EQ(QColor(one.pixel(1800, 100)).name(), QStringLiteral("#1040a0"));
    EXPECT_EQ(QColor(two.pixel(1500, 500)).name(), QStringLiteral("#20c040"));
    one.save(QStringLiteral(OST_SCREENSHOT_DIR "/office-slide-1.png"));
}

TEST_F(OfficeConverters, CsvWorkbookGivesACacheFileThePythonReaderParses)
{
    QByteArray csv = "City,Visitors,Share\n";
    for (int row = 1; row <= 12; ++row)
        csv += "Town " + QByteArray::number(row) + "," + QByteArray::number(row * 1000) + "," +
               QByteArray::number(row * 0.5) + "\n";
    ASSERT_TRUE(writeFile(file("visitors.csv"), csv));
    // The suite opens the CSV as a workbook of one sheet.
    const QString workbook = file("visitors.csv");

    RecordingRunner runner;
    const QString cache = file("cache/visitors.bin");
    QDir().mkpath(file("cache"));
    auto converter = converterFor(runner, OfficeKindExcel, workbook, cache);
    ASSERT_NE(dynamic_cast<VExcelConverter*>(converter.get()), nullptr);
    EXPECT_TRUE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0);

    const QJsonArray sheets = readCacheWithPython(cache);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    const QList<double> columns = numbers(sheet[QStringLiteral("columns")]);
    const QList<double> rows = numbers(sheet[QStringLiteral("rows")]);
    // Three columns and 13 rows, each list led by the image's edge (0).
    ASSERT_EQ(columns.size(), 4);
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(columns.first(), 0.0);
    EXPECT_EQ(rows.first(), 0.0);
    for (int i = 1; i < columns.size(); ++i)
        EXPECT_GT(columns[i], columns[i - 1]);
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i], rows[i - 1]);
    const QJsonObject image = sheet[QStringLiteral("image")].toObject();
    EXPECT_EQ(image[QStringLiteral("width")].toInt(), int(columns.last()));
    EXPECT_EQ(image[QStringLiteral("height")].toInt(), int(rows.last()));
}

TEST_F(OfficeConverters, WorkbookSheetsKeepTheirOrderMergesAndUsedRanges)
{
    bool ok = false;
    runPython({QStringLiteral("-c"), QString::fromUtf8(kWorkbooks), dir.path()}, &ok);
    ASSERT_TRUE(ok);
    RecordingRunner runner;
    const QString cache = file("merges.cache");
    auto converter = converterFor(runner, OfficeKindExcel, file("merges.xlsx"), cache);
    EXPECT_TRUE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0) << runner.replies[0].reason.toStdString();

    const QJsonArray sheets = readCacheWithPython(cache);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Beta"));
    EXPECT_EQ(sheets[2].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Gamma"));

    // The first sheet as the main program will read it, for a look.
    QFile cacheFile(cache);
    ASSERT_TRUE(cacheFile.open(QIODevice::ReadOnly));
    QDataStream in(&cacheFile);
    in.setVersion(QDataStream::Qt_5_12);
    quint32 count = 0;
    QString name;
    QImage alpha;
    in >> count >> name >> alpha;
    ASSERT_FALSE(alpha.isNull());
    alpha.save(QStringLiteral(OST_SCREENSHOT_DIR "/office-sheet-alpha.png"));

    // Alpha: A1 to C8 (the merge reaches column C); row 2 is 40 points high.
    const QList<double> alphaColumns = numbers(sheets[0].toObject()[QStringLiteral("columns")]);
    const QList<double> alphaRows = numbers(sheets[0].toObject()[QStringLiteral("rows")]);
    ASSERT_EQ(alphaColumns.size(), 4);
    ASSERT_EQ(alphaRows.size(), 9);
    EXPECT_NEAR(alphaRows[2] - alphaRows[1], 40.0 * 4 / 3, 1.0);
    // Beta holds only B2: its used range is that one cell.
    EXPECT_EQ(numbers(sheets[1].toObject()[QStringLiteral("columns")]).size(), 2);
    EXPECT_EQ(numbers(sheets[1].toObject()[QStringLiteral("rows")]).size(), 2);
    EXPECT_EQ(numbers(sheets[2].toObject()[QStringLiteral("columns")]).size(), 2);

    // The same run: one sheet of 1000 rows refuses the whole workbook and
    // leaves the cache file of the earlier run as it was.
    RecordingRunner refused;
    const QByteArray earlier = "earlier cache";
    ASSERT_TRUE(writeFile(file("oversized.cache"), earlier));
    auto big = converterFor(refused, OfficeKindExcel, file("oversized.xlsx"), file("oversized.cache"));
    EXPECT_FALSE(big->convert());
    ASSERT_EQ(refused.replies.size(), 1);
    EXPECT_EQ(refused.replies[0].code, 1);
    EXPECT_EQ(refused.replies[0].reason, QStringLiteral("%1内容超大，暂不支持。").arg(file("oversized.xlsx")));
    QFile kept(file("oversized.cache"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    auto fresh = converterFor(refused, OfficeKindExcel, file("oversized.xlsx"), file("none.cache"));
    EXPECT_FALSE(fresh->convert());
    EXPECT_FALSE(QFileInfo::exists(file("none.cache")));
}

TEST_F(OfficeConverters, FinishWhileTheSuiteRunsStopsTheConversion)
{
    QByteArray text;
    for (int line = 0; line < 400; ++line)
        text += "A line of a document that the runner gives up on.\n";
    ASSERT_TRUE(writeFile(file("long.txt"), text));
    RecordingRunner runner;
    runner.folder = file("pages");
    auto converter = converterFor(runner, OfficeKindWord, file("long.txt"), runner.folder);
    // The runner's finish step reaches the worker while the conversion waits
    // for the suite, as when the office server closes the runner.
    QTimer::singleShot(300, [&] { converter->finish(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(converter->convert());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(converter->finished);
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 1);
    EXPECT_EQ(runner.replies[0].reason, QStringLiteral("打不开文件:%1：转换已中止").arg(file("long.txt")));
    EXPECT_FALSE(QFileInfo::exists(runner.folder + QStringLiteral("/1.png")));
}

TEST_F(OfficeConverters, SheetAtTheLimitsConvertsDrawnSmaller)
{
    bool ok = false;
    runPython({QStringLiteral("-c"), QString::fromUtf8(kWorkbooks), dir.path()}, &ok);
    ASSERT_TRUE(ok);
    RecordingRunner runner;
    const QString cache = file("limits.cache");
    auto converter = converterFor(runner, OfficeKindExcel, file("limits.xlsx"), cache);
    EXPECT_TRUE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0) << runner.replies[0].reason.toStdString();
    const QJsonArray sheets = readCacheWithPython(cache);
    ASSERT_EQ(sheets.size(), 1);
    // A1 to GQ999 reaches the limits (199 columns, 999 rows) and still converts;
    // its image is drawn smaller as a whole, its borders with it.
    const QJsonObject limits = sheets[0].toObject();
    const QList<double> columns = numbers(limits[QStringLiteral("columns")]);
    const QList<double> rows = numbers(limits[QStringLiteral("rows")]);
    EXPECT_EQ(columns.size(), 200);
    EXPECT_EQ(rows.size(), 1000);
    const QJsonObject image = limits[QStringLiteral("image")].toObject();
    EXPECT_LE(image[QStringLiteral("width")].toInt(), OfficeConversion::kMaxSheetSide);
    EXPECT_LE(qint64(image[QStringLiteral("width")].toInt()) * image[QStringLiteral("height")].toInt(),
              OfficeConversion::kMaxSheetPixels);
    EXPECT_EQ(image[QStringLiteral("width")].toInt(), int(columns.last()));
    EXPECT_EQ(image[QStringLiteral("height")].toInt(), int(rows.last()));
}

// A workbook as an operator's would be: a bar chart beside its data, a
// picture, thick red borders and two font sizes ("City" at 24 points, "small"
// at 8), "Rome" in D1. openpyxl writes pictures through Pillow, which Debian's
// Python need not have: the picture's bytes are handed over as they are.
const char kChartWorkbook[] = R"(
import sys, openpyxl
from openpyxl.styles import Font, Border, Side
from openpyxl.chart import BarChart, Reference
from openpyxl.drawing.image import Image
class PngImage(Image):
    def __init__(self, path, w, h):
        self.ref = path; self.width = w; self.height = h; self.format = 'png'
    def _data(self):
        with open(self.ref, 'rb') as f: return f.read()
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Cities'
thick = Side(style='thick', color='FF0000')
rows = [('City', 'Pop'), ('Paris', 2100), ('Berlin', 3600), ('Madrid', 3200), ('Rome', 2800)]
for r, (a, b) in enumerate(rows, start=1):
    ws.cell(r, 1, a); ws.cell(r, 2, b)
    for c in (1, 2):
        ws.cell(r, c).border = Border(left=thick, right=thick, top=thick, bottom=thick)
ws['A1'].font = Font(size=24, bold=True)
ws['D1'] = 'Rome'
ws['A7'] = 'small'; ws['A7'].font = Font(size=8)
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
chart.width = 10; chart.height = 6
ws.add_chart(chart, 'F2')
ws.add_image(PngImage(sys.argv[2], 120, 80), 'A10')
wb.create_sheet('Second')['B3'] = 'second sheet'
wb.create_sheet('Empty')
wb.save(sys.argv[1])
)";

// The pixels of the picture inside the rectangle that pass the test.
int countPixels(const QImage& image, QRect area, const std::function<bool(QColor)>& test)
{
    area = area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(QColor(image.pixel(x, y)));
    return count;
}

// The rows of the rectangle that hold dark pixels: the height of its text.
int inkHeight(const QImage& image, QRect area)
{
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        rows += countPixels(image, QRect(area.left(), y, area.width(), 1), [](QColor c) { return c.value() < 90; }) > 0;
    return rows;
}

// The sheets are the office suite's own pictures: the chart, the picture, the
// borders and both font sizes show, each sheet in order with borders that lie
// on its picture, and an empty sheet is its white first cell.
TEST_F(OfficeConverters, WorkbookPagesAreTheSuitesPictureOfEachSheet)
{
    QImage blue(120, 80, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(file("blue.png")));
    bool ok = false;
    runPython({QStringLiteral("-c"), QString::fromUtf8(kChartWorkbook), file("cities.xlsx"), file("blue.png")}, &ok);
    ASSERT_TRUE(ok);
    RecordingRunner runner;
    const QString cache = file("cities.cache");
    auto converter = converterFor(runner, OfficeKindExcel, file("cities.xlsx"), cache);
    EXPECT_TRUE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    ASSERT_EQ(runner.replies[0].code, 0) << runner.replies[0].reason.toStdString();

    QFile cacheFile(cache);
    ASSERT_TRUE(cacheFile.open(QIODevice::ReadOnly));
    QDataStream in(&cacheFile);
    in.setVersion(QDataStream::Qt_5_12);
    quint32 count = 0;
    in >> count;
    ASSERT_EQ(count, 3u);
    struct Sheet {
        QString name;
        QImage image;
        QList<double> columns;
        QList<double> rows;
    } sheets[3];
    for (Sheet& sheet : sheets)
        in >> sheet.name >> sheet.image >> sheet.columns >> sheet.rows;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(sheets[0].name, QStringLiteral("Cities"));
    EXPECT_EQ(sheets[1].name, QStringLiteral("Second"));
    EXPECT_EQ(sheets[2].name, QStringLiteral("Empty"));
    for (const Sheet& sheet : sheets) {
        ASSERT_FALSE(sheet.image.isNull()) << sheet.name.toStdString();
        EXPECT_EQ(sheet.image.width(), int(sheet.columns.last())) << sheet.name.toStdString();
        EXPECT_EQ(sheet.image.height(), int(sheet.rows.last())) << sheet.name.toStdString();
    }
    const QImage& cities = sheets[0].image;
    cities.save(QStringLiteral(OST_SCREENSHOT_DIR "/office-sheet-cities.png"));
    // A1 to J13: the chart from F2 reaches column J and row 13, the picture
    // at A10 row 13.
    const QList<double>& x = sheets[0].columns;
    const QList<double>& y = sheets[0].rows;
    ASSERT_EQ(x.size(), 11);
    ASSERT_EQ(y.size(), 14);
    const auto cells = [&](int c0, int r0, int c1, int r1) {
        return QRect(QPoint(int(x[c0]), int(y[r0])), QPoint(int(x[c1 + 1]) - 1, int(y[r1 + 1]) - 1));
    };
    // The picture: 120 x 80 pixels of blue from A10.
    EXPECT_GT(countPixels(cities, cells(0, 9, 2, 12), [](QColor c) { return c == QColor(0, 0, 255); }), 120 * 80 * 9 / 10);
    // The chart: coloured bars and dark labels over F2:J13, where no cell has content.
    const QRect chart = cells(5, 1, 9, 12);
    EXPECT_GT(countPixels(cities, chart, [](QColor c) { return c.hsvSaturation() > 100 && c != QColor(0, 0, 255); }),
              1000);
    EXPECT_GT(countPixels(cities, chart, [](QColor c) { return c.value() < 90; }), 200);
    // Thick red borders around A1:B5.
    EXPECT_GT(countPixels(cities, cells(0, 0, 1, 4),
                          [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }),
              400);
    // "City" at 24 points stands far taller than "small" at 8 (though the
    // suite cuts it at its row's 15 points, as it shows it).
    EXPECT_GT(2 * inkHeight(cities, cells(0, 0, 0, 0)), 3 * inkHeight(cities, cells(0, 6, 0, 6)));
    EXPECT_GT(inkHeight(cities, cells(0, 6, 0, 6)), 3);
    // "Rome" in D1 whole: its ink ends inside the cell, before the next one's border.
    EXPECT_GT(countPixels(cities, cells(3, 0, 3, 0), [](QColor c) { return c.value() < 90; }), 30);
    // The second sheet is B3 alone; the empty one its first cell, white.
    EXPECT_EQ(sheets[1].columns.size(), 2);
    EXPECT_EQ(sheets[1].rows.size(), 2);
    EXPECT_GT(countPixels(sheets[1].image, sheets[1].image.rect(), [](QColor c) { return c.value() < 90; }), 20);
    EXPECT_EQ(countPixels(sheets[2].image, sheets[2].image.rect(), [](QColor c) { return c != QColor(Qt::white); }),
              0);
}

// Documents that are no document of their kind, or empty ones, fail at once
// with the kind's text, before the suite could read them as plain text, and
// leave no page, no marker and no cache file.
TEST_F(OfficeConverters, HostileAndEmptyDocumentsFailWithTheKindsTextAndNoPage)
{
    QByteArray noise(20 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20);
    for (char& c : noise)
        c = char(random.bounded(256));
    bool ok = false;
    runPython({QStringLiteral("-c"),
               QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook()\nwb.active['A1']=1\nwb.save(sys.argv[1])"),
               file("book.pptx")},
              &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(writeFile(file("noise.docx"), noise));
    ASSERT_TRUE(writeFile(file("noise.pptx"), noise));
    ASSERT_TRUE(writeFile(file("noise.xlsx"), noise));
    ASSERT_TRUE(writeFile(file("zero.docx"), QByteArray()));
    ASSERT_TRUE(writeFile(file("zero.pptx"), QByteArray()));
    ASSERT_TRUE(writeFile(file("zero.xlsx"), QByteArray()));
    ASSERT_TRUE(writeFile(file("text.docx"), "just some text, named as if it were a document\n"));
    struct Case {
        int kind;
        const char* name;
        const char* reason;  // %1: the document's path
    } cases[] = {
        {OfficeKindWord, "noise.docx", "打不开文件:%1：文件的内容不是Word文档，也不是其他Office文档"},
        {OfficeKindWord, "zero.docx", "未知错误：文件是空的"},
        {OfficeKindWord, "text.docx", "打不开文件:%1：文件的内容不是Word文档，也不是其他Office文档"},
        {OfficeKindPptImages, "noise.pptx", "无法打开ppt:%1：文件的内容不是PowerPoint演示文稿，也不是其他Office文档"},
        {OfficeKindPptImages, "zero.pptx", "%1是空的ppt文档"},
        {OfficeKindPptImages, "book.pptx", "无法打开ppt:%1：这是一个Excel工作簿，不是PowerPoint演示文稿"},
        {OfficeKindExcel, "noise.xlsx", "无法打开工作薄：文件的内容不是Excel工作簿，也不是其他Office文档"},
        {OfficeKindExcel, "zero.xlsx", "%1是一个空的Excel文档"},
    };
    for (const Case& c : cases) {
        RecordingRunner runner;
        runner.folder = file(QStringLiteral("out-%1").arg(QString::fromLatin1(c.name)));
        const QString cacheFile = runner.folder + QStringLiteral(".cache");
        const QString argument = c.kind == OfficeKindPptImages ? runner.folder + QStringLiteral(",1920,1080")
                                 : c.kind == OfficeKindExcel    ? cacheFile
                                                                : runner.folder;
        const QString path = file(QString::fromLatin1(c.name));
        auto converter = converterFor(runner, c.kind, path, argument);
        EXPECT_FALSE(converter->convert()) << c.name;
        ASSERT_EQ(runner.replies.size(), 1) << c.name;
        EXPECT_EQ(runner.replies[0].code, 1) << c.name;
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(runner.replies[0].reason, reason.contains(QLatin1String("%1")) ? reason.arg(path) : reason) << c.name;
        EXPECT_FALSE(QFileInfo::exists(runner.folder + QStringLiteral("/1.png"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(runner.folder + QStringLiteral("/done.txt"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(cacheFile)) << c.name;
    }
}

// Hostile and damaged documents say what is wrong with them, after the
// kind's own text: cut short (an 18-byte ".pptx"), a part whose bytes do not
// match its checksum, tables nested hundreds deep (which the office suite
// lays out for minutes), a web page named as a presentation. Nothing is
// written for any of them.
TEST_F(OfficeConverters, HostileDocumentsSayWhatIsWrongWithThem)
{
    ASSERT_TRUE(writeFile(file("eighteen.pptx"), QByteArray("PK\x03\x04\x14\x00\x06\x00this is no", 18)));
    bool ok = false;
    runPython({QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
folder = sys.argv[1]
types = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Override PartName="/word/document.xml" ContentType="application/'
         'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
rels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="word/document.xml"/></Relationships>')
def docx(name, body):
    with zipfile.ZipFile(folder + '/' + name, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', types)
        z.writestr('_rels/.rels', rels)
        z.writestr('word/document.xml', '<w:document xmlns:w="http://schemas.openxmlformats.org/'
                   'wordprocessingml/2006/main"><w:body>' + body + '</w:body></w:document>')
cell = '<w:tbl><w:tblGrid><w:gridCol w:w="5000"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p>'
docx('tables.docx', cell * 200 + '<w:p/>' + '<w:p/></w:tc></w:tr></w:tbl>' * 200 + '<w:p/>')
docx('flipped.docx', '<w:p><w:r><w:t>' + 'text ' * 2000 + '</w:t></w:r></w:p>')
data = bytearray(open(folder + '/flipped.docx', 'rb').read())
at = data.index(b'word/document.xml') + 17 + 60
data[at] ^= 0x55
open(folder + '/flipped.docx', 'wb').write(bytes(data))
)"), dir.path()},
              &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(writeFile(file("page.pptx"), "<!DOCTYPE html><html><body><p>a web page</p></body></html>"));
    const struct
    {
        int kind;
        const char* name;
        const char* reason;  // %1: the document's path
    } cases[] = {
        {OfficeKindPptImages, "eighteen.pptx", "无法打开ppt:%1：文件已损坏（文件不完整，可能没有复制完整）"},
        {OfficeKindWord, "flipped.docx", "打不开文件:%1：文件已损坏（其中的内容无法解压或校验不符）"},
        {OfficeKindWord, "tables.docx", "打不开文件:%1：文档结构嵌套超过256层，嵌套过深，不予打开"},
        {OfficeKindPptImages, "page.pptx", "无法打开ppt:%1：这是一个网页文件，不是PowerPoint演示文稿"},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        runner.folder = file(QStringLiteral("out-%1").arg(QString::fromLatin1(c.name)));
        const QString path = file(QString::fromLatin1(c.name));
        const QString argument =
            c.kind == OfficeKindPptImages ? runner.folder + QStringLiteral(",1920,1080") : runner.folder;
        auto converter = converterFor(runner, c.kind, path, argument);
        EXPECT_FALSE(converter->convert()) << c.name;
        ASSERT_EQ(runner.replies.size(), 1) << c.name;
        EXPECT_EQ(runner.replies[0].code, 1) << c.name;
        EXPECT_EQ(runner.replies[0].reason, QString::fromUtf8(c.reason).arg(path)) << c.name;
        EXPECT_TRUE(QDir(runner.folder).entryList(QDir::Files).isEmpty()) << c.name;
    }
}

// A document the office suite itself cannot read fails with the kind's text
// and the suite's answer in words: a package whose main part is no XML.
TEST_F(OfficeConverters, ADocumentTheSuiteCannotReadSaysSo)
{
    bool ok = false;
    runPython({QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('mimetype', 'application/vnd.oasis.opendocument.presentation', zipfile.ZIP_STORED)
    z.writestr('content.xml', 'these bytes are no XML at all <<<<')
    z.writestr('META-INF/manifest.xml', '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:'
               'xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="/" manifest:media-type='
               '"application/vnd.oasis.opendocument.presentation"/></manifest:manifest>')
)"), file("garbled.odp")},
              &ok);
    ASSERT_TRUE(ok);
    RecordingRunner runner;
    runner.folder = file("garbled");
    auto converter = converterFor(runner, OfficeKindPptImages, file("garbled.odp"), runner.folder + QStringLiteral(",1920,1080"));
    EXPECT_FALSE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    const QString reason = runner.replies[0].reason;
    EXPECT_TRUE(reason.startsWith(QStringLiteral("无法打开ppt:%1：").arg(file("garbled.odp")))) << reason.toStdString();
    EXPECT_GT(reason.size(), QStringLiteral("无法打开ppt:%1：").arg(file("garbled.odp")).size()) << reason.toStdString();
}

// Documents whose pictures and data lie at an address of this machine (a
// listener the test counts connections on): each kind converts, showing the
// picture as missing, and nothing comes to the listener: the office suite
// neither fetches by itself (its profile blocks links from documents) nor
// can it (it runs without a network).
TEST_F(OfficeConverters, LinkedPicturesAndDataAreNeverFetched)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    bool ok = false;
    runPython({QStringLiteral(OST_LINKED_DOCUMENTS), dir.path(),
               QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort())},
              &ok);
    ASSERT_TRUE(ok);
    const struct
    {
        int kind;
        const char* name;
    } cases[] = {
        {OfficeKindWord, "linked.docx"},
        {OfficeKindExcel, "linked.xlsx"},
        {OfficeKindPptImages, "linked.pptx"},
        {OfficeKindPptImages, "linked.odp"},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        runner.folder = file(QStringLiteral("out-%1").arg(QString::fromLatin1(c.name)));
        const QString cache = runner.folder + QStringLiteral(".cache");
        const QString argument = c.kind == OfficeKindPptImages ? runner.folder + QStringLiteral(",960,540")
                                 : c.kind == OfficeKindExcel    ? cache
                                                                : runner.folder;
        auto converter = converterFor(runner, c.kind, file(QString::fromLatin1(c.name)), argument);
        EXPECT_TRUE(converter->convert()) << c.name;
        ASSERT_EQ(runner.replies.size(), 1) << c.name;
        EXPECT_EQ(runner.replies[0].code, 0) << c.name << ": " << runner.replies[0].reason.toStdString();
        if (c.kind == OfficeKindExcel) {
            EXPECT_TRUE(QFileInfo(cache).size() > 0) << c.name;
            continue;
        }
        const QImage page(runner.folder + QStringLiteral("/1.png"));
        ASSERT_FALSE(page.isNull()) << c.name;
        page.save(QStringLiteral(OST_SCREENSHOT_DIR "/linked-%1.png").arg(QString::fromLatin1(c.name)));
        if (c.kind == OfficeKindWord) {
            // The text around the missing picture is there.
            EXPECT_GT(countPixels(page, page.rect(), [](QColor colour) { return colour.value() < 90; }), 200) << c.name;
        } else {
            // The slide's grey background, the picture's frame on it.
            EXPECT_GT(countPixels(page, page.rect(),
                                  [](QColor colour) { return qAbs(colour.red() - 128) < 8 && colour.saturation() < 20; }),
                      page.width() * page.height() / 2)
                << c.name;
        }
    }
    QCoreApplication::processEvents();
    while (listener.hasPendingConnections()) {
        ++connections;
        delete listener.nextPendingConnection();
    }
    EXPECT_EQ(connections, 0);
}

// A page that shows nothing takes no number: the page after it becomes the
// next image, and the reply still follows the first image.
TEST_F(OfficeConverters, BlankPagesTakeNoNumber)
{
    ASSERT_TRUE(writeFile(file("gap.rtf"), "{\\rtf1\\ansi {\\fs48 Page one}\\page\\page {\\fs48 Page three}\\par}"));
    RecordingRunner runner;
    runner.folder = file("gap");
    auto converter = converterFor(runner, OfficeKindWord, file("gap.rtf"), runner.folder);
    EXPECT_TRUE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 0);
    const QDir pages(runner.folder);
    EXPECT_EQ(pages.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
              QStringList({QStringLiteral("1.png"), QStringLiteral("2.png")}));
    EXPECT_TRUE(pages.exists(QStringLiteral("done.txt")));
    for (const char* name : {"1.png", "2.png"}) {
        const QImage page(pages.filePath(QString::fromLatin1(name)));
        EXPECT_GT(countPixels(page, page.rect(), [](QColor c) { return c.value() < 90; }), 100) << name;
    }
}

// A document of more pages or slides than the runner converts fails with
// the count in words before any page is drawn: nothing is written into the
// cache folder.
TEST_F(OfficeConverters, DocumentsOfMoreThanAThousandPagesFailInWordsAndWriteNothing)
{
    ASSERT_TRUE(writeFile(file("long.txt"), QByteArray("page\f").repeated(OfficeConversion::kMaxDocumentPages) + "page"));
    const QString text = suiteConvert(file("long.txt"), QStringLiteral("odt"), dir.path());
    ASSERT_FALSE(text.isEmpty());
    QByteArray slides;
    for (int i = 0; i <= OfficeConversion::kMaxDocumentPages; ++i)
        slides += "  <draw:page draw:name=\"s" + QByteArray::number(i) +
                  "\" draw:style-name=\"dp1\" draw:master-page-name=\"Default\"/>\n";
    ASSERT_TRUE(writeFile(file("long.fodp"),
                          OfficeTestDocs::flatPresentation(OfficeTestDocs::pageStyle("dp1", "#1040a0"), "dp1", slides)));
    const struct
    {
        int kind;
        QString path;
        QString argument;
    } cases[] = {
        {OfficeKindWord, text, file("text-pages")},
        {OfficeKindPptImages, file("long.fodp"), file("slide-pages") + QStringLiteral(",1920,1080")},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        runner.folder = c.argument.section(QLatin1Char(','), 0, 0);
        auto converter = converterFor(runner, c.kind, c.path, c.argument);
        EXPECT_FALSE(converter->convert()) << c.path.toStdString();
        ASSERT_EQ(runner.replies.size(), 1) << c.path.toStdString();
        EXPECT_EQ(runner.replies[0].code, 1);
        EXPECT_EQ(runner.replies[0].reason, QStringLiteral("文档有%1页，超过了%2页的上限")
                                                .arg(OfficeConversion::kMaxDocumentPages + 1)
                                                .arg(OfficeConversion::kMaxDocumentPages));
        EXPECT_TRUE(QDir(runner.folder).entryList(QDir::Files).isEmpty()) << c.path.toStdString();
    }
}

struct CorruptCase
{
    int kind;
    const char* name;
    const char* reason;  // %1: the document's path
};

void PrintTo(const CorruptCase& c, std::ostream* os)
{
    *os << c.name;
}

class CorruptDocuments : public OfficeConverters, public ::testing::WithParamInterface<CorruptCase>
{
};

TEST_P(CorruptDocuments, FailWithTheKindsText)
{
    // The first bytes of a real workbook: a package cut short, which the
    // suite cannot load whatever the file's name.
    bool ok = false;
    runPython({QStringLiteral("-c"),
               QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook()\nwb.active['A1']=1\nwb.save(sys.argv[1])"),
               file("whole.xlsx")},
              &ok);
    ASSERT_TRUE(ok);
    QFile whole(file("whole.xlsx"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString broken = file(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(writeFile(broken, whole.read(2000)));

    RecordingRunner runner;
    runner.folder = file("out");
    const QString argument = GetParam().kind == OfficeKindPptImages ? runner.folder + QStringLiteral(",1920,1080")
                             : GetParam().kind == OfficeKindExcel    ? file("out.cache")
                                                                     : runner.folder;
    auto converter = converterFor(runner, GetParam().kind, broken, argument);
    EXPECT_FALSE(converter->convert());
    ASSERT_EQ(runner.replies.size(), 1);
    EXPECT_EQ(runner.replies[0].code, 1);
    EXPECT_TRUE(runner.replies[0].key.isEmpty());
    const QString reason = QString::fromUtf8(GetParam().reason);
    EXPECT_EQ(runner.replies[0].reason, reason.contains(QLatin1String("%1")) ? reason.arg(broken) : reason);
    EXPECT_FALSE(QFileInfo::exists(runner.folder + QStringLiteral("/done.txt")));
    EXPECT_FALSE(QFileInfo::exists(file("out.cache")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CorruptDocuments,
                         ::testing::Values(CorruptCase{OfficeKindWord, "broken.docx",
                                                       "打不开文件:%1：文件已损坏（文件不完整，可能没有复制完整）"},
                                           CorruptCase{OfficeKindExcel, "broken.xlsx",
                                                       "无法打开工作薄：文件已损坏（文件不完整，可能没有复制完整）"},
                                           CorruptCase{OfficeKindPptImages, "broken.pptx",
                                                       "无法打开ppt:%1：文件已损坏（文件不完整，可能没有复制完整）"}),
                         [](const auto& info) { return std::to_string(info.param.kind); });

// Without the office suite on the path each converter answers with its
// start failure at once.
TEST(OfficeConvertersWithoutSuite, ReplyTheirStartFailure)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent-ost-path");
    const struct
    {
        int kind;
        QString argument;
        QString reason;
    } cases[] = {
        {OfficeKindWord, QStringLiteral("/tmp/x"), QStringLiteral("打开Word的COM组件失败!检查是否安装Word!")},
        {OfficeKindExcel, QStringLiteral("/tmp/x.cache"), QStringLiteral("无法启动Excel的Com组件!")},
        {OfficeKindPptImages, QStringLiteral("/tmp/x,1920,1080"), QStringLiteral("打开Ppt的COM组件失败!检查是否安装Ppt!")},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        auto converter = converterFor(runner, c.kind, QStringLiteral("/tmp/none.doc"), c.argument);
        EXPECT_FALSE(converter->convert());
        ASSERT_EQ(runner.replies.size(), 1);
        EXPECT_EQ(runner.replies[0].code, 1);
        EXPECT_EQ(runner.replies[0].reason, c.reason);
    }
    qputenv("PATH", path);
}

}  // namespace

namespace {

// A request whose wait ran out is answered later all the same: that answer is
// not taken for the one of the request after it.
TEST_F(OfficeConverters, ALateAnswerIsNotTakenForTheNextRequestsAnswer)
{
    ASSERT_TRUE(writeFile(file("show.fodp"), presentation()));
    OfficeConversion::OfficeSession session;
    OfficeConversion::OfficeSession::Setup setup;
    setup.workFolder = dir.path();
    setup.startTimeoutMs = 120000;
    QString why;
    ASSERT_TRUE(session.start(setup, &why)) << why.toStdString();
    const auto opened = session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("open")},
                                                 {QStringLiteral("path"), file("show.fodp")}},
                                     120000, false, &why);
    ASSERT_TRUE(opened && opened->value(QStringLiteral("ok")).toBool()) << why.toStdString();

    // No time at all to answer: the answer comes after the wait.
    EXPECT_FALSE(session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("pages")}}, 0, false, &why));
    // Without a show, the slide query is refused; the pages' answer still
    // on its way is not this one's.
    const auto position = session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("position")}}, 60000, false, &why);
    ASSERT_TRUE(position) << why.toStdString();
    EXPECT_EQ(position->value(QStringLiteral("error")).toString(), QStringLiteral("request"));
    EXPECT_FALSE(position->contains(QStringLiteral("pages")));
    EXPECT_FALSE(position->contains(QStringLiteral("id")));
    const auto pages = session.call(QJsonObject{{QStringLiteral("do"), QStringLiteral("pages")}}, 60000, false, &why);
    ASSERT_TRUE(pages) << why.toStdString();
    EXPECT_EQ(pages->value(QStringLiteral("pages")).toInt(), 2);
    session.kill();
}

}  // namespace
