#pragma once
// A list whose rows the user reorders by dragging; each move is reported as a
// pair of rows before the list moves the row. And the integer validator of the
// number fields: a complete number outside the range is invalid, not
// intermediate.

#include <QIntValidator>
#include <QListWidget>

namespace VUILIB {

class VOrderListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit VOrderListWidget(QWidget* parent = nullptr);

signals:
    // The row dragged from row from ends at row to.
    void itemPosChanged(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int m_dragRow = 0;
    int m_dropRow = 0;
};

class VIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    VIntValidator(int bottom, int top, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    // The input becomes the bottom value.
    void fixup(QString& input) const override;
    void setRange(int bottom, int top) override;
};

}  // namespace VUILIB
