/*
 * Sends and receives small signed UDP heartbeats, with the socket work kept on a dedicated thread
 * at each end. The sender's timer calls beat(), which encodes a datagram per peer under the mutex
 * and writes them after releasing it. The receiver's readAll() drains its socket into take(),
 * which checks session, signature and sequence before it records who was heard and emits heard().
 * Callers reach the shared tables through a mutex, while sockets are made, used and deleted on
 * their own thread by way of runOn().
 */
#include "network/lanbeats.h"

#include "network/lanhandshake.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <chrono>

Q_LOGGING_CATEGORY(lcLanBeats, "ostrevane.lan.beats")

namespace {

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// With the 16-byte session id this is 8 + 16 + 8 = 32, which is also the offset of the first text.
constexpr int kHeaderSize = 8 + LanHandshake::kSessionIdSize + 8;
constexpr int kMacSize = 32;

QByteArray signature(const QByteArray& key, const QByteArray& signedPart)
{
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256);
}

void appendText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    char length[2];
    qToBigEndian(quint16(utf8.size()), length);
    out.append(length, 2);
    out.append(utf8);
}

bool readText(const QByteArray& in, int& pos, int end, QString& text)
{
    if (pos + 2 > end)
        return false;
    const int length = qFromBigEndian<quint16>(in.constData() + pos);
    pos += 2;
    if (pos + length > end)
        return false;
    text = QString::fromUtf8(in.constData() + pos, length);
    pos += length;
    return true;
}

// Runs fn on the object's thread and waits for it.
template <class Fn>
void runOn(QObject* context, Fn fn)
{
    // A blocking queued call to the current thread would wait for itself forever, so that case
    // runs directly.
    if (QThread::currentThread() == context->thread())
        fn();
    else
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

QThread* startedThread(const char* name, QObject*& context)
{
    auto* thread = new QThread;
    thread->setObjectName(QLatin1String(name));
    context = new QObject;
    context->moveToThread(thread);
    thread->start();
    return thread;
}

void endThread(QThread*& thread, QObject*& context)
{
    if (!thread)
        return;
    QObject* doomed = context;
    // Deleting the context on its own thread takes its child socket and timer with it. This has to
    // come before quit(): once the event loop has ended, the blocking call would never return.
    runOn(doomed, [doomed] { delete doomed; });
    context = nullptr;
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

}  // namespace

namespace LanBeats {

const QByteArray kMagic = QByteArrayLiteral("OSTBEAT1");

QByteArray encode(const QByteArray& sessionId, const QByteArray& sessionKey, quint64 sequence, const QString& name,
                  const QString& ip)
{
    QByteArray out = kMagic + sessionId;
    char number[8];
    qToBigEndian(sequence, number);
    out.append(number, 8);
    appendText(out, name);
    appendText(out, ip);
    // The header, two text lengths and signature take 32 + 4 + 32 = 68 bytes, so name and address
    // may share up to 444 bytes of UTF-8. Texts too long for their 16-bit length are refused here
    // as well.
    if (out.size() + kMacSize > kMaxDatagram)
        return {};
    return out + signature(sessionKey, out);
}

quint32 tick()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}

}  // namespace LanBeats

// ---- sender -------------------------------------------------------------------------

namespace {
// Turns null by itself when the application object deletes the sender as its child.
QPointer<VLanBeatSender> g_sender;
}  // namespace

VLanBeatSender* VLanBeatSender::instance()
{
    if (!g_sender)
        g_sender = new VLanBeatSender;
    return g_sender;
}

VLanBeatSender* VLanBeatSender::existing()
{
    return g_sender;
}

