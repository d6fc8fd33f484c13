/*
 * Asks the update server whether a newer version exists and turns its answer into one signal.
 * check sends the request and waits in a nested event loop, which the finished signal or the timer
 * ends. It then either reports the timeout or lets replyFinished judge the reply. The outcome
 * signal is therefore emitted before check returns, while other events of the thread keep being
 * handled during the wait.
 */
#include "shell/update/httprequest.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

VHttpRequest::VHttpRequest(QObject* parent) : QObject(parent)
{
    m_manager = new QNetworkAccessManager(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // Never early: a coarse timer may fire 5 % before its time.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_loop.quit();
    });
}

VHttpRequest::~VHttpRequest()
{
    if (m_reply) {
        // Keeps the signals that abort emits from reaching an object under destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QUrl VHttpRequest::checkAddress(const QUrl& server, const QString& appId, const QString& version)
{
    QUrl base = server;
    QString path = base.path();
    // Without the final slash, resolving would replace the last path segment: "/api" must become
    // "/api/" to give "/api/upgrade-check".
    if (!path.endsWith(QLatin1Char('/')))
        base.setPath(path + QLatin1Char('/'));
    QUrl address = base.resolved(QUrl(QStringLiteral("upgrade-check")));
    // Encoding each value separately keeps its "&", "=" or "+" from being read as query syntax;
    // "1.0+2" is sent as "1.0%2B2".
    const QString query = QStringLiteral("appid=") + QString::fromLatin1(QUrl::toPercentEncoding(appId)) +
                          QStringLiteral("&ver=") + QString::fromLatin1(QUrl::toPercentEncoding(version));
    address.setQuery(query, QUrl::StrictMode);
    return address;
}

void VHttpRequest::check(const QUrl& server, const QString& appId, const QString& version)
{
    // The nested loop can deliver a further call while the first still waits. That call is dropped
    // without a signal.
    if (m_reply) {
        qWarning() << "VHttpRequest: an update check is already running; this one is ignored";
        return;
    }
    QNetworkRequest request(checkAddress(server, appId, version));
    // A redirect ends the check as a status other than 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_tooLarge = false;
    m_timedOut = false;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &VHttpRequest::onFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &VHttpRequest::onError);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && m_reply && !m_tooLarge) {
            // Set before abort, which ends the reply at once with an error of its own; the flag
            // lets replyFinished report the real cause.
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    m_timer->start(kTimeoutMs);
    if (!m_reply->isFinished())
        m_loop.exec();

    // Cleared before any outcome signal, so a slot connected to it can start the next check.
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    m_timer->stop();
    // A reply that finished just as the timer fired is still judged by its content.
    if (m_timedOut && !reply->isFinished()) {
        // Aborted, the request reports nothing more: a late answer is never read.
        qWarning() << "VHttpRequest: no answer from" << reply->url().toString(QUrl::RemoveQuery) << "within"
                   << kTimeoutMs << "ms; the request is aborted";
        reply->abort();
        reply->deleteLater();
        emit error(TimedOut);
        return;
    }
    replyFinished(reply);
    reply->deleteLater();
}

void VHttpRequest::onFinished()
{
    m_timer->stop();
    if (m_loop.isRunning())
        m_loop.quit();
}

void VHttpRequest::onError(QNetworkReply::NetworkError code)
{
    // The reply's finished signal follows; the wait ends and the outcome is
    // read from the reply then.
    Q_UNUSED(code);
}

// Emits exactly one signal, at the first test that fails or at the end. The order matters: an
// oversized answer was aborted and so carries a network error too, and must be recognised first.
void VHttpRequest::replyFinished(QNetworkReply* reply)
{
    const QString where = reply->url().toString(QUrl::RemoveQuery);
    if (m_tooLarge) {
        qWarning() << "VHttpRequest: the answer of" << where << "is larger than" << kMaxAnswerBytes << "bytes";
        emit error(TooLarge);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "VHttpRequest: the update check failed:" << reply->errorString();
        emit error(NetworkError);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt already reports statuses from 400 up as errors above, so this catches the others, such as
    // an unfollowed 302.
    if (status != 200) {
        qWarning() << "VHttpRequest:" << where << "answered with status" << status;
        emit error(BadStatus);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning() << "VHttpRequest: the answer of" << where << "is no JSON:" << parseError.errorString();
        emit error(NotJson);
        return;
    }
    if (!document.isObject()) {
        qWarning() << "VHttpRequest: the answer of" << where << "is no JSON object";
        emit error(NotAnObject);
        return;
    }
    const QJsonObject answer = document.object();
    if (!answer.contains(QStringLiteral("code"))) {
        qWarning() << "VHttpRequest: the answer of" << where << "has no \"code\"";
        emit error(NoCode);
        return;
    }
    // A "code" that is not a whole number, such as the string "1", reads as 0 and counts as no
    // update.
    if (answer.value(QStringLiteral("code")).toInt(0) != 0)
        emit sendRequestJsonObject(answer);
    else
        emit noUpdate();
}
