// A project opened and saved again is the project it was: its file items on
// the output program and inside a preplan, each with the effects a dropped
// item gets, come back from every open as they were saved, so a save after
// the open writes the same bytes (the open must not add what the save then
// writes a second time). Through the real commands, managers and engine.

#include "commands/preplangroupcommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "tests/commands/enginehelpers.h"
#include "floorregistrations.h"
#include "tests/preplangroupnames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace enginetest;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int count(const QByteArray& text, const char* what)
{
    return text.count(what);
}

void ensureCanvas(const QString& name)
{
    if (!VCanvasManager::instance()->canvasByName(name))
        VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), name, 64, 32);
}

}  // namespace

TEST(ProjectReopen, ASavedProjectOpenedAndSavedAgainKeepsEveryByte)
{
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    installLinkedFloors();
    ASSERT_NE(installRealEngine(), nullptr);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString video = dir.path() + "/clip.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=64x32:rate=25", "-t", "2", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", video}));
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    ensureCanvas("OutputCanvas");
    ensureCanvas("EditCanvas");
    VCanvasManager::instance()->setCurrentCanvas(VCanvasManager::instance()->canvasByName("OutputCanvas"));

    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.path() + "/show.orv";
    ASSERT_TRUE(projects->createProjectCommand(path));

    // Two items dropped on the output program (each with its three effects,
    // switched off), then a preplan made of that program.
    VMediaItemBase* clip = addLibraryFile(video);
    ASSERT_NE(clip, nullptr);
    VProgramManager* programs = VProgramManager::instance();
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    VCanvasManager::instance()->canvasByName("OutputCanvas")->setCurrentProgram(onAir);
    ASSERT_EQ(programs->currentProgram(), onAir);
    ASSERT_NE(onAir->layerAt(0), nullptr);
    QList<VProgramFileItemBase*> dropped;
    for (const PointRect& where : {axisRect(0, 0, 32, 16), axisRect(32, 16, 64, 32)}) {
        const Any made = VCMD::runCommand(
            std::make_shared<CmdImpl::ProgramFile::Add>(clip, onAir->layerAt(0), where, 0));
        dropped << made.cast<VProgramFileItemBase*>();
        ASSERT_NE(dropped.last(), nullptr);
    }
    // As the operator meets them: opened (the second one then gives its sound
    // up to the first).
    ASSERT_TRUE(waitFor([&] { return dropped[0]->firstOpenHandled() && dropped[1]->firstOpenHandled(); }));
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(
        VSafeObjectRegistry::createGuid(), "Cues", VMediaManager::instance()->getMediaGroup(8), true));
    const Any preplan = VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPreplan>(
        "Cue 1", VSafeObjectRegistry::createGuid(), 0, true, onAir));
    ASSERT_NE(preplan.cast<VMediaItemBase*>(), nullptr);

    ASSERT_TRUE(projects->saveProject());
    const QByteArray saved = bytesOf(path);
    ASSERT_FALSE(saved.isEmpty());
    // One effect list for every file item: two on the program, two in the preplan.
    const int fileItems = saved.count(" playMode=\"");
    ASSERT_EQ(fileItems, 4) << saved.toStdString();
    ASSERT_EQ(count(saved, "<Effects>"), fileItems) << saved.toStdString();
    ASSERT_EQ(count(saved, "<effect "), 3 * fileItems);

    const QString copy = dir.path() + "/copy.orv";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("open and save number " + std::to_string(round));
        projects->closeProjectCommand();
        ASSERT_FALSE(projects->isProjectOpen());
        ASSERT_TRUE(projects->openProject(path, false));
        drain();
        // A save to the project itself writes only what changed; one to
        // another path is always written.
        projects->saveProject();
        ASSERT_TRUE(projects->saveProject(copy));
        const QByteArray again = bytesOf(path);
        EXPECT_EQ(count(again, "<Effects>"), fileItems);
        EXPECT_EQ(again.toStdString(), saved.toStdString());
        EXPECT_EQ(bytesOf(copy).toStdString(), saved.toStdString());
    }

    projects->closeProjectCommand();
    EXPECT_TRUE(clearCase());
}
