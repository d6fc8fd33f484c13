// The update check and the installer download as the operator meets them:
// the about page's button runs the check the program connects at start-up,
// against a local HTTPS server whose certificate the test trusts. A newer
// version is asked about, downloaded into a private folder, verified and
// started (a small shell script that leaves a marker); every refused answer,
// failed request or download ends with its message, one bus message 2204 and
// the button enabled again.

#include "httpsserver.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "dialogs/helppages.h"
#include "model/projectmanager.h"
#include "shell/shellinstall.h"
#include "shell/update/httprequest.h"
#include "shell/update/updatemanager.h"
#include "shell/update/updatewidget.h"
#include "tests/logcapture.h"
#include "tests/ui/guitestkit.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace UpdateTest;

namespace {

// Presses the about page's update button against a local HTTPS server while timers answer the
// modal windows that keep the click from returning. The Update fixture points the server setting,
// the temporary folder, the trusted certificates and the check hook at its own, and puts them back
// afterwards. A case sets its routes first, then creates its watchers, and then presses, because
// check and download run inside that click. The download's thread and the started installer can
// outlast the click, so their results are waited for. The last three tests call the progress and
// address functions directly.
const QString kTitle = QStringLiteral("检测更新");
// The expected texts have the form that BoxAnswers keeps: window title, a bar, then the text.
// kUpgradeFailed has no title because it is compared with a label in the progress dialog.
const QString kCheckFailed = QStringLiteral("检测更新|检测更新失败，请检测网络是否正常，然后重试！");
const QString kUpToDate = QStringLiteral("检测更新|当前版本是最新版本，不需要升级！");
const QString kUpgradeFailed = QStringLiteral("升级失败，请检测网络是否正常，然后重试！");
// Routes are looked up without the query, but the server records the whole target, so the path and
// the full target are kept apart.
const QString kCheckPath = QStringLiteral("/api/upgrade-check");
const QString kCheckTarget = QStringLiteral("/api/upgrade-check?appid=OstrevaneM7&ver=2.2.0.12412");

QString sha256Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString plainText(const QString& labelText)
{
    // A label may hold markup, and this gives what the operator reads. Escaped text such as
    // "&lt;b&gt;" comes back as "<b>", while a real tag disappears, so the result shows whether a
    // text was escaped.
    if (!Qt::mightBeRichText(labelText))
        return labelText;
    QTextDocument document;
    document.setHtml(labelText);
    return document.toPlainText();
}

int modeOf(const QString& path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the file would report its own
    // mode. A missing path gives -1, which equals no mode.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return -1;
    // The mask cuts off the file type and keeps the permission and special bits: 0100700 for a
    // regular file becomes 0700.
    return int(info.st_mode & 07777);
}

// Counts the bus messages of the update.
class BusCounter : public QObject
{
public:
    // Counting starts at construction, so a counter made inside a loop sees only the messages of
    // that round.
    BusCounter()
    {
        for (int id : {int(MsgId::UpdateDownloadStart), int(MsgId::UpdateCheckEnded)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    // The engine is a single instance that outlives the counter, so the subscription has to end
    // here.
    ~BusCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count(int id) const { return m_counts.value(id); }

protected:
    // A bus message arrives as an event whose type is the message id.
    void customEvent(QEvent* event) override { ++m_counts[int(event->type())]; }

private:
    QHash<int, int> m_counts;
};

// Answers every message box with the button of the code (Ok where the box
// has no such button) and keeps "title|text as shown" of each; the first can
// be saved as a screenshot.
class BoxAnswers
{
public:
    explicit BoxAnswers(int code, const char* screenshot = nullptr)
    {
        // The code that opens a box waits in the box's own event loop, and that loop fires this
        // timer. The box can therefore be answered although the click in the test has not
        // returned.
        QObject::connect(&m_timer, &QTimer::timeout, [this, code, screenshot] {
            QWidget* modal = QApplication::activeModalWidget();
            // Searches for a message box inside the active modal window, so the progress dialog is
            // left to ProgressWatch.
            VTipDlg* box = modal ? modal->findChild<VTipDlg*>() : nullptr;
            // Waiting for the window and clicking can both run events, and the timer could then
            // enter this handler a second time for the same box. The busy flag stops that.
            if (!box || !box->isVisible() || m_busy)
                return;
            QAbstractButton* button = UiTest::buttonWithCode(box, code);
            // Lets one code serve a whole case: Yes accepts the question and still closes a
            // failure message that has only Ok.
            if (!button)
                button = UiTest::buttonWithCode(box, VFrameDialog::Ok);
            if (!button)
                return;
            m_busy = true;
            if (screenshot && seen.isEmpty()) {
                (void)QTest::qWaitForWindowExposed(modal);
                modal->grab().save(UiTest::screenshotPath(screenshot));
            }
            // The texts are read before the click, since the click closes the box.
            seen << box->windowTitle() + QLatin1Char('|') + plainText(box->textLabel()->text());
            button->click();
            m_busy = false;
        });
        m_timer.start(20);
    }
    QStringList seen;

private:
    QTimer m_timer;
    bool m_busy = false;
};

// Watches the download's progress dialog: keeps the bar values it showed,
// closes it with the title bar's close button once it shows the failure,
// or presses 取消 once cancelWhen says so.
class ProgressWatch
{
public:
    // An empty cancelWhen counts as false, so the download is then left to run to its end. The
    // screenshot is taken once, just before the dialog is closed or cancelled.
    explicit ProgressWatch(std::function<bool(VUpdateWidget*)> cancelWhen = {}, const char* screenshot = nullptr)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, cancelWhen, screenshot] {
            QWidget* modal = QApplication::activeModalWidget();
            VUpdateWidget* page = modal ? modal->findChild<VUpdateWidget*>() : nullptr;
            if (!page || !page->isVisible() || m_busy)
                return;
            m_busy = true;
            shown = true;
            // One value is kept per timer tick, so the list has repeats and can miss short-lived
            // values.
            values << page->progressBar()->value();
            const bool failed = page->label()->text() == kUpgradeFailed;
            // A failure comes first: once it is shown, cancelWhen is no longer asked. Until then
            // it is called on each tick, so it may also collect what it sees.
            const bool cancel = !failed && cancelWhen && cancelWhen(page);
            if (failed || cancel) {
                if (screenshot && !m_saved) {
                    (void)QTest::qWaitForWindowExposed(modal);
                    modal->grab().save(UiTest::screenshotPath(screenshot));
                    m_saved = true;
                }
                if (failed) {
                    failureShown = true;
                    // The dialog stays open on a failure and would block the test, so it is closed
                    // here.
                    UiTest::closeButton(page->frameDialog())->click();
                } else {
                    cancelled = true;
                    page->cancelButton()->click();
                }
            }
            m_busy = false;
        });
        m_timer.start(20);
    }
    bool shown = false;
    bool failureShown = false;
    bool cancelled = false;
    QList<int> values;

private:
    QTimer m_timer;
    bool m_busy = false;
    bool m_saved = false;
};

// An open project whose saves are counted, not written.
class ProjectScope
{
public:
    explicit ProjectScope(const QString& path)
    {
        VProjectManager* projects = VProjectManager::instance();
        // Commands and the backup setting belong to the whole process. Both are read before they
        // are changed so that the destructor can restore them.
        m_savedCommands = projects->commands();
        m_savedBackup = VConfiger::instance()->getBool(QStringLiteral("AutoBackup"));
        VConfiger::instance()->setValue(QStringLiteral("AutoBackup"), false);
        VProjectCommands commands = m_savedCommands;
        // Only the save command is replaced. It captures this object, so the saved commands must
        // be back before the object is gone.
        commands.save = [this](const QString&, const VDataPack&) { ++saves; };
        projects->setCommands(commands);
        // The path is set before the message goes out, so that receivers of ProjectOpened find the
        // project already in place.
        projects->setProjectPath(path);
        VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
    }
    ~ProjectScope()
    {
        VProjectManager* projects = VProjectManager::instance();
        // The close message goes out while the path is still set, and only if a project is open,
        // because a case may have closed it itself.
        if (projects->isProjectOpen())
            VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
        projects->setProjectPath(QString());
        // The last saved pack is shared state too, so it is emptied for the next case.
        projects->setLastSavedPack(VDataPack(std::shared_ptr<_Package>()));
        projects->setCommands(m_savedCommands);
        VConfiger::instance()->setValue(QStringLiteral("AutoBackup"), m_savedBackup);
    }
    int saves = 0;

private:
    VProjectCommands m_savedCommands;
    bool m_savedBackup = true;
};

// Runs the event loop while it waits, which the local server needs as it lives in this same
// thread. The condition is asked again after the time is up, so it must bear repeated calls.
bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

class Update : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(certificate.isValid()) << "openssl made no certificate";
        ASSERT_TRUE(work.isValid());
        // Downloads go under a temporary folder of this case's own.
        m_savedTmp = qgetenv("TMPDIR");
        // The folder has to exist before TMPDIR names it, or no download folder could be created
        // in it.
        QDir().mkpath(tmp());
        qputenv("TMPDIR", tmp().toLocal8Bit());
        // Must come before the first request, since connections take the default TLS configuration
        // when they are made.
        trust = std::make_unique<TrustedCertificate>(certificate.certificate);
        server = std::make_unique<HttpsServer>(certificate);
        ASSERT_TRUE(server->isListening());
        m_savedServer = VConfiger::instance()->getString(QStringLiteral("UpdateServer"));
        setServer(server->base() + QStringLiteral("api/"));
        // Saved before connectUpdateCheck installs the check that the about page's button calls.
        m_savedHook = VAboutDialog::services().checkForUpdate;
        connectUpdateCheck();
        page = std::make_unique<VAboutDialog>();
        // The script writes to this case's own folder, so the marker cannot come from another
        // case.
        script = "#!/bin/sh\necho started > '" + work.filePath(QStringLiteral("installer-ran")).toUtf8() + "'\n";
    }
    void TearDown() override
    {
        page.reset();
        // A download that is still running needs the server, the certificate and the temporary
        // folder, so the wait comes before they are taken away.
        EXPECT_TRUE(waitUntil([] { return !VUpdateManager::instance()->downloadRunning(); }))
            << "the download's thread did not end";
        VAboutDialog::services().checkForUpdate = m_savedHook;
        setServer(m_savedServer);
        server.reset();
        trust.reset();
        // qgetenv gives an empty value for an unset variable as well, so both are restored as
        // unset.
        if (m_savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }

    QString tmp() const { return work.filePath(QStringLiteral("tmp")); }
    QString marker() const { return work.filePath(QStringLiteral("installer-ran")); }
    QStringList downloadFolders() const
    {
        return QDir(tmp()).entryList({QStringLiteral("ostrevane-update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static void setServer(const QString& address)
    {
        VConfiger::instance()->setValue(QStringLiteral("UpdateServer"), address);
    }
    void answerCheck(const QJsonObject& answer)
    {
        // The status stays at the default 200. Setting the path again replaces the earlier answer,
        // which the loops rely on.
        Route route;
        route.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        server->route(kCheckPath, route);
    }
    QJsonObject offer(const QString& url, const QString& sha256, const QString& version = QStringLiteral("9.9.9.9"))
    {
        // A complete offer that the check accepts, with a version above the running 2.2.0.12412.
        // The refusal cases start from it and spoil one thing.
        return QJsonObject{{QStringLiteral("code"), 1},        {QStringLiteral("version"), version},
                           {QStringLiteral("url"), url},       {QStringLiteral("sha256"), sha256},
                           {QStringLiteral("appid"), "OstrevaneM7"}, {QStringLiteral("must"), false}};
    }
    QString fileUrl(const char* name = "setup.sh") const
    {
        // The name goes into the address as it is, so the caller must percent-encode special
        // characters.
        return server->base() + QStringLiteral("files/") + QLatin1String(name);
    }
    // Presses the about page's update button; the whole check (and the
    // download after a Yes) has run when it returns.
    QStringList pressUpdate(int answer, const char* screenshot = nullptr)
    {
        // Boxes are answered only while this object lives, that is, during the click. A case that
        // expects a later box needs its own BoxAnswers.
        BoxAnswers answers(answer, screenshot);
        EXPECT_TRUE(page->updateButton()->isEnabled());
        page->updateButton()->click();
        return answers.seen;
    }

    // The server keeps a reference to the certificate and not a copy, so the certificate must
    // outlive it.
    TestCertificate certificate;
    QTemporaryDir work;
    std::unique_ptr<TrustedCertificate> trust;
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<VAboutDialog> page;
    QByteArray script;

private:
    QByteArray m_savedTmp;
    QString m_savedServer;
    std::function<void()> m_savedHook;
};

}  // namespace

TEST_F(Update, ANewerVersionIsAskedForDownloadedVerifiedAndStarted)
{
    Route file;
    file.body = script;
    file.withLength = false;  // no total size: the bar waits for the end
    server->route(QStringLiteral("/files/setup.sh"), file);
    answerCheck(offer(fileUrl(), sha256Of(script)));
    ProjectScope project(work.filePath(QStringLiteral("show.orv")));
    BusCounter bus;
    ProgressWatch watch;

    const QStringList boxes = pressUpdate(VFrameDialog::Yes, "update_question.png");
    // The question is the only box: after a successful download no further message appears.
    EXPECT_EQ(boxes, QStringList{kTitle + QStringLiteral("|检测到软件新版本9.9.9.9，是否要升级?")});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
    EXPECT_EQ(bus.count(MsgId::UpdateDownloadStart), 1);
    EXPECT_EQ(project.saves, 1) << "the open project is saved before the download";
    // The order also shows that the file was requested after the check and not twice.
    EXPECT_EQ(server->requests, (QStringList{kCheckTarget, QStringLiteral("/files/setup.sh")}));

    // The installer really ran.
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(marker()); })) << "the installer was not started";
    QFile ran(marker());
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), QByteArray("started\n"));

    const QString installer = VUpdateManager::instance()->installerPath();
    EXPECT_EQ(QFileInfo(installer).fileName(), QStringLiteral("setup.sh"));
    // 17 is the length of the prefix "ostrevane-update-". What follows it differs from download to
    // download.
    EXPECT_EQ(QFileInfo(installer).dir().dirName().left(17), QStringLiteral("ostrevane-update-"));
    EXPECT_TRUE(installer.startsWith(tmp()));
    EXPECT_EQ(modeOf(installer), 0700) << "executable for the user alone";
    EXPECT_EQ(modeOf(QFileInfo(installer).path()), 0700) << "a private folder";
    // No file with the ending _tmp may remain beside the finished installer.
    EXPECT_FALSE(QFile::exists(installer + QStringLiteral("_tmp")));

    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.failureShown);
    // Without a total there is no share to show, so the bar may only stand at 0 or jump to 100 at
    // the end.
    for (int value : watch.values)
        EXPECT_TRUE(value == 0 || value == 100) << value;
}

