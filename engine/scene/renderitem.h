// Render item: places one render object (file, play list, canvas, virtual
// source, frame) as a quadrilateral on one render target, with its picture
// adjustments, cover image and ordered effect instances. Host threads write
// the pending copy; the render thread takes it over once per tick.
#pragma once

#include "engine/base/criticaldata.h"
#include "engine/include/pellumar.h"
#include "engine/render/effectchain.h"
#include "engine/render/videorender.h"

#include <memory>
#include <string>
#include <vector>

namespace pellumar {

struct RenderItemSettings {
    std::u16string name;
    std::int32_t enable = 1;
    std::int32_t fileAlpha = 1;
    std::int32_t ycStretch = 1;
    std::int32_t ratioMode = 0;
    std::int32_t ratioFit = 0;
    float ratio = 0;
    std::uint32_t barColor = 0xFF000000;
    std::int32_t matte = 0;
    std::uint32_t matteColor = 0xFF000000;
    float matteRange = 0;
    DisplayParams display;
    std::int32_t audioVolume = -1;
    PLAY_PROPERTY playProperty;
    IOstrevaneRenderObject* object = nullptr; // counted reference per copy
    PointRect source{};
    IOstrevaneRenderObject* target = nullptr; // counted reference per copy
    PointRect dest{};
    std::int32_t coverage = 0;
    std::int32_t coverReverse = 0;
    std::int32_t frame = 1;
    std::int32_t hdrToSdr = 0;
};

// Field-by-field comparison over the whole block.
bool sameSettings(const RenderItemSettings& a, const RenderItemSettings& b);

struct EffectEntry {
    std::int32_t enable = 1;
    IOstrevaneEffectInstance* instance = nullptr; // counted reference
};

// The file player's view of the items that show it (implemented by files and play lists).
class IItemShowListener {
public:
    virtual void itemShows(class CRenderItem* item, bool shows) = 0;

protected:
    ~IItemShowListener() = default;
};

class CRenderItem final : public IOstrevaneRenderItem, public CCriticalData, public CBaseObject {
public:
    explicit CRenderItem(std::shared_ptr<IVideoRender> render);
    ~CRenderItem() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT SetPlacement(IOstrevaneRenderObject* object, PointRect source, IOstrevaneRenderObject* target,
                         PointRect dest) override;
    HRESULT GetRect(IOstrevaneRenderObject** object, PointRect* source, IOstrevaneRenderObject** target,
                    PointRect* dest) override;
    HRESULT SetName(const char16_t* name) override;
    HRESULT SetFileAlpha(std::int32_t on) override;
    HRESULT SetEnable(std::int32_t on) override;
    HRESULT SetDisplayParams(const DisplayParams* params) override;
    HRESULT SetPlayProperty(const PLAY_PROPERTY* property) override;
    HRESULT SetVideoRatio(std::int32_t mode, std::int32_t fit) override;
    HRESULT SetVideoRatioInfo(float ratio, std::uint32_t barColor) override;
    HRESULT SetYCStretch(std::int32_t on) override;
    HRESULT SetCoverage(std::int32_t on) override;
    HRESULT SetCoverImage(const ImageDescriptor* image) override;
    HRESULT SetCoverReverse(std::int32_t on) override;
    HRESULT SetMatte(std::int32_t on) override;
    HRESULT SetMatteColor(std::uint32_t argb) override;
    HRESULT SetMatteRange(float range) override;
    HRESULT SetFrame(std::int32_t on) override;
    HRESULT AddEffectInstance(IOstrevaneEffectInstance* instance) override;
    HRESULT RemoveEffectInstance(IOstrevaneEffectInstance* instance) override;
    HRESULT SetEffectInstanceIndex(IOstrevaneEffectInstance* instance, std::int32_t index) override;
    HRESULT SetEffectInstanceEnable(IOstrevaneEffectInstance* instance, std::int32_t on) override;
    HRESULT SetHdrToSdr(std::int32_t on) override;

    // Render thread.
    bool ApplyChanges() override;
    const RenderItemSettings& active() const { return active_; }
    const std::vector<EffectEntry>& activeEffects() const { return activeEffects_; }
    VideoTexture* coverTexture() const { return cover_; }
    // The item's effect buffers; restart is raised whenever the effect list was replaced.
    EffectBuffers& effectBuffers() { return buffers_; }
    // Read and clear the effects-replaced mark.
    bool takeEffectsReplaced();
    // Device loss: the effect buffers are freed; they are made again on demand.
    void releaseDeviceResources();

    // The renderer's drawing record of the active settings.
    RenderItemParams drawParams() const;
    // The enabled effect instances in list order, as the effect pass chain takes them.
    std::vector<EffectPass> effectPasses() const;

private:
    std::shared_ptr<IVideoRender> render_;
    RenderItemSettings pending_;
    RenderItemSettings active_;
    std::vector<EffectEntry> pendingEffects_;
    std::vector<EffectEntry> activeEffects_;
    bool listChanged_ = false;
    bool effectsReplaced_ = false;
    std::vector<std::uint8_t> coverPixels_;
    int coverWidth_ = 0, coverHeight_ = 0;
    bool newCover_ = false;
    VideoTexture* cover_ = nullptr;
    int coverTexWidth_ = 0, coverTexHeight_ = 0;
    EffectBuffers buffers_;
};

CRenderItem* asRenderItem(IUnknown* object);

// The effect-state record of an item's active values.
RenderEffectState effectStateOf(const RenderItemSettings& settings);

} // namespace pellumar
