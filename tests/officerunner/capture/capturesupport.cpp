/*
 * Builds small presentations as flat XML, reads the picture a runner publishes in shared memory,
 * looks up processes through /proc, and plays the server side of the runner's local-socket
 * protocol. The colours and box places written into the slides are the ones the picture checks
 * look for, so the two halves must change together. A session has to start successfully before
 * messages are sent; from then on arriving bytes are cut into frames, decoded and queued, and
 * callers take replies from that queue. The waits run the event loop, which also keeps the
 * heartbeats going. File and block helpers report failure through an empty string, an empty
 * optional or false.
 */
#include "capturesupport.h"

#include "officerunner/protocol/officeframeblock.h"
#include "tests/flatpresentation.h"
#include "tests/officewaitfor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstring>

namespace CaptureTest {

namespace {

// Three slides of 16:9: a red, a green and a blue background, a yellow box of
// one inch at 1, 4 and 7 inches from the left, and a line of text each.
// Slide 2 comes in with a slow wipe from the left; slide 3 holds a white box
// at the top left that appears on the first click.
QByteArray presentation()
{
    using namespace OfficeTestDocs;
    const QByteArray wipe = "smil:type=\"barWipe\" smil:subtype=\"leftToRight\" smil:direction=\"forward\" "
                            "presentation:transition-speed=\"slow\"";
    // dp1 to dp3 carry the same colours as slideLook(), and gr1 the same yellow as kBox; changing
    // one side alone makes slideShownIn() return 0 for every slide.
    const QByteArray styles = pageStyle("dp0", "#404040") + pageStyle("dp1", "#c02020") +
                              pageStyle("dp2", "#20a040", wipe) + pageStyle("dp3", "#2040c0") +
                              graphicStyle("gr1", "#ffcc00") + graphicStyle("gr2", "") + graphicStyle("gr3", "#ffffff");
    QByteArray pages;
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name(names[i]);
        pages += "  <draw:page draw:name=\"" + name + "\" draw:style-name=\"dp" + QByteArray::number(i + 1) +
                 "\" draw:master-page-name=\"Default\">\n"
                 "   <draw:rect draw:style-name=\"gr1\" svg:x=\"" + QByteArray::number(1 + 3 * i) +
                 "in\" svg:y=\"2in\" svg:width=\"1in\" svg:height=\"1in\"/>\n"
                 "   <draw:frame draw:style-name=\"gr2\" svg:x=\"1in\" svg:y=\"4in\" svg:width=\"8in\" svg:height=\"1in\">"
                 "<draw:text-box><text:p>Slide " + name + "</text:p></draw:text-box></draw:frame>\n";
        if (i == 2) {
            // The id must equal smil:targetElement below, since that is how the click effect finds
            // this box.
            pages += R"(   <draw:rect draw:style-name="gr3" draw:id="id1" xml:id="id1" svg:x="1in" svg:y="0.5in" svg:width="1in" svg:height="1in"/>
   <anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">
    <anim:par smil:begin="next"><anim:par smil:begin="0s">
     <anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear">
      <anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="id1" smil:attributeName="visibility" smil:to="visible"/>
     </anim:par>
    </anim:par></anim:par>
   </anim:seq></anim:par>
)";
        }
        pages += "  </draw:page>\n";
    }
    return flatPresentation(styles, "dp0", pages);
}

const QColor kBox(0xff, 0xcc, 0x00);

// Each channel may be off by up to 6, so a rendered 250 still counts as 255 while 248 does not.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// Fractions must stay below 1: at 1.0 the index equals the width or height and lies outside the
// image. The product is cut down, so 0.14 of 797 columns is column 111.
QColor at(const QImage& image, QPointF fraction)
{
    return image.pixelColor(int(fraction.x() * image.width()), int(fraction.y() * image.height()));
}

}  // namespace