TEST_F(Update, AnInstallerNameWithShellCharactersIsStartedAsItIs)
{
    // Through a shell this name would run "touch injected" in the working folder.
    const QString injected = QDir::current().filePath(QStringLiteral("injected"));
    // A file left by an earlier run would make the check below fail for no reason.
    QFile::remove(injected);
    // The server decodes the request before it looks up the route, so the key is the plain name
    // while the offered address is encoded.
    server->route(QStringLiteral("/files/setup $(touch injected).sh"), Route{200, script});
    answerCheck(offer(fileUrl("setup%20%24(touch%20injected).sh"), sha256Of(script)));
    ProgressWatch watch;
    EXPECT_EQ(pressUpdate(VFrameDialog::Yes).size(), 1);
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(marker()); })) << "the installer was not started";
    EXPECT_EQ(QFileInfo(VUpdateManager::instance()->installerPath()).fileName(),
              QStringLiteral("setup $(touch injected).sh"));
    // A shell would expand the name before it starts the script. Once the marker exists, the
    // injected file would exist as well, so no further wait is needed.
    EXPECT_FALSE(QFile::exists(injected));
    EXPECT_FALSE(watch.failureShown);
}

TEST_F(Update, RefusedAnswersAndFailedRequestsEndWithTheFailureAndTheButtonEnabled)
{
    // The correct checksum, so a refusal comes from the one thing a case changes. A SHA-256 in hex
    // has 64 digits, and sum.left(63) is one short.
    const QString sum = sha256Of(script);
    const struct
    {
        const char* name;
        int status;
        std::function<QByteArray()> body;
    } cases[] = {
        {"installer over http", 200,
         [&] {
             QString url = fileUrl();
             // Only the scheme changes; host and port stay those of the server.
             url.replace(QStringLiteral("https:"), QStringLiteral("http:"));
             return QJsonDocument(offer(url, sum)).toJson();
         }},
        {"installer on a foreign host", 200,
         [&] {
             QString url = fileUrl();
             // Both names lead to this machine, but the host differs from the update server's as
             // text, and that is enough for a refusal.
             url.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
             return QJsonDocument(offer(url, sum)).toJson();
         }},
        {"no checksum", 200,
         [&] {
             QJsonObject answer = offer(fileUrl(), sum);
             answer.remove(QStringLiteral("sha256"));
             return QJsonDocument(answer).toJson();
         }},
        {"short checksum", 200, [&] { return QJsonDocument(offer(fileUrl(), sum.left(63))).toJson(); }},
        {"no file name", 200, [&] { return QJsonDocument(offer(server->base() + QStringLiteral("files/"), sum)).toJson(); }},
        {"encoded parent step", 200, [&] { return QJsonDocument(offer(fileUrl("..%2F..%2Fsetup.sh"), sum)).toJson(); }},
        {"status 500", 500, [] { return QByteArray("{\"code\":1}"); }},
        {"status 404", 404, [] { return QByteArray("{\"code\":1}"); }},
        {"status 202", 202, [] { return QByteArray("{\"code\":0}"); }},
        {"not JSON", 200, [] { return QByteArray("<html>busy</html>"); }},
        {"a JSON array", 200, [] { return QByteArray("[1,2]"); }},
        {"an object without code", 200, [] { return QByteArray("{\"version\":\"9\"}"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        // The case with status 202 carries code 0, which under status 200 means up to date. The
        // failure message shows that another success status does not count.
        route.status = c.status;
        route.body = c.body();
        server->route(kCheckPath, route);
        // The fixture's server serves all the cases, so the list is emptied to compare the
        // requests of this one alone.
        server->requests.clear();
        BusCounter bus;
        // Yes would accept an offer if the question came up. Then the question would be in the
        // list and a download would follow.
        EXPECT_EQ(pressUpdate(VFrameDialog::Yes), QStringList{kCheckFailed});
        EXPECT_TRUE(page->updateButton()->isEnabled());
        EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
        EXPECT_EQ(bus.count(MsgId::UpdateDownloadStart), 0);
        EXPECT_EQ(server->requests, QStringList{kCheckTarget}) << "nothing is downloaded";
    }
}

TEST_F(Update, WithoutAnUsableServerTheCheckSaysSoAndNamesTheSetting)
{
    const QString plain = server->base() + QStringLiteral("api/");
    QString http = plain;
    http.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    // No address at all, a plain http address, and https without a host.
    for (const QString& setting : {QString(), http, QStringLiteral("https://")}) {
        SCOPED_TRACE(setting.toStdString());
        setServer(setting);
        LogCapture log;
        BusCounter bus;
        EXPECT_EQ(pressUpdate(VFrameDialog::Ok), QStringList{kCheckFailed});
        EXPECT_TRUE(page->updateButton()->isEnabled());
        EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
        // One log line must name the setting, since the message box does not say what to correct.
        EXPECT_EQ(log.matching({QStringLiteral("UpdateServer")}).size(), 1) << log.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(server->requests.isEmpty());
    // A LAN peer's settings never move this host's update server.
    EXPECT_FALSE(VConfiger::instance()->canSync(QStringLiteral("UpdateServer")));
}

TEST_F(Update, AServerWithAnUntrustedCertificateIsRefused)
{
    TestCertificate stranger;
    ASSERT_TRUE(stranger.isValid());
    // Built on a certificate that was not added to the trusted ones. The stranger is declared
    // first because the server refers to it.
    HttpsServer impostor(stranger);
    answerCheck(offer(fileUrl(), sha256Of(script)));
    setServer(impostor.base() + QStringLiteral("api/"));
    BusCounter bus;
    EXPECT_EQ(pressUpdate(VFrameDialog::Yes), QStringList{kCheckFailed});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
    // The server records a request after decrypting it, so an empty list means the client stopped
    // during the handshake.
    EXPECT_TRUE(impostor.requests.isEmpty()) << "no request crosses a refused handshake";
}

TEST_F(Update, ASlowServerTimesOutAndItsLateAnswerIsIgnored)
{
    Route slow;
    slow.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 0}}).toJson();
    // One second beyond the client's limit, so the answer comes too late.
    slow.delayMs = VHttpRequest::kTimeoutMs + 1000;
    server->route(kCheckPath, slow);
    BusCounter bus;
    // Used directly instead of pressUpdate, so that it is still watching after the click and would
    // catch a second box from the late answer.
    BoxAnswers answers(VFrameDialog::Ok);
    QElapsedTimer clock;
    clock.start();
    page->updateButton()->click();
    const qint64 took = clock.elapsed();
    // Leaves 100 ms of room, because a timer may fire slightly early.
    EXPECT_GE(took, VHttpRequest::kTimeoutMs - 100);
    EXPECT_EQ(answers.seen, QStringList{kCheckFailed});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    // The answer comes after all, to a request that is no longer there.
    ASSERT_TRUE(waitUntil([this] { return server->delayedDue == 1; }));
    // Gives a wrong second message time to show up before the counts are checked again.
    QTest::qWait(300);
    EXPECT_EQ(answers.seen, QStringList{kCheckFailed});
    EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
}

TEST_F(Update, CodeZeroSaysUpToDateAndTwoChecksGiveOneAnswerEach)
{
    // Code 0 needs no version, address or checksum beside it.
    answerCheck(QJsonObject{{QStringLiteral("code"), 0}});
    BusCounter bus;
    EXPECT_EQ(pressUpdate(VFrameDialog::Ok), QStringList{kUpToDate});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(pressUpdate(VFrameDialog::Ok), QStringList{kUpToDate});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    // One end message for each of the two checks, since the counter spans both.
    EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 2);
    EXPECT_EQ(server->requests, (QStringList{kCheckTarget, kCheckTarget}));
}

