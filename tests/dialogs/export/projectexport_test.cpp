// The project export on a real project: the first page's checks and name
// rules, the copy of the media in use (or of all) under their mirrored names
// with the project file written beside them in its export form, the exported
// project opened again on the copies, cancel during the copy, and the
// refusals and failures that leave the export incomplete and say so.
#include "tests/dialogs/export/exportfixture.h"

#include "dialogs/projectexport.h"
#include "media/imagemediaitem.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QProgressBar>
#include <QXmlStreamReader>

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace exporttest;

// Both pages run under this frame title, and it is also the part before the "|" in each logged
// message box, so the expected box texts are built from it.
const QString kTitle = QStringLiteral("工程打包");
// 100 MiB (100 * 1024 * 1024). The free-space rows below expect that the volume must hold the
// media and strictly more than this on top.
constexpr qint64 kSpare = 104857600;


// The saved "path" and "pictureOptPath" of every media item of the project file's library, in file order.
QStringList savedMediaPaths(const QString& projectFile)
{
    QFile file(projectFile);
    // A file that can't be opened gives a one-entry list naming it, so the caller's comparison
    // fails with a readable reason instead of looking like an empty library.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + projectFile};
    QStringList paths;
    QXmlStreamReader xml(&file);
    // Depth inside Medialibs. Elements named "file" that occur elsewhere in the project file are
    // not media items and must not be counted.
    int inLibrary = 0;
    // The reader is also at its end after a parse error, so a malformed file yields only the paths
    // read up to there and the caller's comparison shows the gap.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Medialibs"))
            ++inLibrary;
        else if (xml.isEndElement() && xml.name() == QLatin1String("Medialibs"))
            --inLibrary;
        else if (inLibrary && xml.isStartElement() && xml.name() == QLatin1String("file")) {
            // The path is added even when it is empty, so an item saved without a place still
            // takes up an entry; the test with the climbing path relies on that. A reduced copy
            // adds a second entry right after its picture, and only when one is named.
            paths << xml.attributes().value(QLatin1String("path")).toString();
            const auto copy = xml.attributes().value(QLatin1String("pictureOptPath"));
            if (!copy.isEmpty())
                paths << copy.toString();
        }
    }
    return paths;
}

QString exportForm(const QString& path)
{
    // The conversion rewrites its argument in place, hence the copy. Expected values made here
    // come from the project manager's own conversion, so they show that the file agrees with it,
    // not that its form is right; the check for a leading "_\" covers the form separately.
    QString saved = path;
    VProjectManager::toRelativePath(saved);
    return saved;
}

class ProjectExport : public ExportTest
{
protected:
    // The first page run with the name typed and the scope chosen, closed with Ok;
    // the request it hands on.
    st_ExportParam firstPage(const QString& name, int scope, const char* shot = nullptr)
    {
        // The page takes its starting folder from this value, so it has to be written before the
        // page is created.
        writeRegistryValue(QStringLiteral("exportPath"), outFolder);
        st_ExportParam request;
        auto* page = new VExportProject;
        const int code = run<VExportProject>(
            page, kTitle,
            [&](VExportProject* p, VFrameDialog* frame) {
                // The field comes filled with the open project's name. Clearing it first and then
                // sending keys puts the name through the field's typing rules, which setText in
                // other tests does not rely on.
                p->nameEdit()->clear();
                QTest::keyClicks(p->nameEdit(), name);
                // 0 takes the media in use, 1 the whole library.
                p->scopeBox()->setCurrentIndex(scope);
                if (shot)
                    screenshot(frame, shot);
                click(frame, VFrameDialog::Ok);
            },
            &request);
        // An EXPECT, because the ASSERT macros return without a value and can't stand in a
        // function that returns one. After a refusal the request still goes back and the caller's
        // own checks fail on it.
        EXPECT_EQ(code, VFrameDialog::Ok);
        return request;
    }

    // The copy page run to its end (closed with Ok); checks run on the ended page first.
    void copyPage(st_ExportParam request, const std::function<void(VExportWidget*, VFrameDialog*)>& ended,
                  const char* shot = nullptr)
    {
        // The request was taken by value, so the address handed to run below belongs to this call
        // and the caller's request stays untouched.
        auto* page = new VExportWidget;
        run<VExportWidget>(
            page, kTitle,
            [&](VExportWidget* p, VFrameDialog* frame) {
                // The end of the copy is what is waited for, not its success: a failed export
                // stops running too, and the ended callback has to tell the two apart.
                EXPECT_TRUE(waitFor([p] { return !p->isRunning(); }, 30000));
                // The closing report, when there is one, is answered by the caller's box log.
                QTest::qWait(50);
                // The picture and the caller's checks come before the Ok click, since that click
                // closes the page they look at.
                if (shot)
                    screenshot(frame, shot);
                ended(p, frame);
                click(frame, VFrameDialog::Ok);
            },
            &request, true);
    }
};

}  // namespace

