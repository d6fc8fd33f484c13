// A network video source added through its command, placed on a layer and
// drawn by the real engine on a headless canvas: the sender's asymmetric
// picture (red top with a green corner mark, blue bottom, a white word) shows
// the right way up.

#include "commands/captureaddcommands.h"
#include "commands/programfileplacement.h"
#include "media/ndiconnectdata.h"
#include "media/ndimediaitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "tcplistening.h"
#include "tests/commands/enginehelpers.h"

#include <QFont>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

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

}  // namespace

TEST(NetworkSourceOnTheEngine, AnAddedSourceShowsTheSendersPictureTheRightWayUp)
{
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);

    QTemporaryDir dir;
    const QString picture = dir.filePath("stage.png");
    ASSERT_TRUE(asymmetricPicture().save(picture));
    PictureSender sender(picture);
    ASSERT_TRUE(sender.listening()) << "the sender did not start";

    st_NDIConnectDataStru source;
    source.netName = QStringLiteral("STAGE-PC (Screen, 1)");
    source.uiName = QStringLiteral("Stage");
    source.ip = sender.address();
    const QString guid = VSafeObjectRegistry::createGuid();
    auto add = std::make_shared<CmdImpl::Media::AddNDI>(guid, materialGroup(), source);
    ASSERT_TRUE(VCMD::runCommand(add).cast<bool>());
    auto* item = dynamic_cast<VNdiMediaItem*>(VMediaManager::instance()->getMediaItem(guid));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isAlwaysOpen());
    EXPECT_EQ(item->info().height, 1000) << "1920 x 1000 until the source has opened";

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    auto place = std::make_shared<CmdImpl::ProgramFile::Add>(item, program->layerAt(0), axisRect(0, 0, kWidth, kHeight), 0);
    ASSERT_NE(VCMD::runCommand(place).cast<VProgramFileItemBase*>(), nullptr);
    program->play(api->alignedTime(1));
    // The source opens and reports its size.
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; })) << "the source did not open";
    EXPECT_EQ(item->info().width, kWidth);
    EXPECT_EQ(item->info().height, kHeight);

    ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
    ASSERT_TRUE(shown.isValid());
    const bool right = shown.waitShows(expectedPoints());
    shown.saveLast("ndi_source_canvas.png");
    EXPECT_TRUE(right) << "the canvas did not show the sender's picture the right way up";

    shown.close();
    EXPECT_TRUE(clearCase());
}
