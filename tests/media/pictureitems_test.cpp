// Pictures and network streams of the library, the watcher of their folders
// and the reduced copies of large pictures.

#include "core/appfolders.h"
#include "core/datapack.h"
#include "media/filewatcher.h"
#include "media/httpmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/pictureoptimize.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Polls until done() holds and runs the main thread's events between looks, so that what arrives
// through the event loop can be delivered meanwhile. The condition is looked at before the time:
// one that already holds returns true at once, even with ms = 0, and false comes only after a look
// that failed past the limit.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A picture whose halves differ (red top, blue bottom) with a mark near the
// top-left corner, so that a flip or a swap of sides would show.
QImage asymmetric(int width, int height)
{
    // For 4000 x 3000 the red half covers rows 0 to 1499 and the green mark the first 500 columns
    // of rows 0 to 374. The mark lies inside the red half, so it has to be painted after it.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, qRgb(255, 0, 0));
    painter.fillRect(0, 0, width / 8, height / 8, qRgb(0, 255, 0));
    return image;
}

// Sorted, because the directory iterator promises no order and callers compare two of these lists
// for equality. Hidden and system files count too, so a stray file of that kind would also show.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

}  // namespace

// Each row runs through isValidStreamUrl alone, with no item or engine. The rows hold that a
// scheme's case does not matter, that the whole scheme must match and that a host must follow it,
// and that blanks, line ends and overlong text are refused. A failure prints the reason from
// streamUrlProblem and at most 60 characters of the address.
TEST(StreamAddress, OnlyWellFormedAddressesOfTheListedSchemesPass)
{
    struct Case
    {
        QString address;
        bool valid;
    } cases[] = {
        {"http://cam.example/live.m3u8", true},
        {"HTTPS://cam.example:8443/a/b.ts", true},
        {"rtsp://10.0.0.5:554/stream1", true},
        {"RtMp://live.example/app/key", true},
        {"udp://@239.0.0.1:1234", true},
        {"udp://239.0.0.1:1234?pkt_size=1316", true},
        {"srt://10.0.0.9:9000?mode=caller", true},
        {"tcp://10.0.0.7:17460", true},
        {"rtp://239.0.0.2:5004", true},
        {"tcpx://10.0.0.7:17460", false},
        {"ftp://files.example/a.mp4", false},
        // A listed scheme inside another one's name is no listed scheme.
        {"xhttp://cam.example/live", false},
        {"rtmpx://live.example/app/key", false},
        {"shttps://cam.example/live", false},
        {"http:cam.example/live", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"concat:a.mp4|b.mp4", false},
        {"subfile,,start,0,end,0,,:http://x/y", false},
        {"data:text/plain,abc", false},
        {" http://cam.example/live", false},
        {"http://cam.example/live\n", false},
        {"http://cam example/live", false},
        {"http:///nohost", false},
        {"rtsp://", false},
        {"", false},
        {"http://cam.example/" + QString(5000, 'a'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidStreamUrl(c.address), c.valid) << c.address.left(60).toStdString() << ": "
                                                        << streamUrlProblem(c.address).toStdString();
}

// The address is checked at two separate gates: when an item is created from a saved node, and
// again when its core is opened.
TEST(StreamItem, KeepsItsNameAndRefusesABadAddressOnLoad)
{
    VHttpMediaItem made("{4f0c53a3-8d9b-4b8e-9a4f-0e6ad1a0c001}", "rtsp://10.0.0.5:554/stream1");
    // No name was given, so the item takes the last part of its address.
    EXPECT_EQ(made.name(), "stream1");
    EXPECT_EQ(made.info().width, 960);
    EXPECT_EQ(made.mimeType(), "vmedia/http");
    made.rename("Stage camera", false);
    VDataPack node;
    made.save(node);

    // Saved under another id, as a second project would hold it.
    node.setAttribute("resourceid", "{4f0c53a3-8d9b-4b8e-9a4f-0e6ad1a0c002}");
    std::unique_ptr<VMediaItemBase> loaded(createHttpMediaItem(node));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Stage camera");
    EXPECT_EQ(loaded->path(), "rtsp://10.0.0.5:554/stream1");

    for (const char* hostile : {"file:///etc/shadow", "concat:/a|/b", "/dev/zero"}) {
        // A third id, since the item loaded above still lives under the second: a null result then
        // speaks of the address and not of an id in use.
        node.setAttribute("resourceid", "{4f0c53a3-8d9b-4b8e-9a4f-0e6ad1a0c003}");
        node.setAttribute("path", QString::fromLatin1(hostile));
        EXPECT_EQ(createHttpMediaItem(node), nullptr) << hostile;
    }

    // A stream whose address was changed behind its back is not opened.
    FakeMediaEngine engine;
    VEngineObject* core = engine.createFile();
    // The return value alone would not show that the engine was left alone, so its recorded calls
    // are searched as well. The good address afterwards goes through the same item and core, which
    // shows that a refusal does not block a later open.
    made.setPath("file:///etc/shadow");
    EXPECT_NE(made.openCore(core), 0);
    EXPECT_FALSE(engine.calls.join(' ').contains("openFile"));
    made.setPath("rtsp://10.0.0.5:554/stream1");
    EXPECT_EQ(made.openCore(core), 0);
    EXPECT_TRUE(engine.calls.join(' ').contains("openFile"));
}

// Up to the wait near the end the test calls the watcher's slot itself, so the exact lists do not
// depend on when the system's own notices arrive. The watcher compares each remembered file with
// its last known state and reports only a difference.
TEST(FileWatcher, ReportsChangesBelowTheFolderOnWholeComponentsOnly)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString a = root.path() + "/a", ab = root.path() + "/ab", sub = root.path() + "/a/sub";
    for (const QString& folder : {a, ab, sub})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString inA = a + "/1.png", inAb = ab + "/2.png", inSub = sub + "/3.png";
    for (const QString& file : {inA, inAb, inSub}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    VFileWatcher watcher;
    QList<QPair<QString, bool>> seen;
    QObject::connect(&watcher, &VFileWatcher::fileChanged,
                     [&seen](const QString& path, bool exists) { seen.append({path, exists}); });
    watcher.addFile(inA);
    watcher.addFile(inA);  // twice: still one remembered state
    watcher.addFile(inAb);
    watcher.addFile(inSub);

    ASSERT_TRUE(QFile::remove(inAb));
    ASSERT_TRUE(QFile::remove(inSub));
    watcher.slotDirectoryChanged(a);
    // The folder "a" covers "a/sub", never its sibling "ab".
    EXPECT_EQ(seen, (QList<QPair<QString, bool>>{{inSub, false}}));

    seen.clear();
    ASSERT_TRUE(QFile::remove(inA));
    // The list must hold inA alone: inSub is still missing, but that was reported before and is no
    // change now.
    watcher.slotDirectoryChanged(a);
    EXPECT_EQ(seen, (QList<QPair<QString, bool>>{{inA, false}}));

    // A re-check starts at the file's own folder: the sibling stays untested.
    seen.clear();
    // Opening for writing creates the empty file, and the temporary closes it at the end of the
    // statement. Both files are back, yet only the one below the re-checked folder may be
    // reported.
    QFile(inA).open(QIODevice::WriteOnly);
    QFile(inSub).open(QIODevice::WriteOnly);
    watcher.recheck(inSub);
    EXPECT_EQ(seen, (QList<QPair<QString, bool>>{{inSub, true}}));
    // A path that was never added gives no report, so the count stays at the one from before.
    watcher.recheck(root.path() + "/missing.png");
    EXPECT_EQ(seen.size(), 1);

    // The system watcher itself reports a file that goes.
    watcher.slotDirectoryChanged(a);
    // The watcher must have noted inA as present again first; otherwise its removal below would be
    // no change and the wait would run out.
    ASSERT_TRUE(seen.contains({inA, true}));
    seen.clear();
    ASSERT_TRUE(QFile::remove(inA));
    EXPECT_TRUE(waitFor([&] { return seen.contains({inA, false}); }))
        << "watched: " << watcher.watchedPaths().join(' ').toStdString();

    // The file exists and was last reported as present, so its removal would be reported if the
    // watcher still remembered it.
    watcher.forgetFile(inSub);
    seen.clear();
    QFile::remove(inSub);
    watcher.slotDirectoryChanged(sub);
    EXPECT_TRUE(seen.isEmpty());
}

// Gives each test a temporary folder of its own and the same target size. The optimizer is one
// shared instance, so the size is set before each test and does not depend on which ran earlier.
class PictureOptimize : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VPictureOptimize::instance()->setTargetSize(1920, 1080);
    }
    QString picture(const QString& name, int width, int height)
    {
        // A null format lets the toolkit choose by the file's suffix. The check is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        const QString path = m_dir.path() + "/" + name;
        // The toolkit writes no GIF; the reader knows a picture by its content.
        EXPECT_TRUE(asymmetric(width, height).save(path, name.endsWith("gif", Qt::CaseInsensitive) ? "PNG" : nullptr));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(PictureOptimize, ALargePictureGetsAReducedCopyNamedAfterItsId)
{
    const QString source = picture("wide.png", 4000, 3000);
    const QString id = "{0b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}";
    VImageMediaItem item(id, source);
    VPictureOptimize* optimizer = VPictureOptimize::instance();
    ASSERT_TRUE(optimizer->needsOptimize(&item, 0, 0));

    FakeMediaEngine engine;
    ASSERT_TRUE(optimizer->optimize(&item, 0, 0));
    const QString copy = VPictureOptimize::imageDataDir() + "/opt_" + id + ".png";
    EXPECT_EQ(item.optimizedPath(), copy);
    EXPECT_TRUE(item.isPictureOptimized());
    // The tighter side decides: 1920 / 4000 is 0.48 and 1080 / 3000 is 0.36, so both sides shrink
    // by 0.36 to 1440 x 1080.
    EXPECT_EQ(QImageReader(copy).size(), QSize(1440, 1080));
    EXPECT_EQ(item.info().width, 1440);
    EXPECT_EQ(item.info().height, 1080);
    // The copy keeps the picture's sides: red on top, blue below, the mark top-left.
    const QImage written(copy);
    // In the copy red ends at row 540 and the mark covers about 180 x 135. Column 720 is clear of
    // the mark, and all three points lie well away from the edges, where scaling blends colours.
    EXPECT_EQ(written.pixel(720, 100), qRgb(255, 0, 0));
    EXPECT_EQ(written.pixel(720, 1000), qRgb(0, 0, 255));
    EXPECT_EQ(written.pixel(20, 20), qRgb(0, 255, 0));

    VEngineObject* core = engine.createFile();
    EXPECT_EQ(item.openCore(core), 0);
    EXPECT_TRUE(engine.calls.last().contains(copy)) << engine.calls.last().toStdString();

    // Back to the source: its own size again.
    optimizer->restoreSource(&item);
    EXPECT_FALSE(item.isPictureOptimized());
    EXPECT_EQ(item.info().width, 4000);
    EXPECT_EQ(item.shownFile(), source);
    EXPECT_TRUE(QFile::exists(copy)) << "the copy stays on disk";

    // Saved and loaded again: the switch and the copy's path come back.
    ASSERT_TRUE(optimizer->optimize(&item, 0, 0));
    VDataPack node;
    item.save(node);
    // The new id ends in b7 while the copy's name still carries b6, so the path must come from the
    // saved node and not be built from the item's id.
    node.setAttribute("resourceid", "{0b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b7}");
    std::unique_ptr<VMediaItemBase> loaded(createImageMediaItem(node));
    auto* again = dynamic_cast<VImageMediaItem*>(loaded.get());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isPictureOptimized());
    EXPECT_EQ(again->optimizedPath(), copy);
    EXPECT_EQ(again->shownFile(), copy);
}

// One side over its limit is enough: 1000 x 1200 passes in width but not in height, while a
// picture of exactly the target size needs nothing. A name ending in gif, in either case, is left
// out whatever its size. With a width given, a height of 0 is taken as it stands: 100 x 50 is
// within 800, but 50 is more than 0.
TEST_F(PictureOptimize, DecidesWhichPicturesNeedIt)
{
    struct Case
    {
        QString name;
        QSize size;
        QSize limits;  // width 0: the target size
        bool needs;
    } cases[] = {
        {"exact.png", {1920, 1080}, {0, 0}, false},
        {"tall.png", {1000, 1200}, {0, 0}, true},
        {"big.gif", {4000, 3000}, {0, 0}, false},
        {"BIG.GIF", {4000, 3000}, {0, 0}, false},
        {"small.png", {100, 50}, {800, 0}, true},
        {"narrow.jpg", {640, 10}, {800, 0}, true},
    };
    for (const Case& c : cases) {
        const QString path = picture(c.name, c.size.width(), c.size.height());
        VImageMediaItem item("{0b7d1c2e-3f40-4a51-8c62-7d83e9f4a600}", path);
        EXPECT_EQ(VPictureOptimize::instance()->needsOptimize(&item, c.limits.width(), c.limits.height()), c.needs)
            << c.name.toStdString();
    }
}

TEST_F(PictureOptimize, NeverEnlargesAndLeavesAnItemWithoutItsFileAlone)
{
    const QString small = picture("small.png", 300, 200);
    VImageMediaItem item("{1b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}", small);
    // A picture already within the target still gets a copy when asked for one, at its own 300 x
    // 200.
    ASSERT_TRUE(VPictureOptimize::instance()->optimize(&item, 0, 0));
    EXPECT_EQ(QImageReader(item.optimizedPath()).size(), QSize(300, 200));

    const QString gone = picture("gone.png", 3000, 3000);
    // The item is made while its file exists and the file goes afterwards, so it is optimize that
    // meets the missing source. The item must then stay as it was, with no switch set and no
    // copy's path.
    VImageMediaItem missing("{2b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}", gone);
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_FALSE(VPictureOptimize::instance()->optimize(&missing, 0, 0));
    EXPECT_FALSE(missing.isPictureOptimized());
    EXPECT_TRUE(missing.optimizedPath().isEmpty());

    // Restoring an item whose source went keeps it on its copy.
    const QString kept = picture("kept.png", 3000, 3000);
    VImageMediaItem onCopy("{3b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}", kept);
    ASSERT_TRUE(VPictureOptimize::instance()->optimize(&onCopy, 0, 0));
    ASSERT_TRUE(QFile::remove(kept));
    // With the source gone the copy is the only picture left to show, so the switch has to stay
    // on.
    VPictureOptimize::instance()->restoreSource(&onCopy);
    EXPECT_TRUE(onCopy.isPictureOptimized());
}

TEST_F(PictureOptimize, AHostileResourceIdWritesNothing)
{
    const QString source = picture("large.jpg", 2500, 2500);
    const QString data = appDataPath();
    // Called before the listing, so that whatever its first use sets up is not taken for a change
    // made by the loop.
    VPictureOptimize::imageDataDir();
    const QStringList before = filesUnder(data);
    const QStringList beside = filesUnder(m_dir.path());
    // The id becomes part of the copy's file name, so it must be an id from end to end. A good id
    // with path steps behind it fails, and so does one with a line end, which a pattern closed by
    // $ would let through.
    for (const QString& id : {QString("../../../escaped"), QString("/tmp/escaped"), QString("{../../x}"),
                              QString("{0b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}/../../y"), QString("a\\..\\b"),
                              QString(), QString("{0b7d1c2e-3f40-4a51-8c62-7d83e9f4a5b6}\n")}) {
        const VPictureCopy copy = VPictureOptimize::makeCopy(source, id, QSize(1920, 1080));
        EXPECT_FALSE(copy.ok) << id.toStdString();
        // Made with a proper id that is then overwritten, so the refusal is that of optimize and
        // not of the item's construction.
        VImageMediaItem item(VSafeObjectRegistry::createGuid(), source);
        item.info().resourceid = id;
        EXPECT_FALSE(VPictureOptimize::instance()->optimize(&item, 0, 0)) << id.toStdString();
        EXPECT_FALSE(item.isPictureOptimized());
    }
    // Both listings compare paths, not contents: no file may have appeared or gone in the data
    // folder or beside the source.
    EXPECT_EQ(filesUnder(data), before);
    EXPECT_EQ(filesUnder(m_dir.path()), beside);
    EXPECT_FALSE(QFile::exists("/tmp/escaped"));
}