QString writePresentation(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("three slides.fodp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(presentation()) < 0)
        return {};
    return path;
}

QString writeVideoPresentation(const QString& folder, const QString& video)
{
    using namespace OfficeTestDocs;
    const QByteArray styles = pageStyle("dp0", "#404040") + pageStyle("dp1", "#c02020") + graphicStyle("gr1", "");
    // Two escapings for two layers: percent-encoding makes the path a valid URL in plain ASCII,
    // then the HTML escape makes it fit inside a quoted XML attribute. A file a&b.mp4 keeps its &
    // through the first step and becomes a&amp;b.mp4 in the second.
    const QByteArray url = QString::fromLatin1(QUrl::fromLocalFile(video).toEncoded()).toHtmlEscaped().toUtf8();
    const QByteArray page = R"(  <draw:page draw:name="film" draw:style-name="dp1" draw:master-page-name="Default">
   <draw:frame draw:style-name="gr1" svg:x="3in" svg:y="1in" svg:width="4in" svg:height="3in">
    <draw:plugin xlink:href=")" + url + R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"
     draw:mime-type="application/vnd.sun.star.media">
     <draw:param draw:name="Loop" draw:value="true"/><draw:param draw:name="Mute" draw:value="true"/>
     <draw:param draw:name="Zoom" draw:value="fit"/>
    </draw:plugin>
   </draw:frame>
  </draw:page>
)";
    const QString path = QDir(folder).filePath(QStringLiteral("film.fodp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(flatPresentation(styles, "dp0", page)) < 0)
        return {};
    return path;
}

QRectF videoFrameOnSlide()
{
    // Taken on a slide 10 by 5.625 inches: 3/10 and 4/10 across, 1/5.625 and 3/5.625 down. These
    // must follow the svg sizes in writeVideoPresentation().
    return QRectF(0.3, 1 / 5.625, 0.4, 3 / 5.625);
}

QString uniqueKey(const char* name)
{
    return QString::fromLatin1(name) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QPointF SlideLook::boxOf(int slide)
{
    // The boxes span 1 to 2, 4 to 5 and 7 to 8 inches of a slide 10 to 11
    // inches wide, 2 to 3 inches down a slide 5.6 to 6.2 inches high: these
    // points lie inside them whichever of those sizes the suite gives.
    static const double xs[] = {0.14, 0.43, 0.71};
    // Slide numbers outside 1 to 3 are clamped to the nearest one. For slide 2, 0.43 is 4.3 inches
    // on a 10 inch slide and 4.73 on an 11 inch one, both within 4 to 5.
    return QPointF(xs[qBound(1, slide, 3) - 1], 0.42);
}

SlideLook slideLook(int slide)
{
    static const QColor backgrounds[] = {QColor(0xc0, 0x20, 0x20), QColor(0x20, 0xa0, 0x40), QColor(0x20, 0x40, 0xc0)};
    // The film slide uses the same red as slide 1, so slideLook(1) describes its background too.
    return SlideLook{backgrounds[qBound(1, slide, 3) - 1]};
}

int slideShownIn(const QImage& frame)
{
    if (frame.isNull())
        return 0;
    for (int slide = 1; slide <= 3; ++slide) {
        // Its background from the left edge to the last column: a transition
        // into it has ended.
        const QColor background = slideLook(slide).background;
        // A wipe from the left reaches the right edge last, so the old colour in the last column
        // shows that it is still running. A 797 x 447 frame is sampled at (23, 22) and (796, 22).
        if (!near(at(frame, QPointF(0.03, 0.05)), background) ||
            !near(frame.pixelColor(frame.width() - 1, frame.height() / 20), background))
            continue;
        bool boxes = true;
        for (int other = 1; other <= 3; ++other) {
            const QColor seen = at(frame, SlideLook::boxOf(other));
            // For slide 2 the point at 0.43 must be yellow and those at 0.14 and 0.71 green. This
            // rejects a picture whose background has arrived but whose boxes have not.
            boxes = boxes && (other == slide ? near(seen, kBox) : near(seen, slideLook(slide).background));
        }
        // The three backgrounds lie much further apart than near() allows, so once one has matched
        // no other slide needs trying.
        return boxes ? slide : 0;
    }
    return 0;
}

bool appearedIn(const QImage& frame)
{
    // The white box spans 1 to 2 inches across, 0.5 to 1.5 inches down.
    return !frame.isNull() && near(at(frame, QPointF(0.15, 0.18)), QColor(Qt::white));
}

std::optional<Frame> readBlock(const QString& key, int width, int height)
{
    // The size is checked before any offset is computed from it.
    if (!OfficeFrameBlock::validSize(width, height))
        return std::nullopt;
    QSharedMemory memory(key);
    if (!memory.attach(QSharedMemory::ReadOnly))
        return std::nullopt;
    const qsizetype bytes = OfficeFrameBlock::blockBytes(width, height);
    // A larger block is accepted, and its real size is handed back in blockSize.
    if (memory.size() < bytes)
        return std::nullopt;
    Frame frame;
    frame.blockSize = memory.size();
    frame.picture = QImage(width, height, QImage::Format_RGB32);
    // Picture, slide number and taken flag are read under one lock, so they belong together as
    // long as the writer holds the same lock while it changes them.
    memory.lock();
    const char* block = static_cast<const char*>(memory.constData());
    // Rows lie in the block without padding, four bytes a pixel: at width 797, row 2 starts at
    // byte 6376. The pixels are copied because the attachment ends with this function.
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.picture.scanLine(y), block + qsizetype(y) * width * 4, size_t(width) * 4);
    frame.slide = OfficeFrameBlock::readSlide(block, width, height);
    // Reading leaves the flag as it is; only markTaken() sets it, so a test can look at a block
    // repeatedly without acknowledging the frame.
    frame.taken = block[OfficeFrameBlock::takenOffset(width, height)];
    memory.unlock();
    return frame;
}

bool markTaken(const QString& key, int width, int height)
{
    QSharedMemory memory(key);
    // The attach has to come first, as the size is known only once attached. Writing the flag
    // needs ReadWrite, unlike the other helpers here.
    if (!memory.attach(QSharedMemory::ReadWrite) || memory.size() < OfficeFrameBlock::blockBytes(width, height))
        return false;
    memory.lock();
    static_cast<char*>(memory.data())[OfficeFrameBlock::takenOffset(width, height)] = 1;
    memory.unlock();
    return true;
}

bool blockExists(const QString& key)
{
    QSharedMemory memory(key);
    return memory.attach(QSharedMemory::ReadOnly);
}

QString runnerLogIn(const QString& folder)
{
    QString all;
    const QDir logs(folder);
    for (const QString& name : logs.entryList({QStringLiteral("log_*")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

QList<qint64> processesNaming(const QString& text)
{
    QList<qint64> found;
    // Arguments in cmdline are separated by null bytes, so the text has to lie within a single
    // argument: "a b" does not match the two arguments a and b.
    const QByteArray wanted = text.toLocal8Bit();
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || pid == self)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and the open; it is then simply left out.
        if (!command.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        // A zombie has ended; only its parent's wait is missing.
        const QByteArray state = stat.readAll().split(')').last().trimmed().left(1);
        if (state != "Z" && command.readAll().contains(wanted))
            found.append(pid);
    }
    return found;
}

QList<qint64> descendantsOf(qint64 root)
{
    // The first pass records every readable process's parent, the second climbs from each live
    // one. With root 100, child 120 and grandchild 130, the climb 130, 120, 100 reports 130. Once
    // a parent ends, its children get another one, so take this list before killing root and
    // follow it with stillRunning().
    QHash<qint64, qint64> parents;
    QList<qint64> live;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        if (fields.size() < 2)
            continue;
        parents.insert(pid, fields.at(1).toLongLong());
        if (fields.at(0) != "Z")
            live.append(pid);
    }
    QList<qint64> below;
    for (const qint64 pid : live) {
        qint64 at = pid;
        // The entries are read at different moments and could form a loop through a reused pid; 64
        // steps bound the climb.
        for (int depth = 0; depth < 64 && parents.contains(at) && at != root; ++depth)
            at = parents.value(at);
        if (at == root && pid != root)
            below.append(pid);
    }
    return below;
}

QList<qint64> stillRunning(const QList<qint64>& pids)
{
    QList<qint64> running;
    for (const qint64 pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A missing stat file means the process is gone, and a zombie counts as ended too.
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').last().trimmed().left(1) != "Z")
            running.append(pid);
    }
    return running;
}

QString commandOf(qint64 pid)
{
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // Also the way out for pid 0, which a caller gets from value(0) of an empty list.
    if (!command.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(command.readAll().replace('\0', ' ')).trimmed();
}

// --- the stand-in office server ---------------------------------------------

RunnerSession::RunnerSession()
{
    // The option is applied when listening begins, so it must be set before start() calls
    // listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_token = QUuid::createUuid().toString(QUuid::Id128);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Heartbeats keep the runner for as long as a test needs it.
    m_heartbeat.setInterval(5000);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
        if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
            m_socket->write(OfficeProtocol::heartbeat());
            m_socket->flush();
        }
    });
}

RunnerSession::~RunnerSession()
{
    // The order matters. The socket belongs to m_server and outlives m_replies and m_reader during
    // destruction, so its signals are cut first; this is QObject's disconnect(), not the
    // session's. Closing the server only ends listening and leaves the accepted connection open,
    // so a test wanting a prompt end sends Close or calls disconnect() beforehand. The process is
    // waited for here, while its log folder still exists.
    m_heartbeat.stop();
    if (m_socket)
        m_socket->disconnect();
    m_server.close();
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RunnerSession::start()
{
    // A fresh name for each start keeps parallel or earlier runs from colliding.
    const QString name = QStringLiteral("ost-capture-test-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!m_server.listen(name)) {
        m_error = QStringLiteral("listen: ") + m_server.errorString();
        return false;
    }
    m_process.start(QStringLiteral(OST_DOVRELAN_PROGRAM),
                    OfficeRunnerArguments{m_server.fullServerName(), m_logs.path(), m_token}.toList());
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("start: ") + m_process.errorString();
        return false;
    }
    if (!waitFor([this] { return m_server.hasPendingConnections(); }, 10000)) {
        m_error = QStringLiteral("the runner did not connect");
        return false;
    }
    m_socket = m_server.nextPendingConnection();
    std::optional<OfficeHello> said;
    const bool spoke = waitFor(
        [&] {
            m_reader.append(m_socket->readAll());
            // The first complete frame settles the wait whether or not it decodes; if it does not,
            // said stays empty and the check below fails.
            if (std::optional<QByteArray> text = m_reader.takeFrameText()) {
                if (std::optional<QByteArray> blob = OfficeProtocol::decodeFrameText(*text))
                    said = OfficeHello::decode(*blob);
                return true;
            }
            return false;
        },
        10000);
    // The token and pid together tie this connection to the very process started above.
    if (!spoke || !said || said->token != m_token || said->pid != m_process.processId()) {
        m_error = QStringLiteral("no hello with the token and the runner's pid");
        return false;
    }
    // Connected only after the hello, because onReadyRead() would otherwise consume it while the
    // wait runs the event loop. The direct call picks up frames that arrived along with the hello,
    // for which no further signal need come.
    QObject::connect(m_socket, &QLocalSocket::readyRead, [this] { onReadyRead(); });
    onReadyRead();
    m_heartbeat.start();
    return true;
}

void RunnerSession::onReadyRead()
{
    if (!m_socket)
        return;
    m_reader.append(m_socket->readAll());
    // One read may bring several frames or only part of one; an incomplete rest stays in m_reader
    // for the next call. Frames that do not decode as a reply are dropped.
    while (std::optional<QByteArray> text = m_reader.takeFrameText()) {
        if (std::optional<QByteArray> blob = OfficeProtocol::decodeFrameText(*text)) {
            if (std::optional<OfficeReply> reply = OfficeReply::decode(*blob))
                m_replies.append(*reply);
        }
    }
}

void RunnerSession::send(const OfficeMessage& message)
{
    if (!m_socket)
        return;
    m_socket->write(OfficeProtocol::frame(message.encode()));
    m_socket->flush();
}

void RunnerSession::open(int kind, const QString& path, const QString& argument, const QString& key)
{
    // For a live show the argument carries the capture key and screen size, such as "key,960,540";
    // the key parameter is a separate field of the message.
    send(OfficeMessage::open(static_cast<OfficeDocumentKind>(kind), path, argument, key));
}

void RunnerSession::command(OfficeMessageType type, const QString& key)
{
    send(OfficeMessage::simple(type, key));
}

void RunnerSession::gotoPage(int page, const QString& key)
{
    send(OfficeMessage::gotoPage(page, key));
}

void RunnerSession::disconnect()
{
    m_heartbeat.stop();
    if (m_socket)
        m_socket->abort();
}

std::optional<OfficeReply> RunnerSession::nextReply(int timeoutMs)
{
    // Replies come out in order of arrival. After a timeout the queue is untouched, so a late
    // reply goes to the next call.
    if (!waitFor([this] { return !m_replies.isEmpty(); }, timeoutMs))
        return std::nullopt;
    return m_replies.takeFirst();
}

bool RunnerSession::waitForExit(int timeoutMs)
{
    // Only waits and never kills; exitCode() and exitStatus() have meaning once this has returned
    // true.
    return waitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString RunnerSession::log() const
{
    // The files are read anew on each call, so a test can poll this while the runner is still
    // writing.
    return runnerLogIn(m_logs.path());
}

}  // namespace CaptureTest
