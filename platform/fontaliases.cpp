/*
 * Merges the alias list from the program's resources into fontconfig's current configuration,
 * under a lock so that concurrent callers load it once.
 */
#include "platform/fontaliases.h"

#include <QDebug>
#include <QFile>
#include <QMutex>

#include <fontconfig/fontconfig.h>

bool installFontAliases()
{
    static QMutex mutex;
    static bool installed = false;
    QMutexLocker locker(&mutex);
    if (installed)
        return true;
    QFile file(QStringLiteral(":/fonts/fontaliases.conf"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "fonts: the alias list is missing; font names of other systems fall back to the default font";
        return false;
    }
    const QByteArray xml = file.readAll();
    // Loads the default configuration if none is loaded yet, so there is one to add to.
    if (!FcInit()) {
        qWarning() << "fonts: fontconfig did not start";
        return false;
    }
    FcConfig* config = FcConfigGetCurrent();
    if (!config || !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.constData()), FcTrue)) {
        qWarning() << "fonts: the alias list could not be read";
        return false;
    }
    // Set only on success, so a later call tries again after a failure.
    installed = true;
    return true;
}
