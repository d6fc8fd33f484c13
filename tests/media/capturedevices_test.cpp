// Capture-device discovery read from a device description through the
// video4linux2 parser (and from the system's devices where there are any),
// the capture-card item's source text, its save and load, its hostile option
// texts and its engine events.
#include "core/globalinitializer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/capturedevices.h"
#include "media/devicemediaitem.h"
#include "tests/media/capturedevicefixture.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

// video0: a camera with two pixel formats (a size repeated, a rate unknown);
// video1: its metadata node; video2: cannot be opened; video3: a grabber with
// a range of sizes and rates, without device capabilities; video4: a device
// answering more sizes than are kept; video5: no formats at all.
QString description()
{
    // Intervals are seconds per frame written as a fraction, while the parsed formats count 100 ns
    // units: "interval 1 30" is 10,000,000 / 30, so 333333. The order of lines matters, since a
    // size belongs to the format above it, an interval to the size above it, and all of them to
    // the last node named.
    QString text = QStringLiteral(
        "node /dev/video0\ncard HD Camera\ncaps 84a00001 04200001\n"
        "format YUYV\nsize 640 480\ninterval 1 30\nsize 1920 1080\ninterval 1 30\ninterval 1 15\n"
        "size 1280 720\ninterval 1 60\n"
        "format MJPG\nsize 1920 1080\ninterval 1 60\nsize 3840 2160\ninterval 1 0\n"
        "node /dev/video1\ncard HD Camera\ncaps 84a00001 04a00000\n"
        "node /dev/video2\nunopenable\ncard Busy\ncaps 04200001\n"
        "node /dev/video3\ncard Grabber\ncaps 04000001\nformat RGB3\nsizes 160 120 1920 1200\n"
        "intervals 1 25 1 1\n"
        "node /dev/video4\ncard Many\ncaps 04200001\nformat YUYV\n");
    // Squares from 100x100 to 219x219, in rising order and more than the list keeps, so the test
    // can tell "the first ones seen" (up to 199) from "the largest ones" (up to 219).
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("size %1 %1\ninterval 1001 30000\n").arg(100 + i);
    // Added after the loop so that the generated sizes still belong to video4.
    text += QStringLiteral("node /dev/video5\ncard Empty\ncaps 04200001\n");
    return text;
}

// Writes the description into the temporary directory and parses it back, so the devices come
// through the same reader as any description file. Returns null when the file cannot be written or
// parsed; a parse error is reported here with EXPECT, because gtest's ASSERT macros need a
// function returning void.
std::shared_ptr<FixtureSource> describedDevices(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("devices.txt"));
    if (!writeDescription(path, description()))
        return nullptr;
    QString error;
    auto source = FixtureSource::fromFile(path, &error);
    EXPECT_TRUE(source) << error.toStdString();
    return source;
}

// Flattens a format list to text such as "1920x1200@400000 160x120@400000", so that one comparison
// checks the values, their order and their number together.
QString sizes(const CaptureDeviceInfo& d)
{
    QStringList out;
    for (const CaptureFormat& f : d.formats)
        out << QStringLiteral("%1x%2@%3").arg(f.width).arg(f.height).arg(f.interval);
    return out.join(' ');
}

// Listens to appearance changes as an item's library tile does: filtered by its item.
class TileListener : public QObject
{
public:
    explicit TileListener(VMediaItemBase* item)
    {
        // Passing the item as the third argument is what narrows the subscription to that item;
        // the tile test depends on it to see that a second listener stays silent.
        VMsgEngine::instance()->subscribe(this, MsgId::MediaItemAppearanceChanged, item);
    }
    // The pointers are kept for comparing and counting only; the listener owns none of them.
    QList<VMediaItemBase*> refreshed;

protected:
    // Qt delivers posted events of user-defined types here, so nothing is recorded until the
    // receiving thread processes its events.
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::MediaItemAppearanceChanged)
            refreshed << VMsgEngine::dataOf(MsgId::MediaItemAppearanceChanged, event);
    }
};

}  // namespace

