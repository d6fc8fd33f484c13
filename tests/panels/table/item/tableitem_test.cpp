// The table media item with the program's start-up wiring: a new item shows
// the editor's default table, the project keeps its data through the
// serialization map, the engine gets a changed picture once and is never
// kept waiting, and the table setting command reaches the item from this
// host and from a LAN peer's pack; AddTable and the tool tile make tables.
#include "tests/panels/table/item/tableitemfixture.h"

#include "commands/mediaaddcommands.h"
#include "commands/tablecommands.h"
#include "core/datapack.h"
#include "core/packargs.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/table/tablemediaitem.h"
#include "model/projectmanager.h"

#include <QElapsedTimer>

#include <memory>

using namespace TableTest;

namespace {

class TableItem : public TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        VMediaManager* library = VMediaManager::instance();
        if (!library->getMediaGroup(1))
            library->createDefaultGroups();
    }
    void TearDown() override
    {
        VMediaManager::instance()->clear();
        TableFixture::TearDown();
    }
    static VMediaGroup* group() { return VMediaManager::instance()->getMediaGroup(1); }
    static VTableMediaItem* addTable()
    {
        return dynamic_cast<VTableMediaItem*>(CmdImpl::Media::runAddCommand(
            std::make_shared<CmdImpl::Media::AddTable>(VSafeObjectRegistry::createGuid(), group())));
    }
    // Runs the command's pack as a LAN peer receives it: through its binary
    // form, aimed at target.
    static void replayOn(const VCMD::CommandPtr& command, const QString& target)
    {
        VDataPack pack = VDataPack::fromBase64(command->arguments().toBase64());
        pack.setAttribute(PackArgs::key(0), target);
        VCMD::VCommandManager::instance()->onPeerCommand(command->typeId(), pack);
    }
};

TEST_F(TableItem, ANewTableShowsTheDefaultTableAtItsSize)
{
    VTableMediaItem* table = addTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->tableData().isEmpty());
    EXPECT_EQ(table->renderedImage(), renderTableImage(QByteArray()));
    EXPECT_EQ(QSize(table->info().width, table->info().height), QSize(641, 301));
    EXPECT_EQ(table->initState(), InitReady);
    EXPECT_EQ(table->name(), u("表格"));
    EXPECT_EQ(table->mimeType(), "vmedia/table");
    EXPECT_EQ(table->group(), group());
    EXPECT_FALSE(QPixmap(table->iconPath()).isNull()) << "the kind's icon is in the resources";

    // The tool tile runs the same command.
    VMediaItemBase* tiled = VMediaManager::entranceCommand(VTableMediaItem::kMediaType)(
        VSafeObjectRegistry::createGuid(), group());
    EXPECT_NE(dynamic_cast<VTableMediaItem*>(tiled), nullptr);
}

TEST_F(TableItem, TheProjectKeepsTheTableThroughItsSerializationMap)
{
    VTableMediaItem* table = addTable();
    ASSERT_NE(table, nullptr);
    const QByteArray data = asymmetricTable(5, 4);
    ASSERT_TRUE(table->setTableData(data));
    const QImage picture = table->renderedImage();
    EXPECT_EQ(picture.size(), QSize(321, 151));
    EXPECT_EQ(QSize(table->info().width, table->info().height), QSize(321, 151));

    // Saved: the map's entry under the guid; the item's own node has no table.
    VProjectManager* project = VProjectManager::instance();
    VDataPack serialization;
    serialization.setAttribute(QStringLiteral("data"), project->gatherSerialization());
    table->rename(u("价目表"), false);
    VDataPack node;
    table->save(node);
    EXPECT_FALSE(node.hasAttribute(QStringLiteral("tableData")));

    // Loaded again: the library node makes a default table, 1627 brings the data.
    const QString guid = table->guid();
    VMediaManager::instance()->clear();
    ASSERT_FALSE(VSafeObjectRegistry::instance().contains(guid));
    std::unique_ptr<VMediaItemBase> loaded(createTableMediaItem(node));
    auto* again = dynamic_cast<VTableMediaItem*>(loaded.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->guid(), guid);
    EXPECT_EQ(again->name(), u("价目表")) << "the operator's name stays";
    EXPECT_TRUE(again->tableData().isEmpty());
    ASSERT_TRUE(project->applySerialization(serialization));
    EXPECT_EQ(again->tableData(), data);
    EXPECT_EQ(again->renderedImage(), picture);
    EXPECT_EQ(QSize(again->info().width, again->info().height), QSize(321, 151));

    // A project without an entry for the table gives the default table.
    VDataPack emptyMap;
    ASSERT_TRUE(project->applySerialization(emptyMap));
    EXPECT_TRUE(again->tableData().isEmpty());
    EXPECT_EQ(QSize(again->info().width, again->info().height), QSize(641, 301));
}

