// The presentation item. Picture mode: a presentation made by the office suite
// now, converted through the real runner (once per process), its first slide,
// page turns with the 2 s cross-fade, the page count from the folder, a
// second opening with a current cache that starts no runner, a changed
// document converted again. Live mode, on the stand-in runner over the real
// office server: the stored mode, the capture reply checked before anything
// is allocated, frames pulled from a shared-memory block the test writes, the
// page commands reaching the runner, the mode switch and the reaction to a
// lost runner.
#include "tests/media/office/ppt/pptfixture.h"

#include "core/appfolders.h"
#include "core/logmsgmanage.h"
#include "media/office/pagepictures.h"
#include "officerunner/protocol/officeframeblock.h"

#include <QRegularExpression>
#include <QSharedMemory>

#include <gtest/gtest.h>

#include <thread>

using namespace PptTest;

namespace {

// A point of each slide that shows only its background colour.
QPoint backgroundPoint(const QImage& page)
{
    return QPoint(page.width() * 9 / 10, page.height() * 9 / 10);
}

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QStringList runnerLogs()
{
    return QDir(appDataPath() + QStringLiteral("/Log/Office")).entryList(QDir::Files);
}

// An item on the three-slide show, ready from the cache.
std::unique_ptr<VPowerPointMediaItem> convertedThree()
{
    auto item = std::make_unique<VPowerPointMediaItem>(VSafeObjectRegistry::createGuid(), shows().three, false, 10000);
    item->openDocument();
    return item;
}

TEST(PptPictureMode, ConvertsThroughTheRunnerThenReusesTheCacheWithoutOne)
{
    ASSERT_TRUE(shows().made) << "the office suite made no presentation";
    ASSERT_TRUE(threeConverted());
    const QStringList logsBefore = runnerLogs();
    EXPECT_FALSE(logsBefore.isEmpty()) << "the conversion ran a runner";

    auto item = convertedThree();
    // Ready as openDocument returns: the pages came from the cache, no runner.
    EXPECT_EQ(item->initState(), InitReady);
    EXPECT_EQ(VOfficeServer::instance()->freePlaceCount(), 4);
    EXPECT_EQ(VOfficeServer::instance()->queuedConversionCount(), 0);
    EXPECT_EQ(runnerLogs(), logsBefore);
    EXPECT_EQ(item->pageCount(), 3);

    const QImage first = item->currentImage(false);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(QSize(item->info().width, item->info().height), first.size());
    // The yellow box in the top-left quarter, the slide's red elsewhere.
    EXPECT_TRUE(near(first.pixel(first.width() * 2 / 10, first.height() * 2 / 10), kBoxColour));
    EXPECT_TRUE(near(first.pixel(backgroundPoint(first)), kSlideColours[0]));
    first.save(QStringLiteral(OST_SCREENSHOT_DIR "/ppt_first_slide.png"));
}

TEST(PptPictureMode, PageTurnsCrossFadeOverTwoSeconds)
{
    ASSERT_TRUE(threeConverted());
    auto item = convertedThree();
    ASSERT_EQ(item->initState(), InitReady);
    const QImage first = item->currentImage(false);
    ASSERT_FALSE(first.isNull());
    const QPoint at = backgroundPoint(first);

    item->nextPage();
    EXPECT_EQ(item->currentPage(), 1);
    ASSERT_GE(item->transitionElapsed(), 0);
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() >= 400 || item->transitionElapsed() < 0; }, 10000));
    const QImage fading = item->currentImage(false);
    ASSERT_FALSE(fading.isNull());
    if (item->transitionElapsed() >= 0) {  // a loaded machine may have let the window pass
        EXPECT_FALSE(near(fading.pixel(at), kSlideColours[0], 8)) << "the fade has begun";
        EXPECT_FALSE(near(fading.pixel(at), kSlideColours[1], 8)) << "the fade has not ended";
    }
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() < 0; }, 10000));
    const QImage second = item->currentImage(false);
    EXPECT_TRUE(near(second.pixel(at), kSlideColours[1]));

    // 1000 ms into the window both pages weigh 0.5, and the picture keeps
    // its brightness (the old page is not first dimmed onto black).
    const QImage half = crossFadePages(first, second, 1000, VOfficeMedia::kTransitionMs);
    const QRgb oldColour = kSlideColours[0];
    const QRgb newColour = kSlideColours[1];
    const QRgb expected = qRgb((qRed(newColour) + qRed(oldColour)) / 2, (qGreen(newColour) + qGreen(oldColour)) / 2,
                               (qBlue(newColour) + qBlue(oldColour)) / 2);
    EXPECT_TRUE(near(half.pixel(at), expected)) << std::hex << half.pixel(at) << " " << expected;
    EXPECT_TRUE(near(crossFadePages(first, second, 0, 2000).pixel(at), oldColour));
    EXPECT_TRUE(near(crossFadePages(first, second, 2000, 2000).pixel(at), newColour));
    half.save(QStringLiteral(OST_SCREENSHOT_DIR "/ppt_fade_half.png"));

    // The pages wrap round both ways; a page past the end is the last one.
    item->previousPage();
    item->previousPage();
    EXPECT_EQ(item->currentPage(), 2);
    item->nextPage();
    EXPECT_EQ(item->currentPage(), 0);
    item->setPage(10);
    EXPECT_EQ(item->currentPage(), 2);
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() < 0; }, 10000));
    EXPECT_TRUE(near(item->currentImage(false).pixel(at), kSlideColours[2]));
}

