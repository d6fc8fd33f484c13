#include "engine/render/d3drender.h"

#include "engine/base/strings.h"
#include "engine/base/log.h"
#include "engine/render/builtinimages.h"
#include "engine/render/imagefile.h"
#include "engine/render/textdraw.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pellumar {

namespace {

std::atomic<int> g_maxTextureWidth{8192};
std::atomic<int> g_maxTextureHeight{8192};
std::atomic<std::uint32_t> g_targetNumber{0};
std::atomic<int> g_testCounter{0};
std::atomic<int> g_dumpCounter{0};

// Never destroyed: devices on engine threads may still read them while the process exits.
std::mutex& g_adapterMutex = *new std::mutex;
bool g_adapterProbed = false;
bool g_adapterOk = false;
gpu::AdapterDescription& g_adapter = *new gpu::AdapterDescription;

void rememberAdapter(const gpu::AdapterDescription& a)
{
    std::lock_guard lock(g_adapterMutex);
    g_adapter = a;
    g_adapterProbed = true;
    g_adapterOk = true;
}

bool probeAdapter()
{
    std::lock_guard lock(g_adapterMutex);
    if (g_adapterProbed)
        return g_adapterOk;
    g_adapterProbed = true;
    EGLDisplay d = eglGetCurrentDisplay();
    EGLContext c = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    {
        std::string error;
        auto device = gpu::Device::create(false, &error);
        if (device) {
            g_adapter = device->adapter();
            g_adapterOk = true;
        }
    }
    if (c != EGL_NO_CONTEXT)
        eglMakeCurrent(d, draw, read, c);
    return g_adapterOk;
}

std::string narrow(const char16_t* text) { return text ? toUtf8(text) : std::string(); }

// Leading decimal number of a text, as the C runtime's wide conversions read it.
double textToDouble(const char16_t* text) { return std::strtod(narrow(text).c_str(), nullptr); }
long long textToInt64(const char16_t* text) { return std::strtoll(narrow(text).c_str(), nullptr, 10); }

float len(PointD a, PointD b) { return static_cast<float>(std::hypot(b.x - a.x, b.y - a.y)); }

PointD add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD mul(PointD a, double k) { return {a.x * k, a.y * k}; }

const char* const kFailed = "CD3DRenderEx::PutFrameToVideoTexture failed ";

// YUV layouts convert with the matrix the frame names; untagged frames are taken as BT.601.
gpu::ColourMatrix colourMatrixOf(const AVFrame* f)
{
    return f->colorspace == AVCOL_SPC_BT709 ? gpu::ColourMatrix::Bt709 : gpu::ColourMatrix::Bt601;
}

} // namespace

int renderAdapterCount() { return probeAdapter() ? 1 : 0; }

bool renderAdapterInfo(int index, AdapterInfo* info)
{
    if (!info || index < 0 || index >= renderAdapterCount())
        return false;
    gpu::AdapterDescription a;
    {
        std::lock_guard lock(g_adapterMutex);
        a = g_adapter;
    }
    info->description = allocStringUtf8(a.description);
    info->deviceId = allocStringUtf8(a.deviceId);
    info->displayWidth = a.displayWidth;
    info->displayHeight = a.displayHeight;
    info->maxTextureWidth = a.maxTextureWidth;
    info->maxTextureHeight = a.maxTextureHeight;
    info->refreshRate = a.refreshRate;
    return true;
}

int maxTextureWidth() { return g_maxTextureWidth; }
int maxTextureHeight() { return g_maxTextureHeight; }

CD3DRenderEx::CD3DRenderEx() = default;

CD3DRenderEx::~CD3DRenderEx() { Uninit(); }

bool CD3DRenderEx::Init(HWND window, int adapter)
{
    if (device_)
        return true;
    const bool x11 = window != 0 && std::getenv("DISPLAY") != nullptr;
    std::string error;
    device_ = gpu::Device::create(x11, &error);
    if (!device_)
        return false;
    rememberAdapter(device_->adapter());
    g_maxTextureWidth = device_->adapter().maxTextureWidth;
    g_maxTextureHeight = device_->adapter().maxTextureHeight;
    window_ = window;
    adapter_ = adapter;
    if (!createDeviceObjects()) {
        releaseDeviceObjects();
        device_.reset();
        return false;
    }
    CreateTestPixels();
    setDefaultState();
    return true;
}

bool CD3DRenderEx::createDeviceObjects()
{
    if (!labelFont_)
        labelFont_ = TextFont::create("Arial", 16);
    if (!bigFont_)
        bigFont_ = TextFont::create("Arial", 180);
    if (!labelFont_ || !bigFont_)
        return false;
    labelTexture_ = new gpu::Texture(device_.get(), 300, 180, gpu::Format::A8R8G8B8, true);
    if (!labelTexture_->valid())
        return false;
    // The pictures are drawn once per process; each device gets its own textures.
    static const std::vector<BuiltinPicture> pictures = [] {
        auto placardFont = TextFont::create("Arial", 96);
        return makeBuiltinPictures(placardFont.get());
    }();
    for (const auto& picture : pictures) {
        auto* t = new gpu::Texture(device_.get(), picture.width, picture.height, gpu::Format::A8R8G8B8, false);
        if (!t->valid()) {
            t->Release();
            return false;
        }
        t->uploadBgra(picture.bgra.data(), picture.width * 4);
        images_[picture.id] = t;
    }
    if (!loadEffect("main"))
        writeLog("CD3DRenderEx: the master effect \"main\" could not be loaded");
    return true;
}

void CD3DRenderEx::releaseDeviceObjects()
{
    effects_.clear();
    if (labelTexture_) {
        labelTexture_->Release();
        labelTexture_ = nullptr;
    }
    for (auto& [id, t] : images_)
        t->Release();
    images_.clear();
    if (testTarget_) {
        testTarget_->Release();
        testTarget_ = nullptr;
    }
}

void CD3DRenderEx::setDefaultState()
{
    device_->setBlend(false);
    device_->setBlendReplace(false);
    device_->setDepthTest(false);
}

bool CD3DRenderEx::Uninit()
{
    if (!device_)
        return true;
    device_->makeCurrent();
    {
        std::lock_guard lock(videoMutex_);
        for (VideoTexture* t : videoTextures_) {
            for (gpu::Resource* r : {static_cast<gpu::Resource*>(t->uploadSurface),
                                     static_cast<gpu::Resource*>(t->systemSurface),
                                     static_cast<gpu::Resource*>(t->systemTexture),
                                     static_cast<gpu::Resource*>(t->displayTexture)})
                if (r)
                    r->Release();
            av_frame_free(&t->heldFrame);
            delete t;
        }
        videoTextures_.clear();
    }
    {
        std::lock_guard lock(handleMutex_);
        textureHandles_.clear();
        textureHandleOf_.clear();
        videoHandles_.clear();
    }
    device_->setRenderTarget(nullptr);
    releaseDeviceObjects();
    labelFont_.reset();
    bigFont_.reset();
    device_.reset();
    testPixelsCreated_ = false;
    return true;
}

