// The processor port editor as the operator reaches it in processor mode: the
// program edit panel's screen-manager button opens it in its frame; the card
// model is built from a stand-in processor on loopback UDP through the
// processor binding, and what Ok and Apply commit is read back from the
// frames that stand-in device received. Showing ports changes nothing, Cancel
// drops everything, fields refuse what the processor must never get.
#include "panels/porteditor/porteditwidget.h"
#include "panels/programeditwidget.h"

#include "commands/monitorcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/addmonitordialog.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6cardsmanager.h"
#include "display/processor/r6manager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "panels/monitoredit/monitoreditwidget.h"
#include "tests/devicelib/simulator.h"
#include "tests/keepservices.h"
#include "tests/panels/editordialog.h"
#include "ui/formathelpers.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/cardwidget.h"
#include "ui/uilib/digitlineedit.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace editordialog;
using devicesim::Bytes;
using devicesim::Simulator;

namespace {

using Page = VMonitorEditWidgetR6;

template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A port record as the settings pages write it, by card and port.
template <class Record>
std::shared_ptr<Record> modelPort(const R6CardsManager::CardList& cards, int card, int port)
{
    for (const auto& c : cards)
        if (c->iCardID == card && port < c->ports.size())
            return std::dynamic_pointer_cast<Record>(c->ports.at(port));
    return nullptr;
}

std::shared_ptr<st_R6InputPortInfo> modelInput(int card, int port)
{
    return modelPort<st_R6InputPortInfo>(R6CardsManager::instance()->inputCards(), card, port);
}

std::shared_ptr<st_R6OutputPortInfo> modelOutput(int card, int port)
{
    return modelPort<st_R6OutputPortInfo>(R6CardsManager::instance()->outputCards(), card, port);
}

R6MonitorItem* processorScreen(int card, int port)
{
    for (const auto& screen : R6MonitorManager::instance()->screens())
        if (auto* s = dynamic_cast<R6MonitorItem*>(screen.get()))
            if (s->processorInfo().cardID == card && s->processorInfo().portID == port)
                return s;
    return nullptr;
}

// Counts the posts of one bus message.
class PostCounter : public QObject
{
public:
    explicit PostCounter(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~PostCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

// ---- what the stand-in device received ----

int be32(const Bytes& b, std::size_t at)
{
    return int(std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               std::uint32_t(b[at + 3]));
}

// One output port of the committed output block (0xF1), four ports a card.
struct OutputOnWire
{
    int activeWidth = 0, activeHeight = 0, validWidth = 0, validHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int brightness[3] = {}, contrast[3] = {};
};

OutputOnWire outputOnWire(const Bytes& f1Block, int card, int port)
{
    OutputOnWire o;
    const std::size_t at = 4 + std::size_t(card * 4 + port) * 67;
    if (f1Block.size() < at + 67)
        return o;
    o.activeWidth = be32(f1Block, at + 5);
    o.activeHeight = be32(f1Block, at + 9);
    o.validWidth = be32(f1Block, at + 37);
    o.validHeight = be32(f1Block, at + 41);
    o.left = be32(f1Block, at + 45);
    o.top = be32(f1Block, at + 49);
    o.width = be32(f1Block, at + 53);
    o.height = be32(f1Block, at + 57);
    for (int i = 0; i < 3; ++i) {
        o.brightness[i] = f1Block[at + 61 + std::size_t(i)];
        o.contrast[i] = f1Block[at + 64 + std::size_t(i)];
    }
    return o;
}

// One input port of the committed input block (0xF2).
struct InputOnWire
{
    int mode = 0, backupEnable = 0, backupCard = 0, backupPort = 0;
    int brightness[3] = {}, contrast[3] = {};
};

InputOnWire inputOnWire(const Bytes& f2Block, int card, int port)
{
    InputOnWire in;
    const std::size_t at = 4 + std::size_t(card * 4 + port) * 18;
    if (f2Block.size() < at + 18)
        return in;
    in.mode = f2Block[at];
    in.backupEnable = f2Block[at + 9];
    in.backupCard = f2Block[at + 10];
    in.backupPort = f2Block[at + 11];
    for (int i = 0; i < 3; ++i) {
        in.brightness[i] = f2Block[at + 12 + std::size_t(i)];
        in.contrast[i] = f2Block[at + 15 + std::size_t(i)];
    }
    return in;
}

// ---- fixtures ----

// Processor mode on, one display port, the program edit panel shown, every
// command run noted.
class PortEditorTest : public EditorPanelTest
{
protected:
    void SetUp() override
    {
        R6MonitorManager::instance()->clear();
        R6CardsManager::instance()->clear();
        setUpPanel(true, QStringLiteral("PortEditorTestCanvas"));
        // The panel lays a rect for each processor screen on the processor
        // canvases: those of the current engine.
        for (const char* name : {"OutputCanvas_R6", "EditCanvas_R6"})
            VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), QLatin1String(name), 640, 360);
        // The program's look, as the pictures show it.
        m_savedSheet = qApp->styleSheet();
        qApp->setStyleSheet(loadAppStyleSheet());
    }

