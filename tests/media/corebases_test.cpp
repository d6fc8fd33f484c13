/*
 * Checks when items sharing one engine core open, pause and remove it, and how generated pictures
 * reach the engine as raw pixels. Two small items complete the base classes: one opens a device,
 * the other serves an image guarded by a mutex. Users acquire and release the core, and the tests
 * read the fake engine's record to see the effect. The fake is created first in each test, so it
 * outlives the items and users that call into it.
 */
#include "media/corebases.h"
#include "tests/media/fakemediaengine.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

class SharedSource : public VCoreSingleCoreMediaItemBase
{
public:
    SharedSource(int type) : VCoreSingleCoreMediaItemBase(type, VSafeObjectRegistry::createGuid(), "source") {}
    int openCore(VEngineObject* core) override
    {
        auto* engine = VMediaEngine::current();
        // The null check has to come before isFile; without an engine or a file core the answer is
        // 1 and nothing is opened.
        return engine && engine->isFile(core) ? engine->openFile(core, "device") : 1;
    }
    void onCoreEvent(VEngineObject*, int) override {}
};

// A generated picture drawn on the main thread.
class Picture : public VCoreImageMediaItemBase
{
public:
    Picture() : VCoreImageMediaItemBase(2048, VSafeObjectRegistry::createGuid(), "clock") {}
    void draw(QRgb colour)
    {
        QImage next(64, 32, QImage::Format_ARGB32);
        next.fill(colour);
        // The picture is painted before locking, so the lock covers only the swap and a reader on
        // another thread waits briefly.
        QMutexLocker locker(&m_mutex);
        m_image = next;
    }
    QImage currentImage(bool) const override
    {
        QMutexLocker locker(&m_mutex);
        // The returned QImage shares its data by reference count; a later draw replaces the member
        // and leaves this copy's pixels alone.
        return m_image;
    }
    void onCoreEvent(VEngineObject*, int) override {}

private:
    // Mutable, because the const currentImage has to lock it.
    mutable QMutex m_mutex;
    QImage m_image;
};

class User : public VCoreMediaUser
{
};

} // namespace

TEST(SingleCoreItems, UsersShareTheOneCoreUntilTheLastLeaves)
{
    FakeMediaEngine engine;
    SharedSource source(0x80);  // network stream
    EXPECT_EQ(source.info().duration, 60000);
    EXPECT_EQ(source.defaultPlayProperty().llPlayTime, 60000);
    EXPECT_FLOAT_EQ(source.renderBlock().alpha, 1.0f);
    User a, b;
    VEngineObject* core = a.acquireCore(&source);
    EXPECT_EQ(b.acquireCore(&source), core);
    EXPECT_EQ(source.usersOfCore(core).size(), 2);
    EXPECT_EQ(engine.liveObjects(), 1);
    a.releaseAllCores();
    EXPECT_FALSE(engine.media(core)->removed);
    b.releaseAllCores();
    // The fake keeps its record of a removed core, so it can still be asked about it.
    EXPECT_TRUE(engine.media(core)->removed);
    EXPECT_EQ(source.core(), nullptr);
}

TEST(SingleCoreItems, AlwaysOpenKeepsDeviceKindsOpenWithoutUsersOnly)
{
    FakeMediaEngine engine;
    // Being kept open and being paused before closing are separate rules: 0x80 is held open but
    // closed without a pause, and 2048 ignores the hold altogether.
    struct Case
    {
        int type;
        bool keptOpen;
        bool pausedBeforeClose;
    } cases[] = {{0x800000, true, true}, {0x20, true, true}, {0x80, true, false}, {2048, false, false}};
    for (const auto& c : cases) {
        engine.calls.clear();
        SharedSource source(c.type);
        source.setAlwaysOpen(true);
        EXPECT_EQ(source.core() != nullptr, c.keptOpen) << c.type;
        EXPECT_FALSE(source.hasUsers());
        // Null for the kind that is not kept open, hence the check before asking the engine about
        // it.
        VEngineObject* core = source.core();
        source.setAlwaysOpen(false);
        EXPECT_EQ(source.core(), nullptr) << c.type;
        if (core)
            EXPECT_TRUE(engine.media(core)->removed);
        // A user leaving closes the core again.
        User user;
        core = user.acquireCore(&source);
        // Cleared after acquiring, so that a pause found below can only come from the release.
        engine.calls.clear();
        user.releaseAllCores();
        EXPECT_EQ(engine.calls.contains("pause(" + engine.nameOf(core) + ",0)"), c.pausedBeforeClose) << c.type;
        EXPECT_TRUE(engine.media(core)->removed);
    }
}

TEST(MemoryImages, HandedPixelsOutliveTheNextPictureOfTheMainThread)
{
    FakeMediaEngine engine;
    Picture picture;
    // The size is set before the core is acquired because opening passes it to the engine, as the
    // recorded call shows.
    picture.info().width = 64;
    picture.info().height = 32;
    User user;
    VEngineObject* core = user.acquireCore(&picture);
    EXPECT_TRUE(engine.calls.contains("openMemoryImage(media1,clock,64,32,1,0)"));

    picture.draw(qRgb(255, 0, 0));
    VMemoryImageRequest request;
    // The engine asks on a thread of its own.
    QtConcurrent::run([&] { picture.produceMemoryImage(core, request, false); }).waitForFinished();
    // The wait above ensures that the other thread has finished writing the request.
    ASSERT_TRUE(request.pixels);
    EXPECT_EQ(request.width, 64);
    EXPECT_EQ(request.rowLength, 64);
    EXPECT_EQ(request.height, 32);
    EXPECT_EQ(request.flag, 1);

    // The main thread draws the next picture and drops the old one; the
    // engine's pixels stay the red ones until it asks again.
    picture.draw(qRgb(0, 0, 255));
    const auto* first = reinterpret_cast<const QRgb*>(request.pixels);
    // The last of the 64 * 32 pixels is read, so the buffer has to be intact to its end.
    EXPECT_EQ(first[64 * 32 - 1], qRgb(255, 0, 0));

    VMemoryImageRequest next;
    picture.produceMemoryImage(core, next, false);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(next.pixels)[0], qRgb(0, 0, 255));
    user.releaseAllCores();
}

TEST(MemoryImages, AnItemThatIsNotReadyAnswersWithTheOpenFailPicture)
{
    FakeMediaEngine engine;
    Picture picture;
    picture.draw(qRgb(1, 2, 3));
    picture.setInitState(InitFailed);
    VMemoryImageRequest request;
    picture.produceMemoryImage(nullptr, request, false);
    ASSERT_TRUE(request.pixels);
    EXPECT_GT(request.width, 0);
    EXPECT_EQ(request.flag, 1);
    // The first pixel differs from the drawn colour, so the item's own picture was not handed out.
    EXPECT_NE(reinterpret_cast<const QRgb*>(request.pixels)[0], qRgb(1, 2, 3));

    Picture empty;  // ready but nothing drawn: the request is left alone
    VMemoryImageRequest untouched;
    empty.produceMemoryImage(nullptr, untouched, false);
    EXPECT_EQ(untouched.pixels, nullptr);
}
