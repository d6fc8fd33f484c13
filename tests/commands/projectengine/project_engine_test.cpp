// The project's whole life on the real engine: a project is created, given a
// video on its output program, saved, closed and opened again; the reopened
// output program plays on the engine's output canvas (read back from an
// off-screen window), and a save of the unchanged project writes nothing.

#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "media/mediaengine.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace enginetest;

struct FileStamp
{
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const
    {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString& path)
{
    struct stat st {};
    FileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.inode = st.st_ino;
        stamp.modified = st.st_mtim;
    }
    return stamp;
}

}  // namespace

TEST(ProjectLifecycle, ACreatedProjectWithAVideoPlaysItsOutputAgainAfterSaveCloseAndOpen)
{
    // As at the program's start: the commands and the managers' hooks are installed.
    installLinkedFloors();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString video = dir.path() + "/red.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32:rate=25", "-t", "4", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", video}));
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");

    auto* canvases = VCanvasManager::instance();
    VCanvasItem* output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas", 64, 32);
    canvases->createCanvas(VSafeObjectRegistry::createGuid(), "EditCanvas", 64, 32);
    ASSERT_NE(output->renderTarget(), nullptr);
    output->setBackColor(QColor(0, 0, 0));
    canvases->setCurrentCanvas(output);

    // Create: the default groups and programs, and the first save.
    VProjectManager* projects = VProjectManager::instance();
    const QString path = dir.path() + "/show.orv";
    ASSERT_TRUE(projects->createProjectCommand(path));
    ASSERT_TRUE(projects->isProjectOpen());
    EXPECT_EQ(projects->projectPath(), path);
    ASSERT_TRUE(QFileInfo::exists(path));

    auto* media = VMediaManager::instance();
    VMediaItemBase* clip = media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), video,
                                          QFileInfo(video).size(), false);
    ASSERT_NE(clip, nullptr);
    media->initPool()->waitForDone();
    drain();
    auto* programs = VProgramManager::instance();
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    VProgramItem* onAir = programs->outputCanvasPrograms().first();
    ASSERT_NE(onAir->layerAt(0), nullptr);
    ASSERT_NE(programs->addFileItem(VSafeObjectRegistry::createGuid(), clip, nullptr, onAir->layerAt(0),
                                    axisRect(0, 0, 64, 32), true, false, 0),
              nullptr);
    ASSERT_TRUE(projects->saveProject());

    // Close: nothing of the show is left.
    projects->closeProjectCommand();
    EXPECT_FALSE(projects->isProjectOpen());
    EXPECT_TRUE(projects->projectPath().isEmpty());
    EXPECT_TRUE(programs->outputCanvasPrograms().isEmpty());

    // Open as the start-up load does: the output programs play by themselves.
    ASSERT_TRUE(projects->openProject(path, true));
    ASSERT_TRUE(projects->isProjectOpen());
    ASSERT_EQ(programs->outputCanvasPrograms().size(), 1);
    EXPECT_EQ(programs->outputCanvasPrograms().first()->fileItems(-1).size(), 1);

    ShownCanvas shown(api, output->renderTarget(), 64, 32);
    ASSERT_TRUE(shown.isValid());
    const bool red = shown.waitShows({{QPoint(32, 16), qRgb(255, 0, 0)}});
    shown.saveLast("project_reopened_output.png");
    EXPECT_TRUE(red) << "the reopened output shows " << std::hex
                     << (shown.last().isNull() ? 0u : shown.last().pixel(32, 16));

    // The first save after the open writes the project in its saved form;
    // another save of the unchanged project writes nothing.
    projects->saveProject();
    const FileStamp before = stampOf(path);
    ASSERT_NE(before.inode, 0u);
    EXPECT_FALSE(projects->saveProject());
    EXPECT_TRUE(stampOf(path) == before) << "an unchanged project was written again";
    EXPECT_FALSE(projects->hasPathTransform());
    EXPECT_FALSE(VConfiger::instance()->getBool("RT_OnlySaveUsedMedia"));

    // The media paths as each kind of save writes them: absolute in the
    // project itself, relative to the project folder for an export.
    auto fileText = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(fileText(path).contains("path=\"" + video + "\""));
    const QString exported = dir.path() + "/export.orv";
    ASSERT_TRUE(projects->saveProject(exported, false, true));
    QString relative = video;
    VProjectManager::toRelativePath(relative);
    EXPECT_TRUE(fileText(exported).contains("path=\"" + relative + "\"")) << relative.toStdString();
    EXPECT_FALSE(projects->hasPathTransform());

    projects->closeProjectCommand();
    shown.close();
    EXPECT_TRUE(clearCase());
}