TEST_F(TableItem, TheEngineGetsAChangedPictureOnceAndIsNeverKeptWaiting)
{
    VTableMediaItem* table = addTable();
    ASSERT_NE(table, nullptr);
    QElapsedTimer took;
    took.start();
    const QImage first = table->currentImage(false);
    const QImage second = table->currentImage(false);
    EXPECT_EQ(first, table->renderedImage());
    EXPECT_TRUE(second.isNull()) << "nothing changed";
    // Requests are answered at once: ten of them would take a second if each waited.
    for (int i = 0; i < 8; ++i)
        table->currentImage(false);
    EXPECT_LT(took.elapsed(), 500);
    QElapsedTimer sinceHandOut;
    sinceHandOut.start();
    EXPECT_FALSE(table->currentImage(true).isNull()) << "force hands the picture out again";

    // A change inside the interval is handed out with the first request after it.
    ASSERT_TRUE(table->setTableData(asymmetricTable()));
    const QImage early = table->currentImage(false);
    if (sinceHandOut.elapsed() < VTableMediaItem::kHandOutInterval.count() - 10) {
        EXPECT_TRUE(early.isNull()) << "inside the interval";
    }
    QImage changed = early;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isNull() || !(changed = table->currentImage(false)).isNull(); },
                                5000));
    EXPECT_EQ(changed, table->renderedImage());
    QTest::qWait(int(VTableMediaItem::kHandOutInterval.count()) + 20);
    EXPECT_TRUE(table->currentImage(false).isNull()) << "the same picture is not handed out twice";
}

TEST_F(TableItem, DataThatDoesNotReadAsATableLeavesTheTableAsItWas)
{
    VTableMediaItem* table = addTable();
    ASSERT_NE(table, nullptr);
    const QByteArray data = asymmetricTable();
    ASSERT_TRUE(table->setTableData(data));
    EXPECT_FALSE(table->setTableData(data.left(data.size() - 7)));
    EXPECT_FALSE(table->setTableData(QByteArray(VTableMediaItem::kMaxTableDataBytes + 1, '\0')));
    EXPECT_EQ(table->tableData(), data);
}

TEST_F(TableItem, TableSettingReachesTheItemHereAndFromAPeersPack)
{
    VTableMediaItem* table = addTable();
    ASSERT_NE(table, nullptr);
    const QByteArray data = asymmetricTable();
    auto command = std::make_shared<CmdImpl::Media::TableSetting>(table, data);
    VCMD::runCommand(command);
    EXPECT_EQ(table->tableData(), data);
    EXPECT_TRUE(link.types().contains(CmdImpl::Media::TableSetting::Type)) << "offered to the peers";

    // On a peer: the same item there gets the same table.
    VTableMediaItem* peerTable = addTable();
    ASSERT_NE(peerTable, nullptr);
    replayOn(command, peerTable->guid());
    EXPECT_EQ(peerTable->tableData(), data);
    EXPECT_EQ(peerTable->renderedImage(), table->renderedImage());

    // Refused packs change nothing: the data as text, too much data, a
    // target that is not a table.
    VDataPack asText = command->arguments().clone();
    asText.setAttribute(PackArgs::key(0), peerTable->guid());
    asText.setAttribute(PackArgs::key(1), QStringLiteral("not bytes"));
    VCMD::VCommandManager::instance()->onPeerCommand(CmdImpl::Media::TableSetting::Type, asText);
    VDataPack tooLarge = asText.clone();
    tooLarge.setAttribute(PackArgs::key(1), QByteArray(VTableMediaItem::kMaxTableDataBytes + 1, 'x'));
    VCMD::VCommandManager::instance()->onPeerCommand(CmdImpl::Media::TableSetting::Type, tooLarge);
    replayOn(command, group()->guid());
    replayOn(command, kNullObjectGuid);
    EXPECT_EQ(peerTable->tableData(), data);

    // Damaged table data reaches the item, which keeps its table.
    auto damaged = std::make_shared<CmdImpl::Media::TableSetting>(table, data.left(20));
    replayOn(damaged, peerTable->guid());
    EXPECT_EQ(peerTable->tableData(), data);
}

}  // namespace