TEST_F(Update, DecliningSavesNothingDownloadsNothingAndShowsTheVersionAsPlainText)
{
    // The file is really there, so a download started by mistake would succeed and be noticed.
    server->route(QStringLiteral("/files/setup.sh"), Route{200, script});
    // The version contains markup. If the box took it as such, plainText would give 10.0 without
    // the tags and the comparison below would fail.
    answerCheck(offer(fileUrl(), sha256Of(script), QStringLiteral("<b>10.0</b>")));
    ProjectScope project(work.filePath(QStringLiteral("show.orv")));
    BusCounter bus;
    EXPECT_EQ(pressUpdate(VFrameDialog::No),
              QStringList{kTitle + QStringLiteral("|检测到软件新版本<b>10.0</b>，是否要升级?")});
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(project.saves, 0);
    EXPECT_EQ(bus.count(MsgId::UpdateDownloadStart), 0);
    EXPECT_EQ(server->requests, QStringList{kCheckTarget});
    // Not even the folder for a download is created before the operator agrees.
    EXPECT_TRUE(downloadFolders().isEmpty());
}

TEST_F(Update, AFailedDownloadSaysSoKeepsNothingAndStartsNothing)
{
    // Each case breaks one condition. With status 202 body and checksum are right, so the status
    // alone must refuse it. In the last case the declared length is 100 bytes more than the body,
    // so the connection ends too early.
    const struct
    {
        const char* name;
        Route file;
        QString sha256;
    } cases[] = {
        {"wrong checksum", Route{200, script}, sha256Of("something else")},
        {"status 404", Route{404, "gone"}, sha256Of(script)},
        {"status 202", Route{202, script}, sha256Of(script)},
        {"shorter than declared", Route{200, script, 0, true, script.size() + 100, -1}, sha256Of(script)},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->route(QStringLiteral("/files/setup.sh"), c.file);
        answerCheck(offer(fileUrl(), c.sha256));
        server->requests.clear();
        BusCounter bus;
        ProgressWatch watch({}, first ? "update_progress_failed.png" : nullptr);
        first = false;
        // The one box is the question. The failure is shown in the progress dialog, where
        // ProgressWatch reads and closes it.
        EXPECT_EQ(pressUpdate(VFrameDialog::Yes).size(), 1);
        EXPECT_TRUE(watch.failureShown);
        EXPECT_TRUE(page->updateButton()->isEnabled());
        EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
        EXPECT_EQ(server->requests, (QStringList{kCheckTarget, QStringLiteral("/files/setup.sh")}));
        EXPECT_TRUE(waitUntil([] { return !VUpdateManager::instance()->downloadRunning(); }));
        // The folder may be deleted a little after the dialog closes, so this is waited for and
        // not checked at once.
        EXPECT_TRUE(waitUntil([this] { return downloadFolders().isEmpty(); }))
            << downloadFolders().join(' ').toStdString();
        // The manager is a single instance, so a path from an earlier successful download must not
        // remain either.
        EXPECT_TRUE(VUpdateManager::instance()->installerPath().isEmpty());
        EXPECT_FALSE(QFile::exists(marker()));
    }
}

