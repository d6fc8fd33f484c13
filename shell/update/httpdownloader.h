#pragma once
// Downloads one file over HTTPS into "<target>_tmp" and gives it the target
// name when the reply ends with status 200 and the declared size. Lives on
// the update's worker thread. The partial file is created new (an existing
// name, a symbolic link included, is removed first and never followed) and is
// deleted on every end but success. A start that returned true ends with
// exactly one of signalReplyFinished, signalDownloadError or signalStopped.

#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

class VHttpDownloader : public QObject
{
    Q_OBJECT

public:
    // An installer larger than this is refused.
    static constexpr qint64 kMaxBytes = qint64(2) << 30;

    explicit VHttpDownloader(QObject* parent = nullptr);
    ~VHttpDownloader() override;

    // Starts the download when idle; false (and nothing running) when busy or
    // when the partial file cannot be created.
    bool start(const QUrl& url, const QString& targetPath);
    // Bytes received and total back to 0.
    void reset();
    bool isIdle() const { return m_idle; }
    QString temporaryPath() const { return m_tmpPath; }

public slots:
    // Aborts a running download and deletes its partial file; signalStopped
    // follows when one was running.
    void stop();

signals:
    void signalDownloadProcess(qint64 received, qint64 total);
    // The reply ended without a network error: its HTTP status, or 0 when the
    // file could not be completed (size, write or rename). The target file
    // exists only after status 200.
    void signalReplyFinished(int status);
    void signalDownloadError();
    void signalStopped();

private slots:
    void onDownloadProgress(qint64 received, qint64 total);
    void onReadyRead();
    void onFinished();
    void onError(QNetworkReply::NetworkError code);

private:
    // Forgets the reply (aborted, no more signals) and the partial file.
    bool dropReply(bool abortReply = true);
    void fail(const QString& why, bool abortReply = true);

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QUrl m_url;
    QString m_tmpPath;
    qint64 m_received = 0;
    qint64 m_total = 0;
    bool m_idle = true;
    QFile m_file;
    qint64 m_written = 0;
};