// Three stages build on each other: the first page makes the folder and the request, the copy page
// fills the folder, and the folder is then renamed and opened as a project. A failure in an early
// stage therefore makes the later checks meaningless, which is why the links between them are
// ASSERTs.
TEST_F(ProjectExport, TheMediaInUseAreCopiedUnderTheirMirroredNamesAndTheProjectOpensOnTheCopies)
{
    // The picture shows a reduced copy: both files go.
    const QString reduced = dir.filePath(QStringLiteral("cache/poster small.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(reduced).absolutePath()));
    // The reduced copy has the same bytes as the picture, so checksums can't tell the two apart;
    // the list of file names further down proves that both were copied.
    ASSERT_TRUE(QFile::copy(picture->path(), reduced));
    auto* image = qobject_cast<VImageMediaItem*>(picture);
    ASSERT_NE(image, nullptr);
    image->setPictureOptFlag(true);
    image->setOptimizedPath(reduced);
    // Being placed in this plan is what makes the three items count as in use. The sound and the
    // spare clip stay out of it and so must be missing from the export.
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360)),
                                                  entryOf(clipB, enginetest::axisRect(640, 0, 1280, 360)),
                                                  entryOf(picture, enginetest::axisRect(0, 360, 640, 720))}),
              nullptr);

    const st_ExportParam request = firstPage(QStringLiteral("Show 1"), 0, "export_project_page.png");
    EXPECT_EQ(request.name, QStringLiteral("Show 1"));
    EXPECT_EQ(request.path, QDir::toNativeSeparators(outFolder));
    EXPECT_FALSE(request.bAllMedia);
    const QString exportFolder = outFolder + QStringLiteral("/Show 1");
    ASSERT_TRUE(QFileInfo(exportFolder).isDir()) << "the first page makes the export folder";

    copyPage(request, [&](VExportWidget* page, VFrameDialog* frame) {
        EXPECT_TRUE(page->isFinished());
        EXPECT_TRUE(page->problems().isEmpty()) << page->problems().join('\n').toStdString();
        EXPECT_EQ(page->stateLabel()->text(), QStringLiteral("整理完成"));
        EXPECT_EQ(page->progressBar()->value(), 100);
        EXPECT_EQ(visibleButtons(frame), QList<int>{VFrameDialog::Ok});
    }, "export_project_done.png");

    // The tree: each file in use at its mirrored name, the project file and its companion; nothing else.
    QStringList expected;
    for (const QString& source : {clipA->path(), clipB->path(), picture->path(), reduced})
        expected << VProjectManager::exportMirrorPath(source);
    expected << QStringLiteral("show.orv") << QStringLiteral("show.vdat");
    // Lists compare in order, so the expected names are sorted to match the listing of the folder.
    expected.sort();
    EXPECT_EQ(filesBelow(exportFolder), expected);
    // The mirrored name is the absolute path with an underscore in front: "/a/b.mp4" becomes
    // "_/a/b.mp4", a relative name that keeps the whole source path, so files of the same name
    // from different folders don't collide.
    EXPECT_EQ(VProjectManager::exportMirrorPath(clipA->path()), QStringLiteral("_") + clipA->path());
    for (const QString& source : {clipA->path(), clipB->path(), picture->path(), reduced})
        EXPECT_EQ(md5Of(exportFolder + QLatin1Char('/') + VProjectManager::exportMirrorPath(source)), md5Of(source))
            << source.toStdString();

    // The project file names the copies, backslashed, relative to its folder;
    // the unused sound and spare clip are left out.
    EXPECT_EQ(savedMediaPaths(exportFolder + QStringLiteral("/show.orv")),
              (QStringList{exportForm(clipA->path()), exportForm(clipB->path()), exportForm(picture->path()),
                           exportForm(reduced)}));
    EXPECT_TRUE(exportForm(clipA->path()).startsWith(QStringLiteral("_\\")));

    // Carried elsewhere, the folder opens on its own copies.
    const QString carried = dir.filePath(QStringLiteral("carried"));
    // Renaming, rather than copying, leaves nothing at the old place, so a project that had saved
    // the export folder's absolute path would not find its media.
    ASSERT_TRUE(QDir().rename(exportFolder, carried));
    // Ids, paths and names are taken down before the project is closed. From then on the code uses
    // only these values and looks the items up afresh, never through the old pointers.
    const QString clipId = clipA->info().resourceid;
    const QString clipPath = clipA->path();
    const QString pictureId = picture->info().resourceid;
    // The library shows the media under their own names, not the copies' paths.
    QMap<QString, QString> names;
    for (VMediaItemBase* item : {clipA, clipB, picture})
        names.insert(item->info().resourceid, item->name());
    VProjectManager::instance()->closeProjectCommand();
    drain();
    ASSERT_TRUE(VProjectManager::instance()->openProject(carried + QStringLiteral("/show.orv"), false));
    drain();
    VMediaItemBase* reopened = VMediaManager::instance()->getMediaItem(clipId);
    ASSERT_NE(reopened, nullptr);
    // canonicalFilePath gives an empty string for a file that does not exist, so a missing copy
    // fails here as well. The originals are still on disk, and comparing full paths shows that the
    // project did not fall back on them.
    EXPECT_EQ(reopened->path(),
              QFileInfo(carried + QLatin1Char('/') + VProjectManager::exportMirrorPath(clipPath)).canonicalFilePath());
    auto* reopenedPicture = qobject_cast<VImageMediaItem*>(VMediaManager::instance()->getMediaItem(pictureId));
    ASSERT_NE(reopenedPicture, nullptr);
    EXPECT_EQ(reopenedPicture->optimizedPath(),
              QFileInfo(carried + QLatin1Char('/') + VProjectManager::exportMirrorPath(reduced)).canonicalFilePath());
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        VMediaItemBase* item = VMediaManager::instance()->getMediaItem(it.key());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name(), it.value());
    }
}

