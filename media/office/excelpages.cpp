/*
 * Cuts converted workbook sheets into page pictures and carries the clip settings through a byte
 * stream and a command node. Cutting turns each direction's cell edges into cut positions, then
 * pairs column bands with row bands, giving one producer per pair. Nothing is drawn until a
 * producer is called, and each producer holds the sheet through a shared pointer, so it works on
 * any thread's schedule after the caller has dropped the sheet. Settings that cannot be used still
 * give a page, one that shows the reason.
 */
#include "media/office/excelpages.h"

#include "core/packargs.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace {

// Edges beyond this (in sheet pixels) are not believed: the runner's sheet
// pictures are at most 16384 pixels a side.
constexpr double kMaxEdge = 1 << 17;
// The most pages one sheet is cut into; settings that would cut more give the
// error page instead of a page list too long to hold.
constexpr qint64 kMaxPagesPerSheet = 100000;
// The largest page picture made (pixels a side).
constexpr int kMaxPageSide = 16384;
const QColor kOutlineColor(218, 220, 221);

bool validEdges(const QList<double>& edges)
{
    // The finite test is needed because NaN compares false with both limits and would pass them.
    // An empty list is valid; edgesOrWhole deals with it when the sheet is cut.
    for (double e : edges)
        if (!std::isfinite(e) || e < 0 || e > kMaxEdge)
            return false;
    return true;
}

// The edges used for one direction: the sheet's own, or the whole picture
// as one cell when the sheet has none.
QList<double> edgesOrWhole(const QList<double>& edges, int pictureSide)
{
    if (!edges.isEmpty())
        return edges;
    if (pictureSide > 0)
        return {double(pictureSide)};
    // With neither edges nor a picture there is nothing to cut: sheetBands then returns no cuts
    // and the sheet adds no pages.
    return {};
}

// A page that says why the sheet cannot be cut, in the page size when it is
// a usable one.
VExcelPageProducer errorPage(QSize size, const QString& text)
{
    // A size the page cannot be made in falls back to the default 1124 x 794, so the message can
    // still be drawn.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxPageSide || size.height() > kMaxPageSide)
        size = st_ExcelClipStru().pageSize;
    return [size, text] {
        QImage page(size, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        QFont font = painter.font();
        font.setPixelSize(std::max(12, size.height() / 24));
        painter.setFont(font);
        painter.setPen(QColor(200, 30, 30));
        painter.drawText(page.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, text);
        return page;
    };
}

QString tr(const char* text)
{
    // The free functions here have no class context of their own, so they look their texts up
    // under the workbook item's.
    return QCoreApplication::translate("VExcelMediaItem", text);
}

}  // namespace

void writeClipSettings(QDataStream& stream, const st_ExcelClipStru& clip)
{
    stream << qint32(clip.margins.left()) << qint32(clip.margins.right()) << qint32(clip.margins.top())
           << qint32(clip.margins.bottom()) << qint32(clip.pageType) << clip.pageSize << clip.downThenAcross
           << clip.hCenter << clip.vCenter;
}

bool readClipSettings(QDataStream& stream, st_ExcelClipStru& clip)
{
    // Everything is read into locals first, so a short stream leaves the caller's settings
    // untouched. The stream holds left, right, top, bottom, while QMargins takes left, top, right,
    // bottom.
    qint32 left = 0, right = 0, top = 0, bottom = 0, pageType = 0;
    QSize pageSize;
    bool downThenAcross = false, hCenter = false, vCenter = false;
    stream >> left >> right >> top >> bottom >> pageType >> pageSize >> downThenAcross >> hCenter >> vCenter;
    if (stream.status() != QDataStream::Ok)
        return false;
    clip.margins = QMargins(left, top, right, bottom);
    clip.pageType = pageType;
    clip.pageSize = pageSize;
    clip.downThenAcross = downThenAcross;
    clip.hCenter = hCenter;
    clip.vCenter = vCenter;
    return true;
}

