// The tablet's control requests over a real WebSocket on loopback: a client
// authenticates, plays and pauses the output canvas (the engine's program
// really runs and stops), asks the work mode under its odd reply name and
// writes a log line that carries its device id, whatever control characters
// it sends.
#include "tests/tablet/tabletrequestfixture.h"

#include "tablet/tabletlog.h"
#include "tablet/websocketmanager.h"

#include <QFile>
#include <QUrl>
#include <QWebSocket>

namespace {

using namespace tablettest;

// A tablet: one socket, every frame it received kept in order.
class TabletClient
{
public:
    TabletClient()
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            received << QJsonDocument::fromJson(text.toUtf8()).object();
        });
    }

    bool open(quint16 port)
    {
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }

    // Sends a request and waits for the reply that carries its id; empty when none came.
    QJsonObject call(const char* rest, const QJsonValue& params = QJsonValue(QJsonValue::Undefined))
    {
        const QString id = QStringLiteral("sock-%1").arg(++m_next);
        QJsonObject req = request(rest, params);
        req.insert(QStringLiteral("identificationID"), id);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(req).toJson(QJsonDocument::Compact)));
        QJsonObject reply;
        (void)QTest::qWaitFor(
            [&] {
                for (const QJsonObject& r : received)
                    if (r.value(QStringLiteral("identificationID")).toString() == id) {
                        reply = r;
                        return true;
                    }
                return false;
            },
            kWaitMs);
        return reply;
    }

    void close()
    {
        m_socket.close();
        (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    }

    QList<QJsonObject> received;

private:
    QWebSocket m_socket;
    int m_next = 0;
};

class ControlSocket : public TabletRequestTest
{
protected:
    void SetUp() override
    {
        VConfiger* config = VConfiger::instance();
        m_savedEnable = config->getBool("CouldControlEnable");
        m_savedRole = config->getInt("OstrevaneDeviceRole");
        m_savedPassword = config->getString("OstrevanePassword");
        TabletRequestTest::SetUp();
        config->setValue("OstrevanePassword", QStringLiteral("s3cret-pw"));
        config->setValue("OstrevaneDeviceRole", 0);
        config->setValue("CouldControlEnable", true);
        VWebSocketManager* manager = VWebSocketManager::instance();
        manager->setPort(0);
        manager->start();
        ASSERT_TRUE(manager->isListening());
        ASSERT_TRUE(tablet.open(manager->serverPort()));
    }

    void TearDown() override
    {
        tablet.close();
        VWebSocketManager::destroyInstance();
        drain();
        VConfiger* config = VConfiger::instance();
        config->setValue("CouldControlEnable", m_savedEnable);
        config->setValue("OstrevaneDeviceRole", m_savedRole);
        config->setValue("OstrevanePassword", m_savedPassword);
        TabletRequestTest::TearDown();
    }

    TabletClient tablet;

private:
    bool m_savedEnable = false;
    int m_savedRole = 0;
    QString m_savedPassword;
};

TEST_F(ControlSocket, AnAuthenticatedTabletPlaysPausesAndWritesTheLog)
{
    VProgramItem* program = output->currentProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_NE(placeOn(program, clip), nullptr);
    drain();
    VConfiger::instance()->setValue("RealMode", true);

    // The device id is kept without its control and direction characters.
    const QString deviceId = QStringLiteral("pad\n7") + QChar(0x202E);
    const QJsonObject auth = tablet.call(
        "Authentication", QJsonObject{{"password", "s3cret-pw"}, {"deviceid", deviceId}, {"seize", true}});
    ASSERT_EQ(auth.value("code").toInt(-1), 1) << QJsonDocument(auth).toJson().toStdString();
    VWebSocketManager* manager = VWebSocketManager::instance();
    ASSERT_TRUE(waitFor([&] { return manager->deviceId() == QStringLiteral("pad7"); }, kWaitMs));

    QJsonObject reply = tablet.call("Play");
    EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_Play");
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_TRUE(waitFor([&] { return program->playState() == 0 && program->currentPosition() > 200; }, kWaitMs))
        << "state " << program->playState() << " at " << program->currentPosition();

    reply = tablet.call("GetPretidingMode");
    EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_LayerAdjust");
    EXPECT_EQ(reply.value("data").toObject(), (QJsonObject{{"realMode", true}}));

    reply = tablet.call("Pause");
    EXPECT_EQ(reply.value("code").toInt(), 1);
    EXPECT_TRUE(waitFor([&] { return program->playState() == 1; }, kWaitMs));

    // One log line: the time, the device id in brackets, the text cut to 4 KiB
    // with its line ends replaced.
    QFile::remove(TabletLog::path());
    const QString forged = QStringLiteral("first\n2000-01-01 00:00:00.000 [other] forged") + QString(6000, QLatin1Char('z'));
    reply = tablet.call("WriteLog", QJsonObject{{"msg", forged}});
    EXPECT_EQ(reply.value("code").toInt(), 1);
    QFile file(TabletLog::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).contains(" [pad7] first?2000-01-01 00:00:00.000 [other] forged")) << lines.at(0).left(120).toStdString();
    EXPECT_EQ(lines.at(0).mid(lines.at(0).indexOf("] ") + 2).size(), TabletLog::kMaxTextBytes);
}

}  // namespace
