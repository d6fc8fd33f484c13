#pragma once
// What the push tests share: the preplan page fixture's real project on the
// real engine (canvases, default programs, a clip and a picture made by
// ffmpeg in the library, the preplan-group list), the global controls as
// start-up installs them, and the tablet server on a free loopback port with
// one tablet that authenticated (the controlling one).

#include "tests/panels/properties/preplanpagefixture.h"
#include "tests/keepservices.h"
#include "tests/tablet/tabletclient.h"

#include "commands/globalcommands.h"
#include "core/configer.h"
#include "effects/effectcatalogue.h"
#include "tablet/websocketmanager.h"

#include <QJsonDocument>

namespace tabletpushtest {

using namespace preplanpagetest;
using GlobalCtrlServices = CmdImpl::GlobalCtrl::VGlobalCtrlServices;

inline const QString kPassword = QStringLiteral("pushes-password");

class TabletPushesTest : public PrePlanPageTest
{
protected:
    void SetUp() override
    {
        VConfiger* config = VConfiger::instance();
        for (const char* key : kBoolKeys)
            m_bools.insert(key, config->getBool(key));
        m_volume = config->getInt(QStringLiteral("Volume"));
        m_password = config->getString(QStringLiteral("OstrevanePassword"));
        m_userMode = readRegistryValue(QStringLiteral("usermode"), 0);
        config->setValue(QStringLiteral("Mute"), false);
        config->setValue(QStringLiteral("Volume"), 60);
        config->setValue(QStringLiteral("BlackNoAudio"), false);
        // Set first, so that the project's opening starts the server on a free port.
        manager = VWebSocketManager::instance();
        manager->setPort(0);
        config->setValue(QStringLiteral("CouldControlEnable"), true);
        config->setValue(QStringLiteral("OstrevanePassword"), kPassword);

        initEffectCatalogue();
        PrePlanPageTest::SetUp();
        if (HasFatalFailure())
            return;
        // A new project works live, as its creation with the work-mode command has it.
        VConfiger::instance()->setValue(QStringLiteral("RealMode"), true);
        // The global controls as start-up installs them; the system mixer is left alone.
        CmdImpl::GlobalCtrl::installGlobalCtrlCommands();
        GlobalCtrlServices controls = CmdImpl::GlobalCtrl::globalCtrlServices();
        controls.setSystemVolume = [](int) { return true; };
        CmdImpl::GlobalCtrl::setGlobalCtrlServices(controls);

        manager->start();
        ASSERT_TRUE(manager->isListening());
        tablet = std::make_unique<TabletClient>(manager->serverPort());
        ASSERT_TRUE(tablet->waitConnected());
        tablet->send(QStringLiteral("Authentication"), QStringLiteral("auth"),
                     QJsonObject{{QStringLiteral("password"), kPassword},
                                 {QStringLiteral("deviceid"), QStringLiteral("tablet-pushes")}});
        const QJsonObject answer = tablet->take(QStringLiteral("Authentication"));
        ASSERT_EQ(answer.value(QStringLiteral("code")).toInt(), 1) << QJsonDocument(answer).toJson().toStdString();
        ASSERT_NE(manager->controlling(), nullptr);
        drain();
        tablet->untilMarker();
    }

    void TearDown() override
    {
        tablet.reset();
        bystander.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager->connections().isEmpty(); }, kWaitMs));
        manager->stop();
        manager->setPort(VWebSocketManager::kPort);
        PrePlanPageTest::TearDown();
        VConfiger* config = VConfiger::instance();
        for (auto it = m_bools.cbegin(); it != m_bools.cend(); ++it)
            config->setValue(it.key(), it.value());
        config->setValue(QStringLiteral("Volume"), m_volume);
        config->setValue(QStringLiteral("OstrevanePassword"), m_password);
        writeRegistryValue(QStringLiteral("usermode"), m_userMode);
    }

    // A second socket that connects and never authenticates.
    TabletClient& connectBystander()
    {
        bystander = std::make_unique<TabletClient>(manager->serverPort());
        EXPECT_TRUE(bystander->waitConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager->connections().size() == 2; }, kWaitMs));
        return *bystander;
    }

    // A file item of the medium on the first layer of the program, added by
    // the command the program editor's drop runs.
    VProgramFileItemBase* addItem(VProgramItem* program, VMediaItemBase* media, double left)
    {
        EXPECT_NE(program, nullptr);
        if (!program)
            return nullptr;
        const Any created = VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(
            media, program->layerAt(0), enginetest::axisRect(left, 20, left + 320, 200), 0));
        return created.type() == typeid(VProgramFileItemBase*) ? created.cast<VProgramFileItemBase*>() : nullptr;
    }

    VWebSocketManager* manager = nullptr;
    std::unique_ptr<TabletClient> tablet;
    std::unique_ptr<TabletClient> bystander;

private:
    static constexpr const char* kBoolKeys[] = {"CouldControlEnable", "RealMode", "Mute", "RT_BlackOutput",
                                                "RT_MuteQuitBlack", "BlackNoAudio"};

    KeepServices<GlobalCtrlServices> m_controls{CmdImpl::GlobalCtrl::globalCtrlServices(),
                                                CmdImpl::GlobalCtrl::setGlobalCtrlServices};
    KeepServices<VProjectManagerServices> m_projectServices{
        VProjectManager::instance()->services(),
        [](VProjectManagerServices s) { VProjectManager::instance()->setServices(std::move(s)); }};
    QMap<QString, bool> m_bools;
    int m_volume = 0;
    QString m_password;
    QVariant m_userMode;
};

}  // namespace tabletpushtest
