#include "network/customdevicemanager.h"

#include "core/lanrole.h"
#include "core/registrations/startuptables.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QDebug>

namespace {

QString customDevicesKey()
{
    return settingsRegistryPath() + QStringLiteral("\\CustomDevices");
}

QString text(const OstPlatform::IniFile& ini, const QString& group, const char* key)
{
    const std::optional<QVariant> value = ini.value(group, QLatin1String(key));
    return value ? value->toString() : QString();
}

}  // namespace

VCustomDeviceManager* VCustomDeviceManager::instance()
{
    // Made once, safely against concurrent first calls; it lasts until the
    // process ends. Every change is already stored, so nothing is written at exit.
    static VCustomDeviceManager* manager = new VCustomDeviceManager;
    return manager;
}

VCustomDeviceManager::VCustomDeviceManager() : m_devices(load()) {}

void VCustomDeviceManager::setCustomDevices(const QList<st_LanDeviceStru>& devices)
{
    m_devices = devices;
    save(m_devices);
}

void VCustomDeviceManager::clearCustomDevices()
{
    m_devices.clear();
    save(m_devices);
}

QString VCustomDeviceManager::settingsFile()
{
    return OstPlatform::registryFilePath(customDevicesKey());
}

QList<st_LanDeviceStru> VCustomDeviceManager::load()
{
    QList<st_LanDeviceStru> devices;
    OstPlatform::IniFile ini;
    if (!ini.load(settingsFile())) {
        qWarning().noquote() << QStringLiteral("从端列表读取失败: %1").arg(settingsFile());
        return devices;
    }
    QStringList groups = ini.sections();
    groups.removeAll(QLatin1String(OstPlatform::IniFile::kGeneral));
    // The settings class hands child groups back sorted as text.
    groups.sort();
    for (const QString& group : groups) {
        st_LanDeviceStru device;
        device.ip = text(ini, group, "ip");
        device.name = text(ini, group, "name");
        device.version = text(ini, group, "version");
        bool ok = false;
        const int role = text(ini, group, "role").toInt(&ok);
        // A role that is no LAN role (a damaged file) reads as a master, as a missing one does.
        device.role = ok && isOstrevaneRole(role) ? role : OstrevaneRole_Master;
        devices << device;
    }
    return devices;
}

bool VCustomDeviceManager::save(const QList<st_LanDeviceStru>& devices)
{
    OstPlatform::IniFile ini;
    for (int i = 0; i < devices.size(); ++i) {
        const QString group = QStringLiteral("custom %1").arg(i);
        const st_LanDeviceStru& device = devices.at(i);
        ini.setValue(group, QStringLiteral("ip"), device.ip);
        ini.setValue(group, QStringLiteral("name"), device.name);
        ini.setValue(group, QStringLiteral("version"), device.version);
        ini.setValue(group, QStringLiteral("role"), device.role);
    }
    if (OstPlatform::saveRegistryKey(customDevicesKey(), ini))
        return true;
    qWarning().noquote() << QStringLiteral("从端列表保存失败: %1").arg(settingsFile());
    return false;
}
