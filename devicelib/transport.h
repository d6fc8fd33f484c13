// The two links to the processor: a serial port and a UDP endpoint. Each
// runs its own receive thread and hands what it receives to an inbox that the
// command object's poll thread empties; neither ever waits for the command
// object's lock.
#pragma once

#include "devicelib/frame.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QThread;

namespace corvexa {

// Received bytes waiting for the parser. Serial bytes add to the receive
// buffer; a datagram replaces it.
class Inbox {
public:
    struct Chunk {
        Bytes bytes;
        bool replaces = false;
    };
    void put(const std::uint8_t* data, std::size_t n, bool replaces);
    std::deque<Chunk> take();
    void clear();

private:
    std::mutex mutex_;
    std::deque<Chunk> chunks_;
    std::size_t bytes_ = 0;
};

// Shows a transport error to the operator: logged, and in a message box when
// the host runs a widget application.
void showTransportError(const QString& call, const QString& error, int portNumber);

// Serial line settings of the device: baud rate by index 0 to 7; no parity,
// 8 data bits, 1 stop bit.
int serialBaudRate(int baudIndex);  // 0 for an index out of range
QString serialControlText(int baudIndex);
// Device path of port number n: "COM<n>" in the folder named by the
// environment variable OST_SERIAL_DIR, else /dev/COM<n> when that link
// exists, else the n-th standard serial device /dev/ttyS<n-1>.
QString serialPortPath(int portNumber);

class CSerialPort {
public:
    explicit CSerialPort(Inbox& inbox);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens and configures the port and starts its reader thread, which also
    // performs every write. False when the port cannot be opened.
    bool open(const QString& path, int portNumber, int baudIndex);
    // Signals the reader to close the port and waits until it has.
    void close();
    bool isOpen() const { return open_.load(); }
    // Hands one frame to the reader thread, which purges the port and writes it.
    void write(const Bytes& bytes);

private:
    void run(QString path, int baudIndex, std::function<void(bool)> opened);

    Inbox& inbox_;
    QThread* reader_ = nullptr;
    std::atomic<bool> open_{false};
    std::atomic<bool> shutdown_{false};
    std::mutex writeMutex_;
    Bytes pendingWrite_;
    bool writeRequested_ = false;
    int portNumber_ = 0;
};

class CSocketComm {
public:
    explicit CSocketComm(Inbox& inbox);
    ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // Binds an IPv4 datagram socket to the local address (port 1001) and
    // connects it to the device; starts the receive thread.
    bool open(const QString& deviceAddress, const QString& localAddress, const QString& port);
    void close();
    bool isOpen() const { return socket_.load() >= 0; }
    bool send(const Bytes& bytes);
    // The local port the socket is bound to (0 when closed).
    int localPort() const;

private:
    void receiveLoop(int socket);

    Inbox& inbox_;
    std::atomic<int> socket_{-1};
    std::atomic<bool> running_{false};
    std::thread receiver_;
};

// The UDP client: the port text and its endpoint.
class CSocClt {
public:
    explicit CSocClt(Inbox& inbox) : comm_(inbox) {}
    bool open(const QString& deviceAddress, const QString& localAddress, const QString& port)
    {
        port_ = port;
        return comm_.open(deviceAddress, localAddress, port);
    }
    void close() { comm_.close(); }
    bool isOpen() const { return comm_.isOpen(); }
    bool send(const Bytes& bytes) { return comm_.send(bytes); }
    const CSocketComm& endpoint() const { return comm_; }

private:
    QString port_;
    CSocketComm comm_;
};

} // namespace corvexa
