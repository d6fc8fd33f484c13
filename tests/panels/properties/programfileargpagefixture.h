#pragma once
// What the program-file page tests share: a recording engine with stand-in
// media and effect engines, the edit canvas with one program of one layer as
// its current program, file items placed on that layer through the program
// manager, the page itself shown in a window, and a LAN link that records
// every command offered to the peers.

#include "model/fakeprogramengine.h"
#include "model/recordingengine.h"
#include "tests/commands/fakeeffectengine.h"
#include "tests/media/fakemediaengine.h"

#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "media/filemediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "tests/recordinglink.h"
#include "panels/properties/programfileargpage.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fileargtest {

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

// Corners equal within the tolerance (a hundredth unless given).
inline bool nearQuad(const PointRect& a, const PointRect& b, double tolerance = 0.01)
{
    const double d[] = {a.ltx - b.ltx, a.lty - b.lty, a.rtx - b.rtx, a.rty - b.rty,
                        a.lbx - b.lbx, a.lby - b.lby, a.rbx - b.rbx, a.rby - b.rby};
    for (double x : d)
        if (std::abs(x) > tolerance)
            return false;
    return true;
}

inline std::string quadText(const PointRect& q)
{
    return QStringLiteral("(%1,%2) (%3,%4) (%5,%6) (%7,%8)")
        .arg(q.ltx)
        .arg(q.lty)
        .arg(q.rtx)
        .arg(q.rty)
        .arg(q.lbx)
        .arg(q.lby)
        .arg(q.rbx)
        .arg(q.rby)
        .toStdString();
}

// The commands this host offers to its LAN peers, as a peer receives them.
class RecordingLanLink : public RecordingLink
{
public:
    struct Sent
    {
        int typeId;
        QString pack;
    };
    std::vector<Sent> sent() const
    {
        std::vector<Sent> all;
        for (const VCMD::VPeerMessage& m : messages())
            all.push_back({m.typeId, m.packText});
        return all;
    }
    int count(int typeId) const
    {
        int n = 0;
        for (const Sent& s : sent())
            n += s.typeId == typeId ? 1 : 0;
        return n;
    }
};

class FileArgPageTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // Kept for the whole run; installed again in case the real engine,
        // started by another case of this process, took its place.
        m_previousApi = VEngineApi::installed();
        m_previousEffects = VEffectEngine::current();
        static RecordingEngine* const engineApi = new RecordingEngine;
        VEngineApi::install(engineApi);
        static FakeEffectEngine* const effects = new FakeEffectEngine;
        VEffectEngine::install(effects);
        initEffectCatalogue();
        // The canvases on this engine (a canvas of the name made on another
        // engine by an earlier case is replaced).
        VCanvasManager* canvases = VCanvasManager::instance();
        output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), 1920, 1080);
        edit = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("EditCanvas"), 1920, 1080);
        canvases->setCurrentCanvas(edit);
        program = std::make_unique<VProgramItem>(VSafeObjectRegistry::createGuid(), QStringLiteral("P"));
        program->setUseFlag(2);
        program->addLayer(VSafeObjectRegistry::createGuid(), QStringLiteral("L"));
        edit->addProgram(program.get());

        VCMD::VCommandManager::instance()->setLanLink(&lan);

        page = std::make_unique<VProgramFileArgPage>();
        page->resize(420, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    void TearDown() override
    {
        page.reset();
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        VMsgEngine::instance()->postAny(MsgId::ProgramRemoving, program.get(), false);
        program.reset();
        drain();
        media.clear();
        VEffectEngine::install(m_previousEffects);
        VEngineApi::install(m_previousApi);
    }

    // A file item of a media item of the kind on the program's layer.
    VProgramFileItemBase* place(int type, const PointRect& quad, const QString& name = QStringLiteral("clip.mp4"))
    {
        auto item = std::make_unique<VFileMediaItem>(type, VSafeObjectRegistry::createGuid(),
                                                     QDir::temp().filePath(name));
        item->setInitState(InitReady);
        VProgramFileItemBase* file = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), item.get(), nullptr, program->layerAt(0), quad, true, false, 0);
        media.push_back(std::move(item));
        if (file)
            file->setName(name);
        return file;
    }

    // The file item picked in the program editor.
    void pick(VProgramFileItemBase* item)
    {
        VMsgEngine::instance()->postData(MsgId::FileItemSelected, item, false);
        drain();
    }

    const VProgramFileArgPage::Ui& ui() const { return page->ui(); }

    // Replaces the field's whole text by typing, one key at a time.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    VEngineApi* m_previousApi = nullptr;
    VEffectEngine* m_previousEffects = nullptr;
    FakeProgramEngine programEngine;
    FakeMediaEngine mediaEngine;
    RecordingLanLink lan;
    VCanvasItem* output = nullptr;
    VCanvasItem* edit = nullptr;
    std::unique_ptr<VProgramItem> program;
    std::unique_ptr<VProgramFileArgPage> page;
    // Destroyed after the program that uses them.
    std::vector<std::unique_ptr<VMediaItemBase>> media;
};

}  // namespace fileargtest
