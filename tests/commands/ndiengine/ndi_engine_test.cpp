// Network video sources added through their command (or the library's add
// action and its dialog), placed on a layer and drawn by the real engine on a
// headless canvas: the sender's asymmetric picture (red top with a green
// corner mark, blue bottom, a white word) shows the right way up. The senders
// are an ffmpeg (an independent peer) and the program's own network video
// sender; the dialog finds the latter through a private avahi-daemon
// (tests/avahidaemon.h), and a source whose address does not answer is found
// by its name.

#include "avahidaemon.h"
#include "commands/captureaddcommands.h"
#include "commands/medialibrarycommands.h"
#include "commands/programfileplacement.h"
#include "hostilestream.h"
#include "core/globalinitializer.h"
#include "dialogs/skelnarodlg.h"
#include "media/mediagroup.h"
#include "media/ndiconnectdata.h"
#include "media/ndimediaitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "netvideo/netvideo.h"
#include "netvideo/realruntime.h"
#include "netvideo/streampeers.h"
#include "panels/medialib/medialibadd.h"
#include "tcplistening.h"
#include "tests/commands/enginehelpers.h"
#include "tests/ui/guitestkit.h"
#include "floorregistrations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QLineEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The private system bus is made before anything of the process talks to one.
AvahiDaemon& g_avahi [[maybe_unused]] = AvahiDaemon::shared();

constexpr int kWidth = 320;
constexpr int kHeight = 240;

const QRgb kTop = qRgb(220, 30, 30);
const QRgb kBottom = qRgb(30, 60, 220);
const QRgb kMark = qRgb(30, 200, 60);

// Red above blue, a green mark in the top-left corner and a white word in
// the middle: a flip or a mirror shows. A second sender shows the halves the
// other way round, so that its picture is told from the first one's.
QImage asymmetricPicture(QRgb top = kTop, QRgb bottom = kBottom)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(bottom);
    QPainter painter(&picture);
    painter.fillRect(0, 0, kWidth, kHeight / 2, top);
    painter.fillRect(0, 0, 64, 48, kMark);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 28, QFont::Bold));
    painter.drawText(QRect(0, kHeight / 2 - 30, kWidth, 60), Qt::AlignCenter, QStringLiteral("STAGE"));
    return picture;
}

// The points read back and the colours they must show.
std::vector<std::pair<QPoint, QRgb>> expectedPoints(QRgb top = kTop, QRgb bottom = kBottom)
{
    return {{QPoint(20, 16), kMark}, {QPoint(280, 40), top}, {QPoint(40, 200), bottom}, {QPoint(280, 200), bottom}};
}

// The same points on an empty (black) canvas: nothing of a sender is shown.
std::vector<std::pair<QPoint, QRgb>> blackPoints()
{
    std::vector<std::pair<QPoint, QRgb>> points;
    for (const auto& [at, colour] : expectedPoints())
        points.emplace_back(at, qRgb(0, 0, 0));
    return points;
}

// An ffmpeg sending a still picture as H.264 in MPEG-TS at 25 frames a second
// to the one receiver that connects, as a sender on the LAN does; ended by
// its process when the case ends.
class PictureSender
{
public:
    // filter: an ffmpeg video filter drawn over the picture (none when empty).
    explicit PictureSender(const QString& picture, const QString& filter = QString())
    {
        {
            QTcpServer probe;  // a port free now, for the sender to take
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            m_port = probe.serverPort();
        }
        QStringList arguments{"-nostdin", "-v", "error", "-re", "-loop", "1", "-framerate", "25", "-i", picture};
        if (!filter.isEmpty())
            arguments << "-vf" << filter;
        arguments << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt",
                                 "yuv420p", "-g", "25", "-f", "mpegts",
                                 QStringLiteral("tcp://127.0.0.1:%1?listen=1").arg(m_port)};
        m_process.start(QStringLiteral("ffmpeg"), arguments);
    }
    ~PictureSender()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    // Waits (a loaded machine starts programs slowly) until the sender listens.
    bool listening() const
    {
        return m_port > 0 && waitFor([this] { return TestNet::tcpListening(m_port); });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

private:
    int m_port = 0;
    QProcess m_process;
};

