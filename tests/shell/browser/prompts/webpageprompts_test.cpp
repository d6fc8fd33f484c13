// The page's prompts on the real engine: log-ins, certificate errors,
// permissions and link-scheme handlers asked of the operator in the program's
// dialogs, and refused without asking when the browser is hidden off screen.
#include "browserfixture.h"
#include "logcapture.h"
#include "shell/browser/browser.h"
#include "shell/browser/browserforms.h"
#include "ui/guitestkit.h"

#include <QAuthenticator>
#include <QLabel>
#include <QLineEdit>

namespace {

using UiTest::buttonWithCode;

// A site behind a log-in: without credentials a 401 asking for the realm,
// with them a page titled "granted".
QByteArray loginSite(const PageRequest& request, const QByteArray& realm)
{
    // Any Authorization header gets the "granted" page, whatever it holds, so a test of what was
    // typed has to look at the recorded request and not at the title.
    if (!request.header("Authorization").isEmpty())
        return page("granted");
    // The body of a 401 is displayed only when the log-in is given up, so the title "denied" tells
    // that no credentials were sent. The extra header has to end in its own line break, because
    // httpAnswer puts the Connection header directly behind it.
    return httpAnswer("401 Unauthorized", "<html><head><title>denied</title></head></html>",
                      "WWW-Authenticate: Basic realm=\"" + realm + "\"\r\n");
}

class PagePrompts : public BrowserFixture
{
};

struct LoginCase
{
    const char* name;
    int button;
    QString user;
    QString password;
    QString title;  // what the page shows afterwards
};

// Each case starts its own server on a port picked by the system, so that a log-in the engine
// remembers from one case is not reused for the next.
TEST_F(PagePrompts, TheLogInFormGivesTheSiteWhatWasTypedOrCancels)
{
    // The space and the colon in the first password are deliberate: Basic credentials are split at
    // the first colon, so "operator:pa ss:1" still means user "operator" and password "pa ss:1".
    const LoginCase cases[] = {
        {"accepted", VFrameDialog::Ok, QStringLiteral("operator"), QStringLiteral("pa ss:1"), "granted"},
        {"cancelled", VFrameDialog::Cancel, QStringLiteral("operator"), QStringLiteral("secret"), "denied"},
    };
    // Markup and a place holder in the realm must show as typed.
    const QByteArray realm = "<b>stage & wall</b> %2";
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageServer server([&](const PageRequest& r) { return loginSite(r, realm); });
        ASSERT_TRUE(server.ready());
        QString frameTitle, info;
        bool masked = false;
        // Set up before the load, since the form comes up while the title is being waited for.
        // What it shows is copied into locals, to be compared once the form has been closed.
        UiTest::whenRunning<PasswordWidget>([&](PasswordWidget* form) {
            frameTitle = form->frameDialog()->windowTitle();
            info = form->infoLabel()->text();
            masked = form->passwordLineEdit()->echoMode() == QLineEdit::Password;
            QTest::keyClicks(form->userNameLineEdit(), c.user);
            QTest::keyClicks(form->passwordLineEdit(), c.password);
            if (c.button == VFrameDialog::Ok)
                form->window()->grab().save(UiTest::screenshotPath("browser_password_form.png"));
            // The click comes last because it ends the dialog; the form's widgets are read and
            // filled before it.
            buttonWithCode(form->frameDialog(), c.button)->click();
        });
        view->load(server.url());
        ASSERT_TRUE(titleBecomes(view, c.title)) << view->title().toStdString();
        EXPECT_EQ(frameTitle, QStringLiteral("要求身份验证"));
        EXPECT_TRUE(masked);
        // The realm must arrive escaped, "<b>" as "&lt;b&gt;". The single arg() here fills only
        // the lowest place marker, %1, so the realm's own %2 stays in the expected text.
        EXPECT_EQ(info, QStringLiteral("在%1输入&lt;b&gt;stage &amp; wall&lt;/b&gt; %2的用户名和密码")
                            .arg(server.url().toString().toHtmlEscaped()));
        // Only "/" is looked at, because the engine may ask for other paths such as an icon, and
        // those would upset the count.
        const QList<PageRequest> withCredentials = [&] {
            QList<PageRequest> found;
            for (const PageRequest& r : server.requestsFor("/"))
                if (!r.header("Authorization").isEmpty())
                    found << r;
            return found;
        }();
        if (c.button == VFrameDialog::Ok) {
            ASSERT_EQ(withCredentials.size(), 1);
            EXPECT_EQ(withCredentials[0].header("Authorization"),
                      "Basic " + (c.user + ':' + c.password).toUtf8().toBase64());
        } else {
            // The cancelled form was filled in too, so this shows that typed text does not leave
            // the program after Cancel.
            EXPECT_TRUE(withCredentials.isEmpty());
        }
    }
}

