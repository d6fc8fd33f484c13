/*
 * Builds programs with layers, file items and cues on fake engines and checks their order, saved
 * form, playback state and ownership. The fixture creates the canvases once per process and, for
 * every case, installs services that find its two media and build items from records. Calls run
 * from the program down to the fakes, whose recorded call texts are compared; engine events travel
 * the other way, sent over the message bus to a medium or a program. Some announcements are
 * queued, so those cases run the event loop before they look.
 */
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/filemediaitem.h"
#include "model/canvasmanager.h"
#include "model/controlitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/model/fakeprogramengine.h"
#include "tests/model/localprogramcommands.h"
#include "tests/model/recordingengine.h"
#include "tests/keepservices.h"
#include "tests/logcapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A file item kind for the tests: sound on and off is all it adds.
class TestFileItem : public VProgramFileItemBase
{
public:
    using VProgramFileItemBase::VProgramFileItemBase;
    void setAudioEnabled(bool on, bool notify) override
    {
        // The flag goes straight into the item's record; the change is announced only when the
        // caller asks for it.
        fileInfo().enableaudio = on;
        if (notify)
            notifyChanged(0x4);
    }
};

// Keeps the order in which the attributes are stored, because the saved key order is itself under
// test.
QStringList keysOf(const VDataPack& node)
{
    QStringList keys;
    for (const auto& item : node.attributes())
        keys << item.first;
    return keys;
}

// Compares two pack trees: names, attributes in order, children.
void expectSameTree(const VDataPack& a, const VDataPack& b, const QString& where)
{
    EXPECT_EQ(a.name(), b.name()) << where.toStdString();
    EXPECT_EQ(keysOf(a), keysOf(b)) << where.toStdString();
    // Values are compared as text, so a number still held as a number equals the same number read
    // back from a string.
    for (const auto& [key, value] : a.attributes())
        EXPECT_EQ(value.toString(), b.attribute(key).toString()) << (where + "/" + key).toStdString();
    // Stops this level before the loop reaches for a child that the other tree lacks. The path in
    // the messages grows with each level, which tells where in the tree a difference lies.
    ASSERT_EQ(a.childCount(), b.childCount()) << where.toStdString();
    for (int i = 0; i < a.childCount(); ++i)
        expectSameTree(a.childAt(i), b.childAt(i), where + "/" + a.childAt(i).name());
}

std::unique_ptr<VFileMediaItem> makeClip(int type = MediaType::Video, qint64 duration = 10000)
{
    st_PlainMediaInfoStru r;
    // A fresh guid for each medium lets the fixture's findMedia tell media apart although path and
    // size are the same.
    r.resourceid = VSafeObjectRegistry::createGuid();
    r.path = "/clips/clip.mp4";
    r.type = type;
    r.width = 640;
    r.height = 360;
    r.duration = duration;
    return std::make_unique<VFileMediaItem>(r);
}

// Exactly as large as a makeClip picture: 740-100 is 640 and 410-50 is 360, so the clip lies
// unscaled and unturned.
const PointRect kQuad{100, 50, 740, 50, 100, 410, 740, 410};

class ProgramTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The canvases live for the whole process, like the program's own.
        static RecordingEngine* canvasEngine = new RecordingEngine;
        // The canvases outlive each case, so the engine that is made before them is static and
        // never deleted.
        auto* manager = VCanvasManager::instance();
        manager->createCanvas(kOutputCanvasGuid, "OutputCanvas", 1920, 1080);
        manager->createCanvas(kEditCanvasGuid, "EditCanvas", 1920, 1080);
        // Leaves no engine installed from here; each case brings its own RecordingEngine as a
        // member.
        VEngineApi::install(nullptr);
        (void)canvasEngine;
    }

    void SetUp() override
    {
        // The program fake writes handles into its call texts by name. Handles come from two
        // fakes: the engine is asked first, and its "?" for an unknown handle sends the question
        // on to the media fake.
        programs.nameOf = [this](const void* h) {
            QString n = api.nameOf(h);
            if (n == "?")
                n = media.nameOf(static_cast<VEngineObject*>(const_cast<void*>(h)));
            return n;
        };
        VLayerServices services;
        // Only the fixture's two media can be found; another id gives null, as for a resource that
        // the project does not hold.
        services.findMedia = [this](const QString& id) -> VMediaItemBase* {
            for (auto* m : {clip.get(), sound.get()})
                if (m->guid() == id)
                    return m;
            return nullptr;
        };
        services.addFileItemFromRecord = [this](const st_ProgramFileStru& r, VProgramItem* p, int) {
            VMediaItemBase* m = clip->guid() == r.resourceid ? static_cast<VMediaItemBase*>(clip.get()) : sound.get();
            auto* item = new TestFileItem(r.guid, m);
            // A medium that already has an engine object shares its first one with the new item;
            // only a medium without one acquires a new object. An item loaded next to a live one
            // therefore adds no second engine object.
            const QList<VEngineObject*> cores = m->cores();
            if (cores.isEmpty())
                item->acquireCore(m);
            else
                item->attachCore(m, cores.first());
            // The layer is picked by the record's own layerIndex, so that layer must exist before
            // its items are read. Inserting comes first; the record is then applied to an item
            // that already has its place.
            p->insertFileItem(p->layerAt(r.layerIndex), item, r.position, true);
            item->setFileInfo(r, true);
            item->setSizeFromMedia(false);
            return static_cast<VProgramFileItemBase*>(item);
        };
        // setLayerServices replaces the whole set, including the commands that the member
        // "commands" installed. They are filled into this set too, or setRenderLevel and
        // changeLayer would be empty.
        LocalProgramCommands::installLayerCommands(services);
        setLayerServices(services);
    }

    void TearDown() override
    {
        // Items hold engine objects of the media and the fakes. Both programs are emptied and
        // freed here, while all of those members are still alive.
        for (auto* p : {program.get(), loaded.get()})
            if (p)
                p->clear(true);
        program.reset();
        loaded.reset();
    }

    TestFileItem* place(VProgramLayerItem* layer, VMediaItemBase* m, VEngineObject* share = nullptr)
    {
        // Once inserted, the item belongs to its layer, and the returned pointer is good only
        // while the layer or another owner keeps it. With "share" the item joins an engine object
        // already in use; without it, it acquires one through the medium.
        auto* item = new TestFileItem(VSafeObjectRegistry::createGuid(), m);
        if (share)
            item->attachCore(m, share);
        else
            item->acquireCore(m);
        EXPECT_TRUE(layer->program()->insertFileItem(layer, item, kQuad, true));
        return item;
    }

    // What the cases replace is put back after them.
    KeepServices<VLayerServices> keepLayers = keepThroughUpdate<VLayerServices>(updateLayerServices, setLayerServices);
    KeepServices<VFileItemServices> keepFileItems =
        keepThroughUpdate<VFileItemServices>(updateFileItemServices, setFileItemServices);
    // Declared after the two keepers and so destroyed before them: it puts its saved services back
    // first, and the keepers then restore what stood before the case. Moving it above them would
    // reverse that.
    LocalProgramCommands commands;
    // The fakes stand before the media and the programs, so they are destroyed after everything
    // that may still call them.
    RecordingEngine api;
    FakeMediaEngine media;
    FakeProgramEngine programs;
    std::unique_ptr<VFileMediaItem> clip = makeClip();
    std::unique_ptr<VFileMediaItem> sound = makeClip(MediaType::Audio, 4000);
    std::unique_ptr<VProgramItem> program =
        std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Show");
    std::unique_ptr<VProgramItem> loaded;
};

