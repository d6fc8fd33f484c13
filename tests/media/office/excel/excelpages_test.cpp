// How a workbook's sheets are cut into pages: the band cuts, the page order,
// where a piece sits on its page, the stored and command forms of the clip
// settings, the sheet cache file as the runner's own writer makes it, and
// the settings that leave no page to cut (an error page, never a loop).
#include "media/office/excelpages.h"
#include "officerunner/converters/workbookconversion.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A sheet picture whose every pixel says where it came from: red = x, green = y.
QImage coordinatePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    return image;
}

std::shared_ptr<const st_ExcelSheetStru> sheetOf(const QImage& image, QList<double> columns, QList<double> rows,
                                                 const QString& name = QStringLiteral("S"))
{
    auto sheet = std::make_shared<st_ExcelSheetStru>();
    sheet->name = name;
    sheet->image = image;
    sheet->columnEdges = std::move(columns);
    sheet->rowEdges = std::move(rows);
    return sheet;
}

// The rectangle of non-white pixels (the drawn piece and its outline).
QRect inkRect(const QImage& page)
{
    QRect r;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                r |= QRect(x, y, 1, 1);
    return r;
}

TEST(ExcelBands, CutsFallOnEdgesOrEveryBandWidthInsideWideCells)
{
    struct Case
    {
        const char* what;
        QList<double> edges;
        double size;
        QList<double> cuts;
    } cases[] = {
        {"a wide cell is cut every band from the band start", {50, 300}, 100, {100, 200, 300}},
        {"each overflow cuts on the previous edge", {60, 120, 180}, 100, {60, 120, 180}},
        {"everything fits one band", {0, 20, 40, 90}, 100, {90}},
        {"an edge exactly a band away stays in the band", {0, 100, 200}, 100, {100, 200}},
        {"the runner's leading 0", {0, 60, 120, 180}, 100, {60, 120, 180}},
        {"no edges: no bands", {}, 100, {}},
        {"zero band size: no bands", {50, 300}, 0, {}},
        {"negative band size: no bands", {50, 300}, -5, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheetBands(c.edges, c.size), c.cuts) << c.what;
}

TEST(ExcelPages, PageOrderAcrossOrDownAndEveryPieceFromItsBand)
{
    // A 400 x 300 sheet; content 200 x 100 on a 300 x 200 page with margins 50.
    const auto sheet = sheetOf(coordinatePicture(400, 300), {0, 200, 400}, {0, 100, 200, 300});
    st_ExcelClipStru clip;
    clip.pageSize = QSize(300, 200);
    clip.margins = QMargins(50, 50, 50, 50);
    clip.hCenter = false;
    clip.vCenter = false;

    // Each page's top-left sheet pixel tells which band it shows.
    auto origins = [&](bool down) {
        clip.downThenAcross = down;
        QList<QPoint> list;
        for (const VExcelPageProducer& page : cutSheetPages(sheet, clip)) {
            const QImage image = page();
            EXPECT_EQ(image.size(), QSize(300, 200));
            const QRgb p = image.pixel(51, 51);
            list << QPoint(qRed(p), qGreen(p));
        }
        return list;
    };
    // 2 column bands x 3 row bands; the second page is the second column band
    // of the first row band (across) or the second row band of the first column band (down).
    EXPECT_EQ(origins(false), (QList<QPoint>{{1, 1}, {201 % 256, 1}, {1, 101}, {201 % 256, 101}, {1, 201}, {201 % 256, 201}}));
    EXPECT_EQ(origins(true), (QList<QPoint>{{1, 1}, {1, 101}, {1, 201}, {201 % 256, 1}, {201 % 256, 101}, {201 % 256, 201}}));
}

TEST(ExcelPages, CentringOffsetsInTheContentArea)
{
    // A piece 400 x 100 on the default landscape page (content 988 x 590).
    const auto sheet = sheetOf(coordinatePicture(400, 100), {400}, {100});
    struct Case
    {
        bool hCenter;
        bool vCenter;
        QPoint topLeft;
    } cases[] = {
        {true, true, {68 + 294, 102 + 245}},
        {false, true, {68, 102 + 245}},
        {true, false, {68 + 294, 102}},
        {false, false, {68, 102}},
    };
    for (const Case& c : cases) {
        st_ExcelClipStru clip;
        clip.hCenter = c.hCenter;
        clip.vCenter = c.vCenter;
        const auto pages = cutSheetPages(sheet, clip);
        ASSERT_EQ(pages.size(), 1);
        const QImage page = pages.first()();
        EXPECT_EQ(page.size(), QSize(1124, 794));
        // The piece with its 1-pixel outline of (218, 220, 221).
        EXPECT_EQ(inkRect(page), QRect(c.topLeft, QSize(401, 101))) << c.hCenter << c.vCenter;
        EXPECT_EQ(page.pixel(c.topLeft), qRgb(218, 220, 221));
        EXPECT_EQ(page.pixel(c.topLeft + QPoint(10, 20)), qRgb(10, 20, 0));
    }
}

TEST(ExcelPages, SettingsWithoutContentGiveOneErrorPageAndMissingEdgesTheWholePicture)
{
    const auto sheet = sheetOf(coordinatePicture(300, 120), {100, 300}, {120});
    struct Case
    {
        const char* what;
        QSize pageSize;
        QMargins margins;
        QSize pictureSize;
    } cases[] = {
        {"margins as wide as the page", {400, 400}, {200, 10, 200, 10}, {400, 400}},
        {"margins wider than the page", {794, 1124}, {500, 102, 500, 102}, {794, 1124}},
        {"no height left", {400, 400}, {10, 300, 10, 100}, {400, 400}},
        {"an empty page size", {0, 0}, {0, 0, 0, 0}, {1124, 794}},
        {"a page too large to draw", {100000, 100000}, {0, 0, 0, 0}, {1124, 794}},
    };
    for (const Case& c : cases) {
        st_ExcelClipStru clip;
        clip.pageSize = c.pageSize;
        clip.margins = c.margins;
        const auto pages = cutSheetPages(sheet, clip);
        ASSERT_EQ(pages.size(), 1) << c.what;
        const QImage page = pages.first()();
        EXPECT_EQ(page.size(), c.pictureSize) << c.what;
        // Red text on white: the operator sees why.
        bool red = false;
        for (int y = 0; y < page.height() && !red; y += 2)
            for (int x = 0; x < page.width() && !red; x += 2)
                red = qRed(page.pixel(x, y)) > 150 && qGreen(page.pixel(x, y)) < 100;
        EXPECT_TRUE(red) << c.what;
    }

    // One-pixel pieces of a 400 x 300 sheet: more pages than a sheet is cut into.
    st_ExcelClipStru tiny;
    tiny.pageSize = QSize(3, 3);
    tiny.margins = QMargins(1, 1, 1, 1);
    const auto tinyPages = cutSheetPages(sheetOf(coordinatePicture(400, 300), {400}, {300}), tiny);
    ASSERT_EQ(tinyPages.size(), 1);
    EXPECT_EQ(tinyPages.first()().size(), QSize(3, 3));

    // No edges: the whole picture is one cell, cut like any other.
    st_ExcelClipStru clip;
    clip.pageSize = QSize(300, 200);
    clip.margins = QMargins(0, 0, 0, 0);
    EXPECT_EQ(cutSheetPages(sheetOf(coordinatePicture(500, 150), {}, {}), clip).size(), 2);
    EXPECT_EQ(cutSheetPages(sheetOf(coordinatePicture(500, 150), {500}, {}), clip).size(), 2);
    // No edges and no picture: nothing to show.
    EXPECT_TRUE(cutSheetPages(sheetOf(QImage(), {}, {}), clip).isEmpty());
    EXPECT_TRUE(cutSheetPages(nullptr, clip).isEmpty());
}

TEST(ExcelClipForms, StreamFormRoundTripsAndAShortStreamChangesNothing)
{
    st_ExcelClipStru clip;
    clip.margins = QMargins(1, 2, 3, 4);
    clip.pageType = 2;
    clip.pageSize = QSize(800, 600);
    clip.hCenter = false;
    clip.vCenter = true;
    clip.downThenAcross = true;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        writeClipSettings(out, clip);
    }
    // left, right, top, bottom, type, size, down-then-across, hCenter, vCenter.
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << qint32(1) << qint32(3) << qint32(2) << qint32(4) << qint32(2) << qint32(800) << qint32(600) << true
            << false << true;
    }
    EXPECT_EQ(bytes, expected);

    QDataStream in(bytes);
    st_ExcelClipStru read;
    EXPECT_TRUE(readClipSettings(in, read));
    EXPECT_EQ(read, clip);

    QDataStream shortStream(bytes.left(bytes.size() - 1));
    st_ExcelClipStru untouched;
    EXPECT_FALSE(readClipSettings(shortStream, untouched));
    EXPECT_EQ(untouched, st_ExcelClipStru());
}

