// The play-list commands between two hosts: a play list made on host A from
// three generated clips, and placed on a layer, is made and placed on host B
// under the same ids with the same entries and the thumbnail A built; a peer's
// pack that would make a second object under a live id makes nothing. New
// settings for a list (play times of a day and more kept) reach host B the
// same way; settings for an id that names no list change nothing.

#include "commandfixture.h"
#include "librarytree.h"
#include "modeldump.h"
#include "twohost.h"

#include "commands/mediacommands.h"
#include "commands/playlistcommands.h"
#include "commands/programfileplacement.h"
#include "core/registrations/mediatables.h"
#include "effects/effectcatalogue.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"
#include "model/projectmanager.h"
#include "tests/core/busrecorder.h"
#include "tests/media/fakeplaylistengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace CmdImpl;

namespace {

class PlayListTwoHosts : public CommandTest
{
protected:
    void SetUp() override
    {
        initEffectCatalogue();
        CommandTest::SetUp();
        manager()->createDefaultGroups();
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        m_link.call("media.defaultGroups");
        ASSERT_TRUE(m_link.call("media.playListEngine").value("ok").toBool());
        for (const auto& [guid, name] : {std::pair{kOutputGuid, "OutputCanvas"}, std::pair{kEditGuid, "EditCanvas"}})
            m_link.call("canvas.create", {{"guid", guid}, {"name", name}, {"current", name == QString("OutputCanvas")}});
    }
    void TearDown() override
    {
        m_link.stop();
        VProgramManager::instance()->clearAll();
        settle();
        manager()->clear();
        settle();
        VProjectManager::instance()->thumbnailMap().clear();
        CommandTest::TearDown();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            manager()->initPool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Host B's model as text once it equals host A's (forwarded commands
    // arrive while B is busy); its last answer when it never does.
    QString peerDumpMatching(const QString& expected)
    {
        QString dump;
        QElapsedTimer waited;
        waited.start();
        do {
            m_link.call("media.settle");
            dump = m_link.call("model.dump", {{"settings", QStringList{}}}).value("dump").toString();
        } while (dump != expected && waited.elapsed() < 60000);
        return dump;
    }
    QString makeClip(const char* name, const char* colour)
    {
        const QString path = m_dir.path() + "/" + name + ".mp4";
        const int code = QProcess::execute(
            "ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("color=c=%1:size=64x36:rate=10:duration=3").arg(colour), path});
        return code == 0 ? path : QString();
    }

    // Three generated clips added on both hosts and read there; their ids.
    QStringList addReadyClips()
    {
        const QStringList ids = {"{res-red}", "{res-green}", "{res-blue}"};
        const QStringList paths = {makeClip("red", "red"), makeClip("green", "lime"), makeClip("blue", "blue")};
        if (paths.contains(QString()))
            return {};
        for (int i = 0; i < paths.size(); ++i)
            VCMD::runCommand(std::make_shared<Media::AddFile>(kMaterialGroupGuid, paths.at(i), ids.at(i)));
        settle();
        // The stand-in engine never reports the clips open.
        m_link.call("media.settle", {}, 120000);
        if (m_link.call("media.ready", {{"ids", ids}}).value("ready").toInt() != ids.size())
            return {};
        for (const QString& id : ids)
            if (VMediaItemBase* clip = manager()->getMediaItem(id))
                clip->setInitState(InitReady);
        return ids;
    }
    static st_PlayListParam recordOf(const QString& name, const QStringList& ids, const QList<qint64>& times)
    {
        st_PlayListParam record;
        record.name = name;
        for (int i = 0; i < ids.size(); ++i) {
            st_PlayListParam::_PlayItemInfo entry;
            entry.media = manager()->getMediaItem(ids.at(i));
            entry.playTime = times.at(i);
            record.entries << entry;
        }
        return record;
    }

    PlayListFakeEngine m_engine;
    QTemporaryDir m_dir;
    TwoHostLink m_link;
};

}  // namespace

TEST_F(PlayListTwoHosts, APlayListAndItsPlacementReplayUnderTheIssuersIds)
{
    const QStringList ids = addReadyClips();
    ASSERT_EQ(ids.size(), 3);

    st_PlayListParam record;
    record.name = "Colours";
    record.useSamePlayTime = true;
    const qint64 times[] = {2500, 3999, 60000};
    for (int i = 0; i < ids.size(); ++i) {
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = manager()->getMediaItem(ids.at(i));
        ASSERT_TRUE(entry.media) << ids.at(i).toStdString();
        entry.playTime = times[i];
        record.entries << entry;
    }
    const QString id = QStringLiteral("{res-playlist}");
    auto add = std::make_shared<Media::AddPlaylist>(id, record);
    auto* playlist = dynamic_cast<VPlayListMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->totalPlayTime(), 2000 + 3000 + 60000);
    EXPECT_TRUE(playlist->useSamePlayTime());
    const QImage thumbnail = VProjectManager::instance()->thumbnailMap().value(id);

    // Placed on a layer of a program both hosts hold.
    const QString programGuid = QStringLiteral("{prog-air}");
    const QString layerGuid = QStringLiteral("{layer-air}");
    VProgramItem* program = VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(programGuid, 1, "On air", {layerGuid}), true);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(m_link.call("program.createManaged",
                            {{"guid", programGuid}, {"useFlag", 1}, {"name", "On air"}, {"layers", QStringList{layerGuid}}},
                            120000)
                    .value("ok")
                    .toBool());
    auto place = std::make_shared<ProgramFile::Add>(playlist, program->layerAt(0), PointRect::fromRectF({0, 0, 640, 360}), 0);
    VProgramFileItemBase* item = VCMD::runCommand(place).cast<VProgramFileItemBase*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->media(), playlist);
    EXPECT_TRUE(m_engine.isPlayList(item->engineMedia()));
    settle();

