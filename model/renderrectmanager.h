#pragma once
// The process-wide registry of render rects. It creates and destroys every rect
// and holds its owning reference, keyed by the rect's engine render item, so that
// the engine's per-frame callbacks (on the render thread) find the rect again.
// Every operation may be called from any thread.

#include "model/renderrect.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>

#include <functional>
#include <map>
#include <memory>

class VRenderRectManager : public QObject
{
    Q_OBJECT
public:
    using Predicate = std::function<bool(VRenderRectBase*)>;

    // The program's registry, created on first use and never destroyed.
    static VRenderRectManager* instance();

    VRenderRectManager();
    ~VRenderRectManager() override;

    VRenderRectBase* createRenderRect(const st_RenderRectInfoStru& info);
    VRenderRectWindowDelegate* createWindowDelegate(const st_RenderRectInfoStru& info);

    VRenderRectBase* findRenderRect(VEngineRenderItem* item) const;
    std::shared_ptr<VRenderRectBase> sharedRenderRect(VEngineRenderItem* item) const;
    // Registered rects in order of their engine items (rects without one last);
    // the predicate runs under the registry lock.
    QList<VRenderRectBase*> renderRectsMatching(const Predicate& pred) const;
    QList<VRenderRectBase*> renderRectsOfKind(int ownerKind) const;
    // Whether the pointer is a registered, living rect.
    bool contains(const VRenderRectBase* rect) const;
    int count() const;

    // Announces (1272, synchronous), releases the engine objects and drops the
    // registry's reference. Null and rects not registered here are ignored.
    void destroyRenderRect(VRenderRectBase* rect);
    void destroyRenderRectsMatching(const Predicate& pred);
    void destroyRenderRectsOf(VRenderRectOwner* owner);

private:
    void insert(const std::shared_ptr<VRenderRectBase>& rect);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::map<VEngineRenderItem*, std::shared_ptr<VRenderRectBase>> m_byItem;
    // Rects whose engine item was not created, each under a key of its own.
    std::map<const VRenderRectBase*, std::shared_ptr<VRenderRectBase>> m_itemless;
};
