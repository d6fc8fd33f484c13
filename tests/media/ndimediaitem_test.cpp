// The network video source item: its source text, its size until the source
// reports one, saving and loading, and a saved path that is no source text.

#include "core/datapack.h"
#include "core/globalinitializer.h"
#include "media/ndiconnectdata.h"
#include "media/ndimediaitem.h"
#include "tests/media/fakemediaengine.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The always-open command of the media manager, as far as items need it: the
// item of the guid holds itself open or not.
class AlwaysOpenThroughRegistry
{
public:
    // Keeps a full copy of the services in place beforehand, so the destructor can put every one
    // of them back.
    AlwaysOpenThroughRegistry() : m_previous(mediaItemServices())
    {
        // Starting from the previous services replaces only setAlwaysOpen and leaves the other
        // entries as they were.
        VMediaItemServices services = m_previous;
        services.setAlwaysOpen = [](const QString& guid, bool on) {
            // The item is looked up anew on each call; a guid with no single-core item behind it
            // is passed over silently.
            if (auto* item = VSafeObjectRegistry::instance().findAs<VCoreSingleCoreMediaItemBase>(guid))
                item->setAlwaysOpen(on);
        };
        setMediaItemServices(services);
    }
    ~AlwaysOpenThroughRegistry() { setMediaItemServices(m_previous); }

private:
    VMediaItemServices m_previous;
};

// Builds an item from a saved node through the creator registered for type 0x800000, the value the
// tests expect from type(). The caller owns the result, which is null when no creator is
// registered.
std::unique_ptr<VMediaItemBase> loadItem(const VDataPack& node)
{
    const auto creator = VGlobalInitializer::instance()->mediaItemCreators.value(0x800000);
    return std::unique_ptr<VMediaItemBase>(creator ? creator(node) : nullptr);
}

}  // namespace

TEST(NdiItem, ItsSourceTextNamesTheSourceAndItsAddress)
{
    st_NDIConnectDataStru source;
    source.netName = QStringLiteral("STUDIO-PC (Screen, 1)");
    source.ip = QStringLiteral("192.168.1.20:5960");
    EXPECT_EQ(ndiSourceText(source), QLatin1String("NDI:STUDIO-PC (Screen, 1),192.168.1.20:5960"));
    // With an empty address the comma stays, so the text still has both fields.
    source.ip.clear();
    EXPECT_EQ(ndiSourceText(source), QLatin1String("NDI:STUDIO-PC (Screen, 1),"));
}

TEST(NdiItem, ANewItemIs1920By1000UntilItsSourceOpensWithAnotherSize)
{
    // Declared before the item, so it is destroyed after it and outlives the item's use of the
    // engine.
    FakeMediaEngine engine;
    engine.videoWidth = 1280;
    engine.videoHeight = 720;
    VNdiMediaItem item(VSafeObjectRegistry::createGuid(), QStringLiteral("NDI:Studio,10.0.0.5:5960"));
    EXPECT_EQ(item.type(), 0x800000);
    EXPECT_EQ(item.name(), QLatin1String("NDI"));
    EXPECT_EQ(item.path(), QLatin1String("NDI:Studio,10.0.0.5:5960"));
    EXPECT_EQ(item.mimeType(), QLatin1String("vmedia/ndi"));
    EXPECT_EQ(item.kindColor(), QColor(239, 191, 44, 255));
    EXPECT_TRUE(QFile::exists(item.iconPath())) << item.iconPath().toStdString();
    EXPECT_EQ(item.info().duration, 60000);
    EXPECT_EQ(item.info().width, 1920);
    EXPECT_EQ(item.info().height, 1000);
    EXPECT_TRUE(item.isSingleCore());

    // The hold is what makes the item open its source here; core() is checked only after it.
    item.setAlwaysOpen(true);
    VEngineObject* core = item.core();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(engine.calls.join(' ').contains("openFile(media1,NDI:Studio,10.0.0.5:5960)"))
        << engine.calls.join(' ').toStdString();
    EXPECT_EQ(item.info().width, 1920) << "the size stays until the source has opened";
    // The opened status is delivered by hand; only then does 1280 x 720 from the engine replace
    // 1920 x 1000.
    item.onCoreEvent(core, pellumar::kStatusOpened);
    EXPECT_EQ(item.info().width, 1280);
    EXPECT_EQ(item.info().height, 720);
    EXPECT_EQ(item.initState(), InitReady);
    item.setAlwaysOpen(false);
}

TEST(NdiItem, SavedAndLoadedItKeepsPathNameAndHoldButNotTheSize)
{
    FakeMediaEngine engine;
    const QString guid = VSafeObjectRegistry::createGuid();
    VDataPack node;
    {
        // The inner scope destroys this item before another is loaded with the same guid.
        VNdiMediaItem item(guid, QStringLiteral("NDI:Studio,10.0.0.5:5960"));
        item.rename(QStringLiteral("Stage left"), false);
        // Differs from the 1920 x 1000 default, so a size restored from the node would show below.
        item.info().width = 1280;
        item.info().height = 720;
        item.setAlwaysOpen(true);
        item.save(node);
        // Released only after save(), so the node is written while the hold is on.
        item.setAlwaysOpen(false);
    }
    EXPECT_EQ(node.attribute("type").toInt(), 0x800000);
    // Has to be in place before the load, so that a hold requested through the services can reach
    // the item by its guid.
    AlwaysOpenThroughRegistry hold;
    const std::unique_ptr<VMediaItemBase> loaded = loadItem(node);
    auto* ndi = dynamic_cast<VNdiMediaItem*>(loaded.get());
    ASSERT_NE(ndi, nullptr);
    EXPECT_EQ(ndi->guid(), guid);
    EXPECT_EQ(ndi->path(), QLatin1String("NDI:Studio,10.0.0.5:5960"));
    EXPECT_EQ(ndi->name(), QLatin1String("Stage left"));
    EXPECT_EQ(ndi->info().width, 1920) << "the saved size is not read";
    EXPECT_EQ(ndi->info().height, 1000);
    EXPECT_TRUE(ndi->isAlwaysOpen());
    ndi->setAlwaysOpen(false);
}

TEST(NdiItem, ASavedPathThatIsNoSourceTextIsNeverOpened)
{
    FakeMediaEngine engine;
    // In turn: a plain file path, another scheme, the prefix not at the start, and the prefix in
    // lower case.
    for (const char* path : {"/etc/passwd", "tcp://10.0.0.5:5960", "file:NDI:x,1.2.3.4:5", "ndi:lower,1.2.3.4:5"}) {
        SCOPED_TRACE(path);
        // Drops the calls of the previous path, so a failure belongs to the path in the trace.
        engine.calls.clear();
        VNdiMediaItem item(VSafeObjectRegistry::createGuid(), QString::fromUtf8(path));
        item.setAlwaysOpen(true);
        EXPECT_FALSE(engine.calls.join(' ').contains("openFile")) << engine.calls.join(' ').toStdString();
        item.setAlwaysOpen(false);
    }
}
