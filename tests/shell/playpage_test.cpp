// The play page: the canvases it makes, its splitters with the default sizes
// and the "WindowLayout" text written and read back, the display-port
// messages handed to the display manager, and the automatic test tool that
// only opens with a project. A screenshot of the page goes into the build folder.
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "model/canvasmanager.h"
#include "shell/playpage.h"

#include <QApplication>
#include <QFrame>
#include <QMap>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A display manager that writes down what it is asked to do.
struct MonitorLog
{
    QStringList calls;
    QList<std::function<bool(VMonitorItem*)>> filters;
};

VMonitorItem* fakeItem(int n)
{
    return reinterpret_cast<VMonitorItem*>(quintptr(0x1000 * n));
}

class PlayPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VPlayPageServices& s = PlayPageWidget::services();
        s = VPlayPageServices();
        s.mediaLibraryPreferredHeight = [](QWidget*, int rows) { return rows * 100 + 30; };
        s.monitorContains = [](VMonitorItem* item) { return item != fakeItem(9); };
        s.isScreenItem = [](VMonitorItem* item) { return item == fakeItem(2); };
        s.updateAllAnalogMonitor = [this](const std::function<bool(VMonitorItem*)>& filter, bool flag) {
            log.calls << QStringLiteral("update %1").arg(flag);
            log.filters << filter;
        };
        s.relayoutAnalogMonitors = [this] { log.calls << "relayout"; };
        s.releaseAnalogMonitor = [this](VMonitorItem* item) {
            log.calls << QStringLiteral("release %1").arg(quintptr(item), 0, 16);
        };
        s.hideUnusedAnalogMonitors = [this] { log.calls << "hide unused"; };
        s.clearAnalogMonitors = [this] { log.calls << "clear"; };
        VConfiger::instance()->setValue("WindowLayout", QString());
    }
    void TearDown() override { PlayPageWidget::services() = VPlayPageServices(); }

    // A page whose splitters are laid out at that size.
    std::unique_ptr<PlayPageWidget> shownPage(QSize size = QSize(1870, 1000))
    {
        auto page = std::make_unique<PlayPageWidget>();
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }

    MonitorLog log;
};

}  // namespace

TEST_F(PlayPage, MakesBothCanvasesAndItsPanelsInTheirSplitters)
{
    PlayPageWidget page;
    EXPECT_EQ(page.objectName(), "PlayPageWidget");
    VCanvasManager* canvases = VCanvasManager::instance();
    for (const auto& [name, guid] : {std::pair{kOutputCanvasName, kOutputCanvasGuid}, std::pair{kEditCanvasName, kEditCanvasGuid}}) {
        VCanvasItem* canvas = canvases->canvasByName(name);
        ASSERT_TRUE(canvas) << name.toStdString();
        EXPECT_EQ(canvas->guid(), guid);
    }
    // A second page finds the canvases made.
    const int count = canvases->canvases().size();
    PlayPageWidget again;
    EXPECT_EQ(canvases->canvases().size(), count);

    ASSERT_TRUE(page.splitter1() && page.splitter2());
    EXPECT_EQ(page.splitter1()->objectName(), "Splitter1");
    EXPECT_EQ(page.splitter2()->objectName(), "Splitter2");
    EXPECT_EQ(page.splitter1()->orientation(), Qt::Horizontal);
    EXPECT_EQ(page.splitter2()->orientation(), Qt::Vertical);
    EXPECT_EQ(page.splitter1()->widget(0), page.prePlanGroupList());
    EXPECT_EQ(page.splitter1()->widget(1), page.programEditor());
    EXPECT_EQ(page.splitter1()->widget(2), page.quickSettings());
    EXPECT_EQ(page.splitter2()->widget(0), page.splitter1());
    EXPECT_EQ(page.splitter2()->widget(1), page.mediaLibrary());
    for (QSplitter* s : {page.splitter1(), page.splitter2()}) {
        EXPECT_FALSE(s->opaqueResize());
        EXPECT_FALSE(s->childrenCollapsible());
    }
    EXPECT_EQ(page.quickSettings()->minimumWidth(), 390);
    EXPECT_EQ(page.quickSettings()->maximumWidth(), 390);
    EXPECT_EQ(page.mediaLibrary()->minimumWidth(), 240);
    // Nobody provides the panels here: empty frames hold their places.
    EXPECT_EQ(page.mediaLibrary()->objectName(), "mediaLibFrame");
}

