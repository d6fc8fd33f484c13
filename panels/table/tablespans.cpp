// Rows, columns and merged areas of the table grid. The model moves the
// stored cells and changes the counts; this part moves the section sizes and
// the merged areas with them, so that every row and column keeps its size
// and every area keeps covering the same cells.
#include "panels/table/tableview.h"

#include "panels/table/tablemodel.h"

#include <QHeaderView>

namespace {

// One axis of the grid, so that rows and columns share one implementation:
// an area's rectangle is read and written along the axis (top and height for
// rows, left and width for columns).
struct Axis
{
    bool rows;

    int start(const QRect& area) const { return rows ? area.top() : area.left(); }
    int length(const QRect& area) const { return rows ? area.height() : area.width(); }
    int end(const QRect& area) const { return start(area) + length(area) - 1; }
    void moveBy(QRect& area, int delta) const
    {
        if (rows)
            area.translate(0, delta);
        else
            area.translate(delta, 0);
    }
    void growBy(QRect& area, int delta) const
    {
        if (rows)
            area.setHeight(area.height() + delta);
        else
            area.setWidth(area.width() + delta);
    }
    QHeaderView* header(const QTableView* view) const
    {
        return rows ? view->verticalHeader() : view->horizontalHeader();
    }
};

// Sets the toolkit span at an area's anchor back to one cell.
void unsetSpan(QTableView* view, const QRect& area)
{
    if (area.width() > 1 || area.height() > 1)
        view->setSpan(area.top(), area.left(), 1, 1);
}

}  // namespace

// Shared by insertRow and insertColumn: the model grows by one row (column)
// at `at`, the areas at or after it move, the areas it cuts grow, and the
// sizes move with their rows (columns).
static void insertLine(VTableView* view, VTableModel* model, QList<QRect>& spans, const Axis& axis, bool before)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    // The table stays within the cell limit that its byte form (table file,
    // undo snapshot) is read back under.
    const int rows = model->rowCount() + (axis.rows ? 1 : 0);
    const int columns = model->columnCount() + (axis.rows ? 0 : 1);
    if (!VTableModel::countsFit(rows, columns))
        return;
    const int line = axis.rows ? current.row() : current.column();
    const int at = before ? line : line + 1;
    if (axis.rows)
        model->insertRowAt(at);
    else
        model->insertColumnAt(at);

    // The same content stays current.
    const int shift = before ? 1 : 0;
    view->setCurrentIndex(axis.rows ? model->index(current.row() + shift, current.column())
                                    : model->index(current.row(), current.column() + shift));

    for (QRect& area : spans) {
        if (axis.end(area) < at)
            continue;
        if (axis.start(area) >= at)
            axis.moveBy(area, 1);
        else
            axis.growBy(area, 1);
    }
    view->applySpans();

    QHeaderView* header = axis.header(view);
    const int count = axis.rows ? model->rowCount() : model->columnCount();
    for (int i = count - 1; i > at; --i)
        header->resizeSection(i, header->sectionSize(i - 1));
    if (at >= 0 && at < count)
        header->resizeSection(at, header->defaultSectionSize());
}

void VTableView::insertRow(bool before)
{
    UndoStepGuard step(this);
    const int old = rowCount();
    insertLine(this, m_model, m_spans, Axis{true}, before);
    if (rowCount() != old)
        emit rowCountChanged_s(rowCount() - 1, rowCount());
}

void VTableView::insertColumn(bool before)
{
    UndoStepGuard step(this);
    const int old = columnCount();
    insertLine(this, m_model, m_spans, Axis{false}, before);
    if (columnCount() != old)
        emit columnCountChanged_s(columnCount() - 1, columnCount());
}

// Shared by removeRows and removeColumns: removes the rows (columns) of the
// selection range one by one at its first; returns how many went.
static int removeSelectedLines(VTableView* view, bool rows)
{
    const QItemSelectionRange range = view->selectionRange();
    if (range.isEmpty())
        return 0;
    // The range holds persistent indexes, which the first removal's model
    // reset invalidates: its place and size are read once.
    const int first = rows ? range.top() : range.left();
    const int count = rows ? range.height() : range.width();
    for (int i = 0; i < count; ++i) {
        if (rows)
            view->removeRowAt(first);
        else
            view->removeColumnAt(first);
    }
    return count;
}

void VTableView::removeRows()
{
    if (rowCount() < 2)
        return;
    UndoStepGuard step(this);
    if (const int removed = removeSelectedLines(this, true))
        emit rowCountChanged_s(rowCount() + removed, rowCount());
}

void VTableView::removeColumns()
{
    if (columnCount() == 1)
        return;
    UndoStepGuard step(this);
    if (const int removed = removeSelectedLines(this, false))
        emit columnCountChanged_s(columnCount() + removed, columnCount());
}

