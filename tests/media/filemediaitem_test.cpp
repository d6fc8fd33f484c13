/*
 * Checks how media items learn the state of their source and report it. The file tests start a
 * probe on a thread pool, wait until its outcome has reached the item, and compare that with
 * ffprobe or with the expected failure. Others delete an item in the middle of its probe or
 * rebuild one from a saved node. The stream tests need no playing engine: they hand status events
 * straight to the item and then read its state, its reason and the operation log.
 */
#include "core/globalinitializer.h"
#include "core/logmsgmanage.h"
#include "engine/playrecords.h"
#include "media/filemediaitem.h"
#include "media/httpmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/ndimediaitem.h"
#include "tests/media/fakemediaengine.h"
#include "tests/sharedmedia.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>

namespace {

// False covers a program that cannot start, one still running after 60 seconds and a non-zero exit
// code; out is written only on success.
bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// What ffprobe reports for the first video stream and the container.
struct Probe
{
    int width = 0, height = 0;
    // The aspect is that of a single pixel: "4:3" becomes 1.333, and a value without a colon
    // leaves it at 1.
    double aspect = 1, durationMs = 0;
};

// A failed run returns the defaults, so a width of 0 tells the caller that there is nothing to
// compare with.
Probe ffprobe(const QString& path)
{
    QString out;
    Probe p;
    if (!run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height,sample_aspect_ratio:format=duration", "-of", "default=nw=1", path},
             &out))
        return p;
    for (const QString& line : out.split('\n')) {
        // Each line reads like "width=320". The value is everything after the first equals sign,
        // and a duration of "2.000000" seconds becomes 2000 ms.
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "width")
            p.width = value.toInt();
        else if (key == "height")
            p.height = value.toInt();
        else if (key == "duration")
            p.durationMs = value.toDouble() * 1000;
        else if (key == "sample_aspect_ratio" && value.contains(':'))
            p.aspect = value.section(':', 0, 0).toDouble() / value.section(':', 1).toDouble();
    }
    return p;
}

class FileItemProbe : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        clip = dir->path() + "/clip.mp4";
        sound = dir->path() + "/sound.m4a";
        // A 2 s 320x240 clip with 4:3 pixels and 1 s of sound.
        ASSERT_TRUE(sharedmedia::copy("clip.mp4", clip));
        ASSERT_TRUE(sharedmedia::copy("sound.m4a", sound));
    }
    static void TearDownTestSuite()
    {
        // Destroying the temporary directory object also deletes the directory, with the copies
        // and broken files the tests wrote into it.
        delete dir;
        dir = nullptr;
    }
    static bool waitProbed(VCoreMediaCreator* item)
    {
        // The guard turns null if the item is destroyed, which a raw pointer could not show.
        QPointer<VCoreMediaCreator> guard(item);
        return waitForCreator(guard, [item] { return !item->isProbing(); }, 20000);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString clip, sound;
    // A new pool for each test. Its destructor waits for running tasks, so no probe of one test
    // runs on into the next.
    QThreadPool pool;
};

} // namespace

TEST_F(FileItemProbe, AVideoClipIsProbedOnThePoolAsFfprobeSeesIt)
{
    const Probe expected = ffprobe(clip);
    // Makes sure ffprobe itself worked; otherwise the comparisons below would be against zeros.
    ASSERT_EQ(expected.width, 320);
    VFileMediaItem item(MediaType::Video, VSafeObjectRegistry::createGuid(), clip);
    // Name, size and type are known from construction on, before any probe has started.
    EXPECT_EQ(item.initState(), InitOpening);
    EXPECT_EQ(item.info().name, "clip.mp4");
    EXPECT_EQ(item.info().size, QFileInfo(clip).size());
    EXPECT_EQ(item.mimeType(), "vmedia/video");
    item.startInitialize(&pool);
    ASSERT_TRUE(waitProbed(&item));
    EXPECT_EQ(item.initState(), InitReady);
    EXPECT_EQ(item.sourceState(), SourcePresent);
    EXPECT_EQ(item.info().width, expected.width);
    EXPECT_EQ(item.info().height, expected.height);
    EXPECT_NEAR(item.info().aspect, expected.aspect, 0.001);
    EXPECT_NEAR(double(item.info().duration), expected.durationMs, 50);
    EXPECT_TRUE(item.info().videoCodec.contains("264")) << item.info().videoCodec.toStdString();
}

