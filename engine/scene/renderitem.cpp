/*
 * Holds a render item's settings twice: the host's setters write the pending set, and ApplyChanges
 * makes it the active set that drawing and players read. The effect list and the cover image
 * follow the same path, each with its own flag to mark a change. Pending and active sides each own
 * a reference to their objects, targets and effects, so one side can drop something the other
 * still uses. drawParams and effectPasses then translate the active side for the renderer.
 */
#include "engine/scene/renderitem.h"

#include "engine/base/log.h"
#include "engine/scene/sceneobjects.h"

#include <algorithm>
#include <cstring>

namespace pellumar {

namespace {

// Compares bytes, so two quads that are equal in value but differ in representation count as
// different; ApplyChanges then merely copies once more.
bool sameQuad(const PointRect& a, const PointRect& b) { return std::memcmp(&a, &b, sizeof(PointRect)) == 0; }

void addRef(IUnknown* o)
{
    if (o)
        o->AddRef();
}

void release(IUnknown* o)
{
    if (o)
        o->Release();
}

// Rebinds a counted slot; the same pointer keeps its reference.
void rebind(IOstrevaneRenderObject*& slot, IOstrevaneRenderObject* value)
{
    // Without this return, setting the same object again would release it first, and that could be
    // its last reference.
    if (slot == value)
        return;
    release(slot);
    slot = value;
    addRef(slot);
}

IItemShowListener* showListener(IUnknown* object)
{
    return object ? dynamic_cast<IItemShowListener*>(object) : nullptr;
}

} // namespace

// Decides whether ApplyChanges takes the pending settings over. A field added to
// RenderItemSettings must be compared here as well, or a change of that field alone would never
// become active.
bool sameSettings(const RenderItemSettings& a, const RenderItemSettings& b)
{
    return a.name == b.name && a.enable == b.enable && a.fileAlpha == b.fileAlpha && a.ycStretch == b.ycStretch
           && a.ratioMode == b.ratioMode && a.ratioFit == b.ratioFit && a.ratio == b.ratio
           && a.barColor == b.barColor && a.matte == b.matte && a.matteColor == b.matteColor
           && a.matteRange == b.matteRange && std::memcmp(&a.display, &b.display, sizeof(DisplayParams)) == 0
           && a.audioVolume == b.audioVolume
           && std::memcmp(&a.playProperty, &b.playProperty, sizeof(PLAY_PROPERTY)) == 0 && a.object == b.object
           && sameQuad(a.source, b.source) && a.target == b.target && sameQuad(a.dest, b.dest)
           && a.coverage == b.coverage && a.coverReverse == b.coverReverse && a.frame == b.frame
           && a.hdrToSdr == b.hdrToSdr;
}

// Packs the display values and both quads into the same structure that
// CFileItemLink::setEffectState reads back; object and target are not part of it.
RenderEffectState effectStateOf(const RenderItemSettings& s)
{
    RenderEffectState state{};
    state.params = s.display;
    state.source = s.source;
    state.dest = s.dest;
    return state;
}

CRenderItem::CRenderItem(std::shared_ptr<IVideoRender> render)
    : CBaseObject(u"RenderIterm")
    , render_(std::move(render))
{
}

CRenderItem::~CRenderItem()
{
    // An effect present in both lists is released twice, once for the reference each list holds.
    for (auto* list : {&pendingEffects_, &activeEffects_})
        for (EffectEntry& e : *list)
            release(e.instance);
    // The listener hears that the item no longer shows it while the active reference still keeps
    // it alive; the loop below gives that reference up.
    if (IItemShowListener* file = showListener(active_.object))
        file->itemShows(this, false);
    for (auto* s : {&pending_, &active_}) {
        release(s->object);
        release(s->target);
    }
    if (render_) {
        if (cover_)
            render_->DeleteVideoTexture(cover_);
        buffers_.release(*render_);
    }
}

HRESULT CRenderItem::SetPlacement(IOstrevaneRenderObject* object, PointRect source, IOstrevaneRenderObject* target,
                                  PointRect dest)
{
    // Object, target and both quads change under one PendingWrite, as they belong together.
    // Nothing reaches the picture until ApplyChanges.
    PendingWrite write(*this);
    rebind(pending_.object, object);
    rebind(pending_.target, target);
    pending_.source = source;
    pending_.dest = dest;
    return S_OK;
}

HRESULT CRenderItem::GetRect(IOstrevaneRenderObject** object, PointRect* source, IOstrevaneRenderObject** target,
                             PointRect* dest)
{
    // Reports the active settings, so a placement just set is not visible here until it was
    // applied. The object and target are handed out without an added reference, and null arguments
    // are skipped.
    ApiTrace trace("CRenderItem::GetRect", this, "%s", "");
    if (object)
        *object = active_.object;
    if (source)
        *source = active_.source;
    if (target)
        *target = active_.target;
    if (dest)
        *dest = active_.dest;
    return S_OK;
}

HRESULT CRenderItem::SetName(const char16_t* name)
{
    ApiTrace trace("CRenderItem::SetName", this, "Name[%s]", toUtf8(name).c_str());
    PendingWrite write(*this);
    pending_.name = name ? name : u"";
    return S_OK;
}

// Makes a setter that writes one pending field and returns S_OK; the method name also becomes the
// trace text. Values are stored as given, with no range check.
#define PELLUMAR_TRACED_SETTER(Operation, field, Type)                                                                 \
    HRESULT CRenderItem::Operation(Type value)                                                                         \
    {                                                                                                                  \
        ApiTrace trace("CRenderItem::" #Operation, this, "%s", "");                                                   \
        PendingWrite write(*this);                                                                                     \
        pending_.field = value;                                                                                        \
        return S_OK;                                                                                                   \
    }

PELLUMAR_TRACED_SETTER(SetFileAlpha, fileAlpha, std::int32_t)
PELLUMAR_TRACED_SETTER(SetEnable, enable, std::int32_t)
PELLUMAR_TRACED_SETTER(SetCoverage, coverage, std::int32_t)
PELLUMAR_TRACED_SETTER(SetCoverReverse, coverReverse, std::int32_t)
PELLUMAR_TRACED_SETTER(SetMatte, matte, std::int32_t)
PELLUMAR_TRACED_SETTER(SetMatteColor, matteColor, std::uint32_t)
PELLUMAR_TRACED_SETTER(SetMatteRange, matteRange, float)
PELLUMAR_TRACED_SETTER(SetFrame, frame, std::int32_t)
PELLUMAR_TRACED_SETTER(SetHdrToSdr, hdrToSdr, std::int32_t)
#undef PELLUMAR_TRACED_SETTER

HRESULT CRenderItem::SetYCStretch(std::int32_t on)
{
    PendingWrite write(*this);
    pending_.ycStretch = on;
    return S_OK;
}

HRESULT CRenderItem::SetDisplayParams(const DisplayParams* params)
{
    PendingWrite write(*this);
    // With null the pending values stay as they were, and the call still succeeds.
    if (params)
        pending_.display = *params;
    return S_OK;
}

HRESULT CRenderItem::SetPlayProperty(const PLAY_PROPERTY* property)
{
    PendingWrite write(*this);
    if (property)
        pending_.playProperty = *property;
    return S_OK;
}

HRESULT CRenderItem::SetVideoRatio(std::int32_t mode, std::int32_t fit)
{
    ApiTrace trace("CRenderItem::SetVideoRatio", this, "%s", "");
    PendingWrite write(*this);
    pending_.ratioMode = mode;
    pending_.ratioFit = fit;
    return S_OK;
}

HRESULT CRenderItem::SetVideoRatioInfo(float ratio, std::uint32_t barColor)
{
    ApiTrace trace("CRenderItem::SetVideoRatioInfo", this, "%s", "");
    PendingWrite write(*this);
    pending_.ratio = ratio;
    pending_.barColor = barColor;
    return S_OK;
}

HRESULT CRenderItem::SetCoverImage(const ImageDescriptor* image)
{
    ApiTrace trace("CRenderItem::SetCoverImage", this, "%s", "");
    PendingWrite write(*this);
    // The pixels are copied here, and the texture is made later in ApplyChanges. If no copy was
    // made the flag is left alone, so a cover already uploaded stays.
    if (copyHostPicture(image, &coverPixels_, &coverWidth_, &coverHeight_))
        newCover_ = true;
    return S_OK;
}

HRESULT CRenderItem::AddEffectInstance(IOstrevaneEffectInstance* instance)
{
    ApiTrace trace("CRenderItem::AddEffectInstance", this, "%s", "");
    if (!instance)
        return E_FAIL;
    PendingWrite write(*this);
    const bool listed = std::any_of(pendingEffects_.begin(), pendingEffects_.end(),
                                    [&](const EffectEntry& e) { return e.instance == instance; });
    // An instance is listed once at most; adding it again keeps its position and its enable state.
    // The change flag is set even then, so the next ApplyChanges still republishes the list.
    if (!listed) {
        instance->AddRef();
        pendingEffects_.push_back(EffectEntry{1, instance});
    }
    listChanged_ = true;
    return S_OK;
}

HRESULT CRenderItem::RemoveEffectInstance(IOstrevaneEffectInstance* instance)
{
    ApiTrace trace("CRenderItem::RemoveEffectInstance", this, "%s", "");
    if (!instance)
        return E_FAIL;
    PendingWrite write(*this);
    auto it = std::find_if(pendingEffects_.begin(), pendingEffects_.end(),
                           [&](const EffectEntry& e) { return e.instance == instance; });
    if (it != pendingEffects_.end()) {
        // Gives back the pending list's reference only. The active list has its own, so the effect
        // can go on being drawn until ApplyChanges replaces that list.
        release(it->instance);
        pendingEffects_.erase(it);
    }
    listChanged_ = true;
    return S_OK;
}

HRESULT CRenderItem::SetEffectInstanceIndex(IOstrevaneEffectInstance* instance, std::int32_t index)
{
    ApiTrace trace("CRenderItem::SetEffectInstanceIndex", this, "%s", "");
    if (!instance)
        return E_FAIL;
    PendingWrite write(*this);
    // An instance not listed yet is inserted as enabled with a new reference. One already listed
    // keeps its enable state and its reference, because the whole entry is moved.
    EffectEntry entry{1, instance};
    auto it = std::find_if(pendingEffects_.begin(), pendingEffects_.end(),
                           [&](const EffectEntry& e) { return e.instance == instance; });
    if (it != pendingEffects_.end()) {
        entry = *it;
        pendingEffects_.erase(it);
    } else {
        instance->AddRef();
    }
    // The index counts after the instance was taken out. With A, B, C, moving A to 1 leaves B, C
    // and gives B, A, C; moving it to 2 reaches the size of the shortened list, so A is appended:
    // B, C, A. Negative values mean the front.
    if (index <= 0)
        pendingEffects_.insert(pendingEffects_.begin(), entry);
    else if (index < static_cast<std::int32_t>(pendingEffects_.size()))
        pendingEffects_.insert(pendingEffects_.begin() + index, entry);
    else
        pendingEffects_.push_back(entry);
    listChanged_ = true;
    return S_OK;
}

HRESULT CRenderItem::SetEffectInstanceEnable(IOstrevaneEffectInstance* instance, std::int32_t on)
{
    ApiTrace trace("CRenderItem::SetEffectInstanceEnable", this, "%s", "");
    if (!instance)
        return E_FAIL;
    PendingWrite write(*this);
    // An instance that is not in the list is ignored without an error. The loop can stop at the
    // first match, since the other methods keep instances unique.
    for (EffectEntry& e : pendingEffects_)
        if (e.instance == instance) {
            e.enable = on;
            break;
        }
    listChanged_ = true;
    return S_OK;
}

bool CRenderItem::ApplyChanges()
{
    // Does not insist on the lock: if it cannot be had, the method returns false and changes
    // nothing. The flags and differences remain, so a later call takes them over.
    if (!TryLockRead())
        return false;
    bool result = false;
    if (listChanged_) {
        // Releasing the old list first does no harm to effects that stay, as the pending list
        // still holds a reference to each of them.
        for (EffectEntry& e : activeEffects_)
            release(e.instance);
        activeEffects_ = pendingEffects_;
        for (EffectEntry& e : activeEffects_)
            addRef(e.instance);
        listChanged_ = false;
        effectsReplaced_ = true;
        // Tells the effect buffers to start afresh, since what they hold was made with the
        // previous list.
        buffers_.restart = true;
        result = true;
    }
    if (!sameSettings(pending_, active_)) {
        // Listeners are told only when the object itself changes, the old one first and then the
        // new one. Both are still referenced at this point, by the active and the pending
        // settings.
        if (pending_.object != active_.object) {
            if (IItemShowListener* old = showListener(active_.object))
                old->itemShows(this, false);
            if (IItemShowListener* now = showListener(pending_.object))
                now->itemShows(this, true);
        }
        // The assignment below copies plain pointers and would lose the old ones, so they are
        // saved first. New references are taken before the old are released: if only the target
        // changed, the object's count goes up and down by one and never drops below what it was.
        IOstrevaneRenderObject* oldObject = active_.object;
        IOstrevaneRenderObject* oldTarget = active_.target;
        active_ = pending_;
        addRef(active_.object);
        addRef(active_.target);
        release(oldObject);
        release(oldTarget);
        result = true;
    }
    // Without a renderer the flag stays set and the pixels stay waiting.
    if (newCover_ && render_) {
        uploadPicture(*render_, &cover_, &coverTexWidth_, &coverTexHeight_, coverPixels_, coverWidth_, coverHeight_);
        newCover_ = false;
        result = true;
    }
    UnlockRead();
    return result;
}

bool CRenderItem::takeEffectsReplaced()
{
    // Reading clears the mark, so one replaced list is reported to one caller only; the next call
    // gives false until ApplyChanges replaces the list again.
    const bool replaced = effectsReplaced_;
    effectsReplaced_ = false;
    return replaced;
}

void CRenderItem::releaseDeviceResources()
{
    if (render_)
        buffers_.release(*render_);
    // The size is reset and a restart asked for even without a renderer, so the buffers' state
    // does not claim pictures that are gone.
    buffers_.width = buffers_.height = 0;
    buffers_.restart = true;
}

// Copies the active settings into the renderer's names, where some differ: ycStretch becomes
// expandRange, ratioMode keepAspect and ratioFit noBars. The cover is the texture of the last
// upload, not pixels still waiting.
RenderItemParams CRenderItem::drawParams() const
{
    const RenderItemSettings& s = active_;
    RenderItemParams p;
    p.alpha = s.display.alpha;
    p.bright = s.display.bright;
    p.contrast = s.display.contrast;
    p.saturation = s.display.saturation;
    p.feather = s.display.feather;
    p.corner = s.display.corner;
    p.clipLeft = s.display.clipLeft;
    p.clipRight = s.display.clipRight;
    p.clipTop = s.display.clipTop;
    p.clipBottom = s.display.clipBottom;
    p.sourceQuad = s.source;
    p.destQuad = s.dest;
    p.fileAlpha = s.fileAlpha;
    p.expandRange = s.ycStretch;
    p.keepAspect = s.ratioMode;
    p.noBars = s.ratioFit;
    p.aspect = s.ratio;
    p.barColor = s.barColor;
    p.matteOn = s.matte;
    p.matteColor = s.matteColor;
    p.matteRange = s.matteRange;
    p.coverOn = s.coverage;
    p.coverReverse = s.coverReverse;
    p.coverImage = cover_;
    p.hdrToSdr = s.hdrToSdr;
    return p;
}

// Passes come out in list order, which SetEffectInstanceIndex controls. Disabled entries and
// instances that are not a CEffectInstance are left out, so the result can be shorter than the
// list or empty.
std::vector<EffectPass> CRenderItem::effectPasses() const
{
    std::vector<EffectPass> passes;
    for (const EffectEntry& e : activeEffects_) {
        CEffectInstance* instance = asEffectInstance(e.instance);
        if (!instance || !e.enable)
            continue;
        EffectPass pass;
        pass.name = toUtf8(instance->effectName());
        for (const auto& [name, param] : instance->params())
            pass.params.push_back(EffectPassParam{param.kind, toUtf8(name), param.value});
        pass.cover = instance->coverTexture();
        pass.out = instance->outEffectSlot();
        passes.push_back(std::move(pass));
    }
    return passes;
}

CRenderItem* asRenderItem(IUnknown* object) { return object ? dynamic_cast<CRenderItem*>(object) : nullptr; }

} // namespace pellumar
