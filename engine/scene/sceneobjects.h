// The small render objects: frames (outlines and filled boxes with labels),
// virtual sources (a part of a canvas cut into a texture of its own) and
// effect instances (one shader effect with its parameter values).
#pragma once

#include "engine/base/criticaldata.h"
#include "engine/include/pellumar.h"
#include "engine/render/effectchain.h"
#include "engine/render/videorender.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellumar {

struct FrameEntry {
    std::u16string text;
    std::int32_t visible = 1;
    std::uint32_t textColor = 0;
    std::uint32_t backColor = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0;
};

class CRenderFrame final : public IOstrevaneFrame, public CBaseObject {
public:
    CRenderFrame();
    ~CRenderFrame() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetName(const char16_t* name) override;
    HRESULT SetStyle(const FrameStyle* style) override;
    HRESULT AddEntry(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor, std::int32_t width,
                     std::int32_t height, std::int32_t visible, std::int32_t x, std::int32_t y) override;
    HRESULT SetEntryVisible(const char16_t* text, std::int32_t visible) override;
    HRESULT SetEntryColors(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor) override;
    HRESULT SetEntrySize(const char16_t* text, std::int32_t width, std::int32_t height) override;
    HRESULT SetEntryPosition(const char16_t* text, std::int32_t x, std::int32_t y) override;
    HRESULT RemoveEntry(const char16_t* text) override;
    HRESULT SetEntryText(const char16_t* text, const char16_t* newText) override;
    HRESULT SetDrawPass(std::int32_t pass) override;
    HRESULT SetLineWidth(std::int32_t width) override;
    HRESULT SetColor(std::uint32_t argb) override;

    // Render thread: whether the style or the entries changed since last asked.
    bool takeChanges();
    // Copies of the style and the entries (taken under the frame's lock).
    FrameStyle style() const;
    std::vector<FrameEntry> entries() const;
    std::u16string name() const;

private:
    // The first entry with the text, or null; caller holds mutex_.
    FrameEntry* find(const char16_t* text);
    template <class F> HRESULT withEntry(const char16_t* text, F change);
    // A change to draw: marked, and a resting engine wakes.
    void touched();

    mutable std::mutex mutex_;
    std::u16string name_;
    FrameStyle style_;
    std::vector<FrameEntry> entries_;
    std::atomic<bool> changed_{false};
};

struct VirtualSourceSettings {
    std::u16string name;
    IOstrevaneRenderObject* source = nullptr; // counted reference per copy
    PointRect quad{};
};

class CVirtualSource final : public IOstrevaneVirtualSource, public CCriticalData, public CBaseObject {
public:
    CVirtualSource();
    ~CVirtualSource() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetName(const char16_t* name) override;
    HRESULT SetSource(IOstrevaneRenderObject* source, PointRect quad) override;

    // Render thread.
    bool ApplyChanges() override;
    const VirtualSourceSettings& active() const { return active_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The texture the engine root renders the canvas part into.
    TargetHandle texture;

private:
    VirtualSourceSettings pending_;
    VirtualSourceSettings active_;
    int width_ = 0, height_ = 0;
};

struct EffectParam {
    std::u16string name;
    std::int32_t kind = 0;
    std::u16string value;
    bool operator==(const EffectParam&) const = default;
};

// The renderer's parameter kinds that name a texture (by the renderer's own
// handle) and a picture; the host never gives values of these kinds.
constexpr std::int32_t kTextureParam = 3;
constexpr std::int32_t kPictureParam = 4;

class CEffectInstance final : public IOstrevaneEffectInstance, public CCriticalData, public CBaseObject {
public:
    CEffectInstance(std::u16string effectName, std::shared_ptr<IVideoRender> render);
    ~CEffectInstance() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetParam(const char16_t* name, std::int32_t kind, const char16_t* value) override;
    HRESULT SetCoverImage(const ImageDescriptor* image) override;

    // Render thread. The changed flag is reset by the engine root every tick before ApplyChanges.
    bool ApplyChanges() override;
    void resetChanged() { changed_ = false; }
    bool changed() const { return changed_; }
    const std::u16string& effectName() const { return activeName_; }
    // Active parameters in ascending order of their names.
    const std::map<std::u16string, EffectParam>& params() const { return activeParams_; }
    VideoTexture* coverTexture() const { return cover_; }
    // The output effect the effect chain made for this instance, kept with it.
    const std::shared_ptr<OutEffectSlot>& outEffectSlot() const { return outEffect_; }

private:
    std::shared_ptr<IVideoRender> render_;
    std::u16string pendingName_, activeName_;
    std::map<std::u16string, EffectParam> pendingParams_, activeParams_;
    std::vector<std::uint8_t> coverPixels_;
    int coverWidth_ = 0, coverHeight_ = 0;
    bool newCover_ = false;
    VideoTexture* cover_ = nullptr;
    int coverTexWidth_ = 0, coverTexHeight_ = 0;
    bool changed_ = false;
    std::shared_ptr<OutEffectSlot> outEffect_ = std::make_shared<OutEffectSlot>();
};

// Copies a host picture; false (and nothing copied) when it names no pixels.
bool copyHostPicture(const ImageDescriptor* image, std::vector<std::uint8_t>* pixels, int* width, int* height);
// Makes or refreshes a picture texture of the given BGRA pixels; false on failure.
bool uploadPicture(IVideoRender& render, VideoTexture** texture, int* texWidth, int* texHeight,
                   const std::vector<std::uint8_t>& pixels, int width, int height);

CRenderFrame* asFrame(IUnknown* object);
CVirtualSource* asVirtualSource(IUnknown* object);
CEffectInstance* asEffectInstance(IUnknown* object);

} // namespace pellumar
