#pragma once
// What both ends of the media file transfer share: the package and file-item
// records with their encodings, the command codes, and the framing on the
// command connection.
//
// The master (sending end) writes each package as the Base64 text of its
// encoding followed by one line feed; the backup (receiving end) writes the
// raw encoding, whose header carries the payload's byte count. Both ends read
// their connection as a stream and take off whole packages only, so a package
// split over several reads or several packages in one read are handled alike.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

enum emTransferCommand {
    OSTREVANE_QUERY_MEDIAFILES = 90,
    OSTREVANE_REQUEST_FILETRANSFER_START = 91,
    OSTREVANE_REQUEST_FILETRANSFER_CANCLE = 92,
    OSTREVANE_RESPONE_FILETRANSFER_START = 93,
    OSTREVANE_RESPONE_FILETRANSFER_CANCLE = 94,
    OSTREVANE_TRANSFER_PROGRESS = 95,
    OSTREVANE_TRANSFER_FINISHED = 96,
    OSTREVANE_REQUEST_SOCKETERROR = 97,
    OSTREVANE_RESPONSE_SOCKETERROR = 98,
};

// The default ports of the transfer on the receiving machine.
constexpr int kTransferCommandPort = 8888;
constexpr int kTransferDataPort = 8848;
// The operation-log module of the transfer (the master/backup link's).
constexpr int kTransferLogModule = 512;

struct st_TransferPackageStru
{
    qint32 command = 0;
    qint32 status = 0;
    qint32 sequence = 0;
    qint64 length = 0;
    QByteArray payload;
};

struct st_TransferFileStru
{
    QString resourceId;
    QString sourcePath;
    QString targetPath;
    qint64 size = 0;
};

namespace TransferWire {
// The fixed header of an encoded package: command, status, sequence, length
// and the payload's byte count.
constexpr int kHeaderSize = 24;
// The largest payload either end takes; a peer announcing more is cut off.
constexpr qint64 kMaxPayload = 64 * 1024 * 1024;
// The longest Base64 line the receiving end buffers.
constexpr qint64 kMaxLine = (kMaxPayload + kHeaderSize) * 4 / 3 + 8;

QByteArray encodePackage(const st_TransferPackageStru& package);
// Reads one package from the start of bytes; false when they do not hold one
// whole package.
bool decodePackage(const QByteArray& bytes, st_TransferPackageStru& package);

QByteArray encodeFileItem(const st_TransferFileStru& item);
bool decodeFileItem(const QByteArray& bytes, st_TransferFileStru& item);
QByteArray encodeFileList(const QList<st_TransferFileStru>& items);
// A list that does not read cleanly gives false and an empty list.
bool decodeFileList(const QByteArray& bytes, QList<st_TransferFileStru>& items);

// Sending end to receiving end: Base64 text and a line feed.
QByteArray frameForReceiver(const st_TransferPackageStru& package);
// Receiving end to sending end: the raw encoding (length set to the payload's).
QByteArray frameForSender(st_TransferPackageStru package);

// Takes whole packages off the front of a stream buffer.
class Reader
{
public:
    enum Framing { Lines, Raw };
    enum Result { Package, NeedMore, Broken };
    explicit Reader(Framing framing) : m_framing(framing) {}
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // Package: one package was taken off; NeedMore: the buffer holds no
    // whole package yet; Broken: the stream cannot be read any further (an
    // oversized or undecodable package) and the buffer was emptied.
    Result next(st_TransferPackageStru& package);
    void clear() { m_buffer.clear(); }
    int buffered() const { return m_buffer.size(); }

private:
    Framing m_framing;
    QByteArray m_buffer;
};
}  // namespace TransferWire

// The common base of both ends of the transfer. The receiving end uses the
// servers, its command socket and the send and progress timers (its saving
// task reads the data connection itself); the sending end its command socket
// only.
class VTcpSocketBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool start() = 0;
    virtual bool stop() = 0;

protected:
    std::shared_ptr<QTcpServer> m_commandServer;
    std::shared_ptr<QTcpServer> m_dataServer;
    QTcpSocket* m_commandSocket = nullptr;
    std::shared_ptr<QTimer> m_sendTimer;
    std::shared_ptr<QTimer> m_progressTimer;
};