TEST(ExcelClipForms, CommandFormHasTheNineKeysAndMissingKeysKeepTheField)
{
    const VDataPack node = packClipSettings(st_ExcelClipStru());
    EXPECT_EQ(node.attribute("_key0").toInt(), 68);
    EXPECT_EQ(node.attribute("_key1").toInt(), 68);
    EXPECT_EQ(node.attribute("_key2").toInt(), 102);
    EXPECT_EQ(node.attribute("_key3").toInt(), 102);
    EXPECT_EQ(node.attribute("_key4").toInt(), 0);
    EXPECT_EQ(node.attribute("_key5").toSize(), QSize(1124, 794));
    EXPECT_EQ(node.attribute("_key6").toBool(), true);
    EXPECT_EQ(node.attribute("_key7").toBool(), true);
    EXPECT_EQ(node.attribute("_key8").toBool(), false);

    st_ExcelClipStru back;
    back.margins = QMargins();
    back.hCenter = false;
    unpackClipSettings(node, back);
    EXPECT_EQ(back, st_ExcelClipStru());

    // A node without "_key5" keeps the size; one with a size that does not
    // convert gives the invalid size.
    VDataPack partial;
    partial.setAttribute("_key0", 5);
    partial.setAttribute("_key8", true);
    st_ExcelClipStru kept;
    kept.pageSize = QSize(640, 480);
    unpackClipSettings(partial, kept);
    EXPECT_EQ(kept.pageSize, QSize(640, 480));
    EXPECT_EQ(kept.margins.left(), 5);
    EXPECT_EQ(kept.margins.right(), 68);
    EXPECT_TRUE(kept.downThenAcross);
    VDataPack wrong;
    wrong.setAttribute("_key5", QStringLiteral("wide"));
    unpackClipSettings(wrong, kept);
    EXPECT_EQ(kept.pageSize, QSize(-1, -1));
}

