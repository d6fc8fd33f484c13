/*
 * Runs a GPU device and what depends on it. Init builds the device, fonts, built-in pictures and
 * main effect; ResetDevice drops the device's objects, makes them again and refills pictures from
 * their held frames; Uninit takes it all down. In between, callers create swap chains and target
 * textures, which they must release, and bind one with SetRenderTarget, which also works out the
 * canvas matrix for the main effect. Textures and pictures have numeric handles, so that effect
 * parameters can name them in text. The adapter's description and texture limits are shared by all
 * renderers in the process.
 */
#include "engine/render/d3drender.h"

#include "engine/base/strings.h"
#include "engine/base/log.h"
#include "engine/media/frameformat.h"
#include "engine/render/builtinimages.h"
#include "engine/render/displaymodes.h"
#include "engine/render/outeffects.h"
#include "engine/render/renderhelpers.h"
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

namespace pellumar {

namespace {

// Starting values until the first Init, which replaces them with the device's own limits.
std::atomic<int> g_maxTextureWidth{8192};
std::atomic<int> g_maxTextureHeight{8192};
// Numbers the targets that have no texture, from 1 up; real ones get 0.
std::atomic<std::uint32_t> g_targetNumber{0};
std::atomic<int> g_testCounter{0};

// Never destroyed: devices on engine threads may still read them while the process exits.
std::mutex& g_adapterMutex = *new std::mutex;
// Set once g_adapterOk holds an answer, good or bad. Both flags and the description are guarded by
// g_adapterMutex.
bool g_adapterProbed = false;
bool g_adapterOk = false;
gpu::AdapterDescription& g_adapter = *new gpu::AdapterDescription;

// Overrules an earlier failed probe, as Init has just shown that a device can be made.
void rememberAdapter(const gpu::AdapterDescription& a)
{
    std::lock_guard lock(g_adapterMutex);
    g_adapter = a;
    g_adapterProbed = true;
    g_adapterOk = true;
}

// Builds a throwaway device at most once per process and remembers a failure as well as a success.
// The mutex is held throughout, so other threads wait for the answer and don't start a second
// device.
bool probeAdapter()
{
    std::lock_guard lock(g_adapterMutex);
    if (g_adapterProbed)
        return g_adapterOk;
    g_adapterProbed = true;
    // Making a device can change the thread's current EGL context. The caller's is noted here and
    // put back below, after the inner block has destroyed the temporary device.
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

using renderutil::narrow;

// Leading decimal number of a text, as the C runtime's wide conversions read it.
double textToDouble(const char16_t* text) { return std::strtod(narrow(text).c_str(), nullptr); }
long long textToInt64(const char16_t* text) { return std::strtoll(narrow(text).c_str(), nullptr, 10); }


} // namespace

// Reports one adapter per screen, so three screens give 3 though one device draws for them all. A
// working device without screens counts as 1.
int renderAdapterCount()
{
    bool rendering = false;
    {
        std::lock_guard lock(g_adapterMutex);
        if (g_adapterProbed)
            rendering = g_adapterOk;
    }
    // Every device renders through the default display's device, so any device EGL
    // lists makes the one adapter; only when the list says nothing is a device built to see.
    if (!rendering)
        rendering = gpu::Device::listedDeviceCount() > 0 || probeAdapter();
    if (!rendering)
        return 0;
    const std::size_t screens = readDisplayModes().size();
    return screens > 0 ? static_cast<int>(screens) : 1;
}

bool renderAdapterInfo(int index, AdapterInfo* info)
{
    // Describing the adapter needs a device: the first one made tells, else one is built here.
    if (!info || index < 0 || !probeAdapter())
        return false;
    const std::vector<DisplayMode> screens = readDisplayModes();
    // Index 0 is accepted even with no screens, matching the count of 1 from renderAdapterCount.
    if (index >= std::max<int>(1, static_cast<int>(screens.size())))
        return false;
    gpu::AdapterDescription a;
    {
        std::lock_guard lock(g_adapterMutex);
        a = g_adapter;
    }
    info->description = allocStringUtf8(a.description);
    info->deviceId = allocStringUtf8(a.deviceId);
    // The screen's current mode; none without an X display.
    const DisplayMode mode = screens.empty() ? DisplayMode{} : screens[static_cast<std::size_t>(index)];
    info->displayWidth = mode.width;
    info->displayHeight = mode.height;
    info->maxTextureWidth = a.maxTextureWidth;
    info->maxTextureHeight = a.maxTextureHeight;
    info->refreshRate = mode.refreshRate;
    return true;
}

int maxTextureWidth() { return g_maxTextureWidth; }
int maxTextureHeight() { return g_maxTextureHeight; }

CD3DRenderEx::CD3DRenderEx() = default;

CD3DRenderEx::~CD3DRenderEx() { Uninit(); }

// A second call on a live renderer returns true and keeps the first window and adapter.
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
    // createDeviceObjects can fail halfway. What it made belongs to the device, so it is released
    // before the device goes; the fonts stay for another try.
    if (!createDeviceObjects()) {
        releaseDeviceObjects();
        device_.reset();
        return false;
    }
    CreateTestPixels();
    setDefaultState();
    frameSender_.open();
    return true;
}

// Used by Init and ResetDevice. It overwrites labelTexture_ and images_ without releasing them, so
// releaseDeviceObjects must have run on an earlier set. The fonts are kept across resets and made
// here only if missing.
bool CD3DRenderEx::createDeviceObjects()
{
    if (!labelFont_)
        labelFont_ = TextFont::create("Arial", 16);
    if (!bigFont_)
        bigFont_ = TextFont::create("Arial", 180);
    if (!labelFont_ || !bigFont_)
        return false;
    labelTexture_ = new gpu::Texture(device_.get(), 300, 180, 4, 8, true);
    if (!labelTexture_->valid())
        return false;
    // The pictures are drawn once per process; each device gets its own textures.
    static const std::vector<BuiltinPicture> pictures = [] {
        // The font is needed just while drawing; if it can't be made, null is passed and the
        // placard stays without text.
        auto placardFont = TextFont::create("Arial", 96);
        return makeBuiltinPictures(placardFont.get());
    }();
    for (const auto& picture : pictures) {
        auto* t = new gpu::Texture(device_.get(), picture.width, picture.height, 4, 8, false);
        if (!t->valid()) {
            t->Release();
            return false;
        }
        t->uploadBgra(picture.bgra.data(), picture.width * 4);
        images_[picture.id] = t;
    }
    // Not fatal: the renderer starts without it, so SetRenderTarget has to check for it.
    if (!loadEffect("main"))
        writeLog("CD3DRenderEx: the master effect \"main\" could not be loaded");
    return true;
}

// Leaves fonts, video textures and handles alone. The pointers are nulled, so a repeated call
// finds nothing to release and CreateTestPixels knows to make a new target.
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
    // GL objects can be deleted only with their context current, so this comes before the
    // releases.
    device_->makeCurrent();
    {
        std::lock_guard lock(videoMutex_);
        // Drops each picture's own references and then deletes the picture itself; pointers that
        // callers kept are dangling from here on.
        for (VideoTexture* t : videoTextures_) {
            for (gpu::Resource* r : {static_cast<gpu::Resource*>(t->uploadSurface),
                                     static_cast<gpu::Resource*>(t->systemSurface),
                                     static_cast<gpu::Resource*>(t->systemTexture),
                                     static_cast<gpu::Resource*>(t->displayTexture)})
                if (r)
                    r->Release();
            av_frame_free(&t->heldFrame);
            delete t->converter;
            delete t;
        }
        videoTextures_.clear();
    }
    {
        // nextHandle_ is not reset here, so an old number doesn't turn up on a new texture after
        // another Init.
        std::lock_guard lock(handleMutex_);
        textureHandles_.clear();
        textureHandleOf_.clear();
        videoHandles_.clear();
    }
    device_->setRenderTarget(nullptr);
    releaseDeviceObjects();
    frameSender_.close();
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
    // antiAlias_ is read when a chain is made, so a later SetAntiAlias doesn't alter existing
    // chains.
    auto* chain = new gpu::SwapChain(device_.get(), window, width, height, antiAlias_);
    if (!chain->valid()) {
        chain->Release();
        writeLog("CD3DRenderEx::CreateSwapChain failed,width[%d],height[%d]", width, height);
        return false;
    }
    *out = chain;
    return true;
}

