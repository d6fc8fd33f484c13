/*
 * Keeps the key-framed effects of one file item in a map from type bit to effect, makes and
 * removes them, and writes them to data nodes and back. Adding and loading go through create,
 * which asks createTimeEffectItem for an item; removing goes through take, after which the caller
 * owns the effect. m_lock guards the map alone, so a pointer handed out by effect() lasts only
 * until that effect is removed or the set is loaded again. The services at the end offer the same
 * operations by file item.
 */
#include "model/timeeffects/timeeffect.h"

#include "model/programfileitem.h"
#include "model/timeeffects/effectkinds.h"
#include "model/timeeffectservices.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kVolume = __EFfectItemDefine::Volumn::kTypeBit;
// The file item's change bit that passes its volume effect on to its linked copies.
constexpr int kVolumeEffectChanged = 0x20000;

const QString kSize = QStringLiteral("size");
const QString kEffectType = QStringLiteral("effectType");

}  // namespace

VTimeEffect::VTimeEffect(VProgramFileItemBase* fileItem, QObject* parent) : QObject(parent), m_fileItem(fileItem) {}

VTimeEffect::~VTimeEffect()
{
    QWriteLocker locker(&m_lock);
    qDeleteAll(m_effects);
    m_effects.clear();
}

VEffectItem* VTimeEffect::effect(int type) const
{
    QReadLocker locker(&m_lock);
    return m_effects.value(type, nullptr);
}

bool VTimeEffect::hasEffect(int type) const
{
    QReadLocker locker(&m_lock);
    return m_effects.contains(type);
}

QList<int> VTimeEffect::types() const
{
    QReadLocker locker(&m_lock);
    return m_effects.keys();
}

VEffectItem* VTimeEffect::create(int type)
{
    VEffectItem* item = createTimeEffectItem(type, m_fileItem);
    if (!item)
        return nullptr;
    {
        QWriteLocker locker(&m_lock);
        m_effects.insert(type, item);
    }
    // Sent after the inner block has released the write lock, so a slot that reads the set does
    // not run into it.
    emit effectSwitch(type, true);
    return item;
}

VEffectItem* VTimeEffect::take(int type)
{
    QWriteLocker locker(&m_lock);
    return m_effects.take(type);
}

VEffectItem* VTimeEffect::addEffect(int type, bool notify)
{
    if (VEffectItem* existing = effect(type))
        return existing;
    VEffectItem* item = create(type);
    if (item && notify && type == kVolume && m_fileItem)
        m_fileItem->notifyChanged(kVolumeEffectChanged);
    return item;
}

void VTimeEffect::removeEffect(int type, bool notify)
{
    delete take(type);
    emit effectSwitch(type, false);
    if (notify && type == kVolume && m_fileItem)
        m_fileItem->notifyChanged(kVolumeEffectChanged);
}

void VTimeEffect::save(VDataPack node) const
{
    QReadLocker locker(&m_lock);
    node.setName(QStringLiteral("timeEffect"));
    node.setAttribute(kSize, m_effects.size());
    for (auto it = m_effects.cbegin(); it != m_effects.cend(); ++it) {
        VDataPack child;
        it.value()->save(child);
        // Set after the effect's own save, so the type bit stands whatever that save wrote; load
        // needs it to choose the kind.
        child.setAttribute(kEffectType, it.key());
        node.appendChild(child);
    }
}

void VTimeEffect::load(const VDataPack& node)
{
    {
        QWriteLocker locker(&m_lock);
        qDeleteAll(m_effects);
        m_effects.clear();
    }
    // The smaller number decides: size 5 with 3 children reads 3, size 2 with 3 children reads 2,
    // and size 0 reads none.
    const int size = node.attribute(kSize).toInt();
    // A size past the children reads only the children there are.
    const int count = std::min(size, node.childCount());
    if (count < size)
        qWarning() << "a key-framed effect set names" << size << "effects but holds" << node.childCount();
    for (int i = 0; i < count; ++i) {
        const VDataPack child = node.childAt(i);
        const int type = child.attribute(kEffectType).toInt();
        // A type bit named by two children loads twice into the same effect, so the set keeps one
        // effect per kind.
        VEffectItem* item = effect(type);
        if (!item)
            item = create(type);
        if (!item)
            continue;  // a type bit without a kind: skipped, said once in the log
        item->load(child);
    }
}

void VTimeEffect::saveVolumeEffect(VDataPack node) const
{
    // No type bit is written, since loadVolumeEffect knows the kind. A node that was empty and
    // stays so makes loadVolumeEffect remove the effect on the receiving side.
    QReadLocker locker(&m_lock);
    if (VEffectItem* volume = m_effects.value(kVolume, nullptr))
        volume->save(node);
}

void VTimeEffect::loadVolumeEffect(const VDataPack& node)
{
    if (node.isEmpty()) {
        delete take(kVolume);
        emit effectSwitch(kVolume, false);
        return;
    }
    VEffectItem* volume = effect(kVolume);
    if (!volume)
        volume = create(kVolume);
    if (volume)
        volume->load(node);
}

// ---- the file item's set and the services ------------------------------------

VTimeEffect* timeEffectOf(VProgramFileItemBase* fileItem, bool create)
{
    if (!fileItem)
        return nullptr;
    // Only direct children count, so a set belonging to an object nested deeper is not taken for
    // this item's.
    if (auto* set = fileItem->findChild<VTimeEffect*>(QString(), Qt::FindDirectChildrenOnly))
        return set;
    return create ? new VTimeEffect(fileItem, fileItem) : nullptr;
}

void installTimeEffectServices()
{
    VTimeEffectServices s;
    s.addEffect = [](VProgramFileItemBase* item, int type, bool notify) {
        if (VTimeEffect* set = timeEffectOf(item))
            set->addEffect(type, notify);
    };
    s.removeEffect = [](VProgramFileItemBase* item, int type, bool notify) {
        if (VTimeEffect* set = timeEffectOf(item))
            set->removeEffect(type, notify);
    };
    // The item's effect of the type, or null; never makes a set.
    auto existing = [](VProgramFileItemBase* item, int type) -> VEffectItem* {
        VTimeEffect* set = timeEffectOf(item, false);
        return set ? set->effect(type) : nullptr;
    };
    s.saveEffect = [existing](VProgramFileItemBase* item, int type, VDataPack out) {
        VEffectItem* effect = existing(item, type);
        if (effect)
            effect->save(out);
        return effect != nullptr;
    };
    s.loadEffect = [existing](VProgramFileItemBase* item, int type, const VDataPack& keyPoints) {
        VEffectItem* effect = existing(item, type);
        if (effect)
            effect->load(keyPoints);
        return effect != nullptr;
    };
    s.copyTimeEffects = [](VProgramFileItemBase* source, VProgramFileItemBase* clone) {
        VTimeEffect* from = timeEffectOf(source, false);
        VTimeEffect* to = timeEffectOf(clone);
        if (!from || !to)
            return;
        // Going through a node gives the clone effect objects of its own instead of pointers into
        // the source's set. save takes the node by value, yet load reads what it wrote, so copies
        // of a VDataPack must share one content.
        VDataPack node;
        from->save(node);
        to->load(node);
    };
    setTimeEffectServices(s);
}

