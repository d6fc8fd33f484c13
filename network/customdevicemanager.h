#pragma once
// The chosen-device list: the slave machines this master drives, picked on
// the slave-management page. One object for the process, on the main thread.
// It is read from the per-user settings ("Ostrevane M7", application
// "CustomDevices": one group "custom <index>" per entry with its ip, name,
// version and role) when first used, and written back at every change, so a
// change survives an abnormal end of the program.

#include "network/landevice.h"

#include <QList>
#include <QObject>
#include <QString>

class VCustomDeviceManager : public QObject
{
    Q_OBJECT

public:
    // The process's list, loaded from the settings on the first call.
    static VCustomDeviceManager* instance();

    const QList<st_LanDeviceStru>& customDevices() const { return m_devices; }
    // Replaces the list with these entries, in their order (duplicates stay),
    // and stores it.
    void setCustomDevices(const QList<st_LanDeviceStru>& devices);
    // Empties the list and stores it.
    void clearCustomDevices();

    // The list as the settings hold it now: groups in the settings' text
    // order ("custom 10" before "custom 2"); mac empty, lastTick 0, a missing
    // or unreadable value empty or 0.
    static QList<st_LanDeviceStru> load();
    // Replaces what the settings hold with the list, renumbered from 0; false
    // (and logged) when it could not be written.
    static bool save(const QList<st_LanDeviceStru>& devices);
    // The settings file of the list.
    static QString settingsFile();

private:
    VCustomDeviceManager();

    QList<st_LanDeviceStru> m_devices;
};