// Swaps the chain for a new one on the same window, taking the window's size when width and height
// are both 0. An unchanged size returns early, so it doesn't pick up a new anti-alias level. If
// creation fails, the old chain has been released and *chain is null.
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

// With real false, the target is just a number with no texture behind it, and needs no device.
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
    auto* t = new gpu::Texture(device_.get(), width, height, 4, 8, true);
    if (!t->valid() || !t->framebuffer()) {
        t->Release();
        return false;
    }
    out->texture = t;
    out->number = 0;
    // Registers the texture at once, so that effects can be given it by number;
    // ReleaseTargetTexture removes the entry.
    textureHandle(t);
    return true;
}

bool CD3DRenderEx::ReleaseTargetTexture(TargetHandle handle, bool real)
{
    if (!handle)
        return false;
    if (real && handle.texture) {
        // Forgotten first, so that no lookup finds a texture that is being freed.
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
    // Nothing would be seen, so skipping the present counts as success.
    if (!s.visible || s.outsideAncestor || s.minimised)
        return true;
    return device_->present(chain);
}

// EndScene needs the same flag: it switches blending off only if told to.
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

// Kind 2 takes a texture, 3 a swap chain and 7 a ready surface. Without a view, the matrix and
// canvasScale_ stay as they were. With one, view->region is the part of the canvas to show and
// view->viewport is where it lands on the target.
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
        // Uses up one of the caller's references, so a caller that wants to keep the surface adds
        // one first, as CaptureToSurface does.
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
    // Edge lengths, not coordinate differences, so a turned region keeps its size.
    const double width = std::hypot(tr.x - tl.x, tr.y - tl.y);
    const double height = std::hypot(bl.x - tl.x, bl.y - tl.y);
    const double dx = br.x - bl.x, dy = br.y - bl.y;
    constexpr double pi = 3.14159265358979323846;
    // Direction of the bottom edge, from 0 up to 2 pi. The axis-aligned cases come first, to give
    // exact angles and spare vertical edges the division by dx.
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
        // atan covers just the right half-plane, so the results are shifted: dx = -1, dy = 1 gives
        // -pi/4 + pi = 3pi/4, and dx = 1, dy = -1 gives -pi/4 + 2pi = 7pi/4.
        a = std::atan(dy / dx);
        if (dx < 0)
            a += pi;
        else if (dy < 0)
            a += 2 * pi;
    }
    // The camera looks down on the region's centre from half its height, so
    // that its 90-degree view takes in exactly the region: centre and distance
    // are kept exact (a region of odd size has its centre between pixels).
    const float ex = static_cast<float>((tl.x + br.x) / 2);
    const float ey = static_cast<float>((tl.y + br.y) / 2);
    const float ez = static_cast<float>(height / 2);
    // The up vector turns with the region: at a = 0 it is (0, -1, 0), as canvas y grows downward,
    // and at a = pi/2 it is (1, 0, 0).
    const Mat4 viewM = Mat4::lookAtLH({ex, ey, ez}, {ex, ey, 0},
                                      {static_cast<float>(std::sin(a)), static_cast<float>(-std::cos(a)), 0});
    // A region 1080 high is seen from 540 away. The canvas plane at height / 2 lies nearer than
    // the far plane, and beyond the near plane of 1 for heights above 2.
    const Mat4 proj = Mat4::perspectiveFovLH(static_cast<float>(pi / 2), static_cast<float>(width / height), 1.0f,
                                             static_cast<float>(std::max(width, height)));
    // Quads are given with pixel centres on whole numbers (a corner at x - 0.5,
    // see quadVertices), as pretransformed ones are; the target's pixel centres
    // lie half a pixel in from its edges. Moved back by half a canvas pixel, a
    // canvas pixel's edges land on the edges of the target pixels it covers,
    // at any scale and turn of the region.
    wvp_ = Mat4::translation(0.5f, 0.5f, 0) * viewM * proj;
    if (Effect* e = effect("main"))
        e->setMatrix("g_WVP", wvp_);

    auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    const int x = round(view->viewport.topLeft.x), y = round(view->viewport.topLeft.y);
    const double viewportHeight = std::hypot(view->viewport.bottomLeft.x - view->viewport.topLeft.x,
                                             view->viewport.bottomLeft.y - view->viewport.topLeft.y);
    // Target pixels per canvas pixel: a region 540 high in a viewport 1080 high gives 2.
    canvasScale_ = height > 0 && viewportHeight > 0 ? viewportHeight / height : 1;
    device_->setViewport(gpu::Rect{x, y, round(view->viewport.topRight.x), round(view->viewport.bottomLeft.y)});
    return true;
}