// The stand-in runner answers "ok…" documents without writing pages: the
// test writes them into the folder the request names, as the runner would.
TEST(PptPictureMode, AChangedDocumentIsConvertedAgain)
{
    FakeServer fake;
    const QString path = fake.document(QStringLiteral("ok-talk.pptx"));
    const auto open = [&] {
        auto item = std::make_unique<VPowerPointMediaItem>(VSafeObjectRegistry::createGuid(), path, false, 10000);
        item->setOfficeServer(fake.server.get());
        item->openDocument();
        return item;
    };
    // The folders the conversion requests named so far. Each stand-in runner
    // keeps its own record file, and the files are read in the order of their
    // process ids, not of time: a request is found by its folder, never by
    // its place in the records.
    const auto requestedFolders = [&] {
        QStringList folders;
        for (const QString& line : fake.records().filter(QStringLiteral("open\t2\t")))
            folders += line.section(QLatin1Char('\t'), 3, 3).section(QLatin1Char(','), 0, 0);
        return folders;
    };
    // The folder of the one request that names none of the known folders,
    // once the runner got it; empty when no such request came.
    const auto newFolder = [&](const QStringList& known) {
        QString found;
        const bool came = waitFor([&] {
            const QStringList folders = requestedFolders();
            for (const QString& folder : folders)
                if (!known.contains(folder))
                    found = folder;
            return !found.isEmpty() && folders.size() == known.size() + 1;
        });
        EXPECT_TRUE(came) << "requests: " << requestedFolders().join(QLatin1Char(' ')).toStdString();
        return came ? found : QString();
    };
    const auto writePages = [](const QString& folder, int pages) {
        for (int i = 1; i <= pages; ++i) {
            QImage page(160, 90, QImage::Format_RGB32);
            page.fill(kSlideColours[i - 1]);
            ASSERT_TRUE(page.save(QDir(folder).filePath(QStringLiteral("%1.png").arg(i))));
        }
        ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("done.txt")), QByteArray()));
    };

    auto first = open();
    const QString firstFolder = newFolder({});
    ASSERT_FALSE(firstFolder.isEmpty());
    ASSERT_TRUE(QDir(firstFolder).exists()) << firstFolder.toStdString();
    writePages(firstFolder, 3);
    first.reset();

    // Unchanged: ready at once from the folder, no request.
    auto again = open();
    EXPECT_EQ(again->initState(), InitReady);
    EXPECT_EQ(again->pageCount(), 3);
    EXPECT_EQ(QSize(again->info().width, again->info().height), QSize(160, 90));
    again.reset();

    // Same size, other bytes: the digest differs, so a new folder and a new request.
    QByteArray changed = "not read by the stand-in runner";
    changed[0] = 'N';
    ASSERT_TRUE(writeFile(path, changed));
    auto edited = open();
    EXPECT_EQ(edited->initState(), InitOpening);
    // A request into another folder than the first one.
    const QString secondFolder = newFolder({firstFolder});
    ASSERT_FALSE(secondFolder.isEmpty());
    EXPECT_FALSE(QDir(firstFolder).exists()) << "the stale pages are dropped";
    ASSERT_TRUE(waitFor([&] { return settled(*edited); }));
    writePages(secondFolder, 2);
    edited.reset();

    // Another size: converted again as well.
    ASSERT_TRUE(writeFile(path, "a longer document than the one before"));
    auto grown = open();
    EXPECT_EQ(grown->initState(), InitOpening);
    EXPECT_FALSE(newFolder({firstFolder, secondFolder}).isEmpty());
}

