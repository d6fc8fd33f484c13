// A prize draw's engine cores, one per display mode, on a stand-in engine:
// shared by the users of a mode and closed with the last of them, the layer
// image sized to the rect it is shown in, and the pictures handed to the
// engine left untouched while the layers are painted again.

#include "core/invoker.h"
#include "media/lottery/lotterydisplayuser.h"
#include "tests/media/lottery/lotteryfixture.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <thread>

using namespace lotterytest;

namespace {

// A user that shows one mode of the draw at a quad on the canvas.
class DisplayUser : public VCoreMediaUser, public VLotteryDisplayUser
{
public:
    explicit DisplayUser(int mode, PointRect quad = {0, 0, 1920, 0, 0, 1080, 1920, 1080}) : mode(mode), quad(quad) {}
    int lotteryDisplayMode() const override { return mode; }
    bool lotteryDestination(PointRect& q) const override
    {
        q = quad;
        return hasRect;
    }
    void showLotterySource(int width, int height) override { shown.append(QSize(width, height)); }

    int mode;
    PointRect quad;
    bool hasRect = true;
    QList<QSize> shown;
};

// A user of any other kind.
class PlainUser : public VCoreMediaUser
{
};

class LotteryCores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        item = makeDraw(people.settings({"a.png", "b.png"}, {{"A", 2, 0}}));
    }
    void TearDown() override
    {
        // Queued geometry steps of this case run (and find the item gone or idle).
        QCoreApplication::processEvents();
    }

    bool isOpen(VEngineObject* core) { return engine.media(core) && !engine.media(core)->removed; }
    VEngineObject* coreOfMode(int mode)
    {
        QReadLocker locker(&lock());
        const auto& map = item->drawData().coreByMode;
        const auto it = map.find(mode);
        return it == map.end() ? nullptr : it->second;
    }
    bool hasModeEntry(int mode)
    {
        QReadLocker locker(&lock());
        return item->drawData().coreByMode.count(mode) != 0;
    }
    QReadWriteLock& lock();

    FakeMediaEngine engine;
    Participants people;
    ItemPtr item;
};

// The item's core lock, reached through a user's view of the creator.
// (a pointer to the protected member, taken in a derived class, is valid on
// any creator; the creator is never cast to a type it is not)
struct LockReach : VCoreMediaCreator
{
    static QReadWriteLock& of(VCoreMediaCreator* creator) { return creator->*(&LockReach::m_lock); }
};
QReadWriteLock& LotteryCores::lock()
{
    return LockReach::of(item.get());
}

VMemoryImageRequest requestOn(VLotteryMediaItem& item, VEngineObject* core)
{
    VMemoryImageRequest request;
    // Asked on a thread of its own, as the engine does.
    std::thread engine([&] { item.produceMemoryImage(core, request, true); });
    engine.join();
    return request;
}

}  // namespace

TEST_F(LotteryCores, UsersOfOneModeShareItsCoreUntilTheLastLeaves)
{
    DisplayUser first(1), second(1);
    VEngineObject* core = first.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(second.acquireCore(item.get()), core);
    EXPECT_EQ(coreOfMode(1), core);
    // One memory image of the draw's size, named after the draw.
    EXPECT_EQ(engine.calls.filter("openMemoryImage").size(), 1) << engine.calls.join(' ').toStdString();
    EXPECT_TRUE(engine.calls.filter("openMemoryImage").value(0).contains("Draw,960,600,1,0"));

    first.releaseCore(item.get(), core);
    EXPECT_TRUE(isOpen(core));
    EXPECT_EQ(coreOfMode(1), core);
    second.releaseCore(item.get(), core);
    EXPECT_FALSE(isOpen(core));
    EXPECT_FALSE(hasModeEntry(1));
    EXPECT_EQ(VCoreRegistry::instance().creatorOf(core), nullptr);
}

TEST_F(LotteryCores, AUserSwitchedToAnotherModeLeavesTheOldCoreOnlyToItsOtherUsers)
{
    DisplayUser moving(0), staying(0);
    VEngineObject* drawView = moving.acquireCore(item.get());
    ASSERT_EQ(staying.acquireCore(item.get()), drawView);
    // 0 -> 2: the new mode's core first, then the old one let go.
    moving.mode = 2;
    VEngineObject* allWinners = moving.acquireCore(item.get());
    ASSERT_NE(allWinners, nullptr);
    EXPECT_NE(allWinners, drawView);
    moving.releaseCore(item.get(), drawView);
    EXPECT_TRUE(isOpen(drawView));
    // The last user of mode 0 switches too: the draw view's core goes.
    staying.mode = 2;
    EXPECT_EQ(staying.acquireCore(item.get()), allWinners);
    staying.releaseCore(item.get(), drawView);
    EXPECT_FALSE(isOpen(drawView));
    EXPECT_FALSE(hasModeEntry(0));
    EXPECT_TRUE(isOpen(allWinners));
    moving.releaseAllCores();
    staying.releaseAllCores();
    EXPECT_FALSE(isOpen(allWinners));
}

