/*
 * Handles network streams as library items, from the saved address to the opened engine object. An
 * address is first judged by its text alone, when an item is created from a project and again
 * before the engine opens it. The probe then looks for obstacles on this side: an unknown host, no
 * route, or no local service on the port. It sends nothing to the stream's server, so a ready item
 * can still fail to open.
 */
#include "media/httpmediaitem.h"

#include "core/logmsgmanage.h"
#include "media/filemediaitem.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QStringList>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kR6GroupType = 128;

QString lastPart(const QString& address)
{
    return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
}

// An address as the log may hold it: without a user name or password.
QString addressForLog(const QString& address)
{
    return QUrl(address).toDisplayString(QUrl::RemoveUserInfo);
}

bool isThisMachine(const QHostAddress& address)
{
    return address.isLoopback() || QNetworkInterface::allAddresses().contains(address);
}

// Whether this machine has a route to the address: a datagram socket
// connected to it (which sends nothing) says so.
bool hasRouteTo(const QHostAddress& address)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without a socket nothing can be learned, so the address counts as reachable.
    if (fd < 0)
        return true;
    sockaddr_storage target{};
    socklen_t length = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&target);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(9);
        // Qt returns the IPv6 address in network byte order, ready to copy, while the IPv4 value
        // below is in host order and needs htonl.
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&target);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(9);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    // Only these two errors mean there is no route; any other failure counts as routed. errno is
    // read before the socket is closed, since close may change it.
    const bool unreachable =
        ::connect(fd, reinterpret_cast<sockaddr*>(&target), length) != 0 && (errno == ENETUNREACH || errno == EHOSTUNREACH);
    ::close(fd);
    return !unreachable;
}

// Whether a socket of this machine listens on the TCP port, read from the
// kernel's socket tables: nothing connects to the server to find out.
bool tcpPortListening(int port)
{
    // The tables write ports as four upper-case hex digits: 554 becomes ":022A" and 8080 becomes
    // ":1F90". The leading colon ties the match to the whole port field.
    const QString local = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        file.readLine();  // the heading
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // sl, local address:port, remote address:port, state (0A: listening)
            if (fields.size() > 3 && fields.at(3) == QLatin1String("0A") && fields.at(1).endsWith(local))
                return true;
        }
    }
    return false;
}

} // namespace

const QStringList& streamSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtsp"),
                                     QStringLiteral("rtmp"), QStringLiteral("rtp"),   QStringLiteral("udp"),
                                     QStringLiteral("tcp"),  QStringLiteral("srt")};
    return schemes;
}

QString streamSchemesNote()
{
    return QCoreApplication::translate("VHttpMediaItem", "支持的协议：%1")
        .arg(streamSchemes().join(QStringLiteral("、")));
}

// Returns a null string when the address is acceptable, otherwise an English reason for the log.
// It looks at the text only and does no network access.
QString streamUrlProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("the address is empty");
    if (address.size() > kMaxStreamUrlLength)
        return QStringLiteral("the address is longer than %1 characters").arg(kMaxStreamUrlLength);
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("the address holds a blank or control character");
    // Strict mode refuses malformed text that Qt's tolerant mode would try to repair.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("the address is no URL: %1").arg(url.errorString());
    const QString scheme = url.scheme().toLower();
    if (!streamSchemes().contains(scheme))
        return QStringLiteral("the scheme \"%1\" is not one of %2").arg(scheme, streamSchemes().join(QStringLiteral(", ")));
    if (url.host().isEmpty())
        return QStringLiteral("the address names no host");
    return QString();
}

VHttpMediaItem::VHttpMediaItem(const QString& guid, const QString& address)
    : VCoreSingleCoreMediaItemBase(MediaType::NetworkStream, guid, lastPart(address))
{
    m_mimeType = QStringLiteral("vmedia/http");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_wangluoshipin.png");
    m_kindColor = QColor(254, 136, 57, 255);
    m_info->path = address;
    // The probe measures no picture size, so the stream starts with this one; splitRange divides
    // by it.
    m_info->width = 960;
    m_info->height = 540;
}

int VHttpMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    // The constructor accepts any address, so the check is made here as well as on loading.
    const QString problem = streamUrlProblem(m_info->path);
    if (!problem.isEmpty()) {
        qWarning() << "VHttpMediaItem: not opened:" << problem;
        return 1;
    }
    return engine->openFile(core, m_info->path);
}

