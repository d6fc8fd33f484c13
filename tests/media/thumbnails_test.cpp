/*
 * Checks how thumbnails are produced, cached and delivered, from single library items up to the
 * collage that stands for a project. The fixture gives each test a temporary folder, a file cache
 * in it and a manager on that cache, and collects what the manager's signal delivers. Pictures and
 * videos are made by pool jobs whose results arrive through the main thread's event loop, so tests
 * must run events before they look for a result, while other kinds answer inside the call. The
 * remaining tests need no fixture: they check the kind icons, the collage geometry pixel by pixel,
 * and the getter that works on the program's own cache.
 */
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/mediatables.h"
#include "media/entrancemediaitem.h"
#include "media/mediafilecache.h"
#include "media/mediaitembase.h"
#include "media/thumbnails.h"
#include "tests/sharedmedia.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop while it waits, because deliveries queued for the main thread would never
// arrive if it only slept. The condition is tested before the clock, so a result that is already
// there counts whatever the limit, and false means that the time ran out.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A library item of any kind; thumbnails need only its kind, path and guid.
class PlainItem : public VCoreFileMediaItemBase
{
public:
    using VCoreFileMediaItemBase::VCoreFileMediaItemBase;
    int openCore(VEngineObject*) override { return 0; }
};

using Item = std::unique_ptr<PlainItem>;

Item makeItem(int type, const QString& path)
{
    auto item = std::make_unique<PlainItem>(type, VSafeObjectRegistry::createGuid(), "item");
    item->setPath(path);
    return item;
}

// One delivered picture as the manager's signal hands it over.
struct Delivery
{
    // The pointer is only compared with the item that asked, never followed. The thread is noted
    // inside the slot, since it can't be told afterwards.
    VMediaItemBase* item = nullptr;
    QImage image;
    bool onMainThread = false;
};

// CRC of a PNG chunk (type and data).
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        // The cast to an unsigned byte matters: a negative char would otherwise be sign-extended
        // and flip the upper 24 bits as well.
        crc ^= quint8(c);
        // One bit per turn, lowest first. The subtraction gives a mask of all ones when the low
        // bit is set and zero when it is not, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims width x height pixels.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The pixel data stays that of a 4 x 4 picture; only the header is changed, so the file is
    // tiny whatever size it claims.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height, then the CRC after 13 data bytes.
    auto put = [&png](int at, quint32 v) {
        // PNG stores numbers with the high byte first: 40000 is 0x9C40 and is written as 00 00 9C
        // 40.
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    // Must come after both sizes are written, as the checksum covers them. The 17 bytes from
    // offset 12 are the chunk type (4) and its data (13), which puts the CRC at 12 + 17 = 29. With
    // a stale CRC a reader could reject the file as damaged before it considers the size.
    put(29, crc32(png.mid(12, 17)));
    return png;
}

class ThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // The converter may be slow on a loaded machine: videos wait long for their frame.
        VConfiger::instance()->setValue("ThumLoadTimeout", 90000);
        // A failure here leaves the manager and the cache unset; the test body is then skipped,
        // and TearDown only resets empty pointers.
        ASSERT_TRUE(dir.isValid());
        cache = std::make_unique<VMediaFileCache>("FileCache_1", VMediaFileCache::Expiry::Delete, dir.path());
        manager = std::make_unique<VThumbnailManager>(cache.get());
        // The manager is also the context object, so the slot runs in the manager's thread even if
        // a pool thread emits, and the connection ends with the manager.
        QObject::connect(manager.get(), &VThumbnailManager::getMeidaImageDone, manager.get(),
                         [this](VMediaItemBase* item, QImage image) {
                             deliveries.append({item, image, QThread::currentThread() == qApp->thread()});
                         });
    }
    void TearDown() override
    {
        // The manager was handed a plain pointer to the cache, so it has to go first.
        manager.reset();
        cache.reset();
    }
    QString media(const char* name)
    {
        const QString path = dir.filePath(name);
        // A failed copy is recorded but the path is still returned, because the ASSERT macros
        // can't be used in a function that returns a value.
        EXPECT_TRUE(sharedmedia::copy(name, path));
        return path;
    }
    QString cachedFile(const QString& path) const
    {
        // The cache gives a path relative to its folder. The result names where the picture
        // belongs and does not show that the file exists.
        return cache->folder().filePath(cache->thumbnailPath(thumbnailKey(path)));
    }
    // For tests that expect nothing to arrive: an empty list proves something only once the pool
    // is idle and its queued results have been handled. Waiting for the pool blocks this thread,
    // so events are run afterwards, the second time for anything the first pass left behind. False
    // means the pool was still busy after two minutes.
    bool settle()
    {
        const bool idle = manager->pool()->waitForDone(120000);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return idle;
    }

    QTemporaryDir dir;
    std::unique_ptr<VMediaFileCache> cache;
    std::unique_ptr<VThumbnailManager> manager;
    QList<Delivery> deliveries;
};

