// Copy, cut and paste of cell blocks. A copy offers four forms at once: the
// table record (every stored role of every cell and the merged areas, for
// table editors), HTML and plain text (for other programs) and an image. A
// paste takes the first it finds in the order record, HTML, text. No paste
// lets the table grow beyond VTableModel::MaxCells cells, counted from the
// first cell to the far corner of the pasted block.
#include "panels/table/tableview.h"

#include "core/registrations/startupconstants.h"
#include "panels/table/tablemodel.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDebug>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The record's rows: each a list of role maps, one per cell.
using RecordRows = QList<QList<VTableModel::RoleMap>>;

// A cell carries no more roles than these; a record naming more is damaged.
constexpr quint32 kMaxRolesPerCell = 64;
// The roles a cell stores (text, font, alignment, fill, text colour, wrap);
// a record's other roles are not taken over.
bool isCellRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::FontRole || role == Qt::TextAlignmentRole ||
           role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == VTableModel::WrapRole;
}

QRect rectOf(const QItemSelectionRange& range)
{
    return QRect(range.left(), range.top(), range.width(), range.height());
}

QByteArray writeRecord(const RecordRows& rows, const QList<QRect>& areas)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(rows.size());
    for (const auto& row : rows) {
        out << quint32(row.size());
        for (const VTableModel::RoleMap& roles : row) {
            out << quint32(roles.size());
            // From the highest role to the lowest, as a map streams.
            for (auto it = roles.constEnd(); it != roles.constBegin();) {
                --it;
                out << qint32(it.key()) << it.value();
            }
        }
    }
    out << quint32(areas.size());
    for (const QRect& area : areas)
        out << qint32(area.left()) << qint32(area.top()) << qint32(area.right()) << qint32(area.bottom());
    return bytes;
}

enum class RecordRead { Ok, Damaged, TooLarge };

// Reads a record; the counts are checked before anything is kept, so a
// damaged or oversized record costs no memory beyond its own bytes.
RecordRead readRecord(const QByteArray& bytes, RecordRows* rows, QList<QRect>* areas)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_12);
    quint32 rowCount = 0;
    in >> rowCount;
    if (in.status() != QDataStream::Ok)
        return RecordRead::Damaged;
    if (rowCount > quint32(VTableModel::MaxCells))
        return RecordRead::TooLarge;
    qint64 cells = 0;
    for (quint32 r = 0; r < rowCount; ++r) {
        quint32 cellCount = 0;
        in >> cellCount;
        if (in.status() != QDataStream::Ok)
            return RecordRead::Damaged;
        cells += cellCount;
        if (cells > VTableModel::MaxCells)
            return RecordRead::TooLarge;
        QList<VTableModel::RoleMap> row;
        for (quint32 c = 0; c < cellCount; ++c) {
            quint32 roleCount = 0;
            in >> roleCount;
            if (in.status() != QDataStream::Ok || roleCount > kMaxRolesPerCell)
                return RecordRead::Damaged;
            VTableModel::RoleMap roles;
            for (quint32 k = 0; k < roleCount; ++k) {
                qint32 role = 0;
                QVariant value;
                in >> role >> value;
                if (in.status() != QDataStream::Ok)
                    return RecordRead::Damaged;
                if (isCellRole(role))
                    roles.insert(role, value);
            }
            row.append(roles);
        }
        rows->append(row);
    }
    quint32 areaCount = 0;
    in >> areaCount;
    if (in.status() != QDataStream::Ok || areaCount > quint32(VTableModel::MaxCells))
        return RecordRead::Damaged;
    for (quint32 a = 0; a < areaCount; ++a) {
        qint32 left = 0, top = 0, right = 0, bottom = 0;
        in >> left >> top >> right >> bottom;
        if (in.status() != QDataStream::Ok)
            return RecordRead::Damaged;
        areas->append(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
    return RecordRead::Ok;
}

// The merged areas of a record that can stand in the pasted block: inside
// it, more than one cell, not overlapping an area kept before.
QList<QRect> usableAreas(const QList<QRect>& areas, int columns, int rows)
{
    const QRect block(0, 0, columns, rows);
    QList<QRect> kept;
    for (const QRect& area : areas) {
        if (!area.isValid() || area.width() * area.height() < 2 || !block.contains(area))
            continue;
        bool overlaps = false;
        for (const QRect& other : kept)
            overlaps = overlaps || other.intersects(area);
        if (!overlaps)
            kept.append(area);
    }
    return kept;
}

}  // namespace

