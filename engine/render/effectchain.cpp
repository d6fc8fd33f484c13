#include "engine/render/effectchain.h"

#include "engine/base/strings.h"
#include "engine/render/outeffects.h"

#include <algorithm>
#include <cmath>

namespace pellumar {

namespace {

std::u16string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    return toUtf16(text);
}

std::u16string number(std::uint64_t v) { return toUtf16(std::to_string(v)); }

// Brings both buffers to w x h (released and made again when the size changed).
void resizeBuffers(IVideoRender& render, EffectBuffers& b, int w, int h)
{
    if (b.width == w && b.height == h)
        return;
    b.release(render);
    b.width = w;
    b.height = h;
}

gpu::Texture* buffer(IVideoRender& render, EffectBuffers& b, int i)
{
    if (!b.buffers[i].texture && b.width > 0 && b.height > 0)
        render.CreateTargetTexture(b.width, b.height, &b.buffers[i], true);
    return b.buffers[i].texture;
}

} // namespace

OutEffectSlot::OutEffectSlot() = default;
OutEffectSlot::~OutEffectSlot() = default;

void EffectBuffers::release(IVideoRender& render)
{
    for (auto& h : buffers) {
        if (h.texture)
            render.ReleaseTargetTexture(h, true);
        h = TargetHandle{};
    }
}

namespace {

struct ChainPass {
    const EffectPass* pass;
    const char* name;
};

// Sets an instance's parameters on its effect. The effects see the picture's
// own size as g_Long x g_Wide, so that parameters in pixels keep their size on
// the picture whatever the size of the buffer they are drawn into.
void setPassParameters(CD3DRenderEx& render, const EffectPass& pass, int width, int height, std::uint32_t clockMs)
{
    const char* name = pass.name.c_str();
    render.SetEffectTechnique(name, "main");
    for (const EffectPassParam& p : pass.params)
        render.SetEffectParam(name, p.kind, p.name.c_str(), p.value.c_str());
    render.SetEffectParam(name, 0, "g_Long", number(static_cast<double>(width)).c_str());
    render.SetEffectParam(name, 0, "g_Wide", number(static_cast<double>(height)).c_str());
    render.SetEffectParam(name, 2, "clock", number(static_cast<std::uint64_t>(clockMs & 0x7FFFFFFF)).c_str());
    if (pass.cover)
        render.SetEffectParam(name, 4, "coverImage", number(render.videoTextureHandle(pass.cover)).c_str());
}

// Buffer size for a picture of w x h drawn at the item's destination: the
// destination's size in target pixels, never more than the picture's.
void bufferSize(const CD3DRenderEx& render, const RenderItemParams& item, bool twoD, int w, int h, int* bw, int* bh)
{
    if (render.convertAtUpload()) {
        *bw = w;
        *bh = h;
        return;
    }
    const PointRect& d = item.destQuad;
    const double scale = twoD ? 1.0 : render.canvasScale();
    const double dw = std::hypot(d.topRight.x - d.topLeft.x, d.topRight.y - d.topLeft.y) * scale;
    const double dh = std::hypot(d.bottomLeft.x - d.topLeft.x, d.bottomLeft.y - d.topLeft.y) * scale;
    *bw = std::clamp(static_cast<int>(std::ceil(dw)), 1, std::max(w, 1));
    *bh = std::clamp(static_cast<int>(std::ceil(dh)), 1, std::max(h, 1));
}

} // namespace

