// A picture added through the add command and placed on the output canvas is
// drawn by the real engine the right way up; switched to its reduced copy by
// the optimisation command it is drawn from the copy, still the right way up.

#include "commands/mediaaddcommands.h"
#include "commands/mediacommands.h"
#include "commands/pictureoptimizecommands.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "media/imagemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/pictureoptimize.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "tests/commands/enginehelpers.h"

#include <QHostAddress>
#include <QPainter>
#include <QProcess>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

// Runs one picture through add, placement and optimisation, and checks the same canvas pixels
// before and after the switch to the copy, so both ways of drawing must give the same orientation.
TEST(PictureOnEngine, APictureIsDrawnUprightFromItsSourceAndFromItsCopy)
{
    initEffectCatalogue();
    VConfiger::instance()->setValue("RealMode", false);
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    // Red top, blue bottom, a green mark at the top-left: a flip or a mirror shows.
    QTemporaryDir dir;
    const QString path = dir.path() + "/upright.png";
    QImage picture(640, 320, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 640, 160, qRgb(255, 0, 0));
        // Painted after the red half, which would otherwise cover the mark.
        painter.fillRect(0, 0, 160, 80, qRgb(0, 255, 0));
    }
    ASSERT_TRUE(picture.save(path));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    const QString id = VSafeObjectRegistry::createGuid();
    // The guid is chosen here and handed to the command, so the new item can be looked up by it
    // afterwards.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::AddFile>(library->getMediaGroup(1)->guid(), path, id));
    auto* item = dynamic_cast<VImageMediaItem*>(library->getMediaItem(id));
    ASSERT_NE(item, nullptr) << "a picture becomes a picture item";
    // The file is read in the background, so the width is checked only once the item is ready.
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    EXPECT_EQ(item->info().width, 640);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    // The rectangle covers the whole 64x32 canvas; the 640x320 picture has the same 2:1 shape, so
    // it shrinks by ten without distortion.
    ASSERT_NE(manager->addFileItem(VSafeObjectRegistry::createGuid(), item, nullptr, program->layerAt(0),
                                   axisRect(0, 0, 64, 32), true, true, 0),
              nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    // Canvas points are picture points divided by ten: (40, 4) is (400, 40) in the red half, (40,
    // 28) is (400, 280) in the blue half, and (6, 3) is (60, 30) inside the 160x80 green mark. A
    // vertical flip swaps red and blue; a mirror puts green at (58, 3), where red is expected.
    const std::vector<std::pair<QPoint, QRgb>> upright{
        {QPoint(40, 4), qRgb(255, 0, 0)}, {QPoint(40, 28), qRgb(0, 0, 255)}, {QPoint(6, 3), qRgb(0, 255, 0)},
        {QPoint(58, 3), qRgb(255, 0, 0)}};
    EXPECT_TRUE(shown.waitShows(upright));
    shown.saveLast("picture_on_engine.png");

    // The reduced copy, made on the pool, replaces the source in the engine.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::OptimizeOneImage>(item->guid(), true, 64, 32, false));
    ASSERT_TRUE(waitFor([&] { return item->isPictureOptimized(); }));
    EXPECT_EQ(item->shownFile(), VPictureOptimize::imageDataDir() + "/opt_" + id + ".png");
    // The item's info now gives the size of the copy instead of the source's 640.
    EXPECT_EQ(item->info().width, 64);
    // The copy keeps the 2:1 shape, so the same points and colours still hold.
    EXPECT_TRUE(shown.waitShows(upright));
    shown.saveLast("picture_copy_on_engine.png");

    shown.close();
    EXPECT_TRUE(clearCase());
}

// Unlike the picture case, this one doesn't wait for the item to become ready; waiting for the
// canvas colour covers opening the stream, decoding and drawing together.
TEST(PictureOnEngine, ANetworkStreamIsDrawnByTheEngine)
{
    initEffectCatalogue();
    VConfiger::instance()->setValue("RealMode", false);
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    // A green live stream on a free loopback port, sent until the case ends.
    QUdpSocket probe;
    // Binding to port 0 lets the system pick a free port, which is read back and then released so
    // that the stream can use it.
    ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)));
    const quint16 port = probe.localPort();
    probe.close();
    const QString address = QString("udp://127.0.0.1:%1").arg(port);
    QProcess sender;
    // The colour source has no end, and -re paces it at its 25 frames a second. With -g 25 a key
    // frame comes about once a second, so a receiver that joins late can soon start decoding.
    // Packets of 1316 bytes hold seven whole 188-byte transport stream packets.
    sender.start("ffmpeg", {"-v", "error", "-re", "-f", "lavfi", "-i", "color=c=green:size=320x180:rate=25",
                            "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-f",
                            "mpegts", address + "?pkt_size=1316"});
    ASSERT_TRUE(sender.waitForStarted(30000));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 64, 32);
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    const QString id = VSafeObjectRegistry::createGuid();
    // The command returns the item it made, so no lookup by guid is needed here.
    const Any made = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddNetLiveStream>(id, library->getMediaGroup(1), address));
    VMediaItemBase* stream = made.cast<VMediaItemBase*>();
    ASSERT_NE(stream, nullptr);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(manager->addFileItem(VSafeObjectRegistry::createGuid(), stream, nullptr, program->layerAt(0),
                                   axisRect(0, 0, 64, 32), true, true, 0),
              nullptr);
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    // The colour named green in ffmpeg is (0, 128, 0), not full 255 green. The frame is a single
    // colour, so this checks that the stream arrives and not which way up it is.
    EXPECT_TRUE(shown.waitShows({{QPoint(32, 16), qRgb(0, 128, 0)}, {QPoint(4, 4), qRgb(0, 128, 0)}}))
        << "init state " << stream->initState() << " source state " << stream->sourceState();
    shown.saveLast("stream_on_engine.png");

    shown.close();
    // The sender would run on by itself, so it is killed and waited for. If an assertion leaves
    // the test earlier, the QProcess destructor ends it instead.
    sender.kill();
    sender.waitForFinished(30000);
    EXPECT_TRUE(clearCase());
}
