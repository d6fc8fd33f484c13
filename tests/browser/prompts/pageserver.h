/*
 * Accepts each connection on a socket owned by the server, gathers its bytes until a request head
 * is complete, records the head and asks the handler for the whole raw answer. A non-empty answer
 * is written and the connection closed; an empty one parks the socket until release() sends one
 * answer to all parked sockets. This runs from the event loop of the server's thread, so a test
 * must keep that loop turning while a page loads.
 */
#pragma once
// Web pages for the browser tests, served on the loopback interface by the
// test process itself: plain HTTP, or TLS with a self-signed certificate made
// by openssl at test time (so the engine reports a certificate error). Each
// request's head is kept; a handler chooses the answer per request, and may
// hold it back (hold()) until release() is called.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

struct PageRequest
{
    QByteArray head;  // request line and headers
    QByteArray path() const { return head.split(' ').value(1); }
    // The name matches in any letter case and the first match wins. Splitting at the line feed
    // leaves a carriage return on the line, which trimmed() takes off: for "host", "Host: a\r"
    // gives "a".
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// Each line in extraHeaders must end with its own CR LF, as the Connection header follows it
// directly.
inline QByteArray httpAnswer(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

inline QByteArray page(const QByteArray& title, const QByteArray& body = {})
{
    return httpAnswer("200 OK", "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>");
}

class PageServer : public QTcpServer
{
public:
    // An empty answer holds the request back until release().
    using Handler = std::function<QByteArray(const PageRequest&)>;

    explicit PageServer(Handler handler, const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")),
                        bool tls = false)
        : m_handler(std::move(handler)), m_tls(tls)
    {
        if (m_tls)
            makeCertificate();
        listen(address, 0);
    }
    ~PageServer() override
    {
        // Done here while the buffers and the handler still exist; the sockets themselves are
        // deleted later, as children, by the base class.
        for (const QPointer<QTcpSocket>& socket : m_open)
            if (socket)
                socket->abort();
    }

    // listen() can succeed although openssl failed, so with TLS the certificate counts too.
    bool ready() const { return isListening() && (!m_tls || !m_certificate.isNull()); }
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        // The path goes in last, so that a percent escape in it, such as %20, is not taken for a
        // place marker by a later arg().
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_tls ? "https" : "http", serverAddress().toString())
                        .arg(serverPort())
                        .arg(path));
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
            // Certificate and key must be set before the handshake begins.
            ssl->setLocalCertificate(m_certificate);
            ssl->setPrivateKey(m_key);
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
        // A head may arrive in pieces, or several in one read; what follows the last blank line
        // stays for the next call.
        while (buffer.contains("\r\n\r\n")) {
            const int end = buffer.indexOf("\r\n\r\n");
            PageRequest request{buffer.left(end)};
            buffer.remove(0, end + 4);
            // Recorded before the handler runs, so a handler that looks at requests finds the
            // current one in it.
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
        // Closes only after the written bytes have gone out.
        socket->disconnectFromHost();
    }
    // Failing to run openssl or to open its files returns early and leaves m_certificate null,
    // which ready() reports.
    void makeCertificate()
    {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                                  "/CN=prompt.test", "-keyout", key, "-out", cert});
        // A program that cannot be started, crashes or takes over 30 s counts as -1.
        const int code = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
                             ? openssl.exitCode()
                             : -1;
        QFile keyFile(key), certFile(cert);
        if (code != 0 || !keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        m_key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        m_certificate = QSslCertificate(certFile.readAll());
    }

    Handler m_handler;
    bool m_tls = false;
    QTemporaryDir m_dir;
    QSslKey m_key;
    QSslCertificate m_certificate;
    QList<QPointer<QTcpSocket>> m_open;
    QList<QPointer<QTcpSocket>> m_held;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