    void TearDown() override
    {
        tearDownPanel();
        R6MonitorManager::instance()->clear();
        R6CardsManager::instance()->clear();
        qApp->setStyleSheet(m_savedSheet);
        enginetest::drain();
    }

    void runEditor(const std::function<void(Page*)>& steps) { runPage<Page>(editButton(), steps); }

    int forwarded(int type) const { return int(m_link.types().count(type)); }

    // A processor screen on the card and port, placed at the rectangle.
    static R6MonitorItem* addScreen(int card, int port, const QRect& place)
    {
        st_R6MonitorInfoStru r;
        r.guid = VSafeObjectRegistry::createGuid();
        r.bNameHidden = false;
        r.cardType = 1;
        r.cardID = card;
        r.portID = port;
        r.position = axisQuad(place.x(), place.y(), place.width(), place.height());
        r.originalrect = QRect(0, 0, place.width(), place.height());
        return R6MonitorManager::instance()->addProcessorScreen(r);
    }

    QString m_savedSheet;
};

// The card model built from a stand-in processor: input cards in slots 0 and
// 2, an output card of type 1 in slot 0 and one of type 2 in slot 1. One
// stand-in serves the whole suite: the binding lives as long as the process,
// and the link with it; each case starts from the same port settings.
class PortEditorDeviceTest : public PortEditorTest
{
protected:
    static void SetUpTestSuite()
    {
        s_device = std::make_unique<Simulator>();
        const int devicePort = s_device->startUdp();
        R6Manager* binding = R6Manager::instance();
        if (devicePort <= 0 || !binding->getR6Func())
            return;
        const int loopback[4] = {127, 0, 0, 1};
        R6Func* library = binding->getR6Func();
        library->OpenNetwork(loopback, loopback, devicePort);
        if (!enginetest::waitFor([&] { return binding->isConnected(); }, 20000))
            return;
        // A whole read of the device first; then the cards are changed in the
        // device, and the slot query that reports the change reaches the
        // binding, whose copy the card model reads.
        library->RequestAll();
        if (!enginetest::waitFor([&] { return library->GetState() == 1; }, 20000))
            return;
        Simulator::State s = s_device->state();
        for (int slot = 0; slot < 5; ++slot) {
            s.hardwareBlocks[kInputRecords + std::size_t(slot) * 15] = slot == 0 || slot == 2 ? 1 : 255;
            s.hardwareBlocks[kOutputRecords + std::size_t(slot) * 15] = slot == 0 ? 1 : slot == 1 ? 2 : 255;
        }
        s_device->setState(s);
        library->QueryStatus5();
        s_connected = enginetest::waitFor([&] { return slotsAsReported(binding->deviceInfo()); }, 20000);
    }

    static bool slotsAsReported(const R6HardwareInfo& info)
    {
        return info.records[0][0] == 1 && info.records[1][0] == 255 && info.records[5][0] == 1 &&
               info.records[6][0] == 2 && info.records[7][0] == 255;
    }

    static void TearDownTestSuite()
    {
        // A silent device is reported lost by the library's heartbeat.
        s_device->setSilent(true);
        R6Manager* binding = R6Manager::instance();
        enginetest::waitFor([&] { return !binding->isConnected(); }, 30000);
        s_device->stop();
        s_device.reset();
        s_connected = false;
    }

