// A command's round trip over the LAN link (master's client -> backup's
// server -> acknowledgement back to the client), against a plain TCP echo of
// a message of the same size between two sockets of the same machine. Both
// ends of both run in this process on one event loop, over loopback sockets,
// so the ratio is what the link's protocol costs (goal: at most 5x).

#include "networkbenchmain.h"

#include "core/configer.h"
#include "core/datapack.h"
#include "core/invoker.h"
#include "network/lanclient.h"
#include "network/lanserver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The pack text of a typical command: a few named arguments.
QString commandText()
{
    VDataPack pack;
    pack.setAttribute(QStringLiteral("guid"), QStringLiteral("{6f1c7d2a-95b0-4b53-9a57-0c1f2e3d4a5b}"));
    pack.setAttribute(QStringLiteral("name"), QStringLiteral("captions"));
    pack.setAttribute(QStringLiteral("index"), 3);
    return pack.toBase64();
}

void waitFor(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_LinkCommandRoundTrip(benchmark::State& state)
{
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QStringLiteral("bench secret"));
    VLanServer server;
    if (!server.start(QStringLiteral("127.0.0.1"), 0)) {
        state.SkipWithError("the link server did not start");
        return;
    }
    VLanClient client;
    client.start(QStringLiteral("127.0.0.1"), server.serverPort());
    InvokerHelper::waitUntil(60000, [&] { return client.isReplicaValid(); });
    if (!client.isReplicaValid()) {
        state.SkipWithError("the client did not link up");
        return;
    }
    const QString text = commandText();
    int acknowledged = 0;
    QObject::connect(&client, &VLanClient::commandAcknowledged, [&](int) { ++acknowledged; });
    for (auto _ : state) {
        const int before = acknowledged;
        // Save (104) is acknowledged and then dropped: no project is open here.
        client.sendCommand(104, text);
        waitFor([&] { return acknowledged > before; });
    }
    state.counters["bytes"] = text.size();
}

void BM_PlainTcpEcho(benchmark::State& state)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    waitFor([&] { return listener.hasPendingConnections(); });
    std::unique_ptr<QTcpSocket> peer(listener.nextPendingConnection());
    waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; });
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] { peer->write(peer->readAll()); });
    const QByteArray message = commandText().toUtf8();
    for (auto _ : state) {
        client.write(message);
        qint64 received = 0;
        waitFor([&] {
            received += client.readAll().size();
            return received >= message.size();
        });
    }
}

}  // namespace

BENCHMARK(BM_LinkCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PlainTcpEcho)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // The link's per-command log lines would be timed too and flood the output.
    return runNetworkBenchmarks(argc, argv, QStringLiteral("ostrevane.lan.*=false"));
}