// No plan is added in this test, so nothing here puts the media in use; the chosen scope alone has
// to bring in all five.
TEST_F(ProjectExport, TheWholeLibraryScopeCopiesEveryMediaItemAndTheProjectKeepsThemAll)
{
    const st_ExportParam request = firstPage(QStringLiteral("All"), 1);
    EXPECT_TRUE(request.bAllMedia);
    copyPage(request, [](VExportWidget* page, VFrameDialog*) { EXPECT_TRUE(page->problems().isEmpty()); });
    const QString exportFolder = outFolder + QStringLiteral("/All");
    QStringList expected;
    for (VMediaItemBase* item : {clipA, clipB, picture, sound, spare})
        expected << VProjectManager::exportMirrorPath(item->path());
    expected << QStringLiteral("show.orv") << QStringLiteral("show.vdat");
    expected.sort();
    EXPECT_EQ(filesBelow(exportFolder), expected);
    // One entry for each of the five items. The picture has been given no reduced copy here; one
    // would add a sixth entry.
    EXPECT_EQ(savedMediaPaths(exportFolder + QStringLiteral("/show.orv")).size(), 5);
}

TEST_F(ProjectExport, TheFirstPageRefusesWhatCannotBeExportedWithItsMessage)
{
    // Only this clip is in use, so scope 0 needs inUse bytes while scope 1 needs everything. The
    // rows below play these two sums against each other.
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360))}), nullptr);
    const qint64 inUse = clipA->info().size;
    // With an empty clip the limits below would measure the spare amount alone and no longer show
    // that the media's size is counted.
    ASSERT_GT(inUse, 0);
    const qint64 everything = inUse + clipB->info().size + picture->info().size + sound->info().size
                              + spare->info().size;
    ASSERT_TRUE(QDir().mkpath(outFolder + QStringLiteral("/Taken")));
    // The probe set below returns this variable by reference, so each row changes the reported
    // free space just by assigning to it.
    qint64 free = 0;
    struct Case
    {
        const char* what;
        QString folder;
        QString name;
        int scope;
        qint64 freeBytes;
        QString message;  // empty: accepted
        // The text the field must hold after the Ok click; left empty, it is not checked. Only the
        // refused empty name uses it, where the project's name is expected back.
        QString nameAfter;
    };
    const QString missing = dir.filePath(QStringLiteral("no such folder"));
    // 1LL << 40 is 1 TiB, ample room, so those rows test something other than space. The limit is
    // strict: inUse + kSpare is refused and one byte more is accepted. That same figure, inUse +
    // kSpare + 1, is refused in row C because scope 1 adds the other four items. Accepted rows
    // create their folder, so each name is used once.
    const QList<Case> cases = {
        {"empty name", outFolder, QString(), 0, 1LL << 40, QStringLiteral("工程名不能为空"), QStringLiteral("show")},
        {"folder gone while the page is open", missing, QStringLiteral("A"), 0, 1LL << 40,
         QStringLiteral("路径错误，请选择正确保存路径"), {}},
        {"existing export", outFolder, QStringLiteral("Taken"), 0, 1LL << 40,
         QStringLiteral("该工程已经存在，请重新命名？"), {}},
        {"100 MiB left exactly", outFolder, QStringLiteral("B"), 0, inUse + kSpare,
         QStringLiteral("磁盘空间不足，请更换保存目录"), {}},
        {"all media need more", outFolder, QStringLiteral("C"), 1, inUse + kSpare + 1,
         QStringLiteral("磁盘空间不足，请更换保存目录"), {}},
        {"no free space figure", outFolder, QStringLiteral("D"), 0, 0, QStringLiteral("磁盘空间不足，请更换保存目录"), {}},
        {"one byte more", outFolder, QStringLiteral("E"), 0, inUse + kSpare + 1, QString(), {}},
        {"all media fit", outFolder, QStringLiteral("F"), 1, everything + kSpare + 1, QString(), {}},
    };
    QStringList askedFolders;
    exportFreeSpaceProbe() = [&](const QString& folder) {
        askedFolders << folder;
        return free;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        free = c.freeBytes;
        // This folder must exist when the page opens, or the page would start from another one and
        // the row would not test a vanished folder. It is removed inside the callback, once the
        // page has taken it.
        const bool goesAway = c.folder == missing;
        if (goesAway)
            ASSERT_TRUE(QDir().mkpath(missing));
        writeRegistryValue(QStringLiteral("exportPath"), c.folder);
        // A fresh log for each row, so the boxes compared below are this row's alone.
        BoxAnswers boxes;
        auto* page = new VExportProject;
        bool accepted = false;
        QString nameAfter;
        run<VExportProject>(page, kTitle, [&](VExportProject* p, VFrameDialog* frame) {
            if (goesAway) {
                EXPECT_EQ(p->chosenFolder(), QDir::toNativeSeparators(missing));
                EXPECT_TRUE(QDir(missing).removeRecursively());
            }
            p->nameEdit()->setText(c.name);
            p->scopeBox()->setCurrentIndex(c.scope);
            click(frame, VFrameDialog::Ok);
            // A refusal leaves the frame open, so its visibility tells the outcome. The name is
            // read before Cancel, and Cancel is needed for run to return after a refusal.
            accepted = !frame->isVisible();
            nameAfter = p->nameEdit()->text();
            if (!accepted)
                click(frame, VFrameDialog::Cancel);
        });
        if (c.message.isEmpty()) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(' ').toStdString();
            EXPECT_TRUE(QFileInfo(outFolder + QLatin1Char('/') + c.name).isDir());
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(boxes.shown, QStringList{kTitle + QLatin1Char('|') + c.message});
            // Two rows are left out: with an empty name the path would be the output folder
            // itself, and "Taken" was made before the loop, so both exist rightly.
            if (!c.name.isEmpty() && c.name != QLatin1String("Taken")) {
                EXPECT_FALSE(QFileInfo::exists(outFolder + QLatin1Char('/') + c.name))
                    << "nothing is made before the checks pass";
            }
        }
        if (!c.nameAfter.isEmpty()) {
            EXPECT_EQ(nameAfter, c.nameAfter);
        }
    }
    // Shows that the space was asked for on the chosen folder, in its native spelling, and not on
    // some other volume.
    EXPECT_TRUE(askedFolders.contains(QDir::toNativeSeparators(outFolder)));
}

