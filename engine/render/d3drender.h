// The engine's renderer: device, swap chains, target switching with the canvas
// camera, video textures, item drawing, text and the effects.
#pragma once

#include "engine/render/effect.h"
#include "engine/render/udpframesender.h"
#include "engine/render/videorender.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellumar {

class TextFont;

class CD3DRenderEx final : public IVideoRender {
public:
    CD3DRenderEx();
    ~CD3DRenderEx() override;

    bool Init(HWND window, int adapter) override;
    bool Uninit() override;
    bool SetOutputManager(IOutputManager* manager) override;
    bool CreateSwapChain(HWND window, gpu::SwapChain** out, int width, int height) override;
    bool ResizeSwapChain(gpu::SwapChain** chain, int width, int height) override;
    bool ReleaseSwapChain(gpu::SwapChain* chain) override;
    bool CreateTargetTexture(int width, int height, TargetHandle* out, bool real) override;
    bool ReleaseTargetTexture(TargetHandle handle, bool real) override;
    bool GetTextureSize(gpu::Texture* texture, int* width, int* height) override;
    bool PresentSwapChain(gpu::SwapChain* chain) override;
    bool BeginScene(bool blend) override;
    bool EndScene(bool blend) override;
    bool SetRenderTarget(int kind, void* object, const ViewSetup* view) override;
    bool GetRenderTarget(gpu::Surface** out) override;
    bool Clear(std::uint32_t argb) override;
    bool CreateVideoTexture(VideoTexture** out, int width, int height) override;
    bool NoOp() override { return true; }
    bool CreateVideoProcessor(AVFrame* frame, void** processor) override;
    bool ReleaseObject(gpu::Resource* object) override;
    bool CopyVideoTexture(VideoTexture* source, VideoTexture* dest) override;
    int PutFrameToVideoTexture(AVFrame* frame, VideoTexture* texture, bool alpha) override;
    int PutFrameWithVideoProcessor(AVFrame* frame, std::int64_t startMs, std::int64_t durationMs,
                                   VideoTexture* texture, void* processor, bool firstField) override;
    bool CaptureToSurface(int kind, void* object, VideoTexture* texture, bool fit) override;
    bool SendTexture(VideoTexture* texture, int mode, int stamp) override;
    bool ReadCapturedPixels(VideoTexture* texture, std::uint8_t* buffer, int* size) override;
    bool DrawVideoTexture(VideoTexture* texture, RenderItemParams* params, bool twoD) override;
    bool DrawBuiltinImage(int id, RenderItemParams* params, bool twoD) override;
    bool DrawItemTexture(gpu::Texture* texture, RenderItemParams* params, bool twoD, int sourceWidth,
                         int sourceHeight) override;
    bool DrawEffectQuad(const char* effect, const PointRect* source, int texWidth, int texHeight,
                        const PointRect* dest, VideoTexture* texture, bool twoD) override;
    bool DrawQuad(const char* effect, const PointRect* source, int texWidth, int texHeight, const PointRect* dest,
                  std::uint32_t argb, bool twoD) override;
    bool DumpVideoTexture(VideoTexture* texture, int tag) override;
    bool DeleteVideoTexture(VideoTexture* texture) override;
    bool DrawTexture2D(gpu::Texture* texture, RenderItemParams* params) override;
    bool DrawShape(PointRect* quad, const ShapeStyle* style, bool twoD) override;
    bool DrawLabel(const PointRect* quad, int horizontal, int vertical, int labelWidth, int labelHeight,
                   bool twoD) override;
    bool DrawEditOverlay(const PointRect* quad, float angle, int flags) override;
    bool RenderLabel(const char16_t* text, std::uint32_t textColor, std::uint32_t backColor, int width,
                     int height) override;
    bool SaveToImageFile(void* source, int sourceKind, int fileFormat, const PointRect* region,
                         const char16_t* path) override;
    bool CopyRenderTargetTo(gpu::Texture* texture) override;
    bool ResetDevice() override;
    int TestCooperativeLevel() override;
    bool GetAntiAliasMax(int* level) override;
    bool SetAntiAlias(int level) override;
    bool GetAntiAlias(int* level) override;
    bool CreateTestPixels() override;
    bool SetTestPixels(int value) override;
    bool DrawTestPixels(HWND window, int corner) override;
    bool SaveViewport() override;
    bool RestoreViewport() override;
    // Nothing in the engine waits for a vertical blank: the render loop paces
    // its presents on its own schedule, and a swap chain shows its picture by
    // handing it to the X server (shared memory or the connection), which
    // offers no blank to wait on for such a picture. So it returns at once.
    bool WaitForVBlank(int) override { return true; }
    gpu::Device* GetDevice() override { return device_.get(); }
    void* GetDeviceManager() override { return nullptr; }
    bool SetEffectParam(const char* effect, int kind, const char* name, const char16_t* value) override;
    bool SetEffectTechnique(const char* effect, const char* technique) override;
    IOutEffect* CreateOutEffect(const char* name) override;
    bool DrawBigText(const char16_t* text, std::uint32_t argb, const gpu::Rect* rect) override;

