#pragma once
// The settings registry. A registry key such as
// "HKEY_CURRENT_USER\SOFTWARE\Ostrevane M7" is kept as one INI file under the
// user's configuration folder ($XDG_CONFIG_HOME/ostrevane/registry/...), one
// file per key, so keys never share values. Values are read and written
// directly under the key, without groups. The folder is private to the user
// (0700) and every file is readable by the user alone (0600).

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace OstPlatform {

// Folder that holds every registry file.
QString registryFolder();

// The file standing for a registry key, or an empty text when the key path
// cannot be mapped (empty, or holding "." or ".." or "/" in a part).
QString registryFilePath(const QString& keyPath);

// A settings object on the key's file; null when the key cannot be mapped.
std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath);

// One value directly under the key: the default when the key or the value is
// missing.
QVariant readRegistryKeyValue(const QString& keyPath, const QString& name,
                              const QVariant& defaultValue = {});

// Writes one value under the key and flushes it; false when it could not be stored.
bool writeRegistryKeyValue(const QString& keyPath, const QString& name, const QVariant& value);

class IniFile;
// Replaces the whole key with the sections of the file (groups below the
// key), written atomically; false when it could not be stored.
bool saveRegistryKey(const QString& keyPath, const IniFile& content);

}  // namespace OstPlatform