// The page starts from a folder that exists: the one used last time, else the
// desktop, else the home folder; confirming at once then exports there.
TEST_F(ProjectExport, TheFirstPageStartsFromAFolderThatExists)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString home = QDir::homePath();
    ASSERT_FALSE(desktop.isEmpty());
    // Were the two the same folder, the rows expecting one or the other could not be told apart.
    ASSERT_NE(desktop, home);
    // The desktop folder is really removed and remade on disk throughout this test, and it is gone
    // when the test ends.
    QDir(desktop).removeRecursively();
    // Only a path: it is never created, so remembering it stands for a folder that has since been
    // deleted.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    struct Case
    {
        const char* what;
        QString remembered;  // empty: nothing remembered
        bool desktopExists;
        QString start;
    };
    const Case cases[] = {
        {"the folder chosen last time", outFolder, true, outFolder},
        {"nothing chosen, no desktop folder", QString(), false, home},
        {"nothing chosen, a desktop folder", QString(), true, desktop},
        {"the folder chosen last time is gone, no desktop folder", gone, false, home},
        {"the folder chosen last time is gone, a desktop folder", gone, true, desktop},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row sets the desktop to the state it needs, so the rows don't depend on their
        // order.
        if (c.desktopExists)
            ASSERT_TRUE(QDir().mkpath(desktop));
        else
            ASSERT_TRUE(QDir(desktop).removeRecursively());
        // Nothing remembered means that the value is dropped, which is a different state from an
        // empty string being stored.
        if (c.remembered.isEmpty())
            forgetExportFolder();
        else
            writeRegistryValue(QStringLiteral("exportPath"), c.remembered);
        // Home and desktop are each the start of two rows. A new name every time keeps one row's
        // export from being refused as already existing in the next.
        const QString name = QStringLiteral("At once %1").arg(++n);
        BoxAnswers boxes;
        QString shown;
        bool readOnly = false;
        auto* page = new VExportProject;
        const int code = run<VExportProject>(page, kTitle, [&](VExportProject* p, VFrameDialog* frame) {
            shown = p->folderEdit()->text();
            readOnly = p->folderEdit()->isReadOnly();
            p->nameEdit()->setText(name);
            click(frame, VFrameDialog::Ok);
            // Still open means refused; closing it lets run return, and the check on the code then
            // reports the failure instead of the test hanging.
            if (frame->isVisible())
                click(frame, VFrameDialog::Cancel);
        });
        EXPECT_FALSE(readOnly) << "a folder may be typed as well as picked";
        EXPECT_EQ(shown, QDir::toNativeSeparators(c.start));
        EXPECT_EQ(code, VFrameDialog::Ok);
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(' ').toStdString();
        EXPECT_TRUE(QFileInfo(c.start + QLatin1Char('/') + name).isDir());
        // The export may lie in the home or desktop folder rather than in the test's output
        // folder, so it is removed here by hand.
        QDir(c.start + QLatin1Char('/') + name).removeRecursively();
    }
    QDir(desktop).removeRecursively();
}