    void SetUp() override
    {
        PortEditorTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(s_connected) << "the link to the stand-in processor";
        // The commands and the card model's wiring as the program installs them.
        CmdImpl::Monitor::installMonitorCommands();
        m_func = R6Manager::instance()->getR6Func();
        // The ports' settings in the device library, the same for every case.
        for (int card = 0; card < R6CardCount; ++card) {
            for (int port = 0; port < R6PortsPerCard; ++port) {
                m_func->SetInputPort(card, port, R6InputPort{});
                R6OutputPort out;
                out.left = port * 1920;
                out.right = out.left + 1920;
                out.top = card * 1080;
                out.bottom = out.top + 1080;
                m_func->SetOutputPortRaw(card, port, out);
            }
        }
        // Input 0-B and output 0-A with channels of their own.
        R6InputPort colours;
        for (int i = 0; i < 3; ++i) {
            colours.brightness[i] = 10 * (i + 1);
            colours.contrast[i] = 40 + 10 * i;
        }
        m_func->SetInputPort(0, 1, colours);
        R6OutputPort outColours;
        outColours.right = 1920;
        outColours.bottom = 1080;
        for (int i = 0; i < 3; ++i)
            outColours.brightness[i] = 11 * (i + 1);
        m_func->SetOutputPortRaw(0, 0, outColours);

        R6CardsManager::instance()->buildFromDevice();
        if (R6CardsManager::instance()->isEmpty())
            GTEST_SKIP() << "the card model builds no cards from the device in this build";
        enginetest::drain();
        m_link.clear();
        Simulator::State s = s_device->state();
        s.configBlocks.clear();
        s_device->setState(s);
        s_device->clearReceived();
    }

    // Waits until the device has received that many commits.
    static bool waitForCommits(int count)
    {
        return enginetest::waitFor([&] { return s_device->countOf(0xAA, 2) >= count; }, 20000);
    }
    // The block of the tag as the device received it last; empty when none came.
    static Bytes committed(std::uint8_t tag)
    {
        const auto blocks = s_device->state().configBlocks;
        const auto it = blocks.find(tag);
        return it == blocks.end() ? Bytes() : it->second;
    }

    // Byte offsets in the stand-in's hardware reply: a block of five 15-byte
    // records for the input slots, then one for the output slots.
    static constexpr std::size_t kInputRecords = 4;
    static constexpr std::size_t kOutputRecords = 4 + 5 * 15 + 4;
    static inline std::unique_ptr<Simulator> s_device;
    static inline bool s_connected = false;
    R6Func* m_func = nullptr;
    KeepServices<CmdImpl::Monitor::VMonitorCommandServices> m_commandServices{
        CmdImpl::Monitor::monitorCommandServices(), CmdImpl::Monitor::setMonitorCommandServices};
};

}  // namespace

