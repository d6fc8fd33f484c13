/*
 * Leads an update from the question to the server up to the started installer. checkUpdate asks
 * through a request object whose signals end in the slots here; an accepted offer posts
 * UpdateDownloadStart, on which customEvent starts the worker and opens the progress dialog.
 * downloadUpdate runs on that worker, verifies the file and queues onDownloadFinished back to the
 * manager's thread, which starts it. m_lock guards the stop flag, the downloader pointer and the
 * installer path, while the dialog polls the atomics m_ok and m_progress. m_runUrl and m_runSha256
 * are written only while no worker runs.
 */
#include "shell/update/updatemanager.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/version.h"
#include "model/projectmanager.h"
#include "platform/filemodes.h"
#include "shell/mainwindow.h"
#include "shell/update/httpdownloader.h"
#include "shell/update/httprequest.h"
#include "shell/update/updatecheckthread.h"
#include "shell/update/updatewidget.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

// A longer version text from the server is cut for the question.
constexpr int kShownVersionLength = 64;

QWidget* dialogParent()
{
    return OstrevaneWindow::existingInstance();
}

}  // namespace

VUpdateManager* VUpdateManager::instance()
{
    // The static holds a pointer, so static destruction at exit does not run the manager's
    // destructor.
    static VUpdateManager* manager = new VUpdateManager;
    return manager;
}

VUpdateManager::VUpdateManager()
{
    VMsgEngine::instance()->subscribe(this, MsgId::UpdateDownloadStart);
    VMsgEngine::instance()->subscribe(this, MsgId::UpdateDownloadStop);
}

VUpdateManager::~VUpdateManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // The thread is a child of this object, and Qt aborts the process when a running QThread is
    // destroyed. The run is therefore told to stop and given up to ten seconds to end.
    if (m_thread && m_thread->isRunning()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopRequested = true;
            if (m_downloader)
                QMetaObject::invokeMethod(m_downloader, &VHttpDownloader::stop, Qt::QueuedConnection);
        }
        m_thread->wait(10000);
    }
}

QString VUpdateManager::serverProblem(const QUrl& server)
{
    // An empty QUrl is also invalid, so this test comes first to tell a missing setting from a
    // malformed one.
    if (server.isEmpty())
        return QStringLiteral("no update server is set (setting \"%1\")").arg(QLatin1String(kServerSetting));
    if (!server.isValid())
        return QStringLiteral("the setting \"%1\" holds no valid address").arg(QLatin1String(kServerSetting));
    if (server.scheme() != QLatin1String("https"))
        return QStringLiteral("the setting \"%1\" holds no https address").arg(QLatin1String(kServerSetting));
    if (server.host().isEmpty())
        return QStringLiteral("the setting \"%1\" names no host").arg(QLatin1String(kServerSetting));
    return {};
}

QString VUpdateManager::installerFileName(const QUrl& url)
{
    // The last element is cut off while still percent-encoded and decoded afterwards, so an
    // encoded slash cannot hide: ".../a%2Fb.run" gives "a%2Fb.run", then "a/b.run", which is
    // refused below.
    const QString last = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(last.toUtf8());
    // The name is joined to the temporary folder in downloadUpdate and must not lead out of it.
    // ".." is refused anywhere in the name, so "setup..run" is turned down as well; an address
    // ending in "/" has an empty last element.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) || name == QLatin1String("."))
        return {};
    return name;
}

// Judges the members just filled by slotRevRequestJsonObject against m_serverHost, so both must be
// set before the call.
QString VUpdateManager::offerProblem() const
{
    const QUrl url(m_url, QUrl::StrictMode);
    if (m_url.isEmpty() || !url.isValid())
        return QStringLiteral("no usable installer address");
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("the installer address is not https");
    // The whole host must match: when updates.example.org was asked, an installer on
    // files.updates.example.org is refused.
    if (url.host().compare(m_serverHost, Qt::CaseInsensitive) != 0)
        return QStringLiteral("the installer is not on the update host %1").arg(m_serverHost);
    if (installerFileName(url).isEmpty())
        return QStringLiteral("the installer address names no plain file");
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-fA-F]{64}$"));
    // Digits of either case pass; startDownloadDialog lowers them before the comparison.
    if (!sha256.match(m_sha256).hasMatch())
        return QStringLiteral("the answer gives no SHA-256 of the installer");
    return {};
}