// The folder typed into the field is where the export goes, or the page
// refuses it and makes nothing: it never packs somewhere else and calls that done.
TEST_F(ProjectExport, AFolderTypedIntoTheFieldIsWhereTheExportGoesOrItIsRefused)
{
    const QString typedTarget = dir.filePath(QStringLiteral("typed target"));
    ASSERT_TRUE(QDir().mkpath(typedTarget));
    const QString aFile = dir.filePath(QStringLiteral("a file"));
    {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A relative name that exists below the program's working folder is still refused.
    const QString relative = QStringLiteral("relative packs");
    // The folder is really there, so a refusal can only come from the path being relative, not
    // from it being missing.
    ASSERT_TRUE(QDir().mkpath(relative));
    // Runs on early returns from a failed ASSERT too, so the working folder is not left with the
    // extra directory.
    const auto removeRelative = qScopeGuard([&] { QDir(relative).removeRecursively(); });
    // Ample space for every folder, so the folder check is the only one that can refuse a row.
    exportFreeSpaceProbe() = [](const QString&) { return qint64(1) << 40; };
    const QString refused = QStringLiteral("路径错误，请选择正确保存路径");
    struct Case
    {
        const char* what;
        QString typed;
        QString exportedBelow;  // empty: refused
    };
    // Blanks around the path and the closing slash must be dropped, while the blank inside "typed
    // target" has to stay: "  /x/typed target/ " exports below "/x/typed target".
    const Case cases[] = {
        {"an existing folder", typedTarget, typedTarget},
        {"the same with blanks around and a closing slash", QStringLiteral("  ") + typedTarget + QStringLiteral("/ "),
         typedTarget},
        {"a folder that does not exist", dir.filePath(QStringLiteral("not made")), QString()},
        {"a file", aFile, QString()},
        {"a relative path", relative, QString()},
        {"nothing", QString(), QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page opens on another folder, the one used last time.
        writeRegistryValue(QStringLiteral("exportPath"), outFolder);
        const QString name = QStringLiteral("Typed %1").arg(++n);
        BoxAnswers boxes;
        st_ExportParam request;
        auto* page = new VExportProject;
        const int code = run<VExportProject>(
            page, kTitle,
            [&](VExportProject* p, VFrameDialog* frame) {
                p->nameEdit()->setText(name);
                // The remembered folder is taken out and the new one typed key by key, as a user
                // would do it. In the last row no keys follow, which leaves the field empty.
                p->folderEdit()->selectAll();
                p->folderEdit()->del();
                QTest::keyClicks(p->folderEdit(), c.typed);
                click(frame, VFrameDialog::Ok);
                if (frame->isVisible())
                    click(frame, VFrameDialog::Cancel);
            },
            &request);
        // Neither the remembered folder nor the home folder may stand in for the typed one. This
        // is checked for accepted and refused rows alike.
        EXPECT_FALSE(QFileInfo::exists(outFolder + QLatin1Char('/') + name)) << "never below the folder not typed";
        EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QLatin1Char('/') + name));
        if (c.exportedBelow.isEmpty()) {
            EXPECT_NE(code, VFrameDialog::Ok);
            EXPECT_EQ(boxes.shown, QStringList{kTitle + QLatin1Char('|') + refused});
            EXPECT_FALSE(QFileInfo::exists(QDir(relative).filePath(name)));
            // A refused folder must not be remembered; only an accepted one replaces the stored
            // value, as the end of the loop checks.
            EXPECT_EQ(readRegistryValue(QStringLiteral("exportPath"), QVariant()).toString(), outFolder);
            continue;
        }
        EXPECT_EQ(code, VFrameDialog::Ok);
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(' ').toStdString();
        EXPECT_EQ(request.path, QDir::toNativeSeparators(c.exportedBelow));
        EXPECT_TRUE(QFileInfo(c.exportedBelow + QLatin1Char('/') + name).isDir());
        // The next page opens on the folder this export went below.
        EXPECT_EQ(readRegistryValue(QStringLiteral("exportPath"), QVariant()).toString(), c.exportedBelow);
    }

    // Run to its end, the copy lands in the typed folder.
    const st_ExportParam request = [&] {
        // The accepted rows have changed the stored folder. Setting it back makes the page open on
        // outFolder again, so the typed folder has to win over it.
        writeRegistryValue(QStringLiteral("exportPath"), outFolder);
        st_ExportParam r;
        auto* page = new VExportProject;
        run<VExportProject>(
            page, kTitle,
            [&](VExportProject* p, VFrameDialog* frame) {
                p->folderEdit()->setText(typedTarget);
                click(frame, VFrameDialog::Ok);
            },
            &r);
        return r;
    }();
    // The name field was left alone, so this is the name offered from the open project. The rows
    // above used "Typed 1" and so on, so "show" is still unused in the typed folder.
    EXPECT_EQ(request.name, QStringLiteral("show"));
    copyPage(request, [](VExportWidget* page, VFrameDialog*) { EXPECT_TRUE(page->problems().isEmpty()); });
    EXPECT_TRUE(QFileInfo(typedTarget + QStringLiteral("/show/show.orv")).isFile());
}