TEST(CaptureDiscovery, ADescribedDeviceSetListsItsCaptureNodesWithTheirFormats)
{
    QTemporaryDir dir;
    auto source = describedDevices(dir);
    ASSERT_TRUE(source);
    const QList<CaptureDeviceInfo> devices = listCaptureDevices(*source);
    // An ASSERT, because the loop below indexes expected by device position and would run past its
    // four entries if more devices were listed.
    ASSERT_EQ(devices.size(), 4) << "the metadata node and the node that cannot be opened are left out";

    const struct
    {
        const char* name;
        const char* node;
        const char* formats;
    } expected[] = {
        // Largest first; a size offered twice keeps the first interval seen; 1/0 is an unknown rate.
        {"HD Camera", "/dev/video0", "3840x2160@0 1920x1080@333333 1280x720@166666 640x480@333333"},
        // A range: its largest and its smallest size, at its shortest interval.
        {"Grabber", "/dev/video3", "1920x1200@400000 160x120@400000"},
        {"Many", "/dev/video4", nullptr},
        {"Empty", "/dev/video5", ""},
    };
    for (int i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        // The index counts the listed devices and not the node numbers: /dev/video3 gets index 1,
        // because video1 and video2 are left out before numbering.
        EXPECT_EQ(devices[i].index, i);
        EXPECT_EQ(devices[i].friendlyName, QLatin1String(expected[i].name));
        EXPECT_EQ(devices[i].displayName, QLatin1String(expected[i].node));
        // A null text means the formats are checked separately, as for the 100 sizes of "Many"; an
        // empty text demands an empty list.
        if (expected[i].formats) {
            EXPECT_EQ(sizes(devices[i]), QLatin1String(expected[i].formats));
        }
    }
    // The first 100 sizes seen are kept, largest first.
    const QList<CaptureFormat>& many = devices[2].formats;
    // The sizes were described from 100 to 219 and the first 100 are kept, so 199 is the largest
    // left and comes first after sorting. Stopping here on a wrong count also keeps first() and
    // last() from being called on an empty list.
    ASSERT_EQ(many.size(), kMaxCaptureFormats);
    EXPECT_EQ(many.first().width, 199);
    EXPECT_EQ(many.last().width, 100);
    // 1001/30000 s is 333666.67 units of 100 ns, and the fraction is cut off.
    EXPECT_EQ(many.first().interval, 333666u);
}

