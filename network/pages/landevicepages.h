#pragma once
// The two pages that list the LAN machines the UDP discovery knows, each run
// in the dialog frame by its opener:
// - VCustomDeviceWidget, the slave-management page: the discovered slaves
//   with a check box each; Ok makes the ticked ones the chosen-device list
//   and announces it on the bus (2403);
// - VFindLanDevices, the find-devices dialog: the discovered backups; after
//   Ok its opener takes the address of the selected row.

#include "network/landevice.h"
#include "ui/dialogcontentbase.h"

#include <QList>
#include <QPointer>

class QCheckBox;
class QTableWidget;
class QTableWidgetItem;
class VUDPManager;
namespace VUILIB {
class VToolButton;
}

class VCustomDeviceWidget : public VDialogContentBase
{
    Q_OBJECT

public:
    // discovery: the UDP manager whose table is listed; null for the program's.
    explicit VCustomDeviceWidget(VUDPManager* discovery = nullptr, QWidget* parent = nullptr);
    ~VCustomDeviceWidget() override;

    // The working selection, which reaches the chosen-device list only through Ok.
    const QList<st_LanDeviceStru>& selection() const { return m_selection; }
    QTableWidget* table() const { return m_table; }
    QCheckBox* selectAllBox() const { return m_checkBox; }

public slots:
    // Lists the discovered slaves again, keeping the ticks of those still listed.
    void getCustomDevices();
    void itemClicked(QTableWidgetItem* item);
    void stateChanged(int state);
    bool onOk() override;
    void onCancel() override;
    void onClose() override;

private:
    void addDevice(const st_LanDeviceStru& device);
    void removeDevice(const QString& ip);
    void unselectAll();
    void updateSelectedCount(int count);
    st_LanDeviceStru rowDevice(int row) const;

    QPointer<VUDPManager> m_discovery;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_checkBox = nullptr;
    VUILIB::VToolButton* m_flush = nullptr;
    QList<st_LanDeviceStru> m_selection;
};

class VFindLanDevices : public VDialogContentBase
{
    Q_OBJECT

public:
    static constexpr int kRows = 14;

    explicit VFindLanDevices(VUDPManager* discovery = nullptr, QWidget* parent = nullptr);

    // The address of the current row; empty when none is current or its cell is empty.
    QString currentDeviceIp() const;
    QTableWidget* table() const { return m_table; }

public slots:
    void getCustomDevices();

private:
    QPointer<VUDPManager> m_discovery;
    QTableWidget* m_table = nullptr;
    VUILIB::VToolButton* m_flush = nullptr;
};

// The UDP manager a page lists: the one given, else the program's.
VUDPManager* lanDiscovery(VUDPManager* given);
