#include "ndisender/vregistry.h"

#include "platform/registry.h"

const QString& VRegistry::location()
{
    static const QString path = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\%1").arg(QStringLiteral("Ostrevane M7"));
    return path;
}

QVariant VRegistry::getValue(const QString& key, const QVariant& defaultValue)
{
    // A fresh read of the file each time: the main program may have changed it.
    return OstPlatform::readRegistryKeyValue(location(), key, defaultValue);
}