// A runner that answers success without writing any page: no "1.png".
TEST(PptPictureMode, AFolderWithoutPagesFailsAndShowsNothing)
{
    FakeServer fake;
    VPowerPointMediaItem item(VSafeObjectRegistry::createGuid(), fake.document(QStringLiteral("ok-empty.pptx")), false,
                              10000);
    item.setOfficeServer(fake.server.get());
    item.openDocument();
    ASSERT_TRUE(waitFor([&] { return settled(item); }));
    EXPECT_EQ(item.initState(), InitFailed);
    EXPECT_EQ(item.info().excp, QStringLiteral("获取不了First-Page"));
    EXPECT_EQ(item.pageCount(), 0);
    EXPECT_TRUE(item.currentImage(true).isNull());
    // Its request asked for slide pictures of kind 2 into the cache folder at the screen's size.
    const QStringList opens = fake.records().filter(QStringLiteral("open\t2\t"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_TRUE(opens[0].contains(QStringLiteral("/FileCache_1/"))) << opens[0].toStdString();
    EXPECT_TRUE(opens[0].contains(QRegularExpression(QStringLiteral(",\\d+,\\d+\t")))) << opens[0].toStdString();
}

// A damaged presentation (18 bytes named ".pptx") through the real runner,
// in either mode: the item fails with the runner's own text first and what is
// wrong beside it; the operation log says it with the item's name.
TEST(PptPictureMode, ADamagedPresentationSaysWhatIsWrongInTheItemAndTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eighteen.pptx"));
    ASSERT_TRUE(writeFile(path, QByteArray("PK\x03\x04\x14\x00\x06\x00this is no", 18)));
    const QString damaged = QStringLiteral("文件已损坏（文件不完整，可能没有复制完整）");
    for (const qint32 mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "picture mode" : "live mode");
        VPowerPointMediaItem item(VSafeObjectRegistry::createGuid(), path, false, 10000);
        QDataStream extra(storedMode(mode));
        item.readExtra(extra);
        item.openDocument();
        ASSERT_TRUE(waitFor([&] { return settled(item); }, 120000));
        EXPECT_EQ(item.initState(), InitFailed);
        const QString expected = (mode == 1 ? QStringLiteral("无法打开ppt:%1：").arg(path) : QStringLiteral("找不到文件：")) +
                                 damaged;
        EXPECT_EQ(item.info().excp.toStdString(), expected.toStdString());
        EXPECT_EQ(item.info().shownReason().toStdString(), expected.toStdString());
        const QString line = QStringLiteral("素材无法使用：eighteen.pptx（%1）").arg(expected);
        EXPECT_TRUE(waitFor([&] {
            for (const VLogMsgInfoPtr& record : VLogMsgManage::instance()->records())
                if (record->text == line && record->level == 4)
                    return true;
            return false;
        })) << line.toStdString();
    }
}

TEST(PptExtraStream, TheStoredModeWinsOverTheSetting)
{
    struct Case
    {
        const char* name;
        QByteArray extra;
        bool imageMode;
    };
    const Case cases[] = {{"stored live", storedMode(0), false},
                          {"stored picture", storedMode(1), true},
                          {"nothing stored", QByteArray(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPowerPointMediaItem item(VSafeObjectRegistry::createGuid(), QStringLiteral("/nowhere/show.pptx"), false, 10000);
        EXPECT_TRUE(item.isImageMode()) << "the setting is on";
        QDataStream in(c.extra);
        item.readExtra(in);
        EXPECT_EQ(item.isImageMode(), c.imageMode);
        QByteArray written;
        QDataStream out(&written, QIODevice::WriteOnly);
        item.writeExtra(out);
        EXPECT_EQ(written, storedMode(c.imageMode ? 1 : 0));
    }
}

TEST(PptLiveMode, AStoredLiveItemOpensALiveShowWithANewKey)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("capture-stored.pptx"));
    ASSERT_TRUE(waitFor([&] { return settled(*item); }));
    ASSERT_EQ(item->initState(), InitReady);
    const QString key = item->captureKey();
    EXPECT_EQ(key.size(), 38);
    // Opened as a shared live show under the key, at a size; told to show slide 1.
    const QStringList opens = fake.records().filter(QStringLiteral("open\t"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_TRUE(opens[0].startsWith(QStringLiteral("open\t4\t"))) << opens[0].toStdString();
    EXPECT_TRUE(opens[0].contains(QStringLiteral("\t") + key + QStringLiteral(","))) << opens[0].toStdString();
    EXPECT_TRUE(opens[0].endsWith(QStringLiteral("\t") + key));
    EXPECT_TRUE(fake.recorded(QStringLiteral("message\t4\t%1\t1").arg(key)));
    // The stand-in's reply "3X640X360".
    EXPECT_EQ(item->pageCount(), 3);
    EXPECT_EQ(QSize(item->info().width, item->info().height), QSize(640, 360));
    EXPECT_EQ(item->frameBufferBytes(), 640 * 360 * 4);
}

TEST(PptLiveMode, TheCaptureReplyIsCheckedBeforeAnythingIsAllocated)
{
    struct Case
    {
        QString reason;
        bool accepted;
    };
    const Case cases[] = {{QStringLiteral("12X1920X1080"), true},
                          {QStringLiteral("1X8192X8192"), true},
                          {QStringLiteral("1X8193X10"), false},
                          {QStringLiteral("1X100000X100000"), false},
                          {QStringLiteral("2X2147483647X2147483647"), false},
                          {QStringLiteral("12X1920"), false},
                          {QStringLiteral("12X1920X"), false},
                          {QStringLiteral("X1920X1080"), false},
                          {QStringLiteral(""), false},
                          {QStringLiteral("12X1920X1080X4"), false},
                          {QStringLiteral("0X1920X1080"), false},
                          {QStringLiteral("3X-640X360"), false},
                          {QStringLiteral("3X640Y360"), false}};
    FakeServer fake;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        auto item = liveItem(fake, QStringLiteral("silent-show.pptx"));
        const auto client = item->officeClient();
        ASSERT_TRUE(client);
        // As the server hands on the runner's answer; the item takes it on
        // the main thread's next turn.
        client->reply(true, c.reason);
        ASSERT_TRUE(waitFor([&] { return settled(*item); }));
        if (c.accepted) {
            const auto reply = OfficeFrameBlock::parseCaptureReply(c.reason);
            EXPECT_EQ(item->initState(), InitReady);
            EXPECT_EQ(item->pageCount(), reply->slides);
            EXPECT_EQ(QSize(item->info().width, item->info().height), QSize(reply->width, reply->height));
            EXPECT_EQ(item->frameBufferBytes(), qsizetype(reply->width) * reply->height * 4);
        } else {
            EXPECT_EQ(item->initState(), InitFailed);
            EXPECT_EQ(item->frameBufferBytes(), 0);
            EXPECT_EQ(item->pageCount(), 0);
            EXPECT_FALSE(item->info().excp.isEmpty());
        }
    }
    // A failure answer keeps the runner's text; a runner that did not start
    // is asked for once more first, with a new show.
    auto item = liveItem(fake, QStringLiteral("silent-failing.pptx"));
    const auto first = item->officeClient();
    first->reply(false, QStringLiteral("启动转换器失败!!"));
    ASSERT_TRUE(waitFor([&] { return item->officeClient() != first; }));
    EXPECT_EQ(item->initState(), InitOpening);
    item->officeClient()->reply(false, QStringLiteral("启动转换器失败!!"));
    ASSERT_TRUE(waitFor([&] { return settled(*item); }));
    EXPECT_EQ(item->initState(), InitFailed);
    EXPECT_EQ(item->info().excp, QStringLiteral("启动转换器失败!!"));
    auto other = liveItem(fake, QStringLiteral("silent-refused.pptx"));
    other->officeClient()->reply(false, QStringLiteral("找不到文件"));
    ASSERT_TRUE(waitFor([&] { return settled(*other); }));
    EXPECT_EQ(other->info().excp, QStringLiteral("找不到文件")) << "no second try for a runner's own failure";
}

// The block the runner would write: the frame's pixels, the slide, the taken flag.
struct FrameBlock
{
    QSharedMemory memory;
    int width;
    int height;

    FrameBlock(const QString& key, int w, int h, qsizetype bytes = -1) : memory(key), width(w), height(h)
    {
        created = memory.create(bytes < 0 ? OfficeFrameBlock::blockBytes(w, h) : bytes);
    }
    void write(quint8 shade, qint32 slide)
    {
        memory.lock();
        auto* data = static_cast<char*>(memory.data());
        auto* pixels = reinterpret_cast<quint32*>(data);
        for (int i = 0; i < width * height; ++i)
            pixels[i] = qRgb(shade, 255 - shade, i % 256);
        OfficeFrameBlock::writeSlide(data, width, height, slide);
        data[OfficeFrameBlock::takenOffset(width, height)] = 0;
        memory.unlock();
    }
    quint8 taken()
    {
        memory.lock();
        const quint8 flag = static_cast<const char*>(memory.constData())[OfficeFrameBlock::takenOffset(width, height)];
        memory.unlock();
        return flag;
    }
    bool created = false;
};

// One frame request as the engine makes it.
const uchar* request(VPowerPointMediaItem& item, bool force)
{
    VMemoryImageRequest request;
    item.produceMemoryImage(nullptr, request, force);
    if (request.pixels) {
        EXPECT_EQ(request.rowLength, request.width);
        EXPECT_EQ(QSize(request.width, request.height), QSize(item.info().width, item.info().height));
    }
    return request.pixels;
}

TEST(PptLiveMode, FramesArePulledFromTheSharedBlockOncePerNewFrame)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("silent-frames.pptx"));
    item->officeClient()->reply(true, QStringLiteral("12X64X32"));
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    // No block yet: no frame.
    EXPECT_EQ(request(*item, false), nullptr);

    FrameBlock block(item->captureKey(), 64, 32);
    ASSERT_TRUE(block.created) << block.memory.errorString().toStdString();
    block.write(40, 1);
    const uchar* pixels = request(*item, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<const quint32*>(pixels)[5], qRgb(40, 215, 5));
    EXPECT_EQ(block.taken(), 1);
    // Nothing new: no frame; forced: the same frame again.
    EXPECT_EQ(request(*item, false), nullptr);
    pixels = request(*item, true);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<const quint32*>(pixels)[5], qRgb(40, 215, 5));
    EXPECT_EQ(item->currentPage(), 0);

    // The show moved to slide 5 by itself, reported from the engine's thread:
    // the page index follows, on the main thread.
    block.write(90, 5);
    const uchar* moved = nullptr;
    std::thread engine([&] { moved = request(*item, false); });
    engine.join();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(reinterpret_cast<const quint32*>(moved)[0], qRgb(90, 165, 0));
    EXPECT_TRUE(waitFor([&] { return item->currentPage() == 4; }));
    // A slide number the show does not have is not taken.
    block.write(91, 13);
    EXPECT_NE(request(*item, false), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(item->currentPage(), 4);

    // The record holds the size the show's reply announced; the engine's
    // frame requests never write it.
    block.write(92, 5);
    std::thread more([&] { EXPECT_NE(request(*item, false), nullptr); });
    more.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(QSize(item->info().width, item->info().height), QSize(64, 32));
}

