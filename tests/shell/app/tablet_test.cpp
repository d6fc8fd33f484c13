// The tablet in the running program: the play page hands the tablet link its
// program edit panel, a created project starts the server once the operator
// has switched remote control on with a password, an authenticated tablet
// shows in the caption's remote-device notice, the notice's disconnect
// button sends it away, and the main window's end tells it the program is
// shutting down.
#include "apptest.h"

#include "commands/projectcommands.h"
#include "model/projectmanager.h"
#include "network/pages/connectsettings.h"
#include "tablet/tabletservices.h"
#include "tablet/websocketmanager.h"
#include "tests/tablet/linktestkit.h"
#include "ui/uilib/toolbutton.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

using namespace linktest;

TEST(TabletInTheProgram, AnAuthenticatedTabletShowsInTheCaptionIsSentAwayFromThereAndHearsTheProgramClose)
{
    OstrevaneWindow* w = apptest::startedWindow();
    VWebSocketManager* manager = VWebSocketManager::existingInstance();
    ASSERT_NE(manager, nullptr) << "the play page made the tablet link";
    EXPECT_NE(manager->programEditPanel(), nullptr);
    QWidget* const panel = manager->programEditPanel();
    LinkSettings settings;
    manager->setPort(0);

    apptest::ProjectFolder dir;
    CmdImpl::Project::installProjectCommands();
    VProjectManager* projects = VProjectManager::instance();
    ASSERT_TRUE(projects->createProjectCommand(dir.filePath(QStringLiteral("tablet.orv"))));
    ASSERT_TRUE(enginetest::waitFor([&] { return projects->isProjectOpen() && manager->isListening(); }, kWaitMs));

    auto* notice = w->findChild<VIPadConnectWidget*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    Tablet tablet;
    ASSERT_TRUE(tablet.open(manager->serverPort()));
    ASSERT_EQ(tablet.authenticate(QStringLiteral("iPad-7F")).value(QStringLiteral("code")).toInt(), 1);
    ASSERT_TRUE(enginetest::waitFor([&] { return notice->isVisible(); }, kWaitMs));
    EXPECT_TRUE(notice->label()->text().contains(QStringLiteral("iPad-7F")));
    enginetest::drain();
    QGuiApplication::primaryScreen()->grabWindow(0).save(UiTest::screenshotPath("tablet_connected.png"));

    QTest::mouseClick(notice->disconnectButton(), Qt::LeftButton);
    const QJsonObject away = tablet.push(TabletWire::name("DisconnectWebSocket"));
    EXPECT_EQ(away.value(QStringLiteral("data")).toObject(), (QJsonObject{{QStringLiteral("discode"), 1}}));
    EXPECT_TRUE(tablet.waitClosed());
    EXPECT_TRUE(enginetest::waitFor([&] { return !notice->isVisible(); }, kWaitMs));
    EXPECT_EQ(manager->controlling(), nullptr);

    // Closing the project stops the server.
    projects->closeProjectCommand();
    EXPECT_TRUE(enginetest::waitFor([&] { return !manager->isListening(); }, kWaitMs));

    // The main window's end tells the controlling tablet the program is shutting down.
    Tablet last;
    manager->start();
    ASSERT_TRUE(manager->isListening());
    ASSERT_TRUE(last.open(manager->serverPort()));
    ASSERT_EQ(last.authenticate(QStringLiteral("iPad-7F")).value(QStringLiteral("code")).toInt(), 1);
    releaseTabletServices();
    EXPECT_EQ(VWebSocketManager::existingInstance(), nullptr);
    EXPECT_EQ(last.push(TabletWire::name("DisconnectWebSocket")).value(QStringLiteral("data")).toObject(),
              (QJsonObject{{QStringLiteral("discode"), 2}}));
    EXPECT_TRUE(last.waitClosed());
    // The window lives on for the later cases: they find its tablet link as the play page made it.
    setTabletProgramEditPanel(panel);
}
