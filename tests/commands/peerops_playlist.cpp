// Host B's calls for the play-list tests: a media stand-in with play lists,
// so that a play list placed on a layer gets engine media there as on host A.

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
}