TEST(PptLiveMode, ABlockSmallerThanTheReplySaysIsNotRead)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("silent-small.pptx"));
    item->officeClient()->reply(true, QStringLiteral("2X64X32"));
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    FrameBlock block(item->captureKey(), 64, 32, 64 * 32 * 4);  // without the slide and the flag
    ASSERT_TRUE(block.created);
    EXPECT_EQ(request(*item, false), nullptr);
    EXPECT_EQ(request(*item, true), nullptr);
}

TEST(PptLiveMode, AGoneBlockShowsTheLastFrameAgain)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("silent-gone.pptx"));
    item->officeClient()->reply(true, QStringLiteral("2X16X8"));
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    {
        FrameBlock block(item->captureKey(), 16, 8);
        ASSERT_TRUE(block.created);
        block.write(7, 1);
        ASSERT_NE(request(*item, false), nullptr);
    }
    const uchar* last = request(*item, false);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(reinterpret_cast<const quint32*>(last)[3], qRgb(7, 248, 3));
}

TEST(PptLiveMode, PageCommandsAndVisibilityGoToTheRunner)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("capture-pages.pptx"));
    ASSERT_TRUE(waitFor([&] { return settled(*item); }));
    ASSERT_EQ(item->initState(), InitReady);
    const QString key = item->captureKey();
    item->nextPage();
    item->previousPage();
    item->setPage(4);
    item->setShown(true);
    item->setShown(false);
    for (const QString& line : {QStringLiteral("message\t3\t%1\t0"), QStringLiteral("message\t2\t%1\t0"),
                                QStringLiteral("message\t4\t%1\t5"), QStringLiteral("message\t6\t%1\t0"),
                                QStringLiteral("message\t7\t%1\t0")})
        EXPECT_TRUE(fake.recorded(line.arg(key))) << line.arg(key).toStdString();
    // The page index waits for the show's frames.
    EXPECT_EQ(item->currentPage(), 0);
}

