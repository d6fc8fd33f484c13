/*
 * Turns a flat XML spreadsheet export into per-sheet data, reading it once from front to back
 * without building a tree. Styles go into a hash as they are met, and each table gets a fresh
 * SheetReader that looks its styles up at once, so a style has to stand before the table that uses
 * it. While reading, that reader keeps sizes as runs, cells in whole-sheet indices and drawn
 * objects as found; its last step works out the used range and shifts cells and objects into
 * place. The helpers share one XML stream, and each must leave it at the end of its element.
 */
#include "officerunner/converters/workbookreader.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace OfficeConversion {

namespace {

// Sizes of a column and a row without a style of their own (the suite's
// defaults: 0.889 in and 0.178 in).
constexpr double kDefaultColumnWidth = 85.34;
// Both defaults are the inch values at 96 pixels per inch: 0.889 * 96 is 85.34 and 0.178 * 96 is
// 17.09, the same scale lengthInPixels uses.
constexpr double kDefaultRowHeight = 17.09;
// The largest number of cell entries kept for one sheet: a used range within
// the limits never holds more, so a sheet past it is only measured further.
constexpr int kMaxKeptCells = kMaxSheetColumns * kMaxSheetRows;
// The suite's largest sheet; repeat counts are cut to it.
constexpr qint64 kSheetRowsMax = 1 << 20;
// The shifts give 1048576 rows and 16384 columns. The cap holds for one repeat or span count, not
// for the sum of several.
constexpr qint64 kSheetColumnsMax = 1 << 14;

// Column, row and cell styles all land in this one struct, each filling only its own fields; the
// others keep the starting values below.
struct Style
{
    // -1 means the style gave no such size, so the default applies. 0 cannot serve as that mark,
    // since it is a size a column or row may have.
    double columnWidth = -1;
    double rowHeight = -1;
    bool bold = false;
    bool italic = false;
    int align = 0;
    QColor background;
    QColor foreground;
};

using Run = SizeRun;

// A drawn object as the sheet lists it: in a cell (its position from that
// cell's corner) or on the sheet (row and column -1, from the sheet's corner).
struct PendingShape
{
    qint64 row = -1;
    qint64 column = -1;
    QRectF rect;
};

// Names are compared with their prefix as written, not by namespace. draw:a is a link wrapped
// round an object and has no rectangle of its own.
bool isShapeElement(QStringView name)
{
    return name.startsWith(QLatin1String("draw:")) && name != QLatin1String("draw:a");
}

// The rectangle an object covers; the reader stands on its element and is
// left after its end.
QRectF readShapeRect(QXmlStreamReader& xml)
{
    // Taken before the children are read: once the stream moves on, the element's attributes can
    // no longer be asked for.
    const QXmlStreamAttributes a = xml.attributes();
    const auto length = [&a](const char* name) { return lengthInPixels(a.value(QLatin1String(name)).toString()); };
    QRectF rect;
    if (a.hasAttribute(QLatin1String("svg:width")) || a.hasAttribute(QLatin1String("svg:height"))) {
        rect = QRectF(length("svg:x"), length("svg:y"), length("svg:width"), length("svg:height"));
    } else if (a.hasAttribute(QLatin1String("svg:x1"))) {
        // Lines give two end points instead of a size. Drawn from right to left, x1 = 2in and x2 =
        // 1in would have a width of -96; normalized() makes it start at 96 with a width of 96.
        rect = QRectF(QPointF(length("svg:x1"), length("svg:y1")), QPointF(length("svg:x2"), length("svg:y2")))
                   .normalized();
    }
    if (xml.qualifiedName() == QLatin1String("draw:g")) {
        // A group lists its members in the same coordinates.
        while (xml.readNextStartElement()) {
            // A group's rectangle is the union of its members', and a group inside a group is
            // handled by the recursion. Both branches consume exactly one child, which keeps the
            // loop on the group's direct children.
            if (isShapeElement(xml.qualifiedName()))
                rect = rect.isNull() ? readShapeRect(xml) : rect.united(readShapeRect(xml));
            else
                xml.skipCurrentElement();
        }
        // The loop ended by reading the group's own end tag, so skipping here as well would
        // swallow part of the parent.
        return rect;
    }
    xml.skipCurrentElement();
    return rect;
}

// A missing, unreadable, zero or negative count becomes 1, so an element stands for at least one
// column, row, cell or space. Larger counts are cut to cap.
qint64 repeatOf(const QXmlStreamAttributes& attributes, const QString& name, qint64 cap)
{
    bool ok = false;
    const qint64 value = attributes.value(name).toLongLong(&ok);
    return ok && value > 0 ? std::min(value, cap) : 1;
}

// QColor accepts "transparent" as a valid name, so it is turned away by hand; callers take an
// invalid colour to mean that none was set.
QColor colourOf(QStringView text)
{
    const QColor colour(text.toString());
    return colour.isValid() && text != QLatin1String("transparent") ? colour : QColor();
}

// One style's properties; the reader stands on its style:style element.
Style readStyle(QXmlStreamReader& xml)
{
    Style style;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView name = xml.qualifiedName();
        if (name == QLatin1String("style:table-column-properties")) {
            style.columnWidth = lengthInPixels(a.value(QLatin1String("style:column-width")).toString());
        } else if (name == QLatin1String("style:table-row-properties")) {
            style.rowHeight = lengthInPixels(a.value(QLatin1String("style:row-height")).toString());
        } else if (name == QLatin1String("style:table-cell-properties")) {
            style.background = colourOf(a.value(QLatin1String("fo:background-color")));
        } else if (name == QLatin1String("style:text-properties")) {
            style.bold = a.value(QLatin1String("fo:font-weight")) == QLatin1String("bold");
            style.italic = a.value(QLatin1String("fo:font-style")) == QLatin1String("italic");
            style.foreground = colourOf(a.value(QLatin1String("fo:color")));
        } else if (name == QLatin1String("style:paragraph-properties")) {
            const QStringView align = a.value(QLatin1String("fo:text-align"));
            if (align == QLatin1String("start") || align == QLatin1String("left"))
                style.align = 1;
            else if (align == QLatin1String("center"))
                style.align = 2;
            else if (align == QLatin1String("end") || align == QLatin1String("right"))
                style.align = 3;
        }
        // Needed after every child, known or not: it moves past the child's end tag so that the
        // loop goes on with the next property element.
        xml.skipCurrentElement();
    }
    return style;
}