bool CD3DRenderEx::SetOutputManager(IOutputManager* manager)
{
    output_ = manager;
    return true;
}

// ---------------------------------------------------------------- swap chains and targets

bool CD3DRenderEx::CreateSwapChain(HWND window, gpu::SwapChain** out, int width, int height)
{
    if (!device_ || !out)
        return false;
    auto* chain = new gpu::SwapChain(device_.get(), window, width, height, antiAlias_);
    if (!chain->valid()) {
        chain->Release();
        writeLog("CD3DRenderEx::CreateSwapChain failed,width[%d],height[%d]", width, height);
        return false;
    }
    *out = chain;
    return true;
}

bool CD3DRenderEx::ResizeSwapChain(gpu::SwapChain** chain, int width, int height)
{
    if (!device_ || !chain || !*chain)
        return false;
    gpu::SwapChain* old = *chain;
    if (width == 0 && height == 0) {
        const gpu::WindowState s = device_->windowState(old->window());
        width = s.width;
        height = s.height;
    }
    if (width == old->width() && height == old->height())
        return true;
    const HWND window = old->window();
    old->Release();
    *chain = nullptr;
    return CreateSwapChain(window, chain, width, height);
}

bool CD3DRenderEx::ReleaseSwapChain(gpu::SwapChain* chain)
{
    if (!chain)
        return false;
    chain->Release();
    return true;
}

bool CD3DRenderEx::CreateTargetTexture(int width, int height, TargetHandle* out, bool real)
{
    if (!out || width < 1 || height < 1)
        return false;
    if (!real) {
        out->texture = nullptr;
        out->number = ++g_targetNumber;
        return true;
    }
    if (!device_)
        return false;
    if (width > maxTextureWidth() || height > maxTextureHeight()) {
        writeLog("CD3DRenderEx::CreateTargetTexture %dx%d exceeds the largest texture %dx%d", width, height,
                 maxTextureWidth(), maxTextureHeight());
        return false;
    }
    auto* t = new gpu::Texture(device_.get(), width, height, gpu::Format::A8R8G8B8, true);
    if (!t->valid() || !t->framebuffer()) {
        t->Release();
        return false;
    }
    out->texture = t;
    out->number = 0;
    textureHandle(t);
    return true;
}

bool CD3DRenderEx::ReleaseTargetTexture(TargetHandle handle, bool real)
{
    if (!handle)
        return false;
    if (real && handle.texture) {
        forgetTextureHandle(handle.texture);
        handle.texture->Release();
    }
    return true;
}

bool CD3DRenderEx::GetTextureSize(gpu::Texture* texture, int* width, int* height)
{
    if (!texture || !width || !height)
        return false;
    *width = texture->width();
    *height = texture->height();
    return true;
}

bool CD3DRenderEx::PresentSwapChain(gpu::SwapChain* chain)
{
    if (!device_ || !chain)
        return false;
    const gpu::WindowState s = device_->windowState(chain->window());
    if (!s.visible || s.outsideAncestor || s.minimised)
        return true;
    return device_->present(chain);
}

bool CD3DRenderEx::BeginScene(bool blend)
{
    if (!device_)
        return false;
    device_->collectGarbage();
    if (blend)
        device_->setBlend(true);
    return true;
}

bool CD3DRenderEx::EndScene(bool blend)
{
    if (!device_)
        return false;
    if (blend)
        device_->setBlend(false);
    return true;
}

bool CD3DRenderEx::SetRenderTarget(int kind, void* object, const ViewSetup* view)
{
    if (!device_ || !object)
        return false;
    bool ok = false;
    switch (kind) {
    case 2: {
        auto* surface = new gpu::Surface(device_.get(), static_cast<gpu::Texture*>(object));
        ok = device_->setRenderTarget(surface);
        surface->Release();
        break;
    }
    case 3: {
        auto* surface = new gpu::Surface(device_.get(), static_cast<gpu::SwapChain*>(object));
        ok = device_->setRenderTarget(surface);
        surface->Release();
        break;
    }
    case 7: {
        auto* surface = static_cast<gpu::Surface*>(object);
        ok = device_->setRenderTarget(surface);
        surface->Release();
        break;
    }
    default:
        return false;
    }
    if (!ok || !view)
        return ok;

    const PointD tl = view->region.topLeft, tr = view->region.topRight, bl = view->region.bottomLeft,
                 br = view->region.bottomRight;
    const double width = std::hypot(tr.x - tl.x, tr.y - tl.y);
    const double height = std::hypot(bl.x - tl.x, bl.y - tl.y);
    const double dx = br.x - bl.x, dy = br.y - bl.y;
    constexpr double pi = 3.14159265358979323846;
    double a;
    if (dx > 0 && dy == 0)
        a = 0;
    else if (dx == 0 && dy > 0)
        a = pi / 2;
    else if (dx < 0 && dy == 0)
        a = pi;
    else if (dx == 0 && dy < 0)
        a = 3 * pi / 2;
    else {
        a = std::atan(dy / dx);
        if (dx < 0)
            a += pi;
        else if (dy < 0)
            a += 2 * pi;
    }
    const float ex = static_cast<float>(std::floor((tl.x + br.x) / 2));
    const float ey = static_cast<float>(std::floor((tl.y + br.y) / 2));
    const float ez = static_cast<float>(std::floor(height / 2));
    const Mat4 viewM = Mat4::lookAtLH({ex, ey, ez}, {ex, ey, 0},
                                      {static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a)), 0});
    const Mat4 proj = Mat4::perspectiveFovLH(static_cast<float>(pi / 2), static_cast<float>(width / height), 1.0f,
                                             static_cast<float>(std::max(width, height)));
    wvp_ = viewM * proj;
    if (Effect* e = effect("main"))
        e->setMatrix("g_WVP", wvp_);

    auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    const int x = round(view->viewport.topLeft.x), y = round(view->viewport.topLeft.y);
    device_->setViewport(gpu::Rect{x, y, round(view->viewport.topRight.x), round(view->viewport.bottomLeft.y)});
    return true;
}

bool CD3DRenderEx::GetRenderTarget(gpu::Surface** out)
{
    if (!device_ || !out || !device_->renderTarget())
        return false;
    *out = device_->renderTarget();
    (*out)->AddRef();
    return true;
}

bool CD3DRenderEx::Clear(std::uint32_t argb)
{
    if (!device_ || !device_->renderTarget())
        return false;
    device_->clear(argb);
    return true;
}

bool CD3DRenderEx::ReleaseObject(gpu::Resource* object)
{
    if (!object)
        return false;
    object->Release();
    return true;
}

// ---------------------------------------------------------------- handles

std::uint64_t CD3DRenderEx::textureHandle(gpu::Texture* texture)
{
    if (!texture)
        return 0;
    std::lock_guard lock(handleMutex_);
    auto it = textureHandleOf_.find(texture);
    if (it != textureHandleOf_.end())
        return it->second;
    const std::uint64_t h = nextHandle_++;
    textureHandles_[h] = texture;
    textureHandleOf_[texture] = h;
    return h;
}

