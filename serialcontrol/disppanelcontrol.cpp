/*
 * Drives a status panel over a serial port: one part turns drawing steps into the panel's byte
 * frames, the other decides when they go out. A port status of Open starts the greeting, the first
 * bytes that come back stop it and start the redraw timer, and any other status resets both.
 * m_answered is the switch between the two phases. Each redraw rebuilds the whole screen as one
 * byte array from the load source and the two screen sources, so no record of what the panel shows
 * is kept.
 */
#include "serialcontrol/disppanelcontrol.h"

#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>

namespace {

constexpr int kTickMs = 1000;
// The array holds no terminating zero, so each use passes the length 4 to QByteArray. The casts
// are needed because 0xCC and 0xC3 do not fit a signed char inside braces.
const char kTail[] = {char(0xCC), 0x33, char(0xC3), 0x3C};
// Attributes of the status texts and of the slot texts.
const char kStatusText[] = "0,129,1,255,255,31";
const char kSlotText[] = "0,129,1,7,255,0,31";

// The base is 255, not 256: 277 goes out as 1 and 22, 255 as 1 and 0. The low byte thus stays
// below 255, and a value must lie in 0 to 65279 for the high byte to fit.
void appendCoordinate(QByteArray& frame, int value)
{
    frame.append(char(uint8_t(value / 255)));
    frame.append(char(uint8_t(value % 255)));
}

QByteArray frameOf(uint8_t command)
{
    QByteArray frame;
    frame.append(char(0xAA));
    frame.append(char(command));
    return frame;
}

// An empty slot is painted with box and textBox, a filled one with box and filledTextBox, whose
// top left corner is also where the text starts.
struct Slot
{
    QRect box;
    QRect textBox;
    QRect filledTextBox;
};

const Slot kCaptureSlots[] = {
    {{25, 152, 17, 17}, {47, 152, 73, 15}, {47, 153, 73, 14}},
    {{25, 186, 17, 17}, {49, 187, 71, 19}, {49, 187, 71, 19}},
};
// The index here is the index in the source's list. The loops in screenFrames run to 2 and 4, so a
// table and its loop must change together.
const Slot kDisplaySlots[] = {
    {{160, 142, 55, 18}, {155, 166, 75, 18}, {155, 166, 75, 18}},
    {{240, 142, 55, 18}, {235, 166, 75, 18}, {235, 166, 75, 18}},
    {{160, 189, 55, 18}, {155, 206, 75, 18}, {155, 206, 75, 18}},
    {{240, 189, 55, 18}, {235, 206, 75, 18}, {235, 206, 75, 18}},
};

void drawSlot(QByteArray& out, const Slot& slot, const QSize* size)
{
    if (!size) {
        out += VDispPanelFrames::rect(4, slot.box);
        out += VDispPanelFrames::rect(4, slot.textBox);
        return;
    }
    out += VDispPanelFrames::rect(5, slot.box);
    out += VDispPanelFrames::rect(5, slot.filledTextBox);
    out += VDispPanelFrames::text(slot.filledTextBox.x(), slot.filledTextBox.y(), kSlotText,
                                  QStringLiteral("%1x%2").arg(size->width()).arg(size->height()));
}

void drawLoad(QByteArray& out, int percent, const QRect& textArea, const QRect& gauge)
{
    percent = qBound(0, percent, 100);
    out += VDispPanelFrames::rect(1, textArea);
    out += VDispPanelFrames::text(textArea.x(), textArea.y(), kStatusText, QStringLiteral("%1%").arg(percent));
    // The whole gauge is cleared before the bar is drawn, so a falling load leaves no old bar
    // behind. The width is rounded down: 50 percent of 75 gives 37.
    out += VDispPanelFrames::rect(1, gauge);
    out += VDispPanelFrames::rect(VDispPanelFrames::gaugeStyle(percent),
                                  QRect(gauge.x(), gauge.y(), percent * gauge.width() / 100, gauge.height()));
}

QList<QSize> programCaptureCards()
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->getMediaItemsByType(int(MediaType::CaptureCard), items);
    QList<QSize> sizes;
    for (const VMediaItemBase* item : items)
        sizes.append(QSize(item->info().width, item->info().height));
    return sizes;
}

QList<QSize> programDisplays()
{
    QList<QSize> sizes;
    for (const auto& monitor : VMonitorManager::instance()->getRealMonitors())
        sizes.append(QSize(int(monitor->getInfo().width), int(monitor->getInfo().height)));
    return sizes;
}

}  // namespace

QByteArray VDispPanelFrames::hello()
{
    return frameOf(0x00) + QByteArray(kTail, 4);
}

QByteArray VDispPanelFrames::power(bool on)
{
    QByteArray frame = frameOf(0x70);
    frame.append(char(on ? 1 : 0));
    return frame + QByteArray(kTail, 4);
}

QByteArray VDispPanelFrames::rect(int style, const QRect& area)
{
    QByteArray frame = frameOf(0x71);
    frame.append(char(style));
    const int x0 = area.x();
    const int y0 = area.y();
    // The far corner is x + width and y + height, one more than QRect::right() and bottom() give.
    // The area 15, 78, 106, 17 is sent as 15, 78, 121, 95 and again 15, 78.
    for (int value : {x0, y0, x0 + area.width(), y0 + area.height(), x0, y0})
        appendCoordinate(frame, value);
    return frame + QByteArray(kTail, 4);
}