VLanBeatSender::VLanBeatSender() : QObject(QCoreApplication::instance()), m_mainTurn(steadyMs())
{
    QObject* context = nullptr;
    m_thread = startedThread("LanBeatSender", context);
    m_context = context;
    runOn(m_context, [this] {
        m_socket = new QUdpSocket(m_context);
        m_timer = new QTimer(m_context);
        connect(m_timer, &QTimer::timeout, m_context, [this] { beat(); });
        m_timer->start(LanBeats::kBeatMs);
    });
    // The main thread's turns, seen from its own event loop.
    auto* turns = new QTimer(this);
    connect(turns, &QTimer::timeout, this, &VLanBeatSender::noteMainTurn);
    turns->start(200);
}

VLanBeatSender::~VLanBeatSender()
{
    // No beat() can run after this, so the members it reads may go. The socket and timer were
    // deleted with the context, and their pointers only need clearing.
    endThread(m_thread, m_context);
    m_socket = nullptr;
    m_timer = nullptr;
}

void VLanBeatSender::noteMainTurn()
{
    m_mainTurn.store(steadyMs());
}

void VLanBeatSender::addPeer(const QString& key, const QHostAddress& address, quint16 port, const QByteArray& sessionId,
                             const QByteArray& sessionKey)
{
    QMutexLocker locker(&m_mutex);
    Peer& peer = m_peers[key];
    peer.address = address;
    peer.port = port;
    peer.sessionId = sessionId;
    peer.sessionKey = sessionKey;
    // The first beat then carries 1, which passes the receiver's check against the 0 of a newly
    // added session.
    peer.sequence = 0;
}

void VLanBeatSender::removePeer(const QString& key)
{
    QMutexLocker locker(&m_mutex);
    m_peers.remove(key);
}

void VLanBeatSender::setIdentity(const QString& name, const QString& ip)
{
    QMutexLocker locker(&m_mutex);
    m_name = name;
    m_ip = ip;
}

void VLanBeatSender::beat()
{
    if (steadyMs() - m_mainTurn.load() > LanBeats::kMainStallMs)
        return;
    struct Out
    {
        QByteArray datagram;
        QHostAddress address;
        quint16 port;
    };
    QList<Out> out;
    {
        QMutexLocker locker(&m_mutex);
        for (Peer& peer : m_peers) {
            // The sequence rises even when encode() returns nothing. Gaps do no harm, because the
            // receiver only asks for a higher number than the last.
            const QByteArray datagram =
                LanBeats::encode(peer.sessionId, peer.sessionKey, ++peer.sequence, m_name, m_ip);
            if (!datagram.isEmpty())
                out.append({datagram, peer.address, peer.port});
        }
    }
    for (const Out& o : out)
        m_socket->writeDatagram(o.datagram, o.address, o.port);
}

// ---- receiver -----------------------------------------------------------------------

VLanBeatReceiver::VLanBeatReceiver() = default;

VLanBeatReceiver::~VLanBeatReceiver()
{
    stop();
}

quint16 VLanBeatReceiver::start(quint16 port)
{
    if (!m_thread)
        m_thread = startedThread("LanBeatReceiver", m_worker);
    runOn(m_worker, [this, port] { openSocket(port); });
    return m_port.load();
}

void VLanBeatReceiver::stop()
{
    // Closing the socket first resets m_socket and m_port. endThread() alone would free the socket
    // through its parent and leave m_socket dangling for a later start().
    if (m_thread)
        runOn(m_worker, [this] { closeSocket(); });
    endThread(m_thread, m_worker);
}

void VLanBeatReceiver::openSocket(quint16 port)
{
    // A repeated start keeps a bound socket that already fits; port 0 accepts whichever port it
    // has.
    if (m_socket && m_socket->state() == QAbstractSocket::BoundState &&
        (port == 0 || m_socket->localPort() == port))
        return;
    closeSocket();
    m_socket = new QUdpSocket(m_worker);
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), port)) {
        qCWarning(lcLanBeats).noquote()
            << QStringLiteral("局域网心跳：无法监听UDP端口%1（%2），心跳只经链接传送").arg(port).arg(m_socket->errorString());
        closeSocket();
        return;
    }
    // A burst of beats must not be lost to a small queue while this thread reads.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 256 * 1024);
    connect(m_socket, &QUdpSocket::readyRead, m_worker, [this] { readAll(); });
    m_port.store(m_socket->localPort());
}

