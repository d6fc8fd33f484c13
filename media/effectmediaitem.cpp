/*
 * Builds library entries that each stand for one catalogue effect, looking up name and key by id
 * and keeping the given parameters, and lists the effect ids on offer.
 */
#include "media/effectmediaitem.h"

#include "core/safeobject.h"

VEffectMediaItem::VEffectMediaItem(int id, const EffectParams& params, QObject* parent)
    : VMediaItemBase(kMediaType, VSafeObjectRegistry::createGuid(), QString())
{
    if (parent)
        setParent(parent);
    effectId = id;
    effectParams = params;
    getEffectNameAndKey(id, effectName, effectKey);
    // An effect has no source.
    m_info->path.clear();
    m_info->name = effectName;
    m_mimeType = QStringLiteral("vmedia/effect");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_clock2.png");
    m_kindColor = QColor(218, 188, 77, 255);
}

VEffectMediaItem::~VEffectMediaItem() = default;

QList<int> offeredEffectIds()
{
    return {26, 25, 24, 3, 10};
}
