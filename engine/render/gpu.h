// The renderer's device layer over OpenGL 3.3 core through EGL: one device with
// its context, textures that can be render targets, surfaces in the upload
// layouts of video frames (converted to RGB by the GPU when stretched), swap
// chains on windows, read-back and a simulated device loss for recovery tests.
//
// Pictures are kept top row first everywhere: texture row 0 is the top of the
// picture and target pixel (0, 0) is its top-left corner.
#pragma once

#include "engine/render/gl.h"
#include "engine/render/mat4.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pellumar::gpu {

// Layouts of surfaces: BGRA with or without alpha, and the YUV upload layouts.
enum class Format { A8R8G8B8, X8R8G8B8, YV12, NV12, YUY2, UYVY };

// Matrix of the YUV upload layouts: what the frame's colour space names.
enum class ColourMatrix { Bt601, Bt709 };

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Window identifier: an X11 window id, or an off-screen window of this process.
using WindowId = std::uint64_t;

class Device;
class SwapChain;
class Texture;

// Reference-counted device object; the last Release frees it (on the device's
// thread: releases from other threads are carried out there later).
class Resource {
public:
    explicit Resource(Device* device) : device_(device) {}
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();
    Device* device() const { return device_; }

protected:
    Device* device_;

private:
    std::atomic<std::uint32_t> refs_{1};
};

// A picture on the GPU, known by its size, its channels (4: BGRA with alpha,
// 3: opaque colour) and the bits of each channel (8 or 16). What layout its
// pixels came from is the uploader's business.
class Texture final : public Resource {
public:
    Texture(Device* device, int width, int height, int channels, int bits, bool renderTarget);
    ~Texture() override;

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    int bits() const { return bits_; }
    bool opaque() const { return channels_ < 4; }
    bool isRenderTarget() const { return renderTarget_; }
    bool valid() const { return tex_ != 0; }
    GLuint glTexture() const { return tex_; }
    GLuint framebuffer(); // created on first use
    // Holds DXT blocks (drawn as they are; not a source of copies).
    bool holdsBlocks() const { return blockBytes_ != 0; }

    // Replaces the pixels with top-down BGRA rows (pitch in bytes).
    void uploadBgra(const std::uint8_t* data, int pitch);
    // Replaces the pixels with DXT blocks of 4 x 4 pixels, blockBytes each
    // (8: DXT1, 16: DXT5); the texture is then no render target.
    bool uploadCompressed(const std::uint8_t* data, int pitch, int blockBytes);

private:
    int width_, height_;
    int channels_, bits_;
    bool renderTarget_;
    int blockBytes_ = 0;
    GLuint tex_ = 0;
    GLuint fbo_ = 0;
};

// A two-dimensional picture: a standalone surface in an upload layout or in
// system memory, level 0 of a texture, or the back buffer of a swap chain.
class Surface final : public Resource {
public:
    enum class Kind { Upload, SystemMemory, TextureLevel, BackBuffer };

    Surface(Device* device, Kind kind, int width, int height, Format format);
    Surface(Device* device, Texture* texture);   // level 0 (holds a reference)
    Surface(Device* device, SwapChain* chain);   // back buffer 0 (holds a reference)
    ~Surface() override;

    Kind kind() const { return kind_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    Texture* texture() const { return texture_; }
    SwapChain* chain() const { return chain_; }

    // CPU access to Upload and SystemMemory surfaces. Planar layouts are laid
    // out as one block of pitch-wide rows: YV12 is Y, then V, then U at half
    // pitch; NV12 is Y, then the interleaved UV rows.
    std::uint8_t* lock(int* pitch);
    // Uploads what was written (Upload surfaces) to the GPU.
    void unlock();
    // Uploads the planes of an Upload surface straight from rows elsewhere
    // (one pointer and line size in bytes per plane of the layout); false when
    // a line size does not hold whole texels.
    bool uploadPlanes(const std::uint8_t* const* data, const int* linesize);
    // Whether uploadPlanes would take these rows.
    bool takesPlanes(const std::uint8_t* const* data, const int* linesize) const;
    const std::uint8_t* memory() const { return memory_.data(); }
    int pitch() const { return pitch_; }

    GLuint plane(int i) const { return planes_[i]; }

    // The matrix a YUV upload surface converts with when stretched to RGB.
    ColourMatrix colourMatrix() const { return matrix_; }
    void setColourMatrix(ColourMatrix matrix) { matrix_ = matrix; }

private:
    void createPlanes();

    Kind kind_;
    int width_, height_;
    Format format_;
    Texture* texture_ = nullptr;
    SwapChain* chain_ = nullptr;
    std::vector<std::uint8_t> memory_;
    std::size_t bytes_ = 0;
    int pitch_ = 0;
    GLuint planes_[3] = {0, 0, 0};
    // U and V rows side by side for layouts whose chroma is uploaded as pairs.
    std::vector<std::uint8_t> pairs_;
    ColourMatrix matrix_ = ColourMatrix::Bt601;
};

class SwapChain final : public Resource {
public:
    SwapChain(Device* device, WindowId window, int width, int height, int samples);
    ~SwapChain() override;

