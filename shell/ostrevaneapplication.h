#pragma once
// The program's application object: style sheet, translators, the command
// line handed to the registry, the single-instance guard and the two
// invokers. A later start of the program finds the running instance through
// a named local socket, leaves its command line in the registry value
// "VCommandLine" and ends; the running instance comes to the front and opens
// the project that command line names.

#include <QApplication>
#include <QString>

class QLocalServer;

class OstrevaneApplication : public QApplication
{
    Q_OBJECT

public:
    OstrevaneApplication(int& argc, char** argv);
    ~OstrevaneApplication() override;

    // Null when another instance answered the probe: this process is about to end.
    QLocalServer* localServer() const { return m_localServer; }
    // Closes the local server; later starts become instances of their own.
    void closeServer();

    // "Ostrevane M75121webengine".
    static QString singleInstanceName();
    // Where the socket of that name lives: the user's private runtime folder,
    // so that no other user can take or answer it.
    static QString singleInstancePath();

public slots:
    void newLocalSocketConnection();

private:
    void installTranslators();
    void storeCommandLine();
    // True when another instance answered within 500 ms.
    bool probeRunningInstance();
    void startServer();

    QLocalServer* m_localServer = nullptr;
};
