/*
 * Runs the end of the link that masters connect to. A new connection passes the address limits and
 * then a handshake over the shared secret, and only then is its socket given to the remote object
 * host. Calls on the published object come back as signals into recvCommand, recvRequest and
 * onHeatBeat, which also mark a master as connected. Beats from the link and from the separate
 * receiver refresh m_peers, and a timer clears the connected state once that list runs empty.
 * After suspend the listener and host remain for resume, while stop takes them down and needs a
 * new start.
 */
#include "network/lanserver.h"

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/datapack.h"
#include "core/doorserver.h"
#include "core/invoker.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/outsidetext.h"
#include "core/refusaltally.h"
#include "core/safeobject.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/projectmanager.h"
#include "network/lanbeats.h"
#include "network/lancommandnames.h"
#include "network/lanhandshake.h"
#include "network/lanremotesource.h"
#include "network/transfermanager.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRemoteObjectHost>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLanServer, "ostrevane.lan.server")

namespace {

const QString kTypeName = QStringLiteral("Ostrevane");
// The host serves only the connections handed to it after their handshake;
// this address names it and opens nothing.
const QUrl kAuthenticatedOnly(QStringLiteral("ostrevane-link:authenticated"));

// Link messages go both to the program's log and to the logging category; logRefusal does the same
// at error and warning level.
void logLink(const QString& text)
{
    VLogMsgManage::instance()->logInfo(kLanLogModule, text);
    qCInfo(lcLanServer).noquote() << text;
}

void logRefusal(const QString& text)
{
    VLogMsgManage::instance()->logError(kLanLogModule, text);
    qCWarning(lcLanServer).noquote() << text;
}

// What a master may run here while no project is open.
bool acceptedWithoutProject(int id)
{
    static const QList<int> ids = {101, 105, 107, 106, 102, 4, 5, 12, 51, 52};
    return ids.contains(id);
}

// True only if the check holds for each object found, stopping at the first that fails. A guid
// with no object here counts as passed, since there is nothing to wait for. With A loaded, B
// missing and C not loaded the steps give true, true, false. An empty list gives false.
template <class T, class Check>
bool walkAll(const QStringList& guids, Check check)
{
    bool answer = false;
    for (const QString& guid : guids) {
        auto* object = VSafeObjectRegistry::instance().findAs<T>(guid);
        answer = object ? check(object) : true;
        if (!answer)
            break;
    }
    return answer;
}

bool evaluate(int kind, const QStringList& guids)
{
    switch (kind) {
    case RemoteQuery_ProgramsLoaded:
        return walkAll<VProgramItem>(guids, [](VProgramItem* p) { return p->isEngineLoaded(); });
    case RemoteQuery_ProgramsSeeked:
        return walkAll<VProgramItem>(guids, [](VProgramItem* p) { return p->isSeekComplete(); });
    // Answers true as soon as one program that exists here has no playing item. Missing programs
    // are skipped rather than counted as passed, so a list of nothing but missing ones gives
    // false.
    case RemoteQuery_ProgramNotPlaying:
        for (const QString& guid : guids) {
            auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(guid);
            if (!program)
                continue;
            bool playing = false;
            for (VProgramFileItemBase* item : program->fileItems(-1))
                playing = playing || item->state() == pellumar::kStatusPlaying;
            if (!playing)
                return true;
        }
        return false;
    case RemoteQuery_FilesLoaded:
        return walkAll<VProgramFileItemBase>(guids, [](VProgramFileItemBase* f) { return f->isLoaded(); });
    case RemoteQuery_FilesSeeked:
        return walkAll<VProgramFileItemBase>(guids, [](VProgramFileItemBase* f) { return f->seekFailed(); });
    case RemoteQuery_CanSwitch:
        return VFileSwitchDetector::instance()->canSwitch();
    case RemoteQuery_ProjectIsLoadCompled:
        return VProjectManager::instance()->isProjectOpen();
    default:
        return false;
    }
}

}  // namespace

