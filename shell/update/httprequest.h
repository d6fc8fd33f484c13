#pragma once
// One question to the update server: an HTTPS GET of
// "<server>upgrade-check?appid=…&ver=…" whose answer is a JSON object. The
// call waits in a nested event loop (the user interface stays live) for at
// most kTimeoutMs; it then reports exactly one outcome through one of the
// three signals. A request that outlives the time-out is aborted, so a late
// answer is never handled.

#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

class VHttpRequest : public QObject
{
    Q_OBJECT

public:
    // Why a check failed, the payload of error().
    enum Failure {
        NetworkError = 0,  // no connection, TLS refused, an HTTP error status
        NotAnObject = 1,   // JSON, but not an object
        TimedOut = 2,
        BadStatus = 3,  // finished without error, but not with status 200
        NotJson = 4,
        NoCode = 5,       // an object without "code"
        TooLarge = 6,     // more than kMaxAnswerBytes
        NoServer = 7,     // no usable server address to ask
        RefusedAnswer = 8 // an offer whose address or checksum cannot be used
    };
    static constexpr int kTimeoutMs = 3000;
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    explicit VHttpRequest(QObject* parent = nullptr);
    ~VHttpRequest() override;

    // The address asked: the server's base address (an https address ending
    // in "/"; one is added when missing) followed by "upgrade-check" and the
    // percent-encoded query.
    static QUrl checkAddress(const QUrl& server, const QString& appId, const QString& version);

    // Asks the server and returns when the outcome has been signalled.
    // Ignored (logged) while another check of this object runs.
    void check(const QUrl& server, const QString& appId, const QString& version);
    bool isRunning() const { return m_reply != nullptr; }

signals:
    // "code" non-zero: a newer version is offered.
    void sendRequestJsonObject(const QJsonObject& answer);
    // "code" 0.
    void noUpdate();
    // A Failure.
    void error(int failure);

public slots:
    // Interprets the finished reply and signals the outcome.
    void replyFinished(QNetworkReply* reply);
    // Ends the wait.
    void onFinished();
    // Nothing: finished follows every error.
    void onError(QNetworkReply::NetworkError code);

private:
    QEventLoop m_loop;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer* m_timer = nullptr;
    bool m_tooLarge = false;
    bool m_timedOut = false;
};
