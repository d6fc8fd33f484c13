#pragma once
// The main window's processor status label: shown while processor mode is on,
// red "未连接到R6设备" while the processor is not connected and green
// "已连接到R6设备" while it is; hidden while processor mode is off.

#include <QObject>

class QLabel;

class VProcessorLinkLabel : public QObject
{
    Q_OBJECT
public:
    // Follows the mode and the link for the label, as the label's child.
    explicit VProcessorLinkLabel(QLabel* label);
    ~VProcessorLinkLabel() override;

    // Shows the current mode and link state.
    void refresh();

protected:
    void customEvent(QEvent* event) override;

private:
    QLabel* m_label;
};