// Keeps the content of each play command but only counts status changes. The difference in timing
// matters to the cases: commands can be read right after the call, status changes only after the
// event loop ran.
struct BusProbe : QObject
{
    QList<std::pair<QString, E_PlayCommand>> commands;
    int statusPosts = 0;
    void customEvent(QEvent* e) override
    {
        if (int(e->type()) == MsgId::ProgramPlayCommand)
            commands << VMsgEngine::anyData(MsgId::ProgramPlayCommand, e);
        else if (int(e->type()) == MsgId::ProgramStatusChanged)
            ++statusPosts;
    }
};

} // namespace

TEST_F(ProgramTree, NodesRoundTripWithTheirKeyOrders)
{
    program->setUseFlag(2);
    VProgramLayerItem* back = program->addLayer(VSafeObjectRegistry::createGuid(), "Back");
    VProgramLayerItem* front = program->addLayer(VSafeObjectRegistry::createGuid(), "Front");
    TestFileItem* video = place(back, clip.get());
    TestFileItem* audio = place(front, sound.get());
    video->setPlayMode(6, false, true);  // play count mode, end mode 0
    video->setPlayCount(3, true);
    video->setCloneId("{clone}");
    audio->setLocked(true, true);
    program->setPlaying(true);

    VDataPack saved;
    program->saveToPack(saved, true);
    EXPECT_EQ(saved.name(), "Program");
    // Lists are compared, not sets, so a key that moves fails just like one that is missing.
    EXPECT_EQ(keysOf(saved),
              (QStringList{"name", "guid", "useFlag", "duration", "loop", "enable", "alpha", "brightness", "contrast",
                           "saturation", "eclosion", "volume", "spacing", "lock", "isMain", "insertOffset",
                           "bAutoPlay"}));
    EXPECT_TRUE(saved.attribute("bAutoPlay").toBool());
    ASSERT_EQ(saved.childCount(), 1);
    const VDataPack list = saved.childAt(0);
    EXPECT_EQ(list.name(), "LayerList");
    ASSERT_EQ(list.childCount(), 2);
    const VDataPack layerNode = list.childAt(1);
    EXPECT_EQ(layerNode.name(), "layer");
    EXPECT_EQ(keysOf(layerNode), (QStringList{"guid", "enable", "mute", "lock", "select", "visible", "name"}));
    ASSERT_EQ(layerNode.childCount(), 1);
    // The video lies in Back, the first layer, so its node is under child 0. Play count and clone
    // id were set on it to have values that differ from the defaults.
    const VDataPack fileNode = list.childAt(0).childAt(0);
    EXPECT_EQ(fileNode.name(), "file");
    const QStringList fileKeys = keysOf(fileNode);
    ASSERT_EQ(fileKeys.size(), 37);
    EXPECT_EQ(fileKeys.mid(0, 3), (QStringList{"llCurPos", "autoPlay", "name"}));
    EXPECT_EQ(fileKeys.last(), "layerIndex");
    EXPECT_EQ(fileNode.attribute("layerIndex").toInt(), 0);
    EXPECT_EQ(fileNode.attribute("playCount").toInt(), 3);
    EXPECT_EQ(fileNode.attribute("cloneID").toString(), "{clone}");
    // The index is the place of the layer in the program: the audio item is the first in its own
    // layer but is saved with 1.
    EXPECT_EQ(list.childAt(1).childAt(0).attribute("layerIndex").toInt(), 1);

    // A short save writes no play state.
    VDataPack shortSave;
    program->saveToPack(shortSave, false);
    EXPECT_FALSE(shortSave.attributes().contains("bAutoPlay"));
    EXPECT_FALSE(shortSave.childAt(0).childAt(0).childAt(0).attributes().contains("llCurPos"));

    // Loading the node into another program gives the same node again.
    st_ProgramInfoStru info;
    unpackProgramRecord(info, saved);
    // The guid is new and the name empty on purpose. The tree comparison at the end can hold only
    // if setProgramInfo replaces both with the saved ones.
    loaded = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), QString());
    loaded->setProgramInfo(info);
    loaded->setUseFlag(info.useFlag);
    loaded->setPlaying(info.bAutoPlay);
    // The program record carries only the program's own values; the layers are read one by one, in
    // saved order, since that order is what the indexes refer to. The first program still uses
    // both media, so the loaded items share its engine objects.
    for (const VDataPack& layer : list.children())
        loaded->addLayerFromPack(layer, 0);
    ASSERT_EQ(loaded->layerList().size(), 2);
    EXPECT_EQ(loaded->fileItemCount(-1), 2);
    VDataPack again;
    loaded->saveToPack(again, true);
    expectSameTree(saved, again, "Program");
}

TEST_F(ProgramTree, NewAndReadDefaultsTable)
{
    // A program made in code and one read from a node without keys start differently: duration 1
    // against 0, brightness 0 against 1, spacing 200 against 0. Changing one set of defaults must
    // not change the other.
    const st_ProgramInfoStru fresh = program->programInfo();
    EXPECT_EQ(fresh.useFlag, 1);
    EXPECT_EQ(fresh.duration, 1);
    EXPECT_EQ(fresh.volume, 100);
    EXPECT_FLOAT_EQ(fresh.alpha, 1.0f);
    EXPECT_FLOAT_EQ(fresh.brightness, 0.0f);
    EXPECT_FLOAT_EQ(fresh.eclosion, -1.0f);
    EXPECT_FLOAT_EQ(fresh.spacing, 200.0f);
    EXPECT_TRUE(fresh.enable);
    EXPECT_TRUE(fresh.isMain);

    st_ProgramInfoStru read;
    unpackProgramRecord(read, VDataPack());
    EXPECT_EQ(read.useFlag, 1);
    EXPECT_EQ(read.duration, 0);
    for (float v : {read.alpha, read.brightness, read.contrast, read.saturation, read.eclosion})
        EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(read.spacing, 0.0f);

    st_LayerInfoStru layer;
    unpackLayerRecord(layer, VDataPack());
    // A layer node without a lock key reads as locked, while a layer added in code starts
    // unlocked.
    EXPECT_TRUE(layer.lock);
    EXPECT_EQ(layer.name, "layer");
    VProgramLayerItem* made = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    EXPECT_FALSE(made->isLocked());

    st_ProgramFileStru a, b;
    unpackFileItemRecord(a, VDataPack());
    unpackFileItemRecord(b, VDataPack());
    // A node without a guid gets a new one at each reading, so two such items never share an
    // identity.
    EXPECT_NE(a.guid, b.guid);
    EXPECT_FALSE(a.guid.isEmpty());
    EXPECT_EQ(a.iVolume, 0.0f);

    TestFileItem item(VSafeObjectRegistry::createGuid(), clip.get());
    // This item was never placed and has no engine object, so type, size and play time come from
    // the medium alone. The text "null" as clone id means that the item belongs to no clone group.
    const st_ProgramFileStru& r = item.record();
    EXPECT_EQ(r.type, MediaType::Video);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.playtime, 10000);
    EXPECT_EQ(r.cloneID, "null");
    EXPECT_TRUE(r.enableaudio);
    EXPECT_TRUE(r.loop);
    EXPECT_EQ(item.timeInfo().llPlayTime, 10000);
    EXPECT_FLOAT_EQ(item.renderBlock().alpha, 1.0f);
    EXPECT_EQ(item.volume(), 100);
}

