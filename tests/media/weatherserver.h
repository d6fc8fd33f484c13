#pragma once
// A weather web service on the loopback interface for the tests: answers every
// request with a fixed body, or (silent) takes the request and never answers.
// It runs on the thread that made it; the weather fetch's wait runs that
// thread's events, so a server on the main thread answers a fetch made there.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A reply of the service for one city: the temperature, the humidity and
// PM2.5, two wind and two weather-type texts (the second of each is the
// one shown) and three index details (the third is the clothing advice).
inline QByteArray weatherSampleReply(const QString& temperature = QStringLiteral("23"))
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<resp><city>北京</city><wendu>%1</wendu><fengli>1级</fengli><shidu>45%</shidu>"
               "<environment><pm25>31</pm25></environment>"
               "<forecast><weather><day><type>多云</type><fengli>2级</fengli></day>"
               "<night><type>晴</type><fengli>3级</fengli></night></weather></forecast>"
               "<zhishus><zhishu><detail>宜晨练</detail></zhishu><zhishu><detail>紫外线弱</detail></zhishu>"
               "<zhishu><detail>建议穿薄外套</detail></zhishu></zhishus></resp>")
        .arg(temperature)
        .toUtf8();
}

class WeatherTestServer : public QTcpServer
{
public:
    enum Mode { Answer, Silent, Refuse };

    explicit WeatherTestServer(const QByteArray& body = weatherSampleReply(), Mode mode = Answer) : m_body(body), m_mode(mode)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                m_open.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    ~WeatherTestServer() override
    {
        for (const QPointer<QTcpSocket>& socket : m_open)
            if (socket)
                socket->abort();
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
    // The request lines received so far ("GET /WeatherApi?citykey=... HTTP/1.1").
    QStringList requests;

    static QByteArray sampleReply(const QString& temperature = QStringLiteral("23"))
    {
        return weatherSampleReply(temperature);
    }

private:
    void serve(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        const QByteArray& request = m_pending[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        requests.append(QString::fromUtf8(request.left(request.indexOf("\r\n"))));
        if (m_mode == Silent)
            return;
        if (m_mode == Refuse) {
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(m_body);
        socket->disconnectFromHost();
    }

    QByteArray m_body;
    Mode m_mode;
    QList<QPointer<QTcpSocket>> m_open;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
