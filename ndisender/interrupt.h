#pragma once
// Ctrl+C (SIGINT) for the sender. The handler does only what a signal
// handler may: it raises a flag that the send loop reads (nothing is sent
// once it is up) and writes a byte into a pipe, which a socket notifier in
// the GUI thread turns into the signal `interrupted`, so the program ends
// through its ordinary shut-down (the send is stopped, the sender released).

#include <QObject>

class QSocketNotifier;

namespace SenderInterrupt {

// Installs the SIGINT handler; calling it again changes nothing.
void install();
// Whether SIGINT has come; it stays up for the rest of the process.
bool raised();

}  // namespace SenderInterrupt

// Emits interrupted() in the thread that made it when SIGINT has come.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject* parent = nullptr);

signals:
    void interrupted();

private:
    QSocketNotifier* m_notifier = nullptr;
};