TEST_F(ProgramTree, TwoLayersUsingOneItemShareOneEngineMediaObject)
{
    program->setUseFlag(1);
    VProgramLayerItem* first = program->addLayer(VSafeObjectRegistry::createGuid(), "One");
    VProgramLayerItem* second = program->addLayer(VSafeObjectRegistry::createGuid(), "Two");
    TestFileItem* a = place(first, clip.get());
    // Passing the first item's engine object makes the second one attach to it. Without that
    // argument it would acquire an object of its own and the count below would be 2.
    TestFileItem* b = place(second, clip.get(), a->engineMedia());
    ASSERT_TRUE(a->engineMedia());
    EXPECT_EQ(a->engineMedia(), b->engineMedia());
    EXPECT_EQ(media.liveObjects(), 1);
    EXPECT_EQ(clip->usersOfCore(a->engineMedia()).size(), 2);
    // The item that asks is left out of the answer, while usersOfCore on the medium counts both.
    EXPECT_EQ(a->usersOfSameCore(), QList<VProgramFileItemBase*>{b});
    // The engine index runs through all layers in order: b is first in its layer, but one item
    // lies in the layer before it.
    EXPECT_EQ(program->engineIndexOf(b), 1);
    // The engine program got both render items.
    EXPECT_EQ(programs.callsStartingWith("addRenderItem").size(), 2);

    // One status event of the shared object reaches both items.
    VEngineObject* core = a->engineMedia();
    // The event goes to the medium, not to an item. The medium hands it to the users of the engine
    // object it names, so one message changes both states.
    VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent, _PlayEventCode_Stru{core, 9, 0}, clip.get(),
                                      false);
    EXPECT_EQ(a->state(), 9);
    EXPECT_EQ(b->state(), 9);

    // The object stays while one of them still plays it.
    EXPECT_TRUE(first->removeFileItem(a));
    EXPECT_FALSE(media.media(core)->removed);
    EXPECT_TRUE(second->removeFileItem(b));
    EXPECT_TRUE(media.media(core)->removed);
    EXPECT_EQ(programs.program(program->engineProgram())->items.size(), 0);
}

TEST_F(ProgramTree, PlayCallsReachTheEngineProgramAndKeepThePlayingFlag)
{
    BusProbe probe;
    VMsgEngine::instance()->subscribe(&probe, MsgId::ProgramPlayCommand);
    VMsgEngine::instance()->subscribe(&probe, MsgId::ProgramStatusChanged);
    programs.calls.clear();

    EXPECT_EQ(program->play(1000), 0);
    EXPECT_TRUE(program->isPlaying());
    EXPECT_EQ(program->stop(5000), 0);  // stops at once
    // The time of 5000 does not reach the engine, which is told 0.
    EXPECT_EQ(programs.calls.last(), "stop(program1,0)");
    EXPECT_FALSE(program->isPlaying());
    // Only the stop is here, although play was called before it. The play command is announced
    // later, when the engine itself reports that the program plays.
    ASSERT_EQ(probe.commands.size(), 1);
    EXPECT_EQ(probe.commands.first(), std::make_pair(program->guid(), PlayCommandStop));

    // The engine's answer is handed back to the caller, and the playing flag changes only on
    // success. It was false after the stop and must still be false.
    programs.playResult = -5;
    EXPECT_EQ(program->play(2000), -5);  // refused: the flag stays
    EXPECT_FALSE(program->isPlaying());
    programs.playResult = 0;

    EXPECT_EQ(program->seekFiles(300, {}, 777), 0);  // no files: the program pauses
    EXPECT_EQ(programs.calls.last(), "pause(program1,777)");
    // A seek counts as unfinished until the engine reports status 6, which is sent further down.
    program->seek(400, 0);
    EXPECT_FALSE(program->isSeekComplete());

    // Engine statuses: Playing is announced as a play command, each one as a status change.
    probe.commands.clear();
    VMsgEngine::instance()->sendAnyTo(MsgId::ProgramStatus, 9, program.get(), false);
    EXPECT_EQ(probe.commands, (QList<std::pair<QString, E_PlayCommand>>{{program->guid(), PlayCommandPlay}}));
    // The command above arrived within the call, but the status change is posted to the queue and
    // needs the event loop.
    EXPECT_EQ(probe.statusPosts, 0);  // queued
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.statusPosts, 1);
    VMsgEngine::instance()->sendAnyTo(MsgId::ProgramStatus, 6, program.get(), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(program->isSeekComplete());
    // Still one: status 6 completes the seek and is announced as a status change, but it is no
    // play command.
    EXPECT_EQ(probe.commands.size(), 1);
    EXPECT_EQ(probe.statusPosts, 2);
    EXPECT_EQ(program->playState(), 2);  // not playing, at position 0
    VMsgEngine::instance()->unsubscribeAll(&probe);

    // Without an engine program (the engine refused it) the calls change only
    // the flags, and the log says that nothing is shown.
    programs.createResult = false;
    VProgramItem bare(VSafeObjectRegistry::createGuid(), "Bare");
    EXPECT_FALSE(bare.ensureEngineProgram());
    {
        LogCapture log;
        // The answer 1 stands for "no engine program". The flags still follow the calls, so the
        // state of the program stays consistent for whoever asks.
        EXPECT_EQ(bare.play(0), 1);
        EXPECT_TRUE(bare.isPlaying());
        EXPECT_EQ(bare.pauseFiles(1, {}, 0), 1);
        EXPECT_FALSE(bare.isPlaying());
        EXPECT_EQ(bare.playFiles(1, {}, 0), 1);
        EXPECT_TRUE(bare.isPlaying());
        // Three calls were made and two lines match, so not every call without an engine program
        // writes this message.
        EXPECT_EQ(log.matching({"Bare", "has no engine program", "shows nothing"}).size(), 2);
    }
    EXPECT_EQ(bare.addRenderItem(nullptr), 1);
    // A refusal is not remembered: the next ensureEngineProgram tries again and succeeds.
    programs.createResult = true;
    EXPECT_TRUE(bare.ensureEngineProgram());
}