void CD3DRenderEx::forgetTextureHandle(gpu::Texture* texture)
{
    std::lock_guard lock(handleMutex_);
    auto it = textureHandleOf_.find(texture);
    if (it == textureHandleOf_.end())
        return;
    textureHandles_.erase(it->second);
    textureHandleOf_.erase(it);
}

// ---------------------------------------------------------------- effects

Effect* CD3DRenderEx::effect(const std::string& name)
{
    auto it = effects_.find(name);
    return it == effects_.end() ? nullptr : it->second.get();
}

bool CD3DRenderEx::loadEffect(const std::string& name)
{
    if (effects_.count(name))
        return true;
    if (!device_)
        return false;
    const char* text = embeddedEffectText(name);
    if (!text)
        return false;
    std::string messages;
    auto e = Effect::compile(device_.get(), text, &messages);
    if (!e) {
        // Reported in the log; a render thread never waits on a message box.
        writeLog("CD3DRenderEx::LoadEffect %s failed: %s", name.c_str(), messages.c_str());
        return false;
    }
    if (name == "main")
        e->setMatrix("g_WVP", wvp_);
    effects_[name] = std::move(e);
    return true;
}

bool CD3DRenderEx::SetEffectParam(const char* effectName, int kind, const char* name, const char16_t* value)
{
    if (!effectName || !name || !loadEffect(effectName))
        return false;
    Effect* e = effect(effectName);
    Effect::Type type;
    if (!e->parameterType(name, &type))
        return false;
    switch (kind) {
    case 0:
        return e->setFloat(name, static_cast<float>(textToDouble(value)));
    case 1: {
        const std::u16string v = value ? value : u"";
        return e->setBool(name, v == u"TRUE" || v == u"true");
    }
    case 2:
        return e->setInt(name, static_cast<int>(textToInt64(value)));
    case 3:
    case 4: {
        if (type != Effect::Type::Texture)
            return false;
        const long long h = textToInt64(value);
        if (h == 0)
            return true; // no picture: nothing is set
        gpu::Texture* texture = nullptr;
        {
            std::lock_guard lock(handleMutex_);
            if (kind == 3) {
                auto it = textureHandles_.find(static_cast<std::uint64_t>(h));
                if (it == textureHandles_.end()) {
                    writeLog("CD3DRenderEx::SetEffectParam %s.%s: unknown texture handle %lld", effectName, name, h);
                    return false;
                }
                texture = it->second;
            } else {
                auto it = videoHandles_.find(static_cast<std::uint64_t>(h));
                if (it == videoHandles_.end()) {
                    writeLog("CD3DRenderEx::SetEffectParam %s.%s: unknown picture handle %lld", effectName, name, h);
                    return false;
                }
                texture = it->second->displayTexture;
            }
        }
        return e->setTexture(name, texture);
    }
    default:
        return false;
    }
}

bool CD3DRenderEx::SetEffectTechnique(const char* effectName, const char* technique)
{
    if (!effectName || !technique || !loadEffect(effectName))
        return false;
    return effect(effectName)->setTechnique(technique);
}

IOutEffect* CD3DRenderEx::CreateOutEffect(const char*) { return nullptr; }

// ---------------------------------------------------------------- drawing

bool CD3DRenderEx::DrawQuad(const char* effectName, const PointRect* source, int texWidth, int texHeight,
                            const PointRect* dest, std::uint32_t argb, bool twoD)
{
    if (!device_ || !effectName || !dest)
        return false;
    Effect* e = effect(effectName);
    if (!e)
        return false;
    float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (source && (source->bottomRight.x != 0 || source->bottomRight.y != 0) && texWidth > 0 && texHeight > 0) {
        const PointD c[4] = {source->topLeft, source->topRight, source->bottomRight, source->bottomLeft};
        for (int i = 0; i < 4; ++i) {
            uv[i][0] = static_cast<float>(c[i].x / texWidth);
            uv[i][1] = static_cast<float>(c[i].y / texHeight);
        }
    }
    const PointD d[4] = {dest->topLeft, dest->topRight, dest->bottomRight, dest->bottomLeft};
    gpu::Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = static_cast<float>(std::floor(d[i].x + 0.5) - 0.5);
        v[i].y = static_cast<float>(std::floor(d[i].y + 0.5) - 0.5);
        v[i].z = 0;
        v[i].w = 1;
        v[i].color = argb;
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
    if (!BeginScene(twoD))
        return false;
    for (int pass = 0; pass < e->passCount(); ++pass)
        if (e->beginPass(pass, nullptr))
            device_->drawQuad(v, 4);
    EndScene(twoD);
    return true;
}

bool CD3DRenderEx::DrawEffectQuad(const char* effectName, const PointRect* source, int texWidth, int texHeight,
                                  const PointRect* dest, VideoTexture* texture, bool twoD)
{
    if (!device_ || !texture || !texture->displayTexture)
        return false;
    return DrawQuad(effectName, source, texWidth, texHeight, dest, 0, twoD);
}

bool CD3DRenderEx::DrawItemTexture(gpu::Texture* texture, RenderItemParams* p, bool twoD, int sw, int sh)
{
    if (!p)
        return false;
    PointRect& D = p->destQuad;
    const float w = len(D.topLeft, D.topRight);
    const float h = len(D.topLeft, D.bottomLeft);
    const float a = p->aspect;
    if (p->keepAspect && a != 0) {
        ShapeStyle bar{p->barColor, 1, 3};
        const PointD one{1, 1};
        if (w < a * h) {
            const double k = (h - w / a) / 2 / h;
            const PointD o = mul(sub(D.bottomLeft, D.topLeft), k);
            if (!p->noBars) {
                PointRect top{D.topLeft, D.topRight, add(add(D.topLeft, o), one), add(add(D.topRight, o), one)};
                PointRect bottom{sub(sub(D.bottomLeft, o), one), sub(sub(D.bottomRight, o), one), D.bottomLeft,
                                 D.bottomRight};
                DrawShape(&top, &bar, false);
                DrawShape(&bottom, &bar, false);
            }
            D.topLeft = add(D.topLeft, o);
            D.topRight = add(D.topRight, o);
            D.bottomLeft = sub(D.bottomLeft, o);
            D.bottomRight = sub(D.bottomRight, o);
        } else if (w > a * h) {
            const double k = (w - a * h) / 2 / w;
            const PointD o = mul(sub(D.topRight, D.topLeft), k);
            if (!p->noBars) {
                PointRect left{D.topLeft, add(add(D.topLeft, o), one), D.bottomLeft, add(add(D.bottomLeft, o), one)};
                PointRect right{sub(sub(D.topRight, o), one), D.topRight, sub(sub(D.bottomRight, o), one),
                                D.bottomRight};
                DrawShape(&left, &bar, false);
                DrawShape(&right, &bar, false);
            }
            D.topLeft = add(D.topLeft, o);
            D.bottomLeft = add(D.bottomLeft, o);
            D.topRight = sub(D.topRight, o);
            D.bottomRight = sub(D.bottomRight, o);
        }
    }
    float left = 0, right = 0, top = 0, bottom = 0;
    if (sw >= 1) {
        left = p->clipLeft / sw;
        right = p->clipRight / sw;
    }
    if (sh >= 1) {
        top = p->clipTop / sh;
        bottom = p->clipBottom / sh;
    }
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
        const float matte[4] = {((m >> 16) & 0xFF) / 255.0f, ((m >> 8) & 0xFF) / 255.0f, (m & 0xFF) / 255.0f,
                                ((m >> 24) & 0xFF) / 255.0f};
        e->setVector("g_MatteColor", matte);
        e->setFloat("g_MatteRange", p->matteRange);
        e->setBool("g_bEnableCover", p->coverOn != 0);
        if (p->coverOn) {
            e->setBool("g_bCoverReverse", p->coverReverse != 0);
            e->setTexture("g_CoverTex", p->coverImage ? p->coverImage->displayTexture : nullptr);
        }
        e->setTexture("g_Tex", texture);
        std::string technique;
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
    }
    if (device_)
        device_->setBlend(true);
    DrawQuad("main", &p->sourceQuad, sw, sh, &p->destQuad, 0xFFFFFFFF, twoD);
    if (device_)
        device_->setBlend(false);
    return true;
}