// The asymmetric picture as the program's sender takes it (BGRX).
streamtest::Picture senderPicture(QRgb top = kTop, QRgb bottom = kBottom)
{
    const QImage image = asymmetricPicture(top, bottom).convertToFormat(QImage::Format_RGB32);
    streamtest::Picture picture{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y)
        picture.bytes.insert(picture.bytes.end(), image.constScanLine(y), image.constScanLine(y) + kWidth * 4);
    return picture;
}

// A sender of the program's own network video layer, fed the asymmetric
// picture at 25 frames a second until the case ends; on ports of this
// process's own.
class OwnSender
{
public:
    // change: what changes the picture before each frame (its number given).
    explicit OwnSender(const std::string& name, QRgb top = kTop, QRgb bottom = kBottom,
                       std::function<void(streamtest::Picture&, std::uint64_t)> change = {})
        : m_ports(netvideo::portRange())
    {
        netvideo::setPortRange({firstPort(), 16});
        netvideo::SendSettings settings;
        settings.name = name;
        m_sender = netvideo::realRuntime().sendCreate(settings);
        std::function<void(streamtest::Picture&)> next;
        if (change)
            next = [change, frame = std::uint64_t(0)](streamtest::Picture& picture) mutable { change(picture, frame++); };
        if (m_sender)
            m_feeder = std::make_unique<streamtest::Feeder>(m_sender, senderPicture(top, bottom), 25, 1, next);
    }
    // The first of the ports this process's senders take.
    static int firstPort() { return 21000 + int(::getpid() % 400) * 16; }
    int port() const { return netvideo::listeningPort(m_sender); }
    ~OwnSender()
    {
        m_feeder.reset();
        if (m_sender)
            netvideo::realRuntime().sendDestroy(m_sender);
        netvideo::setPortRange(m_ports);
    }
    bool isValid() const { return m_sender != nullptr; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(netvideo::listeningPort(m_sender)); }

private:
    netvideo::PortRange m_ports;
    netvideo::Sender* m_sender = nullptr;
    std::unique_ptr<streamtest::Feeder> m_feeder;
};

// This machine's TCP sockets whose far end is the port, by state
// (/proc/net/tcp and tcp6): a receiver's connections to a sender.
struct Connections
{
    int established = 0;
    int closeWait = 0;
};
Connections connectionsTo(int port)
{
    Connections found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray& remote = fields[2];
            bool ok = false;
            if (remote.mid(remote.lastIndexOf(':') + 1).toInt(&ok, 16) != port || !ok)
                continue;
            const int state = fields[3].toInt(&ok, 16);
            if (state == 0x01)
                ++found.established;
            else if (state == 0x08)
                ++found.closeWait;
        }
    }
    return found;
}

// The name a sender of the process is announced under on the LAN ("<host>
// (<name>)"), as the finder sees it; empty when it is not seen in time.
QString announcedName(const std::string& name)
{
    netvideo::Finder* finder = netvideo::realRuntime().findCreate();
    if (!finder)
        return {};
    const std::string suffix = "(" + name + ")";
    QString found;
    waitFor([&] {
        netvideo::realRuntime().findWaitForSources(finder, 200);
        for (const netvideo::Source& source : netvideo::realRuntime().findCurrentSources(finder))
            if (source.name.size() >= suffix.size() &&
                source.name.compare(source.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found = QString::fromStdString(source.name);
        return !found.isEmpty();
    });
    netvideo::realRuntime().findDestroy(finder);
    return found;
}

// The source of the record added through the command; null when none was made.
VNdiMediaItem* addSource(const QString& netName, const QString& address)
{
    st_NDIConnectDataStru source;
    source.netName = netName;
    source.uiName = netName;
    source.ip = address;
    const QString guid = VSafeObjectRegistry::createGuid();
    if (!VCMD::runCommand(std::make_shared<CmdImpl::Media::AddNDI>(guid, materialGroup(), source)).cast<bool>())
        return nullptr;
    return dynamic_cast<VNdiMediaItem*>(VMediaManager::instance()->getMediaItem(guid));
}

// Places the items side by side on a new program's layer and plays it.
void playSideBySide(VEngineApi* api, const QList<VMediaItemBase*>& items)
{
    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < items.size(); ++i) {
        auto place = std::make_shared<CmdImpl::ProgramFile::Add>(
            items[i], program->layerAt(0), axisRect(i * kWidth, 0, (i + 1) * kWidth, kHeight), 0);
        ASSERT_NE(VCMD::runCommand(place).cast<VProgramFileItemBase*>(), nullptr);
    }
    program->play(api->alignedTime(1));
}

// The expected points of the picture shown at column column of the canvas.
std::vector<std::pair<QPoint, QRgb>> expectedPointsAt(int column)
{
    std::vector<std::pair<QPoint, QRgb>> points;
    for (const auto& [at, colour] : expectedPoints())
        points.emplace_back(at + QPoint(column * kWidth, 0), colour);
    return points;
}

// Adds a source of the address through the command, plays it on a program of
// the canvas and expects the sender's picture there, the right way up.
void expectSourceShown(VEngineApi* api, VCanvasItem* canvas, const QString& address, const QString& screenshot)
{
    VNdiMediaItem* item = addSource(QStringLiteral("STAGE-PC (Screen, 1)"), address);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isAlwaysOpen());
    EXPECT_EQ(item->info().height, 1000) << "1920 x 1000 until the source has opened";
    playSideBySide(api, {item});
    // The source opens and reports its size.
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; })) << "the source did not open";
    EXPECT_EQ(item->info().width, kWidth);
    EXPECT_EQ(item->info().height, kHeight);

    ShownCanvas shown(api, canvas->renderTarget(), kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());
    const bool right = shown.waitShows(expectedPoints());
    shown.saveLast(screenshot);
    EXPECT_TRUE(right) << "the canvas did not show the sender's picture the right way up";
    shown.close();
}

}  // namespace

