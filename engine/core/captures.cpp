// Captures: a region of a media player, a canvas or a window written to an
// image file. The picture is drawn and read back at the end of the frame on
// the render thread; a detached writer encodes and writes the file.
#include "engine/core/programlistrender.h"
#include "engine/player/filerender.h"
#include "engine/scene/fileitem.h"

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/render/imagefile.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace pellumar {

namespace {

// These limits clamp player and canvas captures; a window capture is checked against the texture
// limits instead.
constexpr int kMaxCaptureWidth = 3840;
constexpr int kMaxCaptureHeight = 2160;
// A hang guard: a large region drawn and encoded on a busy machine takes many seconds.
constexpr auto kCaptureWait = std::chrono::seconds(20);

// The file type a capture is written in: PNG or BMP when the name ends so, JPEG otherwise.
ImageFileType captureFileType(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case lets a name ending in .PNG match; the unsigned char parameter keeps tolower from
    // getting a negative value.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return ImageFileType::Png;
    if (ext == ".bmp")
        return ImageFileType::Bmp;
    return ImageFileType::Jpeg;
}

} // namespace

void CProgramListRender::CaptureDone::finish(bool ok)
{
    {
        // The state changes under the mutex so that a waiter cannot miss it between testing the
        // state and going to sleep. 0 means pending, 1 written, -1 failed.
        std::lock_guard lock(mutex);
        state = ok ? 1 : -1;
    }
    wake.notify_all();
}

// Checks the arguments, queues a request for serveCaptures and, off the render thread, waits for
// the writer's result. An output size of 0 stands for the source's own size.
HRESULT CProgramListRender::Capture(IUnknown* object, PointRect region, int outWidth, int outHeight,
                                    const char16_t* imagePath)
{
    const std::string path = toUtf8(imagePath);
    if (!object || path.empty())
        return E_FAIL;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The folder must already exist, and a bare file name is refused because its parent path is
    // empty.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return E_FAIL;
    // NaN would pass the later "<= 0" tests and reach a cast to int, so it is stopped here.
    if (outWidth < 0 || outHeight < 0 || !std::isfinite(region.topLeft.x) || !std::isfinite(region.topLeft.y)
        || !std::isfinite(region.topRight.x) || !std::isfinite(region.bottomLeft.y)) {
        writeLog("CProgramListRender::Capture: output size %dx%d or region not usable", outWidth, outHeight);
        return E_FAIL;
    }
    auto done = std::make_shared<CaptureDone>();
    // This reference keeps the object alive while the request is queued; serveCaptures releases
    // it.
    object->AddRef();
    CaptureRequest request{object, region, outWidth, outHeight, path, done};
    // The render thread serves the captures itself, so waiting on it would block the very work
    // waited for. There the result only tells whether the request was posted.
    const bool wait = !onRenderThread();
    const HRESULT posted = marshal("CProgramListRender::Capture", [this, request]() mutable {
        captures_.push_back(std::move(request));
        return S_OK;
    }, true);
    if (!wait)
        return posted;
    std::unique_lock lock(done->mutex);
    // The state test also covers a capture that finished before the wait began. A timeout does not
    // withdraw the request: the file may still appear, and the shared CaptureDone stays valid for
    // the late finish.
    if (!done->wake.wait_for(lock, kCaptureWait, [&] { return done->state != 0; }))
        return E_FAIL;
    return done->state > 0 ? S_OK : E_FAIL;
}

// Draws or copies the object into a new texture, which the caller reads back and releases. The
// region applies to canvases only; players and windows are taken whole.
bool CProgramListRender::capturePicture(const CaptureRequest& r, TargetHandle* texture, int* width, int* height)
{
    if (IFileRender* player = asPlayer(r.object)) {
        std::int32_t vw = 0, vh = 0, third = 0;
        player->GetVideoInfo(&vw, &vh, &third);
        // Each side is clamped on its own, so a 4096x2160 video becomes 3840x2160, slightly
        // squeezed.
        const int w = std::min(r.outWidth ? r.outWidth : vw, kMaxCaptureWidth);
        const int h = std::min(r.outHeight ? r.outHeight : vh, kMaxCaptureHeight);
        if (vw <= 0 || vh <= 0 || w <= 0 || h <= 0 || !render_->CreateTargetTexture(w, h, texture, true))
            return false;
        const ViewSetup view{wholeRect(vw, vh), wholeRect(w, h)};
        render_->SetRenderTarget(2, texture->texture, nullptr);
        render_->Clear(0xFF000000);
        render_->SetRenderTarget(2, texture->texture, &view);
        // A temporary item shows the player's current picture over the whole frame.
        auto* item = new CRenderItem(render_);
        item->SetPlacement(dynamic_cast<IOstrevaneRenderObject*>(r.object), wholeRect(vw, vh), nullptr,
                           wholeRect(vw, vh));
        DisplayParams params{};
        // The parameters start zeroed, so alpha has to be raised to 1 for the picture to be
        // opaque.
        params.alpha = 1;
        item->SetDisplayParams(&params);
        // The settings must be applied before fileRecordOf reads the item.
        item->ApplyChanges();
        {
            // The link refers to the item, so this scope ends it before the item is released.
            CFileItemLink link(item);
            FileItemRecord record = fileRecordOf(*item, false);
            player->Draw(&link, -1, &record);
        }
        item->releaseDeviceResources();
        item->Release();
        *width = w;
        *height = h;
        return true;
    }
    CRenderTarget* target = asRenderTarget(r.object);
    if (!target)
        return false;
    if (target->bindingKind() == kTargetCanvas) {
        const PointRect& q = r.region;
        // The size comes from the top and left edges alone; a region mirrored in either direction
        // gives a negative size and is refused.
        const double rw = q.topRight.x - q.topLeft.x, rh = q.bottomLeft.y - q.topLeft.y;
        if (rw <= 0 || rh <= 0) {
            writeLog("CProgramListRender::Capture: empty region %.1fx%.1f", rw, rh);
            return false;
        }
        // The bound of 1e6 keeps the cast within int range. The fraction is cut off: a width of
        // 640.9 gives 640, and 0.5 gives 0, which fails below.
        const int w = std::min(r.outWidth ? r.outWidth : static_cast<int>(std::min(rw, 1e6)), kMaxCaptureWidth);
        const int h = std::min(r.outHeight ? r.outHeight : static_cast<int>(std::min(rh, 1e6)), kMaxCaptureHeight);
        if (w <= 0 || h <= 0 || !render_->CreateTargetTexture(w, h, texture, true))
            return false;
        // Parts of the region outside the canvas stay black.
        const ViewSetup view{q, wholeRect(w, h)};
        render_->SetRenderTarget(2, texture->texture, nullptr);
        render_->Clear(0xFF000000);
        render_->SetRenderTarget(2, texture->texture, &view);
        // This draws the canvas's items and programs without the drawFrames passes that
        // canvasesInWindows adds.
        drawCanvasItems(target);
        *width = w;
        *height = h;
        return true;
    }
    if (target->bindingKind() == kTargetWindow && target->swapChain) {
        // RenderFrame serves captures before it presents, so a picture drawn this frame is still
        // in the swap chain's buffer.
        render_->SetRenderTarget(3, target->swapChain, nullptr);
        const int w = r.outWidth ? r.outWidth : target->swapChain->width();
        const int h = r.outHeight ? r.outHeight : target->swapChain->height();
        // A window capture that is too large fails rather than being clamped.
        if (w <= 0 || h <= 0 || w > maxTextureWidth() || h > maxTextureHeight()
            || !render_->CreateTargetTexture(w, h, texture, true))
            return false;
        if (!render_->CopyRenderTargetTo(texture->texture)) {
            // The handle is emptied after the release so that serveCaptures does not release the
            // texture a second time.
            render_->ReleaseTargetTexture(*texture, true);
            *texture = TargetHandle{};
            return false;
        }
        *width = w;
        *height = h;
        return true;
    }
    return false;
}

void CProgramListRender::serveCaptures()
{
    if (captures_.empty())
        return;
    std::vector<CaptureRequest> requests;
    // Taking the whole list leaves captures_ empty, so a request added from now on waits for the
    // next frame and cannot disturb this loop.
    requests.swap(captures_);
    for (CaptureRequest& r : requests) {
        TargetHandle texture;
        int w = 0, h = 0;
        bool ok = capturePicture(r, &texture, &w, &h);
        auto pixels = std::make_shared<std::vector<std::uint8_t>>();
        if (ok) {
            // Four bytes per pixel without row padding, hence the stride of w * 4 passed to the
            // writer; 3840x2160 takes 33,177,600 bytes.
            pixels->resize(static_cast<std::size_t>(w) * h * 4);
            ok = render_->GetDevice()->readTexture(texture.texture, gpu::Rect{0, 0, w, h}, pixels->data());
        }
        if (texture)
            render_->ReleaseTargetTexture(texture, true);
        // Balances the AddRef in Capture, on success and failure alike; the writer needs only the
        // pixels.
        r.object->Release();
        if (!ok) {
            writeLog("CProgramListRender::Capture: no picture for %s", r.path.c_str());
            // Each failed request must be finished too, or its caller would sleep until the
            // timeout.
            r.done->finish(false);
            continue;
        }
        // The file is encoded and written off the render thread.
        std::thread([pixels, w, h, path = r.path, done = r.done] {
            // The thread is detached, so it owns all it uses: pixels, path and done are held by
            // the lambda, and the renderer is not touched.
            const bool written = writeImageFile(path, captureFileType(path), pixels->data(), w, h, w * 4);
            if (!written)
                writeLog("CProgramListRender::Capture: %s could not be written", path.c_str());
            // Signalled only after the write, so a waiting Capture returns S_OK only once
            // writeImageFile has reported success.
            done->finish(written);
        }).detach();
    }
}

} // namespace pellumar
