// The effect pass chain of one render item: the item's enabled effect
// instances are applied one after the other through two target textures, and
// the result is drawn with the item's parameters.
#pragma once

#include "engine/render/d3drender.h"

#include <memory>
#include <string>
#include <vector>

namespace pellumar {

// The item's effect buffers (kept by the render item between ticks).
struct EffectBuffers {
    TargetHandle buffers[2];
    int width = 0, height = 0;
    int index = 0;
    bool sourceInVideo = true;
    bool restart = false; // raised by the media player that feeds the item

    void release(IVideoRender& render);
};

struct EffectPassParam {
    int kind;
    std::string name;
    std::u16string value;
};

class IOutEffect;

// The output effect an effect instance keeps once the chain made it (none for shader effects).
struct OutEffectSlot {
    std::unique_ptr<IOutEffect> effect;
    bool resolved = false;
    OutEffectSlot();
    ~OutEffectSlot();
};

// One effect instance as the chain sees it.
struct EffectPass {
    std::string name;
    bool enabled = true;
    std::vector<EffectPassParam> params;
    VideoTexture* cover = nullptr; // cover mask picture, when the instance has one
    std::shared_ptr<OutEffectSlot> out = nullptr; // the instance's output effect slot
};

// Runs the chain for the item and draws it into the current target. clockMs is
// the system tick count handed to the effects as "clock". False when nothing was drawn.
bool runEffectChain(CD3DRenderEx& render, EffectBuffers& buffers, VideoTexture* video, RenderItemParams& item,
                    const std::vector<EffectPass>& passes, bool twoD, std::uint32_t clockMs);

} // namespace pellumar