TEST(CaptureDiscovery, RateTextsNeverDivideByAnUnknownInterval)
{
    // The rate is 10,000,000 divided by the interval with the fraction dropped, not rounded:
    // 333666 gives 29.97 and so "29". An interval of 0 stands for an unknown rate and gives an
    // empty text.
    const struct
    {
        quint32 interval;
        const char* text;
    } cases[] = {{333333, "30"}, {166666, "60"}, {333666, "29"}, {400000, "25"}, {1, "10000000"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(frameRateText(c.interval), QLatin1String(c.text)) << c.interval;
}

TEST(CaptureDiscovery, TheCacheFollowsTheSourceAndABrokenDescriptionIsRefused)
{
    QTemporaryDir dir;
    {
        // The inner block limits how long the described devices stand in as the source. The cached
        // list already has to hold them before any explicit refresh.
        ScopedCaptureDevices scoped(describedDevices(dir));
        EXPECT_EQ(cachedCaptureDevices().size(), 4);
        EXPECT_EQ(refreshCaptureDeviceList(), 4);
    }
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    // A card line describes the node above it, so without one there is nothing to attach it to;
    // the parser has to return no source and also say why.
    ASSERT_TRUE(writeDescription(bad, QStringLiteral("card before any node\n")));
    QString error;
    EXPECT_FALSE(FixtureSource::fromFile(bad, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CaptureDiscovery, TheSystemsDevicesAreReadWhereThereAreAny)
{
    // This reads the real machine, so only relations that hold on any hardware are checked. The
    // number of devices is not compared with the number of nodes, since nodes without capture or
    // that cannot be opened are left out.
    auto system = systemCaptureDeviceSource();
    const QStringList nodes = system->nodes();
    if (nodes.isEmpty())
        GTEST_SKIP() << "this machine has no /dev/video* node";
    const QList<CaptureDeviceInfo> devices = listCaptureDevices(*system);
    for (const CaptureDeviceInfo& d : devices) {
        EXPECT_FALSE(d.friendlyName.isEmpty());
        EXPECT_TRUE(nodes.contains(d.displayName));
        EXPECT_LE(d.formats.size(), kMaxCaptureFormats);
    }
}

TEST(CaptureItem, ItsSourceTextNamesTheNodeAndOnlyTheDeviceOptions)
{
    QTemporaryDir dir;
    ScopedCaptureDevices scoped(describedDevices(dir));
    // The index picks a device from the described list, so 1 is /dev/video3. The resulting path
    // has the three options in a fixed order: a refused or absent value leaves its key with
    // nothing after it, and unknown parts such as "x,y" or "format=lavfi" vanish. An index outside
    // 0 to 3 gives "DEVICE:error" whatever the option says.
    const struct
    {
        int index;
        const char* option;
        const char* path;
    } cases[] = {
        {0, "video_size=1920*1080&pixel_format=&framerate=30",
         "DEVICE:/dev/video0,video_size=1920*1080&pixel_format=&framerate=30"},
        {1, "video_size=默认&pixel_format=&framerate=默认", "DEVICE:/dev/video3,video_size=默认&pixel_format=&framerate=默认"},
        // What a peer could send to reach another input or another file.
        {0, "video_size=1x1,concat:/etc/passwd|file:/etc/shadow&framerate=30",
         "DEVICE:/dev/video0,video_size=&pixel_format=&framerate=30"},
        {0, "x,y&video_size=../../x&format=lavfi&pixel_format=yuyv422",
         "DEVICE:/dev/video0,video_size=&pixel_format=yuyv422&framerate="},
        {7, "video_size=1*1", "DEVICE:error"},
        {-1, "", "DEVICE:error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The last argument is a format text of four empty parts.
        VDeviceMediaItem item(VSafeObjectRegistry::createGuid(), c.index, QString::fromUtf8(c.option), ",,,");
        EXPECT_EQ(item.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(item.type(), 0x20);
        EXPECT_EQ(item.mimeType(), QLatin1String("vmedia/capture"));
    }
    // A saved path that is no capture device opens as none.
    for (const char* saved : {"file:/etc/passwd", "concat:a|b", "/dev/video0", "DEVICE:/dev/video0,framerate=30,x"}) {
        // Only the prefix and the absence of other input schemes are checked here, not the exact
        // replacement text. The last entry has the right prefix but an extra comma part.
        SCOPED_TRACE(saved);
        const QString checked = VDeviceMediaItem::checkedSourceText(QString::fromUtf8(saved));
        EXPECT_TRUE(checked.startsWith(QLatin1String("DEVICE:")));
        EXPECT_FALSE(checked.contains(QLatin1String("file:")) || checked.contains(QLatin1String("concat:")));
    }
}

TEST(CaptureItem, SavedAndLoadedItKeepsItsPathAndFormatWhateverTheListHoldsNow)
{
    FakeMediaEngine engine;
    QTemporaryDir dir;
    VDataPack node;
    QString guid = VSafeObjectRegistry::createGuid();
    {
        // The item needs the described list to turn index 1 into /dev/video3. The block ends
        // before loading, so the path found later can only come from the saved data.
        ScopedCaptureDevices scoped(describedDevices(dir));
        VDeviceMediaItem item(guid, 1, QStringLiteral("video_size=160*120&pixel_format=&framerate=25"),
                              QStringLiteral("默认,默认,160*120,25"));
        item.rename(QStringLiteral("Stage grabber"), false);
        item.save(node);
        // The value is the third of the format text's four parts, and the key is looked up with
        // exactly this spelling.
        EXPECT_EQ(node.attribute("resolusion").toString(), QLatin1String("160*120"));
        // A second pack is needed because node already holds the attribute, and node must also
        // keep the four-part format for the load below.
        VDataPack odd;
        item.setFormatText(QStringLiteral("a,b"));
        item.save(odd);
        EXPECT_FALSE(odd.hasAttribute(QStringLiteral("resolusion"))) << "a format of other than four parts";
    }
    // No devices now: the loaded item keeps the saved path.
    auto creator = VGlobalInitializer::instance()->mediaItemCreators.value(0x20);
    // A type with no registered creator yields an empty one, so the test has to end before the
    // call.
    ASSERT_TRUE(creator);
    // The smart pointer owns the created item; device below is only a typed view of it.
    std::unique_ptr<VMediaItemBase> loaded(creator(node));
    auto* device = dynamic_cast<VDeviceMediaItem*>(loaded.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->path(), QLatin1String("DEVICE:/dev/video3,video_size=160*120&pixel_format=&framerate=25"));
    EXPECT_EQ(device->name(), QLatin1String("Stage grabber"));
    EXPECT_EQ(device->formatText(), QStringLiteral("默认,默认,160*120,25"));
    EXPECT_EQ(device->deviceIndex(), 1);
    EXPECT_EQ(device->guid(), guid);
}

TEST(CaptureItem, StoppedDropsTheOpenHoldAndEveryClosedReportIsSignalled)
{
    FakeMediaEngine engine;
    VDeviceMediaItem item(VSafeObjectRegistry::createGuid(), 0, QString(), ",,,");
    // The services are shared by the whole process, so the earlier set is kept and put back at the
    // end; the replacement holds a reference to the local item and must not outlive it.
    const auto previous = mediaItemServices();
    VMediaItemServices services = previous;
    // Passes the request on to the item with that guid, which closes the circle this test follows:
    // a stopped event asks the service to end the hold, the service calls the item, and the item
    // lets its core go.
    services.setAlwaysOpen = [&item](const QString& guid, bool on) {
        if (guid == item.guid())
            item.setAlwaysOpen(on);
    };
    setMediaItemServices(services);
    // The hold opens the core although no user has acquired it.
    item.setAlwaysOpen(true);
    VEngineObject* core = item.core();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(engine.calls.join(' ').contains("DEVICE:"));
    int closed = 0;
    QObject::connect(&item, &VDeviceMediaItem::reciveCoreClosed, [&closed] { ++closed; });
    // The same report is sent twice on purpose: two signals show that repeats are not merged.
    item.onCoreEvent(core, pellumar::kStatusClosed);
    item.onCoreEvent(core, pellumar::kStatusClosed);
    EXPECT_EQ(closed, 2);
    // Stopped comes last because the item has no core after it.
    item.onCoreEvent(core, pellumar::kStatusStopped);
    EXPECT_FALSE(item.isAlwaysOpen());
    EXPECT_EQ(item.core(), nullptr) << "no user holds it any more";
    setMediaItemServices(previous);
}

TEST(CaptureItem, APausedPictureRefreshesTheItemsOwnTile)
{
    FakeMediaEngine engine;
    VDeviceMediaItem item(VSafeObjectRegistry::createGuid(), 0, QString(), ",,,");
    VDeviceMediaItem other(VSafeObjectRegistry::createGuid(), 1, QString(), ",,,");
    TileListener tile(&item);
    TileListener otherTile(&other);
    // Both listeners have subscribed by now. The null core shows that the paused report alone
    // triggers the refresh.
    item.onCoreEvent(nullptr, pellumar::kStatusPaused);
    const QDeadlineTimer deadline(10000);
    // The message arrives through the event loop, so the loop has to run; each round takes up to
    // 20 ms, and after 10 s the wait gives up and the size check below fails instead of hanging.
    while (tile.refreshed.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(tile.refreshed.size(), 1) << "the tile of the paused item is told to refresh";
    // The cast yields the base pointer that the listener stores.
    EXPECT_EQ(tile.refreshed.first(), static_cast<VMediaItemBase*>(&item));
    // One more round, so that a message wrongly queued for the other tile would have arrived
    // before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(otherTile.refreshed.isEmpty()) << "another item's tile is left alone";
}