bool CD3DRenderEx::DrawVideoTexture(VideoTexture* texture, RenderItemParams* params, bool twoD)
{
    if (!device_ || !texture || !params || !texture->displayTexture)
        return false;
    return DrawItemTexture(texture->displayTexture, params, twoD, texture->sourceWidth, texture->sourceHeight);
}

bool CD3DRenderEx::DrawBuiltinImage(int id, RenderItemParams* params, bool twoD)
{
    if (id != 213 && id != 218)
        return false;
    gpu::Texture* t = builtinImage(id);
    if (!t)
        return false;
    return DrawItemTexture(t, params, twoD, 0, 0);
}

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
    e->setFloat("g_Contrast", 0.5f);
    e->setFloat("g_Saturation", 0.5f);
    e->setFloat("g_Bright", 0.5f);
    e->setBool("g_bEnableFileAlpha", p->fileAlpha != 0);
    e->setBool("g_bEnable16_235To0_255", false);
    e->setFloat("g_Feather", 0);
    e->setFloat("g_Alpha", p->alpha);
    e->setTechnique(p->fileAlpha ? "EffectLow_2D_Tech" : "EffectMiddle_2D_Tech");
    lastTechnique_ = e->technique();
    if (device_)
        device_->setBlend(true);
    DrawQuad("main", &p->sourceQuad, p->sourceWidth, p->sourceHeight, &p->destQuad, 0xFFFFFFFF, true);
    if (device_)
        device_->setBlend(false);
    return true;
}