TEST_F(PortEditorTest, ProcessorModeOpensThePortEditorInItsOwnFrame)
{
    R6MonitorItem* screen = addScreen(0, 0, QRect(0, 0, 1920, 1080));
    runEditor([&](Page* page) {
        VFrameDialog* frame = page->frameDialog();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("R6屏幕管理"));
        EXPECT_EQ(page->parentWidget()->layout()->contentsMargins(), QMargins(16, 20, 16, 20));
        EXPECT_TRUE(frame->findChild<QWidget*>(QStringLiteral("max"))->isVisible());
        EXPECT_EQ(frame->resizeBorder(), 0) << "the page keeps its own size";
        for (int code : {VFrameDialog::Ok, VFrameDialog::Cancel, VFrameDialog::Apply})
            EXPECT_NE(frame->button(code), nullptr) << code;
        EXPECT_EQ(page->size(), QSize(1177, 610));

        // Without cards the input page keeps the form's texts and no port is current.
        EXPECT_EQ(child<QStackedWidget>(page, "stackedWidget")->currentIndex(), 1);
        EXPECT_EQ(child<QLabel>(page, "label_portName")->text(), QStringLiteral("输入1-C"));
        EXPECT_EQ(child<QLabel>(page, "label_resoulution")->text(), QStringLiteral("分辨率 1920*1080"));
        EXPECT_EQ(child<QLineEdit>(page, "lineEdit_ScreenName")->text(), QStringLiteral("左侧屏幕"));
        EXPECT_EQ(page->currentPort(), nullptr);
        // The display-port combo offers "无绑定" and the project's display port.
        QComboBox* displayPorts = child<QComboBox>(page, "comboBox_DisplayPort");
        ASSERT_EQ(displayPorts->count(), 2);
        EXPECT_EQ(displayPorts->itemText(1), QStringLiteral("显示口1"));

        // One rect per processor screen, under the screen's own name.
        VRenderRectBase* rect = page->rectOfPort(0, 0);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->name(), screen->getInfo().name);
        EXPECT_EQ(page->surface()->renderRects().size(), 1);
        // Selecting it switches to the output page, which keeps its contents.
        page->surface()->setCurrentRenderRect(rect);
        EXPECT_EQ(child<QStackedWidget>(page, "stackedWidget")->currentIndex(), 0);
        EXPECT_TRUE(page->cardWidget(5)->isSelect(0));
        EXPECT_EQ(page->currentPort(), nullptr);

        // The output-resolution row.
        QComboBox* resolution = child<QComboBox>(page, "comboBox_Resolution");
        ASSERT_EQ(resolution->count(), 18);
        auto* width = child<VDigitLineEdit>(page, "lineEdit_Width");
        auto* height = child<VDigitLineEdit>(page, "lineEdit_Height");
        resolution->setCurrentIndex(resolution->findText(QStringLiteral("1366x768")));
        emit resolution->activated(resolution->currentIndex());
        EXPECT_EQ(width->text(), QStringLiteral("1366"));
        EXPECT_EQ(height->text(), QStringLiteral("768"));
        EXPECT_FALSE(width->isEnabled());
        EXPECT_FALSE(height->isEnabled());
        resolution->setCurrentIndex(0);
        emit resolution->activated(0);
        EXPECT_EQ(width->text(), QStringLiteral("1920"));
        EXPECT_EQ(height->text(), QStringLiteral("1080"));
        EXPECT_TRUE(width->isEnabled());
        // A custom width under 20 is refused when the editing ends.
        type(width, QStringLiteral("5"));
        emit width->editingFinished();
        EXPECT_EQ(width->text(), QStringLiteral("1920"));

        screenshot(page, {page->surface()}, m_api).save(QStringLiteral(OST_SCREENSHOT_DIR "/porteditor_empty.png"));
        press(page, VFrameDialog::Cancel);
    });
    EXPECT_TRUE(m_link.commands.isEmpty());
}

TEST_F(PortEditorTest, ACanvasMoveIsAppliedOnlyWithOkAsAScreenChange)
{
    R6MonitorItem* screen = addScreen(0, 1, QRect(0, 0, 1920, 1080));
    const PointRect before = screen->getInfo().position;
    auto moveRect = [](Page* page) {
        VRenderEditWidget* surface = page->surface();
        VRenderRectBase* rect = page->rectOfPort(0, 1);
        EXPECT_NE(rect, nullptr);
        if (!rect)
            return PointRect();
        surface->updateScrollRange();
        const QPoint centre = surfacePoint(surface, rect->destRect().center());
        drag(surface, centre, centre + QPoint(40, 30));
        EXPECT_TRUE(page->modifiedRects().contains(rect));
        EXPECT_GT(rect->destRect().ltx, 1);
        return rect->destRect();
    };

    // Moved and cancelled: the screen stays where it was.
    runEditor([&](Page* page) {
        moveRect(page);
        press(page, VFrameDialog::Cancel);
    });
    EXPECT_EQ(screen->getInfo().position, before);
    EXPECT_EQ(forwarded(CmdImpl::Monitor::Modify::Type), 0);

    // Moved and confirmed: one screen change; no port was pending, so nothing
    // is committed to the processor.
    PointRect moved;
    PostCounter commits(MsgId::MonitorLayoutCommitted);
    runEditor([&](Page* page) {
        moved = moveRect(page);
        press(page, VFrameDialog::Ok);
    });
    EXPECT_EQ(forwarded(CmdImpl::Monitor::Modify::Type), 1);
    EXPECT_EQ(forwarded(CmdImpl::Monitor::R6CardPortModify::Type), 0);
    EXPECT_EQ(screen->getInfo().position, moved);
    enginetest::drain();
    EXPECT_EQ(commits.count, 0);
}

