// Host B's calls for the file item command tests: the media library's default
// groups, and waiting until the media added so far has been read.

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
    // One line per item: guid, kind, name, path and, for pictures, the
    // optimisation switch with the size shown; then the auto-optimise setting.
    ops["media.items"] = [](const QVariantMap&) {
        QList<VMediaItemBase*> items;
        VMediaManager::instance()->allMediaItems(items);
        QStringList lines;
        for (VMediaItemBase* item : items) {
            if (item->type() == 0x2000000)
                continue;  // effect items: each host numbers its own
            QString line = QString("%1 %2 %3 %4").arg(item->guid()).arg(item->type()).arg(item->name(), item->path());
            if (auto* picture = dynamic_cast<VImageMediaItem*>(item))
                line += QString(" opt=%1 %2x%3 %4")
                            .arg(picture->isPictureOptimized())
                            .arg(item->info().width)
                            .arg(item->info().height)
                            .arg(picture->optimizedPath().section('/', -1));
            lines << line;
        }
        lines.sort();
        lines << QString("ImageOptimize=%1").arg(VConfiger::instance()->getBool("ImageOptimize"));
        return QVariantMap{{"items", lines}};
    };
    ops["media.settle"] = [](const QVariantMap&) {
        // The pool's tasks may wait for this thread: keep serving it meanwhile.
        while (!VMediaManager::instance()->initPool()->waitForDone(20))
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return QVariantMap{{"ok", true}};
    };
}
