#pragma once
// The stage the effect panel tests share: the real engine showing one program
// with a structured picture (distinct colours in every part) on a black
// 160 x 90 canvas, read back through an off-screen window. Made on first use,
// taken down before the engine stops.

#include "commands/programfileeffectcommands.h"
#include "effects/effectcatalogue.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "tests/commands/enginehelpers.h"

#include <QTemporaryDir>

#include <memory>

namespace paneltest {

constexpr int kStageWidth = 160;
constexpr int kStageHeight = 90;

class PanelStage
{
public:
    // Null when the engine or the picture could not be made.
    static PanelStage* instance()
    {
        static PanelStage* stage = [] {
            auto* made = new PanelStage;
            ::testing::AddGlobalTestEnvironment(new TakeDown(made));
            return made;
        }();
        return stage->m_item ? stage : nullptr;
    }

    VProgramFileItemBase* item() const { return m_item; }
    QString folder() const { return m_dir.path(); }

    // The canvas as it shows now (a few redraws, so that a change just sent
    // has reached the picture); null when nothing came back.
    QImage settle()
    {
        QImage last;
        for (int i = 0; i < 4; ++i) {
            enginetest::drain();
            last = m_shown->read();
        }
        return last;
    }

    // Waits until the canvas differs from the picture in some pixel by more
    // than the tolerance of the engine's rounding; the last picture read.
    bool waitDiffers(const QImage& before, QImage* after = nullptr)
    {
        const bool differs = enginetest::waitFor([&] {
            const QImage& now = m_shown->read();
            return !now.isNull() && countDifferent(before, now) > 0;
        });
        if (after)
            *after = m_shown->last();
        return differs;
    }

    static int countDifferent(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return a.width() * a.height();
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                    ++n;
            }
        return n;
    }

private:
    class TakeDown : public ::testing::Environment
    {
    public:
        explicit TakeDown(PanelStage* stage) : m_stage(stage) {}
        void TearDown() override { delete m_stage; }

    private:
        PanelStage* m_stage;
    };

    PanelStage()
    {
        initEffectCatalogue();
        CmdImpl::ProgramFile::installEffectCommands();
        m_api = enginetest::installRealEngine();
        if (!m_api)
            return;
        const QString picture = m_dir.path() + "/stage.png";
        if (!enginetest::ffmpeg({"-f", "lavfi", "-i",
                                 QStringLiteral("testsrc2=size=%1x%2").arg(kStageWidth).arg(kStageHeight), "-frames:v",
                                 "1", picture})) {
            ADD_FAILURE() << "ffmpeg made no picture";
            return;
        }
        VCanvasItem* output = enginetest::blackCurrentCanvas("OutputCanvas", kStageWidth, kStageHeight);
        VMediaItemBase* media = enginetest::addLibraryFile(picture);
        if (!output || !output->renderTarget() || !media) {
            ADD_FAILURE() << "no canvas or no library picture";
            return;
        }
        auto* manager = VProgramManager::instance();
        m_program = manager->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "Panels",
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        if (!m_program)
            return;
        VProgramFileItemBase* item =
            manager->addFileItem(VSafeObjectRegistry::createGuid(), media, nullptr, m_program->layerAt(0),
                                 enginetest::axisRect(0, 0, kStageWidth, kStageHeight), true, false, 0);
        if (!item) {
            ADD_FAILURE() << "no file item; media type " << media->type() << " state " << media->initState()
                          << " canvas " << (m_program->canvas() != nullptr) << " layer " << (m_program->layerAt(0) != nullptr);
            return;
        }
        m_program->play(m_api->alignedTime(1));
        m_shown = std::make_unique<enginetest::ShownCanvas>(m_api, output->renderTarget(), kStageWidth,
                                                            kStageHeight);
        if (!m_shown->isValid()) {
            ADD_FAILURE() << "no shown canvas";
            return;
        }
        // Shown once most of the canvas is no longer black.
        const QImage black = blackPicture();
        if (!enginetest::waitFor([&] {
                const QImage& now = m_shown->read();
                return !now.isNull() && countDifferent(black, now) > kStageWidth * kStageHeight / 2;
            })) {
            ADD_FAILURE() << "the picture did not show";
            return;
        }
        m_item = item;
    }

    static QImage blackPicture()
    {
        QImage black(kStageWidth, kStageHeight, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }

    ~PanelStage()
    {
        m_shown.reset();
        VProgramManager::instance()->clearAll();
        enginetest::drain();
    }

    QTemporaryDir m_dir;
    VEngineApi* m_api = nullptr;
    VProgramItem* m_program = nullptr;
    VProgramFileItemBase* m_item = nullptr;
    std::unique_ptr<enginetest::ShownCanvas> m_shown;
};

} // namespace paneltest
