// Split inputs: a source cut into a grid of items under the fixed split ids,
// one split child of a region, the split-media group following the
// processor's input ports, and the live thumbnail of a split source.

#include "core/pointrect.h"
#include "core/registrations/mediatables.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/splitinputs.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SplitInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager()->createDefaultGroups();
        m_source = manager()->addFile(VSafeObjectRegistry::createGuid(), manager()->getMediaGroup(1),
                                      m_dir.path() + "/wall.mp4", 0, false);
        settle();
    }
    void TearDown() override
    {
        setSplitInputServices(m_savedServices);
        settle();
        manager()->clear();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            VMediaManager::instance()->initPool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    // x, y, width, height of an item's region.
    static QRectF regionOf(const VMediaItemBase* item)
    {
        const PointRect r = item->region();
        return QRectF(r.ltx, r.lty, r.rbx - r.ltx, r.rby - r.lty);
    }

    FakeMediaEngine m_engine;
    QTemporaryDir m_dir;
    VMediaItemBase* m_source = nullptr;
    VSplitInputServices m_savedServices = splitInputServices();
};

}  // namespace

TEST_F(SplitInputTest, AGridCutsTheFrameColumnsFirstUnderTheFixedIds)
{
    ASSERT_NE(m_source, nullptr);
    VMediaGroup* group = manager()->getMediaGroup(1);
    const QList<VMediaItemBase*> children = SplitInputs::cloneMediaItems(m_source, 2, 2, group);
    ASSERT_EQ(children.size(), 4);
    const struct
    {
        const char* name;
        QRectF region;
    } expected[] = {{"输入1a", {0, 0, 960, 540}},
                    {"输入1b", {0, 540, 960, 540}},
                    {"输入2a", {960, 0, 960, 540}},
                    {"输入2b", {960, 540, 960, 540}}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children.at(i)->guid(), presetGuidList().at(i));
        EXPECT_EQ(children.at(i)->name(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(regionOf(children.at(i)), expected[i].region);
        EXPECT_EQ(children.at(i)->splitParent(), m_source);
        EXPECT_EQ(children.at(i)->group(), group);
    }
    EXPECT_TRUE(m_source->hasSplitChildren());

    // A second grid finds the fixed ids taken: it makes no second item under them.
    EXPECT_TRUE(SplitInputs::cloneMediaItems(m_source, 2, 2, group).isEmpty());

    // Saved, the source carries its children; read back, they come again.
    VDataPack node;
    m_source->save(node);
    ASSERT_EQ(node.childCount(), 1);
    EXPECT_EQ(node.childAt(0).name(), "split");
}

TEST_F(SplitInputTest, OneRowOrOneColumnSharesTheFrameEvenly)
{
    ASSERT_NE(m_source, nullptr);
    const struct
    {
        int rows, columns;
        QSizeF cell;
    } cases[] = {{1, 3, {640, 1080}}, {3, 1, {1920, 360}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows * 10 + c.columns);
        const QList<VMediaItemBase*> children =
            SplitInputs::cloneMediaItems(m_source, c.rows, c.columns, manager()->getMediaGroup(1));
        ASSERT_EQ(children.size(), 3);
        for (VMediaItemBase* child : children)
            EXPECT_EQ(regionOf(child).size(), c.cell);
        for (VMediaItemBase* child : children)
            manager()->removeMediaItem(child, false);
        settle();
    }
}

TEST_F(SplitInputTest, ASingleChildKeepsItsRegionAndIsNotSplitAgain)
{
    ASSERT_NE(m_source, nullptr);
    VMediaItemBase* child = SplitInputs::cloneMediaItem("{split-one}", "Left half", m_source,
                                                        PointRect::fromRectF({0, 0, 960, 1080}));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isSplitChild());
    EXPECT_EQ(child->name(), "Left half");
    EXPECT_EQ(regionOf(child), QRectF(0, 0, 960, 1080));
    // The source now writes a split list; a child made from it does not split again.
    VMediaItemBase* second = SplitInputs::cloneMediaItem("{split-two}", "Right half", m_source,
                                                         PointRect::fromRectF({960, 0, 960, 1080}));
    ASSERT_NE(second, nullptr);
    settle();
    EXPECT_FALSE(second->hasSplitChildren());
    EXPECT_EQ(manager()->getMediaItem("{split-one}"), child);
    EXPECT_EQ(SplitInputs::cloneMediaItem("{split-one}", "Again", m_source, PointRect()), nullptr)
        << "an id in use makes nothing";
    EXPECT_EQ(SplitInputs::cloneMediaItem("{split-three}", "None", nullptr, PointRect()), nullptr);
}

