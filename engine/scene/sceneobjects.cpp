/*
 * Implements three small scene objects that hosts change while the render thread draws. The frame
 * guards one set of data with a mutex and marks each drawable change with an atomic flag. The
 * virtual source and the effect instance hold pending and active copies, and their ApplyChanges
 * moves one to the other. Two shared helpers copy a host picture into memory and later upload it
 * as a texture, which lets the host call return before any texture work is done.
 */
#include "engine/scene/sceneobjects.h"

#include "engine/base/renderwake.h"

#include "engine/base/log.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pellumar {

// ---------------------------------------------------------------- frame

CRenderFrame::CRenderFrame()
    : CBaseObject(u"RenderFrame")
{
}

CRenderFrame::~CRenderFrame()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// The name is not part of the drawing, so unlike the other setters this neither marks a change nor
// wakes the render loops.
HRESULT CRenderFrame::SetName(const char16_t* name)
{
    ApiTrace trace("CRenderFrame::SetName", this, "Name[%s]", toUtf8(name).c_str());
    std::lock_guard lock(mutex_);
    name_ = name ? name : u"";
    return S_OK;
}

// A null style leaves the old one in place but still marks a change and wakes the loops.
HRESULT CRenderFrame::SetStyle(const FrameStyle* style)
{
    if (style) {
        std::lock_guard lock(mutex_);
        style_ = *style;
    }
    touched();
    return S_OK;
}

// The pointer leads into entries_, so it is valid only until the vector grows or shrinks and only
// while the lock is held. Null text is looked up as an empty string.
FrameEntry* CRenderFrame::find(const char16_t* text)
{
    const std::u16string_view key(text ? text : u"");
    for (FrameEntry& e : entries_)
        if (e.text == key)
            return &e;
    return nullptr;
}

// Runs the change on the matching entry under the lock. An unknown text gives S_FALSE, with no
// mark and no wake.
template <class F> HRESULT CRenderFrame::withEntry(const char16_t* text, F change)
{
    std::lock_guard lock(mutex_);
    FrameEntry* e = find(text);
    if (!e)
        return S_FALSE;
    change(*e);
    touched();
    return S_OK;
}

HRESULT CRenderFrame::AddEntry(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor,
                               std::int32_t width, std::int32_t height, std::int32_t visible, std::int32_t x,
                               std::int32_t y)
{
    std::lock_guard lock(mutex_);
    // Texts act as keys, so an entry with the same text is replaced rather than doubled. The new
    // one goes to the end: adding A again to A, B gives B, A.
    if (FrameEntry* old = find(text))
        entries_.erase(entries_.begin() + (old - entries_.data()));
    entries_.push_back(FrameEntry{text ? text : u"", visible, textColor, backColor, width, height, x, y});
    touched();
    return S_OK;
}

HRESULT CRenderFrame::SetEntryVisible(const char16_t* text, std::int32_t visible)
{
    return withEntry(text, [&](FrameEntry& e) { e.visible = visible; });
}

HRESULT CRenderFrame::SetEntryColors(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor)
{
    return withEntry(text, [&](FrameEntry& e) {
        e.textColor = textColor;
        e.backColor = backColor;
    });
}

HRESULT CRenderFrame::SetEntrySize(const char16_t* text, std::int32_t width, std::int32_t height)
{
    return withEntry(text, [&](FrameEntry& e) {
        e.width = width;
        e.height = height;
    });
}

HRESULT CRenderFrame::SetEntryPosition(const char16_t* text, std::int32_t x, std::int32_t y)
{
    return withEntry(text, [&](FrameEntry& e) {
        e.x = x;
        e.y = y;
    });
}

HRESULT CRenderFrame::RemoveEntry(const char16_t* text)
{
    std::lock_guard lock(mutex_);
    FrameEntry* e = find(text);
    if (!e)
        return S_FALSE;
    entries_.erase(entries_.begin() + (e - entries_.data()));
    touched();
    return S_OK;
}