TEST_F(ProgramTree, LayersAreFoundMovedAndRemoved)
{
    program->setUseFlag(2);
    VProgramLayerItem* a = program->addLayer(VSafeObjectRegistry::createGuid(), "A");
    VProgramLayerItem* b = program->addLayer(VSafeObjectRegistry::createGuid(), "B");
    // The last argument is the place, so C goes in front of the two layers that were added
    // earlier. Without it a layer joins at the end.
    VProgramLayerItem* c = program->addLayer(VSafeObjectRegistry::createGuid(), "C", 0);
    EXPECT_EQ(program->layerList(), (QList<VProgramLayerItem*>{c, a, b}));
    EXPECT_EQ(program->layerAt(3), nullptr);
    EXPECT_EQ(program->currentLayer(), c);
    place(a, clip.get());
    place(a, sound.get());
    programs.calls.clear();
    program->moveLayer(a, 99);  // beyond the end: last place
    EXPECT_EQ(program->layerList(), (QList<VProgramLayerItem*>{c, b, a}));
    // Both items of the moved layer are told their place again. The layers before it are empty, so
    // its first item still has engine index 0, although the layer itself went from place 1 to 2.
    EXPECT_EQ(programs.callsStartingWith("setRenderItemLayer").size(), 2);
    EXPECT_TRUE(programs.calls.first().endsWith(",0)"));
    // Counts files, not layers: two layers come before this one, and both are empty.
    EXPECT_EQ(program->filesBeforeLayer(a), 0);
    program->removeLayer(c);
    EXPECT_EQ(program->layerList(), (QList<VProgramLayerItem*>{b, a}));
    EXPECT_EQ(program->fileItemCount(MediaType::Audio), 1);
    // -1 counts the items of every type.
    EXPECT_EQ(program->fileItemCount(-1), 2);
}

TEST_F(ProgramTree, RemovingAnItemFromAnotherLayerOrTwiceIsRefused)
{
    program->setUseFlag(2);
    VProgramLayerItem* a = program->addLayer(VSafeObjectRegistry::createGuid(), "A");
    VProgramLayerItem* b = program->addLayer(VSafeObjectRegistry::createGuid(), "B");
    TestFileItem* item = place(a, clip.get());
    // removeFileItem answers false for an item that the layer does not hold. An item in another
    // layer stays there untouched, and one already taken out is not released a second time.
    EXPECT_FALSE(b->removeFileItem(item));
    EXPECT_EQ(a->fileItems().size(), 1);
    EXPECT_TRUE(a->removeFileItem(item));
    EXPECT_FALSE(a->removeFileItem(item));  // gone
}

TEST_F(ProgramTree, PlayDurationTable)
{
    TestFileItem item(VSafeObjectRegistry::createGuid(), clip.get());  // media 10000 ms
    // Mode 0 plays once: 10000 whole, or 4000-1000=3000 when cut. Mode 1 lasts its set play time
    // of 2500, whatever the cut. Mode 2 multiplies by the count: 3*3000=9000 cut, 2*10000=20000
    // whole. A mode outside these counts as one whole play.
    struct Case
    {
        int playMode;
        bool cut;
        int count;
        qint64 expected;
    } cases[] = {
        {0, false, 1, 10000}, {0, true, 1, 3000}, {1, true, 3, 2500}, {2, true, 3, 9000}, {2, false, 2, 20000},
        {7, false, 1, 10000},
    };
    for (const auto& c : cases) {
        // A reference into the item's own record. playDuration reads it at each call, so the
        // fields can be rewritten without telling the item.
        st_ProgramFileStru& r = item.fileInfo();
        r.playMode = c.playMode;
        r.enableTimeCut = c.cut;
        r.starttime = 1000;
        r.endtime = 4000;
        r.playCount = c.count;
        r.playtime = 2500;
        EXPECT_EQ(item.playDuration(), c.expected) << c.playMode << " " << c.cut;
    }
}

TEST_F(ProgramTree, PlayModeRequestsSetEndModesTable)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    auto playlistMedia = makeClip(MediaType::PlayList);
    // One request carries two settings. Requests 3 and 4 set end modes 2 and 3, with play mode 2
    // for a playlist and 1 for other media. Requests 5 and 6 leave the end mode at 0 and set play
    // modes 1 and 2.
    struct Case
    {
        bool playlist;
        int request, playMode, endMode;
    } cases[] = {
        {true, 3, 2, 2}, {false, 3, 1, 2}, {true, 4, 2, 3}, {false, 4, 1, 3}, {false, 5, 1, 0}, {false, 6, 2, 0},
    };
    for (const auto& c : cases) {
        TestFileItem* item = place(layer, c.playlist ? playlistMedia.get() : clip.get());
        item->setPlayMode(c.request, false, true);
        EXPECT_EQ(item->playMode(), c.playMode) << c.request << c.playlist;
        EXPECT_EQ(item->endMode(), c.endMode) << c.request << c.playlist;
        EXPECT_EQ(item->timeInfo().iPlayMode, c.playMode);
        // End modes from 2 up have something to do when the medium finishes, so they register an
        // action for status 11; the others have none.
        EXPECT_EQ(item->hasStateAction(11), c.endMode >= 2);
        // Gives each row a fresh item. The playlist medium also goes at the end of this case,
        // before TearDown clears the program, so no item may be left using it.
        layer->removeFileItem(item);
    }
}

TEST_F(ProgramTree, AnExclusiveEndModeResetsTheOtherSwitchingItems)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    TestFileItem* first = place(layer, clip.get());
    TestFileItem* second = place(layer, sound.get());
    // Gives the second item everything that the reset has to clear: request 4 sets play mode 1 and
    // end mode 3 and registers the action for status 11, and a next resource is set as well.
    second->setNextPlayResourceId("{preplan}", false, true);
    second->setPlayMode(4, false, true);
    ASSERT_EQ(second->endMode(), 3);
    // The third argument makes the end mode exclusive. Only one item of the layer may then switch
    // the program, so the other one loses its end mode, play mode, next resource and action
    // together.
    first->setEndMode(2, false, true, true);
    EXPECT_EQ(first->endMode(), 2);
    EXPECT_EQ(second->endMode(), 0);
    EXPECT_EQ(second->playMode(), 0);
    EXPECT_TRUE(second->nextPlayResourceId().isEmpty());
    EXPECT_FALSE(second->hasStateAction(11));
}

