// The table's byte form (written and read here, applied to the grid), the
// table file, the table image and the grid colour.
//
// The byte form is a data stream of version 18, big-endian, without header:
// the stored cells (row, column and role map each), the row and column
// counts, the two default section sizes, every row height and column width,
// the grid, background and font colours and the merged areas. The same bytes
// are a table file, the table data of a table media item and each undo
// snapshot.
#include "panels/table/tableview.h"

#include "core/appfolders.h"
#include "core/plainvalues.h"
#include "panels/table/tabledelegate.h"
#include "panels/table/tablemodel.h"
#include "ui/tipdlg.h"

#include <QBrush>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace {

// The largest section size the toolkit's headers take.
constexpr int MaxSectionSize = 1048575;
// A table file larger than this is not a table (2000 cells and their
// formatting take far less).
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

// Least bytes of one cell record (row, column, role count), of one role entry
// (role, variant type, null flag), of one size and of one merged area.
constexpr qint64 CellBytes = 12;
constexpr qint64 RoleBytes = 9;
constexpr qint64 SizeBytes = 4;
constexpr qint64 AreaBytes = 16;

void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_12);
    stream.setByteOrder(QDataStream::BigEndian);
}

// A table as read from its byte form, before it is applied.
struct TableState
{
    VTableModel::CellMap cells;
    qint32 rows = 0;
    qint32 columns = 0;
    qint32 defaultRowHeight = 0;
    qint32 defaultColumnWidth = 0;
    QVector<qint32> rowHeights;
    QVector<qint32> columnWidths;
    QColor grid;
    QColor background;
    QColor font;
    QList<QRect> spans;
};

class FormReader
{
public:
    explicit FormReader(QDataStream& in) : m_in(in) { prepare(m_in); }

    bool read(const VTableModel& model, TableState& state)
    {
        qint32 cellCount = 0;
        m_in >> cellCount;
        if (!ok() || !fits(cellCount, CellBytes))
            return false;
        for (qint32 i = 0; i < cellCount; ++i) {
            qint32 row = 0;
            qint32 column = 0;
            VTableModel::RoleMap roles;
            m_in >> row >> column;
            if (!ok() || row < 0 || column < 0 || !readRoles(roles))
                return false;
            state.cells.insert(model.index(row, column), roles);
        }
        m_in >> state.rows >> state.columns >> state.defaultRowHeight >> state.defaultColumnWidth;
        if (!ok() || !VTableModel::countsFit(state.rows, state.columns) || !saneSize(state.defaultRowHeight)
            || !saneSize(state.defaultColumnWidth) || !fits(qint64(state.rows) + state.columns, SizeBytes))
            return false;
        if (!readSizes(state.rows, state.rowHeights) || !readSizes(state.columns, state.columnWidths))
            return false;
        m_in >> state.grid >> state.background >> state.font;
        quint32 areaCount = 0;
        m_in >> areaCount;
        if (!ok() || !fits(areaCount, AreaBytes))
            return false;
        for (quint32 i = 0; i < areaCount; ++i) {
            QRect area;
            m_in >> area;
            if (!ok() || area.left() < 0 || area.top() < 0 || area.width() < 1 || area.height() < 1
                || area.width() > VTableModel::MaxCells || area.height() > VTableModel::MaxCells)
                return false;
            state.spans << area;
        }
        return true;
    }

private:
    bool ok() const { return m_in.status() == QDataStream::Ok; }

    // Whether count items of at least bytesEach bytes can still follow; a
    // device that cannot tell what is left is bounded by its read failures.
    bool fits(qint64 count, qint64 bytesEach) const
    {
        if (count < 0)
            return false;
        QIODevice* device = m_in.device();
        if (!device || device->isSequential())
            return true;
        return count * bytesEach <= device->bytesAvailable();
    }

    static bool saneSize(qint32 size) { return size >= 0 && size <= MaxSectionSize; }

    bool readRoles(VTableModel::RoleMap& roles)
    {
        quint32 count = 0;
        m_in >> count;
        if (!ok() || !fits(count, RoleBytes))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            qint32 role = 0;
            m_in >> role;
            if (!ok() || !cellValueFollows())
                return false;
            QVariant value;
            m_in >> value;
            if (!ok())
                return false;
            roles.insert(role, value);
        }
        return true;
    }

    // Cells hold texts, fonts, numbers, flags, colours and plain or gradient
    // brushes; a value of any other type (a picture, say) is not a cell's and
    // is not decoded.
    bool cellValueFollows() const
    {
        QIODevice* device = m_in.device();
        if (!device)
            return false;
        const QByteArray head = device->peek(6);
        if (head.size() < 5)
            return false;
        const int type = int(qFromBigEndian<quint32>(head.constData()));
        if (type == QMetaType::UnknownType || isPlainValueType(type) || type == QMetaType::QFont ||
            type == QMetaType::QColor)
            return true;
        // After the type and the null flag comes the brush style.
        if (type == QMetaType::QBrush)
            return head.size() == 6 && quint8(head[5]) != Qt::TexturePattern;
        return false;
    }

    bool readSizes(qint32 count, QVector<qint32>& sizes)
    {
        sizes.reserve(count);
        for (qint32 i = 0; i < count; ++i) {
            qint32 size = 0;
            m_in >> size;
            if (!ok() || !saneSize(size))
                return false;
            sizes << size;
        }
        return true;
    }

    QDataStream& m_in;
};

}  // namespace

