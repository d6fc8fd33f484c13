// A play list of three generated clips made through its command, placed on a
// layer and played on the real engine: the read-back canvas shows each clip's
// colour in list order with a cross-fade between them. Saved with the library
// and loaded again, the list comes back with its entries and plays again; a
// clone of its file item follows it onto new engine media.

#include "commands/playlistcommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfilereplace.h"
#include "core/invoker.h"
#include "effects/effectcatalogue.h"
#include "media/mediaengine.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/playlistengine.h"
#include "media/playlistlibrary.h"
#include "media/playlistmediaitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enginetest;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;

// The clip colour at a point: 1 red, 2 green, 3 blue, -1 a mixture of red and
// green (the first cross-fade), 0 anything else.
int colourAt(const QImage& picture, QPoint at)
{
    if (picture.isNull())
        return 0;
    const QRgb p = picture.pixel(at);
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 200 && g < 60 && b < 60)
        return 1;
    if (g > 200 && r < 60 && b < 60)
        return 2;
    if (b > 200 && r < 60 && g < 60)
        return 3;
    if (r > 50 && g > 50 && b < 60)
        return -1;
    return 0;
}

// What the canvas showed, read until blue shows or the wait ends: the clip
// colours in order and the number of pictures mixing the first two.
struct Watched
{
    QList<int> colours;
    int blended = 0;
};

Watched watchPlayList(ShownCanvas& shown, int ms = 90000)
{
    Watched w;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        const int c = colourAt(shown.read(), QPoint(kWidth / 2, kHeight / 2));
        if (c > 0 && (w.colours.isEmpty() || w.colours.last() != c))
            w.colours << c;
        if (c == -1 && w.colours == QList<int>{1})
            ++w.blended;
        if (c == 3)
            break;
        drain();
        QThread::msleep(5);
    }
    return w;
}

QString makeClip(const QTemporaryDir& dir, const char* name, const char* colour)
{
    const QString path = dir.path() + "/" + name + ".mp4";
    const QString source = QStringLiteral("color=c=%1:size=%2x%3:rate=25:duration=6").arg(colour).arg(kWidth).arg(kHeight);
    return ffmpeg({"-f", "lavfi", "-i", source, "-pix_fmt", "yuv420p", path}) ? path : QString();
}

VProgramFileItemBase* place(VMediaItemBase* playlist, VProgramItem* program)
{
    auto add = std::make_shared<CmdImpl::ProgramFile::Add>(playlist, program->layerAt(0),
                                                           axisRect(0, 0, kWidth, kHeight), 0);
    return VCMD::runCommand(add).cast<VProgramFileItemBase*>();
}

bool ready(const QList<VMediaItemBase*>& items)
{
    return waitFor([&] {
        for (VMediaItemBase* item : items)
            if (!VMediaManager::isAlive(item) || item->initState() != InitReady)
                return false;
        return true;
    });
}

}  // namespace

TEST(PlayListEngine, ThreeClipsPlayInOrderWithCrossFadesAndAgainAfterSaveAndLoad)
{
    initEffectCatalogue();
    PlayListLibrary::installServices();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    QStringList paths;
    paths << makeClip(dir, "red", "0xff0000") << makeClip(dir, "green", "0x00ff00") << makeClip(dir, "blue", "0x0000ff");
    ASSERT_FALSE(paths.contains(QString()));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
    ASSERT_NE(output->renderTarget(), nullptr);
    QList<VMediaItemBase*> clips;
    for (const QString& path : paths)
        clips << addLibraryFile(path);
    ASSERT_FALSE(clips.contains(nullptr));
    ASSERT_TRUE(ready(clips));

    st_PlayListParam record;
    record.name = "Colours";
    for (VMediaItemBase* clip : clips) {
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = clip;
        entry.playTime = 2400;  // plays 2 s
        record.entries << entry;
    }
    const QString id = VSafeObjectRegistry::createGuid();
    auto add = std::make_shared<CmdImpl::Media::AddPlaylist>(id, record);
    auto* playlist = dynamic_cast<VPlayListMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->guid(), id);
    EXPECT_EQ(playlist->group(), VMediaManager::instance()->getMediaGroup(2)) << "in the play-list group";
    EXPECT_EQ(playlist->entryCount(), 3);
    EXPECT_EQ(playlist->totalPlayTime(), 6000);

    VProgramItem* program = onAirProgram();
    ASSERT_NE(program, nullptr);
    VProgramFileItemBase* item = place(playlist, program);
    ASSERT_NE(item, nullptr);
    VPlayListEngine* lists = VPlayListEngine::current();
    ASSERT_NE(lists, nullptr);
    EXPECT_TRUE(lists->isPlayList(item->engineMedia()));
    program->play(api->alignedTime(1));

    {
        ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
        ASSERT_TRUE(shown.isValid());
        const Watched w = watchPlayList(shown);
        EXPECT_EQ(w.colours, (QList<int>{1, 2, 3})) << "each clip in list order";
        EXPECT_GT(w.blended, 0) << "the first clip fades into the second";
        shown.saveLast("playlist_engine_last_entry.png");
        EXPECT_EQ(playlist->currentEntry(item->engineMedia()), 2);

        // A clone of the file item follows it onto new engine media: a new
        // engine play list, shown in both places.
        VProgramFileItemBase* clone =
            item->clone(VSafeObjectRegistry::createGuid(), axisRect(0, 0, kWidth / 2, kHeight), nullptr, -1);
        ASSERT_NE(clone, nullptr);
        VEngineObject* before = item->engineMedia();
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ReplaceNewCore>(item->guid()));
        EXPECT_NE(item->engineMedia(), before);
        EXPECT_TRUE(lists->isPlayList(item->engineMedia()));
        EXPECT_EQ(clone->engineMedia(), item->engineMedia());
        EXPECT_EQ(clone->renderRect()->engineObject(), item->engineMedia());
        shown.close();
    }

    // Saved with the library and loaded into an emptied one.
    VDataPack library;
    library.setName("Medialibs");
    VMediaManager::instance()->saveMedialibs(library);
    QStringList clipIds;
    for (VMediaItemBase* clip : clips)
        clipIds << clip->guid();
    ASSERT_TRUE(clearCase());
    VMediaManager::instance()->createDefaultGroups();
    ASSERT_TRUE(VMediaManager::instance()->loadMedialibs(library, false, nullptr));
    auto* loaded = VSafeObjectRegistry::instance().findAs<VPlayListMediaItem>(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "Colours");
    EXPECT_EQ(loaded->totalPlayTime(), 6000);
    QStringList entryIds;
    QList<VMediaItemBase*> reloaded;
    for (const VPlayListMediaItem::EntryPtr& entry : loaded->entries()) {
        entryIds << (entry->media ? entry->media->guid() : QString());
        reloaded << entry->media;
    }
    EXPECT_EQ(entryIds, clipIds) << "the entries find the reloaded clips";
    ASSERT_TRUE(ready(reloaded));

    VProgramItem* again = onAirProgram();
    ASSERT_NE(again, nullptr);
    VProgramFileItemBase* replayed = place(loaded, again);
    ASSERT_NE(replayed, nullptr);
    again->play(api->alignedTime(1));
    {
        ShownCanvas shown(api, output->renderTarget(), kWidth, kHeight);
        ASSERT_TRUE(shown.isValid());
        const Watched w = watchPlayList(shown);
        EXPECT_EQ(w.colours, (QList<int>{1, 2, 3})) << "the loaded list plays as the saved one did";
        shown.close();
    }
    EXPECT_TRUE(clearCase());
}