TEST_F(ProgramTree, StatusActionsRunOnlyForTheShownOutputProgramInATimedPlayMode)
{
    int switched = 0;
    VFileItemServices services;
    // Counts the switches in place of making them. The rest of this fresh set stays empty, and
    // keepFileItems restores the earlier one after the case.
    services.switchNextPreplan = [&switched] { ++switched; };
    setFileItemServices(services);
    program->setUseFlag(1);
    VCanvasItem* output = VCanvasManager::instance()->canvasByName("OutputCanvas");
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    TestFileItem* item = place(layer, clip.get());
    int emitted = 0;
    QObject::connect(item, &VProgramFileItemBase::playStateChanged, [&emitted](int) { ++emitted; });

    item->setEndMode(2, false, false, true);  // play mode 0: the action waits
    // The action is registered, but play mode 0 has no timed end, so reaching status 11 must not
    // switch anything.
    item->setState(11);
    EXPECT_EQ(switched, 0);
    item->setState(11);  // the same status again changes nothing
    EXPECT_EQ(emitted, 1);

    item->setPlayMode(1, true, true);
    // An action runs only on a change of status. The item is already at 11, so it has to leave
    // that status before it can reach it again; the same step is repeated below.
    item->setState(9);
    output->setCurrentProgram(nullptr);
    item->setState(11);  // not the shown program
    EXPECT_EQ(switched, 0);
    output->setCurrentProgram(program.get());
    item->setState(9);
    item->setState(11);
    EXPECT_EQ(switched, 1);
    EXPECT_TRUE(item->hasStateAction(11));  // stays registered
    // The canvas lives for the whole process and would go on pointing at a program that TearDown
    // frees.
    output->setCurrentProgram(nullptr);
}

TEST_F(ProgramTree, ClonesShareChangesButNullClonesDoNot)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    // All three items play one engine object, but only a and b get the same clone id. This shows
    // that the id decides who takes over a change, not the shared medium.
    TestFileItem* a = place(layer, clip.get());
    TestFileItem* b = place(layer, clip.get(), a->engineMedia());
    TestFileItem* c = place(layer, clip.get(), a->engineMedia());
    a->setCloneId("{group}");
    b->setCloneId("{group}");
    // c keeps "null": never a target

    a->setLocked(true, true);
    a->setVolume(40, true);
    a->setKeepAspect(true, true);
    EXPECT_TRUE(b->isLocked());
    EXPECT_EQ(b->volume(), 40);
    EXPECT_TRUE(b->keepAspect());
    EXPECT_FALSE(c->isLocked());
    EXPECT_EQ(c->volume(), 100);

    c->setLocked(true, true);  // a null clone passes nothing on
    // With false as second argument the change stays with this item, so b keeps the lock it took
    // over earlier.
    a->setLocked(false, false);
    EXPECT_FALSE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
}

TEST_F(ProgramTree, SavingWithPositionPutsThePlayStateFirstAndTheLayerLast)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    TestFileItem* item = place(layer, clip.get());
    // The record never receives this number. It appears in the saved node because saving asks the
    // engine object for its position.
    media.media(item->engineMedia())->position = 1234;
    VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent, _PlayEventCode_Stru{item->engineMedia(), 9, 0},
                                      clip.get(), false);
    VDataPack node;
    item->saveToPack(node, true);
    const QStringList keys = keysOf(node);
    EXPECT_EQ(keys.first(), "llCurPos");
    EXPECT_EQ(keys.at(1), "autoPlay");
    EXPECT_EQ(keys.last(), "layerIndex");
    EXPECT_EQ(node.attribute("llCurPos").toLongLong(), 1234);
    EXPECT_TRUE(node.attribute("autoPlay").toBool());
    // The quad is saved as eight numbers, corner by corner: top-left, top-right, bottom-left,
    // bottom-right.
    EXPECT_EQ(node.attribute("position").toString(), "100,50,740,50,100,410,740,410");
}

TEST_F(ProgramTree, ARenderRectAtAlmostAFullTurnGetsNoRotation)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    auto* item = new TestFileItem(VSafeObjectRegistry::createGuid(), clip.get());
    item->acquireCore(clip.get());
    // The rotation is worked out from the corners, not passed in. At 359.6 degrees the picture is
    // only 0.4 short of upright, and it is treated as not turned at all instead of as almost a
    // full circle.
    PointRect turned = PointRect::fromOrigin(QPointF(0, 0), float(359.6), 640, 360);
    ASSERT_TRUE(program->insertFileItem(layer, item, turned, true));
    EXPECT_EQ(item->renderRect()->rotation(), 0.0f);
}

TEST_F(ProgramTree, LoadingAFileWaitsForItsOpeningMediumWhileItLives)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    st_ProgramFileStru record;
    record.resourceid = clip->guid();
    record.position = kQuad;
    VDataPack node;
    packFileItemRecord(record, node);

    // The medium becomes ready while the layer waits.
    clip->setInitState(InitOpening);
    // The timer can fire only if addFileItem runs the event loop while it waits. A blocking wait
    // would never see the medium become ready.
    QTimer::singleShot(20, clip.get(), [this] { clip->setInitState(InitReady); });
    VProgramFileItemBase* item = layer->addFileItem(node, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(clip->initState(), InitReady);
    EXPECT_EQ(item->layer(), layer);

    // The medium is removed while the layer waits: the wait ends and the
    // removed medium is not looked at again.
    auto doomed = makeClip();
    VFileMediaItem* raw = doomed.get();
    raw->setInitState(InitOpening);
    VLayerServices services;
    // Goes on returning the plain pointer after the medium is freed, so a wait that looked at it
    // again would touch freed memory.
    services.findMedia = [raw](const QString&) { return raw; };
    bool asked = false;
    services.addFileItemFromRecord = [&asked](const st_ProgramFileStru&, VProgramItem*, int) {
        asked = true;
        return static_cast<VProgramFileItemBase*>(nullptr);
    };
    setLayerServices(services);
    // No context object is given, since the lambda itself destroys the medium. Capturing the owner
    // by reference is fine because the timer runs inside the call below.
    QTimer::singleShot(20, [&doomed] { doomed.reset(); });
    EXPECT_EQ(layer->addFileItem(node, 0), nullptr);
    EXPECT_FALSE(doomed);
    // Losing the medium does not end the loading early: the service is still asked for an item,
    // and its null is what the caller gets.
    EXPECT_TRUE(asked);
}

TEST_F(ProgramTree, TheProgressTickAnnouncesAdvancesOnly)
{
    struct Progress : QObject
    {
        // The parts are the program, a flag, and the start and end of the stretch passed since the
        // last report.
        QList<std::tuple<VProgramItem*, bool, int, int>> seen;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::ProgramProgress)
                seen << VMsgEngine::anyData(MsgId::ProgramProgress, e);
        }
    } probe;
    VMsgEngine::instance()->subscribe(&probe, MsgId::ProgramProgress);
    auto* engineProgram = programs.program(program->engineProgram());
    engineProgram->position = 40;
    // Called by hand in place of the timer, so each step looks at the position exactly once and
    // the number of reports can be counted.
    program->progressTick();
    program->progressTick();  // no advance: nothing
    ASSERT_EQ(probe.seen.size(), 1);
    EXPECT_EQ(std::get<0>(probe.seen[0]), program.get());
    EXPECT_TRUE(std::get<1>(probe.seen[0]));
    EXPECT_EQ(std::get<3>(probe.seen[0]), 40);
    // A jump far beyond the time passed starts the window just before the new position.
    engineProgram->position = 100000;
    program->progressTick();
    ASSERT_EQ(probe.seen.size(), 2);
    // Cues run when their time lies in the reported stretch. If it began at the old position 40,
    // one jump would run each cue up to 100000.
    EXPECT_GT(std::get<2>(probe.seen[1]), 40);
    EXPECT_EQ(std::get<3>(probe.seen[1]), 100000);
    VMsgEngine::instance()->unsubscribeAll(&probe);

    program->startProgressTick();
    EXPECT_TRUE(program->isProgressTicking());
    // Seeking also stops the timer, so progress is not reported while the position is being
    // changed.
    program->seek(0, 0);
    EXPECT_FALSE(program->isProgressTicking());
}

