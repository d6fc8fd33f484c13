/*
 * Takes datagrams from a VDatagramDoor, filters them in take and queues the frames that hold;
 * processPending then hands them to dispatchFrame in slices. Replies and notices both leave
 * through transmit, which tells them apart by replyTarget. Nothing is read into the queue until
 * start has set the reader, and nothing is accepted until setAllowedPeers has filled the list. One
 * running clock, m_clock, measures peer silence and the one-second windows for drop lines and
 * notices.
 */
#include "control/networkcontrol.h"

#include "control/centralframe.h"
#include "control/controllogfile.h"
#include "network/datagramdoor.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

QString describe(const VUdpPeer& peer)
{
    return QStringLiteral("%1:%2").arg(peer.address.toString()).arg(peer.port);
}

QString hexBytes(const QByteArray& bytes)
{
    // At most 16 bytes are shown: a 20-byte datagram gives 16 hex pairs and then " ...".
    return QString::fromLatin1(bytes.left(16).toHex(' ')) + (bytes.size() > 16 ? QStringLiteral(" ...") : QString());
}

}  // namespace

CNetworkControl::CNetworkControl(quint16 port, QObject* parent) : CBaseControl(parent)
{
    // The clock must run before anything reads elapsed(), and the log must exist before the bind
    // below, whose failure is written to it.
    m_clock.start();
    m_log = std::make_unique<LogFile>(LogFile::makeLogPath(LogFile::NetworkControl));
    m_shedTimer = new QTimer(this);
    m_shedTimer->setSingleShot(true);
    m_shedTimer->setInterval(1000);
    connect(m_shedTimer, &QTimer::timeout, this, &CNetworkControl::writeShedSummary);
    m_door = new VDatagramDoor(this);
    m_door->setMaxDatagramSize(CentralFrame::kMaxLength);
    // A failed bind leaves a usable but silent object: start returns at once and transmit answers
    // false, since both ask isBound.
    if (!m_door->bind(QHostAddress(QHostAddress::AnyIPv4), port)) {
        const QString text = QStringLiteral("ERROR: UDP port %1 could not be bound: %2\n").arg(port).arg(m_door->errorString());
        m_log->write(text);
        qWarning().noquote() << "central control:" << text.trimmed();
    }
    connect(m_door, &VDatagramDoor::shed, this, [this](quint64 count) { noteShed(count, true); });
}

CNetworkControl::~CNetworkControl()
{
    // The reader's lambda holds this, so it is taken off before the members go. The summary is
    // then written directly, because a pending m_shedTimer will not fire any more.
    m_door->setReader({});
    m_door->close();
    writeShedSummary();
    if (m_started)
        m_log->write(QStringLiteral("INFO: Network Control Thread Exit \n"));
}

void CNetworkControl::start()
{
    // When the port is not bound m_started stays false, so a later call tries again and the
    // destructor writes no exit line.
    if (m_started || !isBound())
        return;
    m_started = true;
    m_door->setReader([this](const VDatagramDoor::Datagram& datagram) {
        take(datagram.data, datagram.size, VUdpPeer{datagram.sender, datagram.senderPort});
    });
    m_log->write(QStringLiteral("INFO: central control listens on UDP port %1\n").arg(boundPort()));
    // What came before the start is read on the next turn.
    QPointer<VDatagramDoor> door(m_door);
    // Queued, so start returns before the first frame is taken. The QPointer covers a door that is
    // gone by the time the call runs.
    QMetaObject::invokeMethod(
        this,
        [door] {
            if (door)
                door->readNow();
        },
        Qt::QueuedConnection);
}

bool CNetworkControl::isBound() const
{
    return m_door->isBound();
}

quint16 CNetworkControl::boundPort() const
{
    return m_door->localPort();
}

bool CNetworkControl::isWatched() const
{
    return m_door->isWatched();
}

bool CNetworkControl::isDrained() const
{
    // A frame being interpreted has already left m_pending, so this can be true while
    // dispatchFrame is still running.
    return m_pending.isEmpty() && !m_door->hasPendingDatagram();
}

QString CNetworkControl::logPath() const
{
    return m_log->path();
}

void CNetworkControl::setAllowedPeers(const QStringList& addresses)
{
    // The new list replaces the old one; an empty list therefore shuts out every sender.
    m_allowed.clear();
    for (const QString& text : addresses) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        QHostAddress address;
        if (!address.setAddress(trimmed)) {
            logLine(QStringLiteral("allowed peer \"%1\" is not an address; left out").arg(trimmed));
            continue;
        }
        m_allowed << address;
    }
    // A peer no longer allowed gets nothing more.
    QList<NoticePeer> kept;
    for (const NoticePeer& peer : qAsConst(m_noticePeers))
        if (isAllowed(peer.peer.address))
            kept << peer;
    m_noticePeers = kept;
}

