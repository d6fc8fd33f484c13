#pragma once
// What the preplan page tests share: a real project on the real engine (its
// canvases and default programs), media made by ffmpeg in the library, the
// preplan-group list and a tile view of the media group in one window beside
// the page, preplans saved from the output canvas's program with the
// save-as-preplan command as the program editor saves them, and a LAN link
// that records what the command manager forwards to peers.

#include "tests/commands/displayblackswitch.h"
#include "tests/commands/enginehelpers.h"
#include "tests/ui/guitestkit.h"

#include "commands/preplancommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/preplanshortcutcommands.h"
#include "commands/programfileplacement.h"
#include "commands/projectcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/preplangroupwidget.h"
#include "panels/properties/preplaninfopage.h"
#include "panels/properties/preplanmediarows.h"
#include "ui/programlook.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"
#include "tests/recordinglink.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace preplanpagetest {

using enginetest::drain;
using enginetest::waitFor;

// Counts one bus id and keeps the int payloads of its Any messages.
class BusCounter : public QObject
{
public:
    explicit BusCounter(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~BusCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;
    QList<int> values;

protected:
    void customEvent(QEvent* event) override
    {
        ++count;
        if (dynamic_cast<VAnyDataEvent*>(event))
            values << dynamic_cast<VAnyDataEvent&>(*event).value().cast<int>();
    }
};

// The title and text of every message box shown while it is armed (each closed with Ok).
struct BoxLog
{
    QStringList shown;
    void expectOne()
    {
        UiTest::whenShown([this](QDialog*, VFrameDialog* frame) {
            auto* box = qobject_cast<VTipDlg*>(frame);
            if (!box)
                return;
            shown << frame->windowTitle() + QStringLiteral("|") + box->textLabel()->text();
            QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
        });
    }
};

// Media made once per process: a 1920 x 1080 clip of two seconds and a picture.
struct MadeMedia
{
    QTemporaryDir dir;
    QString clip;
    QString picture;
    QString error;
};

inline const MadeMedia& madeMedia()
{
    static MadeMedia made;
    static const bool once = [] {
        MadeMedia& m = made;
        m.clip = m.dir.filePath(QStringLiteral("wide clip.mp4"));
        m.picture = m.dir.filePath(QStringLiteral("poster.png"));
        if (!enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=10", "-t", "2", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p", m.clip}))
            m.error = QStringLiteral("ffmpeg could not make the clip");
        else if (!enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v", "1", m.picture}))
            m.error = QStringLiteral("ffmpeg could not make the picture");
        return true;
    }();
    (void)once;
    return made;
}

class PrePlanPageTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        ASSERT_TRUE(madeMedia().error.isEmpty()) << madeMedia().error.toStdString();
        m_savedApi = VEngineApi::installed();
        m_savedMedia = VMediaEngine::current();
        m_savedProgram = VProgramEngine::current();
        VEngineApi::install(nullptr);
        api = enginetest::installRealEngine();
        ASSERT_NE(api, nullptr);
        m_savedLink = VCMD::VCommandManager::instance()->lanLink();
        VCMD::VCommandManager::instance()->setLanLink(&link);

        auto* canvases = VCanvasManager::instance();
        output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), 1920, 1080);
        edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("EditCanvas"), 1920, 1080);
        canvases->setCurrentCanvas(output);

        // The program's look, as the operator sees the page.
        m_savedSheet = qApp->styleSheet();
        m_savedPalette = QApplication::palette();
        m_savedStyle = QApplication::style()->objectName();
        installProgramLook(qApp);

        // The window: the preplan-group list, the media tiles and the page, as
        // the play page has them side by side.
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        host->resize(1320, 700);
        host->setStyleSheet(QStringLiteral("QWidget#host{background:#2b2c30;}"));
        groups = new VPrePlanGroupWidget(host.get());
        groups->setGeometry(0, 0, 520, 340);
        tiles = new VMediaPlayContainer(host.get());
        tiles->setGeometry(0, 350, 520, 340);
        page = new VPrePlanInfoPage(host.get());
        page->setGeometry(900, 4, 410, 692);
        m_savedMainWidget = VShortCutManager::instance()->mainWidget();
        VShortCutManager::instance()->setMainWidget(host.get());

        ASSERT_TRUE(dir.isValid());
        // The project and preplan commands as start-up installs them.
        CmdImpl::Project::installProjectCommands();
        CmdImpl::Preplan::installPreplanCommands();
        ASSERT_TRUE(VProjectManager::instance()->createProjectCommand(dir.filePath(QStringLiteral("show.orv"))));
        drain();
        VMediaManager* library = VMediaManager::instance();
        ASSERT_NE(library->getMediaGroup(1), nullptr);
        ASSERT_NE(library->getMediaGroup(8), nullptr);
        clip = enginetest::addLibraryFile(madeMedia().clip);
        picture = enginetest::addLibraryFile(madeMedia().picture);
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(waitFor([&] { return clip->initState() == InitReady && picture->initState() == InitReady; }));
        ASSERT_TRUE(waitFor([&] { return !clip->thumbnail().isNull(); }));
        tiles->setGroup(library->getMediaGroup(1), nullptr);
        for (VMediaItemBase* item : library->getMediaGroup(1)->mediaItems(false))
            tiles->addItem(item, true);

        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->activateWindow();
        (void)QTest::qWaitForWindowActive(host.get());
        drain();
    }

    void TearDown() override
    {
        drain();
        VProjectManager::instance()->closeProjectCommand();
        drain();
        host.reset();
        drain();
        EXPECT_TRUE(enginetest::clearCase());
        VShortCutManager::instance()->setMainWidget(m_savedMainWidget);
        VCMD::VCommandManager::instance()->setLanLink(m_savedLink);
        VConfiger::instance()->setValue("RealMode", false);
        VEngineApi::install(m_savedApi);
        VMediaEngine::install(m_savedMedia);
        VProgramEngine::install(m_savedProgram);
        qApp->setStyleSheet(m_savedSheet);
        QApplication::setPalette(m_savedPalette);
        if (!m_savedStyle.isEmpty())
            QApplication::setStyle(m_savedStyle);
    }

    // A file item of the medium in the output canvas's current program.
    VProgramFileItemBase* place(VMediaItemBase* media, double left)
    {
        VProgramItem* program = output->currentProgram();
        EXPECT_NE(program, nullptr);
        if (!program)
            return nullptr;
        return VProgramManager::instance()->addFileItem(VSafeObjectRegistry::createGuid(), media, nullptr,
                                                        program->layerAt(0),
                                                        enginetest::axisRect(left, 0, left + 320, 180), true, false, 0);
    }

    // Saves the output canvas's program as a preplan of the list's current
    // group, as the program editor's save-as-preplan does; the program is
    // emptied afterwards.
    VPrePlanMediaItem* savePrePlan(const QString& name, const QList<VMediaItemBase*>& media)
    {
        VProgramItem* program = output->currentProgram();
        EXPECT_NE(program, nullptr);
        if (!program)
            return nullptr;
        double left = 0;
        for (VMediaItemBase* item : media) {
            EXPECT_NE(place(item, left), nullptr);
            left += 330;
        }
        const int row = std::max(0, groups->currentRow());
        const Any result = VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPreplan>(
            name, VSafeObjectRegistry::createGuid(), row, true, nullptr));
        for (VProgramFileItemBase* item : program->fileItems(-1))
            VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(item->guid()));
        drain();
        if (result.type() != typeid(VMediaItemBase*))
            return nullptr;
        return qobject_cast<VPrePlanMediaItem*>(result.cast<VMediaItemBase*>());
    }

    // Clicks the entry's tile: the preplan list's tiles for preplans, the media tiles otherwise.
    void choose(VMediaItemBase* item)
    {
        VMediaPlayContainer* view = qobject_cast<VPrePlanMediaItem*>(item) ? groups->mediaLib()->thumbView() : tiles;
        ASSERT_NE(view, nullptr);
        VMediaPlayerWidget* tile = view->tileForGuid(item->guid());
        ASSERT_NE(tile, nullptr) << item->name().toStdString();
        QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        drain();
    }

    // The page with the program's look, grabbed into the build folder.
    void screenshot(const char* name)
    {
        drain();
        host->repaint();
        const QImage shot = host->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(UiTest::screenshotPath(name));
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (VMediaInfoItem* row : page->rows())
            names << (row->widget() ? row->widget()->nameLabel()->toolTip() : QStringLiteral("(none)"));
        return names;
    }

    VEngineApi* api = nullptr;
    RecordingLink link;
    VCanvasItem* output = nullptr;
    VCanvasItem* edit = nullptr;
    std::unique_ptr<QWidget> host;
    VPrePlanGroupWidget* groups = nullptr;
    VMediaPlayContainer* tiles = nullptr;
    VPrePlanInfoPage* page = nullptr;
    VMediaItemBase* clip = nullptr;
    VMediaItemBase* picture = nullptr;
    QTemporaryDir dir;

private:
    VEngineApi* m_savedApi = nullptr;
    VMediaEngine* m_savedMedia = nullptr;
    VProgramEngine* m_savedProgram = nullptr;
    VCMD::VLanLink* m_savedLink = nullptr;
    QWidget* m_savedMainWidget = nullptr;
    QString m_savedSheet;
    QPalette m_savedPalette;
    QString m_savedStyle;
    // No output windows here: the black output is only recorded.
    DisplayBlackSwitch m_blackSwitch;
};

}  // namespace preplanpagetest
