// Live preview of the engine root: the preview outputs, the per-frame capture
// of the windows that show a canvas with capture-to-mobile on (while a
// receiver is connected), and the preview-output thread that sends the queued
// pictures to the preview stream.
#include "engine/core/programlistrender.h"
#include "engine/output/liveoutputstream.h"

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/base/threadname.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"

#include <chrono>

namespace pellumar {

HRESULT CProgramListRender::CreateOutput(BSTR* name, BSTR* url)
{
    return CreateOutput(name, nullptr, url);
}

// The receiver pointer, not its text, picks the kind of stream: null, as the two-argument overload
// passes, goes to OpenStream, while a pointer to a null string still goes to OpenStreamFor, with
// an empty name.
HRESULT CProgramListRender::CreateOutput(BSTR* name, BSTR* receiver, BSTR* url)
{
    if (!name || !url)
        return E_FAIL;
    const std::string host = toUtf8(*name);
    const bool forOne = receiver != nullptr;
    const std::string served = forOne && *receiver ? toUtf8(*receiver) : std::string();
    return marshal("CProgramListRender::CreateOutput", [this, host, forOne, served, url]() -> HRESULT {
        std::string address;
        // Without live_ the result is -1 and, like a failed open, ends in S_FALSE: url stays
        // unwritten and no thread starts. Callers have to compare with S_OK, since S_FALSE is a
        // success code in COM.
        const int opened = !live_ ? -1
                           : forOne ? live_->OpenStreamFor(host.c_str(), served.c_str(), &address)
                                    : live_->OpenStream(host.c_str(), &address);
        if (opened != 0)
            return S_FALSE;
        *url = allocStringUtf8(address);
        startPreviewThread();
        return S_OK;
    }, true);
}

HRESULT CProgramListRender::RemoveOutput(BSTR* name)
{
    if (!name)
        return E_FAIL;
    const std::string address = toUtf8(*name);
    return marshal("CProgramListRender::RemoveOutput", [this, address]() -> HRESULT {
        if (!live_)
            return S_OK;
        live_->CloseStream(address);
        // One thread serves however many streams are open, so it stops only when the last has
        // gone.
        if (live_->GetStreamCount() == 0)
            stopPreviewThread();
        return S_OK;
    }, true);
}

void CProgramListRender::startPreviewThread()
{
    if (previewThread_.joinable())
        return;
    // An earlier stop left the flag set; unless it is cleared before the thread starts, the new
    // loop would end at once.
    previewStop_.store(false);
    previewThread_ = std::thread([this] { previewThreadProc(); });
}

void CProgramListRender::stopPreviewThread()
{
    previewStop_.store(true);
    if (previewThread_.joinable())
        previewThread_.join();
    // The join comes first, so the queue has no reader left; the remaining pictures are swapped
    // out under the lock and deleted after it is released.
    std::deque<std::pair<VideoTexture*, std::int32_t>> left;
    {
        std::lock_guard lock(previewMutex_);
        left.swap(previewFrames_);
    }
    for (auto& [texture, stamp] : left)
        if (render_)
            render_->DeleteVideoTexture(texture);
}

void CProgramListRender::previewThreadProc()
{
    setCurrentThreadName("PreviewOutput");
    while (!stop_.load() && !previewStop_.load()) {
        std::pair<VideoTexture*, std::int32_t> entry{nullptr, 0};
        {
            // The lock covers only the pop: sending under it would block previewCapture, which
            // takes the same mutex.
            std::lock_guard lock(previewMutex_);
            if (!previewFrames_.empty()) {
                entry = previewFrames_.front();
                previewFrames_.pop_front();
            }
        }
        if (!entry.first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        render_->SendTexture(entry.first, 1, entry.second);
        render_->DeleteVideoTexture(entry.first);
    }
}

void CProgramListRender::previewCapture()
{
    // Windows are read back only while a receiver of the stream wants pictures.
    if (!live_ || !live_->hasReceiver())
        return;
    constexpr float kInterval = 1000.0f / 15.0f;
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        CRenderTarget* canvas = asRenderTarget(s.object);
        CRenderTarget* window = asRenderTarget(s.target);
        if (!s.enable || !canvas || canvas->bindingKind() != kTargetCanvas || !window
            || window->bindingKind() != kTargetWindow || !window->swapChain || !window->active().captureToMobile)
            continue;
        {
            // A full queue skips the window before lastPreviewCapture_ moves, so the time lost is
            // counted in the next picture's stamp.
            std::lock_guard lock(previewMutex_);
            if (previewFrames_.size() >= kPreviewQueue)
                continue;
        }
        const std::uint32_t now = tickCountMs();
        if (lastPreviewCapture_ != 0) {
            std::uint32_t elapsed = now - lastPreviewCapture_;
            if (now < lastPreviewCapture_)
                elapsed += 0x7FFFFFFF;
            // 15 pictures a second make 66.67 ms, so with whole milliseconds 66 is skipped and 67
            // passes. The windows share one last capture time: a second window in the same pass is
            // normally skipped.
            if (static_cast<float>(elapsed) < kInterval)
                continue;
            // The stamp adds up real gaps, not the nominal interval: captures at 1000, 1070 and
            // 1150 ms are stamped 0, 70 and 150 after the first.
            previewStamp_ += static_cast<std::int32_t>(elapsed);
        }
        lastPreviewCapture_ = now;
        VideoTexture* texture = nullptr;
        if (!render_->CreateVideoTexture(&texture, kPreviewWidth, kPreviewHeight))
            continue;
        const bool exact = window->active().canvasWidth == kPreviewWidth
                           && window->active().canvasHeight == kPreviewHeight;
        if (!render_->CaptureToSurface(3, window->swapChain, texture, !exact)) {
            // The texture is not queued yet, so it has to be freed here; once queued, the preview
            // thread or stopPreviewThread deletes it.
            render_->DeleteVideoTexture(texture);
            continue;
        }
        std::lock_guard lock(previewMutex_);
        previewFrames_.emplace_back(texture, previewStamp_);
    }
}

} // namespace pellumar