TEST_F(PortEditorDeviceTest, CardsAndPortStatesFollowTheModel)
{
    runEditor([&](Page* page) {
        // Input card 0 port 0 is shown first.
        EXPECT_TRUE(page->cardWidget(0)->isSelect(0));
        EXPECT_EQ(child<QLabel>(page, "label_portName")->text(), modelInput(0, 0)->sName);
        // Input states: active ports 0, inactive 1; a missing card keeps 1.
        for (int port = 0; port < 4; ++port) {
            EXPECT_EQ(page->cardWidget(2)->getState(port),
                      modelInput(2, port)->iActive ? CardPortState0 : CardPortState1);
            EXPECT_EQ(page->cardWidget(1)->getState(port), CardPortState1);
        }
        // Output states: type 1 card 3, type 2 card 1.
        for (int port = 0; port < 4; ++port) {
            EXPECT_EQ(page->cardWidget(5)->getState(port), CardPortState3);
            EXPECT_EQ(page->cardWidget(6)->getState(port), CardPortState1);
        }
        // Card 2's buttons show card 2's ports.
        QTest::mouseClick(page->cardWidget(2)->port(3), Qt::LeftButton);
        EXPECT_EQ(child<QLabel>(page, "label_portName")->text(), modelInput(2, 3)->sName);
        EXPECT_TRUE(page->cardWidget(2)->isSelect(3));
        EXPECT_FALSE(page->cardWidget(0)->isSelect(0));
        // One canvas rect per processor screen, one per port of each output card.
        EXPECT_EQ(page->surface()->renderRects().size(), R6MonitorManager::instance()->screens().size());
        EXPECT_NE(page->rectOfPort(1, 3), nullptr);

        // Clicking an output rect shows its port.
        page->surface()->setCurrentRenderRect(page->rectOfPort(1, 2));
        EXPECT_EQ(child<QStackedWidget>(page, "stackedWidget")->currentIndex(), 0);
        EXPECT_TRUE(page->cardWidget(6)->isSelect(2));
        EXPECT_EQ(child<QLabel>(page, "label_portName_2")->text(), modelOutput(1, 2)->sName);
        EXPECT_EQ(child<QLineEdit>(page, "lineEditDisplayX")->text(), QStringLiteral("3840"));
        EXPECT_EQ(child<QLineEdit>(page, "lineEditDisplayW")->text(), QStringLiteral("1920"));

        screenshot(page, {page->surface()}, m_api).save(QStringLiteral(OST_SCREENSHOT_DIR "/porteditor_cards.png"));
        press(page, VFrameDialog::Cancel);
    });
}

