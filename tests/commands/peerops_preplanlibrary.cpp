// Host B's calls for the preplan library and recall tests: which program a
// canvas shows, what host B knows of one preplan, library files under the
// issuer's ids, and the ids a recalled program was made under.

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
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
    // Library files (guid to path) in the media group, ready to be placed.
    ops["library.addFiles"] = [](const QVariantMap& a) {
        auto* library = VMediaManager::instance();
        const QVariantMap files = a.value("files").toMap();
        int added = 0;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (VMediaItemBase* item = library->addFile(it.key(), library->getMediaGroup(1), it.value().toString(), 10, false)) {
                item->setInitState(InitReady);
                ++added;
            }
        library->initPool()->waitForDone();
        return QVariantMap{{"added", added}};
    };
    // The program's canvas, use flag, preplan and the guids of its layers and file items.
    ops["program.ids"] = [](const QVariantMap& a) {
        auto* program = VSafeObjectRegistry::instance().findAs<VProgramItem>(a.value("guid").toString());
        if (!program)
            return QVariantMap{{"exists", false}};
        QStringList layers;
        for (VProgramLayerItem* layer : program->layerList())
            layers << layer->guid();
        QStringList files;
        for (VProgramFileItemBase* item : program->fileItems(-1))
            files << item->guid();
        return QVariantMap{{"exists", true},
                           {"canvas", program->canvas() ? program->canvas()->name() : QString()},
                           {"useFlag", program->useFlag()},
                           {"prePlanId", program->prePlanId()},
                           {"layers", layers},
                           {"files", files}};
    };
}
