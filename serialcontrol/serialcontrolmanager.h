#pragma once
// The three serial controllers, made from the settings: index 0 the central
// control ("comportCenterCtrl"), 1 the linkage device ("comportLinkage"), 2 the
// display panel ("comportDispPanel"). Each setting names a port as the system
// does ("/dev/ttyUSB0"); "none" (the default) leaves that controller without
// a port. The ports open when the manager is made.

#include "control/basecontrol.h"

#include <QList>
#include <QObject>

class CSerialPortControl;

class VSerialPortControlManger : public QObject
{
    Q_OBJECT
public:
    enum Index
    {
        CentralControl = 0,
        Linkage = 1,
        DisplayPanel = 2,
    };
    // The settings that name the three ports, in index order.
    static const char* const kPortSettings[3];

    // The program's manager, made on first use (on the main thread); it lives until exit.
    static VSerialPortControlManger* instance();

    // Makes the three controllers from the settings and opens their ports.
    explicit VSerialPortControlManger(QObject* parent = nullptr);
    ~VSerialPortControlManger() override;

    // The controller at index, or null (out of range, or after closeAll).
    CSerialPortControl* controllerAt(int index) const;
    // Where every controller reads the machine's loads.
    void setLoadSource(const VMachineLoadSource& source);
    // Closes every port, then forgets the controllers (they stay alive).
    void closeAll();

private:
    QList<CSerialPortControl*> m_controllers;
};