// The text is also the lookup key, so later calls must name this entry by newText.
HRESULT CRenderFrame::SetEntryText(const char16_t* text, const char16_t* newText)
{
    return withEntry(text, [&](FrameEntry& e) { e.text = newText ? newText : u""; });
}

HRESULT CRenderFrame::SetDrawPass(std::int32_t pass)
{
    std::lock_guard lock(mutex_);
    style_.drawPass = pass;
    touched();
    return S_OK;
}

HRESULT CRenderFrame::SetLineWidth(std::int32_t width)
{
    std::lock_guard lock(mutex_);
    style_.lineWidth = width;
    touched();
    return S_OK;
}

HRESULT CRenderFrame::SetColor(std::uint32_t argb)
{
    std::lock_guard lock(mutex_);
    style_.color = argb;
    touched();
    return S_OK;
}

void CRenderFrame::touched()
{
    // The flag is set before the wake, so a loop that wakes up finds the change already marked.
    changed_.store(true);
    wakeRenderLoops();
}

// Reading and clearing are one atomic step; a change that arrives just after it sets the flag
// again and is seen by the next call.
bool CRenderFrame::takeChanges() { return changed_.exchange(false); }

FrameStyle CRenderFrame::style() const
{
    std::lock_guard lock(mutex_);
    return style_;
}

std::vector<FrameEntry> CRenderFrame::entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

std::u16string CRenderFrame::name() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

// ---------------------------------------------------------------- virtual source

CVirtualSource::CVirtualSource()
    : CBaseObject(u"VirtualSource")
{
}

// Both copies may point to the same object, yet each owns its own reference, so each is released
// separately.
CVirtualSource::~CVirtualSource()
{
    for (IOstrevaneRenderObject* s : {pending_.source, active_.source})
        if (s)
            s->Release();
}

HRESULT CVirtualSource::SetName(const char16_t* name)
{
    ApiTrace trace("CVirtualSource::SetName", this, "Name[%s]", toUtf8(name).c_str());
    PendingWrite write(*this);
    pending_.name = name ? name : u"";
    return S_OK;
}

HRESULT CVirtualSource::SetSource(IOstrevaneRenderObject* source, PointRect quad)
{
    PendingWrite write(*this);
    // Setting the same source again keeps the reference already held and only updates the quad.
    if (source != pending_.source) {
        if (pending_.source)
            pending_.source->Release();
        pending_.source = source;
        if (source)
            source->AddRef();
    }
    pending_.quad = quad;
    return S_OK;
}

bool CVirtualSource::ApplyChanges()
{
    if (!TryLockRead())
        return false;
    // Copying the settings copies a bare pointer, so the active copy's reference is counted by
    // hand. Taking the new one before dropping the old keeps the object alive when both copies
    // name the same source.
    if (pending_.source)
        pending_.source->AddRef();
    if (active_.source)
        active_.source->Release();
    active_ = pending_;
    const PointRect& q = active_.quad;
    // The texture size is the length of the quad's top and left edges, so a rotated part keeps its
    // true size. A top edge from (0,0) to (300,400) gives a width of 500; fractions are cut off.
    width_ = static_cast<int>(std::hypot(q.topRight.x - q.topLeft.x, q.topRight.y - q.topLeft.y));
    height_ = static_cast<int>(std::hypot(q.bottomLeft.x - q.topLeft.x, q.bottomLeft.y - q.topLeft.y));
    UnlockRead();
    // True after every takeover, even if the values are the same as before.
    return true;
}

// ---------------------------------------------------------------- effect instance

bool copyHostPicture(const ImageDescriptor* image, std::vector<std::uint8_t>* pixels, int* width, int* height)
{
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return false;
    // Widened before multiplying, so large pictures do not overflow int. Four bytes per pixel with
    // no row padding: 1920 x 1080 takes 8294400 bytes.
    const std::size_t bytes = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4;
    pixels->assign(image->pixels, image->pixels + bytes);
    *width = image->width;
    *height = image->height;
    return true;
}