bool runEffectChain(CD3DRenderEx& render, EffectBuffers& b, VideoTexture* video, RenderItemParams& item,
                    const std::vector<EffectPass>& passes, bool twoD, std::uint32_t clockMs)
{
    if (!video || passes.empty())
        return false;
    const PointRect& sq = item.sourceQuad;
    const int sw = static_cast<int>(std::hypot(sq.topRight.x - sq.topLeft.x, sq.topRight.y - sq.topLeft.y));
    const int sh = static_cast<int>(std::hypot(sq.bottomLeft.x - sq.topLeft.x, sq.bottomLeft.y - sq.topLeft.y));
    // Effects read the whole picture: it is to come at its own size.
    render.notePictureUse(video, false, 0, 0, false);
    // A picture whose levels were expanded on decoding (until the pictures
    // come at their own size again) is not expanded twice.
    if (video->levelsExpanded)
        item.expandRange = 0;
    const int vw = video->sourceWidth, vh = video->sourceHeight;
    const bool wholePicture = sw == 0 || sh == 0 || (sw == vw && sh == vh);

    std::vector<const EffectPass*> enabled;
    for (const EffectPass& pass : passes)
        if (pass.enabled)
            enabled.push_back(&pass);
    // Output effects are made once per instance, on first use.
    bool anyOut = false;
    for (const EffectPass* pass : enabled) {
        OutEffectSlot* slot = pass->out.get();
        if (!slot)
            continue;
        if (!slot->resolved) {
            slot->resolved = true;
            slot->effect.reset(render.CreateOutEffect(pass->name.c_str()));
            if (slot->effect && !slot->effect->Init())
                slot->effect.reset();
        }
        anyOut |= slot->effect != nullptr;
    }
    PictureSource source;
    if (b.restart && wholePicture && !enabled.empty() && !anyOut && render.picturePlanes(video, &source)) {
        // Fused: the first pass reads the picture's planes, the last is drawn into
        // the target as part of the item's own drawing, and the passes between
        // go through buffers of the destination's size.
        b.restart = false;
        b.index = 0;
        int bw = 0, bh = 0;
        bufferSize(render, item, twoD, vw, vh, &bw, &bh);
        if (enabled.size() > 1)
            resizeBuffers(render, b, bw, bh);
        gpu::Surface* savedTarget = nullptr;
        if (enabled.size() > 1) {
            render.GetRenderTarget(&savedTarget);
            render.SaveViewport();
        }
        for (std::size_t i = 0; i + 1 < enabled.size(); ++i) {
            gpu::Texture* target = buffer(render, b, b.index);
            if (!target)
                break;
            render.SetRenderTarget(2, target, nullptr);
            setPassParameters(render, *enabled[i], vw, vh, clockMs);
            if (!render.drawEffectPass(enabled[i]->name.c_str(), source, b.width, b.height))
                render.Clear(0);
            source = render.textureSource(target);
            b.index = 1 - b.index;
        }
        if (enabled.size() > 1) {
            if (savedTarget)
                render.SetRenderTarget(7, savedTarget, nullptr);
            render.RestoreViewport();
        }
        setPassParameters(render, *enabled.back(), vw, vh, clockMs);
        const PictureSource last = render.effectSource(enabled.back()->name.c_str(), source);
        // Nothing is left in the buffers to go on from: the next run starts from the picture.
        b.sourceInVideo = true;
        RenderItemParams final = item;
        final.sourceQuad = PointRect{};
        return render.drawItemFrom(last, &final, twoD, vw, vh);
    }

    gpu::Surface* savedTarget = nullptr;
    render.GetRenderTarget(&savedTarget);
    render.SaveViewport();

    const bool restarted = b.restart;
    if (b.restart) {
        b.index = 0;
        b.sourceInVideo = true;
        b.restart = false;
    }
    const int lw = wholePicture ? vw : sw, lh = wholePicture ? vh : sh;
    int bw = 0, bh = 0;
    bufferSize(render, item, twoD, lw, lh, &bw, &bh);
    resizeBuffers(render, b, bw, bh);
    if (!wholePicture) {
        if (restarted) {
            // The item shows a part of the video: cut that part into a buffer first.
            if (gpu::Texture* t = buffer(render, b, b.index)) {
                render.SetRenderTarget(2, t, nullptr);
                render.Clear(0);
                RenderItemParams cut{};
                cut.alpha = 1;
                cut.fileAlpha = 0;
                cut.sourceQuad = item.sourceQuad;
                cut.destQuad = PointRect{{0, 0}, {double(bw), 0}, {0, double(bh)}, {double(bw), double(bh)}};
                render.DrawVideoTexture(video, &cut, true);
                b.sourceInVideo = false;
                b.index = 1 - b.index;
            }
        }
        item.sourceQuad = PointRect{};
    }

    const PointRect zero{};
    const PointRect dest{{0, 0}, {double(b.width), 0}, {0, double(b.height)}, {double(b.width), double(b.height)}};
    for (const EffectPass* pass : enabled) {
        gpu::Texture* target = buffer(render, b, b.index);
        if (!target)
            break;
        render.SetRenderTarget(2, target, nullptr);
        render.Clear(0);
        const char* name = pass->name.c_str();
        if (IOutEffect* out = pass->out ? pass->out->effect.get() : nullptr) {
            for (const EffectPassParam& p : pass->params)
                out->SetParam(p.kind, p.name.c_str(), p.value.c_str());
            gpu::Texture* from = b.sourceInVideo ? render.pictureTexture(video) : b.buffers[1 - b.index].texture;
            if (from)
                out->Render(from);
            b.sourceInVideo = false;
            b.index = 1 - b.index;
            continue;
        }
        setPassParameters(render, *pass, lw, lh, clockMs);
        if (b.sourceInVideo)
            render.SetEffectParam(name, 4, "g_Tex", number(render.videoTextureHandle(video)).c_str());
        else
            render.SetEffectParam(name, 3, "g_Tex",
                                  number(render.textureHandle(b.buffers[1 - b.index].texture)).c_str());
        render.DrawQuad(name, &zero, 0, 0, &dest, 0xFFFFFFFF, true);
        b.sourceInVideo = false;
        b.index = 1 - b.index;
    }

    if (savedTarget)
        render.SetRenderTarget(7, savedTarget, nullptr);
    render.RestoreViewport();

    if (b.sourceInVideo)
        return render.DrawVideoTexture(video, &item, twoD);
    RenderItemParams final = item;
    final.sourceQuad = PointRect{};
    return render.DrawItemTexture(b.buffers[1 - b.index].texture, &final, twoD, vw, vh);
}

} // namespace pellumar
