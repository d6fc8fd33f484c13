#pragma once
// A master (this process) linked over the loopback to a backup (another
// process with a private home of its own) through the LAN link with the
// shared secret. The harness's own channel only asks the backup about its
// model; commands travel over the link.

#include "twohostfixture.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "model/programmanager.h"
#include "network/hostaddress.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"

#include <functional>

inline const QString kLanTestSecret = QStringLiteral("backup link 51c2");

class LanLinkTwoHostTest : public TwoHostCommandTest
{
protected:
    void SetUp() override
    {
        qputenv("OST_LAN_SECRET", kLanTestSecret.toUtf8());
        TwoHostCommandTest::SetUp();
        if (HasFatalFailure())
            return;
        m_before = VProgramManager::instance()->programList();
        VCMD::VCommandManager::instance()->setLanLink(VLanNetWorkManager::instance());
        VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), kLanTestSecret);
        VConfiger::instance()->setValue(QStringLiteral("OstrevaneName"), QStringLiteral("master-under-test"));
        setHostIpAddress(QStringLiteral("127.0.0.1"));
        const QVariantMap state = m_link.call("lan.state");
        ASSERT_TRUE(state.value("remoting").toBool()) << "the backup serves the link";
        m_port = state.value("port").toInt();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override
    {
        VLanNetWorkManager* manager = VLanNetWorkManager::instance();
        manager->disconnectAll();
        manager->setLinkPort(6666);
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QString());
        qunsetenv("OST_LAN_SECRET");
        // The programs a case made through the manager go with it: the next
        // case's engine stand-in is another.
        for (VProgramItem* program : VProgramManager::instance()->programList())
            if (!m_before.contains(program))
                VProgramManager::instance()->removeProgram(program);
        TwoHostCommandTest::TearDown();
    }

    VLanClient* linkToBackup()
    {
        VLanNetWorkManager* manager = VLanNetWorkManager::instance();
        manager->setLinkPort(m_port);
        VLanClient* client = manager->connectClient(QStringLiteral("127.0.0.1"), 1);
        EXPECT_FALSE(InvokerHelper::waitUntil(60000, [client] { return client->isReplicaValid(); }))
            << "the master's client did not link up";
        return client;
    }

    // Asks the backup until the answer satisfies the condition (the link and
    // the harness's channel are not ordered with each other).
    QVariantMap askUntil(const QString& op, const QVariantMap& args, const std::function<bool(const QVariantMap&)>& done,
                         int ms = 60000)
    {
        QVariantMap answer;
        InvokerHelper::waitUntil(ms, [&] {
            answer = m_link.call(op, args);
            return done(answer);
        });
        return answer;
    }

    int m_port = 0;
    QList<VProgramItem*> m_before;
};

