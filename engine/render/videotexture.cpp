// Video textures of the renderer: records, frame uploads, copies and the bob
// deinterlacer.
#include "engine/render/d3drender.h"

#include "engine/base/log.h"
#include "engine/media/frameformat.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>

namespace pellumar {

namespace {

// The number written after this prefix tells which step of the upload failed.
const char* const kFailed = "CD3DRenderEx::PutFrameToVideoTexture failed ";

// YUV layouts convert with the matrix the frame names; untagged frames are taken as BT.601.
gpu::ColourMatrix colourMatrixOf(const AVFrame* f)
{
    return f->colorspace == AVCOL_SPC_BT709 ? gpu::ColourMatrix::Bt709 : gpu::ColourMatrix::Bt601;
}

// The rows of a frame for an upload surface of its layout: one pointer and
// line size a plane (the planar layouts Y, U, V or Y, UV); false when a plane
// is missing.
bool framePlanes(const AVFrame* f, gpu::Format layout, const std::uint8_t* planes[3], int linesizes[3])
{
    planes[0] = f->data[0];
    linesizes[0] = f->linesize[0];
    // Packed layouts use one plane; the other entries are cleared so that the caller's
    // uninitialised arrays hold no stray pointers.
    planes[1] = planes[2] = nullptr;
    linesizes[1] = linesizes[2] = 0;
    if (layout == gpu::Format::YV12 || layout == gpu::Format::NV12) {
        const int count = layout == gpu::Format::YV12 ? 3 : 2;
        for (int i = 1; i < count; ++i) {
            if (!f->data[i])
                return false;
            planes[i] = f->data[i];
            linesizes[i] = f->linesize[i];
        }
    }
    return planes[0] != nullptr;
}

} // namespace

// Makes just the record; surfaces and textures come with the first upload or copy. Each side is
// limited on its own while the source size keeps what was asked: with a limit of 8192, 10000 x
// 4000 gives width 8192, height 4000 and sourceWidth 10000. The record stays registered until
// DeleteVideoTexture frees it.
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
        // The handle lock is already released here, so the two mutexes are not held together and
        // need no locking order.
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

// Takes the record out of the handle map before anything is released, so a lookup by handle cannot
// find it half torn down. The pointer is invalid afterwards; null returns false.
bool CD3DRenderEx::DeleteVideoTexture(VideoTexture* t)
{
    if (!t)
        return false;
    {
        std::lock_guard lock(handleMutex_);
        videoHandles_.erase(t->handle);
    }
    // The handle entry goes while the texture still exists. The other places here that replace a
    // display texture keep the same order: forget first, then release.
    if (t->displayTexture)
        forgetTextureHandle(t->displayTexture);
    for (gpu::Resource* r : {static_cast<gpu::Resource*>(t->uploadSurface), static_cast<gpu::Resource*>(t->systemSurface),
                             static_cast<gpu::Resource*>(t->systemTexture),
                             static_cast<gpu::Resource*>(t->displayTexture)})
        if (r)
            r->Release();
    // This also drops the references to the frame buffers the record kept; a record that never
    // held a frame passes null, which av_frame_free accepts.
    av_frame_free(&t->heldFrame);
    delete t->converter;
    {
        std::lock_guard lock(videoMutex_);
        videoTextures_.erase(std::remove(videoTextures_.begin(), videoTextures_.end(), t), videoTextures_.end());
    }
    delete t;
    return true;
}

// Returns 0 when the picture is taken, 1 for a pixel layout it does not handle and -1 on failure.
// For the YUV and BGRA layouts success moves the frame's buffers into the record and leaves f
// blank, so a caller must read what it needs from f beforehand. Block-compressed frames are
// uploaded at once and f stays as it was.
int CD3DRenderEx::PutFrameToVideoTexture(AVFrame* f, VideoTexture* t, bool alpha)
{
    if (!device_ || !f || !t) {
        writeLog("CD3DRenderEx::PutFrameToVideoTexture  failed 1,m_pd3dDevice[%p],pFrame[%p],pTexture[%p]",
                 static_cast<void*>(device_.get()), static_cast<void*>(f), static_cast<void*>(t));
        return -1;
    }
    const int format = f->format;
    if (format == kPixelFormatDxt1 || format == kPixelFormatDxt5 || format == kPixelFormatDxt5 + 1) {
        // Blocks go to a texture of their own that no drawing renders into.
        if (!t->displayTexture || t->displayTexture->isRenderTarget()) {
            if (t->displayTexture) {
                forgetTextureHandle(t->displayTexture);
                t->displayTexture->Release();
            }
            t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, 4, 8, false);
            if (!t->displayTexture->valid()) {
                t->displayTexture->Release();
                t->displayTexture = nullptr;
                writeLog("%s4-1", kFailed);
                return -1;
            }
        }
        const bool dxt1 = format == kPixelFormatDxt1;
        // DXT1 packs a 4x4 block into 8 bytes, the others into 16. With a line size of 1920 for a
        // picture 1920 wide, the 480 blocks of a row take 960 bytes as DXT1 and 1920 otherwise.
        const int pitch = dxt1 ? f->linesize[0] / 2 : f->linesize[0];
        if (!t->displayTexture->uploadCompressed(f->data[0], pitch, dxt1 ? 8 : 16)) {
            writeLog("%s5", kFailed);
            return -1;
        }
        // With inPlanes cleared, pictureTexture returns these blocks as they are instead of
        // converting the planes of an earlier frame over them.
        t->inPlanes = false;
        t->planesPending = false;
        t->displayCurrent = true;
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
        // The negative code marks a layout that is not taken; the layout value beside it is not
        // used then.
        codes[0] = -1;
        break;
    }