// Runs the event loop for ms, or until the condition holds when one is given.
bool spinEvents(int ms, const std::function<bool()>& until = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Looked at before any waiting, so a condition that already holds returns at once.
        if (until && until())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short rest between rounds gives the timers time to come due and keeps the loop from
        // using a whole processor core.
        QThread::msleep(2);
    }
    // The condition may have come true in the last round, so it is looked at once more. Without a
    // condition the wait itself was the aim, and the answer is true.
    return until ? until() : true;
}

// While nothing moves the GUI looks at the program's position seldom or not at
// all: playing with the position standing, once a second; paused, not
// once the position stood a second. A moving position, playing or the engine
// reporting the program playing bring the full pace back.
TEST_F(ProgramTree, TheProgressTickSlowsWhileThePositionStandsAndEndsOncePaused)
{
    auto* engineProgram = programs.program(program->engineProgram());
    // Counts how often the fake was asked for its position within the given time; this number is
    // the pace of the tick.
    auto readsOver = [&](int ms) {
        const int before = engineProgram->positionReads;
        spinEvents(ms);
        return engineProgram->positionReads - before;
    };
    ASSERT_EQ(program->play(0), 0);
    ASSERT_TRUE(program->isProgressTicking());
    // Waits past the settling time, with 300 ms to spare, so that the count below starts when the
    // slow pace has begun.
    spinEvents(VProgramItem::kProgressSettleMs + 300);
    const int standing = readsOver(1000);
    // Once a second would give one or two reads in this window; a third is allowed for timers that
    // come late or early.
    EXPECT_LE(standing, 3) << "asked for a standing position more often than once a second";
    EXPECT_TRUE(program->isProgressTicking()) << "a playing program goes on being looked at";

    QTimer mover;
    // Moves 10 ms every 10 ms, so the position advances about as it does in real playback.
    QObject::connect(&mover, &QTimer::timeout, [&] { engineProgram->position += 10; });
    mover.start(10);
    // The settled tick sees the move within its interval.
    spinEvents(VProgramItem::kSettledTickMs + 300);
    EXPECT_GT(readsOver(1000), 10) << "a moving position is followed at the full pace";

    ASSERT_EQ(program->pause(0), 0);
    // The engine position has to stand as well: the tick ends only after it stood for a while in a
    // paused program.
    mover.stop();
    // The 20 seconds are only an upper limit for slow machines; the wait ends as soon as the tick
    // does.
    EXPECT_TRUE(spinEvents(20000, [&] { return !program->isProgressTicking(); }))
        << "the tick goes on after the pause settled";
    EXPECT_EQ(readsOver(500), 0);

    // play() is not called here. The report from the engine alone has to start the tick again, as
    // when playback begins by another way.
    VMsgEngine::instance()->sendAnyTo(MsgId::ProgramStatus, 9, program.get(), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(program->isProgressTicking()) << "the engine reports the program playing";
}

TEST_F(ProgramTree, AControlItemFiresOnceWhenPlaybackCrossesItButNotAfterASeek)
{
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Cues");
    auto* pause = new VControlItem(ControlPause, 5000, "Hold");
    // From here on the layer owns the cue and frees it, so the case does not delete it.
    pause->setLayer(layer);
    auto* engineProgram = programs.program(program->engineProgram());
    engineProgram->duration = 20000;
    auto pauses = [&] { return programs.callsStartingWith("pause(").size(); };

    // Just short of the cue at 5000. The first report has no earlier position to start from, so it
    // must not cover everything from 0.
    engineProgram->position = 4990;
    program->progressTick();  // the first report starts just before 4990
    EXPECT_EQ(pauses(), 0);
    engineProgram->position = 5010;
    program->progressTick();  // 4990 -> 5010 crosses 5000
    EXPECT_EQ(pauses(), 1);
    engineProgram->position = 5030;
    program->progressTick();
    EXPECT_EQ(pauses(), 1) << "fires once";

    // A seek back and then past the cue runs nothing; neither does a backward move.
    program->setPosition(3000);
    // This seek passes 5000 on the way from 3000. The tick that follows starts from the new
    // position, so the cue does not lie in the reported stretch.
    program->setPosition(9000);
    engineProgram->position = 9000;
    program->progressTick();
    // From 9000 back to 4000 the cue is passed the wrong way round, and only advances are
    // reported.
    engineProgram->position = 4000;
    program->progressTick();
    EXPECT_EQ(pauses(), 1);
    EXPECT_EQ(programs.callsStartingWith("seek(").size(), 2);
    // Another program's progress leaves the cue alone.
    VMsgEngine::instance()->postAny(MsgId::ProgramProgress,
                                    std::tuple<VProgramItem*, bool, int, int>(nullptr, true, 4990, 5010), false);
    EXPECT_EQ(pauses(), 1);
}

TEST_F(ProgramTree, JumpsFindTheNearestLabelAndLabelsGetUniqueNames)
{
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Cues");
    auto* early = new VControlItem(ControlLabel, 1000, "intro");
    auto* late = new VControlItem(ControlLabel, 8000, "intro");
    auto* other = new VControlItem(ControlLabel, 3000, "Label1");
    // Two labels share the name "intro" on purpose, to show how a name that is not unique is
    // resolved.
    for (VControlItem* c : {early, late, other})
        c->setLayer(layer);
    EXPECT_EQ(program->controlItems().size(), 3);
    EXPECT_EQ(program->labelOffset("intro"), 1000);
    // -1 means that there is no such label; 0 would be a real position.
    EXPECT_EQ(program->labelOffset("outro"), -1);
    // "Label1" is taken, so the number counts on to 2.
    EXPECT_EQ(program->uniqueName("Label"), "Label2");

    auto* engineProgram = programs.program(program->engineProgram());
    engineProgram->duration = 20000;
    auto* jump = new VControlItem(ControlJump, 7000, "Back");
    jump->setSeekLabel("intro");
    jump->setPlay(false);
    jump->setLayer(layer);
    // "intro" exists at 1000 and at 8000. From 7500 they are 6500 and 500 away, so the jump goes
    // to 8000. labelOffset, which knows no position, answered 1000 above.
    program->setPosition(7500);
    programs.calls.clear();
    jump->execute(program.get());
    EXPECT_EQ(jump->seekTime(), 8000) << "the label nearest to 7500";
    EXPECT_EQ(programs.callsStartingWith("seek(").size(), 1);

    jump->setSeekLabel("missing");
    programs.calls.clear();
    jump->execute(program.get());
    // The earlier target of 8000 must not survive: with the label gone the time is reset to -1 and
    // the engine gets no seek.
    EXPECT_EQ(jump->seekTime(), -1);
    EXPECT_TRUE(programs.callsStartingWith("seek(").isEmpty()) << "no label: no jump";

    delete late;  // a cue leaves its layer and its program's labels
    // The program lists the two labels left, early and other. The layer also counts the jump,
    // which makes three.
    EXPECT_EQ(program->controlItems().size(), 2);
    EXPECT_EQ(layer->controlItems().size(), 3);
}

TEST_F(ProgramTree, ControlNodesRoundTripAfterTheFileNodes)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "Cues");
    place(layer, clip.get());
    auto* jump = new VControlItem(ControlJump, 2500, "Jump");
    jump->setGuid(VSafeObjectRegistry::createGuid());
    jump->setSeekLabel("mark");
    jump->setLayer(layer);
    auto* label = new VControlItem(ControlLabel, 4000, "mark");
    label->setGuid(VSafeObjectRegistry::createGuid());
    label->setLayer(layer);
    EXPECT_FALSE(layer->isEmpty());

    VDataPack saved;
    program->saveToPack(saved, false);
    const VDataPack layerNode = saved.childAt(0).childAt(0);
    // File nodes come first and cues follow in the order in which they joined the layer, so child
    // 0 is the clip and child 1 the jump.
    ASSERT_EQ(layerNode.childCount(), 3);
    EXPECT_EQ(layerNode.childAt(0).name(), "file");
    const VDataPack ctrl = layerNode.childAt(1);
    EXPECT_EQ(ctrl.name(), "ctrl");
    EXPECT_EQ(keysOf(ctrl), (QStringList{"guid", "type", "offsettime", "name", "play", "isSeekTime", "seekTime",
                                         "seekLabel", "layerIndex"}));
    EXPECT_EQ(ctrl.attribute("guid").toString(), jump->guid());
    EXPECT_EQ(ctrl.attribute("layerIndex").toInt(), 0);
    EXPECT_FALSE(ctrl.attribute("isSeekTime").toBool());

    // The saved node carries the guids of the layer, item and cues that live here. The first
    // program goes before the node is read, so each guid has one object at a time.
    program->clear(true);
    program.reset();  // the cues go with their layer
    struct Added : QObject
    {
        QList<VControlItem*> cues;
        void customEvent(QEvent* e) override
        {
            if (int(e->type()) == MsgId::ControlItemAdded)
                cues << VMsgEngine::anyData(MsgId::ControlItemAdded, e);
        }
    } added;
    // Subscribed before loading, because the announcements come while the layer is being read. The
    // cues must be announced in the order in which they then stand in the layer.
    VMsgEngine::instance()->subscribe(&added, MsgId::ControlItemAdded);
    loaded = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), "Loaded");
    loaded->setUseFlag(2);
    VProgramLayerItem* back = loaded->addLayerFromPack(layerNode, 0);
    VMsgEngine::instance()->unsubscribeAll(&added);
    ASSERT_EQ(back->controlItems().size(), 2);
    EXPECT_EQ(added.cues, back->controlItems());
    EXPECT_EQ(loaded->labelOffset("mark"), 4000);
    VDataPack again;
    loaded->saveToPack(again, false);
    // The two steps down lead through the layer list to its only layer. The programs differ in
    // guid and name, so only the layer nodes are compared.
    expectSameTree(layerNode, again.childAt(0).childAt(0), "layer");

    // A node without keys reads as a jump at 0 without play.
    VControlItem bare(ControlLabel, 1, "x");
    VDataPack empty;
    empty.setName("ctrl");
    // The item starts as a label, so the checks show that a missing key overwrites the old type
    // and does not leave it standing.
    EXPECT_EQ(bare.readPackage(empty), QString());
    EXPECT_EQ(bare.type(), ControlJump);
    EXPECT_FALSE(bare.play());
    EXPECT_FALSE(bare.isSeekTime());
}