TEST_F(ProjectExport, TheNameFieldRefusesForbiddenCharactersAndA33rdCharacterWhileTyping)
{
    VExportProject page;
    // The open project's name (show.orv) is offered.
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("show"));
    EXPECT_EQ(page.size(), QSize(464, 125));
    EXPECT_EQ(page.scopeBox()->count(), 2);
    EXPECT_EQ(page.scopeBox()->itemText(0), QStringLiteral("已使用素材"));
    EXPECT_EQ(page.scopeBox()->itemText(1), QStringLiteral("媒体库所有素材"));
    EXPECT_EQ(page.scopeBox()->maxVisibleItems(), 11);
    page.show();
    // The text is set back to "ab" for each of the nine characters, so one that slipped through
    // can't hide or cause the failure of the next.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) {
        page.nameEdit()->setText(QStringLiteral("ab"));
        QTest::keyClicks(page.nameEdit(), QString(c));
        EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("ab")) << QString(c).toStdString();
    }
    page.nameEdit()->clear();
    // 33 keys are sent, 32 times x and then y. The expected text has no y, so the extra character
    // must be dropped and must not push out an earlier one.
    const QString thirtyTwo(32, QLatin1Char('x'));
    QTest::keyClicks(page.nameEdit(), thirtyTwo + QStringLiteral("y"));
    EXPECT_EQ(page.nameEdit()->text(), thirtyTwo);
}

