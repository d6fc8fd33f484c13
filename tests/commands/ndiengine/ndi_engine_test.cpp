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
#include "commands/programfileplacement.h"
#include "core/globalinitializer.h"
#include "dialogs/skelnarodlg.h"
#include "media/mediagroup.h"
#include "media/ndiconnectdata.h"
#include "media/ndimediaitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "netvideo/netvideo.h"
#include "netvideo/realruntime.h"
#include "netvideo/streampeers.h"
#include "panels/medialib/medialibadd.h"
#include "tcplistening.h"
#include "tests/commands/enginehelpers.h"
#include "tests/ui/guitestkit.h"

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
// the middle: a flip or a mirror shows.
QImage asymmetricPicture()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(kBottom);
    QPainter painter(&picture);
    painter.fillRect(0, 0, kWidth, kHeight / 2, kTop);
    painter.fillRect(0, 0, 64, 48, kMark);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 28, QFont::Bold));
    painter.drawText(QRect(0, kHeight / 2 - 30, kWidth, 60), Qt::AlignCenter, QStringLiteral("STAGE"));
    return picture;
}

// The points read back and the colours they must show.
std::vector<std::pair<QPoint, QRgb>> expectedPoints()
{
    return {{QPoint(20, 16), kMark}, {QPoint(280, 40), kTop}, {QPoint(40, 200), kBottom}, {QPoint(280, 200), kBottom}};
}

// An ffmpeg sending a still picture as H.264 in MPEG-TS at 25 frames a second
// to the one receiver that connects, as a sender on the LAN does; ended by
// its process when the case ends.
class PictureSender
{
public:
    explicit PictureSender(const QString& picture)
    {
        {
            QTcpServer probe;  // a port free now, for the sender to take
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            m_port = probe.serverPort();
        }
        m_process.start(QStringLiteral("ffmpeg"),
                        {"-nostdin", "-v", "error", "-re", "-loop", "1", "-framerate", "25", "-i", picture, "-c:v",
                         "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p", "-g", "25",
                         "-f", "mpegts", QStringLiteral("tcp://127.0.0.1:%1?listen=1").arg(m_port)});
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

private:
    int m_port = 0;
    QProcess m_process;
};

// The asymmetric picture as the program's sender takes it (BGRX).
streamtest::Picture senderPicture()
{
    const QImage image = asymmetricPicture().convertToFormat(QImage::Format_RGB32);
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
    explicit OwnSender(const std::string& name) : m_ports(netvideo::portRange())
    {
        netvideo::setPortRange({21000 + int(::getpid() % 400) * 16, 16});
        netvideo::SendSettings settings;
        settings.name = name;
        m_sender = netvideo::realRuntime().sendCreate(settings);
        if (m_sender)
            m_feeder = std::make_unique<streamtest::Feeder>(m_sender, senderPicture(), 25, 1);
    }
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
    VGlobalInitializer::instance()->runInitList();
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