bool uploadPicture(IVideoRender& render, VideoTexture** texture, int* texWidth, int* texHeight,
                   const std::vector<std::uint8_t>& pixels, int width, int height)
{
    // A texture is reused while the size stays the same; another size means deleting it and
    // creating a new one below.
    if (*texture && (*texWidth != width || *texHeight != height)) {
        render.DeleteVideoTexture(*texture);
        *texture = nullptr;
    }
    if (!*texture && !render.CreateVideoTexture(texture, width, height)) {
        *texture = nullptr;
        return false;
    }
    *texWidth = width;
    *texHeight = height;
    // The const_cast only satisfies the wrapper's parameter type; the frame is built around the
    // caller's pixels, which must outlive the upload.
    AVFrame* frame = wrapImageFrame(const_cast<std::uint8_t*>(pixels.data()), width, height, AV_PIX_FMT_BGRA, 0);
    if (!frame)
        return false;
    const int result = render.PutFrameToVideoTexture(frame, *texture, true);
    // Freed before the result is checked, so a failed upload does not leak the frame.
    av_frame_free(&frame);
    return result == 0;
}

CEffectInstance::CEffectInstance(std::u16string effectName, std::shared_ptr<IVideoRender> render)
    : CBaseObject(u"CEffectInstance")
    , render_(std::move(render))
    , pendingName_(std::move(effectName))
    , activeName_(pendingName_) // fixed at creation: an instance without parameters is still that effect
{
}

// The cover texture belongs to this instance and goes back to the renderer that made it.
CEffectInstance::~CEffectInstance()
{
    if (cover_ && render_)
        render_->DeleteVideoTexture(cover_);
}

HRESULT CEffectInstance::SetParam(const char16_t* name, std::int32_t kind, const char16_t* value)
{
    const std::u16string key = name ? name : u"";
    // Pictures reach an effect only as the engine's own textures (the input,
    // and the cover given by SetCoverImage): a texture value from the host,
    // whatever its name, would be a number read as a handle or an address.
    if (key == u"coverImage" || kind == kTextureParam || kind == kPictureParam)
        return S_OK;
    PendingWrite write(*this);
    // Keyed by name, so setting a parameter again replaces both its kind and its value.
    pendingParams_[key] = EffectParam{key, kind, value ? value : u""};
    return S_OK;
}

HRESULT CEffectInstance::SetCoverImage(const ImageDescriptor* image)
{
    PendingWrite write(*this);
    // A picture without pixels or with a size of zero or less is ignored, and the previous cover
    // stays.
    if (copyHostPicture(image, &coverPixels_, &coverWidth_, &coverHeight_))
        newCover_ = true;
    return S_OK;
}

// Only ever raises changed_; resetChanged() lowers it. If the lock is not obtained, the flag is
// returned as it stands and the pending values wait for a later call.
bool CEffectInstance::ApplyChanges()
{
    if (!TryLockRead())
        return changed_;
    if (pendingName_ != activeName_ || pendingParams_ != activeParams_) {
        activeName_ = pendingName_;
        activeParams_ = pendingParams_;
        changed_ = true;
    }
    // Uploaded while the lock is held, because SetCoverImage rewrites coverPixels_ and its size.
    // Without a renderer the picture stays marked as new.
    if (newCover_ && render_) {
        uploadPicture(*render_, &cover_, &coverTexWidth_, &coverTexHeight_, coverPixels_, coverWidth_, coverHeight_);
        newCover_ = false;
        changed_ = true;
    }
    UnlockRead();
    return changed_;
}

CRenderFrame* asFrame(IUnknown* object) { return object ? dynamic_cast<CRenderFrame*>(object) : nullptr; }
CVirtualSource* asVirtualSource(IUnknown* object)
{
    return object ? dynamic_cast<CVirtualSource*>(object) : nullptr;
}
CEffectInstance* asEffectInstance(IUnknown* object)
{
    return object ? dynamic_cast<CEffectInstance*>(object) : nullptr;
}

} // namespace pellumar