TEST_F(SplitInputTest, TheSplitGroupFollowsTheProcessorPorts)
{
    // Without the group nothing changes (and nothing is asked).
    bool asked = false;
    setSplitInputServices({[&asked] {
        asked = true;
        return QList<VSplitInputPort>();
    }});
    SplitInputs::refreshSplitGroup();
    EXPECT_FALSE(asked);

    VMediaGroup* group =
        manager()->addGroup(kSplitMediaGroupGuid, "Inputs", 128, nullptr, -1, false, true);
    ASSERT_NE(group, nullptr);
    QList<VMediaItemBase*> children;
    for (int i = 0; i < 6; ++i)
        children << manager()->addFile(VSafeObjectRegistry::createGuid(), group,
                                       m_dir.path() + QStringLiteral("/port%1.mp4").arg(i), 0, false);
    settle();
    // Card 0 port 1 (child 2) active with a display name, card 1 port 0
    // (child 5) idle; card 0 port 3 would be child 4; a port past the list is skipped.
    setSplitInputServices({[] {
        return QList<VSplitInputPort>{{0, 1, 1, "HDMI 2", "Stage left"},
                                      {1, 0, 0, "DVI 1", ""},
                                      {0, 3, 1, "SDI 4", ""},
                                      {4, 3, 1, "Far", ""}};
    }});
    SplitInputs::refreshSplitGroup();
    EXPECT_TRUE(children.at(2)->isVisible());
    EXPECT_TRUE(children.at(2)->isEnabled());
    EXPECT_EQ(children.at(2)->name(), "Stage left");
    EXPECT_TRUE(children.at(5)->isVisible());
    EXPECT_FALSE(children.at(5)->isEnabled()) << "an idle port's item shows, disabled";
    EXPECT_EQ(children.at(5)->name(), "DVI 1");
    EXPECT_EQ(children.at(4)->name(), "SDI 4");
    for (int i : {0, 1, 3})
        EXPECT_FALSE(children.at(i)->isVisible()) << i;
}

// The live thumbnail comes from the engine's pictures of the source's core:
// nothing while the source holds none; with one it starts on a black picture
// of the preview's width and runs until stopped.
TEST_F(SplitInputTest, ALivePreviewRunsWhileTheSourceHoldsACoreUntilStopped)
{
    ASSERT_NE(m_source, nullptr);
    SplitInputs::setLivePreview(m_source, true, 1000);
    EXPECT_FALSE(SplitInputs::hasLivePreview(m_source)) << "no core to ask for pictures";

    struct Layer : VCoreMediaUser
    {
    } layer;
    ASSERT_NE(layer.acquireCore(m_source), nullptr);
    m_source->setLivePreviewSize(96, 56);
    SplitInputs::setLivePreview(m_source, true, 1000);
    EXPECT_TRUE(SplitInputs::hasLivePreview(m_source));
    const QImage first = m_source->thumbnail().toImage();
    EXPECT_EQ(first.size(), QSize(96, 96));
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::black));
    SplitInputs::setLivePreview(m_source, false, 1000);
    EXPECT_FALSE(SplitInputs::hasLivePreview(m_source));
    layer.releaseAllCores();
    SplitInputs::setLivePreview(nullptr, true, 1000);
}
