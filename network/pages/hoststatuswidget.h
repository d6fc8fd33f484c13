#pragma once
// The LAN strip of the main window's footer: by this machine's role
// ("OstrevaneDeviceRole") the link to the backup (master), the link to the
// master (backup), the masters heard (slave), one online/offline icon per
// chosen slave while preplan linkage is on, and always this machine's name
// and address. Redrawn every 2 s and on the bus messages 1102, 2402, 2403
// and 2511.

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class VLanClient;
class VUDPManager;
namespace VUILIB {
class VToolButton;
}

class VHostCustomStatusWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 2000;

    // discovery: the UDP manager asked about the chosen slaves; null for the program's.
    explicit VHostCustomStatusWidget(QWidget* parent = nullptr, VUDPManager* discovery = nullptr);
    ~VHostCustomStatusWidget() override;

    void initTexts();
    // Hides the backup and master frames until the role is known.
    void hideManageItems();
    void refreshRoleInfo();
    void rebuildCustomIndicators();
    // A slave's record of a master heard (status true) or fallen silent.
    void onMasterInfo(const QString& ip, bool status);

    const QList<QLabel*>& indicators() const { return m_indicators; }
    QLabel* backupInfo() const { return m_backupInfo; }
    QWidget* settingButton() const;
    QWidget* slaveButton() const;
    // A link's state as the strip writes it after the peer's name, and its tooltip.
    static QString linkStateText(const VLanClient* client);
    static QString linkStateTip(const VLanClient* client, const QString& ip);
    const QMap<QString, bool>& masters() const { return m_masters; }

public slots:
    void onTimeout();
    void onCustomManagePushButtonClicked();
    void onSettingConnectClicked();

protected:
    void customEvent(QEvent* event) override;

private:
    QString hostName() const;
    VUDPManager* discovery() const;

    QPointer<VUDPManager> m_discovery;
    QFrame* m_frameBackup = nullptr;
    QPushButton* m_hostBackup = nullptr;
    QLabel* m_backupInfo = nullptr;
    QFrame* m_frameHost = nullptr;
    VUILIB::VToolButton* m_host = nullptr;
    QHBoxLayout* m_customList = nullptr;
    QFrame* m_frameCustom = nullptr;
    QLabel* m_custom = nullptr;
    QPushButton* m_customButton = nullptr;
    QFrame* m_frameSetting = nullptr;
    VUILIB::VToolButton* m_setting = nullptr;
    QLabel* m_masterInfo = nullptr;
    QList<QLabel*> m_indicators;
    QMap<QString, bool> m_masters;
    QTimer* m_timer = nullptr;
};
