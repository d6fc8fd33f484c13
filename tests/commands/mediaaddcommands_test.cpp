// Streams and pictures added, organised and optimised through the commands,
// on this host and replayed by a peer, which ends with an equal library.

#include "commandfixture.h"
#include "peerops_media.h"
#include "librarytree.h"
#include "twohost.h"

#include "commands/mediaaddcommands.h"
#include "commands/mediacommands.h"
#include "commands/medialibrarycommands.h"
#include "commands/mediasettingcommands.h"
#include "commands/weathercommands.h"
#include "commands/pictureoptimizecommands.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "media/httpmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/mediamanager.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

using namespace CmdImpl;

namespace {

// Polls done while running this thread's event loop, since results that reach the objects by
// posted events arrive only when the loop is turned. The condition is tested before the clock, so
// one that already holds returns true at once and a true condition is never reported as a timeout.
// With the default, a condition that stays false gives up after about 60 seconds.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        // At most 20 ms of pending events are handled per turn. The call does not wait when the
        // queue is empty, so the 5 ms sleep after it keeps the loop from spinning and leaves time
        // to the worker threads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The lines the peer's "media.items" gives, for this host.
QStringList localItems()
{
    return MediaItemLines::lines();
}

class MediaAddCommands : public CommandTest
{
protected:
    // The base fixture goes first, then the effect catalogue, so that it exists when the default
    // groups are made. Picture optimising is switched off so that a case that wants it has to turn
    // it on itself.
    void SetUp() override
    {
        CommandTest::SetUp();
        initEffectCatalogue();
        manager()->createDefaultGroups();
        VConfiger::instance()->setValue("ImageOptimize", false);
    }
    void TearDown() override
    {
        // Worker tasks are waited for before the posted events are delivered, so that what the
        // tasks posted is handled while the items still exist. The manager's own pool is then
        // drained on both sides of clear(): before it, so no task is still running on an item
        // being dropped, and after it, so nothing is left to run into the next case.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        // The setting lives in the process-wide configuration, and the two-host case turns it on
        // through a command, so it is put back here for whichever case follows.
        VConfiger::instance()->setValue("ImageOptimize", false);
        CommandTest::TearDown();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    static VMediaGroup* media() { return VMediaManager::instance()->getMediaGroup(1); }
    // Adds the stream the way the program does, through the command manager, so with a link up it
    // is also forwarded. Gives the new item, or null when the command refused.
    static VMediaItemBase* addStream(const QString& guid, VMediaGroup* group, const QString& address)
    {
        // The type is compared before the cast because a refused command need not hand back an
        // item pointer. Both a result of another type and a null pointer reach the caller as null.
        const Any result = VCMD::runCommand(std::make_shared<Media::AddNetLiveStream>(guid, group, address));
        return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
    }
};

class MediaAddTwoHosts : public MediaAddCommands
{
protected:
    // The local groups are made before the link is up, so they do not travel; the peer is asked to
    // make its own and to take the same optimise setting. Both hosts must start equal, or the
    // comparisons of whole libraries would fail for reasons that have nothing to do with the
    // commands.
    void SetUp() override
    {
        MediaAddCommands::SetUp();
        ASSERT_TRUE(link.start()) << link.error().toStdString();
        link.call("media.defaultGroups");
        link.call("settings.set", {{"values", QVariantMap{{"ImageOptimize", false}}}});
    }
    void TearDown() override
    {
        // The link goes down before the base fixture empties the library, so the clean-up happens
        // with no peer attached.
        link.stop();
        MediaAddCommands::TearDown();
    }
    // The peer's answer once it equals expected (commands arrive while the
    // peer is busy); its last answer when it never does.
    QVariant peerAnswer(const QString& op, const QString& key, const QVariant& expected)
    {
        QVariant answer;
        QElapsedTimer waited;
        waited.start();
        // The peer is asked at least once, and is told to settle before each reading so that its
        // own background work is finished. The time limit is looked at only after an answer has
        // been compared, so a slow last call can still succeed.
        do {
            link.call("media.settle");
            answer = link.call(op).value(key);
            if (answer == expected)
                break;
            QThread::msleep(20);
        } while (waited.elapsed() < 60000);
        // Handing back the answer rather than a bool lets the caller's EXPECT_EQ print how the
        // peer's library differs.
        return answer;
    }
    TwoHostLink link;
};

}  // namespace

TEST_F(MediaAddCommands, AStreamIsAddedOnlyWithAGoodAddressAndAFreeId)
{
    struct Case
    {
        QString guid;
        QString address;
        bool added;
    } cases[] = {
        {"{5a000000-0000-4000-8000-000000000001}", "rtsp://10.0.0.5:554/stream1", true},
        {"{5a000000-0000-4000-8000-000000000002}", "srt://10.0.0.9:9000", true},
        {"{5a000000-0000-4000-8000-000000000003}", "file:///etc/passwd", false},
        {"{5a000000-0000-4000-8000-000000000004}", "ftp://files.example/a.mp4", false},
        {"{5a000000-0000-4000-8000-000000000001}", "http://cam.example/other", false},  // id in use
    };
    // The rows share one library and depend on their order: the last one repeats the id of the
    // first, which is in use only because the first row was added. Its refusal is therefore about
    // the id.
    for (const Case& c : cases) {
        VMediaItemBase* item = addStream(c.guid, media(), c.address);
        EXPECT_EQ(item != nullptr, c.added) << c.address.toStdString();
        if (item) {
            EXPECT_EQ(item->type(), MediaType::NetworkStream);
            EXPECT_EQ(item->path(), c.address);
            EXPECT_EQ(item->group(), media());
        }
    }
    // The refused duplicate must also leave the stream that owns the id as it was, with its first
    // address.
    EXPECT_EQ(manager()->getMediaItem("{5a000000-0000-4000-8000-000000000001}")->path(), "rtsp://10.0.0.5:554/stream1");

    // A peer's pack with a hostile address is refused before it is built.
    VDataPack pack;
    // Packed in the order of the command's arguments: id, group guid, address. The concat: form is
    // the one FFmpeg reads as a list of files to join, so it would open local files.
    VDataPack::packArgs(pack, QString("{5a000000-0000-4000-8000-000000000009}"), media()->guid(),
                        QString("concat:/etc/passwd|/etc/shadow"));
    // The refusal shows as a null command, so there is nothing that could be run.
    EXPECT_EQ(CmdImpl::createChecked<Media::AddNetLiveStream>(pack), nullptr);
}

TEST_F(MediaAddCommands, GeneratedKindsAreMadeByTheirRegisteredAdders)
{
    // The kinds' own adders are put back whatever the case does.
    const Media::KindAdder timers = Media::kindAdder(Media::AddTimer::Type);
    const Media::KindAdder clocks = Media::kindAdder(Media::AddNumClock::Type);
    // The adder registered below holds a reference to the local list made. The guard runs however
    // the case is left, so the registry, which outlives the case, does not keep a function
    // pointing at a dead list.
    const auto restore = qScopeGuard([&] {
        Media::registerKindAdder(Media::AddTimer::Type, timers);
        Media::registerKindAdder(Media::AddNumClock::Type, clocks);
    });
    QStringList made;
    Media::registerKindAdder(Media::AddTimer::Type,
                             [&made](const QString& id, VMediaGroup* group, const VDataPack& arguments) {
                                 // The pack is indexed like the constructor's arguments: 0 is the
                                 // id, 1 the group and 2 the timer's flag. As a bool the flag
                                 // prints as 1 or 0, which gives the two endings expected below.
                                 made << QString("%1 %2 %3").arg(id, group->name()).arg(arguments.arg(2).toBool());
                                 return static_cast<VMediaItemBase*>(nullptr);
                             });
    VCMD::runCommand(std::make_shared<Media::AddTimer>("{6a000000-0000-4000-8000-000000000001}", media(), true));
    VCMD::runCommand(std::make_shared<Media::AddTimer>("{6a000000-0000-4000-8000-000000000002}", media(), false));
    // A kind this program does not make: nothing made, nothing breaks.
    Media::registerKindAdder(Media::AddNumClock::Type, nullptr);
    // The result is kept because a kind with no adder must still answer with an item pointer,
    // though a null one; the cast further down relies on that type.
    const Any none = VCMD::runCommand(std::make_shared<Media::AddNumClock>("{6a000000-0000-4000-8000-000000000003}", media()));
    EXPECT_EQ(made, (QStringList{"{6a000000-0000-4000-8000-000000000001} " + media()->name() + " 1",
                                 "{6a000000-0000-4000-8000-000000000002} " + media()->name() + " 0"}));
    EXPECT_EQ(none.cast<VMediaItemBase*>(), nullptr);
}

TEST_F(MediaAddTwoHosts, PeerEndsWithAnEqualLibrary)
{
    QTemporaryDir dir;
    const QString picturePath = dir.path() + "/poster.png";
    // The picture is twice as wide as high, so fitting it into 1280x720 is limited by the width:
    // 2400 / 1280 = 1.875, and 1200 / 1.875 = 640, which is below 720. That is where the 1280x640
    // checked below comes from.
    QImage poster(2400, 1200, QImage::Format_RGB32);
    poster.fill(qRgb(200, 30, 30));
    ASSERT_TRUE(poster.save(picturePath));

    VMediaGroup* shows = VCMD::runCommand(std::make_shared<Media::AddGroup>("Shows", "{7a000000-0000-4000-8000-0000000000a0}", 1,
                                                                            media(), -1))
                             .cast<VMediaGroup*>();
    ASSERT_NE(shows, nullptr);
    const QString pictureId = "{7a000000-0000-4000-8000-000000000001}";
    const QString streamId = "{7a000000-0000-4000-8000-000000000002}";
    VCMD::runCommand(std::make_shared<Media::AddFile>(shows->guid(), picturePath, pictureId));
    ASSERT_NE(addStream(streamId, shows, "rtsp://10.0.0.5:554/stream1"), nullptr);
    VCMD::runCommand(std::make_shared<Media::Rename>(streamId, "Stage camera"));
    VCMD::runCommand(std::make_shared<Media::SetImageAutoOptimize>(true, 1280, 720));
    VCMD::runCommand(std::make_shared<Media::OptimizeOneImage>(pictureId, true, 1280, 720, false));
    auto* picture = dynamic_cast<VImageMediaItem*>(manager()->getMediaItem(pictureId));
    ASSERT_NE(picture, nullptr);
    // Optimising goes on after the command has returned, so the case waits for the picture's own
    // flag. It must hold before the sizes are read, hence the ASSERT.
    ASSERT_TRUE(waitFor([&] { return picture->isPictureOptimized(); }));
    EXPECT_EQ(picture->info().width, 1280);
    EXPECT_EQ(picture->info().height, 640);
    // Remaining pool work and its events are finished before the library is written out below;
    // otherwise the local text could change after it was taken and the peer would be held to a
    // stale one.
    manager()->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();

    // A peer's hostile stream never reaches its library.
    VDataPack hostile;
    VDataPack::packArgs(hostile, QString("{7a000000-0000-4000-8000-000000000003}"), shows->guid(),
                        QString("file:///etc/shadow"));
    // Sent as a raw message instead of being run as a command, so nothing on this side stops it
    // first. A stream with this id on one host alone would make the comparisons below fail.
    link.sendPeerMessage(Media::AddNetLiveStream::Type, hostile.toBase64());

    const QStringList items = localItems();
    // The lines are joined because this looks for part of a line, while contains() on the list, as
    // in the next check, needs a whole line to match.
    EXPECT_TRUE(items.join('\n').contains(streamId + " 128 Stage camera rtsp://10.0.0.5:554/stream1"));
    EXPECT_TRUE(items.contains("ImageOptimize=1"));
    // The same snapshot serves as the state to wait for and as the expected value, so the check
    // cannot pass on a state that was merely passed through locally.
    EXPECT_EQ(peerAnswer("media.items", "items", items).toStringList(), items);
    EXPECT_EQ(peerAnswer("media.tree", "tree", LibraryTree::dump()).toString(), LibraryTree::dump());

    // Back to the full-size picture on both hosts.
    VCMD::runCommand(std::make_shared<Media::CancelImageOptimize>());
    EXPECT_TRUE(waitFor([&] { return !picture->isPictureOptimized(); }));
    EXPECT_EQ(picture->info().width, 2400);
    // A new snapshot is needed, since the one taken above describes the optimised picture.
    const QStringList restored = localItems();
    EXPECT_EQ(peerAnswer("media.items", "items", restored).toStringList(), restored);
    // The last seven types, in the order the commands ran: group, file, stream, rename, automatic
    // optimising, optimising one picture, cancelling. The raw message went out between 246 and 247
    // and does not appear among them.
    EXPECT_EQ(link.forwardedTypes().mid(link.forwardedTypes().size() - 7),
              (QList<int>{201, 212, 209, 244, 248, 246, 247}));
}

TEST_F(MediaAddCommands, SettingsCommandsHandTheirSettingsToTheKind)
{
    VMediaItemBase* item = addStream("{8a000000-0000-4000-8000-000000000001}", media(), "rtsp://10.0.0.5/cam");
    ASSERT_NE(item, nullptr);
    QStringList applied;
    Media::registerSettingsApplier(Media::WeatherSetting::Type,
                                   [&applied](VMediaItemBase* target, const VDataPack& arguments, bool local) {
                                       VDataPack settings;
                                       // Argument 0 of the pack is the item and argument 1 the
                                       // settings, themselves a pack nested in the first.
                                       VDataPack::unpackArg<1>(arguments, settings);
                                       applied << QString("%1 %2 %3").arg(target->guid(),
                                                                          settings.attribute("length").toString())
                                                      .arg(local);
                                   });
    // Two different lengths show that each run hands over its own settings and not those of the
    // run before.
    for (int length : {11, 12}) {
        VDataPack settings;
        settings.setName("settings");
        settings.setAttribute("length", length);
        const auto command = std::make_shared<Media::WeatherSetting>(item, settings);
        // Rebuilt from its pack, as a peer rebuilds it.
        const VCMD::CommandPtr rebuilt = CmdImpl::createChecked<Media::WeatherSetting>(command->arguments().clone());
        ASSERT_TRUE(rebuilt);
        // The rebuilt command is run on this host by runCommand, so the applier is told it is
        // local: the trailing 1 in the expected lines, even though the command came out of a pack.
        VCMD::runCommand(rebuilt);
    }
    // A kind without settings of its own: nothing applied, nothing breaks.
    Media::registerSettingsApplier(Media::WeatherSetting::Type, nullptr);
    VCMD::runCommand(std::make_shared<Media::WeatherSetting>(item, VDataPack()));
    // Still two entries after three runs, so the run without an applier added none.
    EXPECT_EQ(applied, (QStringList{item->guid() + " 11 1", item->guid() + " 12 1"}));
}