TEST_F(ThumbnailTest, PicturesAndVideosAreMadeOnceThenServedFromTheCache)
{
    struct Case {
        const char* name;
        int type;
        QSize size;
    };
    const Case cases[] = {
        {"still.png", MediaType::Picture, QSize(32, 32)},    // small pictures keep their size
        {"photo.jpg", MediaType::Picture, QSize(512, 288)},  // large ones are decoded to fit
        {"long.mp4", MediaType::Video, QSize(320, 180)},     // the frame at 2 s
        {"small.mp4", MediaType::Video, QSize(320, 180)},    // a 1 s clip gives its first frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that index 0 is the freshly made picture and index 1 the one
        // from the cache.
        deliveries.clear();
        const QString path = media(c.name);
        Item item = makeItem(c.type, path);
        manager->produce(item.get());
        // No events have run since the request, so only a delivery made inside the call itself
        // could show up here.
        EXPECT_TRUE(deliveries.isEmpty()) << "made on the pool, not at once";
        ASSERT_TRUE(waitUntil([&] { return !deliveries.isEmpty(); }));
        ASSERT_EQ(deliveries.size(), 1);
        EXPECT_EQ(deliveries[0].item, item.get());
        EXPECT_TRUE(deliveries[0].onMainThread);
        EXPECT_EQ(deliveries[0].image.size(), c.size);

        const QString file = cachedFile(path);
        // Checked without further waiting: the file and its entry must be in place by the time the
        // picture is delivered. A plain existence check would be weaker, since an empty relative
        // path resolves to the cache folder itself.
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_EQ(QImage(file).size(), c.size);
        EXPECT_TRUE(cache->entries().value(thumbnailKey(path)).contains("fileSize"));
        const QDateTime written = QFileInfo(file).lastModified();

        // Second request: read back from the cache on the pool (a library of
        // hundreds of pictures opens without reading them on the main
        // thread), not made again: the file stays as it was.
        manager->produce(item.get());
        // Waits for at least two, so that a surplus delivery fails the next check at once instead
        // of running into the time limit.
        ASSERT_TRUE(waitUntil([&] { return deliveries.size() >= 2; }));
        ASSERT_EQ(deliveries.size(), 2);
        EXPECT_TRUE(deliveries[1].onMainThread);
        EXPECT_EQ(deliveries[1].image.size(), c.size);
        EXPECT_EQ(QFileInfo(file).lastModified(), written);
        EXPECT_EQ(cachedFile(path), file);
    }
    // Nothing half-written is left in the cache folder.
    for (const QFileInfo& info : cache->folder().entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(info.fileName().contains(".part")) << info.fileName().toStdString();
}

TEST_F(ThumbnailTest, ItemsWithoutAPictureToMakeGetNoJob)
{
    struct Case {
        const char* name;
        int type;
        QString path;
    };
    const QString text = dir.filePath("notes.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    const QString huge = dir.filePath("huge.png");
    QFile hugeFile(huge);
    ASSERT_TRUE(hugeFile.open(QIODevice::WriteOnly));
    // The header claims 1.6 billion pixels, about 6.4 GB at four bytes each.
    hugeFile.write(pngClaiming(40000, 40000));
    hugeFile.close();
    const Case cases[] = {
        {"missing picture", MediaType::Picture, dir.filePath("gone.png")},
        {"unreadable picture", MediaType::Picture, text},
        {"picture too large to decode", MediaType::Picture, huge},
        {"missing video", MediaType::Video, dir.filePath("gone.mp4")},
    };
    // A marker size that shows whether the item's thumbnail was replaced. The pixmap is never
    // filled, so only its size is compared.
    const QPixmap before(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        Item item = makeItem(c.type, c.path);
        item->setThumbnail(before, false);
        manager->produce(item.get());
        ASSERT_TRUE(settle());
        EXPECT_TRUE(deliveries.isEmpty());
        EXPECT_EQ(item->thumbnail().size(), before.size());
        EXPECT_FALSE(cache->entries().contains(thumbnailKey(c.path)));
    }
    QImage image;
    // Asked directly as well, because the loop above only shows that nothing was delivered, not
    // that the picture was refused with an error.
    EXPECT_LT(shellThumbnail(huge, image), 0);
    EXPECT_TRUE(image.isNull());
}

TEST_F(ThumbnailTest, OtherKindsAnswerAtOnceWithWhatTheyHold)
{
    QPixmap page(40, 30);
    page.fill(Qt::green);
    // Gives a null image when the icon can't be loaded. Two null images compare equal, so each
    // expected picture is checked for null before it is used.
    auto iconOf = [](int kind) {
        QImage icon;
        loadThumbnailFile(mediaTypeIcons().value(kind), icon);
        return icon;
    };
    ASSERT_EQ(iconOf(MediaType::Audio).size(), QSize(128, 72));
    Item web = makeItem(4096, QString());
    web->setThumbnail(page, false);
    Item preplan = makeItem(0x20000, QString());
    preplan->setThumbnail(page, false);
    Item emptyPreplan = makeItem(0x20000, QString());
    Item sound = makeItem(MediaType::Audio, media("sound.m4a"));
    VEntranceDescription weather;
    weather.kind = 0x100000;
    // The tile is expected to answer with the icon of the kind in its description, not with one
    // for tiles in general.
    VEntranceMeidaItem tile(VSafeObjectRegistry::createGuid(), weather);
    struct Case {
        const char* name;
        VMediaItemBase* item;
        QImage expected;
    };
    const Case cases[] = {
        {"web page: its picture", web.get(), page.toImage()},
        {"preplan: its picture", preplan.get(), page.toImage()},
        {"preplan without picture: its kind's icon", emptyPreplan.get(), iconOf(0x20000)},
        {"audio: its kind's icon", sound.get(), iconOf(MediaType::Audio)},
        {"tool tile: the icon of the kind it stands for", &tile, iconOf(0x100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.expected.isNull());
        deliveries.clear();
        manager->produce(c.item);
        // No events are run between the request and this check, so the answer has to come from
        // inside the call.
        ASSERT_EQ(deliveries.size(), 1);
        EXPECT_EQ(deliveries[0].item, c.item);
        EXPECT_EQ(deliveries[0].image, c.expected);
    }
    // The loop runs no events, so a late delivery from any of the cases would arrive here and
    // raise the count above one.
    EXPECT_TRUE(settle());
    EXPECT_EQ(deliveries.size(), 1);
    EXPECT_TRUE(cache->entries().isEmpty());
}

TEST(KindIcons, EveryKindHasAPicture)
{
    for (auto it = mediaTypeIcons().cbegin(); it != mediaTypeIcons().cend(); ++it) {
        QImage image;
        loadThumbnailFile(it.value(), image);
        EXPECT_FALSE(image.isNull()) << it.key() << " " << it.value().toStdString();
    }
    // The counter-check: a name without a picture leaves the image null, so the test in the loop
    // can really fail.
    QImage image;
    loadThumbnailFile(":/mediaitem/none.png", image);
    EXPECT_TRUE(image.isNull());
}

TEST_F(ThumbnailTest, DamagedCachedPictureIsMadeAgain)
{
    const QString path = media("still.png");
    Item item = makeItem(MediaType::Picture, path);
    manager->produce(item.get());
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 1; }));
    QFile file(cachedFile(path));
    // Opening for writing empties the file, while the cache's entry for it stays. The next request
    // therefore finds an entry whose file no longer holds a picture.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    manager->produce(item.get());
    EXPECT_EQ(deliveries.size(), 1) << "a picture that does not load is no answer";
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 2; }));
    EXPECT_EQ(deliveries[1].image.size(), QSize(32, 32));
}