void CD3DRenderEx::drawLines(const PointD* points, int count, float width, std::uint32_t argb, bool pattern)
{
    std::vector<gpu::Vertex> v;
    const float hw = std::max(width, 1.0f) / 2;
    auto segment = [&](float x0, float y0, float x1, float y1) {
        const float dx = x1 - x0, dy = y1 - y0;
        const float l = std::hypot(dx, dy);
        if (l <= 0)
            return;
        const float ux = dx / l * hw, uy = dy / l * hw; // along, half width
        const float nx = -uy, ny = ux;                  // across
        const gpu::Vertex a{x0 - ux + nx, y0 - uy + ny, 0, 1, argb, 0, 0};
        const gpu::Vertex b{x1 + ux + nx, y1 + uy + ny, 0, 1, argb, 0, 0};
        const gpu::Vertex c{x1 + ux - nx, y1 + uy - ny, 0, 1, argb, 0, 0};
        const gpu::Vertex d{x0 - ux - nx, y0 - uy - ny, 0, 1, argb, 0, 0};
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
    device_->useFixedFunction(nullptr, false, Mat4::identity());
    device_->drawQuad(v.data(), static_cast<int>(v.size()), GL_TRIANGLES);
}

bool CD3DRenderEx::DrawShape(PointRect* q, const ShapeStyle* style, bool twoD)
{
    if (!device_ || !q || !style)
        return false;
    if (style->kind == 3 || style->kind == 4) {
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
    if (TL.y == TR.y && TR.x == BR.x && BR.y == BL.y && BL.x == TL.x && TR.x != TL.x && BL.y != TL.y) {
        TR.x -= 1;
        BR.x -= 1;
        BR.y -= 1;
        BL.y -= 1;
    } else if (BL.y == TL.y && TL.x == TR.x && TR.y == BR.y && BR.x == BL.x && BL.y != BR.y && BL.x != TL.x) {
        BR.x -= 1;
        BL.x -= 1;
        TL.y -= 1;
        BL.y -= 1;
    }
    auto r = [](PointD p) { return PointD{std::round(p.x), std::round(p.y)}; };
    const PointD points[5] = {r(TL), r(TR), r(BR), r(BL), r(TL)};
    BeginScene(false);
    drawLines(points, 5, static_cast<float>(style->lineWidth), style->color, style->kind == 2);
    EndScene(false);
    return true;
}

bool CD3DRenderEx::drawPicture(gpu::Texture* texture, const gpu::Rect& rect, bool blend)
{
    const float x0 = rect.left - 0.5f, y0 = rect.top - 0.5f, x1 = rect.right - 0.5f, y1 = rect.bottom - 0.5f;
    const gpu::Vertex v[4] = {{x0, y0, 0, 1, 0xFFFFFFFF, 0, 0},
                              {x1, y0, 0, 1, 0xFFFFFFFF, 1, 0},
                              {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1},
                              {x0, y1, 0, 1, 0xFFFFFFFF, 0, 1}};
    const bool was = device_->blend();
    device_->setBlend(blend);
    device_->useFixedFunction(texture, false, Mat4::identity());
    device_->drawQuad(v, 4);
    device_->setBlend(was);
    return true;
}

bool CD3DRenderEx::RenderLabel(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor, int width,
                               int height)
{
    if (!device_ || !labelTexture_)
        return false;
    if (!SetRenderTarget(2, labelTexture_, nullptr))
        return false;
    BeginScene(false);
    device_->clear(0);
    device_->clearRect(gpu::Rect{0, 0, std::min(width, 300), std::min(height, 180)}, backColor);
    if (labelFont_ && text && *text) {
        int tw = 0, th = 0;
        auto pixels = labelFont_->render(text, textColor, &tw, &th);
        auto* t = new gpu::Texture(device_.get(), tw, th, gpu::Format::A8R8G8B8, false);
        t->uploadBgra(pixels.data(), tw * 4);
        const int x = (width - tw) / 2, y = (height - th) / 2;
        drawPicture(t, gpu::Rect{x, y, x + tw, y + th}, true);
        t->Release();
    }
    EndScene(false);
    return true;
}

bool CD3DRenderEx::DrawLabel(const PointRect* q, int horizontal, int vertical, int lw, int lh, bool twoD)
{
    if (!device_ || !q || !labelTexture_)
        return false;
    const double w = len(q->topLeft, q->topRight), h = len(q->topLeft, q->bottomLeft);
    if (w <= 0 || h <= 0)
        return false;
    const double m = horizontal == 2 ? (w - lw) / w : horizontal == 3 ? (w - lw) / (2 * w) : 0;
    const double n = vertical == 3 ? (h - lh) / (2 * h) : vertical == 5 ? (h - lh) / h : 0;
    const PointD across = sub(q->topRight, q->topLeft), down = sub(q->bottomLeft, q->topLeft);
    const PointD P = add(add(q->topLeft, mul(across, m)), mul(down, n));
    const PointD ax = mul(across, 300 / w), dy = mul(down, 180 / h);
    auto r = [](PointD p) { return PointD{std::floor(p.x + 0.5), std::floor(p.y + 0.5)}; };
    const PointRect quad{r(P), r(add(P, ax)), r(add(P, dy)), r(add(add(P, ax), dy))};
    Effect* e = effect("main");
    if (!e)
        return false;
    e->setTexture("g_Tex", labelTexture_);
    e->setTechnique(twoD ? "TextureColor_2D_Tech" : "TextureColor_3D_Tech");
    device_->setBlend(true);
    const PointRect whole{};
    DrawQuad("main", &whole, 0, 0, &quad, 0xFFFFFFFF, twoD);
    device_->setBlend(false);
    return true;
}

bool CD3DRenderEx::DrawBigText(const char16_t* text, std::uint32_t argb, const gpu::Rect* rect)
{
    if (!BeginScene(false))
        return false;
    if (bigFont_ && text && *text && rect) {
        int tw = 0, th = 0;
        auto pixels = bigFont_->render(text, argb, &tw, &th);
        auto* t = new gpu::Texture(device_.get(), tw, th, gpu::Format::A8R8G8B8, false);
        t->uploadBgra(pixels.data(), tw * 4);
        const int x = rect->left + (rect->width() - tw) / 2, y = rect->top + (rect->height() - th) / 2;
        drawPicture(t, gpu::Rect{x, y, x + tw, y + th}, true);
        t->Release();
    }
    EndScene(false);
    return true;
}

bool CD3DRenderEx::drawImage2D(gpu::Texture* image, const PointD corners[4])
{
    Effect* e = effect("main");
    if (!image || !e)
        return false;
    gpu::Vertex v[4];
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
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

bool CD3DRenderEx::DrawEditOverlay(const PointRect* q, float angle, int flags)
{
    if (!device_ || !q)
        return true;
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
        const PointD C{(q->topLeft.x + q->bottomRight.x) / 2, (q->topLeft.y + q->bottomRight.y) / 2};
        const double a = angle * 3.1415926 / 180;
        const double dx = 0, dy = -50;
        const PointD R{C.x + dx * std::cos(a) - dy * std::sin(a), C.y + dx * std::sin(a) + dy * std::cos(a)};
        const ShapeStyle white{0xFFFFFFFF, 1, 1};
        PointRect ln{C, R, R, C};
        DrawShape(&ln, &white, true);
        square(216, floorP(C), 17, 0);
        square(215, floorP(R), 17, 0);
    }
    const double top = std::trunc(len(q->topLeft, q->topRight));
    const double right = std::trunc(len(q->topRight, q->bottomRight));
    auto anchor = [&](double a, double b) {
        PointD p = q->topRight;
        if (top > 0)
            p = sub(p, mul(sub(q->topRight, q->topLeft), a / top));
        if (right > 0)
            p = add(p, mul(sub(q->bottomRight, q->topRight), b / right));
        return p;
    };
    if (flags & 0x4)
        square(219, anchor(45, 17), 22, angle);
    else if (flags & 0x8)
        square(220, anchor(45, 17), 22, angle);
    if (flags & 0x10)
        square(225, anchor(73, 17), 22, angle);
    const std::pair<int, int> marks[] = {{0x40, 222}, {0x80, 223}, {0x100, 224}, {0x200, 226}, {0x400, 227}, {0x20, 221}};
    for (auto [flag, id] : marks)
        if (flags & flag) {
            square(id, anchor(17, 17), 22, angle);
            break;
        }
    return true;
}

// ---------------------------------------------------------------- anti-aliasing, viewport, test pixels

bool CD3DRenderEx::GetAntiAliasMax(int* level)
{
    if (!level)
        return false;
    *level = 0;
    if (!device_)
        return false;
    for (int l : {16, 8, 4, 2, 1})
        if (l == 1 || l <= device_->maxSamples()) {
            *level = l;
            break;
        }
    return true;
}

bool CD3DRenderEx::SetAntiAlias(int level)
{
    if (level == 1)
        level = 0;
    if (level < 0 || level > 16 || (level > 1 && (!device_ || level > device_->maxSamples())))
        return false;
    antiAlias_ = level;
    return true;
}

bool CD3DRenderEx::GetAntiAlias(int* level)
{
    if (!level)
        return false;
    *level = antiAlias_ == 0 ? 1 : antiAlias_;
    return true;
}

bool CD3DRenderEx::SaveViewport()
{
    if (!device_)
        return false;
    savedViewport_ = device_->viewport();
    return true;
}

bool CD3DRenderEx::RestoreViewport()
{
    if (!device_)
        return false;
    device_->setViewport(savedViewport_);
    return true;
}

bool CD3DRenderEx::CreateTestPixels()
{
    if (!device_)
        return false;
    testPixelsCreated_ = true;
    if (!testTarget_) {
        testTarget_ = new gpu::Texture(device_.get(), 2, 1, gpu::Format::A8R8G8B8, true);
        testTarget_->uploadBgra(testPixels_.data(), 8);
    }
    return testTarget_->valid();
}

bool CD3DRenderEx::SetTestPixels(int value)
{
    if (!testPixelsCreated_)
        return false;
    testPixels_ = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                   static_cast<std::uint8_t>((value >> 16) & 0xFF), 0xFF, 0x51, 0x5A,
                   static_cast<std::uint8_t>(g_testCounter.load()), 0xFF};
    g_testCounter = (g_testCounter + 1) % 256;
    if (testTarget_)
        testTarget_->uploadBgra(testPixels_.data(), 8);
    return true;
}

int CD3DRenderEx::testPixelCounter() const { return g_testCounter; }

bool CD3DRenderEx::DrawTestPixels(HWND window, int corner)
{
    if (!device_ || !testTarget_)
        return false;
    const gpu::WindowState s = device_->windowState(window);
    int w = s.width, h = s.height;
    if (!s.exists) {
        w = device_->targetWidth();
        h = device_->targetHeight();
    }
    const int x = (corner == 2 || corner == 3) ? w - 2 : 0;
    const int y = (corner == 1 || corner == 3) ? h - 1 : 0;
    device_->setBlendReplace(true);
    drawPicture(testTarget_, gpu::Rect{x, y, x + 2, y + 1}, true);
    device_->setBlendReplace(false);
    return true;
}

// ---------------------------------------------------------------- device loss

int CD3DRenderEx::TestCooperativeLevel() { return device_ ? device_->cooperativeLevel() : 1; }

bool CD3DRenderEx::ResetDevice()
{
    if (!device_)
        return false;
    {
        std::lock_guard lock(videoMutex_);
        for (VideoTexture* t : videoTextures_) {
            if (t->displayTexture) {
                forgetTextureHandle(t->displayTexture);
                t->displayTexture->Release();
                t->displayTexture = nullptr;
            }
            if (t->uploadSurface) {
                t->uploadSurface->Release();
                t->uploadSurface = nullptr;
            }
        }
    }
    releaseDeviceObjects();
    device_->setRenderTarget(nullptr);
    if (!device_->reset())
        return false;
    if (!createDeviceObjects())
        return false;
    {
        std::lock_guard lock(videoMutex_);
        for (VideoTexture* t : videoTextures_)
            if (t->heldFrame && t->heldFrame->buf[0])
                PutFrameToVideoTexture(t->heldFrame, t, true);
    }
    CreateTestPixels();
    setDefaultState();
    return true;
}

// ---------------------------------------------------------------- video textures

bool CD3DRenderEx::CreateVideoTexture(VideoTexture** out, int width, int height)
{
    if (!device_ || !out)
        return false;
    auto* t = new VideoTexture();
    t->width = std::min(width, maxTextureWidth());
    t->height = std::min(height, maxTextureHeight());
    t->sourceWidth = width;
    t->sourceHeight = height;
    t->alpha = true;
    {
        std::lock_guard lock(handleMutex_);
        t->handle = nextHandle_++;
        videoHandles_[t->handle] = t;
    }
    {
        std::lock_guard lock(videoMutex_);
        videoTextures_.push_back(t);
    }
    *out = t;
    return true;
}

std::size_t CD3DRenderEx::videoTextureCount()
{
    std::lock_guard lock(videoMutex_);
    return videoTextures_.size();
}

bool CD3DRenderEx::DeleteVideoTexture(VideoTexture* t)
{
    if (!t)
        return false;
    {
        std::lock_guard lock(handleMutex_);
        videoHandles_.erase(t->handle);
    }
    if (t->displayTexture)
        forgetTextureHandle(t->displayTexture);
    for (gpu::Resource* r : {static_cast<gpu::Resource*>(t->uploadSurface), static_cast<gpu::Resource*>(t->systemSurface),
                             static_cast<gpu::Resource*>(t->systemTexture),
                             static_cast<gpu::Resource*>(t->displayTexture)})
        if (r)
            r->Release();
    av_frame_free(&t->heldFrame);
    {
        std::lock_guard lock(videoMutex_);
        videoTextures_.erase(std::remove(videoTextures_.begin(), videoTextures_.end(), t), videoTextures_.end());
    }
    delete t;
    return true;
}

int CD3DRenderEx::PutFrameToVideoTexture(AVFrame* f, VideoTexture* t, bool alpha)
{
    if (!device_ || !f || !t) {
        writeLog("CD3DRenderEx::PutFrameToVideoTexture  failed 1,m_pd3dDevice[%p],pFrame[%p],pTexture[%p]",
                 static_cast<void*>(device_.get()), static_cast<void*>(f), static_cast<void*>(t));
        return -1;
    }
    const int format = f->format;
    auto replaceDisplay = [&](gpu::Format fmt) {
        if (t->displayTexture) {
            forgetTextureHandle(t->displayTexture);
            t->displayTexture->Release();
        }
        t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, fmt,
                                             fmt != gpu::Format::DXT1 && fmt != gpu::Format::DXT5);
        if (!t->displayTexture->valid()) {
            t->displayTexture->Release();
            t->displayTexture = nullptr;
            return false;
        }
        return true;
    };

    if (format == kPixelFormatDxt1 || format == kPixelFormatDxt5 || format == kPixelFormatDxt5 + 1) {
        const gpu::Format fmt = format == kPixelFormatDxt1 ? gpu::Format::DXT1 : gpu::Format::DXT5;
        if ((!t->displayTexture || t->displayTexture->format() != fmt) && !replaceDisplay(fmt)) {
            writeLog("%s4-1", kFailed);
            return -1;
        }
        const int pitch = format == kPixelFormatDxt1 ? f->linesize[0] / 2 : f->linesize[0];
        if (!t->displayTexture->uploadCompressed(f->data[0], pitch)) {
            writeLog("%s5", kFailed);
            return -1;
        }
        return 0;
    }
    if (format == kPixelFormatDxt5 + 2 || format == kPixelFormatDxt5 + 3) {
        writeLog("%s4", kFailed);
        return -1;
    }

    gpu::Format layout;
    int codes[4] = {-1, -1, -1, -1}; // surface, lock, display texture, stretch
    switch (format) {
    case AV_PIX_FMT_YUV420P: layout = gpu::Format::YV12; codes[0] = 6; codes[1] = 7; codes[2] = 8; codes[3] = 9; break;
    case AV_PIX_FMT_YUYV422: layout = gpu::Format::YUY2; codes[0] = 10; codes[1] = 11; codes[2] = 12; codes[3] = 13; break;
    case AV_PIX_FMT_UYVY422: layout = gpu::Format::UYVY; codes[0] = 10; codes[1] = 11; codes[2] = 12; codes[3] = 13; break;
    case AV_PIX_FMT_NV12: layout = gpu::Format::NV12; codes[0] = 18; codes[1] = 19; codes[2] = 20; codes[3] = 21; break;
    case AV_PIX_FMT_BGRA: layout = gpu::Format::A8R8G8B8; codes[0] = 14; codes[1] = 15; codes[2] = 16; codes[3] = 17; break;
    default:
        layout = gpu::Format::A8R8G8B8;
        codes[0] = -1;
        break;
    }

    // Software frames. A layout that is not taken leaves the caller's frame alone.
    if (!t->heldFrame)
        t->heldFrame = av_frame_alloc();
    if (!t->heldFrame)
        return -1;
    if (codes[0] < 0)
        return 1;

    const bool bgra = layout == gpu::Format::A8R8G8B8;
    const int W = bgra ? f->width : f->width & ~1;
    const int H = bgra ? f->height : f->height & ~1;
    auto fail = [&](int code) {
        writeLog("%s%d", kFailed, code);
        if (t->uploadSurface) {
            t->uploadSurface->Release();
            t->uploadSurface = nullptr;
        }
        if (bgra && t->systemSurface) {
            t->systemSurface->Release();
            t->systemSurface = nullptr;
        }
        return -1;
    };
    if (W < 1 || H < 1 || !f->data[0])
        return fail(codes[0]);
    // A frame of another size than the upload surface gets a surface of its own size.
    if (t->uploadSurface && (t->uploadSurface->format() != layout || t->uploadSurface->width() != W
                             || t->uploadSurface->height() != H)) {
        t->uploadSurface->Release();
        t->uploadSurface = nullptr;
    }
    if (!t->uploadSurface)
        t->uploadSurface = new gpu::Surface(device_.get(), gpu::Surface::Kind::Upload, W, H, layout);
    t->uploadSurface->setColourMatrix(colourMatrixOf(f));
    int pitch = 0;
    std::uint8_t* dst = nullptr;
    if (bgra) {
        if (t->systemSurface && (t->systemSurface->width() != W || t->systemSurface->height() != H)) {
            t->systemSurface->Release();
            t->systemSurface = nullptr;
        }
        if (!t->systemSurface)
            t->systemSurface = new gpu::Surface(device_.get(), gpu::Surface::Kind::SystemMemory, W, H, layout);
        dst = t->systemSurface->lock(&pitch);
    } else {
        dst = t->uploadSurface->lock(&pitch);
    }
    if (!dst)
        return fail(codes[1]);
    t->uploadMarker = 0;
    auto copyRows = [](std::uint8_t* d, int dstep, const std::uint8_t* s, int sstep, int rows, int bytes) {
        for (int r = 0; r < rows; ++r)
            std::memcpy(d + static_cast<std::size_t>(r) * dstep, s + static_cast<std::ptrdiff_t>(r) * sstep, bytes);
    };
    // Chroma rows of the even upload rectangle: an odd last row of the frame is left out.
    const int chromaRows = H / 2;
    const std::size_t luma = static_cast<std::size_t>(pitch) * H;
    switch (layout) {
    case gpu::Format::YV12:
        if (!f->data[1] || !f->data[2])
            return fail(codes[1]);
        copyRows(dst, pitch, f->data[0], f->linesize[0], H, W);
        copyRows(dst + luma, pitch / 2, f->data[2], f->linesize[2], chromaRows, W / 2);
        copyRows(dst + luma + luma / 4, pitch / 2, f->data[1], f->linesize[1], chromaRows, W / 2);
        break;
    case gpu::Format::NV12:
        if (!f->data[1])
            return fail(codes[1]);
        copyRows(dst, pitch, f->data[0], f->linesize[0], H, W);
        copyRows(dst + luma, pitch, f->data[1], f->linesize[1], chromaRows, W);
        break;
    case gpu::Format::YUY2:
    case gpu::Format::UYVY:
        copyRows(dst, pitch, f->data[0], f->linesize[0], H, 2 * W);
        break;
    default:
        copyRows(dst, pitch, f->data[0], f->linesize[0], H, 4 * W);
        break;
    }
    if (bgra) {
        int upPitch = 0;
        std::uint8_t* up = t->uploadSurface->lock(&upPitch);
        if (!up)
            return fail(15);
        copyRows(up, upPitch, t->systemSurface->memory(), pitch, H, 4 * W);
    }
    t->uploadSurface->unlock();

    const gpu::Format displayFormat = bgra && alpha ? gpu::Format::A8R8G8B8 : gpu::Format::X8R8G8B8;
    const bool recreate = !t->displayTexture || t->displayTexture->format() == gpu::Format::DXT1
                          || t->displayTexture->format() == gpu::Format::DXT5
                          || (bgra && (t->alpha != alpha || t->displayTexture->format() != displayFormat));
    if (bgra)
        t->alpha = alpha;
    if (recreate && !replaceDisplay(displayFormat))
        return fail(codes[2]);
    auto* target = new gpu::Surface(device_.get(), t->displayTexture);
    const gpu::Rect src{0, 0, W, H};
    const bool ok = device_->stretchRect(t->uploadSurface, &src, target, nullptr, true);
    target->Release();
    if (!ok)
        return fail(codes[3]);
    // Uploaded: the frame's buffers move into the record, kept for re-upload after a device reset.
    if (f != t->heldFrame) {
        av_frame_unref(t->heldFrame);
        av_frame_move_ref(t->heldFrame, f);
    }
    return 0;
}

