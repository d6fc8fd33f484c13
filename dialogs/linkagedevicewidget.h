#pragma once
// The linkage-device page: the operator picks one of the 32 user modes of the
// linkage device on the second serial port and sends it with "设置模式". The
// page starts on the mode stored under "usermode"; sending and storing is the
// main window's work, handed in as setUserMode.

#include "ui/dialogcontentbase.h"

#include <functional>

class QComboBox;
class QPushButton;

class VLinkageDeviceWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VLinkageDeviceWidget(std::function<void(int mode)> setUserMode, QWidget* parent = nullptr);

    void getDialogSize(int& width, int& height) override;

    QComboBox* comboBox() const { return m_combo; }
    QPushButton* pushButton() const { return m_button; }

public slots:
    // Sends the chosen mode (the combo's index) through setUserMode.
    void setMode();

private:
    std::function<void(int)> m_setUserMode;
    QComboBox* m_combo = nullptr;
    QPushButton* m_button = nullptr;
};
