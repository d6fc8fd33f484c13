#include "officerunner/converters/workbookconversion.h"

#include "officerunner/converters/failurereasons.h"
#include "officerunner/converters/officesession.h"
#include "officerunner/converters/pdfpages.h"

#include <QDataStream>
#include <QSaveFile>
#include <QTemporaryDir>

#include <poppler-qt5.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace OfficeConversion {

namespace {

// The suite's PDF export with every sheet on one page of its own size.
const char kSheetPagesFilter[] = R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})";

// How far a page's size may be from the sizes of its cells (the suite keeps
// sizes in its own units and rounds them).
double tolerance(double length)
{
    return 1.0 + length * 0.002;
}

// Running sums of sizes, each scaled; the first border (0) in front.
QList<double> edgesOf(const QVector<double>& sizes, double scale)
{
    QList<double> edges;
    edges.reserve(sizes.size() + 1);
    double sum = 0;
    for (double size : sizes) {
        sum += size * scale;
        edges.append(sum);
    }
    // The image starts at the area's left or top edge, before the first border.
    if (edges.isEmpty() || edges.first() > 0)
        edges.prepend(0.0);
    return edges;
}

// The column (or row) that holds the position, from the runs.
qint64 indexAt(const QVector<SizeRun>& runs, double position, double fallback)
{
    double offset = 0;
    qint64 index = 0;
    for (const SizeRun& run : runs) {
        if (run.size > 0 && position < offset + run.size * double(run.count))
            return index + qint64((position - offset) / run.size);
        offset += run.size * double(run.count);
        index += run.count;
    }
    return fallback > 0 ? index + qint64(std::max(0.0, position - offset) / fallback) : index;
}

// The first index, not after notAfter, from which the sizes up to last add
// up to length; -1 when none does. (The suite starts a page at the first
// cell with content, or before the first object, never after them: a later
// start that happens to fit is a page drawn smaller.)
int firstMatching(const QVector<SizeRun>& runs, int last, double length, double fallback, int notAfter)
{
    const int window = std::min(last + 1, std::max(kMaxSheetColumns, kMaxSheetRows) + 1);
    const QVector<double> sizes = runSizes(runs, last + 1 - window, window, fallback);
    double sum = 0;
    int best = -1;
    double bestMiss = tolerance(length);
    for (int i = window - 1; i >= 0 && sum <= length + tolerance(length); --i) {
        sum += sizes.at(i);
        const double miss = std::abs(sum - length);
        if (last + 1 - window + i <= notAfter && miss <= bestMiss && (best < 0 || miss < bestMiss)) {
            best = last + 1 - window + i;
            bestMiss = miss;
        }
    }
    return best;
}

double total(const QVector<double>& sizes)
{
    return std::accumulate(sizes.begin(), sizes.end(), 0.0);
}

QVector<double> scaledTo(QVector<double> sizes, double length)
{
    const double sum = total(sizes);
    if (sum > 0 && length > 0)
        for (double& size : sizes)
            size *= length / sum;
    return sizes;
}

}  // namespace

