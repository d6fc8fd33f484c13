// Render target: a canvas (an off-screen region other items can show) or a
// host window the engine presents into. Host threads write the settings; the
// render thread takes them over and keeps its device handles here.
#pragma once

#include "engine/base/criticaldata.h"
#include "engine/include/pellumar.h"
#include "engine/render/videorender.h"

#include <string>

namespace pellumar {

struct RenderTargetSettings {
    std::u16string name;
    HWND window = 0;
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    std::uint32_t backColor = 0xFF000000;
    std::int32_t testOutput = 0;
    std::int32_t preventCrash = 0;
    std::int32_t captureToMobile = 0;

    bool operator==(const RenderTargetSettings&) const = default;
};

enum TargetBinding : std::int32_t { kTargetUnbound = 0, kTargetCanvas = 2, kTargetWindow = 3 };

class CRenderTarget final : public IOstrevaneRenderTarget, public CCriticalData, public CBaseObject {
public:
    CRenderTarget();
    ~CRenderTarget() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetName(const char16_t* name) override;
    HRESULT BindCanvas() override;
    HRESULT BindWindow(HWND window) override;
    HRESULT SetCanvasSize(std::int32_t width, std::int32_t height) override;
    HRESULT GetCanvasSize(std::int32_t* width, std::int32_t* height) override;
    HRESULT SetBackColor(std::uint32_t argb) override;
    HRESULT SetPreventCrash(std::int32_t on) override;
    HRESULT SetCaptureToMobile(std::int32_t on) override;
    HRESULT SetTestOutput(std::int32_t on) override;

    // Render thread.
    bool ApplyChanges() override;
    std::int32_t bindingKind() const { return binding_.load(); }
    const RenderTargetSettings& active() const { return active_; }

    // Device handles, made and freed by the engine root on the render thread:
    // a canvas's handle, or a window's swap chain and intermediate texture.
    TargetHandle canvasHandle;
    gpu::SwapChain* swapChain = nullptr;
    TargetHandle windowTexture;
    int textureWidth = 0, textureHeight = 0;

private:
    RenderTargetSettings pending_;
    RenderTargetSettings active_;
    std::atomic<std::int32_t> binding_{kTargetUnbound};
};

// The render target behind a render object, or null.
CRenderTarget* asRenderTarget(IUnknown* object);

} // namespace pellumar
