#pragma once
// One office process of the runner's own and the bridge that drives it
// through the suite's object API (officebridge.py): the suite runs with a
// throw-away profile (macros off, links not updated, nothing fetched from
// outside), headless for conversions or on an X server for a slide show, and
// listens only on a named pipe of a random name that the bridge connects to.
// Both are confined (platform/childconfinement.h): no network, the temporary
// folders read-only, files their user's alone; the suite writes only into the
// work folder, which holds its profile and its pipes, so that nothing of it
// is left once that folder goes. Requests go to the bridge as JSON lines;
// each is answered with one JSON object.
//
// Both processes end with the thread that started them (and so with the
// runner, however it ends): the office program itself is started, not its
// launcher, so nothing of the suite outlives the runner.
//
// Thread-safe: requests come from one thread at a time; kill() from any.

#include "platform/childconfinement.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace OstPlatform {
class ChildProcess;
}

namespace OfficeConversion {

class OfficeSession
{
public:
    struct Setup
    {
        // An existing folder that holds the profile and the suite's pipes
        // while the session lives; its path must leave room for the pipes'
        // names (kMaxSocketPath).
        QString workFolder;
        // The X server and its authority file; empty: headless.
        QString display;
        QString authorityFile;
        // How long the suite may take to start and answer.
        int startTimeoutMs = 60000;
    };

    // The template of a work folder in the office suite's temporary folder
    // (QTemporaryDir, OstPlatform::officeTemporaryFolder()), short enough for
    // the suite's pipes below it.
    static QString workFolderTemplate();

    OfficeSession();
    // Kills what still runs.
    ~OfficeSession();
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Starts the suite and the bridge and waits until the bridge reached
    // the suite. The wait runs the thread's events, so that work queued to
    // this thread (the runner's ending) still runs meanwhile. False with the
    // reason.
    bool start(const Setup& setup, QString* error);

    // Sends one request and waits for its answer. interruptible: the wait
    // runs the thread's events as start() does (for the long steps: opening,
    // exporting, starting a show); otherwise it only waits. A request while
    // another one of this session waits is refused at once. Nothing with the
    // reason when no answer came.
    std::optional<QJsonObject> call(const QJsonObject& request, int timeoutMs, bool interruptible, QString* error);

    // Any thread: both processes end now (a waiting call returns nothing).
    void kill();

private:
    bool startOffice(QString* error);
    std::optional<QByteArray> waitForLine(int timeoutMs, bool interruptible, QString* error);

    Setup m_setup;
    QString m_pipe;
    std::optional<OstPlatform::ChildConfinement> m_confinement;
    // Replaced on the requesting thread only; kill() reads them from any.
    mutable std::mutex m_processLock;
    std::unique_ptr<OstPlatform::ChildProcess> m_office;
    std::unique_ptr<OstPlatform::ChildProcess> m_bridge;
    std::atomic<bool> m_killed{false};
    std::atomic<bool> m_busy{false};
    int m_officeStarts = 0;
    // Numbers the requests; an answer carries its request's number back.
    qint64 m_lastRequest = 0;
};

// The text of the bridge's error answer ("kind: message"), or reason.
QString bridgeError(const std::optional<QJsonObject>& answer, const QString& reason);

}  // namespace OfficeConversion