    bool valid() const { return ok_; }
    WindowId window() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    // Framebuffer that drawing goes to (multisampled when samples > 1).
    GLuint drawFramebuffer() const { return samples_ > 1 ? msaaFbo_ : fbo_; }
    // Single-sample picture of the back buffer (resolved first when needed).
    GLuint resolvedTexture();
    GLuint resolvedFramebuffer();
    EGLSurface eglSurface() const { return surface_; }

    // A frame composed in memory (see Device::copyIntoTarget): while active,
    // the chain's picture is in rows and not in its GL buffer. clear is the
    // colour of the frame's clear, which every pixel no copy wrote keeps;
    // filled says that every pixel of the rows is the frame's already.
    struct MemoryFrame {
        bool active = false;
        bool filled = false;
        std::uint32_t clear = 0;
        std::vector<Rect> copied;
        // The rows of this frame (null until something writes them): shared
        // with the X server, or own when the server shares no memory with us.
        std::uint8_t* rows = nullptr;
        bool shared = false;
        std::vector<std::uint8_t> own;
    };
    MemoryFrame& memoryFrame() { return memory_; }
    GLuint glTexture() const { return tex_; }
    GLuint glFramebuffer() const { return fbo_; }

private:
    WindowId window_;
    int width_, height_, samples_;
    bool ok_ = false;
    GLuint tex_ = 0, fbo_ = 0, msaaRb_ = 0, msaaFbo_ = 0;
    EGLSurface surface_ = EGL_NO_SURFACE;
    MemoryFrame memory_;
};

struct WindowState {
    bool exists = false;
    bool visible = false;
    bool minimised = false;
    int width = 0, height = 0;  // client area
    // Outside the area of its third-level ancestor (entirely above or below it).
    bool outsideAncestor = false;
};

// Vertex of every quad: position (x, y, z, rhw or 1), ARGB colour, texture coordinate.
struct Vertex {
    float x, y, z, w;
    std::uint32_t color;
    float u, v;
};

struct AdapterDescription {
    std::string description;
    std::string deviceId;   // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    int maxTextureWidth = 0, maxTextureHeight = 0;
};

class Device {
public:
    // Headless (EGL surfaceless) when x11 is false; else on the X11 display.
    static std::unique_ptr<Device> create(bool x11, std::string* error);
    // How many devices EGL lists, read from its device list without initialising a
    // display or making a context; -1 when the list cannot be read.
    static int listedDeviceCount();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const AdapterDescription& adapter() const { return adapter_; }
    int maxSamples() const { return maxSamples_; }
    bool isX11() const { return xdisplay_ != nullptr; }

    // Makes the context current on the calling thread (the render thread).
    void makeCurrent();
    bool onDeviceThread() const { return std::this_thread::get_id() == thread_; }

    // Render target: a TextureLevel or BackBuffer surface; null for none.
    bool setRenderTarget(Surface* target);
    Surface* renderTarget() const { return target_; }
    int targetWidth() const;
    int targetHeight() const;
    void setViewport(const Rect& viewport);
    Rect viewport() const { return viewport_; }
    void clear(std::uint32_t argb);
    void clearRect(const Rect& rect, std::uint32_t argb);

    void setBlend(bool on);
    bool blend() const { return blend_; }
    void setBlendReplace(bool replace); // one/zero instead of alpha/inverse alpha
    void setDepthTest(bool on);