// The page's signal is emitted by hand, so no proxy is needed. The form is run inside the emit,
// which is why the answer can be read from the authenticator on the next line.
TEST_F(PagePrompts, TheProxyLogInShowsTheProxyHostEscapedAndHandsOverTheAnswer)
{
    UiTest::whenRunning<PasswordWidget>([](PasswordWidget* form) {
        EXPECT_EQ(form->frameDialog()->windowTitle(), QStringLiteral("要求代理身份验证"));
        EXPECT_EQ(form->infoLabel()->text(), QStringLiteral("使用以下参数连接到代理\"&lt;i&gt;proxy&lt;/i&gt;\"："));
        QTest::keyClicks(form->userNameLineEdit(), QStringLiteral("relay"));
        QTest::keyClicks(form->passwordLineEdit(), QStringLiteral("pw"));
        buttonWithCode(form->frameDialog(), VFrameDialog::Ok)->click();
    });
    // Starts without user and password, so the checks below fail if the form never appeared or its
    // input was not handed over.
    QAuthenticator asked;
    emit view->page()->proxyAuthenticationRequired(QUrl("http://example.test/"), &asked, "<i>proxy</i>");
    EXPECT_EQ(asked.user(), QStringLiteral("relay"));
    EXPECT_EQ(asked.password(), QStringLiteral("pw"));
}

struct CertificateCase
{
    const char* name;
    const char* address;  // one host each: the engine remembers an accepted certificate per host
    int button;
    bool loads;
};

// Both servers use TLS with a self-signed certificate, so each load stops at the prompt and the
// button pressed there decides whether it succeeds.
TEST_F(PagePrompts, ACertificateErrorIsOverriddenOnlyWhenTheOperatorSaysYes)
{
    const CertificateCase cases[] = {
        {"refused", "127.0.0.2", VFrameDialog::No, false},
        {"accepted", "127.0.0.3", VFrameDialog::Yes, true},
    };
    for (const CertificateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageServer server([](const PageRequest&) { return page("secure"); }, QHostAddress(c.address), true);
        ASSERT_TRUE(server.ready()) << "openssl could not make a certificate or the address is not local";
        QString frameTitle, error;
        bool hasIcon = false;
        UiTest::whenRunning<CertificateErrorWidget>([&](CertificateErrorWidget* form) {
            frameTitle = form->frameDialog()->windowTitle();
            error = form->errorLabel()->text();
            hasIcon = !form->iconLabel()->pixmap(Qt::ReturnByValue).isNull();
            // Every wrapped line of the texts fits in the form.
            for (QLabel* label : {form->errorLabel(), form->infoLabel()})
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            if (c.button == VFrameDialog::Yes)
                form->window()->grab().save(UiTest::screenshotPath("browser_certificate_form.png"));
            buttonWithCode(form->frameDialog(), c.button)->click();
        });
        EXPECT_EQ(load(view, server.url()), c.loads);
        EXPECT_EQ(frameTitle, QStringLiteral("证书错误"));
        // The wording comes from the engine, so only its presence is checked.
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(hasIcon);
        if (c.loads)
            EXPECT_EQ(view->title(), QStringLiteral("secure"));
    }
}

// A page whose certificate-error answer the test can ask for directly: the
// engine only reports errors that cannot be overridden for pinned or strict
// transport hosts, which a loopback server cannot be.
class AskingPage : public WebPage
{
public:
    using WebPage::WebPage;
    // The engine's page declares certificateError() protected and calls it itself; a derived class
    // can pass on an error built by the test.
    bool answer(const QWebEngineCertificateError& error) { return certificateError(error); }
};

