/*
 * Keeps a render target's settings in two copies, so host calls and the render thread do not work
 * on the same data. The setters change the pending copy under a write guard, and ApplyChanges
 * copies it to the active one, which the getter and the renderer read. The binding kind stays
 * outside both copies, in an atomic of its own.
 */
#include "engine/scene/rendertarget.h"

#include "engine/base/log.h"

namespace pellumar {

CRenderTarget::CRenderTarget()
    : CBaseObject(u"RenderTarget")
{
}

CRenderTarget::~CRenderTarget() = default;

HRESULT CRenderTarget::SetName(const char16_t* name)
{
    ApiTrace trace("CRenderTarget::SetName", this, "Name[%s]", toUtf8(name).c_str());
    PendingWrite write(*this);
    pending_.name = name ? name : u"";
    return S_OK;
}

HRESULT CRenderTarget::BindCanvas()
{
    ApiTrace trace("CRenderTarget::BindCanvas", this, "%s", "");
    // Stored directly in the atomic, so bindingKind() reports the canvas without waiting for
    // ApplyChanges.
    binding_.store(kTargetCanvas);
    return S_OK;
}

HRESULT CRenderTarget::BindWindow(HWND window)
{
    ApiTrace trace("CRenderTarget::BindWindow", this, "HWND[0x%x]", static_cast<unsigned>(window));
    binding_.store(kTargetWindow);
    PendingWrite write(*this);
    pending_.window = window;
    return S_OK;
}

HRESULT CRenderTarget::SetCanvasSize(std::int32_t width, std::int32_t height)
{
    PendingWrite write(*this);
    pending_.canvasWidth = width;
    pending_.canvasHeight = height;
    return S_OK;
}

// Answers from the active copy: a size just set shows up here only after the next ApplyChanges.
// Either pointer may be null.
HRESULT CRenderTarget::GetCanvasSize(std::int32_t* width, std::int32_t* height)
{
    if (width)
        *width = active_.canvasWidth;
    if (height)
        *height = active_.canvasHeight;
    return S_OK;
}

HRESULT CRenderTarget::SetBackColor(std::uint32_t argb)
{
    ApiTrace trace("CRenderTarget::SetBackColor", this, "Color[%x]", argb);
    PendingWrite write(*this);
    pending_.backColor = argb;
    return S_OK;
}

HRESULT CRenderTarget::SetPreventCrash(std::int32_t on)
{
    ApiTrace trace("CRenderTarget::SetPreventCrash", this, "%s", "");
    PendingWrite write(*this);
    pending_.preventCrash = on;
    return S_OK;
}

HRESULT CRenderTarget::SetCaptureToMobile(std::int32_t on)
{
    ApiTrace trace("CRenderTarget::SetCaptureToMobile", this, "%s", "");
    PendingWrite write(*this);
    pending_.captureToMobile = on;
    return S_OK;
}

HRESULT CRenderTarget::SetTestOutput(std::int32_t on)
{
    ApiTrace trace("CRenderTarget::SetTestOutput", this, "%s", "");
    PendingWrite write(*this);
    pending_.testOutput = on;
    return S_OK;
}

// False means either that nothing differed or that the lock was not obtained; in the second case
// the pending values stay put for a later call.
bool CRenderTarget::ApplyChanges()
{
    if (!TryLockRead())
        return false;
    const bool changed = !(pending_ == active_);
    if (changed)
        active_ = pending_;
    UnlockRead();
    return changed;
}

CRenderTarget* asRenderTarget(IUnknown* object)
{
    return object ? dynamic_cast<CRenderTarget*>(object) : nullptr;
}

} // namespace pellumar
