// Item drawing of the renderer: quads through the effects, render items with
// their parameters, shapes, labels, big text and the edit overlay.
#include "engine/render/d3drender.h"

#include "engine/media/frameformat.h"

#include "engine/render/planeformat.h"
#include "engine/render/renderhelpers.h"
#include "engine/render/textdraw.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>

namespace pellumar {

using namespace renderutil;

namespace {

// The quad's vertices: destination corners on pixel centres, texture
// coordinates from the source quad in texels (null or empty: the whole picture).
void quadVertices(const PointRect* source, int texWidth, int texHeight, const PointRect* dest, std::uint32_t argb,
                  gpu::Vertex v[4])
{
    // Corners run top-left, top-right, bottom-right, bottom-left, in the same order as the
    // vertices below, so each corner of the picture meets its own corner of the destination.
    float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A source quad counts as empty when its bottom-right corner is at the origin. The size checks
    // keep the division from zero: texel 960 of a width of 1920 becomes 0.5.
    if (source && (source->bottomRight.x != 0 || source->bottomRight.y != 0) && texWidth > 0 && texHeight > 0) {
        const PointD c[4] = {source->topLeft, source->topRight, source->bottomRight, source->bottomLeft};
        for (int i = 0; i < 4; ++i) {
            uv[i][0] = static_cast<float>(c[i].x / texWidth);
            uv[i][1] = static_cast<float>(c[i].y / texHeight);
        }
    }
    const PointD d[4] = {dest->topLeft, dest->topRight, dest->bottomRight, dest->bottomLeft};
    for (int i = 0; i < 4; ++i) {
        v[i].x = static_cast<float>(pixelRound(d[i].x) - 0.5);
        v[i].y = static_cast<float>(pixelRound(d[i].y) - 0.5);
        v[i].z = 0;
        v[i].w = 1;
        v[i].color = argb;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
}

// The part of D that an item's picture fills when it keeps the aspect ratio a:
// D narrowed along its too long side by o at each end (vertical: o runs down
// the quad, the bars lie above and below). False when D has that ratio.
bool aspectInset(const PointRect& D, float a, PointD* o, bool* vertical)
{
    // The sides are measured along the quad and not along the axes, so this works for a turned
    // quad as well.
    const float w = len(D.topLeft, D.topRight);
    const float h = len(D.topLeft, D.bottomLeft);
    // A ratio of zero means that none is set, and it would divide by zero below.
    if (a == 0)
        return false;
    if (w < a * h) {
        // The share of the height that each bar takes. For a quad of 400 x 400 and a ratio of 2
        // the picture is 200 high, so k = (400 - 200) / 2 / 400 = 0.25 and o is a quarter of the
        // left side.
        const double k = (h - w / a) / 2 / h;
        *o = mul(sub(D.bottomLeft, D.topLeft), k);
        *vertical = true;
        return true;
    }
    if (w > a * h) {
        // The same along the width: 800 x 400 with a ratio of 1 gives k = (800 - 400) / 2 / 800 =
        // 0.25.
        const double k = (w - a * h) / 2 / w;
        *o = mul(sub(D.topRight, D.topLeft), k);
        *vertical = false;
        return true;
    }
    // Here o and vertical are left unset, so callers may read them only after a true result.
    return false;
}

// Moves two opposite sides of the quad towards each other by o. The initialisers follow
// PointRect's order, top-left, top-right, bottom-left, bottom-right, which is not the order the
// vertices take.
PointRect insetQuad(const PointRect& D, PointD o, bool vertical)
{
    if (vertical)
        return PointRect{add(D.topLeft, o), add(D.topRight, o), sub(D.bottomLeft, o), sub(D.bottomRight, o)};
    return PointRect{add(D.topLeft, o), sub(D.topRight, o), add(D.bottomLeft, o), sub(D.bottomRight, o)};
}

// The colours of a source with levels 0..255 brought to 16..235.
PictureSource studioLevels(const PictureSource& inner)
{
    // The copy keeps the inner source's binding and opacity. Only the key, the function name and
    // the shader text change: the inner text stays in front because the new function calls into
    // it, and the new key tells the wrapped source from the plain one.
    PictureSource s = inner;
    s.key = "studio(" + inner.key + ")";
    s.function = "ost_studio";
    // Scales by 219 / 255 and adds 16 / 255, so 0 becomes 16 and 255 becomes 235. Alpha passes
    // through.
    s.glsl = inner.glsl + "vec4 ost_studio(vec2 t)\n{\n    vec4 c = " + inner.function
             + "(t);\n    return vec4(c.rgb * (219.0 / 255.0) + 16.0 / 255.0, c.a);\n}\n";
    return s;
}

} // namespace

// Draws a quad with the technique currently set on the named effect, so the caller sets the
// technique, the parameters and the blending first. It opens and closes the scene itself and runs
// all of the effect's passes; a pass that cannot begin is skipped and the result is still true.
bool CD3DRenderEx::DrawQuad(const char* effectName, const PointRect* source, int texWidth, int texHeight,
                            const PointRect* dest, std::uint32_t argb, bool twoD)
{
    if (!device_ || !effectName || !dest)
        return false;
    Effect* e = effect(effectName);
    if (!e)
        return false;
    gpu::Vertex v[4];
    quadVertices(source, texWidth, texHeight, dest, argb, v);
    if (!BeginScene(twoD))
        return false;
    for (int pass = 0; pass < e->passCount(); ++pass)
        if (e->beginPass(pass, nullptr))
            device_->drawQuad(v, 4);
    EndScene(twoD);
    return true;
}

// Draws pass 0 alone, into whatever target is set up, and does not open a scene itself. With a
// source the effect reads the picture through it; without one it uses the texture its caller set
// on it.
bool CD3DRenderEx::drawQuadWith(Effect* e, const PictureSource* source, bool storeOntoClear, bool blend,
                                const PointRect* sourceQuad, int texWidth, int texHeight, const PointRect* dest,
                                std::uint32_t argb)
{
    if (!device_ || !e || !dest)
        return false;
    gpu::Vertex v[4];
    quadVertices(sourceQuad, texWidth, texHeight, dest, argb, v);
    device_->collectGarbage();
    device_->setBlend(blend);
    const bool ready = source ? e->beginPass(0, *source, storeOntoClear) : e->beginPass(0, nullptr);
    if (ready)
        device_->drawQuad(v, 4);
    // Blending is switched off afterwards whatever it was before, so a caller that wants it on has
    // to set it again.
    device_->setBlend(false);
    return ready;
}

bool CD3DRenderEx::DrawEffectQuad(const char* effectName, const PointRect* source, int texWidth, int texHeight,
                                  const PointRect* dest, VideoTexture* texture, bool twoD)
{
    if (!device_ || !texture || (!texture->displayTexture && !texture->inPlanes))
        return false;
    // An effect may need any texel, so the use is noted as not plain. That makes takeDrawnSize ask
    // for the whole picture.
    notePictureUse(texture, false, 0, 0, false);
    return DrawQuad(effectName, source, texWidth, texHeight, dest, 0, twoD);
}

bool CD3DRenderEx::DrawItemTexture(gpu::Texture* texture, RenderItemParams* p, bool twoD, int sw, int sh)
{
    return drawItem(texture, nullptr, p, twoD, sw, sh);
}

bool CD3DRenderEx::drawItemFrom(const PictureSource& source, RenderItemParams* p, bool twoD, int sw, int sh)
{
    return drawItem(nullptr, &source, p, twoD, sw, sh);
}

// Common end of the texture and source draws, one of which is passed as null. It draws the bars,
// narrows the quad, sets the effect's parameters, chooses a technique and decides on blending. It
// writes into *p, and once p is given it returns true even when the effect is missing.
bool CD3DRenderEx::drawItem(gpu::Texture* texture, const PictureSource* source, RenderItemParams* p, bool twoD,
                            int sw, int sh)
{
    if (!p)
        return false;
    // A reference, so the narrowing below stays in the caller's parameters: after the call
    // destQuad is the picture's own area.
    PointRect& D = p->destQuad;
    // Measured before the quad is narrowed, so g_Long and g_Wide carry the sides of the whole
    // quad, bars included.
    const float w = len(D.topLeft, D.topRight);
    const float h = len(D.topLeft, D.bottomLeft);
    PointD o;
    bool vertical = false;
    if (p->keepAspect && aspectInset(D, p->aspect, &o, &vertical)) {
        // Kind 3 is a filled quad in DrawShape, which makes no use of the line width.
        ShapeStyle bar{p->barColor, 1, 3};
        const PointD one{1, 1};
        if (vertical && !p->noBars) {
            // Each bar reaches one pixel into the picture's area, so rounding the corners leaves
            // no gap between them. The picture is drawn after the bars and covers that pixel.
            PointRect top{D.topLeft, D.topRight, add(add(D.topLeft, o), one), add(add(D.topRight, o), one)};
            PointRect bottom{sub(sub(D.bottomLeft, o), one), sub(sub(D.bottomRight, o), one), D.bottomLeft,
                             D.bottomRight};
            DrawShape(&top, &bar, false);
            DrawShape(&bottom, &bar, false);
        } else if (!vertical && !p->noBars) {
            PointRect left{D.topLeft, add(add(D.topLeft, o), one), D.bottomLeft, add(add(D.bottomLeft, o), one)};
            PointRect right{sub(sub(D.topRight, o), one), D.topRight, sub(sub(D.bottomRight, o), one),
                            D.bottomRight};
            DrawShape(&left, &bar, false);
            DrawShape(&right, &bar, false);
        }
        // The picture takes the narrowed quad even when noBars leaves the strips beside it
        // undrawn.
        D = insetQuad(D, o, vertical);
    }
    float left = 0, right = 0, top = 0, bottom = 0;
    // Clips come in source pixels and the shader takes fractions: a clip of 96 at a width of 1920
    // becomes 0.05. Without a known size they stay 0, which also keeps the division from zero.
    if (sw >= 1) {
        left = p->clipLeft / sw;
        right = p->clipRight / sw;
    }
    if (sh >= 1) {
        top = p->clipTop / sh;
        bottom = p->clipBottom / sh;
    }
    // These fixed values replace the item's own settings, and they stay in *p after the call.
    if (p->hdrToSdr) {
        p->bright = 0.08f;
        p->contrast = 0.5f;
        p->saturation = 0.6f;
    }
    Effect* e = effect("main");
    if (e) {
        e->setFloat("g_LeftClip", left);
        e->setFloat("g_RightClip", right);
        e->setFloat("g_UpClip", top);
        e->setFloat("g_DownClip", bottom);
        e->setBool("g_bEnableFileAlpha", p->fileAlpha != 0);
        e->setBool("g_bEnable16_235To0_255", p->expandRange != 0);
        // Maps a setting of 0 to the shader's neutral 0.5 and -1..1 to 0..1: a contrast of 0.5 is
        // sent as 0.75.
        e->setFloat("g_Contrast", 0.5f + 0.5f * p->contrast);
        e->setFloat("g_Saturation", 0.5f + 0.5f * p->saturation);
        e->setFloat("g_Bright", 0.5f + 0.5f * p->bright);
        e->setFloat("g_Alpha", p->alpha);
        e->setFloat("g_Feather", p->feather);
        e->setFloat("g_CircleCorner", p->corner);
        e->setFloat("g_Long", w);
        e->setFloat("g_Wide", h);
        e->setBool("g_bEnableMatte", p->matteOn != 0);
        const std::uint32_t m = p->matteColor;
        // The colour is packed as ARGB and the shader takes red, green, blue, alpha: 0xFF00FF00
        // becomes 0, 1, 0, 1.
        const float matte[4] = {((m >> 16) & 0xFF) / 255.0f, ((m >> 8) & 0xFF) / 255.0f, (m & 0xFF) / 255.0f,
                                ((m >> 24) & 0xFF) / 255.0f};
        e->setVector("g_MatteColor", matte);
        e->setFloat("g_MatteRange", p->matteRange);
        e->setBool("g_bEnableCover", p->coverOn != 0);
        if (p->coverOn) {
            e->setBool("g_bCoverReverse", p->coverReverse != 0);
            e->setTexture("g_CoverTex", p->coverImage ? pictureTexture(p->coverImage) : nullptr);
        }
        e->setTexture("g_Tex", texture);
        std::string technique;
        // The order of the tests matters. Target-pixel draws ignore the item's settings
        // altogether; clips, matte, cover or round corners need the full technique; an untouched
        // picture gets the plain one; and changes of colour or alpha alone the low one. The rest,
        // such as expanded levels or a feathered edge, gets the middle one. With file alpha on and
        // only alpha at 0.5 the choice is EffectLow_3D_Tech, and a clip added to that makes it
        // EffectHigh_3D_Tech.
        if (twoD)
            technique = "TextureColor_2D_Tech";
        else if (left != 0 || right != 0 || top != 0 || bottom != 0 || p->matteOn || p->coverOn || p->corner != 0)
            technique = "EffectHigh_3D_Tech";
        else if (p->fileAlpha && !p->expandRange && p->bright == 0 && p->contrast == 0 && p->saturation == 0
                 && p->alpha == 1 && p->feather == 0)
            technique = "TextureColor_3D_Tech";
        else if (p->fileAlpha && !p->expandRange && p->feather == 0)
            technique = "EffectLow_3D_Tech";
        else
            technique = "EffectMiddle_3D_Tech";
        e->setTechnique(technique);
        lastTechnique_ = technique;
        // An opaque picture drawn opaque needs no blending: every pixel it covers is replaced.
        const bool sourceOpaque = source ? source->opaque : texture && texture->opaque();
        // Stays false for the full technique, whose clips, matte, cover and corners can leave
        // pixels see-through even in an opaque picture.
        bool opaque = false;
        if (technique == "TextureColor_2D_Tech" || technique == "TextureColor_3D_Tech")
            opaque = sourceOpaque;
        else if (technique == "EffectLow_3D_Tech")
            opaque = sourceOpaque && p->alpha == 1;
        else if (technique == "EffectMiddle_3D_Tech")
            opaque = (sourceOpaque || !p->fileAlpha) && p->alpha == 1 && p->feather == 0;
        drawQuadWith(e, source, false, !opaque, &p->sourceQuad, sw, sh, &p->destQuad, 0xFFFFFFFF);
    }
    return true;
}

// Shows a video picture by the cheapest way that gives the right pixels: planes converted straight
// into a target held in memory, rows copied there, rows scaled there, and only then a shader draw
// from the planes or from the converted texture. An attempt that returns false leaves the picture
// to the next one.
bool CD3DRenderEx::DrawVideoTexture(VideoTexture* texture, RenderItemParams* params, bool twoD)
{
    if (!device_ || !texture || !params)
        return false;
    // Drawn in target pixels, an item's picture is shown as it is: its levels are never expanded.
    const bool expand = !twoD && params->expandRange != 0;
    int plainWidth = 0, plainHeight = 0;
    bool onPixels = false;
    gpu::Rect placed;
    const bool plain = plainDrawSize(*params, twoD, texture->sourceWidth, texture->sourceHeight, &plainWidth,
                                     &plainHeight, &onPixels, &placed);
    // Noted before any way of drawing is tried, so that takeDrawnSize learns about this draw
    // whichever of them succeeds.
    notePictureUse(texture, plain, plainWidth, plainHeight, expand);
    // A picture scaled to the size it is drawn at, its corners on pixels:
    // every pixel takes the texel under its centre, which point sampling
    // reads as filtering would, with less work.
    const bool oneToOne = plain && onPixels && texture->opaquePixels && texture->uploadSurface
                          && texture->uploadSurface->width() == plainWidth
                          && texture->uploadSurface->height() == plainHeight;
    // Levels expanded on decoding are not expanded again; where the item
    // shows them unexpanded they are brought back to 16..235.
    const bool backToStudio = texture->levelsExpanded && !expand;
    // Copied as it is where the draw would show its texels as they are: the
    // simple technique (in target pixels, or with the file's alpha), no level
    // change, nothing drawn beside it (bars of a kept aspect ratio).
    PointD inset;
    bool vertical = false;
    // aspectInset is called only for its answer here. The quad itself is narrowed later, in
    // drawItem.
    const bool asItIs = (twoD || params->fileAlpha != 0)
                        && !(params->keepAspect && aspectInset(params->destQuad, params->aspect, &inset, &vertical));
    // The texels can be shown unchanged only when their levels already are what the item asks for.
    const bool simple = asItIs && expand == texture->levelsExpanded;
    // Planes handed on unconverted take the draw's levels as they are converted.
    if (asItIs && oneToOne && placed.width() > 0 && convertPlanes(texture, placed, expand)) {
        lastTechnique_ = "ConvertIntoMemoryFrame";
        // Counted beside drawsSeen: takeDrawnSize reports convertAtCopy only when the copies have
        // kept up with the draws.
        ++texture->copiesSeen;
        return true;
    }
    if (simple && oneToOne && placed.width() > 0 && copyPicture(texture, placed)) {
        lastTechnique_ = "CopyIntoMemoryFrame";
        ++texture->copiesSeen;
        return true;
    }
    // At another size it is filtered as the planes' linear sampling filters it.
    if (simple && plain && !oneToOne && scalePicture(texture, params->destQuad, twoD)) {
        // This way does not count as a copy, so a picture that was scaled even once is not
        // reported for conversion at the copy.
        lastTechnique_ = "ScaleIntoMemoryFrame";
        return true;
    }
    // Levels already expanded on decoding must not be expanded again in the shader, so the request
    // is cleared for the draw. It is put back below, as the parameters belong to the caller, and
    // nothing in between may return early.
    const std::int32_t askedExpansion = params->expandRange;
    if (texture->levelsExpanded)
        params->expandRange = 0;
    bool drawn = false;
    PictureSource planes;
    // The planes serve only while no converted texture is current. Otherwise, or when they cannot
    // be bound, pictureTexture supplies the picture.
    if (!texture->displayCurrent && picturePlanes(texture, &planes, oneToOne)) {
        if (backToStudio)
            planes = studioLevels(planes);
        drawn = drawItem(nullptr, &planes, params, twoD, texture->sourceWidth, texture->sourceHeight);
    } else if (gpu::Texture* picture = pictureTexture(texture)) {
        if (backToStudio) {
            const PictureSource source = studioLevels(textureSource(picture));
            drawn = drawItem(nullptr, &source, params, twoD, texture->sourceWidth, texture->sourceHeight);
        } else {
            drawn = DrawItemTexture(picture, params, twoD, texture->sourceWidth, texture->sourceHeight);
        }
    }
    params->expandRange = askedExpansion;
    return drawn;
}

// Returns the decoded frame when its rows are exactly what the upload surface shows and can be put
// into a target in memory, else null. The frame stays the texture's; the caller only reads it.
const AVFrame* CD3DRenderEx::heldPicture(VideoTexture* t) const
{
    // The picture in the upload surface came from the held frame's rows.
    const AVFrame* f = t->heldFrame;
    // All of this has to hold: plain pixel writes cannot blend, so the picture must be opaque, and
    // frame and surface must agree in format and size. The linesize test turns away bottom-up rows
    // and rows shorter than four bytes a pixel.
    if (!device_->targetInMemory() || convertAtUpload_ || !t->inPlanes || !t->opaquePixels || !t->uploadSurface
        || t->uploadSurface->format() != gpu::Format::A8R8G8B8 || !f || f->format != AV_PIX_FMT_BGRA || !f->data[0]
        || f->width != t->uploadSurface->width() || f->height != t->uploadSurface->height()
        || f->linesize[0] < 4 * f->width)
        return nullptr;
    return f;
}

// Nothing is scaled here, so the frame must have exactly the size of the box it goes to.
bool CD3DRenderEx::copyPicture(VideoTexture* t, const gpu::Rect& placed)
{
    const AVFrame* f = heldPicture(t);
    if (!f || f->width != placed.width() || f->height != placed.height())
        return false;
    return device_->copyIntoTarget(f->data[0], f->linesize[0], f->width, f->height, placed.left, placed.top);
}

// Converts the frame's YUV planes directly into the target's memory, with the levels the draw asks
// for. It takes 4:2:0 frames at their drawn size only and refuses full-range ones, which then go
// through the other ways of drawing.
bool CD3DRenderEx::convertPlanes(VideoTexture* t, const gpu::Rect& placed, bool expand)
{
    const AVFrame* f = t->heldFrame;
    if (!device_->targetInMemory() || convertAtUpload_ || !t->inPlanes || !t->opaquePixels || !t->uploadSurface
        || t->uploadSurface->format() != gpu::Format::YV12 || !f || f->format != AV_PIX_FMT_YUV420P
        || f->color_range == AVCOL_RANGE_JPEG || !f->data[0] || f->width != t->uploadSurface->width()
        || f->height != t->uploadSurface->height() || f->width != placed.width() || f->height != placed.height())
        return false;
    const gpu::Rect shown = device_->visibleInTarget(placed);
    if (shown.width() <= 0 || shown.height() <= 0)
        return true; // nothing of it shows (a wall's window showing another part of the canvas)
    // Made on first need and kept with the texture, so that later frames reuse it.
    if (!t->converter)
        t->converter = new DrawnConverter();
    DrawnConverter* converter = t->converter;
    // Wholly inside the target, the rows are converted in place without a buffer in between.
    if (shown == placed)
        return device_->writeIntoTarget(placed, [&](std::uint8_t* rows, std::ptrdiff_t pitch) {
            return converter->convert(f, expand, false, rows, pitch);
        });
    // Partly outside the target: converted apart, and the part that shows copied.
    const std::ptrdiff_t pitch = std::ptrdiff_t(f->width) * 4;
    // A member, so its memory is reused from draw to draw. A frame of 640 x 360 takes 2560 * 360 =
    // 921600 bytes.
    convertedRows_.resize(std::size_t(pitch) * f->height);
    return converter->convert(f, expand, false, convertedRows_.data(), pitch)
           && device_->copyIntoTarget(convertedRows_.data(), static_cast<int>(pitch), f->width, f->height, placed.left,
                                      placed.top);
}

namespace {

// Whether corners where a quad lands (top-left, top-right, bottom-right,
// bottom-left) make an upright box, mirrored or not, to within what a
// corner's computation in floats may differ from the rasterizer's.
bool uprightCorners(const PointD at[4])
{
    constexpr double kTolerance = 1e-3;
    auto near = [](double a, double b) { return std::abs(a - b) < kTolerance; };
    return near(at[0].y, at[1].y) && near(at[3].y, at[2].y) && near(at[0].x, at[3].x) && near(at[1].x, at[2].x);
}

} // namespace

// Scales the held frame into a target in memory. The corners may lie between pixels, but the box
// has to be upright, because it is handed on as two opposite corners.
bool CD3DRenderEx::scalePicture(VideoTexture* t, const PointRect& dest, bool twoD)
{
    // A picture already converted for drawing is drawn from that texture, not from the planes.
    const AVFrame* f = t->displayCurrent ? nullptr : heldPicture(t);
    PointD at[4];
    if (!f || !targetCorners(dest, twoD, at))
        return false;
    // Upright and not mirrored: the box's left and top sides are the picture's.
    if (!uprightCorners(at) || at[1].x <= at[0].x || at[3].y <= at[0].y)
        return false;
    // Corners 0 and 2, top-left and bottom-right, describe an upright box completely.
    return device_->scaleIntoTarget(f->data[0], f->linesize[0], f->width, f->height, at[0].x, at[0].y, at[2].x,
                                    at[2].y);
}

bool CD3DRenderEx::fillBox(const PointD at[4], std::uint32_t argb)
{
    // An upright box, mirrored or not, filled in memory.
    if (!device_->targetInMemory() || !uprightCorners(at))
        return false;
    // Taking the smaller and the larger value puts a mirrored box in order: left at 90 and right
    // at 10 are filled as 10 to 90.
    return device_->fillIntoTarget(std::min(at[0].x, at[1].x), std::min(at[0].y, at[3].y), std::max(at[0].x, at[1].x),
                                   std::max(at[0].y, at[3].y), argb);
}

bool CD3DRenderEx::targetCorners(const PointRect& q, bool twoD, PointD at[4]) const
{
    // The corners on pixel centres, as a quad's vertices are placed, then
    // through the camera (or as they are, in target pixels): where they land
    // in the target, top-left, top-right, bottom-right, bottom-left.
    const PointD corners[4] = {q.topLeft, q.topRight, q.bottomRight, q.bottomLeft};
    const gpu::Rect view = device_->viewport();
    for (int i = 0; i < 4; ++i) {
        const double x = pixelRound(corners[i].x), y = pixelRound(corners[i].y);
        if (twoD) {
            at[i] = PointD{x, y};
            continue;
        }
        // Vertices sit half a pixel before the rounded corner, as quadVertices places them, so the
        // result matches what a shader draw would cover.
        float clip[4];
        wvp_.transform(static_cast<float>(x - 0.5), static_cast<float>(y - 0.5), 0, clip);
        // A corner at or behind the camera has no place in the target, and dividing by its w would
        // be meaningless or mirrored. One such corner rules out the whole quad.
        if (clip[3] <= 0)
            return false;
        // Divides by w and maps -1..1 onto the viewport, with y turned over because it grows
        // upwards in clip space. In a viewport of 800 x 600 at the origin, (0.5, 0.5) lands at x =
        // 1.5 / 2 * 800 = 600 and y = 0.5 / 2 * 600 = 150.
        at[i] = PointD{view.left + (clip[0] / clip[3] + 1) / 2 * view.width(),
                       view.top + (1 - clip[1] / clip[3]) / 2 * view.height()};
    }
    return true;
}

// Works out whether a draw shows the whole picture unchanged in an upright box no larger than the
// picture, and at what pixel size. It only reads the parameters, and on false all the outputs are
// zero, false or empty.
bool CD3DRenderEx::plainDrawSize(const RenderItemParams& p, bool twoD, int sw, int sh, int* width, int* height,
                                 bool* onPixels, gpu::Rect* placed) const
{
    *width = *height = 0;
    if (onPixels)
        *onPixels = false;
    if (placed)
        *placed = gpu::Rect{};
    // The simple technique, expansion aside: nothing that needs the picture's
    // own pixels (drawn in target pixels, the picture is always shown so).
    if (!twoD && (p.clipLeft != 0 || p.clipRight != 0 || p.clipTop != 0 || p.clipBottom != 0 || p.matteOn || p.coverOn
        || p.corner != 0 || p.feather != 0 || p.alpha != 1 || p.bright != 0 || p.contrast != 0
        || p.saturation != 0 || p.hdrToSdr))
        return false;
    // The whole picture.
    const PointRect& S = p.sourceQuad;
    // The same test as in quadVertices: a bottom-right corner at the origin stands for the whole
    // picture.
    const bool emptySource = S.bottomRight.x == 0 && S.bottomRight.y == 0;
    const PointRect whole{{0, 0}, {double(sw), 0}, {0, double(sh)}, {double(sw), double(sh)}};
    auto same = [](PointD a, PointD b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; };
    // A source quad that cuts, turns or mirrors the picture has some corner elsewhere and ends
    // here.
    if (!emptySource
        && !(same(S.topLeft, whole.topLeft) && same(S.topRight, whole.topRight)
             && same(S.bottomLeft, whole.bottomLeft) && same(S.bottomRight, whole.bottomRight)))
        return false;
    // Where the corners land in the target, as the draw places them.
    PointRect D = p.destQuad;
    PointD o;
    bool vertical = false;
    // Narrows a copy of the quad just as drawItem will narrow the real one, so that the size is
    // the picture's and not that of the bars around it.
    if (p.keepAspect && aspectInset(D, p.aspect, &o, &vertical))
        D = insetQuad(D, o, vertical);
    PointD at[4];
    if (!targetCorners(D, twoD, at))
        return false;
    // An upright rectangle (mirrored or not) of a whole number of pixels each way.
    constexpr double kTolerance = 0.01;
    auto near = [](double a, double b) { return std::abs(a - b) < kTolerance; };
    // Top and bottom must be level and both sides plumb, which leaves out turned quads and those
    // seen in perspective.
    if (!near(at[0].y, at[1].y) || !near(at[3].y, at[2].y) || !near(at[0].x, at[3].x) || !near(at[1].x, at[2].x))
        return false;
    // Sides of a fraction of a pixel (a view zoomed in steps) count as the
    // whole pixels that hold them: a picture of that size, filtered down the
    // rest of the way, looks as the whole one filtered all the way.
    const double w = std::abs(at[1].x - at[0].x), h = std::abs(at[3].y - at[0].y);
    const bool wholeSides = near(w, std::round(w)) && near(h, std::round(h));
    // Within a hundredth of a pixel the side counts as whole: 640.004 becomes 640. A real fraction
    // goes up, so 640.3 becomes 641, and wholeSides is then false.
    const double W = near(w, std::round(w)) ? std::round(w) : std::ceil(w);
    const double H = near(h, std::round(h)) ? std::round(h) : std::ceil(h);
    // Leaves out empty boxes and sizes that no texture could hold.
    if (W < 1 || H < 1 || W > maxTextureWidth() || H > maxTextureHeight())
        return false;
    // Only pictures shown at their own size or smaller: one drawn larger
    // would be enlarged on the decoding thread and uploaded at the larger
    // size, where the shader enlarges the planes as they are.
    if (sw > 0 && sh > 0 && (W > sw || H > sh))
        return false;
    *width = static_cast<int>(W);
    *height = static_cast<int>(H);
    // With both sides whole, a top-left corner on a pixel puts the other three on pixels too.
    const bool cornersOnPixels = wholeSides && near(at[0].x, std::round(at[0].x)) && near(at[0].y, std::round(at[0].y));
    if (onPixels)
        *onPixels = cornersOnPixels;
    // A mirrored box can have its corners on pixels but gets no placed rectangle. The memory
    // copies need one, so such a picture is left to the other ways of drawing.
    if (placed && cornersOnPixels && at[1].x > at[0].x && at[3].y > at[0].y) {
        const int left = static_cast<int>(std::lround(at[0].x)), top = static_cast<int>(std::lround(at[0].y));
        *placed = gpu::Rect{left, top, left + static_cast<int>(W), top + static_cast<int>(H)};
    }
    return true;
}

void CD3DRenderEx::notePictureUse(VideoTexture* t, bool plain, int width, int height, bool expand)
{
    if (!t)
        return;
    // Drawn plainly at several sizes, the picture is asked for at the largest
    // of them (each way): the smaller draws scale it down as they would the
    // whole picture. Levels wanted both expanded and not need the whole one.
    if (!plain || (t->drawsSeen > 0 && t->plainExpand != expand))
        t->wholeNeeded = true;
    // The first draw of a round overwrites the size left from the round before, and later ones
    // only enlarge it, each side by itself: 640 x 360 and then 320 x 480 ask for 640 x 480.
    const bool first = t->drawsSeen == 0;
    t->plainWidth = first ? width : std::max(t->plainWidth, width);
    t->plainHeight = first ? height : std::max(t->plainHeight, height);
    t->plainExpand = expand;
    ++t->drawsSeen;
}

// Reports what the draws since the last call needed and starts a new round. Without any draw it
// returns false and leaves the outputs alone, so the caller can keep its earlier choice.
bool CD3DRenderEx::takeDrawnSize(VideoTexture* t, int* width, int* height, bool* expand, bool* convertAtCopy)
{
    if (!t || t->drawsSeen == 0)
        return false;
    // One draw that needed the whole picture outweighs the plain ones, and a size of 0 x 0 then
    // stands for the whole. Three draws with three copies set convertAtCopy; had one of the three
    // gone through the shader, it would stay false.
    const bool plain = !t->wholeNeeded;
    *width = plain ? t->plainWidth : 0;
    *height = plain ? t->plainHeight : 0;
    *expand = plain && t->plainExpand;
    *convertAtCopy = plain && t->copiesSeen >= t->drawsSeen;
    // All three are reset together: the counts are compared with each other, and wholeNeeded is
    // cleared nowhere else in these methods.
    t->drawsSeen = 0;
    t->copiesSeen = 0;
    t->wholeNeeded = false;
    return true;
}

// Fills in a source whose shader text samples the upload surface's planes directly.
// uploadHeldPlanes stands last in the condition, so the frame is uploaded only when everything
// else already fits.
bool CD3DRenderEx::picturePlanes(VideoTexture* t, PictureSource* out, bool pointSampling)
{
    if (!device_ || !t || !t->inPlanes || convertAtUpload_ || !t->uploadSurface
        || t->uploadSurface->kind() != gpu::Surface::Kind::Upload || !uploadHeldPlanes(t))
        return false;
    gpu::Format layout = t->uploadSurface->format();
    // A picture without alpha is read through the X layout, so that its fourth byte is not taken
    // for transparency.
    if (layout == gpu::Format::A8R8G8B8 && !t->alpha)
        layout = gpu::Format::X8R8G8B8;
    const gpu::PlaneFormat* f = gpu::planeFormat(layout);
    if (!f)
        return false;
    // The shader text depends on the layout alone, so the layout's number is enough to tell these
    // sources apart.
    out->key = "planes" + std::to_string(static_cast<int>(layout));
    out->function = "ost_planes";
    out->glsl = gpu::planeSampleGlsl(layout, out->function);
    // Pictures scaled on decoding have alpha 255 everywhere: drawn without blending.
    out->opaque = f->opaque || (layout == gpu::Format::A8R8G8B8 && t->opaquePixels);
    gpu::Surface* surface = t->uploadSurface;
    gpu::Device* device = device_.get();
    const bool linear = !pointSampling;
    // The closure holds bare pointers and takes no reference, so the source has to be drawn while
    // the surface and the device still exist.
    out->bind = [surface, device, linear](GLuint program, int unit) {
        return device->bindPlanes(surface, program, unit, linear);
    };
    return true;
}

PictureSource CD3DRenderEx::textureSource(gpu::Texture* texture)
{
    PictureSource s;
    s.key = "texture";
    s.function = "ost_texture";
    s.glsl = "uniform sampler2D u_src;\nvec4 ost_texture(vec2 t)\n{\n    return texture(u_src, t);\n}\n";
    s.opaque = texture && texture->opaque();
    // Takes one texture unit and returns the next free one, so that further textures can follow.
    // Without a usable texture, 0 is bound in place of whatever was on that unit before.
    s.bind = [texture](GLuint program, int unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, texture && texture->valid() ? texture->glTexture() : 0);
        glUniform1i(glGetUniformLocation(program, "u_src"), unit);
        return unit + 1;
    };
    return s;
}

// Turns an effect into a source that reads from the inner one, so passes can be chained in a
// single shader without a texture in between.
PictureSource CD3DRenderEx::effectSource(const char* effectName, const PictureSource& inner)
{
    // The effect is loaded first and looked up only when that worked.
    Effect* e = effectName && loadEffect(effectName) ? effect(effectName) : nullptr;
    if (e)
        return e->asSource(effectName, inner);
    // A pass that cannot be drawn leaves nothing, as its cleared buffer would.
    PictureSource nothing;
    nothing.key = "nothing";
    nothing.function = "ost_nothing";
    nothing.glsl = "vec4 ost_nothing(vec2 t)\n{\n    return vec4(0.0);\n}\n";
    return nothing;
}

bool CD3DRenderEx::drawEffectPass(const char* effectName, const PictureSource& source, int width, int height)
{
    Effect* e = effectName && loadEffect(effectName) ? effect(effectName) : nullptr;
    if (!e)
        return false;
    // Covers the target from the origin to the given size. The empty source quad and the zero
    // texture size both mean the whole picture.
    const PointRect dest{{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
    const PointRect whole{};
    // The pass stores its result onto a cleared target without blending, so nothing of an earlier
    // picture shows through.
    return drawQuadWith(e, &source, true, false, &whole, 0, 0, &dest, 0xFFFFFFFF);
}

// Only these two images may be drawn as items; the marks of the edit overlay go through
// drawImage2D instead.
bool CD3DRenderEx::DrawBuiltinImage(int id, RenderItemParams* params, bool twoD)
{
    if (id != 213 && id != 218)
        return false;
    gpu::Texture* t = builtinImage(id);
    if (!t)
        return false;
    // With no source size, drawItem ignores the clips and the source quad, so the whole image is
    // shown.
    return DrawItemTexture(t, params, twoD, 0, 0);
}

// The pointer is borrowed from the image table: no reference is added, so the caller must not
// release it.
gpu::Texture* CD3DRenderEx::builtinImage(int id) const
{
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : it->second;
}

bool CD3DRenderEx::DrawTexture2D(gpu::Texture* texture, RenderItemParams* p)
{
    if (!p)
        return false;
    Effect* e = effect("main");
    if (!e)
        return true;
    e->setTexture("g_Tex", texture);
    // 0.5 is what drawItem sends for a setting of 0, so the colours stay as they are whatever the
    // item's own settings say.
    e->setFloat("g_Contrast", 0.5f);
    e->setFloat("g_Saturation", 0.5f);
    e->setFloat("g_Bright", 0.5f);
    e->setBool("g_bEnableFileAlpha", p->fileAlpha != 0);
    e->setBool("g_bEnable16_235To0_255", false);
    e->setFloat("g_Feather", 0);
    e->setFloat("g_Alpha", p->alpha);
    e->setTechnique(p->fileAlpha ? "EffectLow_2D_Tech" : "EffectMiddle_2D_Tech");
    lastTechnique_ = e->technique();
    // DrawQuad leaves blending alone, so it is switched on here for the picture's alpha and off
    // again after the draw.
    if (device_)
        device_->setBlend(true);
    DrawQuad("main", &p->sourceQuad, p->sourceWidth, p->sourceHeight, &p->destQuad, 0xFFFFFFFF, true);
    if (device_)
        device_->setBlend(false);
    return true;
}

// Turns each piece of the line into a box of two triangles, gathers them all and draws them in one
// go. Points are in target pixels. An opaque solid line of upright pieces may be filled in memory
// instead.
void CD3DRenderEx::drawLines(const PointD* points, int count, float width, std::uint32_t argb, bool pattern)
{
    std::vector<gpu::Vertex> v;
    const float hw = std::max(width, 1.0f) / 2;
    auto segment = [&](float x0, float y0, float x1, float y1) {
        const float dx = x1 - x0, dy = y1 - y0;
        const float l = std::hypot(dx, dy);
        // A piece without length has no direction, and dividing by l would fail.
        if (l <= 0)
            return;
        // The box reaches half a width beyond both ends, which closes the corners of an outline.
        // From (0, 0) to (10, 0) at width 2, hw is 1 and the box runs from -1 to 11 in x and from
        // -1 to 1 in y.
        const float ux = dx / l * hw, uy = dy / l * hw; // along, half width
        const float nx = -uy, ny = ux;                  // across
        const gpu::Vertex a{x0 - ux + nx, y0 - uy + ny, 0, 1, argb, 0, 0};
        const gpu::Vertex b{x1 + ux + nx, y1 + uy + ny, 0, 1, argb, 0, 0};
        const gpu::Vertex c{x1 + ux - nx, y1 + uy - ny, 0, 1, argb, 0, 0};
        const gpu::Vertex d{x0 - ux - nx, y0 - uy - ny, 0, 1, argb, 0, 0};
        // fillSegments depends on this order: it reads the corners a, b, c, d from vertices 0, 1,
        // 2 and 5.
        v.insert(v.end(), {a, b, c, a, c, d});
    };
    for (int i = 0; i + 1 < count; ++i) {
        const float x0 = static_cast<float>(points[i].x), y0 = static_cast<float>(points[i].y);
        const float x1 = static_cast<float>(points[i + 1].x), y1 = static_cast<float>(points[i + 1].y);
        if (!pattern) {
            segment(x0, y0, x1, y1);
            continue;
        }
        // Pattern line: one-pixel dots two pixels apart.
        const float l = std::hypot(x1 - x0, y1 - y0);
        for (float s = 0; s <= l; s += 2) {
            const float t0 = s / std::max(l, 1.0f), t1 = std::min(s + 0.01f, l) / std::max(l, 1.0f);
            segment(x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1);
        }
    }
    if (v.empty())
        return;
    if (device_->targetInMemory() && !pattern && fillSegments(v))
        return;
    // Reached when the line could not be filled in memory. The points already are target pixels,
    // hence the identity matrix.
    device_->useFixedFunction(nullptr, false, Mat4::identity());
    device_->drawQuad(v.data(), static_cast<int>(v.size()), GL_TRIANGLES);
}

// Fills the line's boxes in a target held in memory, or returns false to have GL draw them. The
// list must not be empty, since its first vertex gives the colour; drawLines checks that
// beforehand.
bool CD3DRenderEx::fillSegments(const std::vector<gpu::Vertex>& v)
{
    // Six vertices a segment (two triangles of one colour) in target pixels
    // less half a pixel. Only an opaque line of upright segments is filled here.
    if (v.size() % 6 != 0 || (v.front().color >> 24) != 0xFF)
        return false;
    // All pieces are checked and gathered before the first is filled, so a slanted piece late in
    // the line does not leave half of it drawn.
    std::vector<PointD> boxes;
    for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
        // The corners a, b, c, d of the segment are vertices 0, 1, 2 and 5.
        const gpu::Vertex* s = &v[i];
        if (s[0].color != s[1].color || s[0].color != s[2].color || s[0].color != s[5].color)
            return false;
        // Exact comparison is enough, because upright pieces get equal coordinates from the same
        // sums. The first case has side a-b running along x, the second along y.
        if (!(s[0].y == s[1].y && s[2].y == s[5].y && s[0].x == s[5].x && s[1].x == s[2].x)
            && !(s[0].x == s[1].x && s[2].x == s[5].x && s[0].y == s[5].y && s[1].y == s[2].y))
            return false;
        // Pretransformed vertices land half a pixel further on.
        const PointD at[4] = {{s[0].x + 0.5, s[0].y + 0.5}, {s[1].x + 0.5, s[1].y + 0.5},
                              {s[2].x + 0.5, s[2].y + 0.5}, {s[5].x + 0.5, s[5].y + 0.5}};
        boxes.insert(boxes.end(), at, at + 4);
    }
    // A box that cannot be filled here leaves the whole line to GL, which
    // draws the boxes filled so far again in the same opaque colour.
    for (std::size_t i = 0; i < boxes.size(); i += 4) {
        // The corners come in the order the piece was drawn in, and a piece running left or up has
        // them reversed, so the box is taken from their extremes.
        const double x0 = std::min({boxes[i].x, boxes[i + 1].x, boxes[i + 2].x, boxes[i + 3].x});
        const double x1 = std::max({boxes[i].x, boxes[i + 1].x, boxes[i + 2].x, boxes[i + 3].x});
        const double y0 = std::min({boxes[i].y, boxes[i + 1].y, boxes[i + 2].y, boxes[i + 3].y});
        const double y1 = std::max({boxes[i].y, boxes[i + 1].y, boxes[i + 2].y, boxes[i + 3].y});
        if (!device_->fillIntoTarget(x0, y0, x1, y1, v.front().color))
            return false;
    }
    return true;
}

// Kinds 3 and 4 are filled quads, 1 is a solid outline and 2 a dotted one; another kind draws
// nothing and returns true. The outline may alter the corners of the quad passed in.
bool CD3DRenderEx::DrawShape(PointRect* q, const ShapeStyle* style, bool twoD)
{
    if (!device_ || !q || !style)
        return false;
    if (style->kind == 3 || style->kind == 4) {
        PointD at[4];
        // Tried first because filling in memory spares the shader. It fails for a turned quad,
        // which then goes through the effect below.
        if (device_->targetInMemory() && targetCorners(*q, twoD, at) && fillBox(at, style->color))
            return true;
        if (Effect* e = effect("main"))
            e->setTechnique(twoD ? "VertexColor_2D_Tech" : "VertexColor_3D_Tech");
        const PointRect zero{};
        DrawQuad("main", &zero, 0, 0, q, style->color, twoD);
        return true;
    }
    if (style->kind != 1 && style->kind != 2)
        return true;
    PointD& TL = q->topLeft;
    PointD& TR = q->topRight;
    PointD& BL = q->bottomLeft;
    PointD& BR = q->bottomRight;
    // Draws the right and bottom lines on the last pixels inside the box: for a quad from (0, 0)
    // to (100, 50) they lie at 99 and 49. The corners are references, so the change is made in the
    // caller's quad.
    if (TL.y == TR.y && TR.x == BR.x && BR.y == BL.y && BL.x == TL.x && TR.x != TL.x && BL.y != TL.y) {
        TR.x -= 1;
        BR.x -= 1;
        BR.y -= 1;
        BL.y -= 1;
    } else if (BL.y == TL.y && TL.x == TR.x && TR.y == BR.y && BR.x == BL.x && BL.y != BR.y && BL.x != TL.x) {
        // The same for a quad lying on its side, where top-right is above top-left and the side
        // from top-left to bottom-left is the lower one. Quads at other angles keep their corners.
        BR.x -= 1;
        BL.x -= 1;
        TL.y -= 1;
        BL.y -= 1;
    }
    auto r = [](PointD p) { return PointD{std::round(p.x), std::round(p.y)}; };
    // The first corner comes again at the end to close the outline, so five points make four
    // lines.
    const PointD points[5] = {r(TL), r(TR), r(BR), r(BL), r(TL)};
    BeginScene(false);
    drawLines(points, 5, static_cast<float>(style->lineWidth), style->color, style->kind == 2);
    EndScene(false);
    return true;
}

bool CD3DRenderEx::drawPicture(gpu::Texture* texture, const gpu::Rect& rect, bool blend)
{
    // Vertices go half a pixel before the edges, as in quadVertices, so the picture covers exactly
    // the pixels of the rectangle.
    const float x0 = rect.left - 0.5f, y0 = rect.top - 0.5f, x1 = rect.right - 0.5f, y1 = rect.bottom - 0.5f;
    const gpu::Vertex v[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, 0, 0},
                              {x1, y0, 0, 1, 0xFFFFFFFF, 1, 0},
                              {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1},
                              {x0, y1, 0, 1, 0xFFFFFFFF, 0, 1}};
    // The blending state is put back as it was, because labels and big text draw with this in the
    // middle of a scene.
    const bool was = device_->blend();
    device_->setBlend(blend);
    device_->useFixedFunction(texture, false, Mat4::identity());
    device_->drawQuad(v, 4);
    device_->setBlend(was);
    return true;
}

// Draws the label into its own texture, which DrawLabel later places on the picture. The texture
// has to be redrawn through here whenever the text, colours or size change.
bool CD3DRenderEx::RenderLabel(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor, int width,
                               int height)
{
    if (!device_ || !labelTexture_)
        return false;
    if (!SetRenderTarget(2, labelTexture_, nullptr))
        return false;
    BeginScene(false);
    // Everything is cleared to transparent first, so nothing of a larger earlier label remains
    // around a smaller one.
    device_->clear(0);
    // The background is kept within 300 x 180, the size at which DrawLabel shows the texture.
    device_->clearRect(gpu::Rect{0, 0, std::min(width, 300), std::min(height, 180)}, backColor);
    if (labelFont_ && text && *text) {
        int tw = 0, th = 0;
        auto pixels = labelFont_->render(text, textColor, &tw, &th);
        auto* t = new gpu::Texture(device_.get(), tw, th, 4, 8, false);
        t->uploadBgra(pixels.data(), tw * 4);
        // Centres the text: at a width of 200 a text 120 wide starts at 40. A text wider than the
        // label gets a negative start and runs out equally on both sides.
        const int x = (width - tw) / 2, y = (height - th) / 2;
        drawPicture(t, gpu::Rect{x, y, x + tw, y + th}, true);
        // The texture serves this one draw. Its destructor hands the GL name to the device for
        // later deletion.
        t->Release();
    }
    EndScene(false);
    return true;
}

// Places the label within the quad by its own size, lw by lh, and draws the whole label texture
// from that point on. Placement follows the quad's sides, so a turned item gets a turned label.
bool CD3DRenderEx::DrawLabel(const PointRect* q, int horizontal, int vertical, int lw, int lh, bool twoD)
{
    if (!device_ || !q || !labelTexture_)
        return false;
    const double w = len(q->topLeft, q->topRight), h = len(q->topLeft, q->bottomLeft);
    // Both lengths are divided by below.
    if (w <= 0 || h <= 0)
        return false;
    // The start as a share of the side. For a side of 400 and a label 100 wide, 2 gives 300 / 400
    // = 0.75 (right) and 3 gives 300 / 800 = 0.375 (centred); other values keep it at the left.
    // Vertically 3 is the middle and 5 the bottom.
    const double m = horizontal == 2 ? (w - lw) / w : horizontal == 3 ? (w - lw) / (2 * w) : 0;
    const double n = vertical == 3 ? (h - lh) / (2 * h) : vertical == 5 ? (h - lh) / h : 0;
    const PointD across = sub(q->topRight, q->topLeft), down = sub(q->bottomLeft, q->topLeft);
    const PointD P = add(add(q->topLeft, mul(across, m)), mul(down, n));
    // Steps of 300 and 180 pixels along the sides, so the texture appears at its own size however
    // large the quad is.
    const PointD ax = mul(across, 300 / w), dy = mul(down, 180 / h);
    auto r = [](PointD p) { return PointD{std::floor(p.x + 0.5), std::floor(p.y + 0.5)}; };
    const PointRect quad{r(P), r(add(P, ax)), r(add(P, dy)), r(add(add(P, ax), dy))};
    Effect* e = effect("main");
    if (!e)
        return false;
    e->setTexture("g_Tex", labelTexture_);
    e->setTechnique(twoD ? "TextureColor_2D_Tech" : "TextureColor_3D_Tech");
    // The part of the texture outside the label is transparent, and without blending it would wipe
    // out the picture there.
    device_->setBlend(true);
    const PointRect whole{};
    DrawQuad("main", &whole, 0, 0, &quad, 0xFFFFFFFF, twoD);
    device_->setBlend(false);
    return true;
}

// Draws the text in the middle of the rectangle. Without a font, text or rectangle the scene is
// opened and closed with nothing drawn, and the result is still true.
bool CD3DRenderEx::DrawBigText(const char16_t* text, std::uint32_t argb, const gpu::Rect* rect)
{
    if (!BeginScene(false))
        return false;
    if (bigFont_ && text && *text && rect) {
        int tw = 0, th = 0;
        auto pixels = bigFont_->render(text, argb, &tw, &th);
        auto* t = new gpu::Texture(device_.get(), tw, th, 4, 8, false);
        t->uploadBgra(pixels.data(), tw * 4);
        // A rectangle starting at 100 and 600 wide puts a text 200 wide at 100 + 400 / 2 = 300.
        const int x = rect->left + (rect->width() - tw) / 2, y = rect->top + (rect->height() - th) / 2;
        drawPicture(t, gpu::Rect{x, y, x + tw, y + th}, true);
        t->Release();
    }
    EndScene(false);
    return true;
}

// Draws a whole image onto four corners in target pixels, given clockwise from the top-left. A
// missing image draws nothing and returns false.
bool CD3DRenderEx::drawImage2D(gpu::Texture* image, const PointD corners[4])
{
    Effect* e = effect("main");
    if (!image || !e)
        return false;
    gpu::Vertex v[4];
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corners are rounded down and then moved half a pixel back: 10.7 gives 9.5.
    for (int i = 0; i < 4; ++i)
        v[i] = gpu::Vertex{static_cast<float>(std::floor(corners[i].x) - 0.5),
                           static_cast<float>(std::floor(corners[i].y) - 0.5), 0, 1, 0xFF000000, uv[i][0], uv[i][1]};
    e->setTexture("g_Tex", image);
    e->setTechnique("TextureColor_2D_Tech");
    BeginScene(true);
    if (e->beginPass(0, nullptr))
        device_->drawQuad(v, 4);
    EndScene(true);
    return true;
}

// Draws the marks of an item being edited, chosen by the bits in flags and placed along the item's
// quad. It returns true whether or not anything was drawn.
bool CD3DRenderEx::DrawEditOverlay(const PointRect* q, float angle, int flags)
{
    if (!device_ || !q)
        return true;
    // Draws a built-in image as a square around a centre, turned about it when an angle is given.
    // An image that is not loaded is simply left out.
    auto square = [&](int id, PointD centre, double size, double degrees) {
        const double hs = size / 2;
        PointD c[4] = {{centre.x - hs, centre.y - hs}, {centre.x + hs, centre.y - hs},
                       {centre.x + hs, centre.y + hs}, {centre.x - hs, centre.y + hs}};
        if (degrees != 0)
            for (auto& p : c)
                p = rotatePointAbout(p, centre, degrees);
        drawImage2D(builtinImage(id), c);
    };
    auto floorP = [](PointD p) { return PointD{std::floor(p.x), std::floor(p.y)}; };
    if (flags & 0x1)
        for (PointD p : {q->topLeft, q->bottomLeft, q->topRight, q->bottomRight})
            square(214, floorP(p), 11, 0);
    if (flags & 0x2) {
        // The middle of a diagonal is the quad's centre, also when the quad is turned.
        const PointD C{(q->topLeft.x + q->bottomRight.x) / 2, (q->topLeft.y + q->bottomRight.y) / 2};
        const double a = angle * 3.1415926 / 180;
        const double dx = 0, dy = -50;
        // Turns the offset (0, -50) by the item's angle: at 0 degrees the handle is 50 pixels
        // above the centre, at 90 degrees 50 pixels to its right.
        const PointD R{C.x + dx * std::cos(a) - dy * std::sin(a), C.y + dx * std::sin(a) + dy * std::cos(a)};
        const ShapeStyle white{0xFFFFFFFF, 1, 1};
        // A quad folded flat onto the two points, so the outline runs to and fro along one line
        // between them.
        PointRect ln{C, R, R, C};
        DrawShape(&ln, &white, true);
        square(216, floorP(C), 17, 0);
        square(215, floorP(R), 17, 0);
    }
    // A side shorter than a pixel becomes 0 here, and the anchor below then leaves that direction
    // out instead of dividing by zero.
    const double top = std::trunc(len(q->topLeft, q->topRight));
    const double right = std::trunc(len(q->topRight, q->bottomRight));
    // Goes a pixels back from the top-right corner along the top side and b pixels down the right
    // side, following the item's turn. For an upright quad 400 wide with that corner at (500,
    // 100), anchor(45, 17) is (455, 117).
    auto anchor = [&](double a, double b) {
        PointD p = q->topRight;
        if (top > 0)
            p = sub(p, mul(sub(q->topRight, q->topLeft), a / top));
        if (right > 0)
            p = add(p, mul(sub(q->bottomRight, q->topRight), b / right));
        return p;
    };
    // Both marks share one place, so 0x4 wins when both bits are set.
    if (flags & 0x4)
        square(219, anchor(45, 17), 22, angle);
    else if (flags & 0x8)
        square(220, anchor(45, 17), 22, angle);
    // The row of marks steps by 28 pixels from the corner, at 17, 45 and 73, which leaves 6 pixels
    // between marks 22 wide.
    if (flags & 0x10)
        square(225, anchor(73, 17), 22, angle);
    // These marks share the place nearest the corner and only the first whose bit is set is drawn,
    // so the order is their priority: with 0x20 and 0x40 both set, image 222 appears.
    const std::pair<int, int> marks[] = {{0x40, 222}, {0x80, 223}, {0x100, 224}, {0x200, 226}, {0x400, 227}, {0x20, 221}};
    for (auto [flag, id] : marks)
        if (flags & flag) {
            square(id, anchor(17, 17), 22, angle);
            break;
        }
    return true;
}

} // namespace pellumar
