#pragma once
// The small frameless tip that tells the operator a switch is still running.
// It ends its modal run by itself: when one of the switch detector's end
// messages arrives (preplan, output, black screen, file replacement) or five
// seconds after it was made, whichever comes first.

#include <QDialog>

class QLabel;

class VAutoHideTipsWidget : public QDialog
{
    Q_OBJECT

public:
    // The time after which the tip closes when no switch end arrives.
    static constexpr int kAutoHideMs = 5000;

    explicit VAutoHideTipsWidget(QWidget* parent = nullptr);
    // Leaves the message bus.
    ~VAutoHideTipsWidget() override;

    void setTipText(const QString& text);
    QLabel* label() const { return m_label; }

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label = nullptr;
};