QByteArray lanLinkSecret()
{
    return VConfiger::instance()->getString(QStringLiteral("LanLinkSecret")).toUtf8();
}

// ---- source -----------------------------------------------------------------------

OstrevaneRemoteSource::OstrevaneRemoteSource(QObject* parent) : OstrevaneSource(parent), m_requestInfo(0, QString()) {}

// The change signal is emitted even when the new value equals the old one.
void OstrevaneRemoteSource::setRequestInfo(VREQUESTINFO requestInfo)
{
    m_requestInfo = requestInfo;
    emit requestInfoChanged(requestInfo);
}

// The reply is emitted before the command is handed on, so it tells the master that the command
// arrived, not that it was carried out.
void OstrevaneRemoteSource::recvCommand(int id, QString text)
{
    qCDebug(lcLanServer) << "OstrevaneRemoteSource::recvCommand";
    emit replyCommand(id);
    emit sendRecvCommand(id, text);
}

// No answer is given here: the server works it out and emits it through this object's sendRequest
// signal.
void OstrevaneRemoteSource::recvRequest(int kind, QVariant arg)
{
    qCDebug(lcLanServer) << "OstrevaneRemoteSource::recvRequest";
    emit sendRecvRequest(kind, arg);
}

void OstrevaneRemoteSource::onHeatBeat(QStringList list)
{
    emit heatBeat(list);
}

// ---- server -----------------------------------------------------------------------

