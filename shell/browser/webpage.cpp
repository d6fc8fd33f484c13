#include "shell/browser/webpage.h"

#include <QAuthenticator>
#include <QWebEngineProfile>

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::authenticationRequired, this, &WebPage::handleAuthenticationRequired);
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &WebPage::handleProxyAuthenticationRequired);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::handleFeaturePermissionRequested);
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            &WebPage::handleRegisterProtocolHandlerRequested);
    connect(this, &QWebEnginePage::selectClientCertificate, this, &WebPage::handleSelectClientCertificate);
}

// Until the prompts land every request is refused.
bool WebPage::certificateError(const QWebEngineCertificateError&)
{
    return false;
}

void WebPage::handleAuthenticationRequired(const QUrl&, QAuthenticator* authenticator)
{
    *authenticator = QAuthenticator();
}

void WebPage::handleProxyAuthenticationRequired(const QUrl&, QAuthenticator* authenticator, const QString&)
{
    *authenticator = QAuthenticator();
}

void WebPage::handleFeaturePermissionRequested(const QUrl& securityOrigin, QWebEnginePage::Feature feature)
{
    setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
}

void WebPage::handleRegisterProtocolHandlerRequested(QWebEngineRegisterProtocolHandlerRequest request)
{
    request.reject();
}

void WebPage::handleSelectClientCertificate(QWebEngineClientCertificateSelection selection)
{
    selection.selectNone();
}
