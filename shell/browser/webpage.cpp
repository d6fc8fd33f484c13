#include "shell/browser/webpage.h"

#include "media/web/webaddress.h"

#include "shell/browser/browserforms.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QAuthenticator>
#include <QDebug>
#include <QHash>
#include <QWebEngineProfile>

namespace {
// The question for each feature the operator may allow; %1 is the asking host.
// A feature without a question is denied without asking.
QString featureQuestion(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Geolocation:
        return WebPage::tr("允许%1访问您的位置信息？");
    case QWebEnginePage::MediaAudioCapture:
        return WebPage::tr("允许%1访问您的麦克风？");
    case QWebEnginePage::MediaVideoCapture:
        return WebPage::tr("允许%1访问您的网络摄像头？");
    case QWebEnginePage::MediaAudioVideoCapture:
        return WebPage::tr("允许%1访问您的麦克风和网络摄像头？");
    case QWebEnginePage::MouseLock:
        return WebPage::tr("允许%1锁定鼠标光标？");
    case QWebEnginePage::DesktopVideoCapture:
        return WebPage::tr("允许%1捕获桌面视频？");
    case QWebEnginePage::DesktopAudioVideoCapture:
        return WebPage::tr("允许%1捕获桌面的音频和视频？");
    default:
        return QString();
    }
}

// Addresses as they go into logs and prompts: never with a user name or password.
QString shown(const QUrl& url)
{
    return WebAddress::withoutUserInfo(url);
}
}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::authenticationRequired, this, &WebPage::handleAuthenticationRequired);
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &WebPage::handleProxyAuthenticationRequired);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::handleFeaturePermissionRequested);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            &WebPage::handleRegisterProtocolHandlerRequested);
    connect(this, &QWebEnginePage::selectClientCertificate, this, &WebPage::handleSelectClientCertificate);
}

// A browser hidden off screen (a web-page item's) has nobody watching it: a
// prompt there would be a modal window out of sight that blocks the program.
// Its requests are refused without asking, and each refusal is logged.
bool WebPage::mayAsk(const char* request, const QString& what) const
{
    QWidget* v = view();
    if (v && !v->window()->property("offscreen").toBool())
        return true;
    qWarning().noquote() << "WebPage: refused the" << request << "of" << what
                         << (v ? "in an off-screen browser without asking" : "of a page without a view");
    return false;
}

bool WebPage::certificateError(const QWebEngineCertificateError& error)
{
    if (!mayAsk("certificate error", shown(error.url())))
        return false;
    if (error.isOverridable()) {
        CertificateErrorWidget form;
        form.setError(error.errorDescription());
        return runBrowserPrompt(tr("证书错误"), &form, view(), VFrameDialog::Yes | VFrameDialog::No,
                                VFrameDialog::Yes) == VFrameDialog::Yes;
    }
    VTipDlg::critical(view(), tr("证书错误"), error.errorDescription(), VFrameDialog::Ok);
    return false;
}

bool WebPage::askPassword(const QString& title, const QString& info, QAuthenticator* authenticator)
{
    PasswordWidget form;
    form.setInfo(info);
    if (runBrowserPrompt(title, &form, view(), VFrameDialog::Ok | VFrameDialog::Cancel, VFrameDialog::Ok) ==
        VFrameDialog::Ok) {
        authenticator->setUser(form.userName());
        authenticator->setPassword(form.password());
        return true;
    }
    // An empty authenticator cancels the request.
    *authenticator = QAuthenticator();
    return false;
}

void WebPage::handleAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator)
{
    if (!mayAsk("authentication request", shown(requestUrl))) {
        *authenticator = QAuthenticator();
        return;
    }
    // One pass of arg(), so that a "%2" inside the realm stays as it is.
    const QString info =
        tr("在%2输入%1的用户名和密码").arg(authenticator->realm().toHtmlEscaped(), shown(requestUrl).toHtmlEscaped());
    askPassword(tr("要求身份验证"), info, authenticator);
}

void WebPage::handleProxyAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator,
                                                const QString& proxyHost)
{
    if (!mayAsk("proxy authentication request", proxyHost + QStringLiteral(" for ") + shown(requestUrl))) {
        *authenticator = QAuthenticator();
        return;
    }
    const QString info = tr("使用以下参数连接到代理\"%1\"：").arg(proxyHost.toHtmlEscaped());
    askPassword(tr("要求代理身份验证"), info, authenticator);
}

void WebPage::handleFeaturePermissionRequested(const QUrl& securityOrigin, QWebEnginePage::Feature feature)
{
    const QString question = featureQuestion(feature);
    if (!mayAsk("permission request", shown(securityOrigin)) || question.isEmpty()) {
        setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
        return;
    }
    const int answer = VTipDlg::question(view()->window(), tr("许可请求"), question.arg(securityOrigin.host()),
                                         VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::NoButton);
    setFeaturePermission(securityOrigin, feature,
                         answer == VFrameDialog::Yes ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void WebPage::handleRegisterProtocolHandlerRequested(QWebEngineRegisterProtocolHandlerRequest request)
{
    if (!mayAsk("protocol handler request", shown(request.origin()))) {
        request.reject();
        return;
    }
    const QString text = tr("允许%1打开所有%2链接？").arg(request.origin().host(), request.scheme());
    if (VTipDlg::question(view(), tr("许可请求"), text, VFrameDialog::Yes | VFrameDialog::No) == VFrameDialog::Yes)
        request.accept();
    else
        request.reject();
}

// A client certificate identifies the operator to a site: it is never sent
// without the operator choosing it, and this browser offers no such choice.
void WebPage::handleSelectClientCertificate(QWebEngineClientCertificateSelection selection)
{
    qInfo().noquote() << "WebPage:" << shown(selection.host()) << "asked for a client certificate; none is sent";
    selection.selectNone();
}
