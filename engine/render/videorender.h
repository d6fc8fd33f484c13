// The engine's renderer interface and the records it draws from.
#pragma once

#include "engine/base/adapter.h"
#include "engine/render/gpu.h"
#include "engine/base/routines.h"

#include <cstdint>
#include <string>
#include <type_traits>

struct AVFrame;

namespace pellumar {

class DrawnConverter;

static_assert(std::is_same_v<HWND, gpu::WindowId>);

// The canvas region a target shows and the viewport in target pixels.
struct ViewSetup {
    PointRect region;
    PointRect viewport;
};

struct ShapeStyle {
    std::uint32_t color;
    std::int32_t lineWidth;
    std::int32_t kind; // 1 plain outline, 2 pattern outline, 3 and 4 filled
};

// One picture on the GPU: the last frame of a player, a still image, a cover
// mask, an effect buffer or a captured region.
struct VideoTexture {
    gpu::Surface* uploadSurface = nullptr;
    gpu::Surface* systemSurface = nullptr;
    gpu::Texture* systemTexture = nullptr;
    gpu::Texture* displayTexture = nullptr;
    AVFrame* heldFrame = nullptr;
    std::int32_t uploadMarker = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t sourceWidth = 0, sourceHeight = 0;
    bool alpha = true;
    // The latest picture is in the upload surface's planes and is converted
    // where it is drawn; the display texture holds it once something needed it.
    bool inPlanes = false;
    bool displayCurrent = false;
    // The upload surface's planes are still to be filled from the held
    // frame's rows: they go to the GPU when something draws from them, so a
    // picture only copied in memory never goes there.
    bool planesPending = false;
    // Engine handle under which effect parameters may name this record.
    std::uint64_t handle = 0;
    // The latest picture was scaled on decoding to the size it is drawn at:
    // its alpha is 255 everywhere, and its levels may be expanded already.
    bool opaquePixels = false;
    bool levelsExpanded = false;
    // What the uses since its owner last looked asked of the pictures (see
    // CD3DRenderEx::takeDrawnSize): how many, how many of them copied the
    // picture 1:1 into a frame composed in memory, the size and expansion of
    // the plain draws, and whether one needed the whole picture.
    std::int32_t drawsSeen = 0;
    std::int32_t copiesSeen = 0;
    std::int32_t plainWidth = 0, plainHeight = 0;
    bool plainExpand = false;
    bool wholeNeeded = false;
    // Converts the planes of pictures scaled on decoding into the rows of
    // frames composed in memory (made on first use, owned by the record).
    DrawnConverter* converter = nullptr;
};

struct RenderItemParams {
    float alpha = 1;
    float bright = 0, contrast = 0, saturation = 0;
    float feather = 0;
    float corner = 0;
    float clipLeft = 0, clipRight = 0, clipTop = 0, clipBottom = 0;
    PointRect sourceQuad;
    PointRect destQuad;
    std::int32_t sourceWidth = 0, sourceHeight = 0;
    std::int32_t fileAlpha = 1;
    std::int32_t expandRange = 0;
    std::int32_t keepAspect = 0;
    std::int32_t noBars = 0;
    float aspect = 0;
    std::uint32_t barColor = 0xFF000000;
    std::int32_t matteOn = 0;
    std::uint32_t matteColor = 0;
    float matteRange = 0;
    std::int32_t coverOn = 0;
    std::int32_t coverReverse = 0;
    VideoTexture* coverImage = nullptr;
    std::int32_t hdrToSdr = 0;
};

// What SetRenderTarget kind 7 and GetRenderTarget exchange.
using RenderSurface = gpu::Surface;
using SwapChainPtr = gpu::SwapChain;
using TexturePtr = gpu::Texture;

// A target texture handle: a real texture, or a process-wide number standing in for one.
struct TargetHandle {
    gpu::Texture* texture = nullptr;
    std::uint32_t number = 0;
    explicit operator bool() const { return texture || number; }
};

// The live preview stream as the renderer and the engine root see it.
class IOutputManager {
public:
    virtual ~IOutputManager() = default;
    // Packed RGB rows (red, green, blue) of one captured frame with its time stamp in ms; the
    // data is valid only during the call. 0 when no stream is open, else the encoder's result.
    virtual int SendFrame(const std::uint8_t* rgb, int width, int height, int stamp) = 0;
    // Opens a stream listening on a free TCP port of host; 0 and its URL, or -1.
    virtual int OpenStream(const char* host, std::string* url) = 0;
    // The same for one receiver: only connections from the receiver's
    // address (a literal IPv4 or IPv6 address) are served.
    virtual int OpenStreamFor(const char* host, const char* receiver, std::string* url) = 0;
    // Closes the stream of that URL (exactly as OpenStream gave it); 0.
    virtual int CloseStream(const std::string& url) = 0;
    virtual int GetStreamCount() = 0;
};

class IOutEffect;

// The renderer's operations, in slot order.
class IVideoRender {
public:
    virtual ~IVideoRender() = default;
    virtual bool Init(HWND window, int adapter) = 0;
    virtual bool Uninit() = 0;
    virtual bool SetOutputManager(IOutputManager* manager) = 0;
    virtual bool CreateSwapChain(HWND window, gpu::SwapChain** out, int width, int height) = 0;
    virtual bool ResizeSwapChain(gpu::SwapChain** chain, int width, int height) = 0;
    virtual bool ReleaseSwapChain(gpu::SwapChain* chain) = 0;
    virtual bool CreateTargetTexture(int width, int height, TargetHandle* out, bool real) = 0;
    virtual bool ReleaseTargetTexture(TargetHandle handle, bool real) = 0;
    virtual bool GetTextureSize(gpu::Texture* texture, int* width, int* height) = 0;
    virtual bool PresentSwapChain(gpu::SwapChain* chain) = 0;
    virtual bool BeginScene(bool blend) = 0;
    virtual bool EndScene(bool blend) = 0;
    virtual bool SetRenderTarget(int kind, void* object, const ViewSetup* view) = 0;
    virtual bool GetRenderTarget(gpu::Surface** out) = 0;
    virtual bool Clear(std::uint32_t argb) = 0;
    virtual bool CreateVideoTexture(VideoTexture** out, int width, int height) = 0;
    virtual bool NoOp() = 0;
    virtual bool CreateVideoProcessor(AVFrame* frame, void** processor) = 0;
    virtual bool ReleaseObject(gpu::Resource* object) = 0;
    virtual bool CopyVideoTexture(VideoTexture* source, VideoTexture* dest) = 0;
    virtual int PutFrameToVideoTexture(AVFrame* frame, VideoTexture* texture, bool alpha) = 0;
    virtual int PutFrameWithVideoProcessor(AVFrame* frame, std::int64_t startMs, std::int64_t durationMs,
                                           VideoTexture* texture, void* processor, bool firstField) = 0;
    virtual bool CaptureToSurface(int kind, void* object, VideoTexture* texture, bool fit) = 0;
    virtual bool SendTexture(VideoTexture* texture, int mode, int stamp) = 0;
    virtual bool ReadCapturedPixels(VideoTexture* texture, std::uint8_t* buffer, int* size) = 0;
    virtual bool DrawVideoTexture(VideoTexture* texture, RenderItemParams* params, bool twoD) = 0;
    virtual bool DrawBuiltinImage(int id, RenderItemParams* params, bool twoD) = 0;
    virtual bool DrawItemTexture(gpu::Texture* texture, RenderItemParams* params, bool twoD, int sourceWidth,
                                 int sourceHeight) = 0;
    virtual bool DrawEffectQuad(const char* effect, const PointRect* source, int texWidth, int texHeight,
                                const PointRect* dest, VideoTexture* texture, bool twoD) = 0;
    virtual bool DrawQuad(const char* effect, const PointRect* source, int texWidth, int texHeight,
                          const PointRect* dest, std::uint32_t argb, bool twoD) = 0;
    virtual bool DumpVideoTexture(VideoTexture* texture, int tag) = 0;
    virtual bool DeleteVideoTexture(VideoTexture* texture) = 0;
    virtual bool DrawTexture2D(gpu::Texture* texture, RenderItemParams* params) = 0;
    virtual bool DrawShape(PointRect* quad, const ShapeStyle* style, bool twoD) = 0;
    virtual bool DrawLabel(const PointRect* quad, int horizontal, int vertical, int labelWidth, int labelHeight,
                           bool twoD) = 0;
    virtual bool DrawEditOverlay(const PointRect* quad, float angle, int flags) = 0;
    virtual bool RenderLabel(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor, int width,
                             int height) = 0;
    virtual bool SaveToImageFile(void* source, int sourceKind, int fileFormat, const PointRect* region,
                                 const char16_t* path) = 0;
    virtual bool CopyRenderTargetTo(gpu::Texture* texture) = 0;
    virtual bool ResetDevice() = 0;
    virtual int TestCooperativeLevel() = 0;
    virtual bool GetAntiAliasMax(int* level) = 0;
    virtual bool SetAntiAlias(int level) = 0;
    virtual bool GetAntiAlias(int* level) = 0;
    virtual bool CreateTestPixels() = 0;
    virtual bool SetTestPixels(int value) = 0;
    virtual bool DrawTestPixels(HWND window, int corner) = 0;
    virtual bool SaveViewport() = 0;
    virtual bool RestoreViewport() = 0;
    virtual bool WaitForVBlank(int swapChainIndex) = 0;
    virtual gpu::Device* GetDevice() = 0;
    virtual void* GetDeviceManager() = 0;
    virtual bool SetEffectParam(const char* effect, int kind, const char* name, const char16_t* value) = 0;
    virtual bool SetEffectTechnique(const char* effect, const char* technique) = 0;
    virtual IOutEffect* CreateOutEffect(const char* name) = 0;
    virtual bool DrawBigText(const char16_t* text, std::uint32_t argb, const gpu::Rect* rect) = 0;
};

// Adapter queries of the engine root. Every adapter renders through the one
// device; there is one for each screen of the X display (the primary screen
// first), each described with that screen's display mode, or one without a
// display mode where there is no X display.
int renderAdapterCount();
bool renderAdapterInfo(int index, AdapterInfo* info);
// Largest texture size of the adapter in use (8192 x 8192 until a device exists).
int maxTextureWidth();
int maxTextureHeight();

} // namespace pellumar
