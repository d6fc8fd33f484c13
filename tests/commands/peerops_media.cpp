// Host B's calls for the file item command tests: the media library's default
// groups, and waiting until the media added so far has been read.

#include "peerops_media.h"
#include "librarytree.h"
#include "core/configer.h"
#include "media/imagemediaitem.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

void registerFileItemPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["media.defaultGroups"] = [](const QVariantMap&) {
        VMediaManager::instance()->createDefaultGroups();
        return QVariantMap{{"ok", true}};
    };
    ops["media.tree"] = [](const QVariantMap&) { return QVariantMap{{"tree", LibraryTree::dump()}}; };
    ops["media.items"] = [](const QVariantMap&) { return QVariantMap{{"items", MediaItemLines::lines()}}; };
    ops["media.settle"] = [](const QVariantMap&) {
        // The pool's tasks may wait for this thread: keep serving it meanwhile.
        while (!VMediaManager::instance()->initPool()->waitForDone(20))
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return QVariantMap{{"ok", true}};
    };
}