VDataPack packClipSettings(const st_ExcelClipStru& clip)
{
    // The key numbers are the format shared with unpackClipSettings. The order differs from the
    // stream form: down-then-across comes last here, but before the centring flags there.
    VDataPack node;
    PackArgs::writeAt(node, 0, clip.margins.left());
    PackArgs::writeAt(node, 1, clip.margins.right());
    PackArgs::writeAt(node, 2, clip.margins.top());
    PackArgs::writeAt(node, 3, clip.margins.bottom());
    PackArgs::writeAt(node, 4, clip.pageType);
    PackArgs::writeAt(node, 5, clip.pageSize);
    PackArgs::writeAt(node, 6, clip.hCenter);
    PackArgs::writeAt(node, 7, clip.vCenter);
    PackArgs::writeAt(node, 8, clip.downThenAcross);
    return node;
}

void unpackClipSettings(const VDataPack& node, st_ExcelClipStru& clip)
{
    // QMargins returns its sides by value, so they are read through locals. These start from the
    // current margins, so a side that readAt leaves alone keeps its value.
    int left = clip.margins.left(), right = clip.margins.right();
    int top = clip.margins.top(), bottom = clip.margins.bottom();
    PackArgs::readAt(node, 0, left);
    PackArgs::readAt(node, 1, right);
    PackArgs::readAt(node, 2, top);
    PackArgs::readAt(node, 3, bottom);
    clip.margins = QMargins(left, top, right, bottom);
    PackArgs::readAt(node, 4, clip.pageType);
    PackArgs::readAt(node, 5, clip.pageSize);
    PackArgs::readAt(node, 6, clip.hCenter);
    PackArgs::readAt(node, 7, clip.vCenter);
    PackArgs::readAt(node, 8, clip.downThenAcross);
}

QVector<st_ExcelSheetStru> readSheetCache(QDataStream& stream)
{
    // The runner writes the file with the stream version of Qt 5.12.
    stream.setVersion(QDataStream::Qt_5_12);
    QVector<st_ExcelSheetStru> sheets;
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return {};
    // A count larger than the data ends at the first read past the end, which sets the stream's
    // status and drops the sheets already read too.
    for (quint32 i = 0; i < count; ++i) {
        st_ExcelSheetStru sheet;
        stream >> sheet.name >> sheet.image >> sheet.columnEdges >> sheet.rowEdges;
        // A damaged file gives no sheets rather than pages cut at impossible places.
        if (stream.status() != QDataStream::Ok || !validEdges(sheet.columnEdges) || !validEdges(sheet.rowEdges))
            return {};
        sheets.append(std::move(sheet));
    }
    return sheets;
}

// Walks the edges and keeps the start of the current band; each result is the end of a band. With
// size 100, edges 40, 90, 130 give cuts 90 and 130, so the cell from 90 to 130 moves whole to the
// second band.
QList<double> sheetBands(const QList<double>& edges, double size)
{
    QList<double> cuts;
    // Written as a negated comparison so that NaN is turned away as well; a size of zero would
    // keep the inner loop from ending.
    if (edges.isEmpty() || !(size > 0))
        return cuts;
    double start = 0;
    double previous = 0;
    for (double e : edges) {
        if (e - previous > size) {
            // The cell alone is wider than a band: cut inside it every band's width.
            while (e - start > size) {
                // Counting goes on from the band's start, not from the cell's, so the cells before
                // it share the first band: edges 30 and 250 with size 100 cut at 100, 200 and 250.
                start += size;
                cuts.append(start);
            }
        } else if (e - start > size) {
            // The band would overflow: cut on the previous edge.
            cuts.append(previous);
            // The current cell opens the new band and fits in it, since the branch above took the
            // cells wider than a band.
            start = previous;
        }
        previous = e;
    }
    // Closes the last band, which is usually narrower than size; without this cut the end of the
    // sheet would get no page.
    if (cuts.isEmpty() || cuts.last() != edges.last())
        cuts.append(edges.last());
    return cuts;
}