TEST_F(PlayPage, ProvidedPanelsAreUsedAndTheEditorGoesToTheRemoteServer)
{
    VPlayPageServices& s = PlayPageWidget::services();
    VCanvasItem* editorCanvas = nullptr;
    QWidget* remoteEditor = nullptr;
    VMediaLibraryPanelSetup setup;
    setup.groupKindMask = 0;
    s.createProgramEditor = [&](QWidget* parent, VCanvasItem* canvas) {
        editorCanvas = canvas;
        auto* w = new QWidget(parent);
        w->setObjectName("editor");
        return w;
    };
    s.setRemoteControlEditor = [&](QWidget* editor) { remoteEditor = editor; };
    s.createMediaLibrary = [&](QWidget* parent, const VMediaLibraryPanelSetup& given) {
        setup = given;
        return new QWidget(parent);
    };
    PlayPageWidget page;
    EXPECT_EQ(page.programEditor()->objectName(), "editor");
    EXPECT_EQ(remoteEditor, page.programEditor());
    EXPECT_EQ(editorCanvas, VCanvasManager::instance()->canvasByName(kOutputCanvasName));
    EXPECT_FALSE(setup.prePlanMode);
    EXPECT_EQ(setup.groupKindMask, -9);
    EXPECT_EQ(setup.mediaKindMask, 0xfffdffffu);
    EXPECT_EQ(setup.tileSize, QSize(185, 150));
    EXPECT_EQ(page.mediaLibrary()->parentWidget(), page.splitter2());
}

TEST_F(PlayPage, EveryPanelIsMadeInsideTheSplitterItStaysIn)
{
    // A panel moved into its splitter after it was built would have every
    // widget of it styled a second time under the splitters' style sheets.
    VPlayPageServices& s = PlayPageWidget::services();
    QMap<QString, QWidget*> givenParent;
    auto panel = [&](const QString& name, QWidget* parent) {
        givenParent[name] = parent;
        auto* w = new QFrame(parent);
        w->setObjectName(name);
        return w;
    };
    s.createQuickSettings = [&](QWidget* parent) { return panel("settings", parent); };
    s.createProgramEditor = [&](QWidget* parent, VCanvasItem*) { return panel("editor", parent); };
    s.createPrePlanGroupList = [&](QWidget* parent) { return panel("preplans", parent); };
    s.createMediaLibrary = [&](QWidget* parent, const VMediaLibraryPanelSetup&) { return panel("library", parent); };
    PlayPageWidget page;

    struct Case
    {
        QString name;
        QWidget* made;
        QSplitter* splitter;
        int index;
    };
    const Case cases[] = {
        {"preplans", page.prePlanGroupList(), page.splitter1(), 0},
        {"editor", page.programEditor(), page.splitter1(), 1},
        {"settings", page.quickSettings(), page.splitter1(), 2},
        {"library", page.mediaLibrary(), page.splitter2(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(c.made);
        EXPECT_EQ(c.made->objectName(), c.name);
        EXPECT_EQ(givenParent.value(c.name), c.splitter);
        EXPECT_EQ(c.made->parentWidget(), c.splitter);
        EXPECT_EQ(c.splitter->widget(c.index), c.made);
    }
    EXPECT_EQ(page.splitter1()->count(), 3);
    EXPECT_EQ(page.splitter2()->count(), 2);
    EXPECT_EQ(page.splitter2()->widget(0), page.splitter1());
}

TEST_F(PlayPage, DefaultSizesAndTheLayoutTextRoundTrip)
{
    auto page = shownPage();
    // "WindowLayout" is empty: the first show gave the default sizes.
    page->applyDefaultSizes();
    QList<int> top = page->splitter1()->sizes();
    QList<int> side = page->splitter2()->sizes();
    ASSERT_EQ(top.size(), 3);
    ASSERT_EQ(side.size(), 2);
    EXPECT_NEAR(top[0], 350, 2);
    EXPECT_EQ(top[2], 390);
    EXPECT_NEAR(side[1], 330, 3) << "three rows of the media library";

    // The text of the sizes, without spaces, read back exactly.
    page->splitter1()->setSizes({400, page->splitter1()->width() - 400 - 390 - 2 * page->splitter1()->handleWidth(), 390});
    const QList<int> chosenTop = page->splitter1()->sizes();
    const QList<int> chosenSide = page->splitter2()->sizes();
    const QString text = page->layoutText();
    EXPECT_EQ(text, QStringLiteral("M7:Splitter1_%1_%2_%3;Splitter2_%4_%5;")
                        .arg(chosenTop[0])
                        .arg(chosenTop[1])
                        .arg(chosenTop[2])
                        .arg(chosenSide[0])
                        .arg(chosenSide[1]));
    page->saveLayout();
    EXPECT_EQ(VConfiger::instance()->getString("WindowLayout"), text);
    page->applyDefaultSizes();
    EXPECT_NE(page->splitter1()->sizes(), chosenTop);
    page->restoreLayout();
    EXPECT_EQ(page->splitter1()->sizes(), chosenTop);
    EXPECT_EQ(page->splitter2()->sizes(), chosenSide);

    // A closed and reopened program: a new page restores the stored sizes.
    page.reset();
    auto reopened = shownPage();
    reopened->restoreLayout();
    EXPECT_EQ(reopened->splitter1()->sizes(), chosenTop);
    EXPECT_EQ(reopened->splitter2()->sizes(), chosenSide);
}

TEST_F(PlayPage, StoredTextsOfOtherShapes)
{
    // The page is sized so that the panes of the example fit exactly.
    auto page = shownPage(QSize(1600, 1000));
    const QSize extra = page->size() - page->splitter2()->size();
    const int handle = page->splitter1()->handleWidth();
    page->resize(QSize(300 + 900 + 390 + 2 * handle, 600 + 300 + handle) + extra);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->splitter1()->width() == 1590 + 2 * handle; }, 1000));

    struct Case
    {
        const char* text;
        QList<int> top;  // empty: the default sizes; "unchanged": the sizes before
        QList<int> side;
        bool unchanged = false;
    };
    const Case cases[] = {
        {"M7:Splitter1_300_900_390;Splitter2_600_300;", {300, 900, 390}, {600, 300}},
        {"M7:Nothing_1_2;Splitter2_600_300;", {}, {600, 300}, true},
        {"M7", {}, {}, true},
        {"X7:Splitter1_300_900_390;", {}, {}},
    };
    for (const Case& c : cases) {
        page->splitter1()->setSizes({500, 700, 390});
        page->splitter2()->setSizes({500, 400});
        const QList<int> before = page->splitter1()->sizes();
        VConfiger::instance()->setValue("WindowLayout", QString::fromUtf8(c.text));
        page->restoreLayout();
        SCOPED_TRACE(c.text);
        if (!c.top.isEmpty())
            EXPECT_EQ(page->splitter1()->sizes(), c.top);
        else if (c.unchanged)
            EXPECT_EQ(page->splitter1()->sizes(), before);
        else
            EXPECT_NEAR(page->splitter1()->sizes().value(0), 350, 2) << "default sizes";
        if (!c.side.isEmpty()) {
            EXPECT_EQ(page->splitter2()->sizes(), c.side);
        }
    }
    page->restoreLayout();  // the default sizes of the last text
    const QImage shot = page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/playpage.png"));

    // An unreadable size reads as 0; "M7" alone holds no splitter list.
    EXPECT_TRUE(page->applyLayoutText("M7:Splitter2_x_300;"));
    EXPECT_FALSE(page->applyLayoutText("M7"));

}