// The caller gets a reference of its own. Passing the surface back to SetRenderTarget as kind 7
// uses it up, which suits saving and restoring a target.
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
    // A texture keeps one number for as long as it is registered. No reference is added here, so
    // forgetTextureHandle has to run before the texture is freed.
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

// Compiles an embedded effect on first use. Failures aren't remembered, so each further request
// tries again.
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
    // SetRenderTarget may have run while the effect was missing, so a new one is given the current
    // matrix.
    if (name == "main")
        e->setMatrix("g_WVP", wvp_);
    effects_[name] = std::move(e);
    return true;
}

// The value arrives as text and kind says how to read it: 0 float, 1 bool, 2 integer, 3 texture
// handle, 4 picture handle. The effect is loaded if need be, and the parameter must exist in it.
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
        // Just these two spellings mean true; "1", "True" and null set false.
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
        VideoTexture* picture = nullptr;
        {
            // Held for the lookup alone, so converting a picture below doesn't block other
            // threads' handles.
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
                picture = it->second;
            }
        }
        // A picture still in planes is converted for the effects that read it
        // as a texture; they read the whole picture.
        if (picture) {
            notePictureUse(picture, false, 0, 0, false);
            texture = pictureTexture(picture);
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

IOutEffect* CD3DRenderEx::CreateOutEffect(const char* name)
{
    if (!device_ || !name)
        return nullptr;
    if (std::strcmp(name, "WaveEffect") == 0)
        return new CWaveEffect(device_.get());
    if (std::strcmp(name, "Fragment") == 0)
        return new CFragment(device_.get());
    return nullptr;
}

// ---------------------------------------------------------------- anti-aliasing, viewport, test pixels

bool CD3DRenderEx::GetAntiAliasMax(int* level)
{
    if (!level)
        return false;
    *level = 0;
    if (!device_)
        return false;
    // Picks the highest listed level the device can do: 6 samples give 4. Level 1 matches whatever
    // the device reports.
    for (int l : {16, 8, 4, 2, 1})
        if (l == 1 || l <= device_->maxSamples()) {
            *level = l;
            break;
        }
    return true;
}

// 0 and 1 both mean off and are stored as 0, which GetAntiAlias reports as 1. Higher levels need a
// device to check against; 3 is accepted if the device allows 3 or more.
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

// Makes the 2 by 1 target if there is none and fills it from testPixels_. Those bytes outlive the
// texture, so ResetDevice brings the last values back.
bool CD3DRenderEx::CreateTestPixels()
{
    if (!device_)
        return false;
    testPixelsCreated_ = true;
    if (!testTarget_) {
        testTarget_ = new gpu::Texture(device_.get(), 2, 1, 4, 8, true);
        testTarget_->uploadBgra(testPixels_.data(), 8);
    }
    return testTarget_->valid();
}

bool CD3DRenderEx::SetTestPixels(int value)
{
    if (!testPixelsCreated_)
        return false;
    // Two pixels in B, G, R, A order. The left one carries the low 24 bits of value, so 0x123456
    // becomes 56 34 12 FF; the right one carries the counter in its red byte.
    testPixels_ = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
                   static_cast<std::uint8_t>((value >> 16) & 0xFF), 0xFF, 0x51, 0x5A,
                   static_cast<std::uint8_t>(g_testCounter.load()), 0xFF};
    // Raised after use and wrapped from 255 to 0, so testPixelCounter gives the number for the
    // next call.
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
    // Corners 2 and 3 are on the right, 1 and 3 on the last row: at 1920x1080, corner 3 puts the
    // two pixels at x 1918 and 1919, y 1079.
    const int x = (corner == 2 || corner == 3) ? w - 2 : 0;
    const int y = (corner == 1 || corner == 3) ? h - 1 : 0;
    device_->setBlendReplace(true);
    drawPicture(testTarget_, gpu::Rect{x, y, x + 2, y + 1}, true);
    device_->setBlendReplace(false);
    return true;
}