VLanServer::VLanServer(QObject* parent) : VLanNewWorkBase(parent), m_beats(new VLanBeatReceiver), m_monitor(new QTimer(this))
{
    m_refusals = new VRefusalTally(
        kLanLogModule,
        [](int count, const QString& from) {
            return QStringLiteral("局域网链接：拒绝了%1个连接（验证失败或失败次数过多），来自%2").arg(count).arg(from);
        },
        this);
    // The stored masters may come back as a list or as one text. A list is joined first, so that a
    // single split on commas handles both forms.
    const QVariant known = readRegistryValue(QStringLiteral("LanKnownMasters"), QString());
    const QString knownText = known.type() == QVariant::StringList ? known.toStringList().join(QLatin1Char(','))
                                                                   : known.toString();
    // Entries that do not parse as an address are dropped and the count is capped. The rest are
    // stored as address keys, the form that later lookups compare.
    for (const QString& text : knownText.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (QHostAddress address(text); !address.isNull() && m_knownMasters.size() < kMaxKnownMasters)
            m_knownMasters << VDoorServer::addressKey(address);
    m_beats->setParent(this);
    // The timer is only set up here; markConnected starts it when a master is first heard.
    m_monitor->setInterval(1000);
    connect(m_monitor, &QTimer::timeout, this, &VLanServer::onMonitorState);
    // A beat taken on its own thread keeps the master's record here too.
    connect(m_beats, &VLanBeatReceiver::heard, this, [this](const QString& name, const QString& ip) {
        // While the object is withdrawn, beats are ignored. Otherwise a suspended server would
        // report a connected master again.
        if (!m_remotingEnabled)
            return;
        markConnected();
        notePeer(name, ip, currentTick());
    });
}

VLanServer::~VLanServer()
{
    stop();
}

// Peer records and the beat receiver are compared in checkPeers, so both must take their ticks
// from this one clock.
quint32 VLanServer::currentTick()
{
    return LanBeats::tick();
}

// Can be called again after stop or a failed attempt: the listener, beat port and host that
// already exist are kept and only what is missing is made. Without a secret it returns before a
// port is opened.
bool VLanServer::start(const QString& ip, int port)
{
    m_secret = lanLinkSecret();
    if (m_secret.isEmpty()) {
        logRefusal(QStringLiteral("局域网链接服务未启动：没有设置连接密钥（LanLinkSecret），主端无法连接本机"));
        return false;
    }
    if (!m_listener) {
        // Connections past the door's limits are refused before their handshake.
        m_listener = new VDoorServer(QStringLiteral("局域网链接端口"), kLanLogModule, {kDoorPerAddress, kDoorTotal}, this);
        m_listener->setPreferred([this](const QHostAddress& address) { return isKnownMaster(address); });
        connect(m_listener, &QTcpServer::newConnection, this, &VLanServer::onNewConnection);
    }
    if (!m_listener->isListening()) {
        // An empty ip, which is what the network manager passes, listens on all IPv4 interfaces.
        const QHostAddress address = ip.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(ip);
        if (!m_listener->listen(address, quint16(port))) {
            logRefusal(QStringLiteral("局域网链接服务未启动：无法监听端口%1（%2）").arg(port).arg(m_listener->errorString()));
            return false;
        }
    }
    // The heart beats come to the same port number over UDP; where that is
    // taken, to another one the masters are told in the handshake.
    if (m_beats->port() == 0 && m_beats->start(m_listener->serverPort()) == 0 && m_beats->start(0) == 0)
        logRefusal(QStringLiteral("局域网链接：心跳端口无法打开，心跳只经链接传送"));
    if (!m_host) {
        m_host = new QRemoteObjectHost;
        m_host->setHostUrl(kAuthenticatedOnly, QRemoteObjectHost::AllowExternalRegistration);
        connect(m_host, &QRemoteObjectHost::remoteObjectAdded, this, &VLanServer::remoteObjectAdded);
        connect(m_host, &QRemoteObjectHost::error, this, &VLanServer::error);
    }
    m_remotingEnabled = enableRemoting();
    if (m_remotingEnabled)
        logLink(QStringLiteral("局域网链接服务已启动，端口%1").arg(m_listener->serverPort()));
    else
        logRefusal(QStringLiteral("局域网链接服务未启动：远程对象无法发布"));
    // The receiving end of the media transfer from the master.
    VTransferManager::instance()->startServer(
        QHostAddress(QHostAddress::Any), kTransferCommandPort,
        [] { logLink(QStringLiteral("创建文件传输Server成功")); },
        [](int) { logLink(QStringLiteral("创建文件传输Server失败")); });
    // The media transfer's outcome is only logged, so the result tells solely whether the remote
    // object was published.
    return m_remotingEnabled;
}

// The source is made and wired only when there is none, so a repeated start does not connect its
// signals twice and run each command twice.
bool VLanServer::enableRemoting()
{
    if (!m_host)
        return false;
    if (!m_source) {
        m_source = new OstrevaneRemoteSource;
        connect(m_source, &OstrevaneRemoteSource::sendRecvCommand, this, &VLanServer::recvCommand);
        connect(m_source, &OstrevaneRemoteSource::sendRecvRequest, this, &VLanServer::recvRequest);
        connect(m_source, &OstrevaneRemoteSource::heatBeat, this, &VLanServer::onHeatBeat);
    }
    return m_host->enableRemoting(m_source, kTypeName);
}

// The order matters: no new connections first, then the links are cut, then the object and its
// host go, and the sockets are deleted last because the host may still write to them. Failure
// records and known masters are kept for the next start.
void VLanServer::stop()
{
    m_monitor->stop();
    if (m_listener)
        m_listener->close();
    // Aborting a connected socket runs its disconnected handler, which ends its beat session but
    // leaves m_linked untouched, so the loop over that list stays valid.
    for (const QPointer<QTcpSocket>& socket : m_linked)
        if (socket)
            socket->abort();
    if (m_host) {
        if (m_source)
            m_host->disableRemoting(m_source);
        delete m_source;
        m_source = nullptr;
        delete m_host;
        m_host = nullptr;
    }
    const QList<QPointer<QTcpSocket>> linked = m_linked;
    m_linked.clear();
    for (const QPointer<QTcpSocket>& socket : linked)
        delete socket.data();
    // Sessions whose sockets closed were removed by the disconnected handler; this clears those
    // that remain.
    for (const QByteArray& session : qAsConst(m_sessions))
        m_beats->removeSession(session);
    m_sessions.clear();
    m_beats->stop();
    m_remotingEnabled = false;
    m_connected = false;
    VTransferManager::instance()->stopServer();
}

void VLanServer::suspend()
{
    // The object is withdrawn and made anew when served again; linked
    // masters lose it now and link again later.
    for (const QPointer<QTcpSocket>& socket : m_linked)
        if (socket)
            socket->abort();
    if (m_host && m_source) {
        m_host->disableRemoting(m_source);
        delete m_source;
        m_source = nullptr;
    }
    m_monitor->stop();
    m_connected = false;
    m_remotingEnabled = false;
}

// Works only after suspend, which leaves the host in place. After stop there is no host, and a
// full start is needed.
bool VLanServer::resume()
{
    if (!m_host)
        return false;
    if (!m_remotingEnabled)
        m_remotingEnabled = enableRemoting();
    return m_remotingEnabled;
}

bool VLanServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 VLanServer::serverPort() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

quint16 VLanServer::beatPort() const
{
    return m_beats->port();
}

// Closed sockets stay in m_linked until stop, so the list's size would count too many; the state
// has to be checked.
int VLanServer::linkedCount() const
{
    int count = 0;
    for (const QPointer<QTcpSocket>& socket : m_linked)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    return count;
}

// An IPv4 peer may show up in its IPv6-mapped form; the conversion makes both forms compare equal.
bool VLanServer::isLinkedPeer(const QHostAddress& address) const
{
    for (const QPointer<QTcpSocket>& socket : m_linked)
        if (socket && socket->state() == QAbstractSocket::ConnectedState &&
            socket->peerAddress().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    return false;
}

// The last entry is the address added most recently, not the one heard last, because notePeer
// updates a known peer in place. masterIp reads the same entry.
QString VLanServer::masterName() const
{
    return m_peers.isEmpty() ? QString() : m_peers.last().name;
}

QString VLanServer::masterIp() const
{
    return m_peers.isEmpty() ? QString() : m_peers.last().ip;
}

// ---- connections ------------------------------------------------------------------

bool VLanServer::isKnownMaster(const QHostAddress& address) const
{
    return m_knownMasters.contains(VDoorServer::addressKey(address));
}

// Counts the wrong proofs by strangers that are younger than the window. As noteFailure keeps at
// most kMaxGuesses times, the limit holds exactly while all of a full list are recent.
bool VLanServer::isGuessingLimited() const
{
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - m_guessWindowMs;
    int recent = 0;
    for (qint64 at : m_guesses)
        recent += at > since ? 1 : 0;
    return recent >= kMaxGuesses;
}

// Keeps the list in order of last link, newest first, so the cap drops the master that has been
// away longest. With a, b stored, a link from b gives b, a. A master already in front returns
// early and saves a registry write.
void VLanServer::rememberMaster(const QString& address)
{
    if (!m_knownMasters.isEmpty() && m_knownMasters.first() == address)
        return;
    m_knownMasters.removeAll(address);
    m_knownMasters.prepend(address);
    while (m_knownMasters.size() > kMaxKnownMasters)
        m_knownMasters.removeLast();
    // Kept for the next start: a master that linked before is known then too.
    writeRegistryValue(QStringLiteral("LanKnownMasters"), m_knownMasters.join(QLatin1Char(',')));
}

// Also tidies up: once the lock-out is over the whole record is erased, so the address starts
// again with no failures. A record with blockedUntil at 0 is still counting and does not block.
bool VLanServer::isBlocked(const QString& address)
{
    auto it = m_failures.find(address);
    if (it == m_failures.end() || it->blockedUntil == 0)
        return false;
    if (QDateTime::currentMSecsSinceEpoch() >= it->blockedUntil) {
        m_failures.erase(it);
        return false;
    }
    // Told once per address and lock-out for a master that linked before,
    // or an address that guessed while strangers' guesses are few; else the
    // refusals are told together (refuseAtOnce).
    if (!it->refusalLogged && (m_knownMasters.contains(address) || (it->guessed && !isGuessingLimited()))) {
        it->refusalLogged = true;
        logRefusal(QStringLiteral("局域网链接：%1 连续%2次验证失败，暂时拒绝其连接").arg(address).arg(kMaxFailures));
    }
    return true;
}

// Feeds two limits: failures per address, which also lock out a known master, and wrong proofs by
// strangers taken together, which do not touch known masters. The first test runs before this
// guess is added, so the guess that reaches the shared limit is still logged with its own reason.
void VLanServer::noteFailure(const QString& address, const QString& reason, bool guess)
{
    // A failure is told with its reason for a master that linked before,
    // and for a wrong secret while strangers' guesses are below their limit
    // (a master set up with another secret learns why at once); the rest
    // (connections that fall silent or close, floods) are told together, a
    // line now and then.
    if (m_knownMasters.contains(address) || (guess && !isGuessingLimited()))
        logRefusal(QStringLiteral("局域网链接：拒绝来自%1的连接（%2）").arg(address, reason));
    else
        m_refusals->note(address);
    Failures& f = m_failures[address];
    f.guessed = f.guessed || guess;
    // The count restarts when the lock-out begins, and the cleared flag lets isBlocked report this
    // new lock-out once.
    if (++f.count >= kMaxFailures) {
        f.count = 0;
        f.blockedUntil = QDateTime::currentMSecsSinceEpoch() + kBackOffMs;
        f.refusalLogged = false;
    }
    if (!guess || m_knownMasters.contains(address))
        return;
    // Strangers' wrong proofs count together too: guessing from many
    // addresses is no faster than the limit.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Drops times that have left the window and makes room for one more, so the list never grows
    // past kMaxGuesses however many guesses come.
    while (!m_guesses.isEmpty() && (m_guesses.first() <= now - m_guessWindowMs || m_guesses.size() >= kMaxGuesses))
        m_guesses.removeFirst();
    m_guesses.append(now);
    // The shared limit is logged at most once per window, so a steady stream of guesses cannot
    // fill the log.
    if (isGuessingLimited() && now - m_guessLimitLogged >= m_guessWindowMs) {
        m_guessLimitLogged = now;
        logRefusal(QStringLiteral("局域网链接：%1秒内未连接过的地址共有%2次密钥验证错误，暂时拒绝这些地址的连接"
                                  "（连接过的主端不受影响）")
                       .arg(m_guessWindowMs / 1000)
                       .arg(kMaxGuesses));
    }
}

void VLanServer::refuseAtOnce(QTcpSocket* socket)
{
    m_refusals->note(VDoorServer::addressKey(socket->peerAddress()));
    // Told why, so that its operator sees it; nothing more is read from it.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(LanHandshake::kRefused + QByteArray(1, char(LanHandshake::RefusedBlocked)));
    socket->flush();
    socket->disconnectFromHost();
    // A peer that does not close its side is cut off after two seconds. The socket is the timer's
    // context, so nothing runs if it was deleted before that.
    QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

// The lock-out of a single address applies to known masters too; only the shared guess limit
// exempts them, so strangers cannot shut out a master that linked before.
bool VLanServer::mayBeHeard(const QString& address)
{
    return !isBlocked(address) && (m_knownMasters.contains(address) || !isGuessingLimited());
}

void VLanServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained. The limits
    // are asked for each, as handling one can change them for the next.
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        if (!mayBeHeard(VDoorServer::addressKey(socket->peerAddress()))) {
            refuseAtOnce(socket);
            continue;
        }
        authenticate(socket);
    }
}

void VLanServer::authenticate(QTcpSocket* socket)
{
    // The socket lives with the server. One that never linked is freed once
    // it has closed; a linked one is known to the host, which may still
    // write to it, so it is freed only after the host (stop).
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        socket->close();
        // A socket that never passed its handshake has no session, so the lookup gives an empty id
        // and there is nothing to remove.
        const QByteArray session = m_sessions.take(socket);
        if (!session.isEmpty())
            m_beats->removeSession(session);
        if (!m_linked.contains(socket))
            socket->deleteLater();
    });
    auto* handshake = new VLanHandshake(socket, VLanHandshake::HostSide, m_secret, this);
    handshake->setBeatPort(m_beats->port());
    const QString address = VDoorServer::addressKey(socket->peerAddress());
    // The limits are asked again when the proof comes: connections taken
    // before the limit was reached are held by it too.
    handshake->setProofGate([this, address] { return mayBeHeard(address); });
    connect(handshake, &VLanHandshake::failed, this, [this, handshake, socket, address](const QString& reason) {
        handshake->deleteLater();
        const int sent = handshake->refusalSent();
        // A refusal caused by the limits is only tallied. Counting it as a failure would let
        // attempts made during a lock-out build up the next one.
        if (sent == LanHandshake::RefusedBlocked)
            m_refusals->note(address);
        else
            noteFailure(address, reason,
                        sent == LanHandshake::RefusedWrongSecret || sent == LanHandshake::RefusedBadNonce);
        // A refusal already closes the connection once the peer was told why.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->disconnectFromHost();
            // If the peer does not finish closing within five seconds the connection is cut, so a
            // silent peer cannot hold the socket open.
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        }
    });
    connect(handshake, &VLanHandshake::succeeded, this, [this, handshake, socket, address] {
        handshake->deleteLater();
        m_failures.remove(address);
        // stop may have deleted the host while the handshake was running; the peer is then told
        // that nothing is served here.
        if (!m_host) {
            VLanHandshake::refuse(socket, LanHandshake::RefusedNotServing);
            return;
        }
        logLink(QStringLiteral("局域网链接：%1 已通过验证").arg(address));
        if (m_listener)
            m_listener->settle(socket);
        rememberMaster(address);
        m_sessions.insert(socket, handshake->sessionId());
        m_beats->addSession(handshake->sessionId(), handshake->sessionKey());
        // The socket must be in m_linked before the host gets it. The disconnected handler frees
        // sockets missing from that list, and the host could still write to one freed that way.
        m_linked.append(socket);
        m_host->addHostSideConnection(socket);
    });
    handshake->begin();
}

