#pragma once
// Restyling toolkit item views without a subclass each time: an item delegate
// whose steps can each be replaced by a callback, a header view painted by a
// callback, and an event filter that paints a brush under a widget (row
// stripes that continue below the last row). Two factories build the dark
// striped look the lists share. Main thread only.

#include <QBrush>
#include <QHeaderView>
#include <QItemDelegate>

#include <functional>

class VItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit VItemDelegate(QObject* parent = nullptr);

    std::function<void(QStyleOptionViewItem&)> initOptionHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> paintHook;
    std::function<QWidget*(QWidget*, const QStyleOptionViewItem&, const QModelIndex&)> createEditorHook;
    // false ends the call; true lets the default run as well.
    std::function<bool(QWidget*, QAbstractItemModel*, const QModelIndex&)> setModelDataHook;
    std::function<bool(QWidget*, const QStyleOptionViewItem&, const QModelIndex&)> updateEditorGeometryHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> drawBackgroundHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QRect&, Qt::CheckState)> drawCheckHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QRect&, const QPixmap&)> drawDecorationHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QRect&, const QString&)> drawDisplayHook;
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QRect&)> drawFocusHook;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Public so that hooks can reach the default steps.
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;
    void drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                        const QPixmap& pixmap) const override;
    void drawFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const override;
    void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   Qt::CheckState state) const override;
    void defaultBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

// Without parent: selected items keep the active colour, no focus rectangle.
VItemDelegate* newPlainDelegate();
// Rows striped "#2a2a2b" / "#3c3d41", selected "#223D5D", text indented.
VItemDelegate* newStripedDelegate(int indent);
// A createEditorHook that asks the other delegate for the editor.
std::function<QWidget*(QWidget*, const QStyleOptionViewItem&, const QModelIndex&)> editorFactoryOf(
    QItemDelegate* other);

class VHeaderViewer : public QHeaderView
{
    Q_OBJECT

public:
    using SectionPainter = std::function<void(QPainter*, QRect, int logicalIndex)>;

    explicit VHeaderViewer(Qt::Orientation orientation, QWidget* parent = nullptr);
    void setSectionPainter(SectionPainter painter);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    SectionPainter m_sectionPainter;
};

class VBrushBackgroundFilter : public QObject
{
    Q_OBJECT

public:
    VBrushBackgroundFilter(const QBrush& brush, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QBrush m_brush;
};

// Stripes of rowHeight pixels, "#2a2a2b" first, for a view's viewport.
VBrushBackgroundFilter* newRowStripeFilter(int rowHeight, QObject* parent);
