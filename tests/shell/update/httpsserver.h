#pragma once
// A small HTTPS server for the update tests, on 127.0.0.1: a TCP server that
// wraps each connection in TLS with a certificate made at test time
// (testcertificate.h), and answers GET requests from a table of paths. The
// test process trusts the certificate by adding it to the default TLS
// configuration's CA certificates for the scope of a TrustedCertificate.

#include "testcertificate.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

namespace UpdateTest {

// The certificate is trusted while this lives.
class TrustedCertificate
{
public:
    explicit TrustedCertificate(const QSslCertificate& certificate)
        : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_saved;
        QList<QSslCertificate> authorities = trusting.caCertificates();
        authorities << certificate;
        trusting.setCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

// What the server answers on one path.
struct Route
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;          // before the answer
    bool withLength = true;   // Content-Length, else the end of the connection ends the body
    qint64 declaredLength = -1;  // a Content-Length other than the body's
    int stallAfter = -1;      // send only this many body bytes, then nothing more
};

class HttpsServer : public QTcpServer
{
public:
    explicit HttpsServer(const TestCertificate& certificate) : m_certificate(certificate)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1/").arg(serverPort()); }
    void route(const QString& path, const Route& answer) { m_routes[path] = answer; }

    // Request targets (path and query) in the order they came.
    QStringList requests;
    // Delayed answers that were due (whether or not the client was still there).
    int delayedDue = 0;
    // Stalled connections that the client closed.
    int stalledClosed = 0;
    // Body bytes written on a stalled route.
    qint64 stalledBytesSent = 0;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate.certificate);
        socket->setPrivateKey(m_certificate.privateKey);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString target = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
            requests << target;
            answer(socket, QUrl::fromPercentEncoding(target.section(QLatin1Char('?'), 0, 0).toLatin1()));
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
            if (socket->property("stalled").toBool())
                ++stalledClosed;
            socket->deleteLater();
        });
        QObject::connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket,
                         [socket](const QList<QSslError>&) { socket->ignoreSslErrors(); });
        socket->startServerEncryption();
    }

private:
    void answer(QSslSocket* socket, const QString& path)
    {
        const Route route = m_routes.value(path, Route{404, QByteArray("no such path"), 0, true, -1, -1});
        if (route.delayMs > 0) {
            QPointer<QSslSocket> guarded(socket);
            QTimer::singleShot(route.delayMs, this, [this, guarded, route] {
                ++delayedDue;
                if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
                    send(guarded, route);
            });
            return;
        }
        send(socket, route);
    }

    void send(QSslSocket* socket, const Route& route)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Answer\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        const qint64 length = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
        if (route.withLength)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (route.stallAfter >= 0) {
            socket->setProperty("stalled", true);
            socket->write(route.body.left(route.stallAfter));
            stalledBytesSent += qMin<qint64>(route.stallAfter, route.body.size());
            return;
        }
        socket->write(route.body);
        socket->disconnectFromHost();
    }

    const TestCertificate& m_certificate;
    QHash<QString, Route> m_routes;
};

}  // namespace UpdateTest