SheetArea sheetArea(const SheetContent& sheet, QSizeF pageSize)
{
    // The last cell with content, and the last one an object reaches.
    qint64 lastColumn = sheet.hasCells ? sheet.firstColumn + sheet.columnCount - 1 : 0;
    qint64 lastRow = sheet.hasCells ? sheet.firstRow + sheet.rowCount - 1 : 0;
    qint64 firstColumn = sheet.hasCells ? sheet.firstColumn : -1;
    qint64 firstRow = sheet.hasCells ? sheet.firstRow : -1;
    for (const QRectF& shape : sheet.shapes) {
        const double right = std::max(shape.left(), shape.right() - 0.5);
        const double bottom = std::max(shape.top(), shape.bottom() - 0.5);
        lastColumn = std::max(lastColumn, indexAt(sheet.columnRuns, right, sheet.defaultColumnWidth));
        lastRow = std::max(lastRow, indexAt(sheet.rowRuns, bottom, sheet.defaultRowHeight));
        const qint64 left = indexAt(sheet.columnRuns, shape.left(), sheet.defaultColumnWidth);
        const qint64 top = indexAt(sheet.rowRuns, shape.top(), sheet.defaultRowHeight);
        firstColumn = firstColumn < 0 ? left : std::min(firstColumn, left);
        firstRow = firstRow < 0 ? top : std::min(firstRow, top);
    }
    // Past the suite's largest sheet nothing is drawn.
    lastColumn = std::min<qint64>(lastColumn, (1 << 14) - 1);
    lastRow = std::min<qint64>(lastRow, (1 << 20) - 1);

    SheetArea area;
    area.lastColumn = int(lastColumn);
    area.lastRow = int(lastRow);
    const int startColumn = firstMatching(sheet.columnRuns, area.lastColumn, pageSize.width(),
                                          sheet.defaultColumnWidth, int(std::clamp<qint64>(firstColumn, 0, lastColumn)));
    const int startRow = firstMatching(sheet.rowRuns, area.lastRow, pageSize.height(), sheet.defaultRowHeight,
                                       int(std::clamp<qint64>(firstRow, 0, lastRow)));
    area.matched = startColumn >= 0 && startRow >= 0;
    area.firstColumn = startColumn >= 0 ? startColumn : int(std::clamp<qint64>(firstColumn, 0, lastColumn));
    area.firstRow = startRow >= 0 ? startRow : int(std::clamp<qint64>(firstRow, 0, lastRow));
    // Within the limits the sizes are listed; beyond them the area is only
    // measured, so that the conversion refuses it.
    if (area.columnCount() < kMaxSheetColumns && area.rowCount() < kMaxSheetRows) {
        area.columnWidths = runSizes(sheet.columnRuns, area.firstColumn, area.columnCount(), sheet.defaultColumnWidth);
        area.rowHeights = runSizes(sheet.rowRuns, area.firstRow, area.rowCount(), sheet.defaultRowHeight);
        if (!area.matched) {
            // The suite drew the area smaller as a whole (a page too large
            // for it): the page is drawn at the cells' own size again.
            // Otherwise the cells lie somewhat otherwise than their sizes
            // say, and the borders follow the page.
            const double width = total(area.columnWidths);
            const double height = total(area.rowHeights);
            const double sx = width > 0 ? pageSize.width() / width : 0;
            const double sy = height > 0 ? pageSize.height() / height : 0;
            if (!(sx > 0 && sy > 0 && sx < 1 && std::abs(sx / sy - 1) < 0.01)) {
                area.columnWidths = scaledTo(area.columnWidths, pageSize.width());
                area.rowHeights = scaledTo(area.rowHeights, pageSize.height());
            }
        }
    }
    return area;
}

ExcelSheetImage sheetImage(const SheetContent& sheet, Poppler::Document* pages, int pageIndex)
{
    ExcelSheetImage record;
    record.name = sheet.name;
    QSizeF pagePixels;
    std::unique_ptr<Poppler::Page> page;
    if (pages && pageIndex >= 0 && pageIndex < pages->numPages())
        page.reset(pages->page(pageIndex));
    if (page)
        pagePixels = page->pageSizeF() * 4.0 / 3.0;

    const bool empty = !sheet.hasCells && sheet.shapes.isEmpty();
    SheetArea area;
    if (empty || !page) {
        // Nothing on the sheet: its first cell, white.
        area.columnWidths = runSizes(sheet.columnRuns, 0, 1, sheet.defaultColumnWidth);
        area.rowHeights = runSizes(sheet.rowRuns, 0, 1, sheet.defaultRowHeight);
    } else {
        area = sheetArea(sheet, pagePixels);
    }
    const double width = total(area.columnWidths);
    const double height = total(area.rowHeights);
    // A large area is drawn smaller as a whole, borders included.
    double scale = 1;
    if (width > kMaxSheetSide)
        scale = std::min(scale, kMaxSheetSide / width);
    if (height > kMaxSheetSide)
        scale = std::min(scale, kMaxSheetSide / height);
    if (width * height * scale * scale > double(kMaxSheetPixels))
        scale = std::min(scale, std::sqrt(double(kMaxSheetPixels) / (width * height)));
    record.columnEdges = edgesOf(area.columnWidths, scale);
    record.rowEdges = edgesOf(area.rowHeights, scale);
    const QSize size(std::max(1, int(record.columnEdges.last())), std::max(1, int(record.rowEdges.last())));
    if (!empty && page) {
        record.image = renderPage(*pages, pageIndex, size, kMaxSheetSide);
        if (!record.image.isNull())
            record.image = record.image.convertToFormat(QImage::Format_ARGB32);
    } else {
        record.image = QImage(size, QImage::Format_ARGB32);
        if (!record.image.isNull())
            record.image.fill(Qt::white);
    }
    return record;
}

