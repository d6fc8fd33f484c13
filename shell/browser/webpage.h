#pragma once

// A browser tab's page: asks the operator whenever the engine needs a
// decision (certificate errors, log-ins, permissions, link schemes).
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>

class QAuthenticator;
class QWebEngineProfile;

class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

protected:
    bool certificateError(const QWebEngineCertificateError& error) override;

private slots:
    void handleAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator);
    void handleProxyAuthenticationRequired(const QUrl& requestUrl, QAuthenticator* authenticator,
                                           const QString& proxyHost);
    void handleFeaturePermissionRequested(const QUrl& securityOrigin, QWebEnginePage::Feature feature);
    void handleRegisterProtocolHandlerRequested(QWebEngineRegisterProtocolHandlerRequest request);
    void handleSelectClientCertificate(QWebEngineClientCertificateSelection selection);

private:
    // False, with a log line, when nobody can be asked: the browser is hidden
    // off screen (its window has the property "offscreen") or the page has no view.
    bool mayAsk(const char* request, const QString& what) const;
    // Runs the user-name and password form; true when the operator gave them.
    bool askPassword(const QString& title, const QString& info, QAuthenticator* authenticator);
};