TEST_F(PagePrompts, ACertificateErrorThatCannotBeOverriddenIsOnlyReported)
{
    auto* asking = new AskingPage(tabs->profile(), view);
    view->setPage(asking);
    // The false marks the error as one that cannot be overridden. The address carries a user name
    // and password so that the log check below has something to find if they were written out.
    const QWebEngineCertificateError error(QWebEngineCertificateError::CertificateRevoked,
                                           QUrl("https://user:pw@revoked.test/"), false, "The certificate was revoked.");
    {
        // Scoped to this block so that the answering of message boxes has ended before the
        // off-screen half begins. Even with Ok pressed the answer stays false.
        UiTest::TipAnswers answers(VFrameDialog::Ok);
        EXPECT_FALSE(asking->answer(error));
        EXPECT_EQ(answers.seen, QStringList{QStringLiteral("证书错误|The certificate was revoked.")});
    }
    markOffscreen();
    LogCapture log;
    ModalWatch modals;
    EXPECT_FALSE(asking->answer(error));
    EXPECT_TRUE(modals.seen.isEmpty());
    // Logged once, without the address's user name and password.
    const QStringList lines = log.matching({"refused the certificate error", "off-screen"});
    // Stops the test here if the count is wrong, since the next lines index the list.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("https://revoked.test/")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("pw"));
}

// Scripts that ask for something and write the answer into the title.
const char* const kGeolocation =
    "navigator.geolocation.getCurrentPosition(function(){document.title='geo:ok'},"
    "function(e){document.title='geo:'+e.code},{timeout:1000});";
// The promise gives the verdict as a word, so a refusal ends in the title "notify:denied".
const char* const kNotification = "Notification.requestPermission().then(function(r){document.title='notify:'+r});";
// Registering a handler returns no verdict to the script, and the title is set even if the call
// throws. "handler:asked" therefore only shows that the script ran; the question or the log line
// shows that the request arrived.
const char* const kProtocol =
    "try{navigator.registerProtocolHandler('web+ost',location.origin+'/handle?u=%s','ost')}catch(e){}"
    "document.title='handler:asked';";

QByteArray scriptPage(const char* script)
{
    // The page starts with the title "asking", which matches none of the expected outcomes, so a
    // wait cannot end before the script has written its answer.
    return page("asking", QByteArray("<script>") + script + "</script>");
}

struct PermissionCase
{
    const char* name;
    const char* script;
    // The button pressed if a question does appear.
    int answer;
    QString question;  // empty: none may be asked
    std::function<bool(const QString&)> outcome;
};

TEST_F(PagePrompts, PermissionsAreAskedForKnownFeaturesAndRefusedForOthers)
{
    const auto is = [](const char* title) { return [title](const QString& t) { return t == title; }; };
    // Geolocation error 1 means permission denied, 2 no position and 3 a timeout. A machine
    // without a position source still passes the allowed case with "geo:2" or "geo:3"; only
    // "geo:1" counts as a refusal. The notification case offers Yes and still expects a denial,
    // since no question may be put.
    const PermissionCase cases[] = {
        {"location allowed", kGeolocation, VFrameDialog::Yes, QStringLiteral("允许127.0.0.1访问您的位置信息？"),
         [](const QString& t) { return t.startsWith("geo:") && t != "geo:1"; }},
        {"location denied", kGeolocation, VFrameDialog::No, QStringLiteral("允许127.0.0.1访问您的位置信息？"),
         is("geo:1")},
        {"feature outside the table", kNotification, VFrameDialog::Yes, QString(), is("notify:denied")},
        {"link scheme refused", kProtocol, VFrameDialog::No, QStringLiteral("允许127.0.0.1打开所有web+ost链接？"),
         is("handler:asked")},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageServer server([&](const PageRequest&) { return scriptPage(c.script); });
        // In place before the load, because the script can ask while the page is still loading.
        UiTest::TipAnswers answers(c.answer);
        ASSERT_TRUE(load(view, server.url()));
        ASSERT_TRUE(waitFor([&] { return c.outcome(view->title()); })) << view->title().toStdString();
        if (c.question.isEmpty())
            EXPECT_TRUE(answers.seen.isEmpty()) << answers.seen.join(',').toStdString();
        else
            EXPECT_EQ(answers.seen, QStringList{QStringLiteral("许可请求|") + c.question});
    }
}