TEST_F(Update, CancelStopsTheDownloadAndDeletesThePartialFile)
{
    Route file;
    file.body = QByteArray(100000, 'x');
    // The server stops after 40000 of 100000 bytes, so the bar can reach 40 at most and the
    // download cannot end before the cancel.
    file.stallAfter = 40000;
    server->route(QStringLiteral("/files/setup.sh"), file);
    // The checksum fits the whole body, so the checksum is not what ends the download.
    answerCheck(offer(fileUrl(), sha256Of(file.body)));
    BusCounter bus;
    QStringList partial;
    ProgressWatch watch(
        [&](VUpdateWidget* progress) {
            // Looked up on each tick, so the list holds the state just before the cancel button is
            // pressed.
            partial = QDir(tmp()).entryList({QStringLiteral("ostrevane-update-*")}, QDir::Dirs);
            return progress->progressBar()->value() > 0;
        },
        "update_progress.png");
    EXPECT_EQ(pressUpdate(VFrameDialog::Yes).size(), 1);
    EXPECT_TRUE(watch.cancelled);
    EXPECT_FALSE(watch.failureShown);
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(bus.count(MsgId::UpdateCheckEnded), 1);
    ASSERT_EQ(partial.size(), 1) << "the download was under way";
    EXPECT_GT(watch.values.last(), 0);
    EXPECT_LT(watch.values.last(), 100);
    // The server does not close a stalled connection itself, so the count rises only when the
    // client ends it.
    EXPECT_TRUE(waitUntil([this] { return server->stalledClosed == 1; })) << "the request was not aborted";
    EXPECT_TRUE(waitUntil([] { return !VUpdateManager::instance()->downloadRunning(); }));
    EXPECT_TRUE(waitUntil([this] { return downloadFolders().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST(UpdateProgress, IsTheReceivedShareRoundedDownAndWaitsWithoutATotal)
{
    VUpdateManager* manager = VUpdateManager::instance();
    // The steps form one sequence on the shared manager, so their order matters: 2 of 3 is 66.7,
    // rounded down to 66, and this stays for the two steps without a usable total. 3 of 3 gives
    // 99, because receiving the last byte is not yet the end.
    const struct
    {
        qint64 received, total;
        int percent;
    } steps[] = {{0, 3, 0}, {1, 3, 33}, {2, 3, 66}, {5, -1, 66}, {5, 0, 66}, {3, 3, 99}, {0, 1000, 0}, {999, 1000, 99}};
    for (const auto& s : steps) {
        manager->onDownloadProgress(s.received, s.total);
        int ok = 0;
        // -1 is outside the range, so a call that leaves it untouched is noticed.
        int percent = -1;
        manager->progress(ok, percent);
        EXPECT_EQ(percent, s.percent) << s.received << " of " << s.total;
    }
}

TEST(UpdateAddresses, TheInstallerNameIsAPlainFileNameOfTheAddress)
{
    // An empty name means the address is refused. The check applies to the decoded name: "%2F"
    // becomes a slash and "%5C" a backslash, and either could lead out of the download folder. The
    // query is not part of the name.
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://u.example/files/setup.sh", "setup.sh"},
        {"https://u.example/files/setup%20v2.sh?x=1", "setup v2.sh"},
        {"https://u.example/", ""},
        {"https://u.example", ""},
        {"https://u.example/files/..", ""},
        {"https://u.example/files/.", ""},
        {"https://u.example/files/..%2Fsetup.sh", ""},
        {"https://u.example/files/a%2Fb", ""},
        {"https://u.example/files/a%5Cb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VUpdateManager::installerFileName(QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.name))
            << c.url;
}

TEST(UpdateAddresses, TheCheckAddressEncodesItsQueryUnderTheServersBase)
{
    EXPECT_EQ(VHttpRequest::checkAddress(QUrl("https://u.example/api/"), "OstrevaneM7", "2.2.0.12412").toString(),
              QStringLiteral("https://u.example/api/upgrade-check?appid=OstrevaneM7&ver=2.2.0.12412"));
    // A base without a closing slash gets one, so "api" is not replaced. An unencoded "&" would
    // start a new parameter and a "#" would cut the address off, so they become %26 and %23.
    // FullyEncoded is needed to compare them, as the default form decodes some characters.
    EXPECT_EQ(VHttpRequest::checkAddress(QUrl("https://u.example:8443/api"), "a&b=c", "1 2#").toString(QUrl::FullyEncoded),
              QStringLiteral("https://u.example:8443/api/upgrade-check?appid=a%26b%3Dc&ver=1%202%23"));
    // An empty text means that the address can be used.
    EXPECT_TRUE(VUpdateManager::serverProblem(QUrl("https://u.example/api/")).isEmpty());
    // The last address has a path but no host, so the right scheme alone is not enough.
    for (const char* bad : {"", "http://u.example/api/", "ftp://u.example/", "https:///api/"})
        EXPECT_FALSE(VUpdateManager::serverProblem(QUrl(QString::fromUtf8(bad))).isEmpty()) << bad;
}