    // Software frames. A layout that is not taken leaves the caller's frame alone.
    if (!t->heldFrame)
        t->heldFrame = av_frame_alloc();
    if (!t->heldFrame)
        return -1;
    // The record's previous picture is still intact at this point, so it goes on being drawn.
    if (codes[0] < 0)
        return 1;

    const bool bgra = layout == gpu::Format::A8R8G8B8;
    // YUV sizes are rounded down to even because chroma is shared by pixel pairs: 1921 x 1081
    // uploads as 1920 x 1080. BGRA keeps its exact size.
    const int W = bgra ? f->width : f->width & ~1;
    const int H = bgra ? f->height : f->height & ~1;
    // Drops the upload surface along with the inPlanes flag, so later draws fall back to whatever
    // the display texture holds and the next frame starts with a new surface.
    auto fail = [&](int code) {
        writeLog("%s%d", kFailed, code);
        if (t->uploadSurface) {
            t->uploadSurface->Release();
            t->uploadSurface = nullptr;
        }
        t->inPlanes = false;
        return -1;
    };
    if (W < 1 || H < 1 || !f->data[0])
        return fail(codes[0]);
    const std::uint8_t* planes[3];
    int linesizes[3];
    if (!framePlanes(f, layout, planes, linesizes))
        return fail(codes[1]);
    // A frame of another size than the upload surface gets a surface of its own size.
    if (t->uploadSurface && (t->uploadSurface->kind() != gpu::Surface::Kind::Upload
                             || t->uploadSurface->format() != layout || t->uploadSurface->width() != W
                             || t->uploadSurface->height() != H)) {
        t->uploadSurface->Release();
        t->uploadSurface = nullptr;
    }
    if (!t->uploadSurface)
        t->uploadSurface = new gpu::Surface(device_.get(), gpu::Surface::Kind::Upload, W, H, layout);
    t->uploadSurface->setColourMatrix(colourMatrixOf(f));
    t->uploadMarker = 0;
    // The planes go to the GPU straight from the frame's rows, which the
    // record keeps, once something draws from them (see uploadHeldPlanes);
    // rows the record cannot keep (not counted references) go at once, and
    // rows the GPU cannot take as they are (bottom-up, or not whole texels)
    // are copied first.
    const bool kept = f->buf[0] && t->uploadSurface->takesPlanes(planes, linesizes);
    // Set for both outcomes: a true left from the previous frame would make uploadHeldPlanes send
    // planes again over the rows copied below.
    t->planesPending = kept;
    if (!kept && !t->uploadSurface->uploadPlanes(planes, linesizes)) {
        int pitch = 0;
        std::uint8_t* dst = t->uploadSurface->lock(&pitch);
        if (!dst)
            return fail(codes[1]);
        // The source step is negative for bottom-up frames, so its offset is computed signed.
        // Copying a byte count instead of a whole step leaves out the padding at the row ends.
        auto copyRows = [](std::uint8_t* d, int dstep, const std::uint8_t* s, int sstep, int rows, int bytes) {
            for (int r = 0; r < rows; ++r)
                std::memcpy(d + static_cast<std::size_t>(r) * dstep, s + static_cast<std::ptrdiff_t>(r) * sstep,
                            bytes);
        };
        // Chroma rows of the even upload rectangle: an odd last row of the frame is left out.
        const int chromaRows = H / 2;
        // Size of the luma plane, after which the chroma starts. With a pitch of 1920 and 1080
        // rows it is 2073600, and a quarter of it, 518400, is one YV12 chroma plane of 960 x 540.
        const std::size_t luma = static_cast<std::size_t>(pitch) * H;
        switch (layout) {
        case gpu::Format::YV12:
            // YV12 stores V before U, while the frame has U in data[1] and V in data[2]; hence the
            // order 2, 1. In the example above V starts at 2073600 and U at 2592000.
            copyRows(dst, pitch, f->data[0], f->linesize[0], H, W);
            copyRows(dst + luma, pitch / 2, f->data[2], f->linesize[2], chromaRows, W / 2);
            copyRows(dst + luma + luma / 4, pitch / 2, f->data[1], f->linesize[1], chromaRows, W / 2);
            break;
        case gpu::Format::NV12:
            // NV12 interleaves U and V, so a chroma row has W / 2 pairs and is as long as a luma
            // row.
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
        t->uploadSurface->unlock();
    }
    // The flag matters for BGRA alone; pictureTexture ignores it for the YUV layouts.
    if (bgra)
        t->alpha = alpha;
    t->inPlanes = true;
    // Marks the display texture as out of date, so the next pictureTexture call converts the new
    // planes.
    t->displayCurrent = false;
    // The frame's buffers move into the record: the planes still to go up
    // come from them, and they are kept for re-upload after a device reset.
    if (f != t->heldFrame) {
        // av_frame_move_ref overwrites its destination without freeing it, so the old references
        // are dropped first. When the caller passes the held frame itself, both steps are skipped;
        // the unref would empty the very picture being uploaded.
        av_frame_unref(t->heldFrame);
        av_frame_move_ref(t->heldFrame, f);
    }
    // This has to follow the move, because pending planes are read from heldFrame. A failure here
    // therefore returns -1 with f already emptied.
    if (convertAtUpload_ && !pictureTexture(t))
        return fail(codes[3]);
    return 0;
}

// Sends the planes that PutFrameToVideoTexture left in the held frame to the upload surface; true
// when nothing is waiting.
bool CD3DRenderEx::uploadHeldPlanes(VideoTexture* t)
{
    if (!t->planesPending)
        return true;
    // Cleared before the attempt, so a failed upload is not repeated by the next call.
    t->planesPending = false;
    const AVFrame* f = t->heldFrame;
    const std::uint8_t* planes[3];
    int linesizes[3];
    // The plane pointers are not stored in the record; they are worked out again from the held
    // frame and the surface's own layout.
    if (!t->uploadSurface || !f || !framePlanes(f, t->uploadSurface->format(), planes, linesizes)
        || !t->uploadSurface->uploadPlanes(planes, linesizes)) {
        writeLog("CD3DRenderEx: uploading the planes of a %dx%d picture failed", t->width, t->height);
        return false;
    }
    return true;
}

// Returns the display texture with the latest picture, uploading and converting the planes first
// if that has not been done. The record keeps ownership, and a later upload or copy may replace
// the texture, so callers should not hold on to the pointer. Null means no device, no picture yet
// or a failed conversion.
gpu::Texture* CD3DRenderEx::pictureTexture(VideoTexture* t)
{
    if (!device_ || !t)
        return nullptr;
    // Nothing to convert: the picture was written straight to the display texture (blocks or a
    // copy), it has been converted already, or there are no planes. For a new record this returns
    // null.
    if (!t->inPlanes || t->displayCurrent || !t->uploadSurface)
        return t->displayTexture;
    if (!uploadHeldPlanes(t))
        return nullptr;
    const bool bgra = t->uploadSurface->format() == gpu::Format::A8R8G8B8;
    // BGRA whose alpha is to be ignored gets three channels, as YUV does.
    const int channels = bgra && t->alpha ? 4 : 3;
    // A texture of compressed blocks cannot be rendered into, so it is replaced. The channel count
    // counts for BGRA alone: a YUV picture keeps using a four-channel texture left by a copy.
    const bool recreate = !t->displayTexture || t->displayTexture->holdsBlocks()
                          || (bgra && t->displayTexture->channels() != channels);
    if (recreate) {
        if (t->displayTexture) {
            forgetTextureHandle(t->displayTexture);
            t->displayTexture->Release();
        }
        // The texture has the record's size, not the frame's; the stretch below scales between
        // them. A field of 540 rows fills a 1080 row texture this way.
        t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, channels, 8, true);
        if (!t->displayTexture->valid()) {
            t->displayTexture->Release();
            t->displayTexture = nullptr;
            writeLog("CD3DRenderEx: no %dx%d picture texture", t->width, t->height);
            return nullptr;
        }
    }
    // This surface is just a view for the conversion; releasing it leaves the texture with the
    // record.
    auto* target = new gpu::Surface(device_.get(), t->displayTexture);
    const bool ok = device_->stretchRect(t->uploadSurface, nullptr, target, nullptr, true);
    target->Release();
    if (!ok) {
        writeLog("CD3DRenderEx: converting the picture of %dx%d failed", t->width, t->height);
        return nullptr;
    }
    // Set after success alone, so a failed conversion is tried again on the next call.
    t->displayCurrent = true;
    return t->displayTexture;
}

