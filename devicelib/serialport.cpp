/*
 * Runs a serial port on a thread of its own, so that callers never touch the port object. Opening
 * starts the thread and waits for its verdict; from then on the thread alternates between passing
 * received bytes to the inbox and sending the frame left for it in a one-frame slot. That slot is
 * guarded by a mutex, and a shutdown flag ends the loop. The helpers at the top turn a baud index
 * and a port number into a rate, a settings text and a device path.
 */
#include "devicelib/transport.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <QtGlobal>

#include <future>

namespace corvexa {

int serialBaudRate(int baudIndex)
{
    // Index 3 gives 9600; an index outside the table gives 0, which open() takes as a refusal.
    static const int rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return baudIndex >= 0 && baudIndex < 8 ? rates[baudIndex] : 0;
}

QString serialControlText(int baudIndex)
{
    return QString::asprintf("baud=%d parity=%c data=%d stop=%d", serialBaudRate(baudIndex), 'N', 8, 1);
}

QString serialPortPath(int portNumber)
{
    // With no folder set, port 3 becomes /dev/COM3 if that exists, otherwise /dev/ttyS2, since
    // ttyS numbers start at 0.
    const QString name = QStringLiteral("COM%1").arg(portNumber);
    const QByteArray folder = qgetenv("OST_SERIAL_DIR");
    if (!folder.isEmpty()) return QDir(QString::fromLocal8Bit(folder)).filePath(name);
    const QString link = QStringLiteral("/dev/") + name;
    if (QFileInfo::exists(link)) return link;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

CSerialPort::CSerialPort(Inbox& inbox) : inbox_(inbox) {}

CSerialPort::~CSerialPort() { close(); }

bool CSerialPort::open(const QString& path, int portNumber, int baudIndex)
{
    close();
    if (serialBaudRate(baudIndex) == 0) {
        qWarning("corvexa: serial baud index %d is not one of 0 to 7; port %d not opened", baudIndex, portNumber);
        return false;
    }
    portNumber_ = portNumber;
    // close() leaves this flag true, so it must be reset before the thread starts or the loop
    // would end at once.
    shutdown_ = false;
    {
        std::lock_guard lock(writeMutex_);
        pendingWrite_.clear();
        writeRequested_ = false;
    }
    // The promise is shared because std::function needs a copyable callable and a promise can only
    // be moved.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> opened = result->get_future();
    reader_ = QThread::create([this, path, baudIndex, result] {
        run(path, baudIndex, [result](bool ok) { result->set_value(ok); });
    });
    reader_->start();
    // Blocks until run() reports, which it does once on either path, before its loop begins.
    const bool ok = opened.get();
    if (!ok) {
        reader_->wait();
        delete reader_;
        reader_ = nullptr;
    }
    return ok;
}

void CSerialPort::close()
{
    // The pointer stays set when the loop ends by itself after a read error, so the finished
    // thread is still joined and deleted here.
    if (!reader_) return;
    shutdown_ = true;
    reader_->wait();
    delete reader_;
    reader_ = nullptr;
}

void CSerialPort::write(const Bytes& bytes)
{
    std::lock_guard lock(writeMutex_);
    // There is one slot, not a queue: a second call before the thread picks up the first replaces
    // it. Longer input is cut to MaxTransferBytes.
    pendingWrite_ = bytes.size() > MaxTransferBytes ? Bytes(bytes.begin(), bytes.begin() + MaxTransferBytes) : bytes;
    writeRequested_ = true;
}

void CSerialPort::run(QString path, int baudIndex, std::function<void(bool)> opened)
{
    // Created here so that the port belongs to the thread that uses it.
    QSerialPort port;
    port.setPortName(path);
    if (!port.open(QIODevice::ReadWrite)) {
        qWarning("corvexa: serial port %s cannot be opened: %s", qUtf8Printable(path),
                 qUtf8Printable(port.errorString()));
        opened(false);
        return;
    }
    // Line settings; the first that fails is shown and the rest are skipped,
    // the port stays open.
    const struct {
        const char* call;
        std::function<bool()> apply;
    } settings[] = {
        {"setBaudRate()", [&] { return port.setBaudRate(serialBaudRate(baudIndex)); }},
        {"setDataBits()", [&] { return port.setDataBits(QSerialPort::Data8); }},
        {"setParity()", [&] { return port.setParity(QSerialPort::NoParity); }},
        {"setStopBits()", [&] { return port.setStopBits(QSerialPort::OneStop); }},
        {"setFlowControl()", [&] { return port.setFlowControl(QSerialPort::NoFlowControl); }},
    };
    bool configured = true;
    for (const auto& s : settings) {
        if (!s.apply()) {
            showTransportError(QString::fromLatin1(s.call), port.errorString(), portNumber_);
            configured = false;
            break;
        }
    }
    // Lines without modem control (a pty, some adapters) have no RTS to raise.
    if (configured && !port.setRequestToSend(true))
        qInfo("corvexa: serial port %d: RTS not set: %s", portNumber_, qUtf8Printable(port.errorString()));
    port.clear(QSerialPort::AllDirections);
    port.clearError();
    // Set before reporting, so the port already counts as open when open() returns.
    open_ = true;
    opened(true);

    while (!shutdown_) {
        // The 5 ms limit also bounds how long a waiting frame or a shutdown request goes unnoticed
        // on a quiet line.
        if (port.waitForReadyRead(5) || port.bytesAvailable() > 0) {
            const QByteArray data = port.readAll();
            if (!data.isEmpty())
                inbox_.put(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()), false);
        } else if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError) {
            // The device went away (unplugged, the other end closed): the
            // port is closed here and the link's supervision notices the silence.
            showTransportError(QStringLiteral("read()"), port.errorString(), portNumber_);
            break;
        }
        port.clearError();

        Bytes frame;
        bool doWrite = false;
        {
            std::lock_guard lock(writeMutex_);
            if (writeRequested_) {
                // Taken by swap under the lock and sent after its release, so write() never waits
                // for the device.
                frame.swap(pendingWrite_);
                writeRequested_ = false;
                doWrite = true;
            }
        }
        if (doWrite) {
            // Each frame starts on a clean line: unread input goes with the purge.
            port.clear(QSerialPort::AllDirections);
            const qint64 written = port.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
            if (written != qint64(frame.size()) || (port.bytesToWrite() > 0 && !port.waitForBytesWritten(1000)))
                showTransportError(QStringLiteral("write()"), port.errorString(), portNumber_);
            port.clearError();
        }
    }
    port.close();
    open_ = false;
}

} // namespace corvexa