static void warnCellLimit(VTableView* view)
{
    VTipDlg::warning(view, VTableView::tr("提示"), VTableView::tr("单元格数量不能大于2000"));
}

// Makes room for a block of rows x columns at target: refused with a warning
// when the table would then reach beyond its cell limit (counted from the
// first cell to the block's far corner), otherwise the table grows to hold
// the block (it never shrinks).
static bool makeRoom(VTableView* view, const QModelIndex& target, int rows, int columns)
{
    const qint64 endRow = qint64(target.row()) + rows;
    const qint64 endColumn = qint64(target.column()) + columns;
    if (endRow * endColumn > VTableModel::MaxCells) {
        warnCellLimit(view);
        return false;
    }
    if (view->rowCount() < endRow)
        view->setRowCount(int(endRow));
    if (view->columnCount() < endColumn)
        view->setColumnCount(int(endColumn));
    return true;
}

void VTableView::copySelection()
{
    const QItemSelectionRange range = selectionRange();
    if (!range.isValid() || range.isEmpty())
        return;
    const int top = range.top();
    const int left = range.left();
    const QList<QRect> inside = spansIn(rectOf(range), true);

    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable* table = cursor.insertTable(range.height(), range.width());
    QList<QRect> areas;
    for (const QRect& area : inside) {
        const QRect moved = area.translated(-left, -top);
        table->mergeCells(moved.top(), moved.left(), moved.height(), moved.width());
        areas.append(moved);
    }

    QString text;
    RecordRows rows;
    for (int row = top; row <= range.bottom(); ++row) {
        QList<VTableModel::RoleMap> cells;
        for (int column = left; column <= range.right(); ++column) {
            const QModelIndex index = m_model->index(row, column);
            const QString shown = m_model->data(index, Qt::DisplayRole).toString();
            text += shown + QLatin1Char('\t');
            cells.append(m_model->cells().value(index));
            table->cellAt(row - top, column - left).firstCursorPosition().insertText(shown);
        }
        text.chop(1);
        text += QLatin1Char('\n');
        rows.append(cells);
    }
    const QByteArray record = writeRecord(rows, areas);
    const QImage image = renderRange(range);
    const QString html = document.toHtml();

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform tracks who owns the clipboard (X11, which also has
    // the selection), a refused hand-over shows as not owning it afterwards
    // and is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto* data = new QMimeData;
        data->setText(text);
        data->setImageData(image);
        data->setData(tableClipboardMime, record);
        data->setHtml(html);
        clipboard->clear();
        clipboard->setMimeData(data);
        if (!clipboard->supportsSelection() || clipboard->ownsClipboard())
            return;
        qDebug() << "error";
    }
}

void VTableView::cutSelection()
{
    UndoStepGuard step(this);
    const QItemSelectionRange range = selectionRange();
    if (!range.isValid() || range.isEmpty())
        return;
    copySelection();
    clearSpansIn(rectOf(range));
    for (int row = range.top(); row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            const QModelIndex index = m_model->index(row, column);
            m_model->cells().remove(index);
            update(index);
        }
    }
}

void VTableView::paste()
{
    UndoStepGuard step(this);
    const QItemSelectionRange range = selectionRange();
    if (!range.isValid() || range.isEmpty())
        return;
    const QModelIndex target = m_model->index(range.top(), range.left());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    QSize pasted;
    if (data->hasFormat(tableClipboardMime))
        pasted = pasteTableRecord(data->data(tableClipboardMime), target);
    else if (data->hasHtml())
        pasted = pasteHtml(data->html(), target);
    else if (data->hasText())
        pasted = pasteText(data->text(), target);
    if (!pasted.isValid() || pasted.isEmpty())
        return;
    const QModelIndex far = m_model->index(target.row() + pasted.height() - 1, target.column() + pasted.width() - 1);
    selectionModel()->select(QItemSelection(target, far), QItemSelectionModel::Select);
}