bool CD3DRenderEx::CopyVideoTexture(VideoTexture* s, VideoTexture* d)
{
    if (!device_ || !s || !d || s == d) {
        writeLog("CD3DRenderEx::CopyVideoTexture  failed,m_pd3dDevice[%p],pSrcTexture[%p],pDstTexture[%p]",
                 static_cast<void*>(device_.get()), static_cast<void*>(s), static_cast<void*>(d));
        return false;
    }
    if (!s->displayTexture)
        return true;
    if (!d->displayTexture || d->width != s->width || d->height != s->height
        || !d->displayTexture->isRenderTarget()) {
        if (d->displayTexture) {
            forgetTextureHandle(d->displayTexture);
            d->displayTexture->Release();
        }
        d->displayTexture = new gpu::Texture(device_.get(), s->width, s->height, gpu::Format::A8R8G8B8, true);
        if (!d->displayTexture->valid()) {
            d->displayTexture->Release();
            d->displayTexture = nullptr;
            return false;
        }
        d->width = s->width;
        d->height = s->height;
    }
    auto* src = new gpu::Surface(device_.get(), s->displayTexture);
    auto* dst = new gpu::Surface(device_.get(), d->displayTexture);
    const bool ok = device_->stretchRect(src, nullptr, dst, nullptr, true);
    src->Release();
    dst->Release();
    return ok;
}