TEST(NetworkSourceOnTheEngine, AnFfmpegSendersPictureShowsTheRightWayUp)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    QTemporaryDir dir;
    const QString picture = dir.filePath("stage.png");
    ASSERT_TRUE(asymmetricPicture().save(picture));
    PictureSender sender(picture);
    ASSERT_TRUE(sender.listening()) << "the sender did not start";
    expectSourceShown(api, output, sender.address(), "ndi_source_canvas.png");
    EXPECT_TRUE(clearCase());
}

TEST(NetworkSourceOnTheEngine, TheProgramsOwnSendersPictureShowsTheRightWayUp)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    OwnSender sender("Stage");
    ASSERT_TRUE(sender.isValid()) << netvideo::lastError();
    expectSourceShown(api, output, sender.address(), "ndi_own_sender_canvas.png");
    EXPECT_TRUE(clearCase());
}

// The operator's way with the program's start-up wiring: the library's add
// action finds the sender on the LAN, the chosen row becomes an item that
// plays; a source whose address no longer answers is found by its name.
TEST(NetworkSourceOnTheEngine, TheDialogFindsTheSenderAndASourceIsFoundByItsName)
{
    if (!g_avahi.start())
        GTEST_SKIP() << g_avahi.reason();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    installLinkedFloors();
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 2 * kWidth, kHeight);
    const std::string name = "Stage " + std::to_string(::getpid());
    OwnSender sender(name);
    ASSERT_TRUE(sender.isValid()) << netvideo::lastError();

    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    QString announced;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        auto* page = frame ? frame->findChild<SkelnaroDlg*>() : nullptr;
        ASSERT_NE(page, nullptr);
        const QString suffix = QStringLiteral("(%1)").arg(QString::fromStdString(name));
        int row = -1;
        (void)QTest::qWaitFor(
            [&] {
                for (int r = 0; r < page->table()->rowCount() && row < 0; ++r)
                    if (page->table()->item(r, 1) && page->table()->item(r, 1)->text().endsWith(suffix))
                        row = r;
                return row >= 0;
            },
            60000);
        if (row >= 0) {
            page->table()->selectRow(row);
            announced = page->table()->item(row, 1)->text();
            page->nameEdit()->setText(QStringLiteral("Stage screen"));
            QCoreApplication::processEvents();
            wrapper->grab().save(UiTest::screenshotPath("ndi_dialog_found.png"));
        }
        QTest::mouseClick(UiTest::buttonWithCode(frame, row >= 0 ? VFrameDialog::Ok : VFrameDialog::Cancel),
                          Qt::LeftButton);
    });
    VMediaGroup* group = materialGroup();
    ASSERT_TRUE(MediaAdd::addNdiSource(VMediaAddTarget{&parent, group, group}));
    ASSERT_FALSE(announced.isEmpty()) << "the dialog never listed the sender";
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(0x800000, found);
    ASSERT_EQ(found.size(), 1);
    auto* chosen = dynamic_cast<VNdiMediaItem*>(found.first());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name(), QStringLiteral("Stage screen"));
    EXPECT_EQ(chosen->path(), QStringLiteral("NDI:%1,%2").arg(announced, sender.address()));

    // Port 1 answers nobody: the engine looks the source up by its name.
    VNdiMediaItem* byName = addSource(announced, QStringLiteral("127.0.0.1:1"));
    ASSERT_NE(byName, nullptr);
    playSideBySide(api, {chosen, byName});
    ShownCanvas shown(api, output->renderTarget(), 2 * kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());
    std::vector<std::pair<QPoint, QRgb>> both = expectedPointsAt(0);
    for (const auto& point : expectedPointsAt(1))
        both.push_back(point);
    const bool right = shown.waitShows(both);
    shown.saveLast("ndi_found_sources_canvas.png");
    EXPECT_TRUE(right) << "the found sources did not both show the sender's picture";
    shown.close();
    EXPECT_TRUE(clearCase());
}

