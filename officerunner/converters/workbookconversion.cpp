#include "officerunner/converters/workbookconversion.h"

#include "officerunner/converters/pdfpages.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace OfficeConversion {

namespace {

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
    // The image starts at the used range's left or top edge, before the
    // first border.
    if (edges.isEmpty() || edges.first() > 0)
        edges.prepend(0.0);
    return edges;
}

QRectF cellRect(const SheetCell& cell, const QList<double>& columns, const QList<double>& rows)
{
    // columns and rows hold the leading 0, so border i is the left of cell i
    // unless a leading zero-width column removed it (never: 0 is prepended
    // only before a first border above 0).
    const int c0 = std::min(cell.column, int(columns.size()) - 1);
    const int c1 = std::min(cell.column + cell.columnSpan, int(columns.size()) - 1);
    const int r0 = std::min(cell.row, int(rows.size()) - 1);
    const int r1 = std::min(cell.row + cell.rowSpan, int(rows.size()) - 1);
    return QRectF(QPointF(columns[c0], rows[r0]), QPointF(columns[c1], rows[r1]));
}

void drawCellText(QPainter& painter, const SheetCell& cell, const QRectF& rect, double scale)
{
    if (cell.text.isEmpty() || rect.width() < 2 || rect.height() < 2)
        return;
    QFont font = painter.font();
    font.setBold(cell.bold);
    font.setItalic(cell.italic);
    painter.setFont(font);
    painter.setPen(cell.foreground.isValid() ? cell.foreground : QColor(Qt::black));
    int align = cell.align == 2 ? Qt::AlignHCenter : cell.align == 3 ? Qt::AlignRight : Qt::AlignLeft;
    if (cell.align == 0 && cell.number)
        align = Qt::AlignRight;
    const double pad = 3 * scale;
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(pad, 0, -pad, -pad / 2), align | Qt::AlignBottom, cell.text);
    painter.restore();
}

}  // namespace

ExcelSheetImage drawSheet(const SheetContent& sheet)
{
    ExcelSheetImage record;
    record.name = sheet.name;
    double width = 0;
    double height = 0;
    for (double w : sheet.columnWidths)
        width += w;
    for (double h : sheet.rowHeights)
        height += h;
    // A large used range is drawn smaller as a whole, borders included.
    double scale = 1;
    if (width > kMaxSheetSide)
        scale = std::min(scale, kMaxSheetSide / width);
    if (height > kMaxSheetSide)
        scale = std::min(scale, kMaxSheetSide / height);
    if (width * height * scale * scale > double(kMaxSheetPixels))
        scale = std::min(scale, std::sqrt(double(kMaxSheetPixels) / (width * height)));
    record.columnEdges = edgesOf(sheet.columnWidths, scale);
    record.rowEdges = edgesOf(sheet.rowHeights, scale);
    const int imageWidth = std::max(1, int(record.columnEdges.last()));
    const int imageHeight = std::max(1, int(record.rowEdges.last()));
    record.image = QImage(imageWidth, imageHeight, QImage::Format_ARGB32);
    if (record.image.isNull())
        return record;

    QPainter painter(&record.image);
    painter.fillRect(record.image.rect(), Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(std::max(1, int(std::lround(14 * scale))));
    painter.setFont(font);

    // Grid lines first; merged areas and fills cover the lines inside them.
    painter.setPen(QPen(QColor(0xd4, 0xd4, 0xd4), 0));
    for (double x : std::as_const(record.columnEdges))
        painter.drawLine(QPointF(x - 0.5, 0), QPointF(x - 0.5, imageHeight));
    for (double y : std::as_const(record.rowEdges))
        painter.drawLine(QPointF(0, y - 0.5), QPointF(imageWidth, y - 0.5));
    for (const SheetCell& cell : sheet.cells) {
        const QRectF rect = cellRect(cell, record.columnEdges, record.rowEdges);
        const bool merged = cell.rowSpan > 1 || cell.columnSpan > 1;
        if (cell.background.isValid() || merged) {
            const QRectF inner = rect.adjusted(0, 0, -1, -1);
            painter.fillRect(inner, cell.background.isValid() ? cell.background : QColor(Qt::white));
        }
    }
    for (const SheetCell& cell : sheet.cells)
        drawCellText(painter, cell, cellRect(cell, record.columnEdges, record.rowEdges), scale);
    painter.end();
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
    QTemporaryDir work;
    if (!work.isValid())
        return report.failure(cannotOpen);
    const OstPlatform::OfficeConversionResult exported = runOfficeSuite(path, QStringLiteral("fods"), work, report);
    if (!exported.ok) {
        report.log(exported.error);
        return report.failure(cannotOpen);
    }
    const WorkbookContent workbook = readFlatWorkbook(exported.outputFile);
    if (!workbook.ok) {
        report.log(workbook.error);
        return report.failure(cannotOpen);
    }

    QVector<ExcelSheetImage> records;
    for (const SheetContent& sheet : workbook.sheets) {
        // One sheet over the limits ends the whole conversion.
        if (sheet.tooLarge())
            return report.failure(text("%1内容超大，暂不支持。").arg(path));
        records.append(drawSheet(sheet));
        if (records.last().image.isNull())
            return report.failure(text("%1内容超大，暂不支持。").arg(path));
        report.log(text("转换Sheet:%1完毕").arg(sheet.name));
    }
    if (records.isEmpty())
        return report.failure(text("%1是一个空的Excel文档").arg(path));

    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly) || !writeSheetCache(file, records) || !file.commit())
        return report.failure(text("创建缓存文件失败:%1").arg(cacheFile));
    return report.success(QString());
}

}  // namespace OfficeConversion