// Shared by removeRowAt and removeColumnAt. An area starting at the removed
// line keeps its start and hands its anchor's roles to the cell after the
// anchor, which takes the anchor's place; an area one line thick lying in the
// removed line goes with it (its cells are dropped with the line, no other
// cell changes).
static void removeLine(VTableView* view, VTableModel* model, QList<QRect>& spans, const Axis& axis, int at)
{
    QHeaderView* header = axis.header(view);
    const int count = axis.rows ? model->rowCount() : model->columnCount();
    // A line the table does not have changes nothing (the model would still
    // lower its count).
    if (at < 0 || at >= count)
        return;
    for (int i = at; i + 1 < count; ++i)
        header->resizeSection(i, header->sectionSize(i + 1));

    QList<QRect> kept;
    VTableModel::CellMap& cells = model->cells();
    for (QRect area : spans) {
        if (axis.start(area) == at) {
            if (axis.length(area) < 2)
                continue;
            axis.growBy(area, -1);
            const QModelIndex anchor = model->index(area.top(), area.left());
            const QModelIndex next = axis.rows ? model->index(area.top() + 1, area.left())
                                               : model->index(area.top(), area.left() + 1);
            if (cells.contains(anchor))
                cells.insert(next, cells.value(anchor));
            else
                cells.remove(next);
            if (area.width() > 1 || area.height() > 1)
                kept.append(area);
        } else if (axis.start(area) > at) {
            axis.moveBy(area, -1);
            kept.append(area);
        } else {
            if (axis.end(area) >= at)
                axis.growBy(area, -1);
            kept.append(area);
        }
    }
    spans = kept;
    view->applySpans();
    if (axis.rows)
        model->removeRowAt(at);
    else
        model->removeColumnAt(at);
}

void VTableView::removeRowAt(int row)
{
    removeLine(this, m_model, m_spans, Axis{true}, row);
}

void VTableView::removeColumnAt(int column)
{
    removeLine(this, m_model, m_spans, Axis{false}, column);
}

void VTableView::mergeOrSplit()
{
    UndoStepGuard step(this);
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return;

    // Split: every area anchored at a selected cell goes.
    bool split = false;
    for (const QModelIndex& index : selected) {
        QRect area;
        if (spanAt(index, &area) == SpanHit::Anchor) {
            m_spans.removeOne(area);
            unsetSpan(this, area);
            split = true;
        }
    }
    if (split)
        return;

    // Merge the cells the selection spans. The toolkit leaves the cells that
    // an area hides out of the selected list, so the area is the bounding
    // rectangle of the list (from the first to the last cell for a plain
    // selection). Areas the new one overlaps (none of them anchored in the
    // selection) are split first, so that no two areas cover one cell; their
    // cells outside the new area keep their contents.
    int top = selected.first().row();
    int left = selected.first().column();
    int bottom = top;
    int right = left;
    for (const QModelIndex& index : selected) {
        top = qMin(top, index.row());
        left = qMin(left, index.column());
        bottom = qMax(bottom, index.row());
        right = qMax(right, index.column());
    }
    const QRect area(QPoint(left, top), QPoint(right, bottom));
    clearSpansIn(area);
    m_spans.append(area);
    setSpanRect(area);

    // The merged area shows its first cell, row by row, that has text, with
    // that cell's formatting; every other cell of it is emptied.
    VTableModel::CellMap& cells = m_model->cells();
    VTableModel::RoleMap kept;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const QModelIndex index = m_model->index(row, column);
            if (kept.isEmpty() && !m_model->data(index, Qt::DisplayRole).toString().isEmpty())
                kept = cells.value(index);
            cells.remove(index);
        }
    }
    const QModelIndex anchor = m_model->index(top, left);
    if (!kept.isEmpty())
        cells.insert(anchor, kept);
    update(anchor);
    viewport()->update();
}

void VTableView::applySpans()
{
    clearSpans();
    for (const QRect& area : qAsConst(m_spans))
        setSpanRect(area);
}

void VTableView::setSpanRect(const QRect& area)
{
    // A one-cell area needs no toolkit span (and the toolkit refuses one).
    if (area.width() < 1 || area.height() < 1 || (area.width() == 1 && area.height() == 1))
        return;
    setSpan(area.top(), area.left(), area.height(), area.width());
}

void VTableView::clearSpansIn(const QRect& rect)
{
    const QList<QRect> hit = spansIn(rect, false);
    for (const QRect& area : hit) {
        unsetSpan(this, area);
        m_spans.removeOne(area);
    }
}

VTableView::SpanHit VTableView::spanAt(const QModelIndex& index, QRect* area) const
{
    if (!index.isValid())
        return SpanHit::None;
    const QPoint cell(index.column(), index.row());
    for (const QRect& candidate : m_spans) {
        if (candidate.contains(cell)) {
            if (area)
                *area = candidate;
            return candidate.topLeft() == cell ? SpanHit::Anchor : SpanHit::Inside;
        }
    }
    return SpanHit::None;
}

QList<QRect> VTableView::spansIn(const QRect& rect, bool contained) const
{
    QList<QRect> found;
    for (const QRect& area : m_spans) {
        if (contained ? (area | rect) == rect : area.intersects(rect))
            found.append(area);
    }
    return found;
}