namespace {
// A bob deinterlacer: one field of a planar frame, stretched to the full picture height.
struct BobProcessor : gpu::Resource {
    using gpu::Resource::Resource;
    int format = 0;
};
} // namespace

bool CD3DRenderEx::CreateVideoProcessor(AVFrame* frame, void** processor)
{
    if (!device_ || !processor || !frame)
        return false;
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_NV12)
        return false;
    auto* p = new BobProcessor(device_.get());
    p->format = frame->format;
    *processor = static_cast<gpu::Resource*>(p);
    return true;
}

int CD3DRenderEx::PutFrameWithVideoProcessor(AVFrame* f, std::int64_t, std::int64_t, VideoTexture* t,
                                             void* processor, bool firstField)
{
    if (!device_ || !f || !t || !processor)
        return -1;
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_NV12)
        return 1;
    const bool nv12 = f->format == AV_PIX_FMT_NV12;
    const int W = f->width & ~1;
    const int fieldH = (f->height / 2) & ~1;
    if (W < 2 || fieldH < 2)
        return -1;
    const gpu::Format layout = nv12 ? gpu::Format::NV12 : gpu::Format::YV12;
    if (t->uploadSurface && (t->uploadSurface->format() != layout || t->uploadSurface->width() != W
                             || t->uploadSurface->height() != fieldH)) {
        t->uploadSurface->Release();
        t->uploadSurface = nullptr;
    }
    if (!t->uploadSurface)
        t->uploadSurface = new gpu::Surface(device_.get(), gpu::Surface::Kind::Upload, W, fieldH, layout);
    t->uploadSurface->setColourMatrix(colourMatrixOf(f));
    int pitch = 0;
    std::uint8_t* dst = t->uploadSurface->lock(&pitch);
    const int field = firstField ? 0 : 1; // top field first
    const std::size_t luma = static_cast<std::size_t>(pitch) * fieldH;
    for (int r = 0; r < fieldH; ++r)
        std::memcpy(dst + static_cast<std::size_t>(r) * pitch, f->data[0] + static_cast<std::ptrdiff_t>(2 * r + field) * f->linesize[0], W);
    // 4:2:0 chroma rows carry both fields; every other chroma row makes the field's chroma.
    for (int r = 0; r < fieldH / 2; ++r) {
        const int srcRow = std::min(2 * r + field, f->height / 2 - 1);
        if (nv12) {
            std::memcpy(dst + luma + static_cast<std::size_t>(r) * pitch, f->data[1] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[1], W);
        } else {
            std::memcpy(dst + luma + static_cast<std::size_t>(r) * (pitch / 2), f->data[2] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[2], W / 2);
            std::memcpy(dst + luma + luma / 4 + static_cast<std::size_t>(r) * (pitch / 2), f->data[1] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[1], W / 2);
        }
    }
    t->uploadSurface->unlock();
    if (!t->displayTexture) {
        t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, gpu::Format::X8R8G8B8, true);
        if (!t->displayTexture->valid()) {
            t->displayTexture->Release();
            t->displayTexture = nullptr;
            return -1;
        }
    }
    auto* target = new gpu::Surface(device_.get(), t->displayTexture);
    const bool ok = device_->stretchRect(t->uploadSurface, nullptr, target, nullptr, true);
    target->Release();
    if (!ok) {
        t->uploadSurface->Release();
        t->uploadSurface = nullptr;
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- capture

bool CD3DRenderEx::CaptureToSurface(int kind, void* object, VideoTexture* t, bool fit)
{
    if (!device_ || !object || !t)
        return false;
    if (!t->systemSurface || t->systemSurface->width() != t->width || t->systemSurface->height() != t->height) {
        if (t->systemSurface)
            t->systemSurface->Release();
        t->systemSurface = new gpu::Surface(device_.get(), gpu::Surface::Kind::SystemMemory, t->width, t->height,
                                            gpu::Format::A8R8G8B8);
    }
    gpu::Surface* source = nullptr;
    if (kind == 2)
        source = new gpu::Surface(device_.get(), static_cast<gpu::Texture*>(object));
    else if (kind == 3)
        source = new gpu::Surface(device_.get(), static_cast<gpu::SwapChain*>(object));
    else
        return false;
    gpu::Surface* read = source;
    if (fit) {
        if (!t->displayTexture) {
            t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, gpu::Format::A8R8G8B8, true);
            if (!t->displayTexture->valid()) {
                t->displayTexture->Release();
                t->displayTexture = nullptr;
                source->Release();
                return false;
            }
        }
        if (t->uploadSurface)
            t->uploadSurface->Release();
        t->uploadSurface = new gpu::Surface(device_.get(), t->displayTexture);
        t->uploadSurface->AddRef();
        SetRenderTarget(7, t->uploadSurface, nullptr);
        device_->clear(0xFF181C25);
        const double r = static_cast<double>(source->width()) / source->height();
        gpu::Rect dr{0, 0, t->width, t->height};
        if (r > static_cast<double>(t->width) / t->height)
            dr.bottom = static_cast<int>(t->width / r);
        else
            dr.right = static_cast<int>(t->height * r);
        if (!device_->stretchRect(source, nullptr, t->uploadSurface, &dr, true)) {
            t->displayTexture->Release();
            t->displayTexture = nullptr;
            t->uploadSurface->Release();
            t->uploadSurface = nullptr;
            source->Release();
            return false;
        }
        read = t->uploadSurface;
    }
    const bool ok = device_->readRenderTarget(read, t->systemSurface);
    source->Release();
    return ok;
}