TEST_F(ProgramTree, LayerMovesAndAttributeChanges)
{
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    program->setUseFlag(2);
    TestFileItem* a = place(layer, clip.get());
    TestFileItem* b = place(layer, clip.get());
    TestFileItem* c = place(layer, clip.get());
    using Items = QList<VProgramFileItemBase*>;
    layer->moveFileItemBackward(a);  // already first: nothing
    layer->moveFileItemForward(c);   // already last: nothing
    EXPECT_EQ(layer->fileItems(), (Items{a, b, c}));
    // Forward means towards the end of the list and backward towards its start. The steps give
    // b,c,a, then a,b,c, then a,c,b and at last a,b,c again.
    layer->moveFileItemToLast(a);
    EXPECT_EQ(layer->fileItems(), (Items{b, c, a}));
    layer->moveFileItemToFirst(a);
    layer->moveFileItemForward(b);
    EXPECT_EQ(layer->fileItems(), (Items{a, c, b}));
    layer->moveFileItemBackward(b);
    EXPECT_EQ(layer->fileItems(), (Items{a, b, c}));

    layer->rename("Renamed");
    layer->setMuted(true);
    layer->setVisible(false);
    EXPECT_EQ(layer->name(), "Renamed");
    EXPECT_TRUE(layer->isMuted());
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(ProgramTree, ContentSizeKeepsTheAspectWithEvenSides)
{
    // For 720 by 576 with pixels of 16:15 the picture's aspect is 1.25*16/15 = 4/3. At full height
    // it would be 768 wide, too much for 720, so the height drops to 720/(4/3) = 540. With 0.5 the
    // aspect is 0.625 and 0.625*576 = 360 fits. Only the computed side is made even; the 101 taken
    // from the box stays.
    struct Case
    {
        int w, h;
        float ratio;
        int outW, outH;
        float ratioOut;
    } cases[] = {
        {1920, 1080, 1.0f, 1920, 1080, 1.0f},                              // square pixels: the box itself
        {720, 576, 16.0f / 15.0f, 720, 540, 720.0f / 576 * 16.0f / 15.0f},  // too wide: fitted to the width
        {720, 576, 0.5f, 360, 576, 720.0f / 576 * 0.5f},
        {101, 101, 0.9f, 90, 101, 0.9f},  // 90.9 rounds to 91, made even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.outW);
        // The function reads the pixel ratio from this variable and writes the picture's aspect
        // back into it, so the table entry must be copied first. Square pixels leave it at 1.
        float ratio = c.ratio;
        int w = 0, h = 0;
        fitSizeKeepAspect(c.w, c.h, ratio, w, h);
        EXPECT_FLOAT_EQ(ratio, c.ratioOut);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
}

TEST_F(ProgramTree, AnItemTakenOutKeepsOneOwnerAndIsReleasedWhenNothingTakesItAgain)
{
    program->setUseFlag(2);
    VProgramLayerItem* from = program->addLayer(VSafeObjectRegistry::createGuid(), "From");
    VProgramLayerItem* to = program->addLayer(VSafeObjectRegistry::createGuid(), "To");

    // Taken out and placed again at once: it lives on in its new layer.
    QPointer<TestFileItem> moved = place(from, clip.get());
    ASSERT_TRUE(program->removeFileItemFromEngine(moved));
    EXPECT_EQ(moved->layer(), nullptr);
    // Between removal and this line no layer holds the item; it lives because its release waits
    // for the event loop. Placing it again gives it a new owner in time, so the events processed
    // next must not free it.
    EXPECT_TRUE(program->insertFileItem(to, moved, kQuad, true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(moved);
    EXPECT_EQ(to->fileItems(), QList<VProgramFileItemBase*>{moved.data()});
    EXPECT_EQ(to->fileItemList().first().use_count(), 2) << "the layer's pointer and the copy read here";

    // Taken out and left: released when the event loop comes back, with its rects and media.
    QPointer<TestFileItem> left = place(from, clip.get());
    VEngineObject* core = left->engineMedia();
    ASSERT_TRUE(program->removeFileItemFromEngine(left));
    // Still alive right after the removal, so a caller can go on using the pointer until control
    // returns to the event loop.
    ASSERT_TRUE(left);
    QCoreApplication::processEvents();
    EXPECT_FALSE(left);
    EXPECT_TRUE(clip->usersOfCore(core).isEmpty());

    // An item something else already owns joins the layer under that owner.
    auto owned = std::make_shared<TestFileItem>(VSafeObjectRegistry::createGuid(), clip.get());
    owned->acquireCore(clip.get());
    // Only a plain pointer is handed over, yet the layer joins the existing shared ownership: the
    // count goes to 2. A second, separate owner would leave it at 1 and free the item twice.
    EXPECT_TRUE(program->insertFileItem(to, owned.get(), kQuad, true));
    EXPECT_EQ(owned.use_count(), 2);
    EXPECT_TRUE(to->removeFileItem(owned.get()));
    EXPECT_EQ(owned.use_count(), 1) << "still alive with its first owner";
}

TEST_F(ProgramTree, FileItemsAskTheEngineAndFollowTheirMedium)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    TestFileItem* item = place(layer, clip.get());

    media.loadedAnswer = 0;
    // Asked of the engine each time, so a new answer of the fake shows at once without an event.
    EXPECT_FALSE(item->isLoaded());
    media.loadedAnswer = 1;
    EXPECT_TRUE(item->isLoaded()) << "the engine says it is loaded";
    item->setState(pellumar::kStatusOpenFailed);
    // The engine denies it again, so the answer below comes from the item's failed status alone.
    media.loadedAnswer = 0;
    EXPECT_TRUE(item->isLoaded()) << "a failed open counts as loaded";

    programs.calls.clear();
    item->setTransparent(false, false);
    item->setKeepAspect(true, false);
    const QString rectItem = api.nameOf(item->engineRenderItem());
    // Either setter sends the full pair, first the ratio info and then the ratio, so two changes
    // make four calls. Only the last value differs, where keeping the aspect turns 0 into 1.
    EXPECT_EQ(programs.calls, (QStringList{"setVideoRatioInfo(" + rectItem + ",0,ff000000)",
                                           "setVideoRatio(" + rectItem + ",0,0)",
                                           "setVideoRatioInfo(" + rectItem + ",0,ff000000)",
                                           "setVideoRatio(" + rectItem + ",1,0)"}));

    // A new size of the medium reaches the rect's content size.
    media.videoWidth = 1280;
    media.videoHeight = 720;
    // The item reads the size when the opened status arrives, so the fake's numbers have to be set
    // before the event is sent.
    VMsgEngine::instance()->sendAnyTo(MsgId::EngineMediaEvent,
                                      _PlayEventCode_Stru{item->engineMedia(), pellumar::kStatusOpened, 0},
                                      clip.get(), false);
    EXPECT_EQ(item->renderRect()->contentWidth(), 1280);
    EXPECT_EQ(item->renderRect()->contentHeight(), 720);
}

TEST_F(ProgramTree, ASoundItemsSwitchEffectorsChangeNoPicture)
{
    program->setUseFlag(2);
    VProgramLayerItem* layer = program->addLayer(VSafeObjectRegistry::createGuid(), "L");
    TestFileItem* audio = place(layer, sound.get());
    TestFileItem* video = place(layer, clip.get());
    // Runs through the effector keys from first to last. A sound item has an effector for each of
    // them as well, but none that draws, because there is no picture to switch.
    for (int key = EffectCut; key <= EffectBlack; ++key) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(audio->renderRect()->effector(key)->isPictureEnabled());
        EXPECT_TRUE(video->renderRect()->effector(key)->isPictureEnabled());
    }
}

TEST_F(ProgramTree, GeneratedPicturesStayAtTheEndOfALayerOnceAProjectIsOpen)
{
    program->setUseFlag(2);
    auto subtitle = makeClip(0x10);
    auto clock = makeClip(0x800);
    auto picture = makeClip(MediaType::Picture);
    bool ready = true;
    // Changes one entry and keeps the rest of the fixture's set. "ready" is captured by reference,
    // so setting it to false further down takes effect without installing anything again.
    updateLayerServices([&](VLayerServices& s) { s.projectReady = [&] { return ready; }; });
    using Items = QList<VProgramFileItemBase*>;

    VProgramLayerItem* mixed = program->addLayer(VSafeObjectRegistry::createGuid(), "Mixed");
    TestFileItem* v = place(mixed, clip.get());
    TestFileItem* s = place(mixed, subtitle.get());
    TestFileItem* c = place(mixed, clock.get());
    TestFileItem* p = place(mixed, picture.get());
    // The picture came last but is put before the two generated items, which keep their own order
    // behind it: v,s,c with p added becomes v,p,s,c.
    EXPECT_EQ(mixed->fileItems(), (Items{v, p, s, c}));

    VProgramLayerItem* generated = program->addLayer(VSafeObjectRegistry::createGuid(), "Generated");
    TestFileItem* s2 = place(generated, subtitle.get());
    TestFileItem* c2 = place(generated, clock.get());
    TestFileItem* p2 = place(generated, picture.get());
    EXPECT_EQ(generated->fileItems(), (Items{p2, s2, c2}));

    // Saved items arrive in their saved order, and sorting them during loading could change a
    // layout that the project holds.
    ready = false;  // while a project loads, items keep their arrival order
    VProgramLayerItem* loading = program->addLayer(VSafeObjectRegistry::createGuid(), "Loading");
    TestFileItem* s3 = place(loading, subtitle.get());
    TestFileItem* p3 = place(loading, picture.get());
    EXPECT_EQ(loading->fileItems(), (Items{s3, p3}));
    // The three extra media and "ready" belong to this case and go before TearDown runs, so the
    // items that use them have to leave now.
    program->clear(true);
}