    // Stretches a source rectangle onto a destination rectangle, converting
    // YUV layouts to RGB. Null rectangles mean the whole surface.
    bool stretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect, bool linear);
    // Binds a surface's planes to the program's u_p0..u_p2 from firstUnit on, with
    // the uniforms of its layout's colour GLSL; returns the next free unit.
    int bindPlanes(Surface* source, GLuint program, int firstUnit, bool linear);
    void unbindPlaneSamplers(int firstUnit);
    // Reads a render target (TextureLevel or BackBuffer) into a SystemMemory surface of its size.
    bool readRenderTarget(Surface* source, Surface* dest);
    // Reads BGRA rows of a texture (top row first).
    bool readTexture(Texture* texture, const Rect& rect, std::uint8_t* out);

    // Draws a triangle fan of 4 vertices with the bound program (2D: pretransformed).
    void drawQuad(const Vertex* vertices, int count, GLenum mode = GL_TRIANGLE_FAN);
    // Uploads vertices for a following draw of many triangles.
    void drawTriangles(const float* xyzuv, int vertexCount);

    // Built-in programs: vertex colour or stage-0 texture (fixed function).
    void useFixedFunction(Texture* stage0, bool transform3D, const Mat4& wvp);
    // Binds the generic vertex stage of a program: 3D (wvp) or pretransformed.
    void bindVertexStage(GLuint program, bool transform3D, const Mat4& wvp);

    // Presents a swap chain to its window; false when the device is lost.
    bool present(SwapChain* chain);

    // Frames composed in memory. A headless device shows a window of the
    // host's desktop by reading the chain's picture back into rows the X
    // server shows. Where a frame is only opaque upright pictures and boxes
    // of one colour, the rasterizer's pass and that read are work for
    // nothing: a clear of such a chain (single-sampled, presenting into a host
    // window) starts a frame in memory instead, copyIntoTarget,
    // scaleIntoTarget and fillIntoTarget write straight into the rows the
    // window is shown from, and the present shows them with the clear's colour
    // where nothing was written. The first other drawing into the chain,
    // or a read of its picture, uploads the rows to its GL buffer and the
    // frame goes on there. On by default.
    void setMemoryFrames(bool on) { memoryFrames_ = on; }
    bool memoryFrames() const { return memoryFrames_; }
    // Copies opaque BGRA rows (top row first, pitch bytes apart) of width x
    // height into the current target with their top-left pixel at (x, y),
    // clipped to the viewport, when the target is a chain composing its frame
    // in memory. False when it is not: the caller draws the picture in GL.
    bool copyIntoTarget(const std::uint8_t* rows, int pitch, int width, int height, int x, int y);
    // Lets write put opaque BGRA rows (top row first, its pointer at the
    // box's top-left pixel, the rows the given bytes apart) straight into the
    // current target, when the target is a chain composing its frame in
    // memory and the box lies wholly in the viewport and the target. False
    // when it does not, or when write failed (what it wrote is then drawn
    // over by the caller's drawing in GL).
    bool writeIntoTarget(const Rect& box, const std::function<bool(std::uint8_t*, std::ptrdiff_t)>& write);
    // The part of a box that lies in the viewport and the current target
    // (empty when none does).
    Rect visibleInTarget(const Rect& box) const;
    // Scales opaque BGRA rows of width x height onto the box (x0, y0)-(x1, y1)
    // of the current target, in target pixels, as the rasterizer draws a
    // picture on that box with bilinear filtering (up to the rounding of its
    // weights): the pixels whose centres lie in the box, clipped to the
    // viewport. False when the target does not compose its frame in memory,
    // or when a side of the box lies so near a line of pixel centres that the
    // pixels it covers depend on the rasterizer's rounding: the caller draws
    // the picture in GL then.
    bool scaleIntoTarget(const std::uint8_t* rows, int pitch, int width, int height, double x0, double y0, double x1,
                         double y1);
    // Fills the pixels of the current target whose centres lie in the box
    // with an opaque colour, on the same terms as scaleIntoTarget.
    bool fillIntoTarget(double x0, double y0, double x1, double y1, std::uint32_t argb);
    // Whether the current target composes its frame in memory.
    bool targetInMemory() const;
    // Puts a chain's frame composed in memory into its GL buffer (nothing when
    // it is not in memory): before anything draws into or reads that buffer.
    void settleMemoryFrame(SwapChain* chain);
    // Frames presented from memory so far (for diagnostics and tests).
    std::uint64_t memoryPresents() const { return memoryPresents_; }
    // The off-screen window table of the headless display.
    static WindowId createOffscreenWindow(int width, int height);
    static void destroyOffscreenWindow(WindowId window);
    static void setOffscreenWindowState(WindowId window, bool visible, bool minimised, bool outsideAncestor);
    // The last presented picture of an off-screen window as BGRA (top row first).
    // Presents read the picture back only for two seconds after a read; a read
    // that finds the last present not read back waits for the render thread
    // to read it (at most 10 s; at once when the device went away).
    static std::vector<std::uint8_t> offscreenWindowPixels(WindowId window, int* width, int* height);
    // On the device's thread once a frame: reads back the pictures that
    // readers wait for and no present read back.
    void serveOffscreenReads();
    WindowState windowState(WindowId window) const;
    // On the device's thread: changes and exposures of the windows it presents
    // to so far (events of its display taken up now; off-screen windows' state
    // changes count too). A loop that rests redraws when the count moved;
    // fd receives the connection to wait on for the next one (-1: none).
    std::uint64_t windowNotices(int* fd);

