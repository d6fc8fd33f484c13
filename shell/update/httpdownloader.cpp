/*
 * Streams one HTTP reply at a time into a temporary file and renames that file once the reply has
 * proved complete. After start, data passes through onReadyRead, and the transfer ends in
 * onFinished, in fail or in stop. Each of these ends sets m_idle and clears m_reply before its
 * closing signal goes out, so later calls find nothing running and no second closing signal
 * follows. The slots test the same two members first.
 */
#include "shell/update/httpdownloader.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

VHttpDownloader::VHttpDownloader(QObject* parent) : QObject(parent)
{
    m_manager = new QNetworkAccessManager(this);
}

VHttpDownloader::~VHttpDownloader()
{
    dropReply();
}

void VHttpDownloader::reset()
{
    m_received = 0;
    m_total = 0;
}

bool VHttpDownloader::start(const QUrl& url, const QString& targetPath)
{
    if (!m_idle)
        return false;
    m_url = url;
    m_tmpPath = targetPath + QStringLiteral("_tmp");
    m_written = 0;
    // Removing a name never follows a link; NewOnly creates the file or fails.
    QFile::remove(m_tmpPath);
    m_file.setFileName(m_tmpPath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "VHttpDownloader: cannot create" << m_tmpPath << ":" << m_file.errorString();
        return false;
    }
    // Set only once the file is open, so a failed start leaves the object idle and ready for
    // another try.
    m_idle = false;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &VHttpDownloader::onDownloadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &VHttpDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VHttpDownloader::onFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &VHttpDownloader::onError);
    return true;
}

void VHttpDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    // The network layer thins these out (a stalled transfer may never report
    // its first bytes); the written bytes are reported as they are written.
    if (m_idle)
        return;
    // An unknown size is reported as -1 and must not overwrite a total already known.
    if (total > 0)
        m_total = total;
    m_received = std::max(m_received, received);
}

void VHttpDownloader::onReadyRead()
{
    if (m_idle || !m_reply)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // Checked before writing, so the file on disk never exceeds the limit, whatever size the
    // server declared or left out.
    if (m_written + data.size() > kMaxBytes) {
        fail(QStringLiteral("the file is larger than %1 bytes").arg(kMaxBytes));
        return;
    }
    if (m_file.write(data) != data.size()) {
        fail(QStringLiteral("writing %1 failed: %2").arg(m_tmpPath, m_file.errorString()));
        return;
    }
    m_written += data.size();
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > 0)
        m_total = declared.toLongLong();
    m_received = m_written;
    emit signalDownloadProcess(m_received, m_total > 0 ? m_total : -1);
}

void VHttpDownloader::onFinished()
{
    if (m_idle || !m_reply)
        return;
    // Takes in bytes that are still buffered in the reply. This can itself fail and report the
    // error, hence the second look at m_idle.
    onReadyRead();
    if (m_idle)
        return;
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    m_idle = true;
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool flushed = m_file.flush();
    m_file.close();
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // Cuts off the suffix that start added. The last occurrence is the right one even if the
    // target name holds "_tmp" itself: "a_tmp.run_tmp" gives "a_tmp.run".
    const QString target = m_tmpPath.left(m_tmpPath.lastIndexOf(QStringLiteral("_tmp")));
    if (status != 200) {
        qWarning() << "VHttpDownloader:" << m_url.toString() << "answered with status" << status;
    } else if (!flushed || (declared.isValid() && declared.toLongLong() != m_written)) {
        // A status of 200 is not enough: with 1000 bytes declared and 900 written, the result
        // becomes 0 and the partial file is removed below. Without a declared size only the flush
        // counts.
        qWarning() << "VHttpDownloader:" << m_url.toString() << "gave" << m_written << "bytes of"
                   << declared.toLongLong();
        status = 0;
    } else if (!QFile::rename(m_tmpPath, target)) {
        // rename never replaces an existing file.
        qWarning() << "VHttpDownloader: cannot name the download" << target;
        status = 0;
    }
    if (status != 200)
        QFile::remove(m_tmpPath);
    emit signalReplyFinished(status);
}

void VHttpDownloader::onError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code);
    // The failing reply is not aborted again.
    fail(m_reply ? m_reply->errorString() : QStringLiteral("network error"), false);
}

void VHttpDownloader::fail(const QString& why, bool abortReply)
{
    qWarning() << "VHttpDownloader: the download of" << m_url.toString() << "failed:" << why;
    dropReply(abortReply);
    reset();
    emit signalDownloadError();
}

// Common end for errors, stop and the destructor. The result tells whether a reply was running,
// which is how stop knows whether to emit signalStopped.
bool VHttpDownloader::dropReply(bool abortReply)
{
    m_idle = true;
    const bool running = m_reply != nullptr;
    if (m_reply) {
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        // Must come before abort, which emits the reply's error and finished signals at once and
        // would lead back into fail.
        reply->disconnect(this);
        if (abortReply)
            reply->abort();
        // Deferred because this may run inside a signal of the reply itself.
        reply->deleteLater();
    }
    if (m_file.isOpen())
        m_file.close();
    // After a completed download there is no reply, so nothing is removed here.
    if (running)
        QFile::remove(m_tmpPath);
    return running;
}

void VHttpDownloader::stop()
{
    if (dropReply()) {
        qInfo() << "VHttpDownloader: the download of" << m_url.toString() << "was stopped";
        emit signalStopped();
    }
}
