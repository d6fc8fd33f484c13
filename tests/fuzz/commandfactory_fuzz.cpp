// Feeds fuzzed command messages to the command manager of a host that stands
// for a LAN peer, as its LAN server hands them over: a type id and the Base64
// text of a pack, through onPeerCommand, so that every registered factory
// builds (or refuses) and runs on a model with canvases, programs, layers, a
// clip, display ports and screens. The host must come through any sequence
// without a crash, a sanitizer report or memory beyond its budgets. Effects
// are the engine library's own instances (their render items stood in for),
// so that no value a peer writes can be read as an address unnoticed.
//
// An input is a run of messages: one byte choosing the type (the registered
// type ids in ascending order, then the group open and close markers), two
// bytes (big-endian) of pack length, then the pack's stream form. After each
// input the model is set back to the same start.
#include "fuzz_corpus.h"

#include "commands/layercommands.h"
#include "commands/monitorcommands.h"
#include "commands/programcommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfileeffectcommands.h"
#include "commands/programfileplayback.h"
#include "commands/projectcommands.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/packargs.h"
#include "display/monitormanager.h"
#include "effects/effectcatalogue.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/fakeprogramengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/recordingengine.h"
#include "tests/commands/realeffectengine.h"
#include "tests/media/fakemediaengine.h"
#include "floorregistrations.h"

#include <QApplication>
#include <QDataStream>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString kOutputCanvas = QStringLiteral("{00000000-0000-0000-0000-00000000f001}");
const QString kEditCanvas = QStringLiteral("{00000000-0000-0000-0000-00000000f002}");
const QString kOutputProgram = QStringLiteral("{00000000-0000-0000-0000-00000000f011}");
const QString kEditProgram = QStringLiteral("{00000000-0000-0000-0000-00000000f012}");
const QString kOutputLayer = QStringLiteral("{00000000-0000-0000-0000-00000000f021}");
const QString kEditLayer = QStringLiteral("{00000000-0000-0000-0000-00000000f022}");
const QString kClipMedia = QStringLiteral("{00000000-0000-0000-0000-00000000f031}");
const QString kOutputClip = QStringLiteral("{00000000-0000-0000-0000-00000000f041}");
const QString kEditClip = QStringLiteral("{00000000-0000-0000-0000-00000000f042}");
const QString kPort = QStringLiteral("{00000000-0000-0000-0000-00000000f051}");
const QString kScreen = QStringLiteral("{00000000-0000-0000-0000-00000000f052}");

// Bounds one input, so that a run stays within its time box.
constexpr int kMaxMessages = 64;
// The seeds made from typed commands come first; then one empty pack per factory.
constexpr size_t kTypedSeeds = 23;

struct Host
{
    std::unique_ptr<QApplication> app;
    std::unique_ptr<RecordingEngine> engineApi;
    std::unique_ptr<FakeProgramEngine> programEngine;
    std::unique_ptr<FakeMediaEngine> mediaEngine;
    // The engine's own effect instances: a value a peer made up reaches the
    // code the engine runs on it, so that one read as an address fails the run.
    std::unique_ptr<RealEffectInstances> effectEngine;
    // The registered type ids in ascending order.
    QList<int> types;
};

// Lives until the process ends: the application and the model's managers are
// not torn down at exit, where their order of destruction is not the one the
// program keeps.
Host& host()
{
    static Host* const h = new Host;
    return *h;
}

PointRect placement()
{
    return {0, 0, 64, 0, 0, 36, 64, 36};
}

VMediaItemBase* clipMedia()
{
    return VSafeObjectRegistry::instance().findAs<VMediaItemBase>(kClipMedia);
}

// The start every input runs on.
void buildModel()
{
    auto* canvases = VCanvasManager::instance();
    if (!canvases->canvasByName(QStringLiteral("OutputCanvas")))
        canvases->createCanvas(kOutputCanvas, QStringLiteral("OutputCanvas"), 1920, 1080);
    if (!canvases->canvasByName(QStringLiteral("EditCanvas")))
        canvases->createCanvas(kEditCanvas, QStringLiteral("EditCanvas"), 1920, 1080);
    canvases->setCurrentCanvas(canvases->canvasByName(QStringLiteral("OutputCanvas")));

    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    if (!clipMedia()) {
        if (VMediaItemBase* clip = media->addFile(kClipMedia, media->getMediaGroup(1), "/fuzz/clip.mp4", 10, false)) {
            media->initPool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            clip->setInitState(InitReady);
        }
    }

    auto* programs = VProgramManager::instance();
    struct Made
    {
        QString program;
        int useFlag;
        QString layer;
        QString clip;
    };
    for (const Made& m : {Made{kOutputProgram, 1, kOutputLayer, kOutputClip}, Made{kEditProgram, 2, kEditLayer, kEditClip}}) {
        VProgramItem* program = programs->createProgram(
            VProgramManager::buildProgramPack(m.program, m.useFlag, QStringLiteral("P"), {m.layer}), true);
        if (program && clipMedia())
            programs->addFileItem(m.clip, clipMedia(), nullptr, program->layerAt(0), placement(), true, false, 0);
    }

    st_MonitorInfoStru record;
    record.guid = kPort;
    VMonitorManager::instance()->addMonitor(record);
    record.guid = kScreen;
    VMonitorManager::instance()->addScreen(record);
    QCoreApplication::sendPostedEvents();
}

