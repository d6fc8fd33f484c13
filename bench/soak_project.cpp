// The project of the long-show soak (scripts/measure-soak), made with the
// program's own commands and managers on the real engine, as an operator's
// edits would make it: four clips, a digital clock and a play list of two of
// the clips on the output program, and three preplans that place them
// differently. Writes FOLDER/soak.orv and prints the preplans' ids, one a line.
//
// With --quarters, the show of scripts/measure-show instead: the four clips
// alone, one on each quarter of a 960x540 output canvas, written to
// FOLDER/show.orv.
//
// usage: soak_project [--quarters] FOLDER CLIP1 CLIP2 CLIP3 CLIP4
#include "commands/mediaaddcommands.h"
#include "commands/playlistcommands.h"
#include "commands/preplangroupcommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/floorregistrations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

// Gives the corners in the order top left, top right, bottom left, bottom right, so box(0, 0, 480,
// 270) is (0,0), (480,0), (0,270), (480,270). The arguments are edges, not a position and a size.
PointRect box(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Stands in for the event loop, which main never enters: whatever is queued for this thread runs
// only while a drain is going on. It lasts at least ms even when nothing is pending, and the short
// sleep in each round keeps it from spinning.
void drain(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Tests the condition before the first drain, so one that already holds returns at once. The time
// is looked at only after a failed test, so the wait can run over ms by about one drain round.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        drain(20);
    }
    return true;
}

