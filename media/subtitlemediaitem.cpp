#include "media/subtitlemediaitem.h"

#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QCoreApplication>

VSubtitleMediaItem::VSubtitleMediaItem(const QString& resourceId, const st_SubtitleMediaStru::_SubtitleProp& settings)
    : VCoreImageMediaItemBase(kMediaType, resourceId, QCoreApplication::translate("VSubtitleMediaItem", "字幕")),
      m_settings(settings),
      m_textImage(new VTextImage(this))
{
    m_record = std::dynamic_pointer_cast<st_SubtitleMediaStru>(m_info);
    if (!m_record) {
        // No record factory for the kind: the item still gets a record of its type.
        m_record = std::make_shared<st_SubtitleMediaStru>();
        static_cast<st_MediaInfoStru&>(*m_record) = *m_info;
        m_info = m_record;
    }
    m_mimeType = QStringLiteral("vmedia/subtitle");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_txt.png");
    m_kindColor = QColor(11, 195, 117, 255);
    m_info->aspect = 1.0f;
    m_info->name = nameOfText(settings.text);

    m_textImage->render(settings);
    m_textImage->step();
    const QImage first = m_textImage->frame();
    m_info->width = first.width();
    m_info->height = first.height();

    m_record->prop = settings;
    m_info->duration = settings.duration;
    m_defaultPlayProperty.llPlayTime = settings.duration;
}

QString VSubtitleMediaItem::nameOfText(const QString& text)
{
    const QString simple = text.simplified();
    return simple.size() > 25 ? simple.left(25) + QStringLiteral("...") : simple;
}

void VSubtitleMediaItem::save(VDataPack node)
{
    m_record->prop = m_settings;
    VMediaItemBase::save(node);
}

QImage VSubtitleMediaItem::currentImage(bool force) const
{
    const bool dirty = m_dirty.exchange(false);
    if (m_textImage->scrollDirection() == 0 && !dirty && !force)
        return QImage();
    m_textImage->step();
    QImage picture = m_textImage->frame();
    std::lock_guard<std::mutex> locker(m_pictureMutex);
    m_lastPicture = picture;
    return picture;
}

void VSubtitleMediaItem::applyProperties(const st_SubtitleMediaStru::_SubtitleProp& settings)
{
    m_settings = settings;
    m_record->prop = settings;
    m_info->duration = settings.duration;
    m_textImage->render(settings);
    if (settings.areaWidth > 0 && settings.areaHeight > 0) {
        m_info->width = settings.areaWidth;
        m_info->height = settings.areaHeight;
    } else {
        // Without an area every picture is the whole text image: the item is as large as that.
        const QSize whole = m_textImage->imageSize();
        m_info->width = whole.width();
        m_info->height = whole.height();
    }
    rename(nameOfText(settings.text), true);
    m_defaultPlayProperty.llPlayTime = settings.duration;
    m_dirty.store(true);
    // The program file items that show the subtitle take the new area as
    // their source, and a box smaller than the area grows to hold it.
    for (VEngineObject* core : cores())
        for (VCoreMediaUser* user : usersOfCore(core))
            user->onMediaAreaChanged(this, m_info->width, m_info->height);
}

VMediaItemBase* createSubtitleMediaItem(VDataPack node)
{
    st_SubtitleMediaStru record;
    record.load(node);
    auto* item = new VSubtitleMediaItem(record.resourceid, record.prop);
    // A name the operator gave the item stays through save and load.
    if (!record.name.isEmpty())
        item->rename(record.name, false);
    return item;
}

void registerSubtitleKind()
{
    registerMediaKind({.type = VSubtitleMediaItem::kMediaType,
                       .makeInfo = createSubtitleMediaInfo,
                       .createItem = createSubtitleMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "字幕"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_txt.png",
                       .generatesPicture = true});
}
