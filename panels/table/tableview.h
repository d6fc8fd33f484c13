#pragma once
// The editable grid of the table editor. Besides Qt's table view it keeps the
// list of merged areas, three table-wide colours and a snapshot undo history;
// every change it makes to the table is one undo step (a snapshot of the whole
// table in its byte form, taken before the change). Its members are spread
// over files by responsibility:
//   tableview.cpp       construction, undo steps, selection, menu, keys, counts
//   tablestate.cpp      the byte form, the table file, the image, the grid colour
//   tablespans.cpp      rows, columns and merged areas
//   tableclipboard.cpp  copy, cut and paste in four forms
//   tableimport.cpp     import of a spreadsheet workbook
// Main thread only.

#include <QColor>
#include <QImage>
#include <QItemSelectionRange>
#include <QList>
#include <QRect>
#include <QSize>
#include <QTableView>

#include <functional>

class QDataStream;
class VHeaderView;
class VMenu;
class VMirrorRetreat;
class VTableDelegate;
class VTableModel;

class VTableView : public QTableView
{
    Q_OBJECT

public:
    // Where a cell lies among the merged areas.
    enum class SpanHit { None, Inside, Anchor };
    using CellChange = std::function<void(VTableModel* model, const QModelIndex& index)>;

    explicit VTableView(QWidget* parent = nullptr);
    ~VTableView() override;

    VTableModel* tableModel() const { return m_model; }
    VMirrorRetreat* history() const { return m_history; }
    VMenu* contextMenu() const { return m_contextMenu; }
    VHeaderView* rowHeader() const;
    VHeaderView* columnHeader() const;

    QItemSelectionRange selectionRange() const;
    QModelIndexList selectedIndexes() const override;

    int rowCount() const;
    int columnCount() const;
    int defaultRowHeight() const;
    int defaultColumnWidth() const;
    void setRowCount(int rows);
    void setColumnCount(int columns);
    void setDefaultRowHeight(int height);
    void setDefaultColumnWidth(int width);

    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor& color);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color) { m_fontColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    void applyToSelection(const CellChange& change);
    void clearSelectedText();
    // Arms the undo history once the initial table is loaded.
    void enableUndo();

    // Clipboard.
    void copySelection();
    void cutSelection();
    void paste();
    // Each returns columns x rows pasted; an invalid size when nothing was pasted.
    QSize pasteTableRecord(const QByteArray& record, const QModelIndex& target);
    // picturesMerge false: a cell holding a picture keeps no span (the office
    // suite's HTML stretches such a cell over the cells the picture covers).
    QSize pasteHtml(const QString& html, const QModelIndex& target, bool picturesMerge = true);
    QSize pasteText(const QString& text, const QModelIndex& target);

    // Fills the table with one sheet of a spreadsheet workbook.
    void importExcel(const QString& path);

    // The image, the byte form and the table file.
    QImage renderRange(const QItemSelectionRange& range, const QRect& rect = QRect()) const;
    QImage renderImage() const;
    void writeTo(QDataStream& stream) const;
    void readFrom(QDataStream& stream);
    void loadFile(const QString& path);
    void saveFile(const QString& path) const;

    // Rows, columns and merged areas. An area is left column, top row,
    // width in columns, height in rows.
    const QList<QRect>& spans() const { return m_spans; }
    void insertRow(bool before);
    void insertColumn(bool before);
    void removeRows();
    void removeColumns();
    void removeRowAt(int row);
    void removeColumnAt(int column);
    void mergeOrSplit();
    void applySpans();
    void setSpanRect(const QRect& area);
    void clearSpansIn(const QRect& rect);
    SpanHit spanAt(const QModelIndex& index, QRect* area = nullptr) const;
    QList<QRect> spansIn(const QRect& rect, bool contained) const;

signals:
    void currentIndexChanged(const QModelIndex& current, const QModelIndex& previous);
    void rowCountChanged_s(int oldCount, int newCount);
    void columnCountChanged_s(int oldCount, int newCount);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private slots:
    void onMenuClicked(const QString& entry);

private:
    friend class UndoStepGuard;

    VTableModel* m_model = nullptr;
    VTableDelegate* m_delegate = nullptr;
    QList<QRect> m_spans;
    QColor m_gridColor = Qt::white;
    QColor m_fontColor = Qt::white;
    QColor m_backgroundColor = Qt::black;
    VMirrorRetreat* m_history = nullptr;
    VMenu* m_contextMenu = nullptr;
};

// One undo step: the table is recorded once when the step begins (while the
// history records) and recording is off until the step ends, so the steps an
// operation runs inside it record nothing more.
class UndoStepGuard
{
public:
    explicit UndoStepGuard(VTableView* view);
    ~UndoStepGuard();
    UndoStepGuard(const UndoStepGuard&) = delete;
    UndoStepGuard& operator=(const UndoStepGuard&) = delete;

private:
    VMirrorRetreat* m_history = nullptr;
    bool m_switchedOff = false;
};
