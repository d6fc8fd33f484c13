#pragma once
// The main program's one hold on the video processor's device library: the
// library's command object, the link state last reported, a copy of the
// processor's card-slot records, and the library's callbacks turned into log
// records, bus messages and signals on the main thread. While processor mode
// is on it holds the link that the link settings describe open, and opens it
// again when the processor is lost.

#include "devicelib/r6func.h"
#include "display/processor/r6linksettings.h"

#include <QObject>

#include <atomic>
#include <mutex>

class QTimer;

namespace R6 {
// The processor's play state as the device reports it (0 playing, 1 paused).
enum R6_Play_Status : int { R6_Play = 0, R6_Pause = 1 };
} // namespace R6
Q_DECLARE_METATYPE(R6::R6_Play_Status)

class R6Manager : public QObject, public IUpdateAction
{
    Q_OBJECT
public:
    // The module of the processor's records in the operation log.
    static constexpr int kLogModule = 4096;
    // While processor mode is on and the processor is not connected, the link
    // is opened again at this interval.
    static constexpr int kReopenIntervalMs = 3000;

    // Created on the first call (on the main thread) and never destroyed; the
    // device library object it holds goes with the application object.
    static R6Manager* instance();

    // The library's command object; null when the library could not build one
    // and after the application object has gone.
    R6Func* getR6Func() const { return m_pFunc.load(); }
    bool isConnected() const { return m_bConnected.load(); }
    // A copy of the last card-slot block read from the library.
    R6HardwareInfo deviceInfo() const;

    // Brings the link in line with processor mode ("R6Mode") and the link
    // settings: opens it, opens it again where the settings now describe
    // another link, or closes it when processor mode is off. Main thread.
    void followLinkSettings();
    // The link held open (or being opened); kind None when none is.
    R6LinkTarget heldLink() const { return m_link; }

signals:
    void Signal_R6Connected(bool bConnected);
    void Signal_R6HardwareInfoChanged();
    void Signal_R6DeviceInputInfoChanged();
    void Signal_R6PlayStateChanged(R6::R6_Play_Status nStatus);

protected:
    void customEvent(QEvent* event) override;

private slots:
    void onConnectR6Succeeded(bool connected);
    void onReadDeviceInfo();

private:
    R6Manager();

    // IUpdateAction: called on the library's threads.
    void UpdateConnectState(bool connected) override;
    void UpdateDeviceData(bool ok) override;
    void UpdateHardwareInfo() override;
    void UpdateDeviceConfig() override {}
    void UpdateInputInfo() override;
    void UpdateSwitchEffect() override {}
    void UpdateSwitchDone(bool) override {}
    void UpdateExtendedStatus() override {}
    void UpdatePlayState(int playState) override;
    void UpdateByteSetting(int) override {}
    void UpdateUploadState(bool) override {}
    void UpdateUploadProgress(int, int) override {}

    void copyDeviceInfo(R6Func* func);
    void openLink(const R6LinkTarget& target);
    void closeLink();
    void reopenLink();
    // The library reports no state for a link the host closes: the binding
    // leaves the connected state itself.
    void leaveConnected();
    // Stops the library's threads and frees it while the application object
    // still exists.
    void releaseDeviceLibrary();

    std::atomic<R6Func*> m_pFunc{nullptr};
    R6HardwareInfo m_deviceInfo;
    mutable std::mutex m_deviceInfoLock;
    std::atomic<bool> m_bConnected{false};

    // Main thread only.
    R6LinkTarget m_link;
    QTimer* m_reopen = nullptr;
    QString m_linkProblem;
};
