#pragma once
// An X server of our own (Xvfb) with one screen of a given size, for a
// program whose windows nobody is to see or touch: it listens on no TCP
// port, and only clients that present its cookie (MIT-MAGIC-COOKIE-1, kept
// in an authority file in a folder of the caller's) are let in. It is a
// ChildProcess: it ends with the thread that started it, at the latest.

#include "platform/childprocess.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace OstPlatform {

class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts the server with a screen of size (24-bit colour) and waits up
    // to timeoutMs for it to take connections. The authority files go into
    // folder, which must exist and stay until stop(). False with the reason.
    bool start(QSize size, const QString& folder, int timeoutMs, QString* error);
    // Ends the server (any thread; what start() set stays readable).
    void stop();
    bool isRunning();
    qint64 pid() const { return m_process.pid(); }

    // ":N"; empty before the start.
    QString display() const { return m_display; }
    // The authority file a client names in XAUTHORITY.
    QString authorityFile() const { return m_authorityFile; }
    // The cookie, for clients that present it themselves.
    QByteArray cookie() const { return m_cookie; }
    static QByteArray authorizationName() { return QByteArrayLiteral("MIT-MAGIC-COOKIE-1"); }

private:
    ChildProcess m_process;
    QString m_display;
    QString m_authorityFile;
    QByteArray m_cookie;
};

}  // namespace OstPlatform