TEST_F(ThumbnailTest, ItemsGoneBeforeDeliveryAndDroppedJobsGetNothing)
{
    const QString clip = media("long.mp4");
    {
        // The item is destroyed as soon as the request is made, so whatever its job produces has
        // no receiver left.
        Item item = makeItem(MediaType::Video, clip);
        manager->produce(item.get());
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(deliveries.isEmpty());

    // A project load drops what is queued; the running job finishes.
    manager->pool()->setMaxThreadCount(1);
    // With a single pool thread held by a blocking job, later requests must stay in the queue. The
    // job refers to these two semaphores, so nothing before the release below may leave the test
    // early.
    QSemaphore started, release;
    manager->pool()->start([&] {
        started.release();
        release.acquire();
    });
    // Waits until the blocking job really occupies the thread; only then is it certain that the
    // next two requests queue up behind it.
    started.acquire();
    Item picture = makeItem(MediaType::Picture, media("still.png"));
    // Another clip than the first part used, as that one's job may have left a cache entry, which
    // would spoil the check at the end.
    Item video = makeItem(MediaType::Video, media("small.mp4"));
    manager->produce(picture.get());
    manager->produce(video.get());
    // Sent before the blocking job is let go. In the other order the two jobs could start before
    // the message and deliver their pictures.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    release.release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(deliveries.isEmpty());
    // A finished job would have left an entry, so its absence shows that the jobs did not run, not
    // merely that their results were withheld.
    EXPECT_FALSE(cache->entries().contains(thumbnailKey(picture->path())));
    EXPECT_FALSE(cache->entries().contains(thumbnailKey(video->path())));
}

TEST_F(ThumbnailTest, ProjectThumbnailIsTheCollageOfCachedPictures)
{
    Item picture = makeItem(MediaType::Picture, media("still.png"));
    Item photo = makeItem(MediaType::Picture, media("photo.jpg"));
    Item sound = makeItem(MediaType::Audio, media("sound.m4a"));
    // No such file is created; the path serves only as the key of the collage.
    const QString project = dir.filePath("show.vsp");

    // Nothing cached yet: an entry without picture, which no lookup accepts.
    manager->makeProjectThumbnail(project, {picture.get(), sound.get()});
    EXPECT_FALSE(cache->thumbnailPath(thumbnailKey(project)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cachedFile(project)));
    QImage collage;
    EXPECT_FALSE(cachedThumbnail(manager.get(), project, collage));

    manager->produce(picture.get());
    manager->produce(photo.get());
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 2; }));
    // The sound has no cached picture, so three items give a collage of two.
    manager->makeProjectThumbnail(project, {picture.get(), sound.get(), photo.get()});
    ASSERT_TRUE(cachedThumbnail(manager.get(), project, collage));
    EXPECT_EQ(collage.size(), QSize(900, 520));
    collage.save(QDir::current().filePath("project-thumbnail.png"));
    // Two pictures side by side in the middle row; the rest is the background.
    EXPECT_NE(collage.pixelColor(220, 260), QColor(11, 11, 12));
    // The two cells start at x = 0 and x = 450, both at y = 130, and measure 444 x 254, so the
    // sampled points lie close to their centres.
    EXPECT_NE(collage.pixelColor(670, 260), QColor(11, 11, 12));
    // This point lies above the row of pictures. The collage was read back from the cache, and red
    // may be anything from 8 to 14.
    EXPECT_LT(qAbs(collage.pixelColor(450, 30).red() - 11), 4);
}

