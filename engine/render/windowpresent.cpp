// Presenting swap chains into windows: on the X display, into off-screen
// windows, or into windows of the host's desktop through rows the X server
// shows; and frames of a window composed in memory: opaque pictures copied 1:1
// straight into those rows, without the rasterizer's pass over the window's
// pixels and the read back of its picture.
#include "engine/render/gpu.h"

#include "engine/render/offscreenwindows.h"
#include "engine/render/x11window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pellumar::gpu {

namespace {

// Copies past this many rectangles fill the rest of the frame at once, so
// that finding the uncovered pixels stays cheap.
constexpr std::size_t kMostCopiedRects = 32;

Rect intersect(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.width() <= 0 || r.height() <= 0)
        return Rect{};
    return r;
}

void fillPixels(std::uint8_t* row, int count, std::uint32_t argb)
{
    // A 32-bit pixel on a little-endian machine is B, G, R, A: the colour as it is.
    auto* p = reinterpret_cast<std::uint32_t*>(row);
    std::fill(p, p + count, argb);
}

} // namespace

bool Device::present(SwapChain* chain)
{
    if (!chain || !chain->valid())
        return false;
    if (failNextPresent_ || lost_) {
        failNextPresent_ = false;
        lost_ = true;
        return false;
    }
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    if (m.active) {
        // Composed in memory: the rows are the picture, shown as they are.
        std::uint8_t* rows = memoryRows(chain);
        fillUncovered(chain);
        const bool shown = m.shared ? x11::showSharedPicture(hostDisplay_, chain->window())
                                    : x11::putPicture(hostDisplay_, chain->window(), rows, chain->width(),
                                                      chain->height());
        // The picture stays in the rows: presented again without a new
        // frame, they are shown again (once the server has read them).
        m.rows = nullptr;
        ++memoryPresents_;
        return shown;
    }
    GLuint fbo = chain->resolvedFramebuffer();
    if (isX11()) {
        EGLSurface s = chain->eglSurface();
        if (!eglMakeCurrent(display_, s, s, context_))
            return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The window's framebuffer counts rows from the bottom.
        glBlitFramebuffer(0, 0, chain->width(), chain->height(), 0, chain->height(), chain->width(), 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        const bool ok = eglSwapBuffers(display_, s);
        eglMakeCurrent(display_, pbuffer_, pbuffer_, context_);
        rebindTarget();
        return ok;
    }
    if (offscreen::isWindow(chain->window()) || !hostDisplay())
        return offscreen::present(chain->window(), context_, fbo, chain->width(), chain->height());
    // A window of the host's desktop: the picture is read back top row first
    // into memory the X server shares with us, which it shows from there; a
    // server that cannot share memory is sent the rows.
    const int w = chain->width(), h = chain->height();
    std::uint8_t* shared = x11::sharedPicture(hostDisplay_, chain->window(), w, h);
    std::uint8_t* rows = shared;
    if (!rows) {
        presentPixels_.resize(std::size_t(w) * h * 4);
        rows = presentPixels_.data();
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    rebindTarget();
    if (shared)
        return x11::showSharedPicture(hostDisplay_, chain->window());
    return x11::putPicture(hostDisplay_, chain->window(), rows, w, h);
}

void Device::forgetHostWindow(WindowId window)
{
    if (!isX11() && hostDisplay_)
        x11::releaseSharedPicture(hostDisplay_, window);
}

void* Device::hostDisplay() const
{
    std::call_once(hostDisplayOnce_, [this] {
        if (std::getenv("DISPLAY"))
            hostDisplay_ = x11::openDisplay();
        hostDisplayTried_.store(true);
    });
    return hostDisplay_;
}

bool Device::composesInMemory(SwapChain* chain)
{
    // A headless device presenting into a window of the host's desktop, one
    // sample a pixel: its presents read the picture back into rows anyway.
    return memoryFrames_ && chain && chain->valid() && !isX11() && chain->samples() == 1
           && !offscreen::isWindow(chain->window()) && hostDisplay();
}

bool Device::targetInMemory() const
{
    return target_ && target_->kind() == Surface::Kind::BackBuffer && target_->chain()
           && target_->chain()->memoryFrame().active;
}

std::uint8_t* Device::memoryRows(SwapChain* chain)
{
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    if (m.rows)
        return m.rows;
    const int w = chain->width(), h = chain->height();
    // Waits until the server has read the last picture shown from them.
    m.rows = x11::sharedPicture(hostDisplay_, chain->window(), w, h);
    m.shared = m.rows != nullptr;
    if (!m.rows) {
        m.own.resize(std::size_t(w) * std::size_t(h) * 4);
        m.rows = m.own.data();
    }
    return m.rows;
}

void Device::fillUncovered(SwapChain* chain)
{
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    if (m.filled || !m.rows)
        return;
    const int w = chain->width(), h = chain->height();
    const std::size_t stride = std::size_t(w) * 4;
    // Row by row, the spans no copy covered keep the clear's colour.
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < h; ++y) {
        spans.clear();
        for (const Rect& r : m.copied)
            if (y >= r.top && y < r.bottom)
                spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        std::uint8_t* row = m.rows + stride * std::size_t(y);
        int x = 0;
        for (const auto& [left, right] : spans) {
            if (left > x)
                fillPixels(row + std::size_t(x) * 4, left - x, m.clear);
            x = std::max(x, right);
        }
        if (x < w)
            fillPixels(row + std::size_t(x) * 4, w - x, m.clear);
    }
    m.filled = true;
    m.copied.clear();
}

bool Device::copyIntoTarget(const std::uint8_t* rows, int pitch, int width, int height, int x, int y)
{
    if (!targetInMemory() || !rows || width <= 0 || height <= 0)
        return false;
    SwapChain* chain = target_->chain();
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    const Rect bounds = intersect(viewport_, Rect{0, 0, chain->width(), chain->height()});
    const Rect placed = intersect(Rect{x, y, x + width, y + height}, bounds);
    if (placed.width() <= 0)
        return true; // nothing of it shows
    std::uint8_t* out = memoryRows(chain);
    const std::size_t stride = std::size_t(chain->width()) * 4;
    const std::size_t bytes = std::size_t(placed.width()) * 4;
    for (int row = placed.top; row < placed.bottom; ++row)
        std::memcpy(out + stride * std::size_t(row) + std::size_t(placed.left) * 4,
                    rows + std::ptrdiff_t(pitch) * (row - y) + std::ptrdiff_t(placed.left - x) * 4, bytes);
    if (!m.filled) {
        m.copied.push_back(placed);
        if (m.copied.size() > kMostCopiedRects)
            fillUncovered(chain);
    }
    return true;
}

void Device::settleMemoryFrame(SwapChain* chain)
{
    if (!chain)
        return;
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    if (!m.active)
        return;
    m.active = false;
    // Settled in the middle of a draw, whose pass has bound its program and
    // textures already: the bindings this changes are put back.
    GLint previous = 0, texture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (!m.filled && m.copied.empty()) {
        // Only the clear so far: it is made in GL.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, chain->glFramebuffer());
        glDisable(GL_SCISSOR_TEST);
        const std::uint32_t c = m.clear;
        glClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                     ((c >> 24) & 0xFF) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        std::uint8_t* rows = memoryRows(chain);
        fillUncovered(chain);
        glBindTexture(GL_TEXTURE_2D, chain->glTexture());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, chain->width(), chain->height(), GL_BGRA, GL_UNSIGNED_BYTE, rows);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    // The present reads the buffer back into the rows again.
    m.rows = nullptr;
    m.copied.clear();
}

void Device::settleTarget()
{
    if (target_ && target_->kind() == Surface::Kind::BackBuffer)
        settleMemoryFrame(target_->chain());
}

} // namespace pellumar::gpu
