#pragma once
// Remote connections in the user interface:
// - VIPadConnectSetting, the connection settings page run in the dialog
//   frame: this machine's LAN name, the remote-control password, the
//   master/slave mode with the preplan sync mode, and a master/backup tab
//   whose Apply starts the LAN link at once. Ok writes the settings.
// - VIPadConnectWidget, the caption bar's notice that a tablet is connected,
//   with a button that sends it away.

#include "ui/dialogcontentbase.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QPushButton;
class QTabWidget;
namespace VUILIB {
class VToolButton;
}

class VIPadConnectSetting : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VIPadConnectSetting(QWidget* parent = nullptr);

    // Stores the current tab's index in *record (an int) when given; returns it.
    int param() const;
    void getParam(void* record) override;
    bool onOk() override;

public slots:
    void onComboBoxModeIndexChanged(int index);
    void onMainAndBackupRadioBtnClk(QAbstractButton* button);
    void onApplyButton();

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_mode = nullptr;
    QFrame* m_syncFrame = nullptr;
    QComboBox* m_syncMode = nullptr;
    QRadioButton* m_mainRadio = nullptr;
    QRadioButton* m_customRadio = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QPushButton* m_apply = nullptr;
    QFrame* m_ipFrame = nullptr;
    QLineEdit* m_ip = nullptr;
    QLabel* m_hostIp = nullptr;
    // The mode entry shown at opening: the stored role is kept unless the
    // operator leaves this entry.
    int m_initialMode = 0;
};

class VIPadConnectWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VIPadConnectWidget(QWidget* parent = nullptr);
    ~VIPadConnectWidget() override;

    QLabel* label() const { return m_label; }
    VUILIB::VToolButton* disconnectButton() const { return m_button; }
    // The notice's text for a tablet id, which is shown as plain text.
    static QString noticeText(const QString& id);

public slots:
    void onDisconnect();

protected:
    void customEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_label = nullptr;
    VUILIB::VToolButton* m_button = nullptr;
    // Between a tablet's connection (1012) and its end (1013, 1014).
    bool m_tabletConnected = false;
};
