#pragma once
// SIGTERM and SIGINT as requests to close the program: a service stop, a
// system shutdown or Ctrl+C in a terminal. The handler only writes the signal
// number into a pipe (all a signal handler may do); the main thread reads it
// and emits closeRequested, where the main window closes as its close button
// does.

#include <QObject>

class QSocketNotifier;

class VCloseSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM and SIGINT (once per process; later
    // calls return the same object). Main thread. Null when the pipe cannot
    // be made (the signals then keep their default action, which ends the
    // process at once).
    static VCloseSignals* install();

signals:
    // Main thread, once per signal received. A signal that comes when nothing
    // is connected any more takes its default action (ends the process).
    void closeRequested(int signalNumber);

private:
    explicit VCloseSignals(int readFd);
    void readSignals();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