bool CD3DRenderEx::ReadCapturedPixels(VideoTexture* t, std::uint8_t* buffer, int* size)
{
    if (!t || !buffer || !size || !t->systemSurface)
        return false;
    if (static_cast<long long>(*size) < static_cast<long long>(t->width) * t->height * 4)
        return false;
    const int pitch = t->systemSurface->pitch();
    const std::uint8_t* m = t->systemSurface->memory();
    for (int y = 0; y < t->height; ++y)
        std::memcpy(buffer + static_cast<std::size_t>(y) * t->width * 4, m + static_cast<std::size_t>(y) * pitch,
                    static_cast<std::size_t>(t->width) * 4);
    return true;
}

bool CD3DRenderEx::SendTexture(VideoTexture* t, int mode, int stamp)
{
    if (!t || !t->systemSurface)
        return false;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(t->width) * t->height * 3, 0);
    const int pitch = t->systemSurface->pitch();
    const std::uint8_t* m = t->systemSurface->memory();
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x) {
            const std::uint8_t* s = m + static_cast<std::size_t>(y) * pitch + x * 4;
            std::uint8_t* d = &rgb[(static_cast<std::size_t>(y) * t->width + x) * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    if (mode == 1 && output_)
        output_->SendFrame(rgb.data(), t->width, t->height, stamp);
    return true;
}

bool CD3DRenderEx::SaveToImageFile(void* source, int kind, int fileFormat, const PointRect* region,
                                   const char16_t* path)
{
    if (!device_ || !source || (kind != 0 && kind != 1))
        return false;
    gpu::Texture* texture =
        kind == 0 ? static_cast<VideoTexture*>(source)->displayTexture : static_cast<gpu::Texture*>(source);
    if (!texture || !texture->valid() || !texture->isRenderTarget())
        return false;
    gpu::Rect r{0, 0, texture->width(), texture->height()};
    if (region) {
        r = gpu::Rect{static_cast<int>(region->topLeft.x), static_cast<int>(region->topLeft.y),
                      static_cast<int>(region->bottomRight.x), static_cast<int>(region->bottomRight.y)};
        r.left = std::clamp(r.left, 0, texture->width());
        r.right = std::clamp(r.right, r.left, texture->width());
        r.top = std::clamp(r.top, 0, texture->height());
        r.bottom = std::clamp(r.bottom, r.top, texture->height());
        if (r.width() < 1 || r.height() < 1)
            return false;
    }
    if (fileFormat != 0 && fileFormat != 1)
        return true;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(r.width()) * r.height() * 4);
    if (!device_->readTexture(texture, r, pixels.data()))
        return false;
    return writeImageFile(narrow(path), fileFormat == 0 ? ImageFileType::Bmp : ImageFileType::Jpeg, pixels.data(),
                          r.width(), r.height(), r.width() * 4);
}

bool CD3DRenderEx::CopyRenderTargetTo(gpu::Texture* texture)
{
    if (!device_ || !texture || !device_->renderTarget())
        return false;
    auto* dst = new gpu::Surface(device_.get(), texture);
    const bool ok = device_->stretchRect(device_->renderTarget(), nullptr, dst, nullptr, true);
    dst->Release();
    return ok;
}

bool CD3DRenderEx::DumpVideoTexture(VideoTexture* t, int tag)
{
    if (!device_ || !t || !t->displayTexture || !t->displayTexture->isRenderTarget())
        return false;
    static std::atomic<int> frameCounter{0};
    const int w = t->displayTexture->width(), h = t->displayTexture->height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    if (!device_->readTexture(t->displayTexture, gpu::Rect{0, 0, w, h}, pixels.data()))
        return false;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "pellumar-debug";
    std::filesystem::create_directories(folder, ec);
    char name[96];
    std::snprintf(name, sizeof name, "file_%d_%d_%d.png", ++g_dumpCounter, frameCounter.load(), tag);
    return writeImageFile((folder / name).string(), ImageFileType::Png, pixels.data(), w, h, w * 4);
}

} // namespace pellumar