// Whether the model is still the start one (most inputs are refused or
// change nothing that lasts): the start's programs, layers, clips, port and
// screen are there and nothing more of them.
bool modelIsAtStart()
{
    auto& registry = VSafeObjectRegistry::instance();
    for (const QString& guid : {kOutputProgram, kEditProgram, kOutputLayer, kEditLayer, kOutputClip, kEditClip, kPort,
                                kScreen, kClipMedia})
        if (!registry.find(guid))
            return false;
    VMonitorManager* monitors = VMonitorManager::instance();
    return VProgramManager::instance()->programList().size() == 2 && monitors->screenCount() == 1
           && monitors->countDisplayPorts() == 1;
}

void resetModel()
{
    QCoreApplication::sendPostedEvents();
    VProgramManager::instance()->clearAll();
    VMonitorManager::instance()->clear();
    VMediaManager::instance()->clear();
    QCoreApplication::sendPostedEvents();
    buildModel();
}

void appendMessage(QByteArray& out, int typeId, const VDataPack& pack)
{
    const int selector = typeId == -1                        ? host().types.size()
                         : typeId == VCMD::VCommandArray::Type ? host().types.size() + 1
                                                               : host().types.indexOf(typeId);
    if (selector < 0)
        return;
    const QByteArray bytes = pack.isValid() ? pack.toByteArray() : QByteArray();
    out.append(char(selector));
    out.append(char((bytes.size() >> 8) & 0xff));
    out.append(char(bytes.size() & 0xff));
    out.append(bytes);
}

void appendCommand(QByteArray& out, const VCMD::CommandPtr& command)
{
    for (const VCMD::VPeerMessage& message : VCMD::peerMessages(command))
        appendMessage(out, message.typeId, VDataPack::fromBase64(message.packText));
}

// Messages our own commands write, on the start model; and one empty pack per factory.
std::vector<QByteArray> seeds()
{
    using namespace CmdImpl;
    auto* out = VSafeObjectRegistry::instance().findAs<VProgramItem>(kOutputProgram);
    auto* edit = VSafeObjectRegistry::instance().findAs<VProgramItem>(kEditProgram);
    auto* layer = VSafeObjectRegistry::instance().findAs<VProgramLayerItem>(kEditLayer);
    auto* clip = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(kEditClip);
    std::vector<QByteArray> seeds;
    const std::vector<VCMD::CommandPtr> commands{
        std::make_shared<Program::PlayPause>(out, true, 4000),
        std::make_shared<Program::PlayPauseEx>(edit, true, true, QList<VProgramFileItemBase*>{clip}, 4100),
        std::make_shared<Program::Stop>(out, 4200),
        std::make_shared<Program::Seek>(edit, 500, 4300),
        std::make_shared<Program::SetPointTime>(edit, 1200),
        std::make_shared<Program::SwapProgram>(out, edit),
        std::make_shared<Program::RemoveProgram>(edit),
        std::make_shared<Layer::Add>(edit, QStringLiteral("second"), -1),
        std::make_shared<Layer::Move>(layer, 0),
        std::make_shared<Layer::Remove>(layer),
        std::make_shared<ProgramFile::Add>(clipMedia(), layer, placement(), 0),
        std::make_shared<ProgramFile::Clone>(VSafeObjectRegistry::createGuid(), clip, layer, 1),
        std::make_shared<ProgramFile::SetVolume>(kEditClip, 40),
        std::make_shared<ProgramFile::Remove>(kEditClip),
        std::make_shared<Monitor::AddScreen>(VSafeObjectRegistry::createGuid(), st_MonitorInfoStru{}),
        std::make_shared<Monitor::AddMonitor>(VSafeObjectRegistry::createGuid(), st_MonitorInfoStru{}, true),
        std::make_shared<Monitor::Remove>(kScreen),
        // Effects whose lists carry picture values a peer made up: addresses
        // of nothing, on the Cover effect and on another one.
        std::make_shared<ProgramFile::AddEffect>(
            kEditClip, 18, EffectParams{{"sampleSpeed", 0, 3.0f}, {"coverImage", 3, "140737488355328"}}),
        std::make_shared<ProgramFile::AddEffect>(
            kOutputClip, kCoverEffectId, EffectParams{{"reverse", 1, "TRUE"}, {"coverImage", 4, "4096"}}),
        std::make_shared<ProgramFile::ModifyEffect>(
            kEditClip, 18, EffectParams{{"coverImage", 4, "4096"}, {"g_Tex", 3, "1"}}, QVariant()),
        std::make_shared<ProgramFile::ModifyEffect>(
            kOutputClip, kCoverEffectId, EffectParams{{"coverImage", 0, "140737488355328"}}, QVariant("3|1")),
    };
    for (const VCMD::CommandPtr& command : commands) {
        QByteArray one;
        appendCommand(one, command);
        seeds.push_back(one);
    }
    // A group holding two commands, as an array travels.
    {
        auto group = std::make_shared<VCMD::VCommandArray>();
        group->append(commands.at(0));
        group->append(commands.at(7));
        QByteArray one;
        appendCommand(one, group);
        seeds.push_back(one);
    }
    // Every factory with an empty pack, so that each is reached from the start.
    for (int type : host().types) {
        QByteArray one;
        appendMessage(one, type, VDataPack());
        seeds.push_back(one);
    }
    return seeds;
}

}  // namespace

