// Host B's calls for the preplan library command tests: which program a canvas
// shows, and what host B knows of one preplan.

#include "media/mediagroup.h"
#include "media/preplanmediaitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/projectmanager.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

void registerPreplanLibraryPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["canvas.setCurrentProgram"] = [](const QVariantMap& a) {
        VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(a.value("name").toString());
        auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(a.value("guid").toString());
        if (canvas && program)
            canvas->setCurrentProgram(program);
        return QVariantMap{{"ok", canvas && program}};
    };
    // Name, kind, group name and thumbnail size ("<w>x<h>") of the preplan.
    ops["preplan.state"] = [](const QVariantMap& a) {
        const QString guid = a.value("guid").toString();
        auto* preplan = VSafeObjectRegistry::instance().findAs<VPrePlanMediaItem>(guid);
        if (!preplan)
            return QVariantMap{{"exists", false}};
        const QImage thumbnail = VProjectManager::instance()->thumbnailMap().value(guid);
        return QVariantMap{{"exists", true},
                           {"name", preplan->name()},
                           {"kind", preplan->kvType()},
                           {"group", preplan->planGroup()},
                           {"thumbnail", QStringLiteral("%1x%2").arg(thumbnail.width()).arg(thumbnail.height())}};
    };
}