TEST_F(FileItemProbe, AnAudioFileEndsWithoutPictureSize)
{
    VFileMediaItem item(MediaType::Audio, VSafeObjectRegistry::createGuid(), sound);
    item.startInitialize(&pool);
    ASSERT_TRUE(waitProbed(&item));
    EXPECT_EQ(item.initState(), InitReady);
    // No picture size is a valid outcome for sound: the item is ready all the same.
    EXPECT_EQ(item.info().width, 0);
    EXPECT_EQ(item.info().height, 0);
    EXPECT_NEAR(double(item.info().duration), ffprobe(sound).durationMs, 100);
}

TEST_F(FileItemProbe, AMissingOrChangedFileIsReportedAndNotProbed)
{
    const QString copy = dir->path() + "/copy.mp4";
    ASSERT_TRUE(QFile::copy(clip, copy));
    // Built while the copy is still intact, since the item takes in the file's size on
    // construction. Bytes appended earlier would belong to the file it knows, and nothing would
    // count as changed.
    VFileMediaItem changed(MediaType::Video, VSafeObjectRegistry::createGuid(), copy);
    {
        // The scope closes the file, and so flushes the added bytes, before the item looks at it.
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    }
    VFileMediaItem missing(MediaType::Video, VSafeObjectRegistry::createGuid(), dir->path() + "/none.mp4");
    for (VFileMediaItem* item : {&changed, &missing}) {
        item->startInitialize(&pool);
        ASSERT_TRUE(waitProbed(item));
        EXPECT_EQ(item->sourceState(), SourceMissing);
        EXPECT_EQ(item->initState(), InitOpening);  // unchanged
        // The value an item carries until it is probed. The clip lasts about 2000 ms, so a probe
        // that ran by mistake would show here.
        EXPECT_EQ(item->info().duration, 60000);    // not probed
    }
}

