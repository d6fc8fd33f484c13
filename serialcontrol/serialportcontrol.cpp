/*
 * Keeps one serial port open and moves bytes between it and the control logic of the base class.
 * Incoming data goes from readData to readCentralFrames, which has m_reader cut it into frames,
 * queues them and dispatches them one after another, or to a subclass through readPanelData.
 * Outgoing replies pass transmit, while raw frames go straight to writeBytes. m_serialPort is null
 * whenever there is no port object, and each status change goes through setStatus. Port changes
 * run through reopenPort, which closes at once and opens later by a timer.
 */
#include "serialcontrol/serialportcontrol.h"

#include "core/msgengine.h"
#include "core/msgids.h"

#include <QDebug>
#include <QMap>
#include <QStringList>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kRetryMs = 2000;
// The pause gives the event loop a turn to delete the old QSerialPort, which dropPort leaves to
// deleteLater, before openPort makes the new one.
constexpr int kReopenDelayMs = 20;

const char* kindName(int kind)
{
    return kind == CSerialPortControl::Linkage ? "linkage device" : "central control";
}

QString hexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

}  // namespace

QString CSerialPortControl::portFromSetting(const QString& text)
{
    const QString port = text.trimmed();
    if (port.isEmpty() || port.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
        port.compare(QLatin1String("com-1"), Qt::CaseInsensitive) == 0)
        return QString();
    return port;
}

CSerialPortControl::CSerialPortControl(const QString& port, int kind, QObject* parent)
    : CSerialPortControl(port, kind, kindName(kind), parent)
{
}

CSerialPortControl::CSerialPortControl(const QString& port, int kind, const char* role, QObject* parent)
    : CBaseControl(parent), m_port(portFromSetting(port)), m_kind(kind), m_role(role)
{
    // The tablet's user-mode requests go to the linkage device only.
    if (m_kind == Linkage)
        VMsgEngine::instance()->subscribe(this, MsgId::TabletUserMode);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(kRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &CSerialPortControl::retryTick);
    // During construction virtual calls stop at this class, so a subclass's onPortOpened is not
    // reached by this first open, and nobody can have connected to serialPortStatus yet; a
    // subclass has to read status() afterwards.
    openPort();
}

CSerialPortControl::~CSerialPortControl()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    if (m_serialPort) {
        // The port is a child object and is deleted only after this body, so its signals are cut
        // before close() can raise one into a half-destroyed controller.
        m_serialPort->disconnect(this);
        m_serialPort->close();
    }
}

QString CSerialPortControl::portName() const
{
    return m_serialPort ? m_port : QString();
}

bool CSerialPortControl::openPort()
{
    if (m_port.isEmpty()) {
        setStatus(NotSet);
        return false;
    }
    if (!m_serialPort)
        m_serialPort = new QSerialPort(this);
    m_serialPort->setPortName(m_port);
    // The signals are connected only after a successful open, so a failed open does not enter
    // errorOccurred and does not itself start the retry timer.
    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        qWarning().noquote() << QStringLiteral("Serial port \"%1\" of the %2 could not be opened: %3; it stays closed")
                                    .arg(m_port, QLatin1String(m_role), m_serialPort->errorString());
        delete m_serialPort;
        m_serialPort = nullptr;
        setStatus(OpenFailed);
        return false;
    }
    const bool lineSet = m_serialPort->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections) &&
                         m_serialPort->setDataBits(QSerialPort::Data8) &&
                         m_serialPort->setParity(QSerialPort::NoParity) &&
                         m_serialPort->setFlowControl(QSerialPort::NoFlowControl) &&
                         m_serialPort->setStopBits(QSerialPort::OneStop);
    if (!lineSet)
        qWarning().noquote() << QStringLiteral("Serial port \"%1\": the line settings were refused: %2")
                                    .arg(m_port, m_serialPort->errorString());
    m_reader.reset();
    connect(m_serialPort, &QSerialPort::readyRead, this, &CSerialPortControl::readData);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &CSerialPortControl::errorOccurred);
    qInfo().noquote() << QStringLiteral("Serial port \"%1\" of the %2 is open").arg(m_port, QLatin1String(m_role));
    setStatus(Open);
    onPortOpened();
    return true;
}

void CSerialPortControl::closePort()
{
    if (m_serialPort) {
        // Tells the far end that this side goes away.
        const QByteArray closing = CentralFrame::build(0, 0x11, QByteArray("\x10\x00", 2));
        if (writeBytes(closing))
            m_serialPort->waitForBytesWritten(100);
    }
    dropPort();
}