QString VUpdateManager::installerPath() const
{
    // The worker writes this path, so the copy is made under the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_installerPath;
}

bool VUpdateManager::downloadRunning() const
{
    return m_thread && m_thread->isRunning();
}

void VUpdateManager::progress(int& ok, int& percent) const
{
    ok = m_ok;
    percent = m_progress;
}

void VUpdateManager::checkUpdate()
{
    // Clears a failure left by an earlier check or download.
    m_ok = 1;
    // The connections are made once, together with the object; repeating them for each check would
    // run the slots several times per answer.
    if (!m_request) {
        m_request = new VHttpRequest(this);
        connect(m_request, &VHttpRequest::sendRequestJsonObject, this, &VUpdateManager::slotRevRequestJsonObject);
        connect(m_request, &VHttpRequest::noUpdate, this, &VUpdateManager::slotNoNeedUpdate);
        connect(m_request, &VHttpRequest::error, this, &VUpdateManager::slotError);
    }
    // check() waits in a nested event loop, so the operator can press the button again before the
    // first call has returned.
    if (m_request->isRunning()) {
        // That check ends with its own message and 2204.
        qInfo() << "VUpdateManager: an update check is already running";
        return;
    }
    // Surrounding blanks are cut before parsing. StrictMode makes a malformed address invalid
    // instead of repairing it, so serverProblem can report it.
    const QString setting = VConfiger::instance()->getString(QLatin1String(kServerSetting)).trimmed();
    const QUrl server(setting, QUrl::StrictMode);
    const QString problem = serverProblem(server);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VUpdateManager: cannot check for updates:" << problem;
        // Calling the slot directly gives this path the same box and the same UpdateCheckEnded as
        // a failed request.
        slotError(VHttpRequest::NoServer);
        return;
    }
    // Must be set before check(), because the answer is handled inside that call and offerProblem
    // compares the installer's host with this one.
    m_serverHost = server.host();
    m_request->check(server, QLatin1String(kAppId), QLatin1String(kProgramVersion));
}

void VUpdateManager::slotRevRequestJsonObject(const QJsonObject& answer)
{
    // A missing or wrongly typed value becomes 0, an empty text or false, so an incomplete answer
    // reaches offerProblem as an empty address or checksum.
    m_code = answer.value(QStringLiteral("code")).toInt(0);
    m_message = answer.value(QStringLiteral("message")).toString();
    m_appid = answer.value(QStringLiteral("appid")).toString();
    m_appname = answer.value(QStringLiteral("appname")).toString();
    m_version = answer.value(QStringLiteral("version")).toString();
    m_description = answer.value(QStringLiteral("description")).toString();
    m_url = answer.value(QStringLiteral("url")).toString();
    m_sha256 = answer.value(QStringLiteral("sha256")).toString();
    m_must = answer.value(QStringLiteral("must")).toBool(false);
    m_features.clear();
    if (answer.value(QStringLiteral("features")).isArray()) {
        for (const QJsonValue& feature : answer.value(QStringLiteral("features")).toArray())
            m_features << feature.toString();
    }
    const QString problem = offerProblem();
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VUpdateManager: the offer of version" << m_version << "is refused:" << problem;
        slotError(VHttpRequest::RefusedAnswer);
        return;
    }
    // Sent before the question, so the check counts as ended while the operator still decides. The
    // refused offer above sends it through slotError instead, which keeps it to one message per
    // check.
    VMsgEngine::instance()->postMessage(MsgId::UpdateCheckEnded, false);

    QString version = m_version;
    // A text of 100 characters is shown as its first 64 and the ellipsis; m_version keeps the full
    // text.
    if (version.size() > kShownVersionLength)
        version = version.left(kShownVersionLength) + QStringLiteral("…");
    // The server's text is shown as it is, never as markup.
    const QString text = Qt::convertFromPlainText(tr("检测到软件新版本%1，是否要升级?").arg(version), Qt::WhiteSpaceNormal);
    const int choice = VTipDlg::question(dialogParent(), tr("检测更新"), text, VFrameDialog::Yes | VFrameDialog::No,
                                         VFrameDialog::NoButton);
    if (choice != VFrameDialog::Yes)
        return;
    // The installer closes the program: not while the project could not be saved
    // (the operator has been told why).
    if (!VProjectManager::instance()->saveProject(QString(), true, true)
        && !VProjectManager::instance()->lastSaveError().isEmpty())
        return;
    // customEvent receives this and opens the progress dialog. The line is also reached when
    // saveProject returned false but left no error text, so only a reported save error holds the
    // download back.
    VMsgEngine::instance()->postData(MsgId::UpdateDownloadStart, nullptr, false);
}

