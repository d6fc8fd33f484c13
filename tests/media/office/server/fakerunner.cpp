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
//   capfail…   answers failure with "坏演示文稿:" and the path under the message's key
//   pages…     writes three pages "1.png" (red), "2.png" (green), "3.png" (blue,
//              another size) and "done.txt" into the folder of the argument
//              (its first ','-part), then answers success
//   slowpages… the same 700 ms later
//   sheets…    writes a sheet cache file of two sheets ("红", red, 200 x 100;
//              "Green", 120 x 60) at the argument's path, then answers success
//   floodok…   sends 3000 broken frames (not Base64, too short, empty, a
//              string claiming 2 GiB) in reads of every size, then success
//   floodcapture… sends 3000 whole replies under keys no client holds, mixed
//              with broken frames, then "3X640X360" under the message's key
// OST_FAKE_RUNNER in its environment: "badtoken" presents a wrong token,
// "late" connects only after 1500 ms, "failfirst" presents a wrong token
// only the first time it runs with this log folder.
#include "officerunner/protocol/officeprotocol.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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

void writePages(const QString& folder)
{
    QDir().mkpath(folder);
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QImage page(i == 2 ? QSize(48, 64) : QSize(64, 48), QImage::Format_RGB32);
        page.fill(colours[i]);
        page.save(QDir(folder).filePath(QStringLiteral("%1.png").arg(i + 1)));
    }
    QFile(QDir(folder).filePath(QStringLiteral("done.txt"))).open(QIODevice::WriteOnly);
}

// 3000 frames the office server must read past: broken ones, and with
// strangerReplies whole replies under keys that answer nobody, written in
// pieces of varying size (a frame often split between two writes).
void flood(QLocalSocket& socket, bool strangerReplies)
{
    QByteArray junk;
    for (int i = 0; i < 3000; ++i) {
        switch (i % 5) {
        case 0:
            junk += "!!not base64 " + QByteArray::number(i) + "!!<<";
            break;
        case 1:
            junk += QByteArray("\x00\x01", 2).toBase64() + "<<";
            break;
        case 2:
            junk += "<<";
            break;
        case 3: {
            QByteArray huge("\x7f\xff\xff\xff", 4);  // a string of 2 GiB
            junk += huge.toBase64() + "<<";
            break;
        }
        default:
            if (strangerReplies)
                junk += OfficeProtocol::frame(OfficeReply{QStringLiteral("stranger-%1").arg(i), 0, QStringLiteral("9X9X9")}.encode());
            else
                junk += QByteArray(300, 'A') + "<<";
            break;
        }
    }
    for (int at = 0, piece = 1; at < junk.size(); at += piece, piece = piece * 7 % 4093 + 1) {
        socket.write(junk.mid(at, piece));
        socket.flush();
    }
}

void writeSheets(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(2);
    const struct
    {
        QString name;
        QSize size;
        QColor colour;
    } sheets[] = {{QStringLiteral("红"), {200, 100}, Qt::red}, {QStringLiteral("Green"), {120, 60}, Qt::green}};
    for (const auto& sheet : sheets) {
        QImage image(sheet.size, QImage::Format_ARGB32);
        image.fill(sheet.colour);
        out << sheet.name << image << QList<double>{0, double(sheet.size.width())}
            << QList<double>{0, double(sheet.size.height())};
    }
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

    QString mode = qEnvironmentVariable("OST_FAKE_RUNNER");
    if (mode == QLatin1String("late"))
        QThread::msleep(1500);
    if (mode == QLatin1String("failfirst")) {
        QFile marker(arguments->logFolder + QStringLiteral("/started-once"));
        mode = marker.exists() ? QString() : QStringLiteral("badtoken");
        marker.open(QIODevice::WriteOnly);
    }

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
            } else if (name.startsWith(QLatin1String("capfail"))) {
                send(socket, {message->key, 1, QStringLiteral("坏演示文稿:") + message->path});
            } else if (name.startsWith(QLatin1String("pages")) || name.startsWith(QLatin1String("slowpages"))) {
                const QString folder = message->argument.section(QLatin1Char(','), 0, 0);
                QTimer::singleShot(name.startsWith(QLatin1String("slow")) ? 700 : 0, &app, [&socket, folder] {
                    writePages(folder);
                    send(socket, {QString(), 0, QString()});
                    record({QStringLiteral("answered")});
                });
            } else if (name.startsWith(QLatin1String("floodok"))) {
                flood(socket, false);
                send(socket, {QString(), 0, QString()});
            } else if (name.startsWith(QLatin1String("floodcapture"))) {
                flood(socket, true);
                send(socket, {message->key, 0, QStringLiteral("3X640X360")});
            } else if (name.startsWith(QLatin1String("sheets"))) {
                writeSheets(message->argument);
                send(socket, {QString(), 0, QString()});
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
