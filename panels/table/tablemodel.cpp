/*
 * Keeps the cells in a sparse map from index to role values, separate from the row and column
 * counts, and supplies defaults for whatever a cell does not store. Inserting or removing a line
 * rebuilds the map with moved keys and adjusts the count, all inside one model reset. The model
 * also owns the selection model, which headerData asks whether a section is selected.
 */
#include "panels/table/tablemodel.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QItemSelectionModel>

namespace {

constexpr int DefaultAlignment = Qt::AlignHCenter | Qt::AlignVCenter;

// The cell map after inserting (step 1) or removing (step -1) the row (or
// the column) at: the cells of a removed line are dropped, every cell past it
// moves by the step.
VTableModel::CellMap shifted(const VTableModel& model, const VTableModel::CellMap& cells, Qt::Orientation lines,
                             int at, int step)
{
    // A new map is filled because the keys themselves change. Inserting at row 2 moves row 2 to 3
    // and leaves 2 empty; removing row 2 drops its cells and moves row 3 to 2.
    VTableModel::CellMap result;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const QModelIndex& cell = it.key();
        const int line = lines == Qt::Vertical ? cell.row() : cell.column();
        if (step < 0 && line == at)
            continue;
        if (line < at)
            result.insert(cell, it.value());
        else if (lines == Qt::Vertical)
            result.insert(model.index(cell.row() + step, cell.column()), it.value());
        else
            result.insert(model.index(cell.row(), cell.column() + step), it.value());
    }
    return result;
}

}  // namespace

VTableModel::VTableModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_selection(new QItemSelectionModel(this, this)),
      m_columnHeaderGradient(new QLinearGradient(0, 0, 0, 30))
{
    m_columnHeaderGradient->setColorAt(0, QColor(194, 138, 48));
    m_columnHeaderGradient->setColorAt(1, QColor(255, 211, 89));
}

VTableModel::~VTableModel()
{
    // The selection model is freed as a child object; the gradient is no QObject and needs this
    // delete.
    delete m_columnHeaderGradient;
}

// The indexes carry no internal pointer, so two made for the same row and column compare equal and
// can serve as keys of the cell map.
QModelIndex VTableModel::index(int row, int column, const QModelIndex&) const
{
    // No bounds check: cells may be stored outside the counts, and the byte
    // form reader names cells before it knows the counts.
    return createIndex(row, column);
}

QModelIndex VTableModel::parent(const QModelIndex&) const
{
    return {};
}

int VTableModel::rowCount(const QModelIndex&) const
{
    return m_rowCount;
}

int VTableModel::columnCount(const QModelIndex&) const
{
    return m_columnCount;
}

QFont VTableModel::defaultFont()
{
    return QFont(QCoreApplication::translate("VTableModel", "宋体"), 12);
}

QVariant VTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A stored value wins role by role: a cell holding only text still gets the default font,
    // colours and alignment below.
    const auto cell = m_cells.constFind(index);
    if (cell != m_cells.cend()) {
        const auto value = cell->constFind(role);
        if (value != cell->cend())
            return *value;
    }
    switch (role) {
    case Qt::TextAlignmentRole:
        return DefaultAlignment;
    case Qt::BackgroundRole:
        return QColor(Qt::black);
    case Qt::ForegroundRole:
        return QColor(Qt::white);
    case Qt::FontRole:
        return defaultFont();
    default:
        return {};
    }
}

bool VTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // No change signal: the callers repaint the cells they touch.
    if (!index.isValid())
        return false;
    // Edited and displayed text share one entry, kept under DisplayRole.
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    // The first write to a cell creates its entry, even outside the current counts.
    m_cells[index].insert(role, value);
    return true;
}

QVariant VTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool horizontal = orientation == Qt::Horizontal;
    // One selected cell in the line is enough for its header to count as selected. Being a lambda,
    // the lookup runs only for the roles that need it.
    const auto selected = [&] {
        return horizontal ? m_selection->columnIntersectsSelection(section, QModelIndex())
                          : m_selection->rowIntersectsSelection(section, QModelIndex());
    };
    switch (role) {
    case Qt::DisplayRole:
        return horizontal ? columnName(section) : QString::number(section + 1);
    case Qt::BackgroundRole:
        if (selected())
            return horizontal ? QBrush(*m_columnHeaderGradient) : QBrush(QColor(255, 220, 97));
        return QBrush(QColor(223, 227, 232));
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    case SelectedRole:
        return selected();
    default:
        return {};
    }
}

Qt::ItemFlags VTableModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

void VTableModel::insertRowAt(int row)
{
    // Every key past the line moves at once, so views are told to read everything anew. The reset
    // also clears the selection model, so callers needing the selection must restore it.
    beginResetModel();
    m_cells = shifted(*this, m_cells, Qt::Vertical, row, 1);
    ++m_rowCount;
    endResetModel();
}

void VTableModel::insertColumnAt(int column)
{
    beginResetModel();
    m_cells = shifted(*this, m_cells, Qt::Horizontal, column, 1);
    ++m_columnCount;
    endResetModel();
}

void VTableModel::removeRowAt(int row)
{
    // The row must exist: the count drops by one whatever number is passed.
    beginResetModel();
    m_cells = shifted(*this, m_cells, Qt::Vertical, row, -1);
    --m_rowCount;
    endResetModel();
}

void VTableModel::removeColumnAt(int column)
{
    beginResetModel();
    m_cells = shifted(*this, m_cells, Qt::Horizontal, column, -1);
    --m_columnCount;
    endResetModel();
}

void VTableModel::setRowCount(int rows)
{
    // Only the count changes: cells beyond it stay stored and show again if it grows. No signal is
    // sent, so refreshing views is up to the caller.
    m_rowCount = rows;
}

void VTableModel::setColumnCount(int columns)
{
    m_columnCount = columns;
}

QString VTableModel::columnName(int section)
{
    // Letters of one width cover 26^width columns; count the shorter names
    // off first, then write what is left in base 26 with exactly that width.
    if (section < 0)
        return {};
    int width = 1;
    // 64 bits are needed because for the largest sections block reaches 26^7, about 8 billion.
    qint64 block = 26;
    qint64 rest = section;
    // Section 27 leaves rest 1 at width 2, giving AB; 701 leaves 675, giving ZZ; 702 leaves 0 at
    // width 3, giving AAA.
    while (rest >= block) {
        rest -= block;
        block *= 26;
        ++width;
    }
    QString name(width, QLatin1Char('A'));
    // The remainders come lowest letter first, so the name is filled from its right end.
    for (int i = width - 1; i >= 0; --i) {
        name[i] = QLatin1Char(char('A' + rest % 26));
        rest /= 26;
    }
    return name;
}