// ---- what masters send ------------------------------------------------------------

void VLanServer::markConnected()
{
    m_connected = true;
    if (!m_monitor->isActive())
        m_monitor->start();
}

// The command is logged and counts as a sign of life even when it is then dropped. With no project
// open, 101 is run, while 404 goes no further.
void VLanServer::recvCommand(int id, const QString& text)
{
    VLogMsgManage::instance()->logInfo(kLanLogModule, QStringLiteral("已接收主端命令：%1").arg(lanCommandName(id)));
    markConnected();
    if (!VProjectManager::instance()->isProjectOpen() && !acceptedWithoutProject(id))
        return;
    VCMD::VCommandManager::instance()->onPeerCommand(id, VDataPack::fromBase64(text));
}

void VLanServer::recvRequest(int kind, const QVariant& arg)
{
    markConnected();
    const QVariant answer = answerRequest(kind, arg);
    // If the object has been withdrawn there is no source to answer through, and the answer is
    // dropped.
    if (m_source)
        emit m_source->sendRequest(kind, answer);
}

// Also called directly by waitPeersReady for this machine's own state. The range check and the
// guid check rely on the order of the request kinds. An unknown kind gives an invalid value, which
// reads as false, and kinds up to RemoteQuery_FilesSeeked need at least one guid.
QVariant VLanServer::answerRequest(int kind, const QVariant& arg)
{
    if (kind < RemoteQuery_ProgramsLoaded || kind > RemoteQuery_ProjectIsLoadCompled)
        return {};
    const QStringList guids = arg.toStringList();
    if (kind <= RemoteQuery_FilesSeeked && guids.isEmpty())
        return QVariant(false);
    bool answer = false;
    // The objects are looked at on the helper's thread. The lambda writes to a local variable by
    // reference, so the call from another thread has to wait until it has finished.
    auto check = [&] { answer = evaluate(kind, guids); };
    InvokerHelper* main = InvokerHelper::instance();
    if (QThread::currentThread() == main->thread())
        check();
    else
        main->invokeAndWait(check);
    return QVariant(answer);
}

