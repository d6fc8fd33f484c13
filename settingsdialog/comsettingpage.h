#pragma once
// The serial-port page of the global settings dialog: the port of the
// central-control console, of the linkage device and (a row never shown) of
// the display panel. A port chosen for a second role is flagged next to the
// box changed last and dropped on Ok. Ok writes the three choices straight
// into the settings file and re-opens the serial controllers' ports; they are
// not part of the settings command, so they are neither announced nor sent
// to LAN peers. Ports are the system's device paths ("/dev/ttyUSB0"); "none"
// is stored for no port.

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;

class VGlobalSetComSet : public QWidget
{
    Q_OBJECT

public:
    enum Role { CentralControl = 0, Linkage = 1, DisplayPanel = 2, RoleCount = 3 };

    explicit VGlobalSetComSet(QWidget* parent = nullptr);
    ~VGlobalSetComSet() override;

    // On the dialog's Ok: drops the choices still flagged, re-opens each
    // controller's port and writes the three settings.
    void saveSettings();
    // On every change of the dialog's page: a flagged central-control or
    // linkage choice falls back to no port.
    void clearConflicts();

    QComboBox* box(int role) const { return m_boxes[role]; }
    QLabel* warning(int role) const { return m_warnings[role]; }
    bool isMarked(int role) const { return m_marked[role]; }

public slots:
    void onComboBoxCenterControlIndexChanged(int index);
    void onComboBoxEquipIndexChanged(int index);
    void onComboBoxDispPanelIndexChanged(int index);

private:
    void checkConflict(int changed);

    QString m_none;
    QComboBox* m_boxes[RoleCount] = {};
    QLabel* m_warnings[RoleCount] = {};
    bool m_marked[RoleCount] = {};
};
