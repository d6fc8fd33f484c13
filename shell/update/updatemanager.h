#pragma once
// The online update. On the operator's request (the about page's button) the
// manager asks the update server named by the setting "UpdateServer" (an
// https base address such as "https://updates.example.org/api/") whether a
// newer version exists. An offer must name an https installer address on the
// same host and its SHA-256 ("sha256", 64 hex digits). The operator is asked;
// on Yes the open project is saved and the installer is downloaded on a
// worker thread into a private temporary folder (mode 0700) while a progress
// dialog shows, its checksum is verified, and it is made executable for the
// user and started directly (no shell); the program keeps running.
// Every check ends with bus message 2204, whatever the outcome.

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <mutex>

class VHttpDownloader;
class VHttpRequest;
class VUpdateCheckThread;

class VUpdateManager : public QObject
{
    Q_OBJECT

public:
    // Created on first use (the program makes it at start-up) and living
    // until the process ends.
    static VUpdateManager* instance();
    ~VUpdateManager() override;

    static constexpr const char kAppId[] = "OstrevaneM7";
    static constexpr const char kServerSetting[] = "UpdateServer";

    // Asks the server; returns when the check has ended (the question, the
    // download and its dialog run inside this call).
    void checkUpdate();
    // The ok flag (0 once the check or the download failed) and the download
    // progress 0 to 100.
    void progress(int& ok, int& percent) const;
    // One download run, on the worker thread.
    void downloadUpdate();

    // The installer's file name taken from the address: its last path
    // element, a plain file name; empty when there is none usable.
    static QString installerFileName(const QUrl& url);
    // Why the server address in the settings cannot be used, empty when it can.
    static QString serverProblem(const QUrl& server);

    // The last answer.
    int code() const { return m_code; }
    QString version() const { return m_version; }
    QString url() const { return m_url; }
    QString sha256() const { return m_sha256; }
    // Where the last verified installer was put.
    QString installerPath() const;
    bool downloadRunning() const;

public slots:
    void slotRevRequestJsonObject(const QJsonObject& answer);
    void slotNoNeedUpdate();
    void slotError(int failure);
    // Runs on the main thread when a run ends: 200 starts the verified installer.
    void onDownloadFinished(int status);
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadError();

protected:
    void customEvent(QEvent* event) override;

private:
    VUpdateManager();
    // Why the offer cannot be taken, empty when it can.
    QString offerProblem() const;
    void startDownloadDialog();

    VUpdateCheckThread* m_thread = nullptr;
    VHttpRequest* m_request = nullptr;
    // The running run's downloader (worker thread), under m_lock.
    VHttpDownloader* m_downloader = nullptr;
    mutable std::mutex m_lock;

    int m_code = 0;
    QString m_message;
    QString m_appid;
    QString m_appname;
    QString m_version;
    QString m_description;
    QString m_url;
    QString m_sha256;
    bool m_must = false;
    QStringList m_features;
    // The host the last check asked.
    QString m_serverHost;

    // What the running download works on, set before its thread starts.
    QString m_runUrl;
    QString m_runSha256;
    // Set by bus message 2203: the running download ends without starting anything.
    bool m_stopRequested = false;  // under m_lock
    QString m_installerPath;       // under m_lock
    std::atomic<int> m_progress{0};
    std::atomic<int> m_ok{1};
};
