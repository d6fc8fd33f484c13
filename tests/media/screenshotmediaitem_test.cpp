// The screen capture item against a stand-in engine: it grabs the whole first
// screen at 10 pictures a second; a size change of another screen leaves it
// alone; one of the first screen reopens the grab at the new size with every
// user holding the new object; a saved item comes back at the present size
// with its name.
#include "core/globalinitializer.h"
#include "media/screenshotmediaitem.h"
#include "tests/media/fakemediaengine.h"

#include <gtest/gtest.h>

namespace {

// Turns each screen capture request into one line of text, so a test can compare object, source,
// window, region and rate in a single string. All other engine calls stay with FakeMediaEngine.
class GrabbingEngine : public FakeMediaEngine
{
public:
    int openScreenCapture(VEngineObject* f, const QString& name, quintptr window, const QRect& region,
                          int fps) override
    {
        // Each further arg() replaces the lowest numbered marker still left, so the calls must
        // follow the order of the markers.
        grabs << QStringLiteral("%1 %2 %3 %4,%5 %6x%7 @%8")
                     .arg(nameOf(f), name)
                     .arg(window)
                     .arg(region.left())
                     .arg(region.top())
                     .arg(region.width())
                     .arg(region.height())
                     .arg(fps);
        return 0;
    }
    QStringList grabs;
};

struct Layer : VCoreMediaUser
{
};

}  // namespace

TEST(ScreenShotItem, OnlyTheFirstScreenResizedReopensTheGrabForEveryUser)
{
    // Declared before the item and its users, so it is destroyed after them.
    GrabbingEngine engine;
    VScreenShotMediaItem item(VSafeObjectRegistry::createGuid(), 1600, 1200);
    EXPECT_EQ(item.type(), 0x8);
    EXPECT_EQ(item.info().duration, 100000);
    EXPECT_EQ(item.mimeType(), QLatin1String("vmedia/screenshoot"));
    Layer first, second;
    VEngineObject* core = first.acquireCore(&item);
    ASSERT_NE(core, nullptr);
    // Both users share one core, which is why a resize later has to reach both of them.
    EXPECT_EQ(second.acquireCore(&item), core);
    ASSERT_FALSE(engine.grabs.isEmpty());
    EXPECT_EQ(engine.grabs.first(), QLatin1String("media1 ScreenShot 0 0,0 1600x1200 @10"));
    // Counted after both users have the core, so that any later growth comes from a size change
    // alone.
    const int grabsBefore = engine.grabs.size();

    item.onScreenSizeChanged(1, 800, 600);
    EXPECT_EQ(engine.grabs.size(), grabsBefore);
    EXPECT_EQ(item.captureRect(), QRect(0, 0, 1600, 1200));

    item.onScreenSizeChanged(0, 1280, 720);
    EXPECT_EQ(item.captureRect(), QRect(0, 0, 1280, 720));
    EXPECT_EQ(item.info().width, 1280);
    EXPECT_EQ(item.info().height, 720);
    ASSERT_GT(engine.grabs.size(), grabsBefore);
    // Only the requests made since the resize are looked at. The object's name at the start of the
    // line is left out, as the new object need not be "media1".
    for (const QString& grab : engine.grabs.mid(grabsBefore))
        EXPECT_TRUE(grab.endsWith("ScreenShot 0 0,0 1280x720 @10")) << grab.toStdString();
    VEngineObject* reopened = item.core();
    ASSERT_NE(reopened, nullptr);
    // A list of exactly one core shows that the old one was replaced, not kept beside the new one.
    EXPECT_EQ(first.heldCores(&item), QList<VEngineObject*>({reopened}));
    EXPECT_EQ(second.heldCores(&item), QList<VEngineObject*>({reopened}));
    EXPECT_EQ(item.usersOfCore(reopened).size(), 2);
    first.releaseAllCores();
    second.releaseAllCores();
    EXPECT_EQ(item.core(), nullptr);
}

TEST(ScreenShotItem, ASavedItemComesBackAtThePresentSizeWithItsName)
{
    GrabbingEngine engine;
    VDataPack node;
    const QString guid = VSafeObjectRegistry::createGuid();
    {
        // The block destroys this item before another is made under the same guid; only the record
        // in node outlives it.
        VScreenShotMediaItem item(guid, 640, 480);
        item.rename(QStringLiteral("Operator desk"), false);
        item.save(node);
    }
    // 0x8 is the type() of this item. The check below stops the test if no creator is registered
    // under it, before an empty function could be called.
    auto creator = VGlobalInitializer::instance()->mediaItemCreators.value(0x8);
    ASSERT_TRUE(creator);
    std::unique_ptr<VMediaItemBase> loaded(creator(node));
    auto* screen = dynamic_cast<VScreenShotMediaItem*>(loaded.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->guid(), guid);
    EXPECT_EQ(screen->name(), QLatin1String("Operator desk"));
    EXPECT_EQ(screen->captureRect().size(), primaryScreenSize()) << "the saved 640 x 480 is not used";
}