bool CNetworkControl::isAllowed(const QHostAddress& address) const
{
    for (const QHostAddress& allowed : m_allowed)
        if (allowed.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void CNetworkControl::take(const QByteArray& bytes, qint64 size, const VUdpPeer& from)
{
    // The sender is tested first, then the size, then the frame itself, so a stranger's datagram
    // is never parsed.
    if (!isAllowed(from.address)) {
        dropped(bytes, from, QStringLiteral("sender not on the allowed list (CentralControlUdpPeers)"));
        return;
    }
    if (size > CentralFrame::kMaxLength) {
        dropped(bytes, from, QStringLiteral("%1 (%2 bytes)").arg(CentralFrame::faultText(CentralFrame::Fault::TooLong)).arg(size));
        return;
    }
    QByteArray frame;
    const CentralFrame::Fault fault = CentralFrame::checkDatagram(bytes, &frame);
    if (fault != CentralFrame::Fault::None) {
        dropped(bytes, from, CentralFrame::faultText(fault));
        return;
    }
    // Comes before the queue test: a frame that is shed still proves the peer is alive and renews
    // its port and time.
    heard(from);
    // With 256 frames waiting the newcomer is the one given up; those already queued keep their
    // place and order.
    if (m_pending.size() >= kMaxPending) {
        noteShed(1, false);
        return;
    }
    m_pending.append(Pending{frame, from});
    scheduleProcessing();
}

void CNetworkControl::heard(const VUdpPeer& from)
{
    // One entry per allowed address: the port of its latest frame.
    for (NoticePeer& peer : m_noticePeers) {
        if (peer.peer.address.isEqual(from.address, QHostAddress::TolerantConversion)) {
            peer.peer = from;
            peer.lastHeard = m_clock.elapsed();
            return;
        }
    }
    m_noticePeers.append(NoticePeer{from, m_clock.elapsed()});
}

QList<VUdpPeer> CNetworkControl::noticePeers() const
{
    QList<VUdpPeer> peers;
    const qint64 now = m_clock.elapsed();
    // Silent peers are only skipped here, not removed, so the next frame heard revives the entry.
    // The limit is exclusive: a peer last heard exactly 30000 ms ago is left out.
    for (const NoticePeer& peer : m_noticePeers)
        if (now - peer.lastHeard < kPeerSilenceMs && isAllowed(peer.peer.address))
            peers << peer.peer;
    return peers;
}

void CNetworkControl::scheduleProcessing()
{
    // Keeps at most one queued call outstanding. During a run none is needed, since processPending
    // schedules the remainder itself.
    if (m_processingScheduled || m_processing)
        return;
    m_processingScheduled = true;
    QMetaObject::invokeMethod(this, &CNetworkControl::processPending, Qt::QueuedConnection);
}

void CNetworkControl::processPending()
{
    m_processingScheduled = false;
    // A frame may run the event loop (opening a project): frames that come
    // meanwhile wait in the queue and follow in order.
    if (m_processing)
        return;
    m_processing = true;
    // dispatchFrame may end with this object destroyed; after each frame self is tested before a
    // member is touched again.
    QPointer<CNetworkControl> self(this);
    // With 70 frames waiting, three turns take 32, 32 and 6.
    for (int n = 0; n < kFramesPerTurn && !m_pending.isEmpty(); ++n) {
        // Copied and removed before the dispatch, because take may append to m_pending while the
        // frame runs an event loop.
        const Pending next = m_pending.takeFirst();
        // Opens the allowance of one reply for this frame, which transmit counts.
        m_repliesToFrame = 0;
        dispatchFrame(next.frame, QVariant::fromValue(next.from));
        if (!self)
            return;
    }
    // Must be cleared before scheduleProcessing, which returns without doing anything while it is
    // set.
    m_processing = false;
    // The rest on the next turn, so the event loop (and the socket) go on meanwhile.
    if (!m_pending.isEmpty())
        scheduleProcessing();
}

void CNetworkControl::dropped(const QByteArray& datagram, const VUdpPeer& from, const QString& why)
{
    // A flood cannot fill the disk: at most kDropLinesPerSecond lines a
    // second; the drops beyond them are counted into the next line.
    const qint64 now = m_clock.elapsed();
    // The window opens with the first drop at least 1000 ms after the last opening; the start
    // value of -1000 makes the very first drop open one. Of 25 drops in one window, 10 are written
    // and 15 counted, and the next line written ends with "(15 more dropped before it)".
    if (now - m_dropSecond >= 1000) {
        m_dropSecond = now;
        m_dropLines = 0;
    }
    if (m_dropLines >= kDropLinesPerSecond) {
        ++m_unloggedDrops;
        return;
    }
    ++m_dropLines;
    QString text = QStringLiteral("WARN: datagram of %1 bytes from %2 dropped: %3 [%4]")
                       .arg(datagram.size())
                       .arg(describe(from), why, hexBytes(datagram));
    if (m_unloggedDrops > 0)
        text += QStringLiteral(" (%1 more dropped before it)").arg(m_unloggedDrops);
    m_unloggedDrops = 0;
    m_log->write(text + QLatin1Char('\n'));
    qWarning().noquote() << "central control:" << text;
}

void CNetworkControl::noteShed(quint64 count, bool kernel)
{
    (kernel ? m_shedBySystem : m_shedByQueue) += count;
    m_shedTotal += count;
    // An active timer is not restarted, so steady shedding cannot keep pushing the summary back.
    if (!m_shedTimer->isActive())
        m_shedTimer->start();
}

void CNetworkControl::writeShedSummary()
{
    if (m_shedBySystem == 0 && m_shedByQueue == 0)
        return;
    const QString text = QStringLiteral("WARN: %1 frame(s) shed: %2 dropped by the system (its receive queue was full), "
                                        "%3 not taken (%4 frames were waiting already)")
                             .arg(m_shedBySystem + m_shedByQueue)
                             .arg(m_shedBySystem)
                             .arg(m_shedByQueue)
                             .arg(kMaxPending);
    // Only the two partial counts are cleared, so each shed frame appears in one summary;
    // m_shedTotal keeps the sum for framesShed.
    m_shedBySystem = 0;
    m_shedByQueue = 0;
    m_log->write(text + QLatin1Char('\n'));
    qWarning().noquote() << "central control:" << text;
}

bool CNetworkControl::transmit(const QByteArray& frame)
{
    if (!isBound())
        return false;
    const QVariant target = replyTarget();
    // A VUdpPeer target marks a reply; it is the type processPending wraps for dispatchFrame.
    if (target.canConvert<VUdpPeer>()) {
        // A frame is answered once: nothing it asks for sends more than one frame back.
        if (m_repliesToFrame > 0) {
            logLine(QStringLiteral("a second reply to one frame was not sent"));
            return false;
        }
        // Counted before the send, so a failed write also uses up the frame's one reply.
        ++m_repliesToFrame;
        const VUdpPeer peer = target.value<VUdpPeer>();
        return m_door->writeDatagram(frame, peer.address, peer.port) == frame.size();
    }
    // Not a reply (the ready notice): the allowed peers heard lately, within
    // the notices a second allows.
    const QList<VUdpPeer> peers = noticePeers();
    const qint64 now = m_clock.elapsed();
    if (now - m_noticeSecond >= 1000) {
        m_noticeSecond = now;
        m_noticesInSecond = 0;
    }
    // With no peer to notify the result is false. Otherwise it is true only when each peer got the
    // whole frame.
    bool all = !peers.isEmpty();
    for (const VUdpPeer& peer : peers) {
        // The limit can fall in the middle of the list: with 20 peers, the third notice in a
        // window reaches 10 of them and returns false.
        if (m_noticesInSecond >= kMaxNoticesPerSecond)
            return false;
        ++m_noticesInSecond;
        ++m_noticesSent;
        // The write stands left of &&, so a failure for one peer does not keep the frame from the
        // next.
        all = m_door->writeDatagram(frame, peer.address, peer.port) == frame.size() && all;
    }
    return all;
}

void CNetworkControl::logLine(const QString& text)
{
    m_log->write(QStringLiteral("INFO: %1\n").arg(text));
    CBaseControl::logLine(text);
}

bool CNetworkControl::openProject(int n)
{
    // Written before the project is opened, so the command is on record whatever comes of it.
    m_log->write(QStringLiteral("SendStartProjectCmd start project : "), QStringLiteral("%1\n").arg(n));
    return CBaseControl::openProject(n);
}

bool CNetworkControl::switchPrePlanGroup(int)
{
    return true;
}

bool CNetworkControl::sendStatus()
{
    return true;
}

bool CNetworkControl::sendStatusEx()
{
    return true;
}
