#pragma once
// How the processor link is reached, read from the link settings: over the
// network (processor address and port, and the local address of the chosen
// adapter) or over a serial port (its number and the baud index).

#include <QString>

struct R6LinkTarget
{
    enum class Kind { None, Network, Serial };
    Kind kind = Kind::None;
    // Network: the processor's address and port, and the local address to
    // send from (0.0.0.0 lets the system choose).
    int device[4] = {0, 0, 0, 0};
    int local[4] = {0, 0, 0, 0};
    int port = 0;
    // Serial: the library's port number (1 for "COM1") and baud index 0-7.
    int serialPort = 0;
    int baudIndex = 7;

    bool operator==(const R6LinkTarget&) const = default;
    // For the log: "network 10.0.0.5:5000 from 10.0.0.2" or "serial COM3, baud index 7".
    QString describe() const;
};

// "a.b.c.d:port" with a port 1-65535: the address and the port; false for
// any other text.
bool parseProcessorAddress(const QString& text, int address[4], int& port);
// The library's number of a serial port name: "COM3" -> 3; "/dev/ttyS0" or
// "ttyS0" -> 1 (the library reaches port n as /dev/ttyS(n-1)); 0 for no port
// ("无", empty) or a port the library cannot reach.
int serialPortNumber(const QString& name);

// The link that the settings "N2ConnectModeWithR6" (0 network, 1 serial),
// "R6OfIpAddressSplitPort", "N2AdapterMacAddressWithR6", "N2COMNameWithR6"
// and "N2BaudRateWithR6" describe. Kind None when they describe no usable
// link; then *problem says why. A network link whose adapter is not present
// sends from any local address and says so in *note.
R6LinkTarget linkTargetFromSettings(QString* problem, QString* note = nullptr);
