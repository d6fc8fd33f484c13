// Host B's calls for the clock kind tests: the clocks of its library, and
// loading a saved library node.

#include "clockdump.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

void registerClockPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["clocks.dump"] = [](const QVariantMap&) { return QVariantMap{{"dump", ClockDump::dump()}}; };
    ops["clocks.loadLibrary"] = [](const QVariantMap& a) {
        VMediaManager* library = VMediaManager::instance();
        library->clear();
        const bool loaded = library->loadMedialibs(VDataPack::fromBase64(a.value("medialibs").toString()), false, nullptr);
        while (!library->initPool()->waitForDone(20))
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        return QVariantMap{{"ok", loaded}};
    };
}