struct OffscreenCase
{
    const char* name;
    bool tls;
    std::function<QByteArray(const PageRequest&)> site;
    // The words that follow "refused the " in the log line.
    QString logged;
    // Tells from the view alone that the refusal has taken effect.
    std::function<bool(WebView*)> refused;
};

TEST_F(PagePrompts, AnOffScreenBrowserRefusesEveryPromptWithoutShowingItAndLogsIt)
{
    markOffscreen();
    // One view serves all cases, so the awaited titles differ and a title left by an earlier case
    // cannot end a later wait. A refused certificate brings no page and no title; that case waits
    // for the negative progress of a failed load.
    const OffscreenCase cases[] = {
        {"log-in", false, [](const PageRequest& r) { return loginSite(r, "x"); }, "authentication request",
         [](WebView* v) { return v->title() == "denied"; }},
        {"certificate", true, [](const PageRequest&) { return page("secure"); }, "certificate error",
         [](WebView* v) { return v->loadProgress() < 0; }},
        {"location", false, [](const PageRequest&) { return scriptPage(kGeolocation); }, "permission request",
         [](WebView* v) { return v->title() == "geo:1"; }},
        {"link scheme", false, [](const PageRequest&) { return scriptPage(kProtocol); }, "protocol handler request",
         [](WebView* v) { return v->title() == "handler:asked"; }},
    };
    for (const OffscreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageServer server(c.site, QHostAddress(QStringLiteral("127.0.0.4")), c.tls);
        ASSERT_TRUE(server.ready());
        LogCapture log;
        ModalWatch modals;
        view->load(server.url());
        ASSERT_TRUE(waitFor([&] { return c.refused(view); })) << view->title().toStdString();
        // Waited for separately, so the test does not depend on whether the page or the log shows
        // the refusal first. The exact count follows once a line is there.
        ASSERT_TRUE(waitFor([&] { return !log.matching({"refused the " + c.logged, "off-screen"}).isEmpty(); }));
        EXPECT_EQ(log.matching({"refused the " + c.logged}).size(), 1);
        EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(',').toStdString();
        for (const PageRequest& r : server.requests)
            EXPECT_TRUE(r.header("Authorization").isEmpty());
    }
    // A proxy log-in asked of an off-screen page is cancelled the same way.
    LogCapture log;
    ModalWatch modals;
    QAuthenticator asked;
    // A user name makes the authenticator non-null beforehand, so isNull() below proves that the
    // refusal reset it, which is how Qt is told to cancel.
    asked.setUser(QStringLiteral("kept?"));
    emit view->page()->proxyAuthenticationRequired(QUrl("http://example.test/"), &asked, "proxy.test");
    EXPECT_TRUE(asked.isNull());
    EXPECT_EQ(log.matching({"refused the proxy authentication request", "off-screen"}).size(), 1);
    EXPECT_TRUE(modals.seen.isEmpty());
}

// The browser a web-page item keeps: hidden off screen by the browser
// itself, its page asks nobody.
TEST(OffScreenBrowser, ALogInAskedOfTheHiddenBrowserIsRefusedWithoutAWindow)
{
    UiTest::ProgramLookScope look;
    PageServer server([](const PageRequest& r) { return loginSite(r, "item"); });
    // The log and the window watch are created before the browser, so they also cover its
    // construction.
    LogCapture log;
    ModalWatch modals;
    std::unique_ptr<VBrowser> browser(new VBrowser(QRect(0, 0, 800, 500), false, server.url().toString()));
    // Hidden before the first wait below lets the load proceed, so the log-in request meets a
    // browser that is already off screen.
    VBrowser::hideOffscreen(browser.get());
    ASSERT_NE(browser->currentView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return browser->title() == QStringLiteral("denied"); }))
        << browser->title().toStdString();
    EXPECT_EQ(log.matching({"refused the authentication request", "off-screen"}).size(), 1);
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(',').toStdString();
    // Without this the loop below would pass even if the server had never been asked.
    EXPECT_FALSE(server.requests.isEmpty());
    for (const PageRequest& r : server.requests)
        EXPECT_TRUE(r.header("Authorization").isEmpty());
}

}  // namespace