TEST(ComposeThumbnails, CellsFollowTheLayoutOfTheCount)
{
    EXPECT_TRUE(composeThumbnails({}, 6).isNull());
    const QColor background(11, 11, 12);
    const QList<QPoint> nine{{0, 0}, {300, 0}, {600, 0}, {0, 173}, {300, 173},
                             {600, 173}, {0, 346}, {300, 346}, {600, 346}};
    // Indexed by count - 1. Up to four pictures sit on a grid of 450 x 260 steps, more on one of
    // 300 x 173. A row that is not full comes first and is centred, and the rows together are
    // centred in height: five pictures start at x = 150 and y = 86, half a step each. Ten use the
    // places of nine, so the tenth is not shown.
    const QList<QList<QPoint>> corners{
        {{225, 130}},
        {{0, 130}, {450, 130}},
        {{225, 0}, {0, 260}, {450, 260}},
        {{0, 0}, {450, 0}, {0, 260}, {450, 260}},
        {{150, 86}, {450, 86}, {0, 259}, {300, 259}, {600, 259}},
        {{0, 86}, {300, 86}, {600, 86}, {0, 259}, {300, 259}, {600, 259}},
        {{300, 0}, {0, 173}, {300, 173}, {600, 173}, {0, 346}, {300, 346}, {600, 346}},
        {{150, 0}, {450, 0}, {0, 173}, {300, 173}, {600, 173}, {0, 346}, {300, 346}, {600, 346}},
        nine,
        nine,
    };
    for (int count = 1; count <= 10; ++count) {
        SCOPED_TRACE(count);
        QList<QImage> images;
        for (int i = 0; i < count; ++i) {
            // Each picture has its own size and colour, so a swapped cell or one that is not
            // filled to its edges shows up in the samples.
            QImage image(17 + i, 9 + i, QImage::Format_RGB32);
            image.fill(QColor(40 + 20 * i, 250 - 20 * i, 100));
            images.append(image);
        }
        const QImage collage = composeThumbnails(images, 6);
        ASSERT_EQ(collage.size(), QSize(900, 520));
        if (count == 9)
            collage.save(QDir::current().filePath("collage-of-nine.png"));
        // A cell is the grid step less the gap of 6: 450 - 6 by 260 - 6, or 300 - 6 by 173 - 6.
        const QSize cell = count <= 4 ? QSize(444, 254) : QSize(294, 167);
        const QList<QPoint>& at = corners[count - 1];
        for (int i = 0; i < at.size(); ++i) {
            SCOPED_TRACE(i);
            const QColor colour = images[i].pixelColor(0, 0);
            // The last point is still inside the cell. For a cell at x = 0 that is 443 wide, so
            // the sample two pixels further, at 445, falls in the gap from 444 to 449.
            const QPoint first = at[i], last = at[i] + QPoint(cell.width() - 1, cell.height() - 1);
            EXPECT_EQ(collage.pixelColor(first + QPoint(1, 1)), colour);
            EXPECT_EQ(collage.pixelColor(last - QPoint(1, 1)), colour);
            EXPECT_EQ(collage.pixelColor(first + QPoint(cell.width() / 2, cell.height() / 2)), colour);
            // Right of and below the cell lies the gap.
            if (last.x() + 2 < 900)
                EXPECT_EQ(collage.pixelColor(last.x() + 2, last.y() - 1), background);
            if (last.y() + 2 < 520)
                EXPECT_EQ(collage.pixelColor(last.x() - 1, last.y() + 2), background);
        }
    }
}