// The list holds the name and then the address. A shorter one still counts as a sign of life but
// leaves no peer record.
void VLanServer::onHeatBeat(const QStringList& list)
{
    markConnected();
    if (list.size() >= 2)
        notePeer(list.at(0), list.at(1), currentTick());
}

void VLanServer::notePeer(const QString& rawName, const QString& ip, quint32 tick)
{
    // The name is shown in the status strip: what is not text is taken out.
    const QString name = plainOutsideName(rawName);
    // The address identifies a peer: a changed name replaces the old one, and the entry keeps its
    // place in the list.
    for (st_LanHeartBeatStru& peer : m_peers) {
        if (peer.ip == ip) {
            peer.name = name;
            peer.tick = tick;
            return;
        }
    }
    // Masters are few; a peer announcing ever new addresses cannot grow the list.
    if (m_peers.size() >= kMaxPeers)
        m_peers.removeFirst();
    st_LanHeartBeatStru peer;
    peer.name = name;
    peer.ip = ip;
    peer.tick = tick;
    m_peers.append(peer);
}

// An announcement without both name and address is ignored entirely and does not mark a master as
// connected.
void VLanServer::onMasterConnect(const QStringList& info)
{
    qCDebug(lcLanServer) << "[VTransferFile]" << "VLanServer::onMasterConnect" << info;
    if (info.size() <= 1)
        return;
    notePeer(info.at(0), info.at(1), currentTick());
    markConnected();
    VMsgEngine::instance()->postAny(MsgId::LanMasterAnnounced, info, false);
}