    // Engine handles under which effect parameters name textures (kind 3) and
    // video textures (kind 4); 0 is never a handle.
    std::uint64_t textureHandle(gpu::Texture* texture);
    std::uint64_t videoTextureHandle(VideoTexture* texture) const { return texture ? texture->handle : 0; }

    // The picture of a video texture as an RGB texture at the record's size,
    // converted from the planes when it is not there yet (null when it has none).
    gpu::Texture* pictureTexture(VideoTexture* texture);
    // Fills the upload surface's planes from the held frame where they are
    // still to be filled (see VideoTexture::planesPending); false when that failed.
    bool uploadHeldPlanes(VideoTexture* texture);
    // Reference mode: every frame is converted to a full RGB texture at upload
    // and effect chains work at the picture's size.
    void setConvertAtUpload(bool on) { convertAtUpload_ = on; }
    bool convertAtUpload() const { return convertAtUpload_; }
    // The latest picture of a video texture as a source read from its planes
    // (point sampled, or filtered linearly); false when it is not in planes
    // (or in reference mode).
    bool picturePlanes(VideoTexture* texture, PictureSource* out, bool pointSampling = false);
    // The size a draw of an item with these parameters shows a picture of
    // sw x sh at, when it shows the whole picture, no larger than it is, on an
    // upright rectangle of the current target through the simple technique
    // (level expansion aside): its sides in whole pixels, a fraction of a
    // pixel counted as a whole one; false otherwise. onPixels: its sides are
    // whole pixels and its corners lie on pixel corners (the picture at that
    // size is copied 1:1). placed: the target pixels it covers then, when it
    // is not mirrored either way (empty otherwise).
    bool plainDrawSize(const RenderItemParams& params, bool twoD, int sw, int sh, int* width, int* height,
                       bool* onPixels = nullptr, gpu::Rect* placed = nullptr) const;
    // Records on the texture what one use asks of its pictures: a plain draw
    // of that size, or (plain false) the whole picture.
    void notePictureUse(VideoTexture* texture, bool plain, int width, int height, bool expand);
    // What the uses since the last call asked of the texture's pictures: the
    // size every one drew them plainly at (0 x 0 when one needed the whole
    // picture or they differed), whether they expanded the levels and whether
    // every one copied the picture 1:1 into a frame composed in memory. False
    // when nothing used it.
    static bool takeDrawnSize(VideoTexture* texture, int* width, int* height, bool* expand, bool* convertAtCopy);
    // A texture as a source.
    PictureSource textureSource(gpu::Texture* texture);
    // An effect's current technique over a source, as a source.
    PictureSource effectSource(const char* effect, const PictureSource& inner);
    // A pass of an effect over a source covering the whole current target: the
    // colours it leaves are those of the pass blended onto a cleared target.
    bool drawEffectPass(const char* effect, const PictureSource& source, int width, int height);
    // A render item drawn from a source (as DrawItemTexture draws a texture).
    bool drawItemFrom(const PictureSource& source, RenderItemParams* params, bool twoD, int sourceWidth,
                      int sourceHeight);
    // Target pixels per canvas unit of the last camera set with a target.
    double canvasScale() const { return canvasScale_; }

