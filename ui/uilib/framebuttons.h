#pragma once
// Two small widgets of the table editor's form: a checkable push button that
// marks its state with a coloured frame, and a colour chooser made of a
// swatch and a "..." button.

#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <functional>

class VCheckButton : public QPushButton
{
public:
    explicit VCheckButton(QWidget* parent = nullptr);

    bool hover = false;
    QColor checkedColor{0, 160, 233, 255};
    QColor hoverColor{52, 58, 71, 255};

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class VColorButton : public QWidget
{
    Q_OBJECT
public:
    explicit VColorButton(QWidget* parent = nullptr);

    void setColor(const QColor& colour);
    QColor color() const { return m_color; }
    QPushButton* swatch() const { return m_swatch; }
    QPushButton* chooser() const { return m_chooser; }

    // Asks for a colour: the widget library's colour dialog by default; tests
    // replace it for their duration. False: cancelled.
    using ColorPicker = std::function<bool(QColor& colour)>;
    static void setColorPicker(ColorPicker picker);

signals:
    void clicked();

private:
    void choose();

    QPushButton* m_swatch = nullptr;
    QPushButton* m_chooser = nullptr;
    QColor m_color = Qt::white;
};
