/*
 * Puts a shown program edit panel over a real two-layer program, so that tests can send bus
 * messages and watch how the panel reacts. SetUp builds from the model outwards: canvases,
 * program, panel, and last the panel is given the program's canvas. Tests then add file items and
 * monitors, send messages through the post helpers and call drain when queued events must be
 * delivered. TearDown undoes this and switches the listed settings off. BusRecorder is independent
 * of the fixture and keeps the posts a test subscribes to.
 */
#pragma once
// A program edit panel over the edit canvas with a recording engine, real
// programs, file items and display items, and a recorder of bus posts.

#include "media/fakemediaengine.h"
#include "model/fakeprogramengine.h"
#include "model/recordingengine.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "media/filemediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "panels/programeditwidget.h"
#include "renderedit/rendereditwidget.h"
#include "core/commandmanager.h"
#include "model/projectmanager.h"
#include "tests/commands/displayblackswitch.h"
#include "ui/uilib/toolbutton.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

// Keeps the ids and payloads of the posts it was subscribed to.
class BusRecorder : public QObject
{
public:
    explicit BusRecorder(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    struct Post
    {
        int id;
        int action;  // Any<int> payloads
        void* data;  // pointer payloads
    };
    QList<Post> posts;

protected:
    void customEvent(QEvent* event) override
    {
        // Starts from values that mean no payload: action -1 and null data. An event of neither
        // kind, or an Any payload that is not an int, is still recorded with its id, so the length
        // of posts counts deliveries.
        Post p{int(event->type()), -1, nullptr};
        if (auto* a = dynamic_cast<VAnyDataEvent*>(event)) {
            if (a->value().type() == typeid(int))
                p.action = a->value().cast<int>();
        } else if (auto* d = dynamic_cast<VDataEvent*>(event)) {
            p.data = d->data();
        }
        posts << p;
    }
};

class ProgramEditMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VCanvasManager* canvases = VCanvasManager::instance();
        // The manager is a singleton, so canvases from an earlier test in the same process may
        // still exist; the start set is made just when EditCanvas is missing.
        if (!canvases->canvasByName(QStringLiteral("EditCanvas")))
            canvases->createStartCanvases();
        program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(QStringLiteral("pe-msg-program"), 2, QStringLiteral("Edit"),
                                              {QStringLiteral("pe-msg-layer-a"), QStringLiteral("pe-msg-layer-b")}),
            true);
        ASSERT_NE(program, nullptr);
        ASSERT_NE(program->canvas(), nullptr);
        canvases->setCurrentCanvas(program->canvas());

        panel = std::make_unique<VProgramEditWidget>();
        // The controls this part of the panel drives; made here when the
        // construction does not make them.
        auto& ui = panel->m_ui;
        // Walks over the addresses of the panel's own fields, so filling a null slot makes the
        // panel itself use the new button. The panel is its parent and deletes it.
        for (auto [slot, name] : {std::pair{&ui.pBtnBlack, "pBtnBlack"}, std::pair{&ui.btnMonitorEdit, "btnMonitorEdit"},
                                  std::pair{&ui.btnOutput_Keepprogress, "btnOutput_Keepprogress"},
                                  std::pair{&ui.realModeButton, "realModeButton"}}) {
            if (!*slot) {
                *slot = new VToolButton(panel.get());
                (*slot)->setObjectName(QLatin1String(name));
                (*slot)->setCheckable(true);
            }
        }
        if (!ui.frame)
            ui.frame = new QFrame(panel.get());
        panel->resize(1100, 700);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        panel->setCanvas(program->canvas());
        ASSERT_EQ(surface()->canvas(), program->canvas());
    }

    // The order counts. Rects leave the surface first, because surface() goes through the panel;
    // then the panel goes, then the program, and the monitors are freed after both.
    void TearDown() override
    {
        postData(MsgId::ProjectCloseStarted, nullptr);
        for (VProgramFileItemBase* item : program->fileItems(-1))
            if (item->renderRect())
                surface()->removeRenderRect(item->renderRect());
        for (auto& monitor : monitors) {
            for (VRenderRectBase* rect : monitor->rectsMatching())
                surface()->removeRenderRect(rect);
            VRenderRectManager::instance()->destroyRenderRectsOf(monitor.get());
        }
        panel.reset();
        VProgramManager::instance()->removeProgram(program);
        monitors.clear();
        for (auto [key, value] : {std::pair{"RealMode", false}, std::pair{"BlackForbidEdit", false},
                                  std::pair{"RT_Locked", false}, std::pair{"RT_BlackOutput", false}})
            VConfiger::instance()->setValue(QLatin1String(key), value);
        // Delivers what the steps above left queued while the fixture's engines still exist, so
        // that it does not run into the next test.
        drain();
    }

    static void drain()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    VRenderEditWidget* surface() const { return panel->renderEditWidget(); }
    VToolButton* blackButton() const { return panel->m_ui.pBtnBlack; }
    VToolButton* monitorEditButton() const { return panel->m_ui.btnMonitorEdit; }
    QFrame* bottomBar() const { return panel->m_ui.frame; }

    static void post(PlainMsg id) { VMsgEngine::instance()->postMessage(id, false); }
    template <class T>
    static void postAny(AnyMsg<T> id, std::type_identity_t<T> value)
    {
        VMsgEngine::instance()->postAny(id, std::move(value), false);
    }
    // The type_identity_t parameter takes no part in deduction: T comes from the id alone and the
    // data converts to it, which is what lets TearDown pass a plain nullptr.
    template <class T>
    static void postData(DataMsg<T> id, std::type_identity_t<T> data)
    {
        VMsgEngine::instance()->postData(id, data, false);
    }
    static void postFlag(DataMsg<bool> id, bool on) { postData(id, on); }
    static void setting(const char* key, bool on) { VConfiger::instance()->setValue(QLatin1String(key), on); }

    // A file item of a stand-alone media item of that kind in layer (0 or 1),
    // announced on the bus as the program manager does; shown (its rect
    // enabled) as a clip dropped by the operator is when shown is set.
    VProgramFileItemBase* addItem(int kind, int layer = 0, const PointRect& place = {0, 0, 640, 0, 0, 360, 640, 360},
                                  bool shown = false)
    {
        const QString n = QString::number(++count);
        auto* media = new VFileMediaItem(kind, QStringLiteral("pe-msg-media-") + n, QStringLiteral("/nonexistent/") + n);
        media->setInitState(InitReady);
        // The fixture owns the media item. As a member, mediaItems is freed after TearDown has
        // removed the program whose items use it.
        mediaItems.emplace_back(media);
        return VProgramManager::instance()->addFileItem(QStringLiteral("pe-msg-item-") + n, media, nullptr,
                                                        program->layerAt(layer), place, shown, true, 0);
    }

    template <class Item>
    VMonitorItem* addMonitor(const QString& name, const PointRect& position)
    {
        auto monitor = std::make_unique<Item>(QStringLiteral("pe-msg-monitor-") + name);
        monitor->getInfo().name = name;
        monitor->getInfo().position = position;
        monitor->getInfo().bNameHidden = false;
        monitors.push_back(std::move(monitor));
        if constexpr (std::is_base_of_v<VScreenItem, Item>) {
            postData(MsgId::ScreenAdded, static_cast<Item*>(monitors.back().get()));
        } else {
            // The bus announces screens only; a port's rects are made by the
            // same handler, given the port straight.
            VDataEvent added(MsgId::ScreenAdded, monitors.back().get());
            // sendEvent runs the panel's handler before it returns and, unlike postEvent, takes no
            // ownership, so the event can live on the stack.
            QCoreApplication::sendEvent(panel.get(), &added);
        }
        return monitors.back().get();
    }

    // Members are destroyed in reverse order, so the engines, declared first, outlive the panel,
    // monitors and media items below.
    RecordingEngine engine;
    FakeProgramEngine programEngine;
    FakeMediaEngine mediaEngine;
    VProgramItem* program = nullptr;
    std::unique_ptr<VProgramEditWidget> panel;
    std::vector<std::unique_ptr<VMonitorItem>> monitors;
    std::vector<std::unique_ptr<VMediaItemBase>> mediaItems;
    // No output windows here: the black output is only recorded; the project
    // manager leaves it through the black-screen command, as start-up installs it.
    DisplayBlackSwitch blackSwitch;
    // Has to stand before blackThroughCommand: it reads the services while they are unchanged, and
    // the next member then replaces one of them.
    KeepServices<VProjectManagerServices> keepProjectServices{
        VProjectManager::instance()->services(),
        [](VProjectManagerServices s) { VProjectManager::instance()->setServices(std::move(s)); }};
    // The lambda is called on the spot, so the service is in place before SetUp runs. It edits a
    // copy of the services, which leaves all but blackScreen as they were; the bool merely gives
    // the call a member to initialise.
    const bool blackThroughCommand = [] {
        VProjectManagerServices s = VProjectManager::instance()->services();
        s.blackScreen = [](bool black) {
            VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::BlackScreen>(black));
        };
        VProjectManager::instance()->setServices(s);
        return true;
    }();
    int count = 0;
};
