#pragma once
// The input-source page on the real engine: pictures made by ffmpeg go into
// the library, file items are placed on a processor program (use flag 4, on
// the canvas "OutputCanvas_R6") or an ordinary one with the program editor's
// Add command (which attaches the transparency and clip effects), the page is
// bound through bus 1002 as the editor does, and every command the page runs
// is caught on its way to the LAN peers.

#include "panels/properties/r6inputsrcargpage.h"

#include "commands/programfileeffectcommands.h"
#include "commands/programfileplacement.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrect.h"
#include "tests/processorprogramkind.h"
#include "tests/commands/enginehelpers.h"
#include "tests/recordinglink.h"

#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace inputsourcetest {

using enginetest::axisRect;
using enginetest::drain;
using enginetest::waitFor;

// Catches the user-interface actions posted on bus 1004.
class ActionRecorder : public QObject
{
public:
    ActionRecorder() { VMsgEngine::instance()->subscribe(this, MsgId::UiActionTriggered); }
    ~ActionRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> actions;

protected:
    void customEvent(QEvent* event) override
    {
        try {
            actions.append(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
        } catch (const Any::bad_cast_exception&) {
        }
    }
};

class InputSourcePageTest : public ::testing::Test
{
protected:
    // Processor programs are made by their own kind, as in the program.
    ProcessorProgramKind processorKind;

    // The source pictures are this size: clipping by pixels counts in it.
    static constexpr int kSourceWidth = 1920;
    static constexpr int kSourceHeight = 1080;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_api = enginetest::installRealEngine();
        ASSERT_NE(m_api, nullptr);
        initEffectCatalogue();
        CmdImpl::ProgramFile::installEffectCommands();
        VCanvasManager* canvases = VCanvasManager::instance();
        for (const char* name : {"OutputCanvas_R6", "EditCanvas"})
            ASSERT_NE(canvases->createCanvas(VSafeObjectRegistry::createGuid(), QString::fromLatin1(name), 640, 360)
                          ->renderTarget(),
                      nullptr);
        VCMD::VCommandManager::instance()->setLanLink(&m_peers);
        m_page = std::make_unique<R6InputSrcArgPage>();
        m_page->resize(486, 569);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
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

    const R6InputSrcArgPage::Ui& ui() const { return m_page->ui(); }

    // A still picture of the source size with a different top and bottom.
    VMediaItemBase* picture()
    {
        if (!m_picture) {
            const QString path = m_dir.filePath(QStringLiteral("camera.png"));
            const QString source = QStringLiteral("color=c=red:size=%1x%2").arg(kSourceWidth).arg(kSourceHeight);
            EXPECT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", source, "-vf",
                                            "drawbox=x=0:y=540:w=1920:h=540:color=blue:t=fill", "-frames:v", "1",
                                            path}));
            m_picture = enginetest::addLibraryFile(path);
        }
        return m_picture;
    }

    // A program of the use flag (4 the processor's output, 2 the pre-edit
    // canvas) with one layer, made once per case.
    VProgramItem* programOf(int useFlag)
    {
        VProgramItem*& program = m_programs[useFlag];
        if (!program)
            program = VProgramManager::instance()->createProgram(
                VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag,
                                                  QStringLiteral("Program %1").arg(useFlag),
                                                  {VSafeObjectRegistry::createGuid()}),
                true);
        return program;
    }

    // The picture placed on the program of the use flag by the Add command.
    VProgramFileItemBase* place(int useFlag, const PointRect& where = axisRect(100, 50, 580, 320))
    {
        VMediaItemBase* media = picture();
        VProgramItem* program = programOf(useFlag);
        if (!media || !program)
            return nullptr;
        auto add = std::make_shared<CmdImpl::ProgramFile::Add>(media, program->layerAt(0), where, 0);
        auto* item = VCMD::runCommand(add).cast<VProgramFileItemBase*>();
        drain();
        return item;
    }

    void pick(VProgramFileItemBase* item)
    {
        VMsgEngine::instance()->postData(MsgId::FileItemSelected, item, false);
        drain();
    }

    // Replaces the field's text by typing, one key at a time.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The parameters of the item's applied effect (empty without one).
    static EffectParams effectParams(VProgramFileItemBase* item, int id)
    {
        EffectParams params;
        item->findEffectInstance(id, params);
        return params;
    }
    // Changes parameters of the item's applied effect as the item's own call
    // does (through the effect command), not through the page.
    static void changeEffect(VProgramFileItemBase* item, int id,
                             std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        EffectParams params = effectParams(item, id);
        for (const auto& [name, value] : values)
            setEffectParamValue(params, QString::fromLatin1(name), value);
        item->modifyEffect(id, params);
    }
    static float param(VProgramFileItemBase* item, int id, const char* name)
    {
        return getEffectParamFloat(effectParams(item, id), QString::fromLatin1(name));
    }

    // Waits for the notices of a command to reach the page.
    static bool settle(const std::function<bool()>& done) { return waitFor(done, 10000); }

    QTemporaryDir m_dir;
    VEngineApi* m_api = nullptr;
    VMediaItemBase* m_picture = nullptr;
    QMap<int, VProgramItem*> m_programs;
    RecordingLink m_peers;
    std::unique_ptr<R6InputSrcArgPage> m_page;
    // Media items outside the library, destroyed after the programs that use them.
    std::vector<std::unique_ptr<VMediaItemBase>> m_ownMedia;
};

}  // namespace inputsourcetest
