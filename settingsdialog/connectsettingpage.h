#pragma once
// The connection page of the global settings dialog: this host's LAN name,
// the remote-control password, the work mode, the options of a master (backup
// address with the find-devices dialog, preplan linkage with the slave
// management, control from the tablet application), the preplan sync mode of
// a backup, the processor's Quv option and the processor link. It reads the
// settings once when built and writes nothing itself: on the dialog's Ok it
// enters the settings the operator changed into the change map, which goes
// out as one settings command.
//
// The link secret is masked unless the operator asks to see it; like the
// password it is kept in the user's private settings file, never sent to a
// peer and never logged.

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class VUDPManager;
namespace VUILIB {
class VToolButton;
}

class VGlobalConnectSetting : public QWidget
{
    Q_OBJECT

public:
    // discovery: the LAN discovery whose devices are named and found; null
    // for the program's.
    explicit VGlobalConnectSetting(QWidget* parent = nullptr, VUDPManager* discovery = nullptr);
    ~VGlobalConnectSetting() override;

    // Enters into changes every setting whose control differs from the store.
    void saveSettings(QVariantMap& changes);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* secretField() const { return m_secret; }
    QPushButton* showSecretButton() const { return m_showSecret; }
    QComboBox* modeBox() const { return m_mode; }
    QComboBox* syncBox() const { return m_sync; }
    QFrame* syncFrame() const { return m_syncFrame; }
    QFrame* masterFrame() const { return m_masterFrame; }
    VUILIB::VToolButton* backupBox() const { return m_backupBox; }
    QLineEdit* backupAddressField() const { return m_backupIp; }
    QPushButton* findButton() const { return m_find; }
    VUILIB::VToolButton* linkageBox() const { return m_linkageBox; }
    QPushButton* slaveButton() const { return m_slaves; }
    VUILIB::VToolButton* cloudBox() const { return m_cloudBox; }
    VUILIB::VToolButton* quvBox() const { return m_quvBox; }
    QRadioButton* networkLinkRadio() const { return m_networkLink; }
    QRadioButton* comLinkRadio() const { return m_comLink; }
    QComboBox* adapterBox() const { return m_adapter; }
    QLineEdit* processorAddressField() const { return m_processorIp; }
    QComboBox* comBox() const { return m_com; }
    QComboBox* baudBox() const { return m_baud; }
    QFrame* processorLinkFrame() const { return m_processorFrame; }
    QFrame* adapterFrame() const { return m_adapterFrame; }
    QFrame* processorAddressFrame() const { return m_processorIpFrame; }
    QFrame* comFrame() const { return m_comFrame; }

public slots:
    void currentIndexChanged(int index);
    void onFindClicked();
    void onSlaveChange(bool on);
    void onPrePlanChange(bool on);
    void onCloudChange(bool on);
    void onFindCustomDevice();
    void showSecret(bool shown);

private:
    void buildForm();
    void applyRole(int role);
    void applyLinkMode();

    QPointer<VUDPManager> m_discovery;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_secret = nullptr;
    QPushButton* m_showSecret = nullptr;
    QComboBox* m_mode = nullptr;
    QFrame* m_syncFrame = nullptr;
    QComboBox* m_sync = nullptr;
    QFrame* m_masterFrame = nullptr;
    QFrame* m_standFrame = nullptr;
    VUILIB::VToolButton* m_backupBox = nullptr;
    QLineEdit* m_backupIp = nullptr;
    QPushButton* m_find = nullptr;
    QFrame* m_linkageFrame = nullptr;
    VUILIB::VToolButton* m_linkageBox = nullptr;
    QPushButton* m_slaves = nullptr;
    VUILIB::VToolButton* m_cloudBox = nullptr;
    VUILIB::VToolButton* m_quvBox = nullptr;
    QFrame* m_processorFrame = nullptr;
    QButtonGroup* m_linkGroup = nullptr;
    QRadioButton* m_networkLink = nullptr;
    QRadioButton* m_comLink = nullptr;
    QFrame* m_adapterFrame = nullptr;
    QComboBox* m_adapter = nullptr;
    QFrame* m_processorIpFrame = nullptr;
    QLineEdit* m_processorIp = nullptr;
    QFrame* m_comFrame = nullptr;
    QComboBox* m_com = nullptr;
    QComboBox* m_baud = nullptr;
    // What the hidden or fixed choices showed when the page was built: a value
    // the operator did not change is not written back (a backup's role, an
    // adapter or port not present now).
    int m_shownMode = -1;
    int m_shownAdapter = -1;
    int m_shownCom = -1;
};
