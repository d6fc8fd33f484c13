// Layer commands: guids chosen by the issuer, order, removal and announcements.

#include "commandfixture.h"

#include "commands/layercommands.h"
#include "core/packargs.h"

#include <QObject>

using namespace CmdImpl;

namespace {

// Records the layer moves announced on the bus.
class MoveListener : public QObject
{
public:
    // Subscribed from construction to destruction, so a listener hears only what is announced
    // after it was made. The destructor has to unsubscribe, or the bus would keep a receiver that
    // no longer exists.
    MoveListener() { VMsgEngine::instance()->subscribe(this, MsgId::LayerMoved); }
    ~MoveListener() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<std::pair<VProgramLayerItem*, int>> moves;

protected:
    // The message id doubles as the event type. The data is converted to a pair of layer and
    // position, so it must be announced with just those types.
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::LayerMoved)
            moves << VMsgEngine::anyData(MsgId::LayerMoved, event);
    }
};

}  // namespace

using LayerCommands = CommandTest;

TEST_F(LayerCommands, AddPlacesTheLayerUnderTheIssuersGuid)
{
    VProgramItem* program = addProgram(m_edit, "P");
    VProgramLayerItem* first = program->addLayer(VSafeObjectRegistry::createGuid(), "first");
    // The command has its guid before it runs. The pointer is kept so that the guid can be
    // compared with the layer's afterwards.
    auto add = std::make_shared<Layer::Add>(program, "second", -1);
    auto* layer = VCMD::runCommand(add).cast<VProgramLayerItem*>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->guid(), add->layerGuid());
    EXPECT_EQ(layer->name(), "second");
    EXPECT_EQ(program->layerList(), (QList<VProgramLayerItem*>{first, layer}));
    // Position -1 appended above and 0 inserts at the front: the order goes from first, second to
    // front, first, second.
    auto front = std::make_shared<Layer::Add>(program, "front", 0);
    VCMD::runCommand(front);
    EXPECT_EQ(program->layerAt(0)->guid(), front->layerGuid());
}

TEST_F(LayerCommands, RemoveTakesTheLayerOutOfTheRegistryAndItsProgram)
{
    VProgramItem* program = addProgram(m_edit, "P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // Copied before the removal, after which the layer may no longer be touched.
    const QString guid = layer->guid();
    VCMD::runCommand(std::make_shared<Layer::Remove>(layer));
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guid), nullptr);
    EXPECT_TRUE(program->layerList().isEmpty());
}

TEST_F(LayerCommands, MoveAnnouncesTheLayerAndPositionBeforeItReturns)
{
    VProgramItem* program = addProgram(m_edit, "P");
    VProgramLayerItem* a = program->addLayer(VSafeObjectRegistry::createGuid(), "a");
    VProgramLayerItem* b = program->addLayer(VSafeObjectRegistry::createGuid(), "b");
    MoveListener listener;
    VCMD::runCommand(std::make_shared<Layer::Move>(b, 0));
    EXPECT_EQ(program->layerList(), (QList<VProgramLayerItem*>{b, a}));
    // No event loop runs between the command and this check, so an announcement merely posted for
    // later would leave the list empty.
    ASSERT_EQ(listener.moves.size(), 1);
    EXPECT_EQ(listener.moves.first(), std::make_pair(b, 0));
}

TEST_F(LayerCommands, ChangeAppliesTheRecordWithTheReadersDefaults)
{
    VProgramItem* program = addProgram(m_edit, "P");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // Starts from the layer's present values, so only visibility and name differ and the lock
    // stays off.
    st_LayerInfoStru record = layer->layerInfo();
    record.visible = false;
    record.name = "hidden";
    auto typed = std::make_shared<Layer::Change>(layer, record);
    // The trip through base64 gives the pack the form in which a peer's arrives, separate from the
    // command's own.
    VDataPack pack = VDataPack::fromBase64(typed->arguments().toBase64());
    VCMD::VCommandManager::instance()->onPeerCommand(Layer::Change::Type, pack);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(layer->name(), "hidden");
    EXPECT_FALSE(layer->isLocked());

    // A record without "lock" reads as locked.
    VDataPack noLock = VDataPack::fromBase64(typed->arguments().toBase64());
    // Argument 1 holds the index of the record's child node. The result refers to that node inside
    // noLock, so the changes below reach the pack that is sent.
    VDataPack node = noLock.childAt(noLock.arg(1).toInt());
    VDataPack stripped;
    // The attributes to keep are gathered in a second pack and put back as a whole, so nothing is
    // removed while they are being walked through.
    node.forEachAttribute([&](const QString& k, const QVariant& v) {
        if (k != "lock")
            stripped.setAttribute(k, v);
    });
    node.clearChildren();
    node.attributes() = stripped.attributes();
    VCMD::VCommandManager::instance()->onPeerCommand(Layer::Change::Type, noLock);
    EXPECT_TRUE(layer->isLocked());

    // Without a record: the preset (enabled, visible, unlocked, empty name).
    VDataPack bare;
    // The layer is by now hidden, locked and named "hidden", so each of the three expectations
    // below sees a real change.
    VDataPack::packArgs(bare, layer);
    VCMD::VCommandManager::instance()->onPeerCommand(Layer::Change::Type, bare);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_FALSE(layer->isLocked());
    EXPECT_EQ(layer->name(), QString());
}
