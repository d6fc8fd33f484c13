/*
 * Ties a network source to a media item through one text, the prefix followed by name and address,
 * which is both the item's path and what the engine opens. A saved node becomes an item through
 * the creator that registerNdiKind hands to the media registry. The path is tested only when a
 * core is opened, so a node with some other path still gives an item, but one that openCore
 * refuses.
 */
#include "media/ndimediaitem.h"

#include "media/mediaengine.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/ndiconnectdata.h"

#include <QDebug>

namespace {

const QString kNdiPrefix = QStringLiteral("NDI:");

}  // namespace

QString ndiSourceText(const st_NDIConnectDataStru& source)
{
    return kNdiPrefix + source.netName + QLatin1Char(',') + source.ip;
}

VNdiMediaItem::VNdiMediaItem(const QString& resourceId, const QString& sourceText)
    : VCoreSingleCoreMediaItemBase(MediaType::Ndi, resourceId, QStringLiteral("NDI"))
{
    m_info->path = sourceText;
    m_mimeType = QStringLiteral("vmedia/ndi");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/iconNDI.png");
    m_kindColor = QColor(239, 191, 44, 255);
    m_info->duration = 60000;
    m_info->width = 1920;
    m_info->height = 1000;
}

bool VNdiMediaItem::isSourceText(const QString& path)
{
    // The test is case-sensitive and covers the prefix alone; name and address are left for the
    // engine to read.
    return path.startsWith(kNdiPrefix);
}

int VNdiMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    // A saved or replayed path reaches the engine only as a network source:
    // never as a file or another kind of input.
    if (!isSourceText(m_info->path)) {
        qWarning() << "VNdiMediaItem: not opened: the path is no network source text";
        return 1;
    }
    return engine->openFile(core, m_info->path);
}

VMediaItemBase* createNdiMediaItem(VDataPack node)
{
    st_PlainMediaInfoStru record;
    record.load(node);
    auto* item = new VNdiMediaItem(record.resourceid, record.path);
    item->rename(record.name, false);
    runSetAlwaysOpen(record.resourceid, record.bAlwaysOpen);
    return item;
}

void registerNdiKind()
{
    registerMediaKind({.type = MediaType::Ndi, .createItem = createNdiMediaItem});
}
