#pragma once
// The drag-and-drop format of media items. A drag carries one MIME format per
// placeable item, named after the item's drag format ("vmedia/<kind>"), and
// under it the item's guid written as one string by a QDataStream. A list drag
// builds its format names cumulatively (the i-th guid is stored under the
// first i pieces joined), with ";vnode" after every piece when group rows are
// part of the selection; ";vnode" alone, with empty data, is a drag in which
// nothing can be placed. Receivers test the format names by substring.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <Qt>

#include <memory>

class QMimeData;
class QObject;
class VMediaItemBase;
class VMediaListNodeItem;

namespace MediaDrag {

inline const QString kMediaWord = QStringLiteral("vmedia");
inline const QString kNodeWord = QStringLiteral("vnode");
inline const QString kStructureMarker = QStringLiteral(";vnode");
inline const QString kPrePlanFormat = QStringLiteral("vmedia/preplan");
inline const QString kEffectFormat = QStringLiteral("vmedia/effect");
inline constexpr int kPrePlanKind = 0x20000;

// What a source hands to QDrag: no mime data means no drag starts.
struct Package
{
    std::unique_ptr<QMimeData> mimeData;
    QPixmap pixmap;  // null: the drag shows none
    Qt::DropAction action = Qt::MoveAction;
};

// Whether an item may be placed on a canvas: office kinds unless still
// opening; video, audio and picture when their file is there and they are
// neither opening nor failed; every other kind.
bool mayBePlaced(const VMediaItemBase* item);

// The payload of one media format and its reading (empty for data that holds no string).
QByteArray encodeGuid(const QString& guid);
QString decodeGuid(const QByteArray& data);

// The drag of the list view's selection, rows in the order the tree reports
// them (group rows set the structure flag; media rows must be enabled and
// placeable). An empty selection gives no mime data.
Package listDrag(const QList<VMediaListNodeItem*>& selection);
// The drag of one tile. An item whose kind has no drag word gives no mime data.
Package tileDrag(VMediaItemBase* item);
// Runs the drag with the source as its owner; the result is not used.
void exec(QObject* source, Package package);

// ---- receivers ----
inline bool isMediaFormat(const QString& format) { return format.contains(kMediaWord); }
inline bool isStructureFormat(const QString& format) { return format.contains(kNodeWord); }
inline bool isEffectFormat(const QString& format) { return format.contains(QLatin1String("effect")); }
inline bool isEntranceFormat(const QString& format) { return format.contains(QLatin1String("entrance")); }
// The library views' preplan rule: a group showing preplans takes only
// preplan formats, any other group only the others.
bool passesPrePlanRule(const QString& format, int groupKindMask);
// The format the program edit panel accepts a drag by: the first that contains
// "vmedia" and is not exactly "vmedia/preplan"; empty when none.
QString canvasEnterFormat(const QMimeData* data);
// The first format that contains "vmedia"; empty when none.
QString firstMediaFormat(const QMimeData* data);
// The guid under a format (empty when the format is absent or holds no guid).
QString guidOf(const QMimeData* data, const QString& format);
// One guid per format that contains "vmedia", in the order of the formats.
QStringList mediaGuids(const QMimeData* data);

}  // namespace MediaDrag