TEST_F(FileItemProbe, AnItemRemovedWhileItsProbeRunsIsNotTouched)
{
    // The item's own probe runs on the pool, held until the item is gone; its
    // result must then be dropped, never applied to the freed item.
    struct Gate {
        // Guards open. The two counters are atomic because the pool thread and the test thread
        // both use them.
        std::mutex lock;
        std::condition_variable wake;
        bool open = false;
        std::atomic<int> probed{0};
        std::atomic<int> applied{0};
    };
    auto gate = std::make_shared<Gate>();
    struct HeldItem : VFileMediaItem {
        HeldItem(const QString& path, std::shared_ptr<Gate> g)
            : VFileMediaItem(MediaType::Video, VSafeObjectRegistry::createGuid(), path)
            , gate(std::move(g))
        {
        }
        // Wraps the real probe in one that waits at the gate. The closure holds the gate by shared
        // pointer and does not capture this, because it goes on running after the item is deleted.
        ProbeFn makeProbe() override
        {
            ProbeFn real = VFileMediaItem::makeProbe();
            return [real, g = gate] {
                {
                    // The predicate covers spurious wake-ups and a gate opened before the wait
                    // began. The scope frees the lock before the real probe starts.
                    std::unique_lock lock(g->lock);
                    g->wake.wait(lock, [&] { return g->open; });
                }
                ApplyFn apply = real();
                ++g->probed;
                return ApplyFn([apply, g](VCoreMediaCreator& c) {
                    // Counted before apply is tested, so that even an empty result delivered to an
                    // item would be noticed.
                    ++g->applied;
                    if (apply)
                        apply(c);
                });
            };
        }
        std::shared_ptr<Gate> gate;
    };
    auto* item = new HeldItem(clip, gate);
    item->startInitialize(&pool);
    // With the gate closed the probe cannot finish, so the deletion below is certain to fall in
    // the middle of it.
    EXPECT_TRUE(item->isProbing());
    delete item;
    {
        std::lock_guard lock(gate->lock);
        // Set under the lock, so the waiting thread cannot miss the change between testing open
        // and going to sleep.
        gate->open = true;
    }
    gate->wake.notify_all();
    // First the worker has to finish, then any queued delivery gets its chance to run. Without
    // both steps, an applied count of 0 would prove nothing.
    ASSERT_TRUE(pool.waitForDone(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(gate->probed.load(), 1); // the probe did run after the removal
    EXPECT_EQ(gate->applied.load(), 0); // and its result was dropped
}

TEST_F(FileItemProbe, TheLibraryCreatorBuildsAnItemFromASavedNode)
{
    auto creator = VGlobalInitializer::instance()->mediaItemCreators.value(MediaType::Video);
    ASSERT_TRUE(creator);
    VDataPack node;
    st_PlainMediaInfoStru saved;
    saved.resourceid = VSafeObjectRegistry::createGuid();
    saved.path = clip;
    // Differs from path on purpose: the item's name has to come from here, "Intro.mp4", and not
    // from the file, "clip.mp4".
    saved.referPath = "/library/Intro.mp4";
    saved.size = QFileInfo(clip).size();
    saved.width = 320;
    saved.height = 240;
    saved.duration = 2000;
    // A saved reason must not come back with the item, which starts with the default text again.
    saved.excp = "kept out";
    saved.save(node);
    std::unique_ptr<VMediaItemBase> item(creator(node));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->guid(), saved.resourceid);
    EXPECT_EQ(item->name(), "Intro.mp4");
    EXPECT_EQ(item->info().width, 320);
    EXPECT_EQ(item->info().duration, 2000);
    EXPECT_EQ(item->info().excp, "Unkown Exception");
    // Ready straight from the saved values, before initialize is called.
    EXPECT_EQ(item->initState(), InitReady);
    EXPECT_TRUE(item->initialize());  // on the calling thread
    EXPECT_EQ(item->sourceState(), SourcePresent);

    // An empty reference path gives an empty name; the item does not fall back to the file's name.
    node.setAttribute("referPath", QString());
    std::unique_ptr<VMediaItemBase> unnamed(creator(node));
    EXPECT_EQ(unnamed->name(), "");
}

namespace {

// Bytes from a fixed seed, written under the name.
QString randomBytesFile(const QString& path, int size)
{
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(86);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random() & 0xFF);
    QFile file(path);
    // An empty result means the file could not be opened or was written only in part; the caller
    // checks for it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        return QString();
    return path;
}

// Tests the condition before the deadline, so one that already holds passes even with 0 ms. Events
// are processed between the tests, because results queued from other threads would otherwise never
// arrive.
bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Text may match in part, but level and module must both be 4, so a record of another level that
// names the same file does not count.
bool operationLogHolds(const QString& text)
{
    for (const VLogMsgInfoPtr& record : VLogMsgManage::instance()->records())
        if (record->text.contains(text) && record->level == 4 && record->module == 4)
            return true;
    return false;
}

} // namespace

// A file that is no medium (random bytes under a media name) is found out by
// the probe that runs when it is added: the item fails at once, with the
// reason in the operator's words, and the operation log says so.
TEST_F(FileItemProbe, ADamagedFileFailsAtOnceWithItsReason)
{
    const QString damaged = QStringLiteral("文件已损坏或不是媒体文件，无法识别其格式");
    // The broken files are written while this table is built. The good clip is the control: it
    // takes the same path and must keep the default reason.
    const struct
    {
        const char* what;
        int kind;
        QString path;
        int state;
        QString reason;
    } cases[] = {
        {"random bytes named .mp4", MediaType::Video, randomBytesFile(dir->path() + "/broken.mp4", 256 * 1024),
         InitFailed, damaged},
        {"random bytes named .m4a", MediaType::Audio, randomBytesFile(dir->path() + "/broken.m4a", 64 * 1024),
         InitFailed, damaged},
        {"random bytes named .png", MediaType::Picture, randomBytesFile(dir->path() + "/broken.png", 4096),
         InitFailed, damaged},
        {"a good clip", MediaType::Video, clip, InitReady, QStringLiteral("Unkown Exception")},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.path.isEmpty()) << c.what;
        std::unique_ptr<VFileMediaItem> item;
        // Pictures have a class of their own; the base pointer lets the checks below serve both
        // kinds.
        if (c.kind == MediaType::Picture)
            item = std::make_unique<VImageMediaItem>(VSafeObjectRegistry::createGuid(), c.path);
        else
            item = std::make_unique<VFileMediaItem>(c.kind, VSafeObjectRegistry::createGuid(), c.path);
        item->startInitialize(&pool);
        ASSERT_TRUE(waitProbed(item.get())) << c.what;
        EXPECT_EQ(item->initState(), c.state) << c.what;
        // Damaged is not missing: the file is there and unchanged, only its content cannot be
        // used.
        EXPECT_EQ(item->sourceState(), SourcePresent) << c.what;
        EXPECT_EQ(item->info().excp, c.reason) << c.what;
        // Looks for the file name, which differs from case to case, so a record of one case cannot
        // satisfy another.
        if (c.state == InitFailed)
            EXPECT_TRUE(waitUntil([&] { return operationLogHolds(QFileInfo(c.path).fileName()); }, 20000))
                << c.what << ": no record in the operation log";
    }
}

