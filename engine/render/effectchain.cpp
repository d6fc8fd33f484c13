#include "engine/render/effectchain.h"

#include "engine/base/strings.h"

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

void EffectBuffers::release(IVideoRender& render)
{
    for (auto& h : buffers) {
        if (h.texture)
            render.ReleaseTargetTexture(h, true);
        h = TargetHandle{};
    }
}

bool runEffectChain(CD3DRenderEx& render, EffectBuffers& b, VideoTexture* video, RenderItemParams& item,
                    const std::vector<EffectPass>& passes, bool twoD, std::uint32_t clockMs)
{
    if (!video || passes.empty())
        return false;
    gpu::Surface* savedTarget = nullptr;
    render.GetRenderTarget(&savedTarget);
    render.SaveViewport();

    const PointRect& sq = item.sourceQuad;
    const int sw = static_cast<int>(std::hypot(sq.topRight.x - sq.topLeft.x, sq.topRight.y - sq.topLeft.y));
    const int sh = static_cast<int>(std::hypot(sq.bottomLeft.x - sq.topLeft.x, sq.bottomLeft.y - sq.topLeft.y));
    const int vw = video->width, vh = video->height;
    const bool restarted = b.restart;
    if (b.restart) {
        b.index = 0;
        b.sourceInVideo = true;
        b.restart = false;
    }
    if (sw != 0 && sh != 0 && (sw != vw || sh != vh)) {
        resizeBuffers(render, b, sw, sh);
        if (restarted) {
            // The item shows a part of the video: cut that part into a buffer first.
            if (gpu::Texture* t = buffer(render, b, b.index)) {
                render.SetRenderTarget(2, t, nullptr);
                render.Clear(0);
                RenderItemParams cut{};
                cut.alpha = 1;
                cut.fileAlpha = 0;
                cut.sourceQuad = item.sourceQuad;
                cut.destQuad = PointRect{{0, 0}, {double(sw), 0}, {0, double(sh)}, {double(sw), double(sh)}};
                render.DrawVideoTexture(video, &cut, true);
                b.sourceInVideo = false;
                b.index = 1 - b.index;
            }
        }
        item.sourceQuad = PointRect{};
    } else {
        resizeBuffers(render, b, vw, vh);
    }

    const PointRect zero{};
    const PointRect dest{{0, 0}, {double(b.width), 0}, {0, double(b.height)}, {double(b.width), double(b.height)}};
    for (const EffectPass& pass : passes) {
        if (!pass.enabled)
            continue;
        gpu::Texture* target = buffer(render, b, b.index);
        if (!target)
            break;
        render.SetRenderTarget(2, target, nullptr);
        render.Clear(0);
        const char* name = pass.name.c_str();
        // Output effects are not shaders; none is available here, so every pass is a shader pass.
        render.SetEffectTechnique(name, "main");
        for (const EffectPassParam& p : pass.params)
            render.SetEffectParam(name, p.kind, p.name.c_str(), p.value.c_str());
        render.SetEffectParam(name, 0, "g_Long", number(static_cast<double>(b.width)).c_str());
        render.SetEffectParam(name, 0, "g_Wide", number(static_cast<double>(b.height)).c_str());
        render.SetEffectParam(name, 2, "clock", number(static_cast<std::uint64_t>(clockMs & 0x7FFFFFFF)).c_str());
        if (pass.cover)
            render.SetEffectParam(name, 4, "coverImage", number(render.videoTextureHandle(pass.cover)).c_str());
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