bool writeSheetCache(QIODevice& device, const QVector<ExcelSheetImage>& sheets)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(sheets.size());
    for (const ExcelSheetImage& sheet : sheets)
        out << sheet.name << sheet.image << sheet.columnEdges << sheet.rowEdges;
    return out.status() == QDataStream::Ok;
}

bool convertWorkbook(const QString& path, const QString& cacheFile, const Report& report)
{
    if (!officeSuiteInstalled())
        return report.failure(text("无法启动Excel的Com组件!"));
    const QString cannotOpen = text("无法打开工作薄");
    const QString empty = text("%1是一个空的Excel文档").arg(path);
    const QString tooLarge = text("%1内容超大，暂不支持。").arg(path);
    SuiteRun how;
    if (!admitDocument(path, 1, how, report, cannotOpen, empty))
        return false;
    QTemporaryDir work{OfficeSession::workFolderTemplate()};
    if (!work.isValid())
        return report.failure(withReason(cannotOpen, text("无法创建临时目录")));
    // Both exports start the suite on one profile: the second starts sooner.
    how.profileFolder = work.filePath(QStringLiteral("profile"));

    // Where the cells lie.
    const OstPlatform::OfficeConversionResult exported = runOfficeSuite(path, QStringLiteral("fods"), work, report, how);
    if (!exported.ok) {
        report.log(exported.error);
        return report.failure(withReason(cannotOpen, suiteReason(exported.error, exported.timedOut)));
    }
    const WorkbookContent workbook = readFlatWorkbook(exported.outputFile);
    if (!workbook.ok) {
        report.log(workbook.error);
        return report.failure(withReason(cannotOpen, text("办公软件导出的表格无法读取")));
    }
    if (workbook.sheets.isEmpty())
        return report.failure(empty);
    for (const SheetContent& sheet : workbook.sheets) {
        // One sheet over the limits ends the whole conversion.
        if (sheet.tooLarge())
            return report.failure(tooLarge);
    }

    // What the sheets look like: one page per sheet, in sheet order.
    const OstPlatform::OfficeConversionResult drawn = runOfficeSuite(path, QString::fromLatin1(kSheetPagesFilter),
                                                                     work, report, how);
    if (!drawn.ok) {
        report.log(drawn.error);
        return report.failure(withReason(cannotOpen, suiteReason(drawn.error, drawn.timedOut)));
    }
    std::unique_ptr<Poppler::Document> pages = openPdf(drawn.outputFile);
    if (!pages)
        return report.failure(withReason(cannotOpen, text("办公软件导出的页面无法读取")));
    if (pages->numPages() != workbook.sheets.size())
        report.log(QStringLiteral("工作表 %1 个, 页面 %2 个").arg(workbook.sheets.size()).arg(pages->numPages()));

    QVector<ExcelSheetImage> records;
    for (int index = 0; index < workbook.sheets.size(); ++index) {
        const SheetContent& sheet = workbook.sheets.at(index);
        std::unique_ptr<Poppler::Page> page(index < pages->numPages() ? pages->page(index) : nullptr);
        const SheetArea area = sheetArea(sheet, page ? page->pageSizeF() * 4.0 / 3.0 : QSizeF());
        const bool drawn = page && (sheet.hasCells || !sheet.shapes.isEmpty());
        if (drawn && (area.columnCount() >= kMaxSheetColumns || area.rowCount() >= kMaxSheetRows))
            return report.failure(tooLarge);
        if (drawn && !area.matched)
            report.log(QStringLiteral("工作表%1的页面与单元格大小不符，边界按页面缩放").arg(sheet.name));
        records.append(sheetImage(sheet, pages.get(), index));
        if (records.last().image.isNull())
            return report.failure(tooLarge);
        report.log(text("转换Sheet:%1完毕").arg(sheet.name));
    }

    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly) || !writeSheetCache(file, records) || !file.commit())
        return report.failure(text("创建缓存文件失败:%1").arg(cacheFile));
    return report.success(QString());
}

}  // namespace OfficeConversion