// The text of a paragraph; the reader stands on its text:p element.
QString readParagraph(QXmlStreamReader& xml)
{
    QString text;
    // Counts open elements, the paragraph itself being the first. Text inside spans and links is
    // collected too, and the loop ends when the paragraph's own end tag brings the count to 0.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.qualifiedName();
            if (name == QLatin1String("text:s"))
                text += QString(int(repeatOf(xml.attributes(), QStringLiteral("text:c"), 256)), QLatin1Char(' '));
            else if (name == QLatin1String("text:tab"))
                text += QLatin1Char('\t');
            else if (name == QLatin1String("text:line-break"))
                text += QLatin1Char('\n');
            else if (name == QLatin1String("office:annotation") || name == QLatin1String("draw:frame")) {
                // Notes and framed objects are not part of the cell's text. The skip already
                // consumes the end tag, so depth must not be raised for them.
                xml.skipCurrentElement();
                break;
            }
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

// Reads one table:table element and is used for one read() only, since its counters and lists are
// never reset. It borrows the stream and the styles, which must outlive it.
class SheetReader
{
public:
    SheetReader(QXmlStreamReader& xml, const QHash<QString, Style>& styles) : m_xml(xml), m_styles(styles) {}

    SheetContent read()
    {
        // The name has to be fetched first, while the stream still stands on the table's start
        // tag.
        m_sheet.name = m_xml.attributes().value(QLatin1String("table:name")).toString();
        readChildren();
        finish();
        return m_sheet;
    }

private:
    // Groups and header sections only wrap columns and rows. Recursing into them appends to the
    // same lists and row counter, so the indices come out as if the wrappers were not there.
    void readChildren()
    {
        while (m_xml.readNextStartElement()) {
            const QStringView name = m_xml.qualifiedName();
            if (name == QLatin1String("table:table-column"))
                readColumn();
            else if (name == QLatin1String("table:table-row"))
                readRow();
            else if (name == QLatin1String("table:shapes"))
                readSheetShapes();
            else if (name == QLatin1String("table:table-column-group") ||
                     name == QLatin1String("table:table-header-columns") ||
                     name == QLatin1String("table:table-columns") ||
                     name == QLatin1String("table:table-row-group") ||
                     name == QLatin1String("table:table-header-rows") || name == QLatin1String("table:table-rows"))
                readChildren();
            else
                m_xml.skipCurrentElement();
        }
    }

    void readSheetShapes()
    {
        while (m_xml.readNextStartElement()) {
            if (isShapeElement(m_xml.qualifiedName()))
                m_shapes.append({-1, -1, readShapeRect(m_xml)});
            else
                m_xml.skipCurrentElement();
        }
    }

    // Gives nullptr for an unknown style. The pointer leads into the hash, which stays unchanged
    // while a sheet is being read.
    const Style* styleOf(const QXmlStreamAttributes& a, const char* attribute) const
    {
        const auto found = m_styles.constFind(a.value(QLatin1String(attribute)).toString());
        return found == m_styles.constEnd() ? nullptr : &found.value();
    }

    bool hidden(const QXmlStreamAttributes& a) const
    {
        const QStringView v = a.value(QLatin1String("table:visibility"));
        return v == QLatin1String("collapse") || v == QLatin1String("filter");
    }

    void readColumn()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        Run run;
        run.count = repeatOf(a, QStringLiteral("table:number-columns-repeated"), kSheetColumnsMax);
        const Style* style = styleOf(a, "table:style-name");
        run.size = style && style->columnWidth >= 0 ? style->columnWidth : kDefaultColumnWidth;
        // A hidden column keeps its place in the list with size 0. Dropping it would shift the
        // index of every column after it.
        if (hidden(a))
            run.size = 0;
        m_columns.append(run);
        m_xml.skipCurrentElement();
    }

    void readRow()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        Run run;
        run.count = repeatOf(a, QStringLiteral("table:number-rows-repeated"), kSheetRowsMax);
        const Style* style = styleOf(a, "table:style-name");
        run.size = style && style->rowHeight >= 0 ? style->rowHeight : kDefaultRowHeight;
        if (hidden(a))
            run.size = 0;
        m_rows.append(run);

        // Covered cells, those lying under a merged neighbour, hold nothing to read but still take
        // up columns. A cell repeated 3 times and 2 covered ones put the next cell at index 5.
        qint64 column = 0;
        while (m_xml.readNextStartElement()) {
            const QStringView name = m_xml.qualifiedName();
            if (name != QLatin1String("table:table-cell") && name != QLatin1String("table:covered-table-cell")) {
                m_xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes c = m_xml.attributes();
            const qint64 repeat = repeatOf(c, QStringLiteral("table:number-columns-repeated"), kSheetColumnsMax);
            if (name == QLatin1String("table:table-cell"))
                readCell(c, column, repeat, run.count);
            else
                m_xml.skipCurrentElement();
            column += repeat;
        }
        // Raised only after the cells are read, because readCell takes m_row as the first row of
        // this repeated run.
        m_row += run.count;
    }

    // Reads the children first, since whether the cell counts as content depends on its text.
    // Drawn objects are recorded before that test, so one anchored in an empty cell is kept; it is
    // listed once, even when the cell repeats.
    void readCell(const QXmlStreamAttributes& a, qint64 column, qint64 columnRepeat, qint64 rowRepeat)
    {
        SheetCell cell;
        QStringList paragraphs;
        while (m_xml.readNextStartElement()) {
            const QStringView name = m_xml.qualifiedName();
            if (name == QLatin1String("text:p"))
                paragraphs.append(readParagraph(m_xml));
            else if (isShapeElement(name))
                m_shapes.append({m_row, column, readShapeRect(m_xml)});
            else
                m_xml.skipCurrentElement();
        }
        cell.text = paragraphs.join(QLatin1Char('\n'));
        const QStringView type = a.value(QLatin1String("office:value-type"));
        const qint64 rowSpan = repeatOf(a, QStringLiteral("table:number-rows-spanned"), kSheetRowsMax);
        const qint64 columnSpan = repeatOf(a, QStringLiteral("table:number-columns-spanned"), kSheetColumnsMax);
        // A cell with nothing but a style is left out, so long runs of merely formatted cells do
        // not stretch the used range. A merged cell counts even without text.
        if (type.isEmpty() && cell.text.isEmpty() && rowSpan == 1 && columnSpan == 1)
            return;
        cell.number = type == QLatin1String("float") || type == QLatin1String("percentage") ||
                      type == QLatin1String("currency") || type == QLatin1String("date") ||
                      type == QLatin1String("time");
        cell.rowSpan = int(rowSpan);
        cell.columnSpan = int(columnSpan);
        if (const Style* style = styleOf(a, "table:style-name")) {
            cell.bold = style->bold;
            cell.italic = style->italic;
            cell.align = style->align;
            cell.background = style->background;
            cell.foreground = style->foreground;
        }
        m_firstRow = std::min(m_firstRow, m_row);
        m_firstColumn = std::min(m_firstColumn, column);
        // The range grows by the full repeat and span, whatever number of entries is stored below.
        // A cell in row 4 repeated over 3 rows and spanning 2 reaches row 4 + 2 + 1 = 7.
        m_lastRow = std::max(m_lastRow, m_row + rowRepeat - 1 + rowSpan - 1);
        m_lastColumn = std::max(m_lastColumn, column + columnRepeat - 1 + columnSpan - 1);
        // Both loops test the cap, as a single cell element may repeat over a whole sheet.
        for (qint64 r = 0; r < rowRepeat && m_sheet.cells.size() < kMaxKeptCells; ++r) {
            for (qint64 k = 0; k < columnRepeat && m_sheet.cells.size() < kMaxKeptCells; ++k) {
                cell.row = int(m_row + r);
                cell.column = int(column + k);
                m_sheet.cells.append(cell);
            }
        }
        // A range below both limits has at most 199 * 999 = 198801 places, so reaching 200000
        // entries shows that the sheet is beyond them.
        if (m_sheet.cells.size() >= kMaxKeptCells)
            m_cellsCut = true;
    }

    static QVector<double> sizesOf(const QVector<Run>& runs, qint64 first, int count, double fallback)
    {
        return runSizes(runs, first, count, fallback);
    }

    // Runs after the whole table is read: turns the collected runs, shapes and indices into the
    // final SheetContent. Drawn objects do not widen the used range; only cells do.
    void finish()
    {
        // Must come before the empty-sheet case below, which sets m_lastRow to 0 and so removes
        // the mark for "no cell".
        m_sheet.hasCells = m_lastRow >= 0;
        m_sheet.columnRuns = m_columns;
        m_sheet.rowRuns = m_rows;
        m_sheet.defaultColumnWidth = kDefaultColumnWidth;
        m_sheet.defaultRowHeight = kDefaultRowHeight;
        for (const PendingShape& shape : std::as_const(m_shapes)) {
            QRectF rect = shape.rect;
            if (shape.column >= 0)
                rect.translate(runOffset(m_columns, shape.column, kDefaultColumnWidth),
                               runOffset(m_rows, shape.row, kDefaultRowHeight));
            // A horizontal or vertical line has one side of 0 and is not valid to QRectF, yet it
            // is kept. Only objects without any extent are dropped.
            if (rect.isValid() || rect.width() > 0 || rect.height() > 0)
                m_sheet.shapes.append(rect);
        }
        if (m_lastRow < 0) {
            // Nothing in the sheet: its used range is the first cell.
            m_firstRow = m_firstColumn = 0;
            m_lastRow = m_lastColumn = 0;
        }
        m_sheet.firstRow = int(m_firstRow);
        m_sheet.firstColumn = int(m_firstColumn);
        m_sheet.rowCount = int(std::min<qint64>(m_lastRow - m_firstRow + 1, kSheetRowsMax));
        m_sheet.columnCount = int(std::min<qint64>(m_lastColumn - m_firstColumn + 1, kSheetColumnsMax));
        if (m_sheet.tooLarge() || m_cellsCut) {
            // Makes tooLarge() true for a sheet whose cells were cut, so that a caller needs to
            // ask only that one question.
            if (!m_sheet.tooLarge())
                m_sheet.rowCount = kMaxSheetRows;
            m_sheet.cells.clear();
            return;
        }
        m_sheet.columnWidths = sizesOf(m_columns, m_firstColumn, m_sheet.columnCount, kDefaultColumnWidth);
        m_sheet.rowHeights = sizesOf(m_rows, m_firstRow, m_sheet.rowCount, kDefaultRowHeight);
        // Cells move from whole-sheet indices to indices counted from the used range's corner:
        // with firstRow 3, a cell in sheet row 5 becomes row 2.
        QVector<SheetCell> inside;
        for (SheetCell cell : std::as_const(m_sheet.cells)) {
            cell.row -= m_sheet.firstRow;
            cell.column -= m_sheet.firstColumn;
            if (cell.row < 0 || cell.column < 0 || cell.row >= m_sheet.rowCount ||
                cell.column >= m_sheet.columnCount)
                continue;
            cell.rowSpan = std::min(cell.rowSpan, m_sheet.rowCount - cell.row);
            cell.columnSpan = std::min(cell.columnSpan, m_sheet.columnCount - cell.column);
            inside.append(cell);
        }
        m_sheet.cells = inside;
    }

    QXmlStreamReader& m_xml;
    const QHash<QString, Style>& m_styles;
    SheetContent m_sheet;
    QVector<Run> m_columns;
    QVector<Run> m_rows;
    qint64 m_row = 0;
    // The first indices start high and the last ones at -1, so the first cell with content sets
    // all four. A last row still at -1 means there was none.
    qint64 m_firstRow = kSheetRowsMax;
    qint64 m_firstColumn = kSheetColumnsMax;
    qint64 m_lastRow = -1;
    qint64 m_lastColumn = -1;
    bool m_cellsCut = false;
    QVector<PendingShape> m_shapes;
};

}  // namespace

