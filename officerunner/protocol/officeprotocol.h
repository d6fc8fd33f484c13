#pragma once
// The conversation between the main program's office server and a runner
// (dovrelan) over one local socket.
//
// Frame: the standard Base64 text (with '=' padding) of one QDataStream blob,
// followed by the two bytes "<<". Base64 never holds '<', so "<<" only ends
// frames. A heartbeat is "<<" alone (an empty frame); only the server sends
// heartbeats.
//
// Blob: QDataStream version Qt_5_12 (18), big-endian; qint32 as 4 bytes,
// QString as a quint32 byte count and UTF-16BE (0xFFFFFFFF = null string).
//
// Server -> runner, `OfficeMessage`: qint32 type, QString key, then the payload
// of the type (Open: qint32 kind, QString path, QString argument; GotoPage:
// qint32 page).
// Runner -> server, `OfficeReply`: QString key, qint32 code, QString reason.
//
// Hand-shake: the server starts the runner with the arguments server name, log
// folder and a one-time token (`OfficeRunnerArguments`). The runner's first
// frame on the connection is its `OfficeHello`: QString token, qint64 its pid.
// The server hands the connection to a request only when the token is the one
// it gave that start; anything else is disconnected.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

class QDataStream;

namespace OfficeProtocol {

// The frame end and the heartbeat.
inline constexpr char FrameEnd[] = "<<";
inline constexpr int FrameEndSize = 2;

// The receive buffer of either side holds at most this many bytes of
// incomplete frames; a peer sending more without a frame end is broken.
inline constexpr int MaxBufferBytes = 4 * 1024 * 1024;
// No string of a blob may claim more bytes than this (paths, keys, reasons).
inline constexpr quint32 MaxStringBytes = 256 * 1024;

// Time-outs and periods of the conversation.
inline constexpr int ConnectWaitMs = 3000;     // server: a started runner connects (and says hello)
inline constexpr int HeartbeatPeriodMs = 10000; // server: "<<" on every runner connection
inline constexpr int AnswerTimeoutMs = 60000;   // server: from Open to the reply
inline constexpr int WatchdogMs = 30000;        // runner: no heartbeat that began a read
inline constexpr int FinalStepMs = 5000;        // runner: last work-thread step at exit

// The stream settings of every blob, set explicitly.
void prepareStream(QDataStream& stream);

// Bounded string read: the count must be even, within MaxStringBytes and within
// the bytes left; otherwise the stream's status becomes ReadCorruptData (or
// ReadPastEnd) and the string is null.
QString readString(QDataStream& stream);
void writeString(QDataStream& stream, const QString& text);

} // namespace OfficeProtocol

enum class OfficeMessageType : qint32 {
    None = 0, // an empty or broken frame; ignored
    Open = 1,
    Previous = 2,
    Next = 3,
    GotoPage = 4,
    Close = 5,
    Shown = 6,
    Hidden = 7,
};

enum class OfficeDocumentKind : qint32 {
    Word = 0,               // pages "1.png"... and "done.txt" in the folder of the argument
    Excel = 1,              // the sheet cache file named by the argument
    PowerPointImages = 2,   // argument: folder,width,height
    PowerPointShow = 3,     // argument: id,width,height; one runner per document
    PowerPointSharedShow = 4, // argument: id,width,height; the shared capture runner, key = id
};

// A message of the server to a runner.
struct OfficeMessage
{
    qint32 type = 0;
    QString key;
    // Open
    qint32 kind = 0;
    QString path;
    QString argument;
    // GotoPage, 1-based
    qint32 page = 0;

    // The blob: type, key and the payload of the type.
    QByteArray encode() const;
    // A blob that is not a whole message of a known type (truncated, oversized
    // string, unknown type) gives nullopt; the runner ignores such frames.
    static std::optional<OfficeMessage> decode(const QByteArray& blob);

    static OfficeMessage open(OfficeDocumentKind kind, const QString& path, const QString& argument,
                              const QString& key = QString());
    static OfficeMessage simple(OfficeMessageType type, const QString& key = QString());
    static OfficeMessage gotoPage(int page, const QString& key = QString());
};

// A reply of a runner: one per Open.
struct OfficeReply
{
    QString key;
    qint32 code = 0; // 0 success, 1 failure
    QString reason;

    bool success() const { return code == 0; }

    QByteArray encode() const;
    // A blob that is not a whole reply gives nullopt: a broken frame is never
    // taken for a success.
    static std::optional<OfficeReply> decode(const QByteArray& blob);
};

// The runner's first frame on a new connection.
struct OfficeHello
{
    QString token;
    qint64 pid = 0;

    QByteArray encode() const;
    static std::optional<OfficeHello> decode(const QByteArray& blob);
};

// The runner's command line (argument vector, never a shell).
struct OfficeRunnerArguments
{
    QString serverName;
    QString logFolder;
    QString token;

    QStringList toList() const { return {serverName, logFolder, token}; }
    // From the arguments after the program name; nullopt unless all three are
    // there and none is empty.
    static std::optional<OfficeRunnerArguments> fromList(const QStringList& arguments);
};

namespace OfficeProtocol {

// The frame of a blob: Base64 text and "<<".
QByteArray frame(const QByteArray& blob);
inline QByteArray heartbeat() { return QByteArray(FrameEnd, FrameEndSize); }
// The blob of a frame's text (without "<<"): strict Base64; nullopt on any
// character outside the alphabet or bad padding.
std::optional<QByteArray> decodeFrameText(const QByteArray& text);

} // namespace OfficeProtocol

// Incremental reader of one connection: reads are appended, frames taken one
// by one. Holds at most MaxBufferBytes; more without a frame end drops the
// buffer and marks the reader overflowed (the connection is broken).
class OfficeFrameReader
{
public:
    explicit OfficeFrameReader(int capacity = OfficeProtocol::MaxBufferBytes) : m_capacity(capacity) {}

    // False when the buffer would exceed the capacity; the buffer is then
    // emptied and overflowed() stays true.
    bool append(const QByteArray& bytes);
    bool overflowed() const { return m_overflowed; }

    // The runner's heartbeat rule: when the buffer begins with "<<", drops it
    // and returns true.
    bool takeLeadingHeartbeat();
    // The text before the next "<<" (removed with its "<<"); nullopt when no
    // whole frame is buffered. An empty text is a heartbeat.
    std::optional<QByteArray> takeFrameText();
    // Every whole frame's text, in order.
    QList<QByteArray> takeAllFrameTexts();

    int bufferedBytes() const { return m_buffer.size(); }
    // A connection identified with a small buffer goes on with a larger one.
    void setCapacity(int capacity) { m_capacity = capacity; }
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
    int m_capacity;
    bool m_overflowed = false;
};
