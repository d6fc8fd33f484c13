#include "panels/medialib/mediapageservices.h"

#include <QDebug>
#include <QSet>

VMediaPageServices& mediaPageServices()
{
    static VMediaPageServices services;
    return services;
}

namespace MediaPages {

void logUnset(const char* name)
{
    static QSet<QByteArray> logged;
    if (logged.contains(name))
        return;
    logged.insert(name);
    qWarning() << "media library:" << name << "is not connected";
}

bool run(const VMediaPageHook& hook, const char* name, QWidget* parent, VMediaItemBase* item,
         const VPageFrame& frame)
{
    if (!hook) {
        logUnset(name);
        return false;
    }
    return hook(parent, item, frame);
}

}  // namespace MediaPages