// The host lookup can block, so it belongs to the outer function, which works on a copy of the
// address. The inner one only stores the outcome in the item.
VCoreMediaCreator::ProbeFn VHttpMediaItem::makeProbe()
{
    const QString address = m_info->path;
    return [address]() -> ApplyFn {
        const QString problem = streamReachProblem(address);
        return [problem](VCoreMediaCreator& creator) {
            auto& item = static_cast<VHttpMediaItem&>(creator);
            if (problem.isEmpty()) {
                item.setInitState(InitReady);
                return;
            }
            item.info().excp = problem;
            // The address is logged without its user name and password.
            VLogMsgManage::instance()->logError(
                kMediaLogModule, QCoreApplication::translate("VMediaProblem", "网络媒体无法打开：%1（%2）")
                                     .arg(addressForLog(item.path()), problem));
            item.setInitState(InitFailed);
        };
    };
}

// Gives the cell of a split picture, counted from zero: start is the horizontal index and end the
// vertical one. Both stay -1 when the item is not split, its root group is of another type, or its
// size is not positive, which also rules out a division by zero.
void VHttpMediaItem::splitRange(int& start, int& end) const
{
    start = end = -1;
    const VMediaGroup* root = rootGroup();
    if (!isSplit() || !root || root->type() != kR6GroupType || m_info->width <= 0 || m_info->height <= 0)
        return;
    const QPointF topLeft = m_info->region.topLeft();
    // With a width of 960 and a left edge at 960 this is 2 * 960 / 1920 = 1, the second column; a
    // left edge at 0 gives 0.
    start = int((1920 / m_info->width) * topLeft.x() / 1920.0);
    end = int((1080 / m_info->height) * topLeft.y() / 1080.0);
}

// An empty result means that no obstacle was found, not that the stream plays. An address without
// a host also gives an empty result, as streamUrlProblem is what reports that case.
QString streamReachProblem(const QString& address)
{
    const QUrl url(address);
    const QString host = url.host();
    if (host.isEmpty())
        return {};
    const QHostInfo found = QHostInfo::fromName(host);
    if (found.error() != QHostInfo::NoError || found.addresses().isEmpty())
        return QCoreApplication::translate("VMediaProblem", "找不到网络媒体的主机：%1").arg(host);
    const QString scheme = url.scheme().toLower();
    // With "listen" in the query of a tcp address, this side waits for the connection, so no
    // server has to be there yet. The remaining schemes are not looked up in the TCP tables.
    const bool tcpServer = QStringList{"http", "https", "rtsp", "rtmp"}.contains(scheme) ||
                           (scheme == QLatin1String("tcp") && !url.query().contains(QLatin1String("listen")));
    const int defaultPort = scheme == QLatin1String("https") ? 443
                            : scheme == QLatin1String("rtsp") ? 554
                            : scheme == QLatin1String("rtmp") ? 1935
                            : scheme == QLatin1String("http") ? 80
                                                               : -1;
    // A port in the address wins over the default. With neither, port is -1 and the listening test
    // is skipped.
    const int port = url.port(defaultPort);
    bool routed = false;
    for (const QHostAddress& target : found.addresses()) {
        // The first address that belongs to this machine settles the result, whatever the others
        // are.
        if (isThisMachine(target)) {
            if (tcpServer && port > 0 && !tcpPortListening(port))
                return QCoreApplication::translate("VMediaProblem", "本机没有服务在端口%1上：%2").arg(port).arg(host);
            return {};
        }
        // One routed address is enough: a host with IPv4 and IPv6 addresses passes on a machine
        // without an IPv6 route. The loop still goes on, as a later address may be local.
        routed = routed || hasRouteTo(target);
    }
    if (!routed)
        return QCoreApplication::translate("VMediaProblem", "本机没有通往网络媒体主机的路由：%1").arg(host);
    return {};
}

// Returns null for an address that fails the text check, so the caller must expect no item. A node
// without an id gets a fresh one.
VMediaItemBase* createHttpMediaItem(VDataPack node)
{
    const QString guid = node.attribute(QStringLiteral("resourceid")).toString();
    const QString address = node.attribute(QStringLiteral("path")).toString();
    const QString problem = streamUrlProblem(address);
    if (!problem.isEmpty()) {
        qWarning() << "createHttpMediaItem: stream" << guid << "not loaded:" << problem;
        return nullptr;
    }
    auto* item = new VHttpMediaItem(guid.isEmpty() ? VSafeObjectRegistry::createGuid() : guid, address);
    // The operator's name for the stream outlives the project's reopening.
    const QString name = node.attribute(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        item->rename(name, false);
    return item;
}

void registerNetworkStreamKind()
{
    registerMediaKind({.type = MediaType::NetworkStream, .createItem = createHttpMediaItem});
}