TEST(PptLiveMode, SwitchingTheModeReopensOnlyOnAChange)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("capture-switch.pptx"));
    ASSERT_TRUE(waitFor([&] { return settled(*item); }));
    ASSERT_EQ(item->initState(), InitReady);
    const auto client = item->officeClient();

    item->setImageMode(false);
    EXPECT_EQ(item->officeClient(), client);
    EXPECT_EQ(item->initState(), InitReady);

    // Picture mode: the old request is closed and the stand-in's answer has no pages.
    item->setImageMode(true);
    EXPECT_NE(item->officeClient(), client);
    EXPECT_FALSE(client->waiting());
    EXPECT_TRUE(item->captureKey().isEmpty());
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitFailed; }));
    EXPECT_EQ(item->info().excp, QStringLiteral("获取不了First-Page"));
    EXPECT_TRUE(fake.recorded(QStringLiteral("message\t5\t%1\t0").arg(client->key)));

    // Back to live, from the failed state: a new show with a new key.
    item->setImageMode(false);
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady; }));
    EXPECT_NE(item->captureKey(), client->key);
    EXPECT_EQ(fake.records().filter(QStringLiteral("open\t4\t")).size(), 2);
}

TEST(PptLiveMode, ALostRunnerReopensOnlyAReadyLivingItem)
{
    FakeServer fake;
    // Still opening: nothing happens.
    auto opening = liveItem(fake, QStringLiteral("silent-lost.pptx"));
    const auto waiting = opening->officeClient();
    ASSERT_EQ(opening->initState(), InitOpening);
    waiting->notifyDisconnected();
    QCoreApplication::processEvents();
    EXPECT_EQ(opening->initState(), InitOpening);
    EXPECT_EQ(opening->officeClient(), waiting);

    // Ready: reported from the server's thread, it opens again with a new key.
    waiting->reply(true, QStringLiteral("4X32X16"));
    ASSERT_TRUE(waitFor([&] { return opening->initState() == InitReady; }));
    const QString key = opening->captureKey();
    std::thread server([&] { waiting->notifyDisconnected(); });
    server.join();
    ASSERT_TRUE(waitFor([&] { return opening->officeClient() != waiting; }));
    EXPECT_EQ(opening->initState(), InitOpening);
    EXPECT_NE(opening->captureKey(), key);
    EXPECT_FALSE(waiting->waiting());

    // Gone before the main thread gets the notice: nothing runs for it.
    auto doomed = liveItem(fake, QStringLiteral("silent-doomed.pptx"));
    const auto doomedClient = doomed->officeClient();
    doomedClient->reply(true, QStringLiteral("4X32X16"));
    std::thread late([&] { doomedClient->notifyDisconnected(); });
    late.join();
    doomed.reset();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(doomedClient->reply(true, QStringLiteral("4X32X16"))) << "its callbacks were cleared";
}

