#pragma once
// The main program's one hold on the video processor's device library: the
// library's command object, the link state last reported, a copy of the
// processor's card-slot records, and the library's callbacks turned into log
// records, bus messages and signals on the main thread.

#include "devicelib/r6func.h"

#include <QObject>

#include <atomic>
#include <mutex>

namespace R6 {
// The processor's play state as the device reports it (0 playing, 1 paused).
enum R6_Play_Status : int { R6_Play = 0, R6_Pause = 1 };
} // namespace R6
Q_DECLARE_METATYPE(R6::R6_Play_Status)

class R6Manager : public QObject, public IUpdateAction
{
    Q_OBJECT
public:
    // Created on the first call (on the main thread) and never destroyed.
    static R6Manager* instance();

    // The library's command object; null when the library could not build one.
    R6Func* getR6Func() const { return m_pFunc; }
    bool isConnected() const { return m_bConnected.load(); }
    // A copy of the last card-slot block read from the library.
    R6HardwareInfo deviceInfo() const;

signals:
    void Signal_R6Connected(bool bConnected);
    void Signal_R6HardwareInfoChanged();
    void Signal_R6DeviceInputInfoChanged();
    void Signal_R6PlayStateChanged(R6::R6_Play_Status nStatus);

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

    R6Func* m_pFunc = nullptr;
    R6HardwareInfo m_deviceInfo;
    mutable std::mutex m_deviceInfoLock;
    std::atomic<bool> m_bConnected{false};
};