// A network screen whose sender stopped (or never was on the LAN) fails with
// a reason in words, on its tile and in the operation log, not the record's
// stored default.
TEST(StreamFailure, ANetworkScreenThatDoesNotAnswerFailsWithItsReasonInWords)
{
    VNdiMediaItem screen(VSafeObjectRegistry::createGuid(), QStringLiteral("NDI:stage,10.0.0.9"));
    // Pins the text shown before the failure, so that the reason checked below must come from the
    // event.
    ASSERT_EQ(screen.info().shownReason(), QStringLiteral("原因未知"));
    // The event is handed over directly, so neither an engine object nor a network is needed.
    screen.onCoreEvent(nullptr, pellumar::kStatusOpenFailed);
    EXPECT_EQ(screen.initState(), InitFailed);
    EXPECT_TRUE(screen.info().shownReason().startsWith(QStringLiteral("网络屏幕没有应答")))
        << screen.info().shownReason().toStdString();
    EXPECT_TRUE(waitUntil([&] { return operationLogHolds(QStringLiteral("网络屏幕无法打开：NDI（")); }, 20000));
    // Its sender back, the screen opens again: the log says the loss has ended.
    screen.onCoreEvent(nullptr, pellumar::kStatusOpened);
    EXPECT_EQ(screen.initState(), InitReady);
    EXPECT_TRUE(waitUntil(
        [&] {
            // Compares the whole text and expects level 1, so operationLogHolds, which looks for
            // level 4, cannot be used here.
            for (const VLogMsgInfoPtr& record : VLogMsgManage::instance()->records())
                if (record->text == QStringLiteral("网络屏幕已恢复：NDI") && record->level == 1 && record->module == 4)
                    return true;
            return false;
        },
        20000));
}

// A network stream the engine failed to open learns why from the engine: a
// port nobody listens on refuses the connection.
TEST(StreamFailure, AFailedStreamLearnsItsReasonFromTheEngine)
{
    // Listening without naming a port lets the system pick a free one; closing the server then
    // leaves a port that refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();  // now nobody listens there
    VHttpMediaItem stream(VSafeObjectRegistry::createGuid(), QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    stream.onCoreEvent(nullptr, pellumar::kStatusOpenFailed);
    EXPECT_EQ(stream.initState(), InitFailed);
    // Read before waitUntil starts to process events, since the precise reason later takes the
    // place of this general text in the same field.
    EXPECT_TRUE(stream.info().excp.startsWith(QStringLiteral("网络媒体无法打开"))) << stream.info().excp.toStdString();
    EXPECT_TRUE(waitUntil([&] { return stream.info().excp == QStringLiteral("连接被拒绝：该地址没有提供媒体流"); },
                          60000))
        << stream.info().excp.toStdString();
    // The log is searched for the general wording, not for the precise reason the item shows by
    // now.
    EXPECT_TRUE(waitUntil([&] { return operationLogHolds(QStringLiteral("网络媒体无法打开")); }, 20000));
}
