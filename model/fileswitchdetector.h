#pragma once
// Whether a switch of the shown content is under way (preplan switch, file
// replacement, output switch, black-screen switch, project load). Learns of
// switches from begin/end bus pairs; a watchdog ends a switch whose end never
// comes.

#include <QObject>
#include <QTimer>

#include <atomic>

class VFileSwitchDetector : public QObject
{
    Q_OBJECT
public:
    // A switch whose end message never comes is over after this long.
    static constexpr int kWatchdogMs = 20000;

    static VFileSwitchDetector* instance();

    // The active kind: 0 none, 1 preplan, 2 file replace, 3 output, 4 black screen, 5 project load.
    int switchKind() const { return m_kind.load(); }
    // False while a switch kind is active or a switch effect runs.
    bool canSwitch() const;
    // The wait text of the active kind; empty for none and for a project load.
    QString busyMessage() const;

public slots:
    void onTimeOut();

protected:
    void customEvent(QEvent* event) override;

private:
    VFileSwitchDetector();
    ~VFileSwitchDetector() override;

    std::atomic<int> m_kind{0};
    QTimer m_watchdog;
};