    const QString dump = modelDump({});
    EXPECT_TRUE(dump.contains(id)) << "the play list is in the library";
    const QString peer = peerDumpMatching(dump);
    EXPECT_EQ(peer, dump);
    if (peer != dump) {
        // Both models beside the test program, for a person to compare.
        for (const auto& [name, text] : {std::pair{"playlist_host_a.xml", dump}, std::pair{"playlist_host_b.xml", peer}}) {
            QFile out(QCoreApplication::applicationDirPath() + "/" + name);
            if (out.open(QIODevice::WriteOnly))
                out.write(text.toUtf8());
        }
    }
    EXPECT_TRUE(m_link.forwardedTypes().contains(Media::AddPlaylist::Type));

    // The peer keeps the thumbnail the issuer built.
    const QVariantMap peerThumbnails = m_link.call("project.state").value("thumbnails").toMap();
    ASSERT_TRUE(peerThumbnails.contains(id));
    EXPECT_EQ(peerThumbnails.value(id).toString(),
              QStringLiteral("%1x%2 #%3")
                  .arg(thumbnail.width())
                  .arg(thumbnail.height())
                  .arg(thumbnail.isNull() ? 0u : thumbnail.pixel(0, 0), 8, 16));

    // A peer's pack naming a live object as the new list's id makes nothing.
    auto hostile = std::make_shared<Media::AddPlaylist>(ids.first(), record);
    m_link.sendPeerMessage(Media::AddPlaylist::Type, hostile->arguments().toBase64());
    EXPECT_EQ(peerDumpMatching(dump), dump);
}

TEST_F(PlayListTwoHosts, NewSettingsReachBothHostsWithPlayTimesOfADayAndMore)
{
    const QStringList ids = addReadyClips();
    ASSERT_EQ(ids.size(), 3);
    const QString id = QStringLiteral("{res-playlist}");
    auto add = std::make_shared<Media::AddPlaylist>(id, recordOf("Colours", ids, {2000, 3000, 4000}));
    auto* playlist = dynamic_cast<VPlayListMediaItem*>(VCMD::runCommand(add).cast<VMediaItemBase*>());
    ASSERT_NE(playlist, nullptr);
    settle();
    ASSERT_EQ(peerDumpMatching(modelDump({})), modelDump({}));

    // Reordered, one entry out, the first playing a day and an hour.
    const qint64 longPlay = 25LL * 3600000;
    st_PlayListParam record = recordOf("Night", {ids.at(2), ids.at(0)}, {longPlay, 7000});
    record.matchingSystemTime = true;
    auto change = std::make_shared<Media::PlaylistSetting>(id, record);
    BusRecorder bus({MsgId::MediaItemChanged});
    VCMD::runCommand(change);
    settle();
    bus.drain();
    EXPECT_EQ(playlist->name(), "Night");
    EXPECT_EQ(bus.ids(), QList<int>{MsgId::MediaItemChanged}) << "the new name is announced to the library";
    EXPECT_TRUE(playlist->matchingSystemTime());
    EXPECT_FALSE(playlist->useSamePlayTime());
    ASSERT_EQ(playlist->entryCount(), 2);
    EXPECT_EQ(playlist->entries().at(0)->media, manager()->getMediaItem(ids.at(2)));
    EXPECT_EQ(playlist->entries().at(0)->playTime, longPlay);
    EXPECT_EQ(playlist->totalPlayTime(), longPlay + 7000);
    const QImage thumbnail = VProjectManager::instance()->thumbnailMap().value(id);
    EXPECT_FALSE(thumbnail.isNull());
    EXPECT_EQ(playlist->thumbnail().toImage(), thumbnail);

    const QString dump = modelDump({});
    EXPECT_TRUE(dump.contains("Night"));
    EXPECT_EQ(peerDumpMatching(dump), dump);
    EXPECT_TRUE(m_link.forwardedTypes().contains(Media::PlaylistSetting::Type));
    const QVariantMap peerThumbnails = m_link.call("project.state").value("thumbnails").toMap();
    EXPECT_EQ(peerThumbnails.value(id).toString(),
              QStringLiteral("%1x%2 #%3").arg(thumbnail.width()).arg(thumbnail.height()).arg(thumbnail.pixel(0, 0), 8, 16));

    // An id that names no play list (a clip's, or none at all) changes nothing, here or there.
    for (const QString& other : {ids.first(), QStringLiteral("{res-unknown}")})
        VCMD::runCommand(std::make_shared<Media::PlaylistSetting>(other, recordOf("Other", ids, {1000, 1000, 1000})));
    settle();
    EXPECT_EQ(modelDump({}), dump);
    EXPECT_EQ(peerDumpMatching(dump), dump);
    EXPECT_FALSE(VProjectManager::instance()->thumbnailMap().contains(QStringLiteral("{res-unknown}")));
}
