#pragma once
// The key-framed effects of one program file item: at most one effect per
// kind, keyed by type bit. The set is a child object of its file item and goes
// with it; it is made the first time it is needed (timeEffectOf).

#include "core/datapack.h"

#include <QMap>
#include <QObject>
#include <QReadWriteLock>

class VEffectItem;
class VProgramFileItemBase;

class VTimeEffect : public QObject
{
    Q_OBJECT

public:
    VTimeEffect(VProgramFileItemBase* fileItem, QObject* parent);
    ~VTimeEffect() override;

    VProgramFileItemBase* fileItem() const { return m_fileItem; }
    VEffectItem* effect(int type) const;
    bool hasEffect(int type) const;
    // Type bits of the effects, ascending.
    QList<int> types() const;

    // The effect of the type, made (seeded from the item's present values)
    // when absent; null for a type bit without a kind. notify: a new or
    // removed volume effect is passed on to the item's linked copies.
    VEffectItem* addEffect(int type, bool notify);
    void removeEffect(int type, bool notify);

    // The whole set as a "timeEffect" node, and back (replacing every effect).
    void save(VDataPack node) const;
    void load(const VDataPack& node);
    // The volume effect alone as a bare effect node (untouched without one),
    // and back: an empty node removes the volume effect.
    void saveVolumeEffect(VDataPack node) const;
    void loadVolumeEffect(const VDataPack& node);

signals:
    void effectSwitch(int type, bool on);

private:
    VEffectItem* take(int type);
    VEffectItem* create(int type);

    QMap<int, VEffectItem*> m_effects;
    VProgramFileItemBase* m_fileItem = nullptr;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
};

// The file item's set; made on first request when create is true, else null
// when the item has none yet.
VTimeEffect* timeEffectOf(VProgramFileItemBase* fileItem, bool create = true);

// Lets the effect commands, the clone command and the file items' linked
// copies reach the key-framed effects. Registered to run at start-up.
void installTimeEffectServices();