    // What the last item draw chose (for diagnostics and tests).
    const UdpFrameSender& frameSender() const { return frameSender_; }
    const std::string& lastTechnique() const { return lastTechnique_; }
    bool isEffectLoaded(const std::string& name) const { return effects_.count(name) != 0; }
    Effect* effect(const std::string& name);
    int testPixelCounter() const;
    gpu::Texture* builtinImage(int id) const;
    std::size_t videoTextureCount();

private:
    bool loadEffect(const std::string& name);
    bool createDeviceObjects();
    void releaseDeviceObjects();
    void setDefaultState();
    bool drawPicture(gpu::Texture* texture, const gpu::Rect& rect, bool blend);
    bool drawItem(gpu::Texture* texture, const PictureSource* source, RenderItemParams* p, bool twoD, int sw, int sh);
    // Copies the texture's latest picture, decoded as opaque BGRA at the size
    // it is drawn at, straight into a target composing its frame in memory;
    // false when it cannot be (it is drawn in GL then).
    bool copyPicture(VideoTexture* texture, const gpu::Rect& placed);
    // The same for a picture whose planes were scaled on decoding to the size
    // it is drawn at and handed on unconverted (see DrawnSize): converted to
    // BGRA with the draw's levels straight into such a target.
    bool convertPlanes(VideoTexture* texture, const gpu::Rect& placed, bool expand);
    // The same picture scaled onto an upright, unmirrored quad of such a target.
    bool scalePicture(VideoTexture* texture, const PointRect& dest, bool twoD);
    // The texture's latest picture as opaque BGRA rows, when it is what its
    // upload surface holds and the target composes its frame in memory.
    const AVFrame* heldPicture(VideoTexture* texture) const;
    // An upright box (corners where they land in the target) filled with an
    // opaque colour, and a line's segments, in a target composing its frame
    // in memory; false when it cannot be (it is drawn in GL then).
    bool fillBox(const PointD at[4], std::uint32_t argb);
    bool fillSegments(const std::vector<gpu::Vertex>& vertices);
    // Where a quad's corners land in the current target, as a draw places
    // them; false when one lies behind the camera.
    bool targetCorners(const PointRect& quad, bool twoD, PointD at[4]) const;
    // Draws a quad through an effect's current technique, reading g_Tex from a
    // source when one is given; blending as asked.
    bool drawQuadWith(Effect* e, const PictureSource* source, bool storeOntoClear, bool blend,
                      const PointRect* sourceQuad, int texWidth, int texHeight, const PointRect* dest,
                      std::uint32_t argb);
    bool drawImage2D(gpu::Texture* image, const PointD corners[4]);
    void drawLines(const PointD* points, int count, float width, std::uint32_t argb, bool pattern);
    void forgetTextureHandle(gpu::Texture* texture);

    std::unique_ptr<gpu::Device> device_;
    HWND window_ = 0;
    int adapter_ = 0;
    int antiAlias_ = 0;
    IOutputManager* output_ = nullptr;
    // Raw-frame broadcast of SendTexture mode 0; opened at Init.
    UdpFrameSender frameSender_;
    std::map<std::string, std::unique_ptr<Effect>> effects_;
    Mat4 wvp_ = Mat4::identity();

    std::mutex videoMutex_;
    std::vector<VideoTexture*> videoTextures_;

    mutable std::mutex handleMutex_;
    std::uint64_t nextHandle_ = 1;
    std::unordered_map<std::uint64_t, gpu::Texture*> textureHandles_;
    std::unordered_map<gpu::Texture*, std::uint64_t> textureHandleOf_;
    std::unordered_map<std::uint64_t, VideoTexture*> videoHandles_;

    std::unique_ptr<TextFont> labelFont_;
    std::unique_ptr<TextFont> bigFont_;
    gpu::Texture* labelTexture_ = nullptr;
    std::map<int, gpu::Texture*> images_;

    std::array<std::uint8_t, 8> testPixels_{};
    bool testPixelsCreated_ = false;
    gpu::Texture* testTarget_ = nullptr;

    gpu::Rect savedViewport_;
    // A converted picture that only partly shows in the target (see convertPlanes).
    std::vector<std::uint8_t> convertedRows_;
    std::string lastTechnique_;
    bool convertAtUpload_ = false;
    double canvasScale_ = 1;
};

} // namespace pellumar
