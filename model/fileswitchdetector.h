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
    // The kinds of switch, as switchKind reports them.
    enum SwitchKind : int {
        NoSwitch = 0,
        PreplanSwitch = 1,
        FileReplaceSwitch = 2,
        OutputSwitch = 3,
        BlackScreenSwitch = 4,
        ProjectLoadSwitch = 5,
    };

    // A switch whose end message never comes is over after this long.
    static constexpr int kWatchdogMs = 20000;

    static VFileSwitchDetector* instance();

    // The active kind, a SwitchKind.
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

    std::atomic<int> m_kind{NoSwitch};
    QTimer m_watchdog;
};