TEST(ExcelSheetCache, ReadsWhatTheRunnerWritesAndNothingOfABrokenFile)
{
    QVector<OfficeConversion::ExcelSheetImage> written(2);
    written[0] = {QStringLiteral("第一页"), coordinatePicture(30, 20), {0, 10, 30}, {0, 20}};
    written[1] = {QStringLiteral("Beta"), coordinatePicture(5, 7), {0, 5}, {0, 3, 7}};
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    ASSERT_TRUE(OfficeConversion::writeSheetCache(file, written));
    const QByteArray bytes = file.data();

    QDataStream in(bytes);
    const QVector<st_ExcelSheetStru> sheets = readSheetCache(in);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, QStringLiteral("第一页"));
    EXPECT_EQ(sheets[0].image.convertToFormat(QImage::Format_RGB32),
              written[0].image.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(sheets[0].columnEdges, (QList<double>{0, 10, 30}));
    EXPECT_EQ(sheets[1].rowEdges, (QList<double>{0, 3, 7}));

    // Cut short anywhere after the count: no sheets at all.
    for (int cut : {2, 6, bytes.size() / 2, bytes.size() - 1}) {
        QDataStream shortStream(bytes.left(cut));
        EXPECT_TRUE(readSheetCache(shortStream).isEmpty()) << cut;
    }
    QByteArray empty;
    {
        QDataStream out(&empty, QIODevice::WriteOnly);
        out << quint32(0);
    }
    QDataStream none(empty);
    EXPECT_TRUE(readSheetCache(none).isEmpty());

    // Edges no sheet can have: not believed.
    for (double bad : {std::nan(""), -1.0, 1e12}) {
        QVector<OfficeConversion::ExcelSheetImage> hostile(1);
        hostile[0] = {QStringLiteral("x"), coordinatePicture(4, 4), {0, bad}, {0, 4}};
        QBuffer badFile;
        badFile.open(QIODevice::WriteOnly);
        ASSERT_TRUE(OfficeConversion::writeSheetCache(badFile, hostile));
        QDataStream badIn(badFile.data());
        EXPECT_TRUE(readSheetCache(badIn).isEmpty()) << bad;
    }
}

}  // namespace
