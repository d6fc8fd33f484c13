/*
 * Maps registry key paths to INI files below one folder and reads, changes or replaces them. The
 * functions that take a key path go through registryFilePath() first and give up when it returns
 * an empty text. Single values and whole keys pass through IniFile, while openRegistryKey() hands
 * out a QSettings on the same file.
 */
#include "platform/registry.h"

#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

namespace OstPlatform {

namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // mkpath also succeeds for a folder that exists already, so its permissions are set again on
    // each call.
    return QFile::setPermissions(path, kPrivateFolder);
}

}  // namespace

QString registryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ostrevane/registry";
}

QString registryFilePath(const QString& keyPath)
{
    // Empty parts are dropped, so a doubled or trailing backslash leads to the same file. The
    // parts A, B and C give A/B/C.ini below registryFolder().
    const QStringList parts = keyPath.split('\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString& part : parts) {
        // The parts become folder and file names, so these would lead out of the registry folder
        // or cut the path short.
        if (part == "." || part == ".." || part.contains('/') || part.contains(QChar(0)))
            return {};
    }
    return registryFolder() + "/" + parts.join("/") + ".ini";
}

std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath)
{
    const QString file = registryFilePath(keyPath);
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QVariant readRegistryKeyValue(const QString& keyPath, const QString& name, const QVariant& defaultValue)
{
    // Read as plain text: nothing in the file is deserialised, and nothing is created.
    const QString file = registryFilePath(keyPath);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return defaultValue;
    IniFile ini;
    if (!ini.load(file))
        return defaultValue;
    return ini.value(IniFile::kGeneral, name).value_or(defaultValue);
}

bool writeRegistryKeyValue(const QString& keyPath, const QString& name, const QVariant& value)
{
    const QString file = registryFilePath(keyPath);
    if (file.isEmpty() || name.isEmpty())
        return false;
    // The whole tree is private; the folders below it stay private as they are made.
    if (!makePrivateFolder(registryFolder()) || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // One read-change-write at a time, so that two writers never lose a value.
    static std::mutex writeLock;
    // One lock serves all keys: writers in this process wait for each other even when their files
    // differ.
    std::lock_guard<std::mutex> lock(writeLock);
    IniFile ini;
    // Stops before the save, so that a file that fails to load is not replaced by one holding just
    // the new value.
    if (!ini.load(file))
        return false;
    ini.setValue(IniFile::kGeneral, name, value);
    if (!ini.save(file))
        return false;
    return QFile::setPermissions(file, kPrivateFile);
}

bool saveRegistryKey(const QString& keyPath, const IniFile& content)
{
    const QString file = registryFilePath(keyPath);
    if (file.isEmpty())
        return false;
    if (!makePrivateFolder(registryFolder()) || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    return content.save(file);
}

}  // namespace OstPlatform
