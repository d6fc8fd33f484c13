#pragma once
// The program-file page on the real engine: media made by ffmpeg go into the
// library, file items are placed with the program editor's Add command, the
// page is bound through bus 1002 as the editor does, and every command the
// page runs is caught on its way to the LAN peers (type id and pack).

#include "ui/durationedit.h"
#include "panels/properties/programfileargpage.h"

#include "commands/programfileeffectcommands.h"
#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"
#include "tests/recordinglink.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"
#include "tests/preplangroupnames.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace filepagetest {

using enginetest::drain;
using enginetest::waitFor;

// The commands offered to the peers, as the peers receive them.
class PeerRecorder : public RecordingLink
{
public:
    struct Sent
    {
        int typeId = 0;
        QString packText;
    };
    QList<Sent> sent() const
    {
        QList<Sent> all;
        for (const VCMD::CommandPtr& command : commands)
            all.append({command->typeId(), command->arguments().toBase64()});
        return all;
    }
    QStringList typeIds() const
    {
        QStringList ids;
        for (const Sent& s : sent())
            ids << QString::number(s.typeId);
        return ids;
    }
    // The BaseSetting commands as a peer rebuilds them: (mask, record).
    QList<std::pair<int, st_ProgramFileStru>> baseSettings() const
    {
        QList<std::pair<int, st_ProgramFileStru>> out;
        for (const Sent& s : sent()) {
            if (s.typeId != 514)
                continue;
            QString guid;
            st_ProgramFileStru record;
            int mask = 0;
            QList<std::pair<int, bool>> flags;
            VDataPack::unpackArgs(VDataPack::fromBase64(s.packText), guid, record, mask, flags);
            out.append({mask, record});
        }
        return out;
    }
};

class FilePageEngineTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_api = enginetest::installRealEngine();
        ASSERT_NE(m_api, nullptr);
        initEffectCatalogue();
        CmdImpl::ProgramFile::installEffectCommands();
        auto* canvases = VCanvasManager::instance();
        canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), kWidth, kHeight);
        m_edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("EditCanvas"), kWidth,
                                        kHeight);
        ASSERT_NE(m_edit->renderTarget(), nullptr);
        canvases->setCurrentCanvas(m_edit);
        VCMD::VCommandManager::instance()->setLanLink(&m_peers);
        m_page = std::make_unique<VProgramFileArgPage>();
        m_page->resize(725, 980);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        // Typing moves the focus from editor to editor as on a desktop.
        m_page->activateWindow();
        (void)QTest::qWaitForWindowActive(m_page.get());
    }

    void TearDown() override
    {
        VMsgEngine::instance()->postData(MsgId::FileItemSelected, nullptr, false);
        m_page.reset();
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        EXPECT_TRUE(enginetest::clearCase());
    }

    const VProgramFileArgPage::Ui& ui() const { return m_page->ui(); }

    // A clip of lavfi source made by ffmpeg (e.g. "color=c=blue:size=64x36:rate=25" for 4 s).
    QString makeMedia(const QString& name, const QStringList& args)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(enginetest::ffmpeg(args + QStringList{path})) << name.toStdString();
        return path;
    }
    QString makeVideo()
    {
        return makeMedia(QStringLiteral("clip.mp4"), {"-f", "lavfi", "-i", "color=c=blue:size=64x36:rate=25",
                                                      "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    }
    QString makePicture()
    {
        return makeMedia(QStringLiteral("still.png"),
                         {"-f", "lavfi", "-i", "color=c=green:size=64x36", "-frames:v", "1"});
    }

    // An edit program with one layer holding the media, placed by the Add
    // command (which also attaches the default effects).
    VProgramFileItemBase* place(VMediaItemBase* media)
    {
        if (!media)
            return nullptr;
        if (!m_program) {
            m_program = VProgramManager::instance()->createProgram(
                VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 2, QStringLiteral("Edit"),
                                                  {VSafeObjectRegistry::createGuid()}),
                true);
            if (!m_program)
                return nullptr;
        }
        auto add = std::make_shared<CmdImpl::ProgramFile::Add>(media, m_program->layerAt(0),
                                                               enginetest::axisRect(0, 0, 320, 180), 0);
        auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
        drain();
        return item;
    }
    VProgramFileItemBase* placeFile(const QString& path) { return place(enginetest::addLibraryFile(path)); }

    void bind(VProgramFileItemBase* item)
    {
        VMsgEngine::instance()->postData(MsgId::FileItemSelected, item, false);
        drain();
    }

    // Runs the action expecting the program's warning box; answers it with
    // Ok and returns its text (empty when none came up).
    QString warningOf(const std::function<void()>& action)
    {
        QString text;
        UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
            if (auto* box = qobject_cast<VTipDlg*>(frame)) {
                text = frame->windowTitle() + QLatin1Char('|') + box->textLabel()->text();
                QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
            }
        });
        action();
        waitFor([&] { return !text.isEmpty(); }, 5000);
        drain();
        return text;
    }

    // Types a length into an editor and finishes it with Enter, as an operator does.
    void typeLength(VDurationEdit* edit, const QString& text)
    {
        auto* field = edit->findChild<QLineEdit*>();
        edit->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(edit, Qt::Key_Return);
        drain();
    }

    QTemporaryDir m_dir;
    VEngineApi* m_api = nullptr;
    VCanvasItem* m_edit = nullptr;
    VProgramItem* m_program = nullptr;
    PeerRecorder m_peers;
    std::unique_ptr<VProgramFileArgPage> m_page;
};

}  // namespace filepagetest