QString clipSettingsProblem(const st_ExcelClipStru& clip)
{
    const QSize pageSize = clip.pageSize;
    const QMargins m = clip.margins;
    if (pageSize.width() <= 0 || pageSize.height() <= 0 || pageSize.width() > kMaxPageSide
        || pageSize.height() > kMaxPageSide)
        return pageSizeProblemText(pageSize);
    // The default settings leave 1124 - 68 - 68 = 988 by 794 - 102 - 102 = 590 pixels for content.
    if (pageSize.width() - m.right() - m.left() <= 0 || pageSize.height() - m.bottom() - m.top() <= 0)
        return marginsProblemText();
    return QString();
}

QString pageSizeProblemText(QSize size)
{
    return tr("页面大小无效: %1 x %2").arg(size.width()).arg(size.height());
}

QString marginsProblemText()
{
    return tr("页边距过大，页面没有可显示的内容");
}

QVector<VExcelPageProducer> cutSheetPages(const std::shared_ptr<const st_ExcelSheetStru>& sheet,
                                          const st_ExcelClipStru& clip)
{
    QVector<VExcelPageProducer> pages;
    if (!sheet)
        return pages;
    const QSize pageSize = clip.pageSize;
    const QMargins m = clip.margins;
    const int contentWidth = pageSize.width() - m.right() - m.left();
    const int contentHeight = pageSize.height() - m.bottom() - m.top();
    // Checked before cutting, so both band sizes below are at least 1.
    if (const QString problem = clipSettingsProblem(clip); !problem.isEmpty()) {
        pages.append(errorPage(pageSize, problem));
        return pages;
    }

    const QList<double> columnCuts = sheetBands(edgesOrWhole(sheet->columnEdges, sheet->image.width()), contentWidth);
    const QList<double> rowCuts = sheetBands(edgesOrWhole(sheet->rowEdges, sheet->image.height()), contentHeight);
    // The product is taken in 64 bits: 131072 bands each way, possible with one-pixel content, is
    // over 17 billion and would overflow an int.
    if (qint64(columnCuts.size()) * rowCuts.size() > kMaxPagesPerSheet) {
        pages.append(errorPage(pageSize, tr("页面太小，工作表%1会被切成太多页").arg(sheet->name)));
        return pages;
    }

    const bool down = clip.downThenAcross;
    // The outer direction changes slowest. Down-then-across finishes the rows of one column band
    // before the next; otherwise the columns of one row band come first.
    const QList<double>& outer = down ? columnCuts : rowCuts;
    const QList<double>& inner = down ? rowCuts : columnCuts;
    const bool hCenter = clip.hCenter;
    const bool vCenter = clip.vCenter;
    double prevOuter = 0;
    for (double o : outer) {
        // A cut that does not move forward, such as one from a leading edge at 0, makes no page
        // and leaves the previous position as it was.
        if (o - prevOuter <= 0)
            continue;
        double prevInner = 0;
        for (double v : inner) {
            if (v - prevInner <= 0)
                continue;
            // Turns the outer and inner positions back into sheet coordinates, whichever direction
            // is the outer one.
            const double x0 = down ? prevOuter : prevInner;
            const double w = down ? o - prevOuter : v - prevInner;
            const double y0 = down ? prevInner : prevOuter;
            const double h = down ? v - prevInner : o - prevOuter;
            pages.append([sheet, pageSize, m, contentWidth, contentHeight, hCenter, vCenter, x0, y0, w, h] {
                QImage page(pageSize, QImage::Format_ARGB32);
                page.fill(Qt::white);
                const int iw = int(w);
                const int ih = int(h);
                // Bands are drawn at their own size, not stretched to the content area: a band 800
                // wide in 988 is moved right by 94 when centred.
                const int dx = hCenter ? (contentWidth - iw) / 2 : 0;
                const int dy = vCenter ? (contentHeight - ih) / 2 : 0;
                const QRect target(m.left() + dx, m.top() + dy, iw, ih);
                QPainter painter(&page);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(target), sheet->image, QRectF(x0, y0, w, h));
                painter.setPen(QPen(kOutlineColor, 1));
                painter.drawRect(target);
                return page;
            });
            prevInner = v;
        }
        prevOuter = o;
    }
    return pages;
}
