/*
 * Keeps render rects alive and findable by their engine render item. Creation builds the rect,
 * whose constructor has to set its engine item, and files the shared reference in one of two maps
 * that the lookups read under the lock. Destruction runs in a fixed order: announce, unregister,
 * detach from the owner, release the engine objects, drop the reference. Bulk destruction works
 * from a copied list, because each destruction changes the maps.
 */
#include "model/renderrectmanager.h"

#include "core/instance.h"
#include "core/msgengine.h"
#include "core/msgids.h"

VRenderRectManager* VRenderRectManager::instance()
{
    return onceOnlyInstance<VRenderRectManager>([] { return new VRenderRectManager; });
}

VRenderRectManager::VRenderRectManager() = default;

VRenderRectManager::~VRenderRectManager()
{
    const QList<VRenderRectBase*> all = renderRectsMatching({});
    for (VRenderRectBase* r : all)
        destroyRenderRect(r);
}

// The map is chosen by the engine item the rect has now, and destroyRenderRect chooses by the same
// test, so the item must not change while the rect is registered.
void VRenderRectManager::insert(const std::shared_ptr<VRenderRectBase>& rect)
{
    QWriteLocker lock(&m_lock);
    if (VEngineRenderItem* item = rect->engineItem())
        m_byItem[item] = rect;
    else
        m_itemless[rect.get()] = rect;
}

VRenderRectBase* VRenderRectManager::createRenderRect(const st_RenderRectInfoStru& info)
{
    std::shared_ptr<VRenderRectBase> rect(new VRenderRectBase(info));
    insert(rect);
    return rect.get();
}

VRenderRectWindowDelegate* VRenderRectManager::createWindowDelegate(const st_RenderRectInfoStru& info)
{
    auto* delegate = new VRenderRectWindowDelegate(info);
    insert(std::shared_ptr<VRenderRectBase>(delegate));
    return delegate;
}

// The shared reference ends on return, so the raw pointer does not keep the rect alive; a caller
// that may race with destruction needs sharedRenderRect.
VRenderRectBase* VRenderRectManager::findRenderRect(VEngineRenderItem* item) const
{
    return sharedRenderRect(item).get();
}

std::shared_ptr<VRenderRectBase> VRenderRectManager::sharedRenderRect(VEngineRenderItem* item) const
{
    if (!item)
        return {};
    QReadLocker lock(&m_lock);
    auto it = m_byItem.find(item);
    return it == m_byItem.end() ? nullptr : it->second;
}

// An empty predicate accepts all rects. The recursive lock lets a predicate read the registry
// again, but it must not destroy a rect: asking for the write lock while holding the read lock
// would deadlock.
QList<VRenderRectBase*> VRenderRectManager::renderRectsMatching(const Predicate& pred) const
{
    QList<VRenderRectBase*> out;
    QReadLocker lock(&m_lock);
    for (const auto& [item, rect] : m_byItem)
        if (!pred || pred(rect.get()))
            out << rect.get();
    for (const auto& [key, rect] : m_itemless)
        if (!pred || pred(rect.get()))
            out << rect.get();
    return out;
}

QList<VRenderRectBase*> VRenderRectManager::renderRectsOfKind(int ownerKind) const
{
    return renderRectsMatching([ownerKind](VRenderRectBase* r) { return r->ownerKind() == ownerKind; });
}

// Compares addresses and never dereferences the argument, so a dangling pointer may be passed. The
// main map is keyed by engine item, hence the scan.
bool VRenderRectManager::contains(const VRenderRectBase* rect) const
{
    if (!rect)
        return false;
    QReadLocker lock(&m_lock);
    if (m_itemless.count(rect))
        return true;
    for (const auto& [item, r] : m_byItem)
        if (r.get() == rect)
            return true;
    return false;
}

int VRenderRectManager::count() const
{
    QReadLocker lock(&m_lock);
    return int(m_byItem.size() + m_itemless.size());
}

void VRenderRectManager::destroyRenderRect(VRenderRectBase* rect)
{
    // A pointer that is not (or no longer) registered is never touched.
    if (!contains(rect) || rect->m_destroying)
        return;
    // A listener of the announcement that asks for the same rect again is ignored.
    rect->m_destroying = true;
    VMsgEngine::instance()->postDataFiltered(static_cast<QObject*>(rect), MsgId::RenderRectDestroying, rect, false);

    // Unregistered before it is taken apart: the render thread looks rects up
    // by engine item and must never find one whose engine objects are going.
    VEngineRenderItem* key = rect->engineItem();
    // Carries the registry's reference out of the locked block, so the rect outlives its map entry
    // and the steps below can still use it.
    std::shared_ptr<VRenderRectBase> dropped;
    {
        QWriteLocker lock(&m_lock);
        if (key) {
            auto it = m_byItem.find(key);
            if (it != m_byItem.end() && it->second.get() == rect) {
                dropped = std::move(it->second);
                m_byItem.erase(it);
            }
        } else {
            auto it = m_itemless.find(rect);
            if (it != m_itemless.end()) {
                dropped = std::move(it->second);
                m_itemless.erase(it);
            }
        }
    }
    rect->invalidate();
    if (VRenderRectOwner* owner = rect->owner()) {
        owner->removeRenderRect(rect);
        rect->m_info.owner = nullptr;
    }
    rect->releaseEngineObjects();
    // The rect goes here, outside the lock, unless a render-thread reader still
    // holds a shared reference; then it goes with that reference.
}

void VRenderRectManager::destroyRenderRectsMatching(const Predicate& pred)
{
    const QList<VRenderRectBase*> matching = renderRectsMatching(pred);
    for (VRenderRectBase* r : matching)
        destroyRenderRect(r);
}

void VRenderRectManager::destroyRenderRectsOf(VRenderRectOwner* owner)
{
    if (!owner)
        return;
    // A copy, since destroyRenderRect removes rects from the owner's own list. A rect listed twice
    // is ignored the second time, being unregistered by then.
    const QList<VRenderRectBase*> rects = owner->rectsMatching();
    for (VRenderRectBase* r : rects)
        destroyRenderRect(r);
}