TEST_F(LotteryCores, OnlyLotteryDisplayUsersOfAKnownModeGetACoreAndAFailedCreationIsTriedAgain)
{
    PlainUser plain;
    EXPECT_EQ(plain.acquireCore(item.get()), nullptr);
    DisplayUser strange(3);
    EXPECT_EQ(strange.acquireCore(item.get()), nullptr);
    EXPECT_EQ(engine.liveObjects(), 0);

    engine.createResult = false;
    DisplayUser user(1);
    EXPECT_EQ(user.acquireCore(item.get()), nullptr);
    EXPECT_TRUE(hasModeEntry(1));
    EXPECT_EQ(coreOfMode(1), nullptr);
    engine.createResult = true;
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(coreOfMode(1), core);
    user.releaseAllCores();
}

TEST_F(LotteryCores, ALayerTakesTheSizeOfItsRectFromTheFirstRequestAfterItsGeometryStep)
{
    DisplayUser user(0, {0, 0, 1920, 0, 0, 1080, 1920, 1080});
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    // However many requests come, one geometry step waits.
    VMemoryImageRequest request;
    for (int i = 0; i < 20; ++i)
        request = requestOn(*item, core);
    EXPECT_EQ(request.width, 960);
    EXPECT_EQ(request.height, 600);
    EXPECT_TRUE(user.shown.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(user.shown, QList<QSize>{QSize(1920, 1080)});

    request = requestOn(*item, core);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.rowLength, 1920);
    EXPECT_EQ(request.height, 1080);
    EXPECT_EQ(request.flag, 1);
    EXPECT_EQ(request.trailing, 0);
    EXPECT_EQ(request.time1, 0);
    ASSERT_NE(request.pixels, nullptr);
    user.releaseAllCores();
}

TEST_F(LotteryCores, ATurnedRectGivesTheLayerTheLengthsOfItsBottomAndLeftEdges)
{
    // A 400 x 300 rect turned so that its bottom edge runs along (0.6, 0.8).
    const PointRect turned{500, 100, 740, 420, 260, 280, 500, 600};
    DisplayUser user(2, turned);
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    item->updateLayerGeometry(core, 2);
    EXPECT_EQ(user.shown, QList<QSize>{QSize(400, 300)});
    const VMemoryImageRequest request = requestOn(*item, core);
    EXPECT_EQ(request.width, 400);
    EXPECT_EQ(request.height, 300);

    // A collapsed rect or none leaves the layer as it is.
    user.quad = {10, 10, 10, 10, 10, 10, 10, 10};
    item->updateLayerGeometry(core, 2);
    user.hasRect = false;
    item->updateLayerGeometry(core, 2);
    EXPECT_EQ(user.shown.size(), 1);
    EXPECT_EQ(requestOn(*item, core).width, 400);
    user.releaseAllCores();
}

TEST_F(LotteryCores, ThePicturesHandedToTheEngineStayAsTheyWereWhileTheLayerIsPaintedAgain)
{
    DisplayUser user(1, {0, 0, 960, 0, 0, 600, 960, 600});
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    setWinners(*item, "A", {{"A", {"a.png"}}});
    const VMemoryImageRequest request = requestOn(*item, core);
    ASSERT_NE(request.pixels, nullptr);
    const QByteArray handed(reinterpret_cast<const char*>(request.pixels), request.rowLength * request.height * 4);
    ASSERT_FALSE(boundsOf(QImage(request.pixels, request.width, request.height, QImage::Format_ARGB32_Premultiplied),
                          kWinnerName, 12)
                     .isNull());

    // The main thread paints the layer again (as a list state does) while the
    // engine still reads the picture it was handed.
    setWinners(*item, "A", {{"A", {"b.png", "a.png"}}});
    {
        VLotteryDrawData& d = item->drawData();
        QMutexLocker locker(&d.mutex);
        d.layers[1].painter = [](QImage& image) { image.fill(Qt::magenta); };
        d.layers[1].painter(d.layers[1].image);
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(request.pixels), handed.size()), handed);
    user.releaseAllCores();
}

TEST_F(LotteryCores, ALayerMadeAnewForItsRectStartsTransparent)
{
    // Nobody left to roll: the rolling view leaves the image as it is, so a
    // layer image made for a new size must not show whatever memory it got.
    Participants nobody;
    item->applySettings(nobody.settings({}, {{"A", 1, 0}}));
    item->setLayerPainter(0, [this](QImage& image) { item->paintRolling(image); }, false);
    DisplayUser user(0, {0, 0, 640, 0, 0, 360, 640, 360});
    VEngineObject* core = user.acquireCore(item.get());
    ASSERT_NE(core, nullptr);
    item->updateLayerGeometry(core, 0);
    // Painted memory given back, for the new image to come from: a larger
    // block first, so that blocks of this size are taken from the heap again.
    QImage(800, 450, QImage::Format_ARGB32).fill(Qt::red);
    QImage(640, 360, QImage::Format_ARGB32).fill(Qt::red);
    // Asked on this thread, whose memory that was.
    VMemoryImageRequest request;
    item->produceMemoryImage(core, request, true);
    ASSERT_EQ(request.width, 640);
    ASSERT_EQ(request.height, 360);
    EXPECT_TRUE(allTransparent(QImage(request.pixels, request.width, request.height, QImage::Format_ARGB32)));
    user.releaseAllCores();
}