// ---------------------------------------------------------------- device loss

int CD3DRenderEx::TestCooperativeLevel() { return device_ ? device_->cooperativeLevel() : 1; }

// Video pictures survive as objects while their GPU textures are dropped and then remade from
// heldFrame. On failure device_ stays, and a later call can start over, since the release steps
// skip what is already gone.
bool CD3DRenderEx::ResetDevice()
{
    if (!device_)
        return false;
    {
        std::lock_guard lock(videoMutex_);
        for (VideoTexture* t : videoTextures_) {
            if (t->displayTexture) {
                // The old number stops resolving, while the picture's own entry in videoHandles_
                // is kept.
                forgetTextureHandle(t->displayTexture);
                t->displayTexture->Release();
                t->displayTexture = nullptr;
            }
            if (t->uploadSurface) {
                t->uploadSurface->Release();
                t->uploadSurface = nullptr;
            }
            t->inPlanes = false;
            t->displayCurrent = false;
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
        // Pictures with no held frame, or one without data buffers, are not refilled here.
        // videoMutex_ is held during each upload.
        for (VideoTexture* t : videoTextures_)
            if (t->heldFrame && t->heldFrame->buf[0])
                PutFrameToVideoTexture(t->heldFrame, t, true);
    }
    CreateTestPixels();
    setDefaultState();
    return true;
}

} // namespace pellumar
