// The processor's card model read from a stand-in device on loopback UDP,
// through the real device library and the port-modify command.
#include "commands/monitorcommands.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "devicelib/simulator.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6cardsmanager.h"
#include "display/processor/r6manager.h"
#include "tests/keepservices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace CmdImpl;

namespace {

// Byte offsets in the stand-in's hardware reply: a block of five 15-byte
// records for the input slots, then one for the output slots.
constexpr int kInputRecords = 4;
constexpr int kOutputRecords = 4 + 5 * 15 + 4;

bool eventually(const std::function<bool()>& condition, int ms = 20000)
{
    return !InvokerHelper::waitUntil(ms, condition);
}

const st_R6OutputPortInfo* outputPort(const R6CardsManager* cards, int card, int port)
{
    for (const auto& c : cards->outputCards())
        for (const auto& p : c->ports)
            if (p->iCard == card && p->iPort == port)
                return dynamic_cast<const st_R6OutputPortInfo*>(p.get());
    return nullptr;
}

QList<const st_R6MonitorInfoStru*> processorScreens()
{
    QList<const st_R6MonitorInfoStru*> list;
    for (const auto& screen : R6MonitorManager::instance()->screens())
        if (auto* r6 = dynamic_cast<R6MonitorItem*>(screen.get()))
            list << &r6->processorInfo();
    return list;
}

// One stand-in device for the whole program: the binding lives as long as
// the process, and its link with it.
class ProcessorCards : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The command and card-model wiring the program installs at start.
        installMonitorCommandsOnce();
    }
    static void installMonitorCommandsOnce()
    {
        static const bool done = [] {
            Monitor::installMonitorCommands();
            return true;
        }();
        (void)done;
    }

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        R6CardsManager::instance()->clear();
        R6MonitorManager::instance()->clear();
    }
    void TearDown() override
    {
        R6CardsManager::instance()->clear();
        R6MonitorManager::instance()->clear();
        m_keepServices.restore();
        QCoreApplication::sendPostedEvents();
    }

    // Slots: input 0 and 2, output 1 (of the given type code); the others empty.
    static void connectDevice(devicesim::Simulator& sim, int outputType)
    {
        devicesim::Simulator::State s = sim.state();
        for (int i = 0; i < 5; ++i) {
            s.hardwareBlocks[std::size_t(kInputRecords + 15 * i)] = (i == 0 || i == 2) ? 1 : 255;
            s.hardwareBlocks[std::size_t(kOutputRecords + 15 * i)] = i == 1 ? std::uint8_t(outputType) : 255;
        }
        sim.setState(s);
        const int port = sim.startUdp();
        const int loopback[4] = {127, 0, 0, 1};
        R6Manager* binding = R6Manager::instance();
        binding->getR6Func()->OpenNetwork(loopback, loopback, port);
        ASSERT_TRUE(eventually([binding] { return binding->isConnected(); })) << "the link to the stand-in";
        // The binding reads the whole device on a connection with no cards.
        ASSERT_TRUE(eventually([binding, outputType] {
            const R6HardwareInfo info = binding->deviceInfo();
            return info.records[1][0] == 255 && info.records[6][0] == outputType;
        })) << "the card slots after the full read";
    }
    static void disconnectDevice(devicesim::Simulator& sim)
    {
        // A silent device is reported lost by the library's heartbeat.
        sim.setSilent(true);
        R6Manager* binding = R6Manager::instance();
        ASSERT_TRUE(eventually([binding] { return !binding->isConnected(); }, 30000));
        sim.stop();
    }

    KeepServices<Monitor::VMonitorCommandServices> m_keepServices{Monitor::monitorCommandServices(),
                                                                  Monitor::setMonitorCommandServices};
};

}  // namespace

TEST_F(ProcessorCards, WithoutAConnectionNothingIsReadOrApplied)
{
    ASSERT_FALSE(R6Manager::instance()->isConnected());
    R6CardsManager* cards = R6CardsManager::instance();
    cards->buildFromDevice();
    EXPECT_TRUE(cards->isEmpty());
    EXPECT_TRUE(processorScreens().isEmpty());
    EXPECT_FALSE(cards->applyToDevice());
}