TEST_F(PlayPage, DisplayPortMessagesReachTheDisplayManager)
{
    PlayPageWidget page;
    // Straight to this page: the main window of an earlier test has a play page too.
    auto send = [&page](DataMsg<VMonitorItem*> id, VMonitorItem* item) {
        VMsgEngine::instance()->sendDataTo(id, item, &page, false);
    };
    send(MsgId::MonitorAdded, fakeItem(2));    // a screen
    send(MsgId::MonitorChanged, fakeItem(3));  // a port
    send(MsgId::MonitorAdded, fakeItem(9));    // not held by the manager
    send(MsgId::MonitorRemoved, fakeItem(3));
    QEvent loaded{QEvent::Type(int(MsgId::MonitorsLoaded))};
    QApplication::sendEvent(&page, &loaded);
    VMsgEngine::instance()->sendDataTo(MsgId::ProjectLoadFinished, nullptr, &page, false);
    EXPECT_EQ(log.calls, QStringList({"update 0", "relayout", "release 3000", "update 0", "hide unused", "clear"}));
    ASSERT_EQ(log.filters.size(), 2);
    EXPECT_TRUE(log.filters[0](fakeItem(2)));
    EXPECT_FALSE(log.filters[0](fakeItem(3)));
    EXPECT_TRUE(log.filters[1](fakeItem(3)));

    // Every bus event is taken as handled, also those without effect.
    QEvent other{QEvent::Type(int(MsgId::LanRoleApplied))};
    EXPECT_TRUE(QApplication::sendEvent(&page, &other));
}

TEST_F(PlayPage, TheTestToolOpensOnlyWhileAProjectIsOpen)
{
    QWidget* made = nullptr;
    PlayPageWidget::services().createAutomaticTestTool = [&] {
        made = new QWidget;
        return made;
    };
    auto page = std::make_unique<PlayPageWidget>();
    // Straight to this page: the main window of an earlier test has a play page too.
    auto send = [&page](int id) {
        if (id == MsgId::ProjectLoadFinished) {
            VMsgEngine::instance()->sendDataTo(MsgId::ProjectLoadFinished, nullptr, page.get(), false);
            return;
        }
        QEvent plain{QEvent::Type(id)};  // the other ids of this case carry no payload
        QApplication::sendEvent(page.get(), &plain);
    };
    send(MsgId::OpenAutomaticTestTool);
    EXPECT_FALSE(made && made->isVisible());
    send(MsgId::ProjectLoadStarted);
    EXPECT_TRUE(page->isProjectOpen());
    send(MsgId::OpenAutomaticTestTool);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(PlayPageWidget::automaticTestTool(), made);
    send(MsgId::ProjectLoadFinished);
    EXPECT_FALSE(page->isProjectOpen());
    send(MsgId::ProjectClosing);  // a new project
    EXPECT_TRUE(page->isProjectOpen());
    // The page takes the window with it.
    page.reset();
    EXPECT_EQ(PlayPageWidget::automaticTestTool(), nullptr);
}