    // Device loss: GL keeps its objects, so a loss is only ever simulated.
    // The next present fails; the level then reports "lost" for pollsLost polls
    // and "ready to be reset" afterwards until reset() is called.
    void simulateLoss(int pollsLost);
    int cooperativeLevel(); // 0 usable, 1 lost, 2 ready to be reset
    bool reset();

    // Frees GL objects released on other threads.
    void collectGarbage();
    void deferDelete(GLenum kind, GLuint name);

    GLuint compileProgram(const std::string& vertex, const std::string& fragment, std::string* log);
    static const char* vertexShaderSource();

    EGLDisplay eglDisplay() const { return display_; }
    EGLContext eglContext() const { return context_; }
    EGLConfig eglConfig() const { return config_; }
    void* xdisplay() const { return xdisplay_; }
    // A headless device presents into windows of the host's X display by
    // copying the picture: that display's connection, opened on first use;
    // null when there is none.
    void* hostDisplay() const;
    // A chain presenting into a host window goes: what its presents kept for
    // the window (rows shared with the X server) is given back.
    void forgetHostWindow(WindowId window);

private:
    Device() = default;
    bool init(bool x11, std::string* error);
    GLuint conversionProgram(Format format);
    // Binds the current target's framebuffer again (viewport untouched).
    void rebindTarget();

    AdapterDescription adapter_;
    int maxSamples_ = 1;
    std::thread::id thread_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLConfig config_ = nullptr;
    EGLSurface pbuffer_ = EGL_NO_SURFACE;
    void* xdisplay_ = nullptr;
    mutable void* hostDisplay_ = nullptr;
    mutable std::once_flag hostDisplayOnce_;
    mutable std::atomic<bool> hostDisplayTried_{false};
    // The picture read back for a host window, kept between presents.
    std::vector<std::uint8_t> presentPixels_;
    bool memoryFrames_ = true;
    std::uint64_t memoryPresents_ = 0;
    bool composesInMemory(SwapChain* chain);
    std::uint8_t* memoryRows(SwapChain* chain);
    void fillUncovered(SwapChain* chain);
    bool coveredInMemory(double x0, double y0, double x1, double y1, Rect* covered) const;
    void noteWritten(SwapChain* chain, const Rect& written);
    // Where each column of a scaled picture samples: the left texel of the
    // pair and the pair's weights (four lanes each, left then right); and a
    // row of the picture mixed down between two of its rows.
    struct ScaleColumn {
        int texel;
        std::uint16_t weights[8];
    };
    std::vector<ScaleColumn> scaleColumns_;
    std::vector<std::uint32_t> scaleRow_;
    void settleTarget();

    GLuint vao_ = 0, vbo_ = 0, bigVbo_ = 0;
    GLuint fixedProgram_ = 0;
    GLuint convPrograms_[8] = {};
    GLuint samplers_[2] = {0, 0}; // linear, point
    Surface* target_ = nullptr;
    Rect viewport_;
    bool blend_ = false;
    bool blendReplace_ = false;

    int lostPolls_ = 0;
    bool lost_ = false;
    bool failNextPresent_ = false;

    std::mutex garbageMutex_;
    std::vector<std::pair<GLenum, GLuint>> garbage_;
};

// Writes a[0], b[0], a[1], b[1], ... for count samples of each.
void interleaveBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int count);

// Colour conversion of the YUV upload layouts: the luma level is kept (the
// drawing applies limited-range expansion on request) and chroma is scaled so
// that expansion afterwards gives the matrix's RGB exactly.
void yuvToRgb(float y, float u, float v, float rgb[3], ColourMatrix matrix = ColourMatrix::Bt601);

} // namespace pellumar::gpu