// Copies the picture itself, not the planes, so the source is converted first if need be. The
// destination takes over the source's size; copying a record onto itself is refused.
bool CD3DRenderEx::CopyVideoTexture(VideoTexture* s, VideoTexture* d)
{
    if (!device_ || !s || !d || s == d) {
        writeLog("CD3DRenderEx::CopyVideoTexture  failed,m_pd3dDevice[%p],pSrcTexture[%p],pDstTexture[%p]",
                 static_cast<void*>(device_.get()), static_cast<void*>(s), static_cast<void*>(d));
        return false;
    }
    gpu::Texture* picture = pictureTexture(s);
    // A source that has no picture yet is not an error; the destination stays as it was.
    if (!picture)
        return true;
    // An existing texture is reused when the size matches and it can be drawn into, which rules
    // out one that holds blocks.
    if (!d->displayTexture || d->width != s->width || d->height != s->height
        || !d->displayTexture->isRenderTarget()) {
        if (d->displayTexture) {
            forgetTextureHandle(d->displayTexture);
            d->displayTexture->Release();
        }
        d->displayTexture = new gpu::Texture(device_.get(), s->width, s->height, 4, 8, true);
        if (!d->displayTexture->valid()) {
            d->displayTexture->Release();
            d->displayTexture = nullptr;
            return false;
        }
        d->width = s->width;
        d->height = s->height;
    }
    auto* src = new gpu::Surface(device_.get(), picture);
    auto* dst = new gpu::Surface(device_.get(), d->displayTexture);
    const bool ok = device_->stretchRect(src, nullptr, dst, nullptr, true);
    // Planes left in the destination from an earlier upload would otherwise be converted over the
    // copy by the next pictureTexture call.
    d->inPlanes = false;
    d->displayCurrent = ok;
    // The copy stands for the same picture: its decoded size and levels.
    d->sourceWidth = s->sourceWidth;
    d->sourceHeight = s->sourceHeight;
    d->levelsExpanded = s->levelsExpanded;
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

// Accepts the two planar layouts that PutFrameWithVideoProcessor can split into fields. The void
// pointer is made from a gpu::Resource pointer, the type ReleaseObject takes, so it must be cast
// back to exactly that type.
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

// Copies every other row of the frame into an upload surface of half the height. The frame is read
// but not taken over, so the caller can pass it again for the second field. The time arguments are
// ignored and processor is just checked for null. Returns 0, 1 for another layout or -1, like
// PutFrameToVideoTexture.
int CD3DRenderEx::PutFrameWithVideoProcessor(AVFrame* f, std::int64_t, std::int64_t, VideoTexture* t,
                                             void* processor, bool firstField)
{
    if (!device_ || !f || !t || !processor)
        return -1;
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_NV12)
        return 1;
    const bool nv12 = f->format == AV_PIX_FMT_NV12;
    const int W = f->width & ~1;
    // The field height must be even as well, since its chroma has half as many rows: 1080 gives
    // 540, while 1082 gives 541 and is cut to 540.
    const int fieldH = (f->height / 2) & ~1;
    if (W < 2 || fieldH < 2)
        return -1;
    const gpu::Format layout = nv12 ? gpu::Format::NV12 : gpu::Format::YV12;
    if (t->uploadSurface && (t->uploadSurface->kind() != gpu::Surface::Kind::Upload
                             || t->uploadSurface->format() != layout || t->uploadSurface->width() != W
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
    // Field 0 reads rows 0, 2, 4 and field 1 rows 1, 3, 5; with 540 field rows the last ones are
    // 1078 and 1079.
    for (int r = 0; r < fieldH; ++r)
        std::memcpy(dst + static_cast<std::size_t>(r) * pitch, f->data[0] + static_cast<std::ptrdiff_t>(2 * r + field) * f->linesize[0], W);
    // 4:2:0 chroma rows carry both fields; every other chroma row makes the field's chroma.
    for (int r = 0; r < fieldH / 2; ++r) {
        // For a frame of 1080 rows r ends at 269, so the last chroma row read is 538 or 539 of the
        // 540 present.
        const int srcRow = std::min(2 * r + field, f->height / 2 - 1);
        if (nv12) {
            std::memcpy(dst + luma + static_cast<std::size_t>(r) * pitch, f->data[1] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[1], W);
        } else {
            // V goes first and U a quarter of the luma size later, the YV12 order again.
            std::memcpy(dst + luma + static_cast<std::size_t>(r) * (pitch / 2), f->data[2] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[2], W / 2);
            std::memcpy(dst + luma + luma / 4 + static_cast<std::size_t>(r) * (pitch / 2), f->data[1] + static_cast<std::ptrdiff_t>(srcRow) * f->linesize[1], W / 2);
        }
    }
    t->uploadSurface->unlock();
    // The held frame may still be one from PutFrameToVideoTexture; a pending flag left set would
    // upload its planes over this field.
    t->planesPending = false;
    // The field is stretched to the picture's height where it is drawn.
    t->inPlanes = true;
    t->displayCurrent = false;
    // Immediate conversion reports its failure here, and the surface goes so that the unconverted
    // field is not drawn later.
    if (convertAtUpload_ && !pictureTexture(t)) {
        t->uploadSurface->Release();
        t->uploadSurface = nullptr;
        t->inPlanes = false;
        return -1;
    }
    return 0;
}

} // namespace pellumar