// The program's path: the item asks, the getter sets its thumbnail and announces it.
class BusLog : public QObject
{
public:
    BusLog() { VMsgEngine::instance()->subscribe(this, MsgId::PreplanThumbnailChanged); }
    // The message engine outlives this object, so the subscription has to end here.
    ~BusLog() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<void*> items;

protected:
    void customEvent(QEvent* event) override
    {
        // Events of other types are passed over. The pointer is kept only to be compared with the
        // item.
        if (auto* data = dynamic_cast<VDataEvent*>(event))
            items.append(data->data());
    }
};

TEST(ThumbnailGetter, ItemsReceiveTheirThumbnailOnTheMainThread)
{
    InvokerHelper::instance()->enable();
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(sharedmedia::copy("photo.jpg", path));
    Item item = makeItem(MediaType::Picture, path);
    BusLog bus;
    int changes = 0;
    bool mainThread = false;
    // Connected without a context object, so the slot runs in whichever thread emits the signal,
    // and the flag shows where the item was really updated.
    QObject::connect(item.get(), &VMediaItemBase::thumbnailChangedSignal, [&] {
        ++changes;
        mainThread = QThread::currentThread() == qApp->thread();
    });
    item->loadThumbnail();
    // Both counts must be exactly one, so a second signal or message that came before the other
    // arrived would make this wait fail.
    ASSERT_TRUE(waitUntil([&] { return changes == 1 && bus.items.size() == 1; }));
    EXPECT_TRUE(mainThread);
    EXPECT_EQ(item->thumbnail().size(), QSize(512, 288));
    EXPECT_EQ(bus.items[0], item.get());
    // The program's cache now holds it under the path in key form.
    EXPECT_TRUE(mediaFileCache()->checkFile(thumbnailKey(path), false));
    // A request without an item is answered with true.
    EXPECT_TRUE(VThumbnailGetter::instance()->request(nullptr));
}

}  // namespace