// A sender that goes away takes its picture with it (no frozen last frame),
// its item shows the loss and its connection is closed; when the sender is
// back at the same address the source is shown again by itself, and ■ and ▶
// keep it; a removed item closes its connection.
TEST(NetworkSourceOnTheEngine, ASenderThatGoesAwayIsLostShownAgainWhenBackAndLetGoWhenRemoved)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    installLinkedFloors();
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    auto sender = std::make_unique<OwnSender>("Stage");
    ASSERT_TRUE(sender->isValid()) << netvideo::lastError();
    const int port = sender->port();
    VNdiMediaItem* item = addSource(QStringLiteral("STAGE-PC (Stage)"), sender->address());
    ASSERT_NE(item, nullptr);
    playSideBySide(api, {item});
    ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());
    ASSERT_TRUE(shown.waitShows(expectedPoints())) << "the sender's picture never showed";
    EXPECT_EQ(item->initState(), InitReady);
    EXPECT_GE(connectionsTo(port).established, 1);

    // Gone: the item is in its loss state, the picture leaves the canvas and
    // no connection is left open or half closed.
    sender.reset();
    EXPECT_TRUE(waitFor([&] { return item->initState() == InitFailed; })) << "the loss was never shown";
    const bool cleared = shown.waitShows(blackPoints());
    shown.saveLast("ndi_sender_gone.png");
    EXPECT_TRUE(cleared) << "the last picture stayed on the canvas";
    Connections left;
    EXPECT_TRUE(waitFor([&] {
        left = connectionsTo(port);
        return left.established == 0 && left.closeWait == 0;
    })) << left.established << " established, " << left.closeWait << " in CLOSE-WAIT";

    // Back at the same address, with another picture: shown by itself.
    QElapsedTimer back;
    back.start();
    sender = std::make_unique<OwnSender>("Stage", kBottom, kTop);
    ASSERT_TRUE(sender->isValid()) << netvideo::lastError();
    ASSERT_EQ(sender->port(), port) << "the sender came back on another port";
    const bool again = shown.waitShows(expectedPoints(kBottom, kTop));
    shown.saveLast("ndi_sender_back.png");
    ASSERT_TRUE(again) << "the sender that came back was not shown again";
    std::fprintf(stderr, "shown again %lld ms after the sender was back\n", static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    EXPECT_EQ(connectionsTo(port).established, 1);

    // ■ and ▶ on the output: the source plays on.
    VProgramItem* program = VProgramManager::instance()->programList().value(0);
    ASSERT_NE(program, nullptr);
    program->stop(api->alignedTime(1));
    program->play(api->alignedTime(1));
    EXPECT_TRUE(shown.waitShows(expectedPoints(kBottom, kTop)));

    // Off the program and out of the library: its connection is closed.
    VProgramManager::instance()->clearAll();
    drain();
    const QString guid = item->guid();
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(guid));
    EXPECT_EQ(VMediaManager::instance()->getMediaItem(guid), nullptr);
    EXPECT_TRUE(waitFor([&] {
        left = connectionsTo(port);
        return left.established == 0 && left.closeWait == 0;
    })) << "the removed source keeps " << left.established << " connection(s) open";
    shown.close();
    EXPECT_TRUE(clearCase());
}

