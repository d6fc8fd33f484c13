// The copy engine of both exports on real files: target names, what a copy
// reports when a file cannot be read or written, a link planted at a copy's
// place, the free-space figure and the removal of an export folder that never
// follows a link out of it.
#include "dialogs/exportcopy.h"
#include "model/projectmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders first, so tests can name deep paths directly. A failed open
// or a short write gives false, which the callers assert on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so the comparisons here expect
// contents that are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ExportCopy, TargetsLieBelowTheExportFolderUnderTheMirroredNameOrNowhere)
{
    struct Case
    {
        const char* source;
        const char* target;
    };
    // A drive "D:" becomes the folder "_D" and backslashes become slashes; an absolute path goes
    // below "_". A source already starting with "_/" gets no second prefix. Paths whose ".." parts
    // would leave the mirrored tree give an empty target.
    for (const Case& c : {Case{"D:/clips/a.mp4", "/out/Show/_D/clips/a.mp4"},
                          Case{"D:\\clips\\a.mp4", "/out/Show/_D/clips/a.mp4"},
                          Case{"/home/op/a b.mp4", "/out/Show/_/home/op/a b.mp4"},
                          Case{"_/kept/a.mp4", "/out/Show/_/kept/a.mp4"},
                          Case{"/a/../../../etc/x", ""},
                          Case{"_/..", ""}})
        EXPECT_EQ(exportTargetPath(QStringLiteral("/out/Show"), QString::fromUtf8(c.source)), QString::fromUtf8(c.target))
            << c.source;
    // The trailing slash of the chosen folder must not be doubled.
    EXPECT_EQ(exportFolderPath(QStringLiteral("/out/"), QStringLiteral("Show")), QStringLiteral("/out/Show"));
}

TEST(ExportCopy, EveryFileThatCannotBeCopiedIsReportedAndLeavesNoCopyBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("media/a.mp4"));
    ASSERT_TRUE(writeFile(source, QByteArray(10000, 'a')));
    const QString missing = dir.filePath(QStringLiteral("media/gone.mp4"));
    const QString blocked = dir.filePath(QStringLiteral("media/blocked/b.mp4"));
    ASSERT_TRUE(writeFile(blocked, QByteArray(500, 'b')));
    const QString folder = dir.filePath(QStringLiteral("out/Show"));
    // A file where the copy of blocked/ needs its folder.
    ASSERT_TRUE(writeFile(exportTargetPath(folder, QFileInfo(blocked).absolutePath()), "in the way"));
    // A link at the place of a copy points elsewhere; the copy replaces the link.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
    // If the copy wrote through the link, this text would be overwritten; it is read again after
    // the run.
    ASSERT_TRUE(writeFile(elsewhere, "untouched"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(exportTargetPath(folder, source)).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere, exportTargetPath(folder, source)));

    VExportCopyProgress progress;
    // One good source and three bad ones: the run goes on after each failure and reports the
    // problems in the order of the sources.
    const QStringList problems = copyExportFiles(folder, {source, missing, blocked, QStringLiteral("/../../x")}, progress);
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.at(0).startsWith(missing + QStringLiteral("：无法读取")));
    EXPECT_TRUE(problems.at(1).startsWith(blocked + QStringLiteral("：无法创建目标目录")));
    EXPECT_TRUE(problems.at(2).startsWith(QStringLiteral("/../../x：路径超出导出目录")));
    // Only the bytes of the successful copy count: 10000 from the first source, none of the 500
    // from the blocked one.
    EXPECT_EQ(progress.copied.load(), 10000);
    EXPECT_EQ(readFile(exportTargetPath(folder, source)), QByteArray(10000, 'a'));
    EXPECT_FALSE(QFileInfo(exportTargetPath(folder, source)).isSymLink());
    EXPECT_EQ(readFile(elsewhere), QByteArray("untouched"));
    EXPECT_FALSE(QFileInfo::exists(exportTargetPath(folder, missing)));

    // A cancelled run copies nothing more and leaves no part of a file.
    VExportCopyProgress cancelled;
    // Set before the run starts, so not even the export folder may be created. Cancelling is not a
    // problem either: the returned list stays empty.
    cancelled.cancelled.store(true);
    EXPECT_TRUE(copyExportFiles(dir.filePath(QStringLiteral("out/Other")), {source}, cancelled).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/Other"))));
}

TEST(ExportCopy, TheFreeSpaceFigureIsTheVolumesAndNothingWhenItCannotBeTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The probe is a replaceable function held by reference; this test uses whichever one is
    // installed and leaves it in place.
    const auto& probe = exportFreeSpaceProbe();
    ASSERT_TRUE(probe);
    EXPECT_GT(probe(dir.path()), 0);
    EXPECT_EQ(probe(dir.filePath(QStringLiteral("not there"))), 0);
    // Needing zero bytes is still refused when the figure is 0, so an unknown volume does not pass
    // as sufficient.
    EXPECT_FALSE(exportSpaceSuffices(dir.filePath(QStringLiteral("not there")), 0));
}

TEST(ExportCopy, RemovingAnExportFolderTakesItsReadOnlyPartsButNeverFollowsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("P_project"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.hidden"), "h"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/ro/deep/file.mp4"), "f"));
    // Write permission is taken away only after the files exist. On Unix, deleting an entry needs
    // write permission on its folder, so the removal has to deal with "ro" and "ro/deep" before it
    // can empty them.
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/ro/deep/file.mp4"), QFile::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/ro/deep"), QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::setPermissions(outside + QStringLiteral("/keep.txt"), QFile::ReadOwner | QFile::ReadGroup));
    // Recorded because a removal that loosens permissions through a link would alter the target
    // while leaving its contents intact; comparing the text alone would miss that.
    const QFile::Permissions kept = QFileInfo(outside + QStringLiteral("/keep.txt")).permissions();
    // Three kinds of link: to a folder, to a file and to nothing. Each must be removed as an entry
    // of the export folder, without touching what it points to.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/folder link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), folder + QStringLiteral("/file link")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/broken link")));

    EXPECT_TRUE(removeExportFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // exists() follows links and is false for a broken one, so a leftover link needs its own
    // check.
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(QFileInfo(outside + QStringLiteral("/keep.txt")).permissions(), kept);
    EXPECT_TRUE(removeExportFolder(folder)) << "a folder that is not there is removed already";

    // An export folder that is itself a link: the link goes, its target stays.
    ASSERT_TRUE(QFile::link(outside, folder));
    // The path is free again after the first removal, so it can now be the link itself.
    EXPECT_TRUE(removeExportFolder(folder));
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}
