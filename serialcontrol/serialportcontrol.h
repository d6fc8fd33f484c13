#pragma once
// A central-control controller on one serial port (115200 baud, 8 data bits,
// no parity, one stop bit, no flow control). Ports are named as the system
// names them ("/dev/ttyUSB0", or a name under /dev such as "ttyS1"); an empty
// name means no port. The port is read on the main thread from its ready-read
// notification: central-control frames by default, the display panel's answers
// when controlMode is 2. A port that cannot be opened is logged with its
// reason and left closed (status 3); one that goes away while open is tried
// again every 2 s. The ready notice goes out while the port is open.
//
// The linkage controller (kind 12) also sends the linkage device's 8-byte
// user-mode frame and follows the tablet's user-mode requests (bus message 1008).

#include "control/basecontrol.h"
#include "control/centralframe.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

class QTimer;

class CSerialPortControl : public CBaseControl
{
    Q_OBJECT
public:
    enum Kind
    {
        CentralControl = 16,  // also the display panel
        Linkage = 12,
    };
    enum Status
    {
        NotSet = 0,        // no port chosen, or closed
        Disconnected = 1,  // shown by the main window; never reported here
        Open = 2,
        OpenFailed = 3,    // the open failed, or the port reported an error
    };

    // The port of a setting's text: empty for none ("none", "com-1" and an empty text).
    static QString portFromSetting(const QString& text);

    // Opens the port at once when one is named.
    CSerialPortControl(const QString& port, int kind, QObject* parent = nullptr);
    ~CSerialPortControl() override;

    int kind() const { return m_kind; }
    int status() const { return m_status; }
    // The chosen port (empty for none), whether or not it is open.
    QString port() const { return m_port; }
    // Replies not yet taken by the far end, at most; a reply that finds more
    // waiting is shed (a device that never reads cannot fill the memory).
    static constexpr qint64 kMaxWriteBacklog = 64 * 1024;
    // Frames waiting while one runs the event loop, at most; more are shed.
    static constexpr int kMaxPendingFrames = 256;
    // Lines about dropped bytes or shed frames written in a second, at most.
    static constexpr int kReportLinesPerSecond = 10;

    // Counts since the controller was made: frames dropped for broken bytes, frames
    // shed (queue full) and replies shed (nobody read them).
    quint64 framesDropped() const { return m_framesDropped; }
    quint64 framesShed() const { return m_framesShed; }
    quint64 repliesShed() const { return m_repliesShed; }

    // The port's name while a port object exists, else empty.
    QString portName() const;
    bool hasPortObject() const { return m_serialPort != nullptr; }

    // The linkage device's user-mode frame for mode index + 1 (index 0 to 31);
    // false without a port object or when not all 8 bytes were written.
    bool sendUserMode(int index) override;

    // Changes the port. An empty name closes it (true once closed). The
    // current port while open: nothing, true. Another port: the old one is
    // closed and the new one opened 20 ms later; false, the outcome arrives
    // through serialPortStatus.
    bool reopenPort(const QString& port);

signals:
    void serialPortStatus(int status);

public slots:
    void readData();
    void errorOccurred(QSerialPort::SerialPortError error);

protected:
    // Called before a close through reopenPort with no port.
    virtual void onClosing() {}
    virtual void readCentralFrames();
    virtual void readPanelData() {}
    // Called once the port is open at its line settings.
    virtual void onPortOpened() {}

    // As above; role names the device in the log ("display panel").
    CSerialPortControl(const QString& port, int kind, const char* role, QObject* parent);

    void customEvent(QEvent* event) override;
    // Writes a completed reply; false without a port object.
    bool transmit(const QByteArray& frame) override;
    bool transportReady() const override;
    // Writes raw bytes; false without a port object or when not all were written.
    bool writeBytes(const QByteArray& bytes);
    QSerialPort* serialPort() const { return m_serialPort; }

private:
    bool openPort();
    void closePort();
    void dropPort();
    void setStatus(int status);
    void retryTick();
    void onTabletUserMode(const QString& text);
    // A warning line, at most kReportLinesPerSecond a second; the ones held
    // back are counted into the next.
    void report(const QString& text);

    QString m_port;
    int m_kind;
    const char* m_role;
    int m_status = NotSet;
    QSerialPort* m_serialPort = nullptr;
    QTimer* m_retryTimer = nullptr;
    VCentralFrameReader m_reader;
    // Whole frames not yet interpreted, and whether they are being interpreted.
    QList<QByteArray> m_frames;
    bool m_dispatching = false;
    // Counts port changes, so that only the latest delayed open runs.
    int m_openRound = 0;
    quint64 m_framesDropped = 0;
    quint64 m_framesShed = 0;
    quint64 m_repliesShed = 0;
    QElapsedTimer m_reportClock;
    qint64 m_reportSecond = -1000;
    int m_reportLines = 0;
    int m_reportsHeld = 0;
};