void VLanBeatReceiver::closeSocket()
{
    delete m_socket;
    m_socket = nullptr;
    m_port.store(0);
}

void VLanBeatReceiver::addSession(const QByteArray& sessionId, const QByteArray& sessionKey)
{
    QMutexLocker locker(&m_mutex);
    m_sessions.insert(sessionId, Session{sessionKey, 0});
}

// Entries in m_heard stay, so lastBeat() still reports the master's final beat after its session
// is gone.
void VLanBeatReceiver::removeSession(const QByteArray& sessionId)
{
    QMutexLocker locker(&m_mutex);
    m_sessions.remove(sessionId);
}

VLanBeatReceiver::Heard VLanBeatReceiver::lastBeat(const QString& ip) const
{
    QMutexLocker locker(&m_mutex);
    return m_heard.value(ip);
}

void VLanBeatReceiver::readAll()
{
    // Until the socket is empty: what arrived during the last read is read now.
    QByteArray buffer(LanBeats::kMaxDatagram + 1, Qt::Uninitialized);
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // The buffer is one byte over the limit, so a longer datagram is cut to 513 bytes and
        // counted as dropped instead of passing for one of 512.
        const qint64 size = m_socket->readDatagram(buffer.data(), buffer.size());
        if (size <= 0 || size > LanBeats::kMaxDatagram || !take(QByteArray(buffer.constData(), int(size))))
            ++m_dropped;
    }
    const quint64 dropped = m_dropped.load();
    const qint64 now = steadyMs();
    // Warnings are at least 10 seconds apart, and each covers the drops since the last one. The
    // check runs only when datagrams arrive, so a final count may wait for the next read.
    if (dropped != m_droppedLogged && now - m_lastDropLog >= 10000) {
        qCWarning(lcLanBeats).noquote()
            << QStringLiteral("局域网心跳：丢弃了%1个无效的心跳数据报").arg(dropped - m_droppedLogged);
        m_droppedLogged = dropped;
        m_lastDropLog = now;
    }
}

bool VLanBeatReceiver::take(const QByteArray& datagram)
{
    if (datagram.size() < kHeaderSize + 4 + kMacSize || !datagram.startsWith(LanBeats::kMagic))
        return false;
    const QByteArray id = datagram.mid(LanBeats::kMagic.size(), LanHandshake::kSessionIdSize);
    const int signedSize = datagram.size() - kMacSize;
    QString name;
    QString ip;
    {
        QMutexLocker locker(&m_mutex);
        auto session = m_sessions.find(id);
        if (session == m_sessions.end())
            return false;
        if (!LanHandshake::sameBytes(datagram.right(kMacSize), signature(session->key, datagram.left(signedSize))))
            return false;
        const quint64 sequence = qFromBigEndian<quint64>(datagram.constData() + LanBeats::kMagic.size() +
                                                         LanHandshake::kSessionIdSize);
        // After 7, a repeated 7 or a late 6 is dropped, while 9 is taken.
        if (sequence <= session->sequence)
            return false;
        int pos = kHeaderSize;
        // The two texts must fill the signed part exactly. A 5-byte name and a 12-byte address
        // move pos from 32 to 39 and then 53, so signedSize must be 53. The stored sequence
        // changes only after this check.
        if (!readText(datagram, pos, signedSize, name) || !readText(datagram, pos, signedSize, ip) || pos != signedSize)
            return false;
        session->sequence = sequence;
        m_heard.insert(ip, Heard{true, name, LanBeats::tick()});
    }
    // The mutex is released by now, so a slot connected directly may call lastBeat() without
    // deadlocking.
    ++m_accepted;
    emit heard(name, ip);
    return true;
}
