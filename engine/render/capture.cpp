// Capture of the renderer: reading targets back, sending captured frames,
// image files and debugging dumps of video textures.
#include "engine/render/d3drender.h"

#include "engine/render/imagefile.h"
#include "engine/render/renderhelpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

namespace pellumar {

using namespace renderutil;

namespace {
// Shared by every renderer in the process. It numbers the dump files from 1, so a new run may
// overwrite those of the last.
std::atomic<int> g_dumpCounter{0};
} // namespace

// Copies a texture (kind 2) or a swap chain (kind 3) into t's system-memory surface, where
// ReadCapturedPixels and SendTexture pick it up. With fit, the source is first scaled into t's
// display texture and read back from there.
bool CD3DRenderEx::CaptureToSurface(int kind, void* object, VideoTexture* t, bool fit)
{
    if (!device_ || !object || !t)
        return false;
    // Remade when its size no longer matches t, as ReadCapturedPixels copies t->height rows of
    // t->width pixels from it without checking the surface's size.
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
            t->displayTexture = new gpu::Texture(device_.get(), t->width, t->height, 4, 8, true);
            if (!t->displayTexture->valid()) {
                t->displayTexture->Release();
                t->displayTexture = nullptr;
                source->Release();
                return false;
            }
        }
        if (t->uploadSurface)
            t->uploadSurface->Release();
        // The display texture is about to hold the whole picture, so planes from an earlier frame
        // no longer count as its source.
        t->inPlanes = false;
        t->planesPending = false;
        t->displayCurrent = true;
        t->uploadSurface = new gpu::Surface(device_.get(), t->displayTexture);
        // SetRenderTarget with kind 7 releases the surface it is given; the extra reference leaves
        // t with its own.
        t->uploadSurface->AddRef();
        SetRenderTarget(7, t->uploadSurface, nullptr);
        device_->clear(0xFF181C25);
        const double r = static_cast<double>(source->width()) / source->height();
        // Keeps the proportions and places the picture at the top left. An 800x400 source in a
        // 400x400 target has r = 2, above 1, so bottom becomes 200 and the lower half keeps the
        // clear colour.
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

// The size is the buffer's capacity in bytes, compared in 64 bits because width * height * 4 can
// overflow an int; it is not updated. Rows are packed without gaps, though the surface's pitch may
// be wider.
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

// Mode 0 goes to the frame sender and mode 1 to the output manager, if one is set. The result
// tells that there were pixels to send, not that they arrived.
bool CD3DRenderEx::SendTexture(VideoTexture* t, int mode, int stamp)
{
    if (!t || !t->systemSurface || t->width <= 0 || t->height <= 0)
        return false;
    if (t->systemSurface->width() < t->width || t->systemSurface->height() < t->height)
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
    // The rgb buffer dies with this call, so the pointer handed to either receiver is good until
    // SendTexture returns.
    if (mode == 0)
        frameSender_.send(rgb.data(), t->width, t->height);
    else if (mode == 1 && output_)
        output_->SendFrame(rgb.data(), t->width, t->height, stamp);
    return true;
}

// Kind 0 takes a VideoTexture and kind 1 a gpu::Texture, unlike the kinds of CaptureToSurface.
// Format 0 is BMP and 1 is JPEG; other formats return true with no file written.
bool CD3DRenderEx::SaveToImageFile(void* source, int kind, int fileFormat, const PointRect* region,
                                   const char16_t* path)
{
    if (!device_ || !source || (kind != 0 && kind != 1))
        return false;
    gpu::Texture* texture =
        kind == 0 ? pictureTexture(static_cast<VideoTexture*>(source)) : static_cast<gpu::Texture*>(source);
    if (!texture || !texture->valid() || !texture->isRenderTarget())
        return false;
    gpu::Rect r{0, 0, texture->width(), texture->height()};
    if (region) {
        r = gpu::Rect{static_cast<int>(region->topLeft.x), static_cast<int>(region->topLeft.y),
                      static_cast<int>(region->bottomRight.x), static_cast<int>(region->bottomRight.y)};
        r.left = std::clamp(r.left, 0, texture->width());
        // Using left as the lower bound turns a reversed region into an empty one, which is
        // rejected below. On a texture 100 wide, 90 to 130 becomes 90 to 100, while 80 to 20
        // becomes 80 to 80.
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
    // The pictureTexture call comes before the displayTexture test, so that pointer is followed
    // only once there is a texture.
    if (!device_ || !t || !pictureTexture(t) || !t->displayTexture->isRenderTarget())
        return false;
    static std::atomic<int> frameCounter{0};
    const int w = t->displayTexture->width(), h = t->displayTexture->height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    if (!device_->readTexture(t->displayTexture, gpu::Rect{0, 0, w, h}, pixels.data()))
        return false;
    // The error_code overloads report failures without throwing; a folder that can't be made shows
    // up, if at all, in the result of writeImageFile.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "pellumar-debug";
    std::filesystem::create_directories(folder, ec);
    char name[96];
    std::snprintf(name, sizeof name, "file_%d_%d_%d.png", ++g_dumpCounter, frameCounter.load(), tag);
    return writeImageFile((folder / name).string(), ImageFileType::Png, pixels.data(), w, h, w * 4);
}

} // namespace pellumar