// Runs of 3 columns at 10 and 2 at 20, asked for 4 sizes from index 2 with fallback 5, give 10,
// 20, 20, 5.
QVector<double> runSizes(const QVector<SizeRun>& runs, qint64 first, int count, double fallback)
{
    QVector<double> sizes;
    if (count <= 0)
        return sizes;
    sizes.reserve(count);
    qint64 position = 0;
    for (const SizeRun& run : runs) {
        // Starting at the later of the two positions skips runs that end before first and enters
        // the run holding it part way in.
        for (qint64 i = std::max(position, first); i < position + run.count && sizes.size() < count; ++i)
            sizes.append(run.size);
        position += run.count;
        if (sizes.size() >= count)
            break;
    }
    while (sizes.size() < count)
        sizes.append(fallback);
    return sizes;
}

// With runs of 3 at 10 and 2 at 20, index 4 begins at 3 * 10 + 1 * 20 = 50. Index 7 lies past the
// runs and, with fallback 5, begins at 70 + 2 * 5 = 80.
double runOffset(const QVector<SizeRun>& runs, qint64 index, double fallback)
{
    double offset = 0;
    qint64 position = 0;
    for (const SizeRun& run : runs) {
        if (position >= index)
            return offset;
        const qint64 taken = std::min(run.count, index - position);
        offset += double(taken) * run.size;
        position += taken;
    }
    return offset + double(std::max<qint64>(0, index - position)) * fallback;
}

