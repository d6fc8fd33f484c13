#pragma once
// The cells of one table, stored sparsely: only cells that were ever given a
// value are kept, every other cell answers with fixed defaults (宋体 12,
// centred, white text on black). The counts are independent of the stored
// cells: a cell beyond a lowered count stays stored, hidden, and shows again
// when the count grows. Main thread only.

#include <QAbstractItemModel>
#include <QFont>
#include <QLinearGradient>
#include <QMap>
#include <QVariant>

class QItemSelectionModel;

class VTableModel : public QAbstractItemModel
{
public:
    // A cell's stored values by role.
    using RoleMap = QMap<int, QVariant>;
    using CellMap = QMap<QModelIndex, RoleMap>;

    // Roles of a cell besides Qt's: automatic line wrap of the text (bool).
    static constexpr int WrapRole = Qt::UserRole + 1;
    // Header role: whether the section meets the selection (bool).
    static constexpr int SelectedRole = Qt::UserRole + 2;
    // The most cells (rows x columns) a table may hold.
    static constexpr int MaxCells = 2000;
    // Whether a table of these counts keeps within MaxCells (neither count
    // negative nor above MaxCells, also when the other one is 0).
    static bool countsFit(qint64 rows, qint64 columns)
    {
        return rows >= 0 && columns >= 0 && rows <= MaxCells && columns <= MaxCells && rows * columns <= MaxCells;
    }

    explicit VTableModel(QObject* parent = nullptr);
    ~VTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Each wraps its whole change in one model reset.
    void insertRowAt(int row);
    void insertColumnAt(int column);
    void removeRowAt(int row);
    void removeColumnAt(int column);

    // Assign the count only; the view calls them inside a model reset.
    void setRowCount(int rows);
    void setColumnCount(int columns);

    CellMap& cells() { return m_cells; }
    const CellMap& cells() const { return m_cells; }
    QItemSelectionModel* selectionModel() const { return m_selection; }
    int defaultColumnWidth() const { return m_defaultColumnWidth; }
    int defaultRowHeight() const { return m_defaultRowHeight; }

    // Spreadsheet column letters: 0 "A", 25 "Z", 26 "AA", 702 "AAA".
    static QString columnName(int section);
    // The font of a cell without one of its own.
    static QFont defaultFont();

    // Cell model indexes order by row, then column (QModelIndex's own order).
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endResetModel;

private:
    CellMap m_cells;
    QItemSelectionModel* m_selection = nullptr;
    QLinearGradient* m_columnHeaderGradient = nullptr;
    int m_rowCount = 10;
    int m_columnCount = 8;
    int m_defaultColumnWidth = 80;
    int m_defaultRowHeight = 30;
};