QSize VTableView::pasteTableRecord(const QByteArray& record, const QModelIndex& target)
{
    if (!target.isValid())
        return {};
    RecordRows rows;
    QList<QRect> areas;
    const RecordRead read = readRecord(record, &rows, &areas);
    if (read == RecordRead::TooLarge) {
        // More cells than any table holds: refused like every block too large.
        warnCellLimit(this);
        return {};
    }
    if (read == RecordRead::Damaged || rows.isEmpty() || rows.first().isEmpty())
        return {};
    const int rowCount = rows.size();
    const int columnCount = rows.first().size();
    if (!makeRoom(this, target, rowCount, columnCount))
        return {};
    clearSpansIn(QRect(target.column(), target.row(), columnCount, rowCount));
    for (const QRect& area : usableAreas(areas, columnCount, rowCount)) {
        const QRect moved = area.translated(target.column(), target.row());
        setSpanRect(moved);
        m_spans.append(moved);
    }
    for (int i = 0; i < rowCount; ++i) {
        const QList<VTableModel::RoleMap>& cells = rows.at(i);
        for (int j = 0; j < columnCount; ++j) {
            const QModelIndex index = m_model->index(target.row() + i, target.column() + j);
            // A row shorter than the first leaves the cells beyond it empty.
            const VTableModel::RoleMap roles = j < cells.size() ? cells.at(j) : VTableModel::RoleMap();
            if (roles.isEmpty())
                m_model->cells().remove(index);
            else
                m_model->cells().insert(index, roles);
            update(index);
        }
    }
    return QSize(columnCount, rowCount);
}

QSize VTableView::pasteHtml(const QString& html, const QModelIndex& target, bool picturesMerge)
{
    if (!target.isValid())
        return {};
    QTextDocument document;
    document.setHtml(html);
    QTextFrame* root = document.rootFrame();
    if (!root || root->childFrames().isEmpty())
        return {};
    auto* table = qobject_cast<QTextTable*>(root->childFrames().first());
    if (!table)
        return {};
    const int rowCount = table->rows();
    const int columnCount = table->columns();
    if (rowCount <= 0 || columnCount <= 0 || !makeRoom(this, target, rowCount, columnCount))
        return {};
    clearSpansIn(QRect(target.column(), target.row(), columnCount, rowCount));

    QSet<QPair<int, int>> covered;
    for (int i = 0; i < rowCount; ++i) {
        for (int j = 0; j < columnCount; ++j) {
            if (covered.contains({i, j}))
                continue;
            const QTextTableCell cell = table->cellAt(i, j);
            // A position inside another cell's merge that the walk did not
            // reach from its anchor first (irregular HTML) is left alone.
            if (!cell.isValid() || cell.row() != i || cell.column() != j)
                continue;
            QString text;
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                if (it.currentBlock().isValid())
                    text += it.currentBlock().text();
            }
            // A picture in the cell stands in the text as an object mark.
            const bool picture = text.contains(QChar::ObjectReplacementCharacter);
            text.remove(QChar::ObjectReplacementCharacter);
            // Without picturesMerge the span of a cell holding a picture is
            // the picture's extent, not a merge: the cells stay single.
            const bool merged = picturesMerge || !picture;
            const int rowSpan = merged ? qMin(cell.rowSpan(), rowCount - i) : 1;
            const int columnSpan = merged ? qMin(cell.columnSpan(), columnCount - j) : 1;
            if (rowSpan != 1 || columnSpan != 1) {
                for (int r = i; r < i + rowSpan; ++r)
                    for (int c = j; c < j + columnSpan; ++c)
                        covered.insert({r, c});
                const QRect area(target.column() + j, target.row() + i, columnSpan, rowSpan);
                setSpanRect(area);
                m_spans.append(area);
            }
            const QModelIndex index = m_model->index(target.row() + i, target.column() + j);
            m_model->cells().insert(index, VTableModel::RoleMap{{Qt::DisplayRole, text}});
            update(index);
        }
    }
    return QSize(columnCount, rowCount);
}

QSize VTableView::pasteText(const QString& text, const QModelIndex& target)
{
    if (!target.isValid())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    const int rowCount = lines.size();
    const int columnCount = lines.first().split(QLatin1Char('\t')).size();
    if (!makeRoom(this, target, rowCount, columnCount))
        return {};
    for (int i = 0; i < rowCount; ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        for (int j = 0; j < columnCount; ++j) {
            const QModelIndex index = m_model->index(target.row() + i, target.column() + j);
            // A line shorter than the first leaves the cells beyond it empty.
            m_model->setData(index, j < fields.size() ? fields.at(j) : QString(), Qt::DisplayRole);
            update(index);
        }
    }
    return QSize(columnCount, rowCount);
}
