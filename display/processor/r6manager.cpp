#include "display/processor/r6manager.h"

#include "core/instance.h"

#include <QDebug>

R6Manager* R6Manager::instance()
{
    return onceOnlyInstance<R6Manager>([] { return new R6Manager; });
}

R6Manager::R6Manager()
{
    qRegisterMetaType<R6::R6_Play_Status>("R6::R6_Play_Status");
    m_pFunc = CreateR6Func();
    if (!m_pFunc) {
        qWarning() << "R6Manager: the device library could not build its command object; the processor is unavailable";
        return;
    }
    m_pFunc->SetCallback(this);
    connect(this, &R6Manager::Signal_R6Connected, this, &R6Manager::onConnectR6Succeeded);
}

R6HardwareInfo R6Manager::deviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_deviceInfoLock);
    return m_deviceInfo;
}

void R6Manager::onConnectR6Succeeded(bool) {}

void R6Manager::onReadDeviceInfo()
{
    if (m_pFunc)
        m_pFunc->QueryStatus2();
}

void R6Manager::UpdateConnectState(bool connected)
{
    m_bConnected = connected;
    emit Signal_R6Connected(connected);
}

void R6Manager::UpdateDeviceData(bool) {}

void R6Manager::UpdateHardwareInfo()
{
    if (!m_pFunc)
        return;
    R6HardwareInfo info;
    m_pFunc->GetDeviceInfo(info);
    {
        std::lock_guard<std::mutex> lock(m_deviceInfoLock);
        m_deviceInfo = info;
    }
    emit Signal_R6HardwareInfoChanged();
}

void R6Manager::UpdateInputInfo()
{
    emit Signal_R6DeviceInputInfoChanged();
}

void R6Manager::UpdatePlayState(int playState)
{
    emit Signal_R6PlayStateChanged(R6::R6_Play_Status(playState));
}