void CSerialPortControl::dropPort()
{
    m_retryTimer->stop();
    if (!m_serialPort)
        return;
    QSerialPort* port = m_serialPort;
    // The member is cleared first, so whatever close() or setStatus sets off already sees no port.
    m_serialPort = nullptr;
    port->disconnect(this);
    port->close();
    // The port may be the sender of the notification that led here.
    port->deleteLater();
    m_reader.reset();
    setStatus(NotSet);
}

void CSerialPortControl::setStatus(int status)
{
    m_status = status;
    transportChanged();
    emit serialPortStatus(status);
}

bool CSerialPortControl::transportReady() const
{
    return m_serialPort && m_serialPort->isOpen();
}

bool CSerialPortControl::reopenPort(const QString& port)
{
    const QString wanted = portFromSetting(port);
    // Each call makes older delayed opens stale. With two port changes within 20 ms the rounds
    // are, say, 1 and 2; the first timer finds 2 and does nothing, and only the second opens.
    ++m_openRound;
    if (wanted.isEmpty()) {
        onClosing();
        dropPort();
        m_port.clear();
        // dropPort sets no status when there was no port object, as after a failed open, so NotSet
        // is set here.
        if (m_status != NotSet)
            setStatus(NotSet);
        return true;
    }
    // After an error the status is OpenFailed, so the same name does not return here but is closed
    // and reopened; retryTick relies on that.
    if (wanted == m_port && m_status == Open && m_serialPort)
        return true;
    closePort();
    m_port = wanted;
    const int round = m_openRound;
    QTimer::singleShot(kReopenDelayMs, this, [this, round] {
        if (round == m_openRound)
            openPort();
    });
    return false;
}

// After a device is lost at 0 ms, the port is dropped at 2000 and openPort tries at 2020; the tick
// at about 4000 stops the timer if the status is Open and otherwise starts over.
void CSerialPortControl::retryTick()
{
    if (m_status == Open) {
        m_retryTimer->stop();
        return;
    }
    const QString port = m_port;
    reopenPort(port);
    // reopenPort stops the timer with the port; keep trying until it opens.
    m_retryTimer->start();
}

void CSerialPortControl::readData()
{
    switch (controlMode()) {
    case 0:
    case 1:
    case 3:
        readCentralFrames();
        break;
    case 2:
        readPanelData();
        break;
    default:
        if (m_serialPort)
            m_serialPort->readAll();
        break;
    }
}

void CSerialPortControl::errorOccurred(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    const char* name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    qWarning().noquote() << "CSerialPortControl::errorOccurred" << (name ? name : "?") << "on" << m_port
                         << (m_serialPort ? m_serialPort->errorString() : QString());
    // Only close() is called here: the port may be the sender of this signal, so the object stays
    // until reopenPort drops it.
    if (error == QSerialPort::ResourceError) {
        // The device went away: stop reading it and try it again every 2 s.
        if (m_serialPort && m_serialPort->isOpen())
            m_serialPort->close();
        m_retryTimer->start(kRetryMs);
    }
    setStatus(OpenFailed);
}

void CSerialPortControl::readCentralFrames()
{
    if (!m_serialPort)
        return;
    // Everything that came is taken at once: the port is read until empty.
    m_reader.feed(m_serialPort->readAll());
    // One line for what this read dropped, by reason.
    QMap<int, int> faults;
    int droppedBytes = 0;
    const QList<VCentralFrameReader::Rejected> rejected = m_reader.takeRejected();
    for (const VCentralFrameReader::Rejected& dropped : rejected) {
        ++m_framesDropped;
        ++faults[int(dropped.fault)];
        droppedBytes += int(dropped.bytes.size());
        if (dropped.fault == CentralFrame::Fault::BadChecksum)
            qDebug().noquote() << "lwc bad str222:" << hexBytes(dropped.bytes.left(13));
    }
    if (!rejected.isEmpty()) {
        QStringList reasons;
        for (auto it = faults.cbegin(); it != faults.cend(); ++it)
            reasons << (it.value() > 1 ? QStringLiteral("%1 x%2") : QStringLiteral("%1"))
                           .arg(CentralFrame::faultText(CentralFrame::Fault(it.key())))
                           .arg(it.value());
        report(QStringLiteral("Serial port \"%1\": %2 byte(s) dropped (%3)")
                   .arg(m_port)
                   .arg(droppedBytes)
                   .arg(reasons.join(QStringLiteral("; "))));
    }
    const QList<QByteArray> frames = m_reader.takeFrames();
    for (const QByteArray& frame : frames) {
        // The newest frame is shed and the waiting ones are kept. The bound also holds within one
        // read: 300 frames arriving together on an empty queue leave 256 queued and 44 shed.
        if (m_frames.size() >= kMaxPendingFrames) {
            ++m_framesShed;
            report(QStringLiteral("Serial port \"%1\": a frame was shed (%2 frames were waiting already)")
                       .arg(m_port)
                       .arg(kMaxPendingFrames));
            continue;
        }
        m_frames.append(frame);
    }
    // A frame may re-enter the event loop (opening a project); frames that
    // arrive meanwhile wait here, so they run in order.
    if (m_dispatching)
        return;
    m_dispatching = true;
    // The pointer turns null if a dispatched frame leads to this controller's destruction; after
    // that no member, not even m_dispatching, may be touched.
    QPointer<CSerialPortControl> alive(this);
    while (alive && !m_frames.isEmpty())
        dispatchFrame(m_frames.takeFirst());
    if (alive)
        m_dispatching = false;
}

