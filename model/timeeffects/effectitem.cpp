/*
 * Stores an effect's key points, blends them into values for a given time, and writes them to and
 * reads them from a data pack tree. New items come from createTimeEffectItem, which looks the kind
 * up in the registry and seeds two equal key points, so the registry must be filled first. A
 * read-write lock in each item guards its key points and current index; the shared tables of kinds
 * and curves have no lock.
 */
#include "model/timeeffects/effectitem.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// A key holds either a plain value or the index of a child node, depending on the level: on the
// effect's node _key0 is the current index and _key1 points to the list of key points.
const QString kKey0 = QStringLiteral("_key0");
const QString kKey1 = QStringLiteral("_key1");

// The child at the index stored under key; none when the key is missing or
// points outside the children.
std::optional<VDataPack> childAtKey(const VDataPack& node, const QString& key)
{
    if (!node.isValid() || !node.hasAttribute(key))
        return std::nullopt;
    bool ok = false;
    const int index = node.attribute(key).toInt(&ok);
    if (!ok || index < 0 || index >= node.childCount())
        return std::nullopt;
    return node.childAt(index);
}

// Says once per type bit that a kind is missing.
void noteUnknownKind(int typeBit)
{
    static std::mutex mutex;
    static QSet<int> said;
    std::lock_guard<std::mutex> locker(mutex);
    if (!said.contains(typeBit)) {
        said.insert(typeBit);
        qWarning() << "no key-framed effect kind has the type bit" << typeBit;
    }
}

}  // namespace

// ---- Attribute -------------------------------------------------------------------

QString VEffectItem::Attribute::valueText(double value) const
{
    // arg fills the lowest-numbered marker, so the format "%2" works like "%1". With "%1px" and no
    // decimals, 12.0 gives "12px".
    return format.arg(value, 0, 'f', decimals());
}

QString VEffectItem::Attribute::suffix() const
{
    return format.arg(QString());
}

// ---- VEffectItem -----------------------------------------------------------------

VEffectItem::VEffectItem(VProgramFileItemBase* fileItem) : m_fileItem(fileItem) {}

VEffectItem::~VEffectItem() = default;

QVector<KeyPoint> VEffectItem::keyPoints() const
{
    QReadLocker locker(&m_lock);
    return m_keyPoints;
}

int VEffectItem::currentIndex() const
{
    QReadLocker locker(&m_lock);
    return m_currentIndex;
}

// The points go to the end unsorted. valuesAt walks the list in order, so callers must keep the
// times ascending.
void VEffectItem::appendKeyPoints(const QVector<KeyPoint>& points)
{
    QWriteLocker locker(&m_lock);
    m_keyPoints += points;
}

QVector<double> VEffectItem::valuesAt(qint32 time) const
{
    const QVector<KeyPoint> points = keyPoints();
    if (points.isEmpty())
        return {};
    if (time <= points.first().time)
        return points.first().values;
    for (int i = 1; i < points.size(); ++i) {
        const KeyPoint& earlier = points.at(i - 1);
        const KeyPoint& later = points.at(i);
        if (time > later.time)
            continue;
        const double span = double(later.time) - double(earlier.time);
        // time is above earlier.time here, so the fraction is above 0 and at most 1. Points at 0
        // and 1000 ms holding 10 and 30 give, at 250 ms with a linear curve, 0.75 * 10 + 0.25 * 30
        // = 15.
        const double fraction = span > 0 ? (double(time) - double(earlier.time)) / span : 1.0;
        const auto curve = keyPointCurves().value(0);
        const double w = curve ? curve(fraction) : fraction;
        // Sized to the longer point; value(v) yields 0 for places the shorter one lacks.
        QVector<double> values(std::max(earlier.values.size(), later.values.size()), 0.0);
        for (int v = 0; v < values.size(); ++v)
            values[v] = (1 - w) * earlier.values.value(v) + w * later.values.value(v);
        return values;
    }
    return points.last().values;
}

void VEffectItem::save(VDataPack node) const
{
    QReadLocker locker(&m_lock);
    node.setAttribute(kKey0, m_currentIndex);
    const QVector<KeyPoint> points = m_keyPoints;
    // Taken before the list is appended, so it is the index the list will get: 0 on an empty node,
    // 2 on one with two children. The inner levels do the same.
    node.setAttribute(kKey1, node.childCount());
    VDataPack list;
    for (const KeyPoint& point : points) {
        VDataPack entry;
        entry.setAttribute(kKey0, entry.childCount());
        VDataPack pair;
        pair.setAttribute(kKey0, point.time);
        pair.setAttribute(kKey1, pair.childCount());
        VDataPack values;
        for (double value : point.values) {
            VDataPack valueNode;
            valueNode.setAttribute(kKey0, value);
            values.appendChild(valueNode);
        }
        pair.appendChild(values);
        entry.appendChild(pair);
        list.appendChild(entry);
    }
    node.appendChild(list);
}

void VEffectItem::load(const VDataPack& node)
{
    {
        QWriteLocker locker(&m_lock);
        m_keyPoints.clear();
        if (node.isValid() && node.hasAttribute(kKey0))
            m_currentIndex = node.attribute(kKey0).toInt();
        if (const auto list = childAtKey(node, kKey1)) {
            for (const VDataPack& entry : list->children()) {
                KeyPoint point;
                if (const auto pair = childAtKey(entry, kKey0)) {
                    if (pair->hasAttribute(kKey0))
                        point.time = pair->attribute(kKey0).toInt();
                    if (const auto values = childAtKey(*pair, kKey1))
                        for (const VDataPack& value : values->children())
                            point.values.append(value.attribute(kKey0).toDouble());
                }
                // An entry without a readable pair still becomes a key point, at time 0 with no
                // values.
                m_keyPoints.append(point);
            }
        }
    }
    // Emitted after the write lock is released, so a directly connected slot can call keyPoints or
    // valuesAt without deadlocking.
    emit refreshEffect();
}

// ---- registry --------------------------------------------------------------------

QMap<int, TimeEffectEntry>& timeEffectRegistry()
{
    static QMap<int, TimeEffectEntry> registry;
    return registry;
}

QMap<int, std::function<double(double)>>& keyPointCurves()
{
    static QMap<int, std::function<double(double)>> curves;
    return curves;
}

const QVector<VEffectItem::Attribute>* timeEffectAttributes(int typeBit)
{
    const auto& registry = timeEffectRegistry();
    const auto it = registry.constFind(typeBit);
    if (it == registry.constEnd() || !it->attributes)
        return nullptr;
    return &it->attributes();
}

VEffectItem* createTimeEffectItem(int typeBit, VProgramFileItemBase* fileItem)
{
    const TimeEffectEntry entry = timeEffectRegistry().value(typeBit);
    if (!entry.create || !entry.currentValues) {
        noteUnknownKind(typeBit);
        return nullptr;
    }
    VEffectItem* item = entry.create(fileItem);
    if (!item)
        return nullptr;
    const QVector<double> values = entry.currentValues(fileItem);
    // Both points hold the same values, so valuesAt gives these at any time until the key points
    // change. The earlier time comes first, as valuesAt needs.
    item->appendKeyPoints({{-86400000, values}, {86400000, values}});
    return item;
}