// The font configuration library keeps patterns it makes for the toolkit's
// font lookups without a reference LeakSanitizer can follow.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // What the program registers at start-up for the floors this program links.
    installTestRegistrations();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char name[] = "commandfactory_fuzz";
    static char* qtArgv[] = {name, nullptr};
    Host& h = host();
    h.app = std::make_unique<QApplication>(qtArgc, qtArgv);
    // The font system keeps what it loads on first use for good: it is
    // loaded here, before any input, so that it is not taken for a leak.
    (void)QFontDatabase().families();
    {
        QImage warm(64, 16, QImage::Format_ARGB32);
        QPainter painter(&warm);
        painter.drawText(warm.rect(), QStringLiteral("Aa"));
    }
    InvokerHelper::instance()->enable();
    CmdImpl::Project::installProjectCommands();
    initEffectCatalogue();
    h.engineApi = std::make_unique<RecordingEngine>();
    h.programEngine = std::make_unique<FakeProgramEngine>();
    h.mediaEngine = std::make_unique<FakeMediaEngine>();
    h.effectEngine = std::make_unique<RealEffectInstances>();
    h.types = VCMD::VCommandManager::instance()->commandFactories.keys();
    buildModel();
    const std::vector<QByteArray> start = seeds();
    const int result = FuzzCorpus::start(*argc, *argv, start);
    // The typed seeds once before fuzzing: what the toolkit and the system
    // libraries load for good on first use is loaded here rather than taken
    // for a leak of the first input that needs it.
    for (size_t i = 0; i < start.size() && i < kTypedSeeds; ++i)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(start[i].constData()), size_t(start[i].size()));
    // At the end of a run the process leaves at once: the model's managers and
    // the toolkit's threads are not torn down by static destructors in an
    // order the program never uses. (A crash or leak ends the run through
    // libFuzzer's own exit with its error code, not through this.)
    std::atexit([] { std::_Exit(0); });
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host& h = host();
    auto* manager = VCMD::VCommandManager::instance();
    int opened = 0;
    size_t at = 0;
    for (int n = 0; n < kMaxMessages && at + 3 <= size; ++n) {
        const int selector = data[at] % (h.types.size() + 2);
        const size_t length = std::min(size - at - 3, (size_t(data[at + 1]) << 8) | data[at + 2]);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 3), int(length));
        at += 3 + length;
        // The peer's text form, decoded as its LAN server decodes it.
        const VDataPack pack = VDataPack::fromBase64(QString::fromLatin1(bytes.toBase64()));
        if (selector == h.types.size()) {
            ++opened;
            manager->onPeerCommand(-1, pack);
        } else if (selector == h.types.size() + 1) {
            manager->onPeerCommand(VCMD::VCommandArray::Type, pack);
        } else {
            manager->onPeerCommand(h.types.at(selector), pack);
        }
        QCoreApplication::sendPostedEvents();
    }
    // Groups left open are closed; the next input starts with none.
    for (int i = 0; i < opened; ++i)
        manager->onPeerCommand(VCMD::VCommandArray::Type, VDataPack());
    QCoreApplication::sendPostedEvents();
    if (!modelIsAtStart())
        resetModel();
    return 0;
}
