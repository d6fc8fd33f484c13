/*
 * Sets up the application and keeps it to one running instance per user. The constructor stores
 * the command line before it probes the socket, because a successful probe is itself the signal
 * that makes the running instance read that value. If nobody answers, this process starts
 * listening and brings up the two helpers; otherwise it skips both. Probe, listen and cleanup all
 * take the socket path from singleInstancePath, so they always mean the same socket.
 */
#include "shell/ostrevaneapplication.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/registrations/startuptables.h"
#include "shell/mainwindow.h"
#include "ui/dialogkeys.h"
#include "ui/programlook.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>

OstrevaneApplication::OstrevaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installProgramLook(this);
    VDialogKeys::install(this);
    installTranslators();
    storeCommandLine();
    // Leaving here keeps m_localServer null, which is how the caller can tell that this process
    // should end.
    if (probeRunningInstance())
        return;
    startServer();
    InvokerHelper::instance()->enable();
    VThreadHelper::instance()->start(QThread::InheritPriority);
}

OstrevaneApplication::~OstrevaneApplication()
{
    InvokerHelper::instance()->disable();
    VThreadHelper::instance()->quit();
}

QString OstrevaneApplication::singleInstanceName()
{
    return QString::fromLatin1(kProductNameAndEdition) + QStringLiteral("5121") + QStringLiteral("webengine");
}

QString OstrevaneApplication::singleInstancePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Some systems report no runtime folder; the home folder then keeps the path absolute and
    // still specific to the user.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder + QLatin1Char('/') + singleInstanceName();
}

void OstrevaneApplication::installTranslators()
{
    // Qt's catalogue (translations/qt_zh_CN.qm with its companions, copied
    // beside the program by the build) comes with the program's own.
    const int language = VConfiger::instance()->getInt(QStringLiteral("Language"));
    installTranslationFiles(this, loadTranslations(language));
}

void OstrevaneApplication::storeCommandLine()
{
    // Every start writes it before probing, so the running instance reads the
    // command line of the latest start when the connection arrives.
    writeRegistryValue(QStringLiteral("VCommandLine"), arguments().join(QLatin1Char('*')));
}

bool OstrevaneApplication::probeRunningInstance()
{
    // Connecting is enough and nothing is written. A refusal or a timeout both count as nobody
    // there, and this process becomes the instance.
    QLocalSocket probe;
    probe.connectToServer(singleInstancePath(), QIODevice::ReadWrite);
    if (!probe.waitForConnected(500))
        return false;
    probe.close();
    return true;
}

void OstrevaneApplication::startServer()
{
    m_localServer = new QLocalServer(this);
    // The access option takes effect when listening begins, so it has to be set before listen().
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_localServer, &QLocalServer::newConnection, this, &OstrevaneApplication::newLocalSocketConnection);
    const QString path = singleInstancePath();
    if (m_localServer->listen(path))
        return;
    if (m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // The socket file of an instance that did not end cleanly: nobody answered the probe.
        QLocalServer::removeServer(path);
        if (m_localServer->listen(path))
            return;
    }
    qWarning("Could not create local socket %s.", singleInstanceName().toLocal8Bit().constData());
}

void OstrevaneApplication::closeServer()
{
    if (m_localServer)
        m_localServer->close();
}

void OstrevaneApplication::newLocalSocketConnection()
{
    // The connection itself is the message; the command line travels through the registry.
    while (QLocalSocket* socket = m_localServer->nextPendingConnection())
        socket->deleteLater();

    OstrevaneWindow* window = OstrevaneWindow::existingInstance();
    // With no visible window to bring forward, the later start gets only this message and its
    // project is not opened.
    if (!window || !window->isVisible()) {
        QMessageBox::information(nullptr, QString::fromLatin1(kProductNameAndEdition),
                                 QObject::tr("程序实例正在运行!"), QMessageBox::Ok);
        return;
    }
    window->raise();
    // Clears the minimized bit alone, so a window that was maximized before it was minimized comes
    // back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->activateWindow();

    const QString commandLine = readRegistryValue(QStringLiteral("VCommandLine"), QString()).toString();
    const QStringList arguments = commandLine.split(QLatin1Char('*'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    qInfo().noquote() << "Another start of the program handed over its command line:" << commandLine;
    openProjectFromArguments(arguments);
}
