#pragma once
// Read access to the main program's settings: the registry key under which
// Ostrevane keeps its settings, mapped to the same file the main program
// writes (see platform/registry.h). The sender reads the language from it.

#include <QObject>
#include <QString>
#include <QVariant>

class VRegistry : public QObject
{
    Q_OBJECT

public:
    // The stored value of key, or defaultValue when the key is absent.
    static QVariant getValue(const QString& key, const QVariant& defaultValue = {});

    // "HKEY_CURRENT_USER\SOFTWARE\Ostrevane M7".
    static const QString& location();
};
