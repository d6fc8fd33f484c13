#pragma once
// Web pages on the loopback interface for the browser tests. A request for
// "/<title>/<top>/<bottom>" (colours as six hex digits) answers a page titled
// <title> whose top half is <top> and bottom half <bottom>, so that a flipped
// or blank picture cannot pass; "/close" answers a page that asks to close its
// window; anything else gets 404. It runs on the thread that made it.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                m_open.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    ~PageServer() override
    {
        for (const QPointer<QTcpSocket>& socket : qAsConst(m_open))
            if (socket)
                socket->abort();
    }

    // The address of a page titled title, top half top, bottom half bottom.
    QString page(const QString& title, const QColor& top, const QColor& bottom) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2/%3/%4")
            .arg(serverPort())
            .arg(title, top.name().mid(1), bottom.name().mid(1));
    }
    QString closingPage() const { return QStringLiteral("http://127.0.0.1:%1/close").arg(serverPort()); }

    // The paths asked for so far.
    QStringList paths;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        request.clear();
        const QString path = line.size() > 1 ? QString::fromUtf8(line.at(1)) : QString();
        paths << path;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QByteArray body;
        QByteArray status = "200 OK";
        if (parts.size() == 3) {
            body = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
                                  "html,body{margin:0;height:100%;overflow:hidden}"
                                  "#t{height:50%;background:#%2;color:#fff;font:40px sans-serif}"
                                  "#b{height:50%;background:#%3}</style></head>"
                                  "<body><div id=\"t\">%1</div><div id=\"b\"></div></body></html>")
                       .arg(parts.at(0), parts.at(1), parts.at(2))
                       .toUtf8();
        } else if (path == QLatin1String("/close")) {
            body = "<!doctype html><html><head><title>closing</title></head><body>bye</body></html>";
        } else {
            status = "404 Not Found";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QList<QPointer<QTcpSocket>> m_open;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
