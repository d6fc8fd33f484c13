// A live stream split into a grid shows the engine's own moving picture in
// the library: the source is kept open and its thumbnail is the engine's
// newest small picture of the stream (red above, blue below, as sent), not a
// stored picture loaded again, and its split children are told to cut their
// parts of it.

#include "commands/mediaaddcommands.h"
#include "media/mediagroup.h"
#include "media/splitinputs.h"
#include "tests/commands/enginehelpers.h"
#include "tests/tcplistening.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// ffmpeg serving a live MPEG-TS stream over HTTP to one reader: the top half
// red, the bottom half blue.
class HttpStream
{
public:
    HttpStream()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return;
        port = probe.serverPort();
        probe.close();
        server.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-re", "-f", "lavfi", "-i",
                      "nullsrc=s=320x180:r=25,geq=r='if(lt(Y,90),255,0)':g=0:b='if(lt(Y,90),0,255)',format=yuv420p",
                      "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-f", "mpegts",
                      "-listen", "1", QStringLiteral("http://127.0.0.1:%1/input.ts").arg(port)});
    }
    ~HttpStream()
    {
        server.kill();
        server.waitForFinished(10000);
    }
    bool listening() { return waitFor([this] { return TestNet::tcpListening(port); }, 60000); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/input.ts").arg(port); }

    int port = 0;
    QProcess server;
};

}  // namespace

TEST(SplitPreviewOnTheEngine, ASplitStreamShowsTheEnginesMovingPictureInItsThumbnail)
{
    ASSERT_NE(installRealEngine(), nullptr);
    // A canvas keeps the engine's render loop running.
    ASSERT_NE(blackCurrentCanvas("OutputCanvas", 64, 36), nullptr);
    HttpStream stream;
    ASSERT_TRUE(stream.listening()) << "ffmpeg did not serve the stream";

    VMediaManager* media = VMediaManager::instance();
    VMediaGroup* group = materialGroup();
    ASSERT_NE(group, nullptr);
    const QString guid = VSafeObjectRegistry::createGuid();
    VCMD::runCommand(std::make_shared<CmdImpl::Media::AddNetLiveStream>(guid, group, stream.address()));
    VMediaItemBase* source = media->getMediaItem(guid);
    ASSERT_NE(source, nullptr);
    const QList<VMediaItemBase*> parts = SplitInputs::cloneMediaItems(source, 2, 2, group);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(source->isAlwaysOpen());
    EXPECT_EQ(source->livePreviewSize(), QSize(2 * 48, 2 * 28));
    EXPECT_TRUE(SplitInputs::hasLivePreview(source));
    // Nothing shows the source on a canvas: it is open only because it is kept open.

    int partTold = 0;
    QObject::connect(parts.first(), &VMediaItemBase::thumbnailChangedSignal, [&partTold] { ++partTold; });
    // The engine's picture of the stream: red above, blue below.
    auto streamShown = [&] {
        const QImage picture = source->thumbnail().toImage();
        if (picture.size() != QSize(96, 56))
            return false;
        const QColor top = picture.pixelColor(48, 10), bottom = picture.pixelColor(48, 46);
        return top.red() > 180 && top.blue() < 80 && bottom.blue() > 180 && bottom.red() < 80;
    };
    const bool shown = waitFor(streamShown, 60000);
    source->thumbnail().save(QCoreApplication::applicationDirPath() + "/split_source_thumbnail.png");
    EXPECT_TRUE(shown) << "the thumbnail never showed the stream";
    EXPECT_GT(partTold, 0) << "the split parts were not told of the new picture";

    SplitInputs::setLivePreview(source, false, 1000);
    EXPECT_FALSE(SplitInputs::hasLivePreview(source));
    EXPECT_TRUE(clearCase());
}
