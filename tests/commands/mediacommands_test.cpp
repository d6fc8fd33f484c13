// Media library commands: adding groups and files under the issuer's ids,
// their wire form, and the library loader running them.

#include "commandfixture.h"

#include "commands/mediacommands.h"
#include "core/packargs.h"
#include "core/registrations/mediatables.h"
#include "media/mediamanager.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace CmdImpl;

namespace {

// The services that the library and its items call are process-wide, and a case here installs
// others. The fixture keeps copies of both sets and puts them back, so the order of the cases does
// not matter.
class MediaCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        m_savedLibraryServices = VMediaManager::libraryServices();
        m_savedItemServices = mediaItemServices();
        manager()->createDefaultGroups();
    }
    void TearDown() override
    {
        // Services are restored first; the pool is then drained before clear() and once more after
        // it, so no loading task outlives the items it works on.
        VMediaManager::setLibraryServices(m_savedLibraryServices);
        setMediaItemServices(m_savedItemServices);
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    VMediaLibraryServices m_savedLibraryServices;
    VMediaItemServices m_savedItemServices;
    // A short clip made by ffmpeg.
    static QString makeClip(const QTemporaryDir& dir)
    {
        const QString path = dir.path() + "/clip.mp4";
        // The lavfi test source needs no input file: half a second at 10 frames per second gives
        // about five frames of 64x36. -y stops ffmpeg from asking before it overwrites.
        const int code = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                      "testsrc=size=64x36:rate=10:duration=0.5", path});
        // QProcess::execute gives a negative code when the program cannot be started or crashes,
        // so a missing ffmpeg ends up as an empty path too, and the callers assert on that.
        return code == 0 ? path : QString();
    }
};

}  // namespace

TEST_F(MediaCommands, GroupsAndFilesAreAddedUnderTheIssuersIds)
{
    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    VMediaGroup* media = manager()->getMediaGroup(1);

    // The last two arguments are the unfolded and visible flags. They are given different values
    // so that swapping them, here or in the command, would fail the checks below.
    auto addGroup = std::make_shared<Media::AddGroup>("Stage", "{grp-stage}", 1, media, 0, true, false);
    auto* group = VCMD::runCommand(addGroup).cast<VMediaGroup*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->guid(), "{grp-stage}");
    EXPECT_EQ(group->parentGroup(), media);
    EXPECT_TRUE(group->isUnfold());
    EXPECT_FALSE(group->isVisible());

    // The file names its group by guid, not by pointer, so the group has to have been added by the
    // time the command runs.
    auto addFile = std::make_shared<Media::AddFile>("{grp-stage}", clip, "{res-clip}");
    auto* item = VCMD::runCommand(addFile).cast<VMediaItemBase*>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->group(), group);
    EXPECT_EQ(manager()->getMediaItem("{res-clip}"), item);
    EXPECT_EQ(item->info().size, QFileInfo(clip).size()) << "the size is taken when the command is built";

    // A group that does not exist: nothing is added.
    auto lost = std::make_shared<Media::AddFile>("{no-such-group}", clip, "{res-lost}");
    VCMD::runCommand(lost);
    EXPECT_EQ(manager()->getMediaItem("{res-lost}"), nullptr);

    // Each command comes back from its wire form with the same arguments.
    const QList<VCMD::CommandPtr> typed{addGroup, addFile, std::make_shared<Media::SetAlwaysOpen>(item->guid(), true)};
    for (const VCMD::CommandPtr& command : typed) {
        SCOPED_TRACE(command->typeId());
        const auto creator = VCMD::VCommandManager::instance()->commandFactories.value(command->typeId());
        ASSERT_TRUE(creator);
        // Takes the whole way a received command takes: arguments to base64 text, back to a pack,
        // then through the creator registered for the type. The rebuilt commands are compared and
        // not run, so the ids already in the library do not get in the way.
        const VCMD::CommandPtr rebuilt = creator(VDataPack::fromBase64(command->arguments().toBase64()));
        ASSERT_TRUE(rebuilt);
        EXPECT_TRUE(rebuilt->arguments() == command->arguments());
    }
    // A pack with a type that is not a number is refused.
    VDataPack bad;
    // The third value is where the type belongs, and "one" does not read as a number. The creator
    // answers null, so the refusal comes before anything could run.
    VDataPack::packArgs(bad, QString("x"), QString("{g}"), QString("one"), QString(kNullObjectGuid), 0);
    EXPECT_FALSE(VCMD::VCommandManager::instance()->commandFactories.value(Media::AddGroup::Type)(bad));
}

TEST_F(MediaCommands, TheLibraryLoaderRunsThemOnceInstalled)
{
    // Fills the library's services with functions that run the commands, which both the loader and
    // the direct call at the end of this case go through.
    Media::installMediaCommandServices();
    VDataPack groups;
    groups.setName("PrePlanGroups");
    for (const char* name : {"Morning", "Evening"}) {
        VDataPack g;
        g.setName("prePlanGroup");
        // The packs give just a name. The type 8 and the accepted media types checked below
        // therefore have to come from the group they are loaded into.
        g.setAttribute("name", QString(name));
        groups.appendChild(g);
    }
    manager()->loadPrePlans(groups);
    VMediaGroup* prePlans = manager()->getMediaGroup(8);
    // Asserted because the next line takes the node at index 1, which would be out of range with
    // fewer groups. Index 1 being "Evening" also shows that the order of the pack is kept.
    ASSERT_EQ(prePlans->subGroupCount(), 2);
    auto* evening = static_cast<VMediaGroup*>(prePlans->nodes().at(1));
    EXPECT_EQ(evening->name(), "Evening");
    EXPECT_EQ(evening->type(), 8);
    EXPECT_EQ(evening->acceptedMediaTypes(), prePlans->acceptedMediaTypes());

    QTemporaryDir dir;
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    // The service is called directly and its outcome read back by guid. The material group's guid
    // has to lead to the same group as getMediaGroup(1).
    VMediaManager::libraryServices().addFileCommand(kMaterialGroupGuid, clip, "{res-loaded}");
    ASSERT_NE(manager()->getMediaItem("{res-loaded}"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("{res-loaded}")->group(), manager()->getMediaGroup(1));
}