// The copy is brought to a known halfway point and held there: it takes the first block from the
// pipe and then waits for more, which gives the test time to look at the running page and cancel
// it. A helper thread lets the blocked read go afterwards.
TEST_F(ProjectExport, CancelDuringTheCopyStopsItRemovesTheExportFolderAndSaysSo)
{
    // The picture's reduced copy is a pipe that gives its bytes only when the
    // test lets it (nothing but the copy reads a reduced copy that is not on
    // show); the sound, made a file of a megabyte, follows it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("feeds"))));
    const QString pipe = dir.filePath(QStringLiteral("feeds/live feed.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto* image = qobject_cast<VImageMediaItem*>(picture);
    ASSERT_NE(image, nullptr);
    image->setPictureOptFlag(true);
    image->setOptimizedPath(pipe);
    const QString larger = dir.filePath(QStringLiteral("feeds/larger.m4a"));
    {
        QFile file(larger);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 1 << 20 is 1048576 bytes. The copy is held at the pipe ahead of this file, so these
        // bytes are still to come while the progress bar is looked at.
        ASSERT_EQ(file.write(QByteArray(1 << 20, 'm')), 1 << 20);
    }
    sound->setPath(larger);
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360)),
                                                  entryOf(picture, enginetest::axisRect(0, 360, 640, 720)),
                                                  entryOf(sound, enginetest::axisRect(0, 0, 0, 0))}),
              nullptr);
    // What has been copied before the pipe's turn: the clip and the picture itself. The pipe's own
    // bytes are added to it in the wait below.
    const qint64 before = QFileInfo(clipA->path()).size() + QFileInfo(picture->path()).size();
    // Opened for reading and writing, the pipe never blocks this side; the
    // copy reads what was written and then waits for more.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    const QByteArray bytes(32768, 'v');
    // 32768 bytes fit into a Linux pipe's usual 64 KiB buffer, so this write finishes although
    // nobody is reading yet.
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    // Set by the test's thread and polled by the feeder, hence atomic.
    std::atomic<bool> release{false};
    std::thread feeder([&] {
        while (!release.load())
            QThread::msleep(5);
        // The copy is cancelled by now; the last block lets its read return.
        QThread::msleep(300);
        const QByteArray last(4096, 'v');
        (void)::write(fd, last.constData(), size_t(last.size()));
        ::close(fd);
    });
    // A std::thread destroyed without being joined ends the program, so the join must happen on
    // every way out, failed ASSERTs included. The flag is raised first, or the feeder would loop
    // forever and the join would never return. Declared after the thread, the guard runs before
    // the thread's destructor.
    const auto join = qScopeGuard([&] {
        release.store(true);
        feeder.join();
    });

    st_ExportParam request = firstPage(QStringLiteral("Halfway"), 0);
    const QString exportFolder = outFolder + QStringLiteral("/Halfway");
    BoxAnswers boxes;
    auto* page = new VExportWidget;
    const int code = run<VExportWidget>(
        page, kTitle,
        [&](VExportWidget* p, VFrameDialog* frame) {
            // Reaching this sum means that the clip, the picture and the pipe's first 32768 bytes
            // are through, so the copy is now inside the reduced copy and has nothing more to
            // read.
            EXPECT_TRUE(waitFor([&] { return p->copied() >= before + bytes.size(); }, 30000));
            EXPECT_TRUE(waitFor([&] { return p->progressBar()->value() > 0; }, 5000));
            EXPECT_TRUE(p->isRunning());
            EXPECT_LT(p->progressBar()->value(), 100);
            EXPECT_TRUE(QFileInfo(exportFolder).isDir());
            EXPECT_EQ(visibleButtons(frame), QList<int>{VFrameDialog::Cancel});
            EXPECT_TRUE(p->stateLabel()->text().startsWith(QStringLiteral("正在复制素材 ")));
            screenshot(frame, "export_project_copying.png");
            // Raised before the click: should the click wait for the copy to stop, the feeder
            // still frees the blocked read after its pause. In the other order the two could wait
            // for each other.
            release.store(true);
            click(frame, VFrameDialog::Cancel);
        },
        &request, true);
    EXPECT_EQ(code, VFrameDialog::Cancel);
    EXPECT_FALSE(QFileInfo::exists(exportFolder)) << "the half-made export is removed";
    EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|已取消导出，未完成的导出目录已删除")});
    EXPECT_TRUE(QFileInfo::exists(outFolder)) << "the chosen folder stays";
}