void VUpdateManager::slotNoNeedUpdate()
{
    VTipDlg::warning(dialogParent(), tr("检测更新"), tr("当前版本是最新版本，不需要升级！"), VFrameDialog::Ok,
                     VFrameDialog::NoButton);
    VMsgEngine::instance()->postMessage(MsgId::UpdateCheckEnded, false);
}

void VUpdateManager::slotError(int failure)
{
    // The operator sees the same text for a time-out, a missing server address and a refused
    // offer.
    Q_UNUSED(failure);
    m_ok = 0;
    VTipDlg::warning(dialogParent(), tr("检测更新"), tr("检测更新失败，请检测网络是否正常，然后重试！"),
                     VFrameDialog::Ok, VFrameDialog::NoButton);
    VMsgEngine::instance()->postMessage(MsgId::UpdateCheckEnded, false);
}

void VUpdateManager::customEvent(QEvent* event)
{
    // Bus messages arrive as events whose type is the message id; other types go on to the base
    // class.
    switch (int(event->type())) {
    case MsgId::UpdateDownloadStart:
        startDownloadDialog();
        return;
    case MsgId::UpdateDownloadStop: {
        std::lock_guard<std::mutex> guard(m_lock);
        // The flag stays set until startDownloadDialog begins another run, so the worker also
        // notices a stop that came before its downloader existed.
        m_stopRequested = true;
        // The downloader belongs to the worker thread: the stop runs there.
        if (m_downloader)
            QMetaObject::invokeMethod(m_downloader, &VHttpDownloader::stop, Qt::QueuedConnection);
        return;
    }
    default:
        QObject::customEvent(event);
    }
}

void VUpdateManager::startDownloadDialog()
{
    if (!m_thread)
        m_thread = new VUpdateCheckThread(this);
    bool stopping = false;
    {
        // The flag is copied so that the lock is free during the wait below: the worker needs
        // m_lock to finish, and holding it here would block both until the wait times out.
        std::lock_guard<std::mutex> guard(m_lock);
        stopping = m_stopRequested;
    }
    // A stopped run ends at once; one the operator left running goes on and
    // the dialog shows it.
    if (m_thread->isRunning() && stopping)
        m_thread->wait(10000);
    // State is reset only when no run is active, and before start(), since the worker and the page
    // read it from then on. Clearing the flag during a run would lose a cancel.
    if (!m_thread->isRunning()) {
        m_ok = 1;
        m_progress = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopRequested = false;
            m_installerPath.clear();
        }
        // The run works on its own copies, because a later check may overwrite m_url and m_sha256
        // meanwhile. Lower case is what toHex() yields.
        m_runUrl = m_url;
        m_runSha256 = m_sha256.toLower();
        m_thread->start(QThread::InheritPriority);
    }
    VFrameDialog frame(tr("在线升级"), new VUpdateWidget(this), VFrameDialog::NoButton, nullptr, false);
    frame.setContentMargins(0, 0, 0, 0);
    // The dialog keeps this thread's events running, so the queued onDownloadFinished is delivered
    // while the page is still open.
    frame.exec();
}

