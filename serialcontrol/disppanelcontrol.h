#pragma once
// The display-panel controller on the third serial port. While the port is
// open it greets the panel (hello, power on) once a second until the panel
// answers with any byte; from then on it redraws a fixed status screen once a
// second until the port closes (then it greets again once the port is open): time since start,
// CPU load and disk use with bar gauges, the sizes of up to two capture cards
// and of up to four displays. It is given controlMode 2 by its creator, so the
// panel's bytes come to readPanelData instead of the frame reader.
//
// Panel frames start with 0xAA and end with CC 33 C3 3C; coordinates are two
// bytes, value / 255 then value % 255.

#include "serialcontrol/serialportcontrol.h"

#include <QList>
#include <QRect>
#include <QSize>

class VDispPanelFrames
{
public:
    static QByteArray hello();
    static QByteArray power(bool on);
    // style 1 clears the area, 2 to 4 are gauges below 70 %, below 90 % and
    // from 90 % (4 is also an empty slot), 5 a filled slot.
    static QByteArray rect(int style, const QRect& area);
    // attributes: comma-separated decimal numbers, 7 bytes, missing ones 0.
    static QByteArray text(int x, int y, const char* attributes, const QString& text);
    // The gauge style of a load in percent.
    static int gaugeStyle(int percent);
    // "hh:mm:ss" of seconds, hours modulo 24.
    static QString uptimeText(qint64 seconds);
};

class CSerialPortDispPanelControl : public CSerialPortControl
{
    Q_OBJECT
public:
    // What the screen shows besides the loads; the program's capture cards
    // and displays unless a test hands in its own.
    struct ScreenSources
    {
        std::function<QList<QSize>()> captureCards;
        std::function<QList<QSize>()> displays;
    };

    explicit CSerialPortDispPanelControl(const QString& port, QObject* parent = nullptr);
    ~CSerialPortDispPanelControl() override;

    void setScreenSources(ScreenSources sources) { m_sources = std::move(sources); }
    bool answered() const { return m_answered; }
    bool isRefreshing() const;
    // Whether the greeting repeats (the port open, the panel silent so far).
    bool isGreeting() const;
    // The bytes of one redraw, as refreshPanel writes them.
    QByteArray screenFrames() const;

public slots:
    void refreshPanel();

protected:
    void onClosing() override;
    void readPanelData() override;

private:
    void onStatus(int status);
    void handshake();

    qint64 m_startTime;
    bool m_answered = false;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_handshakeTimer = nullptr;
    ScreenSources m_sources;
};
