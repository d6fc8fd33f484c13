#pragma once
// What the export page tests share: a real project on the real engine with
// two clips, a picture, a sound and a spare clip made by ffmpeg in its media
// group (in a folder whose name holds a space), preplans that show them as
// the program editor stores them, the program's look, and helpers that run a
// page in its dialog frame as the main window runs it and answer the message
// boxes it shows.

#include "tests/commands/enginehelpers.h"
#include "tests/sharedmedia.h"
#include "tests/ui/guitestkit.h"

#include "commands/projectcommands.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/programrecords.h"
#include "core/registrations/startuptables.h"
#include "dialogs/exportcopy.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/projectmanager.h"
#include "platform/registry.h"
#include "ui/programlook.h"
#include "ui/tipdlg.h"
#include "floorregistrations.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace exporttest {

using enginetest::drain;
using enginetest::waitFor;

inline QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Every file below the folder, by its path relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

inline void forgetExportFolder()
{
    if (auto key = OstPlatform::openRegistryKey(settingsRegistryPath())) {
        key->remove(QStringLiteral("exportPath"));
        key->sync();
    }
}

// The title and text of every message box shown while armed, each answered
// with the button of the code (or the first one it has of Ok, Yes).
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(int answer = VFrameDialog::Yes) : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    void setAnswer(int answer) { m_answer = answer; }
    QStringList shown;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = modal ? modal->findChild<VTipDlg*>() : nullptr;
        if (!box || !box->isVisible() || box == m_last)
            return;
        m_last = box;
        shown << box->windowTitle() + QLatin1Char('|') + box->textLabel()->text();
        for (int code : {m_answer, int(VFrameDialog::Ok), int(VFrameDialog::Yes)})
            if (QAbstractButton* b = UiTest::buttonWithCode(box, code)) {
                b->click();
                return;
            }
    }
    int m_answer;
    QTimer m_timer;
    QPointer<VTipDlg> m_last;
};

class ExportTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        forgetExportFolder();
        m_savedProbe = exportFreeSpaceProbe();
        m_savedApi = VEngineApi::installed();
        m_savedMedia = VMediaEngine::current();
        m_savedProgram = VProgramEngine::current();

        // The media, in a folder of the test's own whose path holds a space.
        mediaFolder = dir.filePath(QStringLiteral("show media/clips"));
        ASSERT_TRUE(QDir().mkpath(mediaFolder));
        const QList<QPair<const char*, QString>> made = {{"clip.mp4", QStringLiteral("opening clip.mp4")},
                                                         {"green.mp4", QStringLiteral("second.mp4")},
                                                         {"still.png", QStringLiteral("poster.png")},
                                                         {"sound.m4a", QStringLiteral("sound.m4a")},
                                                         {"small.mp4", QStringLiteral("spare.mp4")}};
        for (const auto& [shared, name] : made)
            ASSERT_TRUE(sharedmedia::copy(shared, mediaFolder + QLatin1Char('/') + name));

        // As at the program's start, once: the managers' hooks (the project
        // writer's media path forms among them) and the commands.
        static const bool started [[maybe_unused]] = [] {
            installLinkedFloors();
            return true;
        }();
        VEngineApi::install(nullptr);
        api = enginetest::installRealEngine();
        ASSERT_NE(api, nullptr);
        auto* canvases = VCanvasManager::instance();
        output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), 1920, 1080);
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("EditCanvas"), 1920, 1080);
        canvases->setCurrentCanvas(output);

        VConfiger* settings = VConfiger::instance();
        settings->setValue("AutoBackup", false);
        settings->setValue("AutoBackupPath", dir.filePath(QStringLiteral("backups")));

        m_savedSheet = qApp->styleSheet();
        m_savedPalette = QApplication::palette();
        m_savedStyle = QApplication::style()->objectName();
        installProgramLook(qApp);

        CmdImpl::Project::installProjectCommands();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("project"))));
        projectFile = dir.filePath(QStringLiteral("project/show.orv"));
        ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(projectFile));
        drain();
        VMediaManager* library = VMediaManager::instance();
        ASSERT_NE(library->getMediaGroup(1), nullptr);
        ASSERT_NE(library->getMediaGroup(8), nullptr);
        // A new project starts with the demo media; the operator takes them
        // out, so the library holds the test's media alone.
        for (VMediaItemBase* demo : library->getMediaGroup(1)->mediaItems(true))
            ASSERT_TRUE(library->removeMediaItem(demo, true));
        clipA = add(QStringLiteral("opening clip.mp4"));
        clipB = add(QStringLiteral("second.mp4"));
        picture = add(QStringLiteral("poster.png"));
        sound = add(QStringLiteral("sound.m4a"));
        spare = add(QStringLiteral("spare.mp4"));
        for (VMediaItemBase* item : {clipA, clipB, picture, sound, spare})
            ASSERT_NE(item, nullptr);
        ASSERT_TRUE(waitFor([&] {
            for (VMediaItemBase* item : {clipA, clipB, picture, sound, spare})
                if (item->initState() != InitReady)
                    return false;
            return true;
        }));
        planGroup = library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("组1"), 8,
                                      library->getMediaGroup(8), -1, true, true);
        ASSERT_NE(planGroup, nullptr);
        outFolder = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(outFolder));
    }

    void TearDown() override
    {
        drain();
        VProjectManager::instance()->closeProjectCommand();
        drain();
        EXPECT_TRUE(enginetest::clearCase());
        exportFreeSpaceProbe() = m_savedProbe;
        forgetExportFolder();
        VEngineApi::install(m_savedApi);
        VMediaEngine::install(m_savedMedia);
        VProgramEngine::install(m_savedProgram);
        qApp->setStyleSheet(m_savedSheet);
        QApplication::setPalette(m_savedPalette);
        if (!m_savedStyle.isEmpty())
            QApplication::setStyle(m_savedStyle);
    }

    VMediaItemBase* add(const QString& name)
    {
        return enginetest::addLibraryFile(mediaFolder + QLatin1Char('/') + name);
    }

    // A file entry as the program editor stores it: the medium at the rectangle.
    static st_ProgramFileStru entryOf(const QString& resourceId, int type, const QString& name, const PointRect& at)
    {
        st_ProgramFileStru entry;
        entry.guid = VSafeObjectRegistry::createGuid();
        entry.resourceid = resourceId;
        entry.type = type;
        entry.name = name;
        entry.position = at;
        return entry;
    }
    static st_ProgramFileStru entryOf(VMediaItemBase* media, const PointRect& at)
    {
        return entryOf(media->info().resourceid, media->type(), media->info().name, at);
    }

    // A preplan of the preplan group whose stored program holds the entries in order.
    VPrePlanMediaItem* addPrePlan(const QString& name, const QList<st_ProgramFileStru>& entries)
    {
        st_PreplanMediaStru record;
        record.name = name;
        record.resourceid = VSafeObjectRegistry::createGuid();
        record.planGroup = planGroup->name();
        record.kvshortcut = -1;
        VDataPack program;
        program.setName(QStringLiteral("Program"));
        program.setAttribute(QStringLiteral("name"), name);
        VDataPack layers;
        layers.setName(QStringLiteral("LayerList"));
        VDataPack layer;
        layer.setName(QStringLiteral("layer"));
        for (const st_ProgramFileStru& entry : entries) {
            VDataPack file;
            file.setName(QStringLiteral("file"));
            packFileItemRecord(entry, file);
            layer.appendChild(file);
        }
        layers.appendChild(layer);
        program.appendChild(layers);
        record.content.appendChild(program);
        return VMediaManager::instance()->loadPrePlan(planGroup, record);
    }

    // Runs the page in a frame as the main window runs it; the step gets the
    // page once the frame is up and must end the run. The code that closed it.
    template <class Page>
    int run(Page* page, const QString& title, std::function<void(Page*, VFrameDialog*)> step,
            void* record = nullptr, bool copyPage = false)
    {
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel);
        if (copyPage) {
            frame.setButtonsVisible(VFrameDialog::Cancel);
            frame.setContentData(record);
        }
        UiTest::whenShown([page, step](QDialog*, VFrameDialog* running) { step(page, running); });
        const int code = frame.exec(nullptr, true);
        if (!copyPage && record && code != VFrameDialog::Cancel && code != VFrameDialog::Close)
            frame.getContentData(record);
        return code;
    }

    static void click(VFrameDialog* frame, int code)
    {
        QAbstractButton* b = UiTest::buttonWithCode(frame, code);
        ASSERT_NE(b, nullptr) << code;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The visible buttons of the frame, by code, in ascending order.
    static QList<int> visibleButtons(VFrameDialog* frame)
    {
        QList<int> codes;
        for (QAbstractButton* b : frame->buttons())
            if (!b->isHidden())
                codes << VFrameDialog::standardButtonOf(b);
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    // The frame with its page, as the operator sees it, into the build folder.
    static void screenshot(VFrameDialog* frame, const char* name)
    {
        QWidget* window = frame->window();
        window->grab().save(UiTest::screenshotPath(name));
    }

    QTemporaryDir dir;
    QString mediaFolder;
    QString projectFile;
    QString outFolder;
    VEngineApi* api = nullptr;
    VCanvasItem* output = nullptr;
    VMediaItemBase* clipA = nullptr;
    VMediaItemBase* clipB = nullptr;
    VMediaItemBase* picture = nullptr;
    VMediaItemBase* sound = nullptr;
    VMediaItemBase* spare = nullptr;
    VMediaGroup* planGroup = nullptr;

private:
    std::function<qint64(const QString&)> m_savedProbe;
    VEngineApi* m_savedApi = nullptr;
    VMediaEngine* m_savedMedia = nullptr;
    VProgramEngine* m_savedProgram = nullptr;
    QString m_savedSheet;
    QPalette m_savedPalette;
    QString m_savedStyle;
};

}  // namespace exporttest