TEST_F(PortEditorDeviceTest, ShowingPortsMakesNoCopyAndKeepsGreenAndBlue)
{
    const std::shared_ptr<st_R6InputPortInfo> coloured = modelInput(0, 1);
    ASSERT_NE(coloured, nullptr);
    ASSERT_EQ(coloured->m_nGBrightness, 20);
    runEditor([&](Page* page) {
        // Ports of different settings shown one after the other, both kinds.
        for (int port : {1, 0, 1, 2})
            QTest::mouseClick(page->cardWidget(0)->port(port), Qt::LeftButton);
        for (int port : {0, 1, 0})
            QTest::mouseClick(page->cardWidget(5)->port(port), Qt::LeftButton);
        QTest::mouseClick(page->cardWidget(0)->port(1), Qt::LeftButton);
        EXPECT_EQ(child<QSlider>(page, "slider_brightness")->value(), 10);
        EXPECT_EQ(child<QSpinBox>(page, "spinBox_brightness")->value(), 10);
        EXPECT_TRUE(page->pendingInputs().isEmpty());
        EXPECT_TRUE(page->pendingOutputs().isEmpty());

        // The contrast typed into its spin box: the port's brightness channels stay.
        QSpinBox* contrast = child<QSpinBox>(page, "spinBox_contrast");
        contrast->setFocus();
        contrast->selectAll();
        QTest::keyClicks(contrast, QStringLiteral("99"));
        EXPECT_EQ(child<QSlider>(page, "slider_contrast")->value(), 99);
        ASSERT_EQ(page->pendingInputs().size(), 1);
        press(page, VFrameDialog::Ok);
    });
    EXPECT_EQ(forwarded(CmdImpl::Monitor::R6CardPortModify::Type), 1);
    ASSERT_TRUE(waitForCommits(1));
    const InputOnWire sent = inputOnWire(committed(0xF2), 0, 1);
    EXPECT_EQ(std::vector<int>(sent.brightness, sent.brightness + 3), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(std::vector<int>(sent.contrast, sent.contrast + 3), (std::vector<int>{99, 99, 99}));
    EXPECT_EQ(modelInput(0, 1)->m_nBBrightness, 30);
    EXPECT_EQ(modelInput(0, 1)->m_nBContrast, 99);
}

TEST_F(PortEditorDeviceTest, ApplyTwiceRunsTheCommandsTwiceAndOkAThirdTime)
{
    PostCounter commits(MsgId::MonitorLayoutCommitted);
    runEditor([&](Page* page) {
        QTest::mouseClick(page->cardWidget(5)->port(1), Qt::LeftButton);
        ASSERT_EQ(child<QStackedWidget>(page, "stackedWidget")->currentIndex(), 0);
        // Brightness, the display rectangle and the output resolution.
        child<QSlider>(page, "slider_brightnessOut")->setValue(200);
        type(child<QLineEdit>(page, "lineEditDisplayX"), QStringLiteral("100"));
        type(child<QLineEdit>(page, "lineEditDisplayW"), QStringLiteral("1280"));
        QComboBox* resolution = child<QComboBox>(page, "comboBox_Resolution");
        resolution->setCurrentIndex(resolution->findText(QStringLiteral("1366x768")));
        emit resolution->activated(resolution->currentIndex());
        ASSERT_EQ(page->pendingOutputs().size(), 1);

        press(page, VFrameDialog::Apply);
        press(page, VFrameDialog::Apply);
        EXPECT_EQ(forwarded(CmdImpl::Monitor::R6CardPortModify::Type), 2);
        EXPECT_TRUE(waitForCommits(2));
        // Applied, the model holds the values; what is changed next waits.
        EXPECT_EQ(modelOutput(0, 1)->m_nGBrightness, 200);
        child<QSlider>(page, "slider_brightnessOut")->setValue(150);
        EXPECT_EQ(modelOutput(0, 1)->m_nGBrightness, 200);
        press(page, VFrameDialog::Ok);
    });
    EXPECT_EQ(forwarded(CmdImpl::Monitor::R6CardPortModify::Type), 3);
    ASSERT_TRUE(waitForCommits(3));
    EXPECT_EQ(s_device->countOf(0xAA, 2), 3);
    EXPECT_EQ(commits.count, 3);
    const OutputOnWire sent = outputOnWire(committed(0xF1), 0, 1);
    EXPECT_EQ(std::vector<int>(sent.brightness, sent.brightness + 3), (std::vector<int>{150, 150, 150}));
    EXPECT_EQ(sent.left, 100);
    EXPECT_EQ(sent.width, 1280);
    EXPECT_EQ(sent.activeWidth, 1366);
    EXPECT_EQ(sent.activeHeight, 768);
    EXPECT_EQ(modelOutput(0, 1)->m_iDisplayRight, 1380);
}

TEST_F(PortEditorDeviceTest, CancelDropsEverythingPending)
{
    const std::shared_ptr<st_R6OutputPortInfo> output = modelOutput(0, 0);
    const std::shared_ptr<st_R6InputPortInfo> input = modelInput(0, 1);
    ASSERT_TRUE(output && input);
    const st_R6OutputPortInfo outputBefore = *output;
    R6MonitorItem* screen = processorScreen(0, 0);
    ASSERT_NE(screen, nullptr);
    const PointRect screenBefore = screen->getInfo().position;
    runEditor([&](Page* page) {
        QTest::mouseClick(page->cardWidget(0)->port(1), Qt::LeftButton);
        child<QSlider>(page, "slider_brightness")->setValue(3);
        VRenderEditWidget* surface = page->surface();
        VRenderRectBase* rect = page->rectOfPort(0, 0);
        ASSERT_NE(rect, nullptr);
        surface->updateScrollRange();
        const QPoint centre = surfacePoint(surface, rect->destRect().center());
        drag(surface, centre, centre + QPoint(50, 40));
        type(child<QLineEdit>(page, "lineEdit_ScreenName_2"), QStringLiteral("Wall"));
        EXPECT_EQ(page->pendingOutputs().size(), 1);
        press(page, VFrameDialog::Cancel);
    });
    EXPECT_TRUE(m_link.commands.isEmpty());
    EXPECT_EQ(modelOutput(0, 0), output);
    EXPECT_EQ(output->m_iDisplayLeft, outputBefore.m_iDisplayLeft);
    EXPECT_EQ(output->m_iDisplayTop, outputBefore.m_iDisplayTop);
    EXPECT_EQ(output->sName, outputBefore.sName);
    EXPECT_EQ(input->m_nRBrightness, 10);
    EXPECT_EQ(screen->getInfo().position, screenBefore);
    enginetest::drain();
    EXPECT_EQ(s_device->countOf(0xAA, 2), 0);
}

TEST_F(PortEditorDeviceTest, ACanvasMoveReachesTheOutputPortAndItsScreenOnOk)
{
    R6MonitorItem* screen = processorScreen(1, 0);
    ASSERT_NE(screen, nullptr);
    PointRect moved;
    runEditor([&](Page* page) {
        VRenderEditWidget* surface = page->surface();
        VRenderRectBase* rect = page->rectOfPort(1, 0);
        ASSERT_NE(rect, nullptr);
        surface->updateScrollRange();
        const QPoint centre = surfacePoint(surface, rect->destRect().center());
        drag(surface, centre, centre + QPoint(60, 30));
        moved = rect->destRect();
        EXPECT_EQ(page->modifiedRects(), QList<VRenderRectBase*>{rect});
        // Until Ok the card model's record keeps its place.
        EXPECT_EQ(modelOutput(1, 0)->m_iDisplayLeft, 0);
        // The name typed on the output page goes to the port's screen.
        ASSERT_EQ(child<QLabel>(page, "label_portName_2")->text(), modelOutput(1, 0)->sName);
        type(child<QLineEdit>(page, "lineEdit_ScreenName_2"), QStringLiteral("Wall"));
        EXPECT_EQ(rect->name(), QStringLiteral("Wall"));
        press(page, VFrameDialog::Ok);
    });
    EXPECT_EQ(forwarded(CmdImpl::Monitor::Modify::Type), 1);
    EXPECT_EQ(screen->getInfo().position, moved);
    EXPECT_EQ(screen->getInfo().name, QStringLiteral("Wall"));
    ASSERT_TRUE(waitForCommits(1));
    const OutputOnWire sent = outputOnWire(committed(0xF1), 1, 0);
    EXPECT_EQ(sent.left, int(moved.ltx));
    EXPECT_EQ(sent.top, int(moved.lty));
    EXPECT_EQ(sent.width, 1920);
}

TEST_F(PortEditorDeviceTest, SizeFieldsRefuseWhatTheProcessorMustNotGet)
{
    runEditor([&](Page* page) {
        QTest::mouseClick(page->cardWidget(5)->port(2), Qt::LeftButton);
        struct Case
        {
            const char* field;
            QString typed;
            QString shownAfter;
        };
        // Under 20, or no number at all: put back when the editing ends.
        const Case cases[] = {
            {"lineEditDisplayW", QStringLiteral("5"), QStringLiteral("1920")},
            {"lineEditDisplayH", QString(), QStringLiteral("1080")},
            {"lineEditDisplayX", QStringLiteral("-"), QStringLiteral("3840")},
            {"lineEditValidWidth", QStringLiteral("19"), QStringLiteral("1920")},
        };
        child<QCheckBox>(page, "checkBoxSetValidRect")->click();
        for (const Case& c : cases) {
            auto* field = child<VDigitLineEdit>(page, c.field);
            type(field, c.typed);
            emit field->editingFinished();
            EXPECT_EQ(field->text(), c.shownAfter) << c.field;
        }
        // A screen rect squeezed under 20 on the canvas leaves the port its size.
        VRenderRectBase* rect = page->rectOfPort(0, 2);
        ASSERT_NE(rect, nullptr);
        rect->destRect() = axisQuad(3840, 0, 10, 10);
        emit page->surface()->renderRectSizeChangedSignal(rect);
        press(page, VFrameDialog::Ok);
    });
    ASSERT_TRUE(waitForCommits(1));
    const OutputOnWire sent = outputOnWire(committed(0xF1), 0, 2);
    EXPECT_EQ(sent.width, 1920);
    EXPECT_EQ(sent.height, 1080);
    EXPECT_EQ(sent.left, 3840);
    EXPECT_EQ(sent.validWidth, 1920);
}

TEST_F(PortEditorDeviceTest, CustomEdidRangesFollowThePortType)
{
    // The device reports connector type 1 everywhere; port 2 of card 2 is a wide one.
    const std::shared_ptr<st_R6InputPortInfo> wide = modelInput(2, 2);
    ASSERT_NE(wide, nullptr);
    wide->portType = 2;
    wide->m_enableEdid = true;
    wide->m_customizeWidth = 3840;
    wide->m_customizeHeight = 2160;
    runEditor([&](Page* page) {
        auto* width = child<VDigitLineEdit>(page, "lineEdit_edidWidth");
        auto* height = child<VDigitLineEdit>(page, "lineEdit_edidHeight");
        QTest::mouseClick(page->cardWidget(2)->port(2), Qt::LeftButton);
        EXPECT_EQ(width->text(), QStringLiteral("3840"));
        EXPECT_EQ(height->text(), QStringLiteral("2160"));
        EXPECT_TRUE(width->isEnabled());
        // A digit that takes a value past the range is undone at once.
        struct Case
        {
            VDigitLineEdit* field;
            QString typed;
            QString further;
        };
        for (const Case& c : {Case{width, "8000", "1"}, Case{height, "4096", "1"}}) {
            type(c.field, c.typed);
            QTest::keyClicks(c.field, c.further);
            EXPECT_EQ(c.field->text(), c.typed);
        }
        ASSERT_EQ(page->pendingInputs().size(), 1);
        auto* copy = dynamic_cast<st_R6InputPortInfo*>(page->pendingInputs().first().get());
        EXPECT_EQ(copy->m_customizeWidth, 8000);
        EXPECT_EQ(copy->m_customizeHeight, 4096);

        // A port of type 1 takes 2048 at most; showing it makes no copy.
        QTest::mouseClick(page->cardWidget(2)->port(1), Qt::LeftButton);
        EXPECT_FALSE(width->isEnabled());
        child<QCheckBox>(page, "checkBox_edid")->click();
        type(width, QStringLiteral("2048"));
        QTest::keyClicks(width, QStringLiteral("0"));
        EXPECT_EQ(width->text(), QStringLiteral("2048"));
        EXPECT_EQ(page->pendingInputs().size(), 2);
        // Back at the wide port: its copy, untouched by the other port.
        QTest::mouseClick(page->cardWidget(2)->port(2), Qt::LeftButton);
        EXPECT_EQ(width->text(), QStringLiteral("8000"));
        press(page, VFrameDialog::Cancel);
    });
}

TEST_F(PortEditorDeviceTest, HotBackupChoosesAnotherInputAndUncheckingKeepsIt)
{
    runEditor([&](Page* page) {
        QTest::mouseClick(page->cardWidget(0)->port(0), Qt::LeftButton);
        QComboBox* combo = child<QComboBox>(page, "comboBox_hotInPut");
        EXPECT_EQ(combo->currentText(), QStringLiteral("所有输入口"));
        EXPECT_FALSE(combo->isEnabled());
        child<QCheckBox>(page, "checkBox_hotBackup")->click();
        EXPECT_TRUE(combo->isEnabled());
        // Every input port but the shown one.
        EXPECT_EQ(combo->count(), 7);
        EXPECT_EQ(combo->findText(modelInput(0, 0)->sName), -1);
        const int index = combo->findText(modelInput(2, 3)->sName);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        auto* copy = dynamic_cast<st_R6InputPortInfo*>(page->pendingInputs().value(0).get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_nHotBackupEn, 1);
        EXPECT_EQ(copy->m_nHotBackupCardID, 2);
        EXPECT_EQ(copy->m_nHotBackupPortID, 3);
        // A text that names no port changes nothing.
        combo->setEditText(QStringLiteral("nowhere"));
        emit combo->activated(combo->currentIndex());
        EXPECT_EQ(copy->m_nHotBackupCardID, 2);
        // Unchecked: off, the backup port kept.
        child<QCheckBox>(page, "checkBox_hotBackup")->click();
        EXPECT_EQ(copy->m_nHotBackupEn, 0);
        EXPECT_EQ(copy->m_nHotBackupPortID, 3);
        EXPECT_EQ(combo->currentText(), QStringLiteral("所有输入口"));
        press(page, VFrameDialog::Ok);
    });
    ASSERT_TRUE(waitForCommits(1));
    const InputOnWire sent = inputOnWire(committed(0xF2), 0, 0);
    EXPECT_EQ(sent.backupEnable, 0);
    EXPECT_EQ(sent.backupCard, 2);
    EXPECT_EQ(sent.backupPort, 3);
}