// Returns 1 so that main can report and leave in one statement. The text goes to stderr because
// stdout carries the preplan ids.
int fail(const char* what)
{
    std::fprintf(stderr, "soak_project: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this must be set
    // first; with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's own name: its settings and data folders.
    QCoreApplication::setApplicationName(QStringLiteral("Ostrevane M7"));
    const bool quarters = argc > 1 && std::strcmp(argv[1], "--quarters") == 0;
    // Shifts the flag out, so that in both modes argv[1] is the folder and argv[2] to argv[5] are
    // the clips.
    if (quarters) {
        --argc;
        ++argv;
    }
    if (argc != 6)
        return fail("usage: soak_project [--quarters] FOLDER CLIP1 CLIP2 CLIP3 CLIP4");
    const QString folder = QString::fromLocal8Bit(argv[1]);

    InvokerHelper::instance()->enable();
    installLinkedFloors();
    VVideoPlayerLoader* loader = VVideoPlayerLoader::instance();
    if (!loader->mediaEngine())
        return fail("the engine did not start");
    // Both engines are installed before the first canvas, project or media item is created.
    VMediaEngine::install(loader->mediaEngine());
    VProgramEngine::install(loader->programEngine());
    VConfiger::instance()->setValue("AutoBackup", false);

    VCanvasManager* canvases = VCanvasManager::instance();
    // Only the output canvas shrinks for --quarters; the edit canvas below is 1920x1080 in both
    // modes.
    const int width = quarters ? 960 : 1920, height = quarters ? 540 : 1080;
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", width, height);
    canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 1920, 1080);
    canvases->setCurrentCanvas(output);

    VProjectManager* projects = VProjectManager::instance();
    const QString path = folder + (quarters ? "/show.orv" : "/soak.orv");
    if (!projects->createProjectCommand(path))
        return fail("the project was not created");

    VMediaManager* media = VMediaManager::instance();
    QList<VMediaItemBase*> clips;
    // The order of the arguments becomes the index in clips, which the placements and the play
    // list below rely on.
    for (int i = 2; i < 6; ++i) {
        const QString clip = QString::fromLocal8Bit(argv[i]);
        clips << media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), clip,
                                QFileInfo(clip).size(), false);
        if (!clips.last())
            return fail("a clip was refused by the library");
    }
    // Waiting for the pool runs no events here, so anything its workers queued for this thread is
    // delivered by the drain that follows.
    media->initPool()->waitForDone();
    drain(200);

    VProgramManager* programs = VProgramManager::instance();
    if (programs->outputCanvasPrograms().isEmpty())
        return fail("no output program");
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    output->setCurrentProgram(onAir);
    VProgramLayerItem* layer = onAir->layerAt(0);
    if (!layer)
        return fail("no layer");
    // Runs the Add command and hands back the item it made. A null result is still appended to
    // placed, which keeps the indices in step with the clips; the callers look for nulls
    // afterwards.
    auto place = [&](VMediaItemBase* item, const PointRect& where) {
        return VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(item, layer, where, 0))
            .cast<VProgramFileItemBase*>();
    };
    // Waits until every item reports its first open as handled, for at most waitFor's default of
    // 60000 ms. The items are dereferenced unchecked, so the null check on placed has to come
    // before this call.
    auto opened = [](const QList<VProgramFileItemBase*>& items) {
        return waitFor([&] {
            for (VProgramFileItemBase* item : items)
                if (!item->firstOpenHandled())
                    return false;
            return true;
        });
    };
    QList<VProgramFileItemBase*> placed;
    // Half the canvas each way. With --quarters that is 480 by 270, so the last clip gets
    // (480,270) to (960,540); otherwise the quarters are 960 by 540.
    const double w = width / 2.0, h = height / 2.0;
    placed << place(clips[0], box(0, 0, w, h)) << place(clips[1], box(w, 0, 2 * w, h))
           << place(clips[2], box(0, h, w, 2 * h)) << place(clips[3], box(w, h, 2 * w, 2 * h));
    // The --quarters show is complete at this point: it is saved, closed and drained before the
    // loader shuts down, and no ids are printed.
    if (quarters) {
        if (placed.contains(nullptr))
            return fail("a clip was not placed");
        if (!opened(placed))
            return fail("the clips did not open");
        if (!projects->saveProject())
            return fail("the project was not saved");
        projects->closeProjectCommand();
        drain(200);
        loader->shutdown();
        return 0;
    }

    VMediaItemBase* clock = CmdImpl::Media::runAddCommand(
        std::make_shared<CmdImpl::Media::AddNumClock>(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1)));
    if (!clock)
        return fail("no clock");
    st_PlayListParam record;
    record.name = "Soak list";
    // Two entries, the first and third clips, with equal play times.
    for (VMediaItemBase* clip : {clips[0], clips[2]}) {
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = clip;
        entry.playTime = 3000;
        record.entries << entry;
    }
    VMediaItemBase* playlist = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddPlaylist>(
                                                    VSafeObjectRegistry::createGuid(), record))
                                   .cast<VMediaItemBase*>();
    if (!playlist)
        return fail("no play list");

    // These become placed[4] and placed[5]; the moves below touch only indices 0 to 3, so the list
    // and the clock keep these places in all three preplans. The null check that follows covers
    // the four clips as well.
    placed << place(playlist, box(640, 360, 1280, 720)) << place(clock, box(760, 20, 1160, 120));
    if (placed.contains(nullptr))
        return fail("an item was not placed");
    if (!opened(placed))
        return fail("the items did not open");

    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(VSafeObjectRegistry::createGuid(), "Soak",
                                                                         media->getMediaGroup(8), true));
    QStringList ids;
    // Makes a preplan from the program on air as it is arranged at that moment, so each call has
    // to follow the move it is meant to capture. The id is chosen here and kept only if the
    // command returned an item.
    auto preplan = [&](const QString& name) {
        const QString id = VSafeObjectRegistry::createGuid();
        VMediaItemBase* made =
            VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPreplan>(name, id, 0, true, onAir))
                .cast<VMediaItemBase*>();
        if (made)
            ids << id;
        return made != nullptr;
    };
    // One: the quadrants; two: the clips turned round the canvas; three: two
    // large clips, the list and the clock.
    if (!preplan("Quadrants"))
        return fail("no first preplan");
    // Puts all the changes into one command, addressing the items by guid. The drain lets queued
    // work run before the next preplan is made.
    auto move = [&](const QList<std::pair<int, PointRect>>& moves) {
        QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry> entries;
        for (const auto& [index, where] : moves)
            entries << CmdImpl::ProgramFile::ChangeRenderRect::Entry{placed[index]->guid(), where, 0};
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(entries));
        drain(200);
    };
    // One quarter clockwise: clip 0 goes from top left to top right, clip 1 to bottom right, clip
    // 2 from bottom left to top left and clip 3 to bottom left.
    move({{0, box(960, 0, 1920, 540)}, {1, box(960, 540, 1920, 1080)}, {2, box(0, 0, 960, 540)},
          {3, box(0, 540, 960, 1080)}});
    if (!preplan("Turned"))
        return fail("no second preplan");
    // Clips 2 and 3 stay where the turn left them. The two large boxes overlap in (640,360) to
    // (1280,720), which is exactly the box of the play list.
    move({{0, box(0, 0, 1280, 720)}, {1, box(640, 360, 1920, 1080)}});
    if (!preplan("Large"))
        return fail("no third preplan");

    if (!projects->saveProject())
        return fail("the project was not saved");
    projects->closeProjectCommand();
    drain(200);
    // The ids are printed only once the project has been saved, and flushed before the engine is
    // shut down.
    for (const QString& id : ids)
        std::printf("%s\n", qPrintable(id));
    std::fflush(stdout);
    loader->shutdown();
    return 0;
}
