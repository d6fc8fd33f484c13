// The converters through the installed office suite and the PDF renderer,
// on documents made at test time: a text document (plain text turned into
// the suite's document format), a two-slide presentation (flat XML written
// here), a CSV opened as a workbook, and workbooks written by Debian's
// Python with openpyxl. Each conversion replies through a recording stand-in for the
// runner; the sheet cache file is parsed by an independent Python reader.
// Every real conversion takes seconds, so each document kind is converted
// once per case and checked as a whole.
#include "officerunner/converters/officeconverters.h"
#include "officerunner/converters/workbookconversion.h"
#include "officerunner/converters/pdfpages.h"
#include "platform/officeconvert.h"

#include "tests/office/support/flatpresentation.h"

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_EQ(runner.replies[0].reason, QStringLiteral("打不开文件:%1").arg(file("long.txt")));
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
                         ::testing::Values(CorruptCase{OfficeKindWord, "broken.docx", "打不开文件:%1"},
                                           CorruptCase{OfficeKindExcel, "broken.xlsx", "无法打开工作薄"},
                                           CorruptCase{OfficeKindPptImages, "broken.pptx", "无法打开ppt:%1"}),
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