void VLanServer::onMonitorState()
{
    checkPeers(currentTick());
}

// Takes the time as an argument, so one value is used for all peers in a pass. Going backwards
// lets entries be removed without skipping any.
void VLanServer::checkPeers(quint32 now)
{
    for (int i = m_peers.size() - 1; i >= 0; --i) {
        st_LanHeartBeatStru& peer = m_peers[i];
        // The beats on their own path are read however busy this thread was.
        const VLanBeatReceiver::Heard beat = m_beats->lastBeat(peer.ip);
        // Ages are unsigned differences, which stay right when the tick counter wraps: with now at
        // 5 and a tick of 4294967290 the age is 11. The smaller age is the later beat, and that
        // one is kept.
        if (beat.known && quint32(now - beat.tick) < quint32(now - peer.tick))
            peer.tick = beat.tick;
        if (quint32(now - peer.tick) >= kPeerTimeoutMs)
            m_peers.removeAt(i);
    }
    if (!m_peers.isEmpty())
        return;
    // Stopping the timer means the silence is posted once, not every second; the next sign of life
    // starts it again through markConnected.
    m_monitor->stop();
    const bool wasConnected = m_connected;
    m_connected = false;
    if (wasConnected)
        logLink(QStringLiteral("局域网链接：主端已断开（%1毫秒内没有心跳）").arg(kPeerTimeoutMs));
    VMsgEngine::instance()->postMessage(MsgId::LanPeersSilent, false);
}

// Emitted on the shared source, so it is not aimed at one master. While the object is withdrawn
// the command is dropped.
void VLanServer::sendCommand(int id, const QString& text)
{
    if (m_source)
        emit m_source->sendCommand(id, text);
}