QByteArray VDispPanelFrames::text(int x, int y, const char* attributes, const QString& text)
{
    QByteArray frame = frameOf(0x98);
    appendCoordinate(frame, x);
    appendCoordinate(frame, y);
    const QList<QByteArray> numbers = QByteArray(attributes).split(',');
    // Exactly seven attribute bytes go out whatever the string holds: kStatusText has six numbers,
    // so its seventh byte is 0, and an eighth number would be ignored.
    for (int i = 0; i < 7; ++i)
        frame.append(char(i < numbers.size() ? uint8_t(numbers.at(i).toInt()) : 0));
    frame += text.toLatin1();
    return frame + QByteArray(kTail, 4);
}

int VDispPanelFrames::gaugeStyle(int percent)
{
    if (percent < 70)
        return 2;
    return percent < 90 ? 3 : 4;
}

QString VDispPanelFrames::uptimeText(qint64 seconds)
{
    // The span is taken from the wall clock, which can be set back; a negative one then shows as
    // zero. 90061 seconds, a day and 1:01:01, gives 01:01:01.
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

CSerialPortDispPanelControl::CSerialPortDispPanelControl(const QString& port, QObject* parent)
    : CSerialPortControl(port, CentralControl, "display panel", parent), m_startTime(QDateTime::currentSecsSinceEpoch())
{
    m_sources.captureCards = programCaptureCards;
    m_sources.displays = programDisplays;
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kTickMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CSerialPortDispPanelControl::refreshPanel);
    // The greeting repeats while the port is open and the panel has not answered.
    m_handshakeTimer = new QTimer(this);
    m_handshakeTimer->setInterval(kTickMs);
    connect(m_handshakeTimer, &QTimer::timeout, this, &CSerialPortDispPanelControl::handshake);
    connect(this, &CSerialPortControl::serialPortStatus, this, &CSerialPortDispPanelControl::onStatus);
    // The base constructor has already tried to open the port, and its status signal went out
    // before the connection above existed. This direct call catches up on that status; it comes
    // last because it uses both timers.
    onStatus(status());
}

CSerialPortDispPanelControl::~CSerialPortDispPanelControl() = default;

bool CSerialPortDispPanelControl::isRefreshing() const
{
    return m_refreshTimer->isActive();
}

bool CSerialPortDispPanelControl::isGreeting() const
{
    return m_handshakeTimer->isActive();
}

void CSerialPortDispPanelControl::onStatus(int status)
{
    if (status == Open) {
        handshake();
        if (!m_answered)
            m_handshakeTimer->start();
        return;
    }
    // Nothing reaches a closed port: the greeting and the redraws rest until
    // it opens again, and the panel is greeted anew then.
    m_answered = false;
    m_handshakeTimer->stop();
    m_refreshTimer->stop();
}

void CSerialPortDispPanelControl::handshake()
{
    if (m_answered || !hasPortObject())
        return;
    writeBytes(VDispPanelFrames::hello() + VDispPanelFrames::power(true));
}

void CSerialPortDispPanelControl::readPanelData()
{
    if (!serialPort())
        return;
    const QByteArray bytes = serialPort()->readAll();
    if (bytes.isEmpty())
        return;
    qDebug().noquote() << "readByRoleDispPanel " + QString::fromLatin1(bytes.toHex());
    m_answered = true;
    m_handshakeTimer->stop();
    writeBytes(VDispPanelFrames::power(true));
    m_refreshTimer->start();
}

void CSerialPortDispPanelControl::onClosing()
{
    // The redraw timer stops first so that no redraw follows the power-off frame. The wait of up
    // to 100 ms gives the buffered frame time to leave, since reopenPort drops the port right
    // after this call.
    m_refreshTimer->stop();
    writeBytes(VDispPanelFrames::power(false));
    if (serialPort())
        serialPort()->waitForBytesWritten(100);
}

QByteArray CSerialPortDispPanelControl::screenFrames() const
{
    QByteArray out;
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() - m_startTime;
    out += VDispPanelFrames::rect(1, QRect(15, 78, 106, 17));
    out += VDispPanelFrames::text(20, 79, kStatusText, VDispPanelFrames::uptimeText(seconds));
    const VMachineLoad load = machineLoad();
    drawLoad(out, load.cpu, QRect(277, 66, 118, 14), QRect(192, 67, 75, 10));
    drawLoad(out, load.disk, QRect(277, 89, 118, 21), QRect(192, 90, 75, 10));
    const QList<QSize> cards = m_sources.captureCards ? m_sources.captureCards() : QList<QSize>();
    for (int i = 0; i < 2; ++i)
        drawSlot(out, kCaptureSlots[i], i < cards.size() ? &cards.at(i) : nullptr);
    const QList<QSize> displays = m_sources.displays ? m_sources.displays() : QList<QSize>();
    for (int i = 0; i < 4; ++i)
        drawSlot(out, kDisplaySlots[i], i < displays.size() ? &displays.at(i) : nullptr);
    return out;
}

void CSerialPortDispPanelControl::refreshPanel()
{
    writeBytes(screenFrames());
}