TEST(PptLiveMode, DestroyingTheItemClosesItsRequest)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("silent-closing.pptx"));
    const auto client = item->officeClient();
    const QString key = client->key;
    ASSERT_TRUE(client->waiting());
    ASSERT_TRUE(waitFor([&] { return !fake.records().filter(QStringLiteral("open\t4\t")).isEmpty(); }));
    item.reset();
    EXPECT_FALSE(client->waiting());
    EXPECT_FALSE(client->reply(true, QStringLiteral("3X64X32")));
    EXPECT_TRUE(fake.recorded(QStringLiteral("message\t5\t%1\t0").arg(key)));
}

}  // namespace

namespace {

// The show of the real runner: frames reach the item through the block, and
// the page index follows next and previous as the show reports its slide.
TEST(PptLiveMode, TheRealRunnerPlaysTheShowAndThePageFollowsItsSlide)
{
    ASSERT_TRUE(shows().made);
    VPowerPointMediaItem item(VSafeObjectRegistry::createGuid(), shows().three, false, 10000);
    QDataStream extra(storedMode(0));
    item.readExtra(extra);
    item.setShown(true);  // in use from the start: the show is told once it runs
    item.openDocument();
    ASSERT_TRUE(waitFor([&] { return settled(item); }, 120000));
    ASSERT_EQ(item.initState(), InitReady) << item.info().excp.toStdString();
    EXPECT_EQ(item.pageCount(), 3);
    ASSERT_TRUE(OfficeFrameBlock::validSize(item.info().width, item.info().height));

    // The colour of the latest frame at the background point, once one with that colour came.
    const auto showsColour = [&](QRgb colour) {
        return waitFor(
            [&] {
                const uchar* pixels = request(item, false);
                if (!pixels)
                    return false;
                const int w = item.info().width;
                const int h = item.info().height;
                const QImage frame(pixels, w, h, w * 4, QImage::Format_RGB32);
                return near(frame.pixel(backgroundPoint(frame)), colour, 8);
            },
            30000);
    };
    // The show reports its slide a moment after its picture changed: the
    // page follows once a frame carries the new slide number.
    const auto followsTo = [&](int page) {
        return waitFor(
            [&] {
                request(item, false);
                return item.currentPage() == page;
            },
            10000);
    };
    EXPECT_TRUE(showsColour(kSlideColours[0]));
    EXPECT_TRUE(followsTo(0));
    item.nextPage();
    EXPECT_TRUE(showsColour(kSlideColours[1]));
    EXPECT_TRUE(followsTo(1)) << item.currentPage();
    item.setPage(2);
    EXPECT_TRUE(showsColour(kSlideColours[2]));
    EXPECT_TRUE(followsTo(2)) << item.currentPage();
    item.previousPage();
    EXPECT_TRUE(showsColour(kSlideColours[1]));
    EXPECT_TRUE(followsTo(1)) << item.currentPage();
    // The show loops: two on from slide 2 is slide 1.
    item.nextPage();
    item.nextPage();
    EXPECT_TRUE(showsColour(kSlideColours[0]));
    EXPECT_TRUE(followsTo(0)) << item.currentPage();
    const uchar* pixels = request(item, true);
    ASSERT_NE(pixels, nullptr);
    QImage(pixels, item.info().width, item.info().height, item.info().width * 4, QImage::Format_RGB32)
        .save(QStringLiteral(OST_SCREENSHOT_DIR "/ppt_live_frame.png"));
}

}  // namespace

namespace {

// A mode change while the document still opens in the old mode: that opening
// is dropped and the document opens in the new mode (reopen alone leaves an
// opening item be).
TEST(PptLiveMode, AModeChangeWhileOpeningOpensInTheNewMode)
{
    FakeServer fake;
    auto item = liveItem(fake, QStringLiteral("silent-changing.pptx"));
    const auto live = item->officeClient();
    ASSERT_EQ(item->initState(), InitOpening);
    item->reopen();
    EXPECT_EQ(item->officeClient(), live) << "reopen waits for the opening";

    item->setImageMode(true);
    EXPECT_TRUE(item->isImageMode());
    EXPECT_NE(item->officeClient(), live);
    EXPECT_FALSE(live->waiting());
    EXPECT_TRUE(item->captureKey().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !fake.records().filter(QStringLiteral("open\t2\t")).isEmpty(); }));
    // A late answer of the live opening reaches nobody.
    EXPECT_FALSE(live->reply(true, QStringLiteral("3X64X32")));
    EXPECT_EQ(item->initState(), InitOpening);
    EXPECT_EQ(item->frameBufferBytes(), 0);
}

}  // namespace