bool CSerialPortControl::writeBytes(const QByteArray& bytes)
{
    if (!m_serialPort || !m_serialPort->isOpen())
        return false;
    // write() only puts the bytes into the port's buffer, so true means accepted, not sent.
    return m_serialPort->write(bytes) == bytes.size();
}

void CSerialPortControl::report(const QString& text)
{
    if (!m_reportClock.isValid())
        m_reportClock.start();
    const qint64 now = m_reportClock.elapsed();
    // m_reportSecond starts at -1000, so the first report opens a window at once. If 14 come
    // within one second, 10 are written and 4 held; the next line written ends with "(4 more like
    // it before)".
    if (now - m_reportSecond >= 1000) {
        m_reportSecond = now;
        m_reportLines = 0;
    }
    if (m_reportLines >= kReportLinesPerSecond) {
        ++m_reportsHeld;
        return;
    }
    ++m_reportLines;
    QString line = text;
    if (m_reportsHeld > 0)
        line += QStringLiteral(" (%1 more like it before)").arg(m_reportsHeld);
    m_reportsHeld = 0;
    qWarning().noquote() << line;
}

bool CSerialPortControl::transmit(const QByteArray& frame)
{
    // Without an open port nothing goes out, and nothing is logged: the
    // periodic frames would otherwise fill the log with sends that never happen.
    if (!m_serialPort || !m_serialPort->isOpen())
        return false;
    // The test comes before the write, so the backlog can pass 65536 bytes by one frame. Direct
    // calls of writeBytes have no such limit.
    if (m_serialPort->bytesToWrite() > kMaxWriteBacklog) {
        ++m_repliesShed;
        report(QStringLiteral("Serial port \"%1\": a reply was shed (%2 bytes wait to be written: the far end reads nothing)")
                   .arg(m_port)
                   .arg(m_serialPort->bytesToWrite()));
        return false;
    }
    qDebug().noquote() << "serial" << m_port << "sends" << hexBytes(frame);
    return writeBytes(frame);
}

bool CSerialPortControl::sendUserMode(int index)
{
    if (!m_serialPort || index < 0 || index > 31)
        return false;
    const uint8_t mode = uint8_t(index + 1);
    // The sixth byte is the low byte of the sum of the bytes before it: index 4 gives mode 5, and
    // 0xE9 + 0x01 + 0x11 + 0x05 = 0x100 is sent as 0x00.
    const uint8_t frame[] = {0xE9, 0x01, 0x11, mode, 0x00, uint8_t(0xE9 + 0x01 + 0x11 + mode), '\r', '\n'};
    clearTransmitBuffer();
    std::memcpy(tx(), frame, sizeof frame);
    const bool written = writeBytes(QByteArray(reinterpret_cast<const char*>(frame), sizeof frame));
    if (!written)
        qWarning().noquote() << QStringLiteral("Serial port \"%1\": the user mode %2 could not be written").arg(m_port).arg(index + 1);
    return written;
}

void CSerialPortControl::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::TabletUserMode) {
        event->accept();
        onTabletUserMode(QString::fromLocal8Bit(VMsgEngine::textOf(MsgId::TabletUserMode, event).c_str()));
        return;
    }
    CBaseControl::customEvent(event);
}

// The request has the form mode*port: "3*ttyS1" gives mode 3, which sendUserMode sends as 4. Text
// with no star or with more than one is ignored.
void CSerialPortControl::onTabletUserMode(const QString& text)
{
    // The last mode sent, shared by the whole process: the same mode is sent
    // again only when the request names a port other than this one.
    static int lastMode = -1;
    const QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2)
        return;
    const int mode = parts[0].toInt();
    if (lastMode == -1 || mode != lastMode || parts[1] != m_port) {
        sendUserMode(mode);
        lastMode = mode;
    }
}
