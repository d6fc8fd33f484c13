#pragma once
// Paints every cell of the table grid (selected cells keep their own colours
// under a light-blue overlay) and gives the in-place editor the look of the
// cell it edits; tells the grid just before an edit is stored.

#include <QItemDelegate>

class VTableModel;

class VTableDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    VTableDelegate(VTableModel* model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void beforeEditDone();

private:
    VTableModel* m_model = nullptr;
};
