#pragma once
// A key-framed (time-line) effect of one program file item: a list of key
// points, each a time and one value per attribute of the effect's kind, and
// the process-wide tables of kinds and key-point curves.

#include "core/datapack.h"

#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QVector>

#include <functional>

class VProgramFileItemBase;

struct KeyPoint
{
    qint32 time = 0;         // ms, relative to the file item's offset time
    QVector<double> values;  // one per attribute row of the kind, in its user unit
    friend bool operator==(const KeyPoint& a, const KeyPoint& b) { return a.time == b.time && a.values == b.values; }
};

class VEffectItem : public QObject
{
    Q_OBJECT

public:
    // One value row of a kind's attribute table.
    struct Attribute
    {
        QString name;         // label
        QString format;       // "%1", "%2", "%1%", "%1°" or "%1px"
        int limits = 3;       // 1: minimum is a hard lower limit, 2: maximum a hard upper one
        double minimum = 0;
        double maximum = 0;
        bool wholeNumbers = true;  // shown and edited with 0 decimals, else 2

        // The value in the row's format.
        QString valueText(double value) const;
        // The unit an editor shows after the value ("%", "°", "px" or nothing).
        QString suffix() const;
        // Bounds of a value editor for the row.
        double editorMinimum() const { return (limits & 1) ? minimum : -99999; }
        double editorMaximum() const { return (limits & 2) ? maximum : 99999; }
        int decimals() const { return wholeNumbers ? 0 : 2; }
    };

    explicit VEffectItem(VProgramFileItemBase* fileItem);
    ~VEffectItem() override;

    VProgramFileItemBase* fileItem() const { return m_fileItem; }
    QVector<KeyPoint> keyPoints() const;
    int currentIndex() const;
    // Appends key points (under the write lock).
    void appendKeyPoints(const QVector<KeyPoint>& points);
    // The values at a time: those of the nearest key point outside the span of
    // the key points, else the two neighbouring key points blended by curve 0;
    // empty when the item has no key points.
    QVector<double> valuesAt(qint32 time) const;

    virtual void save(VDataPack node) const;
    virtual void load(const VDataPack& node);
    virtual int typeBit() const = 0;
    virtual QString displayName() const = 0;

signals:
    void refreshEffect();

private:
    VProgramFileItemBase* m_fileItem = nullptr;
    QVector<KeyPoint> m_keyPoints;
    mutable QReadWriteLock m_lock;
    qint32 m_currentIndex = 0;
};

// The registry's entry of one kind.
struct TimeEffectEntry
{
    std::function<VEffectItem*(VProgramFileItemBase*)> create;
    std::function<QVector<double>(VProgramFileItemBase*)> currentValues;
    std::function<const QVector<VEffectItem::Attribute>&()> attributes;
};

// Type bit -> entry; filled at start-up by the kinds' registrations.
QMap<int, TimeEffectEntry>& timeEffectRegistry();
// Curve number -> easing function (fraction 0..1 between two key points -> weight).
QMap<int, std::function<double(double)>>& keyPointCurves();
// A registered kind's attribute table; null for a type bit without a kind.
const QVector<VEffectItem::Attribute>* timeEffectAttributes(int typeBit);
// A new effect of the kind for the file item, seeded with two key points (a
// day before and after the item's start) holding the item's present values;
// the caller owns it. Null for a type bit without a kind.
VEffectItem* createTimeEffectItem(int typeBit, VProgramFileItemBase* fileItem);