void VTableView::writeTo(QDataStream& stream) const
{
    prepare(stream);
    const VTableModel::CellMap& cells = m_model->cells();
    stream << qint32(cells.size());
    for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell) {
        stream << qint32(cell.key().row()) << qint32(cell.key().column()) << quint32(cell->size());
        // Highest role first, as the toolkit streams a map.
        for (auto role = cell->cend(); role != cell->cbegin();) {
            --role;
            stream << qint32(role.key()) << role.value();
        }
    }
    const int rows = m_model->rowCount();
    const int columns = m_model->columnCount();
    stream << qint32(rows) << qint32(columns) << qint32(verticalHeader()->defaultSectionSize())
           << qint32(horizontalHeader()->defaultSectionSize());
    for (int row = 0; row < rows; ++row)
        stream << qint32(rowHeight(row));
    for (int column = 0; column < columns; ++column)
        stream << qint32(columnWidth(column));
    stream << m_gridColor << m_backgroundColor << m_fontColor;
    stream << quint32(m_spans.size());
    for (const QRect& area : m_spans)
        stream << area;
}

void VTableView::readFrom(QDataStream& stream)
{
    // The whole form is read before anything changes: damaged or cut-off
    // data leaves the table as it was.
    TableState state;
    if (!FormReader(stream).read(*m_model, state)) {
        qWarning() << "Table: damaged or incomplete table data; the table is left as it was";
        return;
    }
    UndoStepGuard step(this);
    m_model->beginResetModel();
    m_model->cells() = state.cells;
    m_model->setRowCount(state.rows);
    m_model->setColumnCount(state.columns);
    m_model->endResetModel();
    // The headers know the new counts only once the reset has ended. A new
    // default size also resizes every section, so the own sizes come after.
    setDefaultRowHeight(state.defaultRowHeight);
    setDefaultColumnWidth(state.defaultColumnWidth);
    for (int row = 0; row < state.rows; ++row)
        setRowHeight(row, state.rowHeights[row]);
    for (int column = 0; column < state.columns; ++column)
        setColumnWidth(column, state.columnWidths[column]);
    setGridColor(state.grid);
    m_backgroundColor = state.background;
    m_fontColor = state.font;
    m_spans = state.spans;
    applySpans();
}

void VTableView::loadFile(const QString& path)
{
    UndoStepGuard step(this);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Checked whole first, so that a damaged file is reported, not half read.
    const QByteArray bytes = file.size() <= MaxFileSize ? file.readAll() : QByteArray();
    file.close();
    TableState state;
    QDataStream check(bytes);
    if (bytes.isEmpty() || !FormReader(check).read(*m_model, state)) {
        VTipDlg::warning(this, tr("提示"), tr("表格文件已损坏或不完整,未能载入:") + path);
        return;
    }
    QDataStream in(bytes);
    readFrom(in);
}

void VTableView::saveFile(const QString& path) const
{
    // Written beside the file and put in its place once complete, so that a
    // failed save keeps the former file.
    // A file replaced keeps its permissions; a new one is the operator's,
    // readable as the user's other files are.
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    writeTo(out);
    if (file.commit() && !existed)
        giveOperatorsMode(path);
}

void VTableView::setGridColor(const QColor& color)
{
    UndoStepGuard step(this);
    m_gridColor = color;
    setStyleSheet(QStringLiteral("gridline-color: rgb(%1,%2,%3);}")
                      .arg(color.red())
                      .arg(color.green())
                      .arg(color.blue()));
}

QImage VTableView::renderRange(const QItemSelectionRange& range, const QRect& rect) const
{
    QRect area = rect;
    int dx = 0;
    int dy = 0;
    if (area.isValid()) {
        dx = horizontalOffset() - area.left() + 1;
        dy = verticalOffset() - area.top() + 1;
    } else {
        area = visualRegionForSelection(QItemSelection(range.topLeft(), range.bottomRight())).boundingRect();
        dx = 1 - area.left();
        dy = 1 - area.top();
    }
    QImage image(area.width() + 1, area.height() + 1, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::black);
    if (!range.isValid())
        return image;

    QPainter painter(&image);
    painter.setPen(QPen(QBrush(m_gridColor), 1, gridStyle(), Qt::SquareCap, Qt::BevelJoin));
    int y = 0;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        painter.drawLine(0, y, image.width(), y);
        y += rowHeight(row);
    }
    painter.drawLine(0, y, image.width(), y);
    int x = 0;
    for (int column = range.left(); column <= range.right(); ++column) {
        painter.drawLine(x, 0, x, image.height());
        x += columnWidth(column);
    }
    painter.drawLine(x, 0, x, image.height());

    QStyleOptionViewItem option = viewOptions();
    for (int row = range.top(); row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            const QModelIndex index = m_model->index(row, column);
            const SpanHit hit = spanAt(index);
            if (hit == SpanHit::Inside)
                continue;
            option.rect = visualRect(index).translated(dx, dy);
            if (hit == SpanHit::Anchor)
                painter.fillRect(option.rect, Qt::white);
            itemDelegate()->paint(&painter, option, index);
        }
    }
    return image;
}

QImage VTableView::renderImage() const
{
    const QItemSelectionRange whole(m_model->index(0, 0), m_model->index(rowCount() - 1, columnCount() - 1));
    return renderRange(whole, QRect(0, 0, horizontalHeader()->length(), verticalHeader()->length()));
}
