// Host B's calls for the play-list tests: a media stand-in with play lists,
// so that a play list placed on a layer gets engine media there as on host A,
// and clips marked read, as the stand-in never reports them open.

#include "media/mediamanager.h"
#include "tests/media/fakeplaylistengine.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

void registerPlayListPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["media.playListEngine"] = [](const QVariantMap&) {
        // Lives as long as host B.
        static PlayListFakeEngine* const engine = new PlayListFakeEngine;
        return QVariantMap{{"ok", VPlayListEngine::current() == engine}};
    };
    // The stand-in opens nothing: the items named count as read, as on host A.
    ops["media.ready"] = [](const QVariantMap& a) {
        int ready = 0;
        for (const QString& id : a.value("ids").toStringList())
            if (VMediaItemBase* item = VMediaManager::instance()->getMediaItem(id)) {
                item->setInitState(InitReady);
                ++ready;
            }
        return QVariantMap{{"ready", ready}};
    };
}