double lengthInPixels(const QString& text)
{
    // The pattern takes no sign, no exponent and no bare number, and units only in lower case. A
    // text that differs gives 0.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]*\\.?[0-9]+)\\s*(in|cm|mm|pt|pc|px)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    double pixels = value;
    if (unit == QLatin1String("in"))
        pixels = value * 96;
    else if (unit == QLatin1String("cm"))
        pixels = value * 96 / 2.54;
    else if (unit == QLatin1String("mm"))
        pixels = value * 96 / 25.4;
    else if (unit == QLatin1String("pt"))
        pixels = value * 4 / 3;
    else if (unit == QLatin1String("pc"))
        pixels = value * 16;
    // No column or row is wider than the widest sheet a screen could show.
    return std::min(pixels, 100000.0);
}

// Callers have to look at ok first: on an XML error the sheets read so far stay in the result
// while ok is false and error is set.
WorkbookContent readFlatWorkbook(const QString& file)
{
    WorkbookContent workbook;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        workbook.error = in.errorString();
        return workbook;
    }
    if (in.size() > kMaxWorkbookXmlBytes) {
        workbook.error = QStringLiteral("the exported workbook is larger than %1 bytes").arg(kMaxWorkbookXmlBytes);
        return workbook;
    }
    QXmlStreamReader xml(&in);
    QHash<QString, Style> styles;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.qualifiedName();
        if (name == QLatin1String("style:style")) {
            // Copied before readStyle moves the stream away from the start tag. A later style of
            // the same name replaces the earlier one.
            const QString styleName = xml.attributes().value(QLatin1String("style:name")).toString();
            styles.insert(styleName, readStyle(xml));
        } else if (name == QLatin1String("table:table")) {
            workbook.sheets.append(SheetReader(xml, styles).read());
        }
    }
    // The nested readers do not report errors themselves. On broken XML their loops simply end,
    // atEnd() turns true, and the error is picked up here.
    if (xml.hasError()) {
        workbook.error = xml.errorString();
        return workbook;
    }
    workbook.ok = true;
    return workbook;
}

}  // namespace OfficeConversion