TEST_F(ProjectExport, AMediaPathLeadingOutOfTheExportFolderIsNotCopiedAndTheExportSaysItIsIncomplete)
{
    // "/../../<path>" names the same file, but its mirrored name climbs out of the export folder.
    const QString climbing = QStringLiteral("/../..") + QDir::cleanPath(dir.path()) + QStringLiteral("/escape.mp4");
    ASSERT_TRUE(QFile::copy(clipB->path(), dir.filePath(QStringLiteral("escape.mp4"))));
    ASSERT_TRUE(QFileInfo::exists(climbing));
    clipB->setPath(climbing);
    // An empty mirrored name is how such a path is turned down.
    EXPECT_TRUE(VProjectManager::exportMirrorPath(climbing).isEmpty());
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360)),
                                                  entryOf(clipB, enginetest::axisRect(640, 0, 1280, 360))}),
              nullptr);
    // Taken after escape.mp4 is made and before the first page creates its folder, so the export
    // is the only thing that may differ later.
    const QStringList before = filesBelow(dir.path());

    const st_ExportParam request = firstPage(QStringLiteral("Escape"), 0);
    BoxAnswers boxes;
    copyPage(request, [&](VExportWidget* page, VFrameDialog* frame) {
        EXPECT_TRUE(page->isFinished());
        // Inside the callback a failed ASSERT leaves only the callback, which keeps first() from
        // being called on an empty list; copyPage still clicks Ok and closes the page.
        ASSERT_EQ(page->problems().size(), 1);
        EXPECT_TRUE(page->problems().first().contains(QStringLiteral("路径超出导出目录"))) << page->problems().first().toStdString();
        EXPECT_EQ(page->stateLabel()->text(), QStringLiteral("未完成，1 项出错"));
        EXPECT_EQ(visibleButtons(frame), QList<int>{VFrameDialog::Ok});
    }, "export_project_incomplete.png");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.first().startsWith(kTitle + QStringLiteral("|导出未完成，以下 1 项出错：")));

    const QString exportFolder = outFolder + QStringLiteral("/Escape");
    EXPECT_EQ(filesBelow(exportFolder),
              (QStringList{VProjectManager::exportMirrorPath(clipA->path()), QStringLiteral("show.orv"),
                           QStringLiteral("show.vdat")}));
    // Nothing was written outside the export folder, and the project file names no place outside it.
    QStringList after = filesBelow(dir.path());
    for (const QString& file : filesBelow(exportFolder))
        after.removeAll(QStringLiteral("out/Escape/") + file);
    EXPECT_EQ(after, before);
    // The refused clip stays in the saved library as an item with an empty path, so the list has
    // two entries and not one.
    EXPECT_EQ(savedMediaPaths(exportFolder + QStringLiteral("/show.orv")),
              (QStringList{exportForm(clipA->path()), QString()}));
}

TEST_F(ProjectExport, ADiskThatFillsDuringTheCopyEndsTheExportAsIncomplete)
{
    // A small volume of its own: what does not fit fails to be written.
    const QString small = dir.filePath(QStringLiteral("small disk"));
    ASSERT_TRUE(QDir().mkpath(small));
    // Mounting needs root, and the user id is tested first so that mount is not even tried without
    // it. Where either fails the test is skipped, not failed.
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                      QStringLiteral("-o"), QStringLiteral("size=8k"),
                                                                      QStringLiteral("tmpfs"), small})
                                != 0)
        GTEST_SKIP() << "no small volume can be mounted here";
    // Unmounts on every way out of the test, failed ASSERTs included. It is declared only after
    // the mount has succeeded, so a skipped test unmounts nothing.
    struct Unmount
    {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{small};
    // The volume holds 8 KiB in all, so a clip larger than 8192 bytes can't fit whatever else is
    // on it.
    ASSERT_GT(QFileInfo(clipA->path()).size(), 8 * 1024);
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360))}), nullptr);

    // The first page refuses the small volume with the real free-space figure.
    writeRegistryValue(QStringLiteral("exportPath"), small);
    {
        BoxAnswers boxes;
        run<VExportProject>(new VExportProject, kTitle, [](VExportProject*, VFrameDialog* frame) {
            click(frame, VFrameDialog::Ok);
            if (frame->isVisible())
                click(frame, VFrameDialog::Cancel);
        });
        EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|磁盘空间不足，请更换保存目录")});
    }

    // Run there all the same: the copy fails and the page says so.
    ASSERT_TRUE(QDir().mkpath(small + QStringLiteral("/Full")));
    st_ExportParam request;
    request.name = QStringLiteral("Full");
    request.path = small;
    BoxAnswers boxes;
    copyPage(request, [&](VExportWidget* page, VFrameDialog*) {
        // The number of problems is left open, because the project file goes to the same full
        // volume and may fail to be written too.
        EXPECT_FALSE(page->problems().isEmpty());
        EXPECT_NE(page->stateLabel()->text(), QStringLiteral("整理完成"));
        EXPECT_TRUE(page->stateLabel()->text().startsWith(QStringLiteral("未完成")));
    });
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.first().contains(clipA->path() + QStringLiteral("：写入失败")))
        << boxes.shown.first().toStdString();
    // No half-written copy is left, neither at the copy's name nor under a temporary one.
    EXPECT_FALSE(QFileInfo::exists(exportTargetPath(small + QStringLiteral("/Full"), clipA->path())));
    // Hidden files are asked for explicitly, since a plain listing leaves them out and a temporary
    // file with a leading dot would go unnoticed.
    EXPECT_TRUE(QDir(QFileInfo(exportTargetPath(small + QStringLiteral("/Full"), clipA->path())).absolutePath())
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
}
