#pragma once
// What the tablet's library and canvas request tests share: the real project
// of the preplan page tests (real engine, a clip and a picture made by ffmpeg
// in the library, the preplan-group list), and the program edit panel in a
// window of its own, bound to the output canvas and handed to the tablet
// server as the play page hands it. Requests are answered by calling the
// handlers as the dispatcher does; the replies are read back as the tablet
// reads them.

#include "tests/tablet/tabletwait.h"
#include "tests/panels/properties/preplanpagefixture.h"

#include "panels/programeditwidget.h"
#include "tablet/websocketmanager.h"
#include "tablet/websocketresponehandler.h"
#include "renderedit/rendereditwidget.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPainter>
#include <QWebSocket>

namespace tablettest {

using namespace preplanpagetest;

// The reply text as the tablet reads it; an empty object for an empty text.
inline QJsonObject parsed(const QString& text)
{
    if (text.isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    EXPECT_TRUE(document.isObject()) << text.toStdString();
    return document.object();
}

using Handler = QString (VWebSocketResponeHandler::*)(const QJsonObject&);

// A request of the name as the tablet sends it ("params" left out when null).
inline QJsonObject request(const QString& name, const QJsonValue& params = QJsonValue(QJsonValue::Null))
{
    QJsonObject r{{QStringLiteral("OstrevaneMsg"), name}, {QStringLiteral("identificationID"), QStringLiteral("req-7")}};
    if (!params.isNull())
        r.insert(QStringLiteral("params"), params);
    return r;
}

// The reply of one handler to the request, parsed; an empty object when the handler sends nothing.
inline QJsonObject ask(Handler handler, const QString& name, const QJsonValue& params = QJsonValue(QJsonValue::Null))
{
    VWebSocketResponeHandler h(QStringLiteral("req-7"));
    return parsed((h.*handler)(request(name, params)));
}

// {"error": 0, "msg": "未知错误"}: the refusal of a request that cannot be carried out.
inline QJsonObject unknownError()
{
    return QJsonObject{{QStringLiteral("error"), 0}, {QStringLiteral("msg"), QStringLiteral("未知错误")}};
}

// A reply has the request's name and identification, the code, and data only when given.
inline void expectReply(const QJsonObject& reply, const char* name, int code,
                        const QJsonValue& data = QJsonValue(QJsonValue::Undefined))
{
    EXPECT_EQ(reply.value("OstrevaneMsg").toString(), QString::fromLatin1(name));
    EXPECT_EQ(reply.value("identificationID").toString(), "req-7");
    EXPECT_EQ(reply.value("code").toInt(-1), code) << QJsonDocument(reply).toJson().toStdString();
    if (data.isUndefined())
        EXPECT_FALSE(reply.contains("data")) << QJsonDocument(reply).toJson().toStdString();
    else
        EXPECT_EQ(reply.value("data"), data) << QJsonDocument(reply).toJson().toStdString();
}

class TabletProjectTest : public PrePlanPageTest
{
protected:
    void SetUp() override
    {
        // Made first, so that the project's opening never starts it on the fixed port.
        VWebSocketManager::instance()->setPort(0);
        PrePlanPageTest::SetUp();
        if (HasFatalFailure())
            return;
        VConfiger::instance()->setValue("RealMode", true);
        panel = std::make_unique<VProgramEditWidget>();
        panel->setObjectName(QStringLiteral("tabletPanel"));
        panel->setCanvasMode(0);
        panel->setCanvas(output);
        panel->resize(1280, 720);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        surface()->pixelRatio = 1.0f;
        surface()->fitCanvasToView();
        drain();
        VWebSocketManager::instance()->setProgramEditPanel(panel.get());
    }

    void TearDown() override
    {
        VWebSocketManager::instance()->setProgramEditPanel(nullptr);
        panel.reset();
        if (m_shotWindow)
            VVideoPlayerLoader::destroyOffscreenWindow(m_shotWindow);
        m_shotWindow = 0;
        PrePlanPageTest::TearDown();
    }

    VRenderEditWidget* surface() const { return panel->renderEditWidget(); }
    VProgramItem* program() const { return output->currentProgram(); }

    // The panel with the surface's picture in place, saved into the build
    // folder. The engine's picture of a window can be read back only for its
    // own off-screen windows: the surface's target is bound to one of the
    // render area's size for the rest of the case. shows, when given, is
    // asked of the picture until it holds.
    QImage savePanelShot(const char* name, const std::function<bool(const QImage&)>& shows = {})
    {
        VRenderEditWidget* s = surface();
        const QSize area = s->renderArea()->size();
        if (!m_shotWindow) {
            m_shotWindow = VVideoPlayerLoader::createOffscreenWindow(area.width(), area.height());
            api->targetBindWindow(s->renderTarget(), m_shotWindow);
        }
        s->refreshView();
        QImage picture;
        const bool shown = waitFor([&] {
            api->requestRedraw();
            picture = VVideoPlayerLoader::readOffscreenWindow(m_shotWindow);
            return !picture.isNull() && (!shows || shows(picture));
        });
        EXPECT_TRUE(shown) << "the surface did not show what was expected for " << name;
        QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!picture.isNull()) {
            QPainter painter(&shot);
            painter.drawImage(s->renderArea()->mapTo(panel.get(), QPoint(0, 0)),
                              picture.convertToFormat(QImage::Format_RGB32));
        }
        shot.save(UiTest::screenshotPath(name));
        return picture;
    }

    std::unique_ptr<VProgramEditWidget> panel;

private:
    quint64 m_shotWindow = 0;
};

// A WebSocket client of the tablet link over loopback: every text frame it
// receives, parsed, in order.
class TabletClient : public QObject
{
public:
    TabletClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.append(parsed(text)); });
    }
    ~TabletClient() override { socket.close(); }

    bool open(quint16 port)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }

    // Sends the request and waits for the reply that carries its identification.
    QJsonObject send(const QString& name, const QString& id, const QJsonValue& params = QJsonValue(QJsonValue::Null))
    {
        QJsonObject r = request(name, params);
        r.insert(QStringLiteral("identificationID"), id);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
        QJsonObject reply;
        const bool answered = QTest::qWaitFor(
            [&] {
                for (const QJsonObject& m : received)
                    if (m.value("identificationID").toString() == id) {
                        reply = m;
                        return true;
                    }
                return false;
            },
            kWaitMs);
        EXPECT_TRUE(answered) << "no reply to " << id.toStdString();
        return reply;
    }

    QWebSocket socket;
    QList<QJsonObject> received;
};

}  // namespace tablettest
