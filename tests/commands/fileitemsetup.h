#pragma once
// The same file items on either host of a two-host test: a video and a Word
// document, each in the first layer of a program made by the program manager,
// under guids the test chooses, on stand-in media and effect engines.

#include "effects/effectcatalogue.h"
#include "media/filemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QCoreApplication>

namespace fileitemsetup {

inline PointRect placement()
{
    return {0, 0, 64, 0, 0, 36, 64, 36};
}

// A program (edit side) with one layer holding one file item of a media item
// of kind type; null when something could not be made.
inline VProgramFileItemBase* create(const QString& programGuid, const QString& layerGuid, const QString& mediaGuid,
                                    const QString& itemGuid, int type, const QString& path)
{
    initEffectCatalogue();
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    VMediaItemBase* source = nullptr;
    if (type == MediaType::Video) {
        source = media->addFile(mediaGuid, media->getMediaGroup(1), path, 10, false);
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
    } else {
        // No library kind for documents here: the item stands alone.
        source = new VFileMediaItem(type, mediaGuid, path);
    }
    if (!source)
        return nullptr;
    source->setInitState(InitReady);
    VProgramItem* program = VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(programGuid, 2, QStringLiteral("Edit"), {layerGuid}), true);
    if (!program)
        return nullptr;
    return VProgramManager::instance()->addFileItem(itemGuid, source, nullptr, program->layerAt(0), placement(),
                                                    true, false, 0);
}

}  // namespace fileitemsetup