TEST_F(ProcessorCards, CardsPortsAndScreensComeFromTheDeviceAndPortChangesGoBack)
{
    devicesim::Simulator sim;
    connectDevice(sim, 1);
    R6CardsManager* cards = R6CardsManager::instance();
    int changed = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) { VMsgEngine::instance()->subscribe(this, MsgId::ProcessorCardsChanged); }
        ~Counter() override { VMsgEngine::instance()->unsubscribeAll(this); }
        void customEvent(QEvent*) override { ++*n; }
    } counter(&changed);

    cards->buildFromDevice();
    EXPECT_EQ(changed, 1) << "1161 is sent once the model is filled";

    // Input slots 0 and 2: names, signal state and size from the input status.
    ASSERT_EQ(cards->inputCards().size(), 2);
    EXPECT_EQ(cards->inputCards()[0]->iCardID, 0);
    EXPECT_EQ(cards->inputCards()[1]->iCardID, 2);
    const QStringList letters{"A", "B", "C", "D"};
    for (const auto& card : cards->inputCards()) {
        ASSERT_EQ(card->ports.size(), 4);
        for (int j = 0; j < 4; ++j) {
            const auto& port = card->ports[j];
            EXPECT_EQ(port->iPort, j);
            EXPECT_EQ(port->sName, QString("输入口%1-%2").arg(card->iCardID + 1).arg(letters[j]));
            EXPECT_EQ(port->sDisplayName, port->sName);
            const int entry = 4 * card->iCardID + j;  // the stand-in's status entries count up
            EXPECT_EQ(port->iActive, entry % 2);
            EXPECT_EQ(port->iWidth, 1280 + entry);
            EXPECT_EQ(port->iHeight, 720 + entry);
            EXPECT_NE(dynamic_cast<st_R6InputPortInfo*>(port.get()), nullptr);
        }
    }

    // Output slot 1 of type 1: only its even ports are switched on.
    ASSERT_EQ(cards->outputCards().size(), 1);
    EXPECT_EQ(cards->outputCards()[0]->iCardID, 1);
    const auto screens = processorScreens();
    ASSERT_EQ(screens.size(), 4);
    for (int j = 0; j < 4; ++j) {
        const st_R6OutputPortInfo* port = outputPort(cards, 1, j);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->sName, QString("输出口2-%1").arg(letters[j]));
        EXPECT_EQ(port->_outCardType, 1);
        EXPECT_EQ(port->m_bEnableOutput, j % 2 == 0);
        EXPECT_EQ(screens[j]->cardID, 1);
        EXPECT_EQ(screens[j]->portID, j);
        EXPECT_EQ(screens[j]->bClosed, j % 2 == 1);
        EXPECT_FALSE(screens[j]->bNameHidden);
        EXPECT_EQ(screens[j]->position.rbx - screens[j]->position.ltx,
                  port->m_iDisplayRight - port->m_iDisplayLeft);
    }

    // A changed output port: the library's state takes it, the model holds the
    // applied record, its screen follows; nothing reaches the device until
    // the commit.
    R6Func* device = R6Manager::instance()->getR6Func();
    auto changedPort = std::make_shared<st_R6OutputPortInfo>(*outputPort(cards, 1, 2));
    changedPort->m_nRBrightness = 201;
    changedPort->m_nGBrightness = 202;
    changedPort->m_nBBrightness = 203;
    changedPort->m_iDisplayLeft = 100;
    changedPort->m_iDisplayRight = 1380;
    changedPort->m_iValidWidth = 640;
    changedPort->bSetValidRect = false;
    changedPort->m_bEnableOutput = false;
    changedPort->sDisplayName = "左屏";
    sim.clearReceived();
    VCMD::runCommand(std::make_shared<Monitor::R6CardPortModify>(changedPort, 1, false));
    EXPECT_EQ(outputPort(cards, 1, 2), changedPort.get()) << "the model holds the applied record";
    EXPECT_EQ(changedPort->m_iValidWidth, 0) << "no valid rectangle: its size is sent as 0";
    R6OutputPort cached;
    device->GetOutputPort(cached, 1, 2);
    EXPECT_EQ(cached.brightness[0], 201);
    EXPECT_EQ(cached.brightness[2], 203);
    EXPECT_EQ(cached.left, 100);
    EXPECT_EQ(cached.right, 1380);
    EXPECT_EQ(processorScreens()[2]->name, "左屏");
    EXPECT_TRUE(processorScreens()[2]->bClosed);
    for (const devicesim::ReceivedFrame& f : sim.received())
        EXPECT_FALSE(f.command == 0xAA && f.sub == 2 && !f.payload.empty() && f.payload[0] == 0xF1)
            << "without commit the device hears no port settings";

    // With commit the output group goes to the device.
    auto committed = std::make_shared<st_R6OutputPortInfo>(*changedPort);
    committed->m_nRContrast = 99;
    EXPECT_TRUE(applyR6PortSettings(cards, committed, 1, true));
    // (The window tables the binding sent after its full read may arrive too.)
    EXPECT_TRUE(eventually([&sim] {
        for (const devicesim::ReceivedFrame& f : sim.received())
            if (f.command == 0xAA && f.sub == 2 && f.blocks == 1 && !f.payload.empty() && f.payload[0] == 0xF1)
                return true;
        return false;
    })) << "an output port's commit sends the output group";

    // An input port: the twelve-int block reaches the library.
    auto input = std::make_shared<st_R6InputPortInfo>(
        *dynamic_cast<st_R6InputPortInfo*>(cards->inputCards()[1]->ports[3].get()));
    input->m_nHotBackupEn = 1;
    input->m_nHotBackupCardID = 0;
    input->m_nHotBackupPortID = 2;
    input->m_nGContrast = 17;
    VCMD::runCommand(std::make_shared<Monitor::R6CardPortModify>(input, 0, false));
    R6InputPort cachedInput;
    device->GetInputPort(cachedInput, 2, 3);
    EXPECT_EQ(cachedInput.backupEnable, 1);
    EXPECT_EQ(cachedInput.backupPort, 2);
    EXPECT_EQ(cachedInput.contrast[1], 17);
    EXPECT_EQ(cards->inputCards()[1]->ports[3].get(), input.get());

    // Records that match nothing: refused outside the processor's tables, the
    // wrong kind left alone, a port the model lacks applied to the library only.
    struct Refused {
        const char* what;
        std::shared_ptr<st_R6Port> record;
        int kind;
    };
    auto outside = std::make_shared<st_R6OutputPortInfo>(*changedPort);
    outside->iCard = 7;
    auto negative = std::make_shared<st_R6InputPortInfo>(*input);
    negative->iPort = -1;
    auto unknown = std::make_shared<st_R6OutputPortInfo>(*changedPort);
    unknown->iCard = 4;
    unknown->m_nBContrast = 55;
    for (const Refused& r : {Refused{"card beyond the slots", outside, 1}, Refused{"negative port", negative, 0},
                             Refused{"output record as input", changedPort, 0}, Refused{"unknown kind", input, 3},
                             Refused{"port the model lacks", unknown, 1}})
        EXPECT_FALSE(applyR6PortSettings(cards, r.record, r.kind, false)) << r.what;
    R6OutputPort slot4;
    device->GetOutputPort(slot4, 4, 2);
    EXPECT_EQ(slot4.contrast[2], 55) << "a port without a stored record still reaches the library";
    EXPECT_EQ(cards->outputCards().size(), 1);

    // On a new connection every stored record is applied again.
    auto stored = std::dynamic_pointer_cast<st_R6InputPortInfo>(cards->inputCards()[0]->ports[1]);
    stored->m_nRBrightness = 7;
    EXPECT_TRUE(cards->applyToDevice());
    R6InputPort reapplied;
    device->GetInputPort(reapplied, 0, 1);
    EXPECT_EQ(reapplied.brightness[0], 7);

    // Closing the project leaves no cards behind, while the device stays connected.
    VMsgEngine::instance()->postMessage(MsgId::ProjectClosing, false);
    EXPECT_TRUE(cards->isEmpty());

    disconnectDevice(sim);
}

TEST_F(ProcessorCards, AnOutputCardOfAnotherTypeKeepsEveryScreenOpen)
{
    devicesim::Simulator sim;
    connectDevice(sim, 2);
    R6CardsManager::instance()->buildFromDevice();
    const auto screens = processorScreens();
    ASSERT_EQ(screens.size(), 4);
    for (const auto* screen : screens)
        EXPECT_FALSE(screen->bClosed);
    disconnectDevice(sim);
}
