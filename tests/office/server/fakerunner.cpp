// A stand-in runner for the office server's tests: speaks the office protocol
// like dovrelan but converts nothing. It records what reaches it in
// "runner-<pid>.txt" in its log folder and acts on the file name of the
// document it is told to open:
//   ok…        answers success and stays until Close or the connection ends
//   fail…      answers failure with "坏文档:" and the path
//   twice…     answers success, then failure, then quits
//   garbage…   sends a broken frame, then answers success
//   silent…    never answers; quits when the connection ends
//   stubborn…  never answers and ignores Close and the end of the connection
//   die…       quits at once without answering
//   capture…   answers "3X640X360" under the message's key (shared capture runner)
// OST_FAKE_RUNNER in its environment: "badtoken" presents a wrong token,
// "late" connects only after 1500 ms.
#include "officerunner/protocol/officeprotocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdlib>

namespace {

QFile* g_record = nullptr;

void record(const QStringList& fields)
{
    g_record->write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    g_record->flush();
}

QString shown(const QString& text) { return text.isNull() ? QStringLiteral("<null>") : text; }

void send(QLocalSocket& socket, const OfficeReply& reply)
{
    socket.write(OfficeProtocol::frame(reply.encode()));
    socket.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto arguments = OfficeRunnerArguments::fromList(app.arguments().mid(1));
    if (!arguments)
        return 2;
    QFile file(arguments->logFolder + QStringLiteral("/runner-%1.txt").arg(QCoreApplication::applicationPid()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    g_record = &file;
    record({QStringLiteral("args"), arguments->serverName, arguments->logFolder, arguments->token,
            qEnvironmentVariable("DISPLAY", QStringLiteral("<none>"))});

    const QString mode = qEnvironmentVariable("OST_FAKE_RUNNER");
    if (mode == QLatin1String("late"))
        QThread::msleep(1500);

    QLocalSocket socket;
    bool stubborn = false;
    QSet<QString> captures;
    OfficeFrameReader reader;
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, [&] {
        record({QStringLiteral("disconnected")});
        if (!stubborn)
            app.quit();
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&] {
        if (!reader.append(socket.readAll()))
            return app.exit(4);
        while (reader.takeLeadingHeartbeat())
            record({QStringLiteral("heartbeat")});
        while (const auto text = reader.takeFrameText()) {
            if (text->isEmpty()) {
                record({QStringLiteral("heartbeat")});
                continue;
            }
            const auto blob = OfficeProtocol::decodeFrameText(*text);
            const auto message = blob ? OfficeMessage::decode(*blob) : std::nullopt;
            if (!message) {
                record({QStringLiteral("broken")});
                continue;
            }
            if (message->type != qint32(OfficeMessageType::Open)) {
                record({QStringLiteral("message"), QString::number(message->type), shown(message->key),
                        QString::number(message->page)});
                // Like the shared capture runner: it quits when its last capture is closed.
                if (message->type == qint32(OfficeMessageType::Close)) {
                    captures.remove(message->key);
                    if (!stubborn && captures.isEmpty())
                        app.quit();
                }
                continue;
            }
            record({QStringLiteral("open"), QString::number(message->kind), message->path, message->argument,
                    shown(message->key)});
            const QString name = QFileInfo(message->path).fileName();
            if (message->kind == qint32(OfficeDocumentKind::PowerPointSharedShow))
                captures.insert(message->key);
            if (name.startsWith(QLatin1String("ok"))) {
                send(socket, {QString(), 0, QString()});
            } else if (name.startsWith(QLatin1String("fail"))) {
                send(socket, {QString(), 1, QStringLiteral("坏文档:") + message->path});
            } else if (name.startsWith(QLatin1String("twice"))) {
                send(socket, {QString(), 0, QString()});
                send(socket, {QString(), 1, QStringLiteral("second")});
                record({QStringLiteral("sent twice")});
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            } else if (name.startsWith(QLatin1String("garbage"))) {
                socket.write("!!not base64!!<<AAAA<<");
                send(socket, {QString(), 0, QStringLiteral("after garbage")});
            } else if (name.startsWith(QLatin1String("die"))) {
                record({QStringLiteral("quit")});
                std::_Exit(1);
            } else if (name.startsWith(QLatin1String("stubborn"))) {
                stubborn = true;
            } else if (name.startsWith(QLatin1String("capture"))) {
                send(socket, {message->key, 0, QStringLiteral("3X640X360")});
            }
        }
    });
    socket.connectToServer(arguments->serverName);
    if (!socket.waitForConnected(3000))
        return 5;
    const QString token = mode == QLatin1String("badtoken") ? QStringLiteral("wrong") : arguments->token;
    socket.write(OfficeProtocol::frame(OfficeHello{token, QCoreApplication::applicationPid()}.encode()));
    socket.flush();
    const int code = app.exec();
    record({QStringLiteral("quit")});
    return code;
}
