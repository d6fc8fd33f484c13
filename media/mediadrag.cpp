/*
 * Turns media items into drag payloads and reads their guids back out. listDrag and tileDrag fill
 * a Package, exec hands it to QDrag, and on the receiving side a format name is chosen first and
 * guidOf then decodes the string stored under it. The payload holds nothing but the guid, so a
 * receiver has to look the item up itself. mayBePlaced decides for both builders whether an item
 * contributes its guid. No state is kept between calls.
 */
#include "media/mediadrag.h"

#include "media/coremedia.h"
#include "media/medialistnode.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"

#include <QDataStream>
#include <QDrag>
#include <QIODevice>
#include <QMimeData>

namespace MediaDrag {

namespace {

constexpr int kOfficeMask = 0xa040;
constexpr int kFileMask = 7;
const QSize kDragPixmapSize(64, 36);
const QSize kNotReadyPixmapSize(20, 20);

QPixmap scaledThumbnail(const VMediaItemBase* item, const QSize& size)
{
    const QPixmap thumbnail = item->thumbnail();
    if (thumbnail.isNull())
        return {};
    return thumbnail.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace

bool mayBePlaced(const VMediaItemBase* item)
{
    if (!item)
        return false;
    const int type = item->type();
    // The office test comes first, so office types are refused only while opening; a failed open
    // or a missing source does not stop them, unlike the file kinds below.
    if (type & kOfficeMask)
        return item->initState() != InitOpening;
    if (type & kFileMask)
        return item->sourceState() != SourceMissing && item->initState() != InitOpening &&
               item->initState() != InitFailed;
    return true;
}

QByteArray encodeGuid(const QString& guid)
{
    QByteArray data;
    // Writer and reader both use the default stream version, so they must change together. A
    // QString goes out as a 32-bit byte length and UTF-16 text: a 38-character guid takes 4 + 76 =
    // 80 bytes.
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << guid;
    return data;
}

QString decodeGuid(const QByteArray& data)
{
    QDataStream stream(data);
    QString guid;
    stream >> guid;
    if (stream.status() != QDataStream::Ok)
        return {};
    return guid;
}

Package listDrag(const QList<VMediaListNodeItem*>& selection)
{
    Package package;
    package.action = Qt::MoveAction;
    if (selection.isEmpty())
        return package;
    bool structure = false;
    QStringList guids;
    VMediaItemBase* last = nullptr;
    for (VMediaListNodeItem* node : selection) {
        if (!node)
            continue;
        // The flag is applied after this loop, so a group row marks every format whether it comes
        // before or after the media rows.
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            structure = true;
            continue;
        }
        auto* item = dynamic_cast<VMediaItemBase*>(node);
        if (item && item->isEnabled() && mayBePlaced(item)) {
            guids.append(item->guid());
            last = item;
        }
    }
    package.mimeData = std::make_unique<QMimeData>();
    // Mime data is still returned here, so the drag does start, but without a pixmap and with
    // nothing to place.
    if (guids.isEmpty()) {
        package.mimeData->setData(kStructureMarker, QByteArray());
        return package;
    }
    // The name grows with each guid because setData replaces the data of a format already present.
    // An effect followed by a preplan gives "vmedia/effect" and then
    // "vmedia/effectvmedia/preplan", so two items of one kind also get separate formats.
    QString format;
    for (const QString& guid : guids) {
        if (VMediaItemBase* item = VMediaManager::instance()->getMediaItem(guid))
            format += item->mimeType();
        if (structure)
            format += kStructureMarker;
        package.mimeData->setData(format, encodeGuid(guid));
    }
    package.pixmap = scaledThumbnail(last, kDragPixmapSize);
    return package;
}

Package tileDrag(VMediaItemBase* item)
{
    Package package;
    package.action = Qt::CopyAction;
    if (!item)
        return package;
    QString format = item->mimeType();
    QByteArray data;
    // An item that is not ready can still be dragged: it carries the marker with empty data and
    // shows the smaller pixmap.
    const bool ready = mayBePlaced(item);
    if (ready)
        data = encodeGuid(item->guid());
    else
        format = kStructureMarker;
    if (format.isEmpty())
        return package;
    package.mimeData = std::make_unique<QMimeData>();
    package.mimeData->setData(format, data);
    package.pixmap = scaledThumbnail(item, ready ? kDragPixmapSize : kNotReadyPixmapSize);
    return package;
}

void exec(QObject* source, Package package)
{
    if (!source || !package.mimeData)
        return;
    // QDrag takes ownership of the mime data, hence release(). The drag object is not deleted here
    // because Qt disposes of it once the drag has ended.
    auto* drag = new QDrag(source);
    drag->setMimeData(package.mimeData.release());
    if (!package.pixmap.isNull())
        drag->setPixmap(package.pixmap);
    drag->exec(package.action);
}

bool passesPrePlanRule(const QString& format, int groupKindMask)
{
    // Matching by substring lets a joined list format count as preplan as soon as one of its
    // pieces is.
    const bool preplan = format.contains(QLatin1String("preplan"));
    return (groupKindMask & kPrePlanKind) ? preplan : !preplan;
}

QString canvasEnterFormat(const QMimeData* data)
{
    if (!data)
        return {};
    for (const QString& format : data->formats())
        if (isMediaFormat(format) && format != kPrePlanFormat)
            return format;
    return {};
}

QString firstMediaFormat(const QMimeData* data)
{
    if (!data)
        return {};
    for (const QString& format : data->formats())
        if (isMediaFormat(format))
            return format;
    return {};
}

QString guidOf(const QMimeData* data, const QString& format)
{
    if (!data || format.isEmpty() || !data->hasFormat(format))
        return {};
    return decodeGuid(data->data(format));
}

QStringList mediaGuids(const QMimeData* data)
{
    QStringList guids;
    if (!data)
        return guids;
    // A format without a readable guid adds an empty string, so the result stays parallel to the
    // media formats.
    for (const QString& format : data->formats())
        if (isMediaFormat(format))
            guids.append(guidOf(data, format));
    return guids;
}

}  // namespace MediaDrag
