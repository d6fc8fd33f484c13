/*
 * Lets each serial role pick a port from one shared list and keeps two roles from ending on the
 * same one. The constructor reads the stored ports, completes the system's list with those missing
 * from it and selects them before connecting the signals. From then on every index change goes
 * through checkConflict, which sets or clears the warning labels and the m_marked flags.
 * clearConflicts and saveSettings act on those flags, and saveSettings then hands each port to its
 * controller and stores it.
 */
#include "settingsdialog/comsettingpage.h"

#include "core/configer.h"
#include "settingsdialog/settingspagelook.h"
#include "serialcontrol/serialcontrolmanager.h"
#include "serialcontrol/serialportcontrol.h"
#include "serialcontrol/serialportnames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace {

const QString kNoPort = QStringLiteral("none");
const char kWarningStyle[] = "color: rgb(255, 65, 65);";

// The settings value of a box: the chosen port, or "none" for the first entry.
QString chosenPort(const QComboBox* box)
{
    // Index 0 is the translated "no port" entry and -1 means no selection; both store "none", so
    // the stored value does not depend on the language.
    return box->currentIndex() <= 0 ? kNoPort : box->currentText();
}

}  // namespace

VGlobalSetComSet::VGlobalSetComSet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VGlobalSetComSet"));
    m_none = tr("无");
    QGroupBox* group = SettingsPageLook::pageGroup(tr("COM设置"), this);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);

    // Both tables are indexed by Role and must follow the order of the enum.
    const QString labels[RoleCount] = {tr("中控台:"), tr("设备联动:"), tr("显示面板:")};
    const char* const names[RoleCount] = {"comboBox_centerControl", "comboBox_equip", "comboBox_dispPanel"};
    QLabel* rowLabels[RoleCount] = {};
    for (int role = 0; role < RoleCount; ++role) {
        rowLabels[role] = new QLabel(labels[role], group);
        m_boxes[role] = new QComboBox(group);
        m_boxes[role]->setObjectName(QLatin1String(names[role]));
        m_boxes[role]->setFixedWidth(220);
        m_warnings[role] = new QLabel(group);
        m_warnings[role]->setStyleSheet(QString::fromLatin1(kWarningStyle));
        grid->addWidget(rowLabels[role], role, 0);
        grid->addWidget(m_boxes[role], role, 1);
        grid->addWidget(m_warnings[role], role, 2);
    }
    grid->setColumnStretch(2, 1);

    // One list for every box, so that one index is one port in all three.
    // A stored port that the system does not list now (a USB adapter
    // unplugged) stays an entry, so that an Ok does not lose it.
    QStringList ports = listSerialPortNames();
    QString stored[RoleCount];
    for (int role = 0; role < RoleCount; ++role) {
        stored[role] = readRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[role]), kNoPort)
                           .toString()
                           .trimmed();
        if (CSerialPortControl::portFromSetting(stored[role]).isEmpty())
            continue;
        // Compared as devices, not as text: a stored "ttyS1" finds a listed "/dev/ttyS1". As the
        // list grows inside the loop, a missing port stored for two roles is added once.
        const bool listed = std::any_of(ports.cbegin(), ports.cend(),
                                        [&](const QString& port) { return sameSerialPort(port, stored[role]); });
        if (!listed)
            ports << stored[role];
    }
    // A separate loop, because the boxes may only be filled once the roles have all added their
    // ports; otherwise the indexes would differ between boxes.
    for (int role = 0; role < RoleCount; ++role) {
        m_boxes[role]->addItem(m_none);
        m_boxes[role]->addItems(ports);
        for (int i = 0; i < ports.size(); ++i) {
            if (sameSerialPort(ports.at(i), stored[role])) {
                // Entry 0 is "no port", so ports.at(0) sits at entry 1. If nothing matches, the
                // box stays on entry 0.
                m_boxes[role]->setCurrentIndex(i + 1);
                break;
            }
        }
    }
    // The hidden box keeps its stored port: it still counts in checkConflict and is written back
    // by saveSettings.
    rowLabels[DisplayPanel]->hide();
    m_boxes[DisplayPanel]->hide();
    m_warnings[DisplayPanel]->hide();

    connect(m_boxes[CentralControl], qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VGlobalSetComSet::onComboBoxCenterControlIndexChanged);
    connect(m_boxes[Linkage], qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VGlobalSetComSet::onComboBoxEquipIndexChanged);
    connect(m_boxes[DisplayPanel], qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VGlobalSetComSet::onComboBoxDispPanelIndexChanged);
}

VGlobalSetComSet::~VGlobalSetComSet() = default;

void VGlobalSetComSet::onComboBoxCenterControlIndexChanged(int)
{
    checkConflict(CentralControl);
}

void VGlobalSetComSet::onComboBoxEquipIndexChanged(int)
{
    checkConflict(Linkage);
}

void VGlobalSetComSet::onComboBoxDispPanelIndexChanged(int)
{
    checkConflict(DisplayPanel);
}

void VGlobalSetComSet::checkConflict(int changed)
{
    const int index = m_boxes[changed]->currentIndex();
    bool conflict = false;
    // Index 0 may be shared, since several roles can be without a port.
    if (index > 0) {
        for (int other = 0; other < RoleCount; ++other)
            conflict = conflict || (other != changed && m_boxes[other]->currentIndex() == index);
    }
    // With the console on entry 2, moving the linkage box to 2 flags the linkage row only. Flags
    // on other rows stay as they are.
    if (conflict) {
        m_warnings[changed]->setText(tr("COM口冲突,请重新选择"));
        m_marked[changed] = true;
        return;
    }
    // Clears the rows together, because moving the other box also ends a conflict: if the console
    // then goes from 2 to 3, the linkage flag must go too.
    for (int role = 0; role < RoleCount; ++role) {
        m_warnings[role]->clear();
        m_marked[role] = false;
    }
}

void VGlobalSetComSet::clearConflicts()
{
    for (int role : {CentralControl, Linkage}) {
        if (m_marked[role])
            m_boxes[role]->setCurrentIndex(0);  // its check clears every flag
    }
}

void VGlobalSetComSet::saveSettings()
{
    // Must come before the loop below, or a flagged port would be handed to two controllers and
    // stored twice.
    for (int role = 0; role < RoleCount; ++role) {
        if (m_marked[role])
            m_boxes[role]->setCurrentIndex(0);  // its check clears every flag
    }
    VSerialPortControlManger* manager = VSerialPortControlManger::instance();
    for (int role = 0; role < RoleCount; ++role) {
        CSerialPortControl* controller = manager->controllerAt(role);
        // A role without a controller keeps its stored setting untouched.
        if (!controller)
            continue;
        const QString port = chosenPort(m_boxes[role]);
        // Called on each Ok, even when the choice is unchanged, and with "none" when no port is
        // chosen.
        controller->reopenPort(port);
        writeRegistryValue(QLatin1String(VSerialPortControlManger::kPortSettings[role]), port);
    }
}