// A sender that comes back on another port (its own was taken meanwhile) is
// found again under its name on the LAN.
TEST(NetworkSourceOnTheEngine, ASenderBackOnAnotherPortIsFoundAgainByItsName)
{
    if (!g_avahi.start())
        GTEST_SKIP() << g_avahi.reason();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    const std::string name = "Moving " + std::to_string(::getpid());
    auto sender = std::make_unique<OwnSender>(name);
    ASSERT_TRUE(sender->isValid()) << netvideo::lastError();
    const QString announced = announcedName(name);
    ASSERT_FALSE(announced.isEmpty()) << "the sender was never seen on the LAN";
    const int first = sender->port();
    VNdiMediaItem* item = addSource(announced, sender->address());
    ASSERT_NE(item, nullptr);
    playSideBySide(api, {item});
    ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());
    ASSERT_TRUE(shown.waitShows(expectedPoints()));

    sender.reset();
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitFailed; }));
    // Someone else listens on the old port now: the sender moves up.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, quint16(first)));
    sender = std::make_unique<OwnSender>(name, kBottom, kTop);
    ASSERT_TRUE(sender->isValid()) << netvideo::lastError();
    ASSERT_NE(sender->port(), first);
    const bool again = shown.waitShows(expectedPoints(kBottom, kTop));
    shown.saveLast("ndi_sender_moved.png");
    EXPECT_TRUE(again) << "the sender on its new port was not found by its name";
    EXPECT_EQ(connectionsTo(sender->port()).established, 1);
    EXPECT_EQ(item->path(), QStringLiteral("NDI:%1,127.0.0.1:%2").arg(announced).arg(first))
        << "the item keeps the address it was given";
    shown.close();
    EXPECT_TRUE(clearCase());
}

// The receiver's flood test: a source whose first connection brings nothing
// but hostile MPEG-TS, and whose real stream then carries a flood of it. The
// receiver survives both, opens again after the first, and after the flood
// shows the real stream live: a square that blinks each second blinks on.
TEST(NetworkSourceOnTheEngine, AHostileStreamIsSurvivedAndTheRealStreamIsShownLiveAfterIt)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    // The real sender: the asymmetric picture with a white square on the
    // blue half in every other second.
    OwnSender upstream("Real", kTop, kBottom, [](streamtest::Picture& picture, std::uint64_t frame) {
        const bool white = (frame / 25) % 2 == 0;
        for (int y = 170; y < 240; ++y)
            for (int x = 224; x < 320; ++x) {
                std::uint8_t* px = picture.pixel(x, y);
                px[0] = white ? 255 : qBlue(kBottom);
                px[1] = white ? 255 : qGreen(kBottom);
                px[2] = white ? 255 : qRed(kBottom);
            }
    });
    ASSERT_TRUE(upstream.isValid()) << netvideo::lastError();
    constexpr int kFlood = 20000;
    hostilets::HostileSender hostile(upstream.port(), kFlood);
    ASSERT_GT(hostile.port(), 0);

    VNdiMediaItem* item =
        addSource(QStringLiteral("HOSTILE (Screen)"), QStringLiteral("127.0.0.1:%1").arg(hostile.port()));
    ASSERT_NE(item, nullptr);
    playSideBySide(api, {item});
    ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());

    ASSERT_TRUE(waitFor([&] { return hostile.floodDone(); }, 120000))
        << "the flood was never sent; connections: " << hostile.connections();
    EXPECT_EQ(hostile.hostileSent(), 2 * kFlood);
    // Live after the flood: the square shows white, then blue again, with
    // the rest of the picture in place.
    const QPoint square(288, 212);
    auto withSquare = [&](QRgb colour) {
        std::vector<std::pair<QPoint, QRgb>> points = expectedPoints();
        points.pop_back();
        points.emplace_back(square, colour);
        return points;
    };
    const bool white = shown.waitShows(withSquare(qRgb(255, 255, 255)), 120000);
    shown.saveLast("ndi_after_hostile_flood.png");
    EXPECT_TRUE(white) << "no live picture after the flood; connections: " << hostile.connections();
    EXPECT_TRUE(shown.waitShows(withSquare(kBottom), 60000)) << "the picture froze after the flood";
    EXPECT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    std::fprintf(stderr, "the receiver took %d connection(s) to the hostile sender\n", hostile.connections());
    shown.close();
    EXPECT_TRUE(clearCase());
}