// A failure leaves m_ok at 0, while the returns for a cancelled run do not set it. Until
// setAutoRemove(false) is reached, leaving the function deletes the folder with the file in it.
void VUpdateManager::downloadUpdate()
{
    m_progress = 0;
    const QUrl url(m_runUrl, QUrl::StrictMode);
    const QString name = installerFileName(url);
    if (m_runUrl.isEmpty() || name.isEmpty()) {
        qWarning() << "VUpdateManager: no installer to download";
        m_ok = 0;
        return;
    }
    // Private to this user (0700); removed unless the installer is started from it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ostrevane-update-XXXXXX"));
    if (!folder.isValid()) {
        qWarning() << "VUpdateManager: no temporary folder for the download:" << folder.errorString();
        m_ok = 0;
        return;
    }
    const QString target = folder.filePath(name);

    // Downloader and loop are created here and so belong to the worker thread, where wait.exec()
    // also carries out a stop queued from another thread.
    VHttpDownloader downloader;
    QEventLoop wait;
    int status = -1;
    bool failed = false;
    // The manager lives in another thread, so its two slots are queued there. Posted events keep
    // their order, so progress reports run before onDownloadFinished and cannot overwrite its 100.
    connect(&downloader, &VHttpDownloader::signalDownloadProcess, this, &VUpdateManager::onDownloadProgress);
    connect(&downloader, &VHttpDownloader::signalDownloadError, this, &VUpdateManager::onDownloadError);
    connect(&downloader, &VHttpDownloader::signalReplyFinished, &wait, [&](int replyStatus) {
        status = replyStatus;
        wait.quit();
    });
    // The second handler of this signal: the one above sets the flag shown to the operator, this
    // one ends the wait on the worker.
    connect(&downloader, &VHttpDownloader::signalDownloadError, &wait, [&] {
        failed = true;
        wait.quit();
    });
    // A stop leaves status at -1 and failed at false; m_stopRequested tells the case apart after
    // the loop.
    connect(&downloader, &VHttpDownloader::signalStopped, &wait, &QEventLoop::quit);
    {
        // Testing the flag and publishing the pointer share one lock. An earlier stop is seen in
        // the flag, a later one finds m_downloader, and none can fall between.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopRequested)
            return;
        m_downloader = &downloader;
    }
    downloader.reset();
    // A stop queued since the lock was released waits in this thread's event queue until exec()
    // delivers it.
    if (downloader.start(url, target))
        wait.exec();
    else
        failed = true;
    {
        // The pointer is withdrawn before the downloader goes out of scope, so no other thread can
        // queue a stop to a destroyed object.
        std::lock_guard<std::mutex> guard(m_lock);
        m_downloader = nullptr;
        // Tested before the failure below, so that a cancelled run is not treated as a failed one.
        if (m_stopRequested) {
            qInfo() << "VUpdateManager: the download was cancelled";
            return;
        }
    }
    if (failed || status != 200) {
        m_ok = 0;
        return;
    }
    QFile file(target);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash is taken from the file on disk, not from the received data. A file that cannot be
    // opened or read is handled like a wrong checksum.
    const bool read = file.open(QIODevice::ReadOnly) && hash.addData(&file);
    file.close();
    if (!read || QString::fromLatin1(hash.result().toHex()) != m_runSha256) {
        qWarning() << "VUpdateManager: the download's SHA-256 does not match the update server's; it is deleted";
        QFile::remove(target);
        m_ok = 0;
        return;
    }
    {
        // Set only after the checksum matched, because onDownloadFinished starts whatever path
        // stands here.
        std::lock_guard<std::mutex> guard(m_lock);
        m_installerPath = target;
    }
    folder.setAutoRemove(false);
    QMetaObject::invokeMethod(this, "onDownloadFinished", Qt::QueuedConnection, Q_ARG(int, 200));
}

void VUpdateManager::onDownloadProgress(qint64 received, qint64 total)
{
    // Unknown total (0 or -1): the bar waits for the end. 100 means started.
    if (total > 0)
        m_progress = int(qBound<qint64>(0, received * 100 / total, 99));
}

// The page picks this up at its next tick and shows the failure text.
void VUpdateManager::onDownloadError()
{
    m_ok = 0;
}

void VUpdateManager::onDownloadFinished(int status)
{
    QString path;
    {
        // A cancel can still arrive between the worker's queued call and its delivery, so the flag
        // is tested again before anything is started.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopRequested)
            return;
        path = m_installerPath;
    }
    if (status != 200 || path.isEmpty()) {
        m_ok = 0;
        return;
    }
    // Only the owner keeps rights: read, write and execute.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The program itself, with no arguments and no shell between; it
    // installs with the mask the program was started with.
    if (!OstPlatform::startDetachedWithUsualMask(path, {})) {
        qWarning() << "VUpdateManager: the installer" << path << "did not start";
        m_ok = 0;
        return;
    }
    qInfo() << "VUpdateManager: the installer" << path << "was started";
    // Set last, because the page closes at 100; had the start failed, it would stay open and show
    // the failure.
    m_progress = 100;
}
