#pragma once
// Web pages for the browser and web-page tests, served on the loopback
// interface by the test process itself: plain HTTP, or TLS with a self-signed
// certificate made at test time (so the engine reports a certificate error).
// Each request's head is kept; a handler chooses the answer per request, and
// may hold it back (an empty answer) until release() is called. Without a
// handler the server answers colour pages: "/<title>/<top>/<bottom>" (colours
// as six hex digits) is a page titled <title> whose top half is <top> and
// bottom half <bottom>, so that a flipped or blank picture cannot pass;
// "/close" is a page that asks to close its window; anything else gets 404.

#include "testcertificate.h"

#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

struct PageRequest
{
    QByteArray head;  // request line and headers
    QByteArray path() const { return head.split(' ').value(1); }
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

inline QByteArray httpAnswer(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

inline QByteArray page(const QByteArray& title, const QByteArray& body = {})
{
    return httpAnswer("200 OK", "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>");
}

// The colour pages described above.
inline QByteArray colourPage(const PageRequest& request)
{
    const QString path = QString::fromUtf8(request.path());
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() == 3)
        return httpAnswer("200 OK",
                          QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
                                         "html,body{margin:0;height:100%;overflow:hidden}"
                                         "#t{height:50%;background:#%2;color:#fff;font:40px sans-serif}"
                                         "#b{height:50%;background:#%3}</style></head>"
                                         "<body><div id=\"t\">%1</div><div id=\"b\"></div></body></html>")
                              .arg(parts.at(0), parts.at(1), parts.at(2))
                              .toUtf8());
    if (path == QLatin1String("/close"))
        return httpAnswer("200 OK", "<!doctype html><html><head><title>closing</title></head><body>bye</body></html>");
    return httpAnswer("404 Not Found", {});
}

class PageServer : public QTcpServer
{
public:
    // An empty answer holds the request back until release().
    using Handler = std::function<QByteArray(const PageRequest&)>;

    explicit PageServer(Handler handler = colourPage,
                        const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")), bool tls = false)
        : m_handler(std::move(handler)), m_tls(tls)
    {
        if (m_tls)
            m_certificate = std::make_unique<TestCertificate>(QStringLiteral("/CN=prompt.test"), QString());
        listen(address, 0);
    }
    ~PageServer() override
    {
        for (const QPointer<QTcpSocket>& socket : m_open)
            if (socket)
                socket->abort();
    }

    bool ready() const { return isListening() && (!m_tls || m_certificate->isValid()); }
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_tls ? "https" : "http", serverAddress().toString())
                        .arg(serverPort())
                        .arg(path));
    }
    // The address of a colour page titled title, top half top, bottom half bottom.
    QString page(const QString& title, const QColor& top, const QColor& bottom) const
    {
        return url(QStringLiteral("/%1/%2/%3").arg(title, top.name().mid(1), bottom.name().mid(1))).toString();
    }
    QString closingPage() const { return url(QStringLiteral("/close")).toString(); }
    // The paths asked for so far.
    QStringList paths() const
    {
        QStringList found;
        for (const PageRequest& r : requests)
            found << QString::fromUtf8(r.path());
        return found;
    }

    QList<PageRequest> requests;
    QList<PageRequest> requestsFor(const QByteArray& path) const
    {
        QList<PageRequest> found;
        for (const PageRequest& r : requests)
            if (r.path() == path)
                found << r;
        return found;
    }
    // Answers the held-back requests.
    void release(const QByteArray& answer)
    {
        for (const QPointer<QTcpSocket>& socket : m_held)
            if (socket)
                answerWith(socket, answer);
        m_held.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(m_certificate->certificate);
            ssl->setPrivateKey(m_certificate->privateKey);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        m_open << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (buffer.contains("\r\n\r\n")) {
            const int end = buffer.indexOf("\r\n\r\n");
            PageRequest request{buffer.left(end)};
            buffer.remove(0, end + 4);
            requests << request;
            const QByteArray answer = m_handler(request);
            if (answer.isEmpty())
                m_held << socket;
            else
                answerWith(socket, answer);
        }
    }
    static void answerWith(QTcpSocket* socket, const QByteArray& answer)
    {
        socket->write(answer);
        socket->disconnectFromHost();
    }
    Handler m_handler;
    bool m_tls = false;
    std::unique_ptr<TestCertificate> m_certificate;
    QList<QPointer<QTcpSocket>> m_open;
    QList<QPointer<QTcpSocket>> m_held;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
