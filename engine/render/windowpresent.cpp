// Presenting swap chains into windows: on the X display, into off-screen
// windows, or into windows of the host's desktop through rows the X server
// shows; and frames of a window composed in memory: opaque pictures copied 1:1
// or scaled, and opaque boxes of one colour, written straight into those rows,
// without the rasterizer's pass over the window's pixels and the read back of
// its picture.
#include "engine/render/gpu.h"

#include "engine/render/offscreenwindows.h"
#include "engine/render/x11window.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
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

// How far apart two computations of one corner, ours and the rasterizer's
// (both in single-precision floats at most), may lie.
constexpr double kEdgeMargin = 1e-3;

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
    noteWritten(chain, placed);
    return true;
}

Rect Device::visibleInTarget(const Rect& box) const
{
    if (!target_)
        return Rect{};
    return intersect(box, intersect(viewport_, Rect{0, 0, targetWidth(), targetHeight()}));
}

bool Device::writeIntoTarget(const Rect& box, const std::function<bool(std::uint8_t*, std::ptrdiff_t)>& write)
{
    if (!targetInMemory() || box.width() <= 0 || box.height() <= 0)
        return false;
    SwapChain* chain = target_->chain();
    const Rect bounds = intersect(viewport_, Rect{0, 0, chain->width(), chain->height()});
    if (box.left < bounds.left || box.top < bounds.top || box.right > bounds.right || box.bottom > bounds.bottom)
        return false;
    std::uint8_t* out = memoryRows(chain);
    const std::ptrdiff_t stride = std::ptrdiff_t(chain->width()) * 4;
    if (!write(out + stride * box.top + std::ptrdiff_t(box.left) * 4, stride))
        return false;
    noteWritten(chain, box);
    return true;
}

void Device::noteWritten(SwapChain* chain, const Rect& written)
{
    SwapChain::MemoryFrame& m = chain->memoryFrame();
    if (m.filled)
        return;
    m.copied.push_back(written);
    if (m.copied.size() > kMostCopiedRects)
        fillUncovered(chain);
}

bool Device::coveredInMemory(double x0, double y0, double x1, double y1, Rect* covered) const
{
    if (!targetInMemory() || !(x1 > x0) || !(y1 > y0))
        return false;
    // The rasterizer puts corners on a grid of 1/256 pixel and covers the
    // pixels whose centres lie in the box, a centre on a side counting for the
    // box on its left and top sides only. A side about halfway between the
    // grid point on a pixel centre and the next one may be rounded onto the
    // centre by one of us and off it by the other: such a box is left to it.
    constexpr double kLimit = 1 << 20;
    constexpr double kGrid = 256;
    for (double v : {x0, y0, x1, y1}) {
        if (!(std::abs(v) < kLimit))
            return false;
        const double fromCentre = std::abs(v - std::floor(v) - 0.5);
        if (std::abs(fromCentre - 0.5 / kGrid) < kEdgeMargin)
            return false;
    }
    auto first = [](double v) { return static_cast<int>(std::ceil(std::round(v * kGrid) / kGrid - 0.5)); };
    const SwapChain* chain = target_->chain();
    *covered = intersect(Rect{first(x0), first(y0), first(x1), first(y1)},
                         intersect(viewport_, Rect{0, 0, chain->width(), chain->height()}));
    return true;
}

bool Device::fillIntoTarget(double x0, double y0, double x1, double y1, std::uint32_t argb)
{
    Rect c;
    if ((argb >> 24) != 0xFF || !coveredInMemory(x0, y0, x1, y1, &c))
        return false;
    if (c.width() <= 0)
        return true; // nothing of it shows
    SwapChain* chain = target_->chain();
    std::uint8_t* out = memoryRows(chain);
    const std::size_t stride = std::size_t(chain->width()) * 4;
    for (int row = c.top; row < c.bottom; ++row)
        fillPixels(out + stride * std::size_t(row) + std::size_t(c.left) * 4, c.width(), argb);
    noteWritten(chain, c);
    return true;
}

bool Device::scaleIntoTarget(const std::uint8_t* rows, int pitch, int width, int height, double x0, double y0,
                             double x1, double y1)
{
    Rect c;
    if (!rows || width <= 0 || height <= 0 || !coveredInMemory(x0, y0, x1, y1, &c))
        return false;
    if (c.width() <= 0)
        return true; // nothing of it shows
    // Each pixel takes the picture where its centre falls, mixed from the four
    // texels around that point by its distance to their centres, with edges
    // clamped: the rasterizer's bilinear filter. libswscale's scalers weigh
    // wider neighbourhoods when they shrink a picture, and the same frame
    // drawn in GL (after a shape that is not composed here) would look
    // otherwise.
    auto tap = [](double at, double scale, int size) {
        const double t = at * scale - 0.5;
        const double f = std::floor(t);
        int i = static_cast<int>(std::clamp(f, -1.0, double(size)));
        std::uint32_t w = static_cast<std::uint32_t>(std::lround((t - f) * 256));
        if (w == 256) {
            ++i;
            w = 0;
        }
        if (i < 0 || i >= size - 1)
            return std::pair<int, std::uint32_t>{std::clamp(i, 0, size - 1), 0};
        return std::pair<int, std::uint32_t>{i, w};
    };
    const double sx = width / (x1 - x0), sy = height / (y1 - y0);
    scaleColumns_.clear();
    for (int x = c.left; x < c.right; ++x) {
        const auto [texel, w] = tap(x + 0.5 - x0, sx, width);
        ScaleColumn column{texel, {}};
        for (int lane = 0; lane < 4; ++lane) {
            column.weights[lane] = static_cast<std::uint16_t>(256 - w);
            column.weights[lane + 4] = static_cast<std::uint16_t>(w);
        }
        scaleColumns_.push_back(column);
    }
    // The texels the pixels of a row take: from the first pair's left one to
    // the last pair's right one. The row mixed down holds one more, which a
    // pair of weight 0 on its right reads and does not count.
    const int first = scaleColumns_.front().texel;
    const int last = std::min(scaleColumns_.back().texel + 1, width - 1);
    const int count = last - first + 1;
    scaleRow_.resize(std::size_t(count) + 1);
    SwapChain* chain = target_->chain();
    std::uint8_t* out = memoryRows(chain);
    const std::size_t stride = std::size_t(chain->width()) * 4;
    // Each row is mixed down between the two rows of the picture around it,
    // four texels at a time (their channels in 16-bit lanes), then across
    // between the two texels of each pixel's pair, with the same rounding at
    // each step.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    for (int row = c.top; row < c.bottom; ++row) {
        const auto [y, wy] = tap(row + 0.5 - y0, sy, height);
        const auto* r0 = reinterpret_cast<const std::uint32_t*>(rows + std::ptrdiff_t(pitch) * y) + first;
        std::uint32_t* mixed = scaleRow_.data();
        if (wy == 0) {
            std::memcpy(mixed, r0, std::size_t(count) * 4);
        } else {
            const auto* r1 = reinterpret_cast<const std::uint32_t*>(rows + std::ptrdiff_t(pitch) * (y + 1)) + first;
            const __m128i upper = _mm_set1_epi16(static_cast<short>(256 - wy));
            const __m128i lower = _mm_set1_epi16(static_cast<short>(wy));
            auto mix = [&](__m128i a, __m128i b) {
                const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, upper), _mm_mullo_epi16(b, lower));
                return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
            };
            int x = 0;
            for (; x + 4 <= count; x += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
                const __m128i low = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
                const __m128i high = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + x), _mm_packus_epi16(low, high));
            }
            for (; x < count; ++x) {
                const __m128i v = mix(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r0[x])), zero),
                                      _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r1[x])), zero));
                mixed[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
            }
        }
        mixed[count] = mixed[count - 1];
        auto* o = reinterpret_cast<std::uint32_t*>(out + stride * std::size_t(row) + std::size_t(c.left) * 4);
        for (const ScaleColumn& column : scaleColumns_) {
            // Weights of at most 256 on 8-bit values: every sum fits 16 bits.
            const __m128i pair = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + (column.texel - first))), zero);
            __m128i v = _mm_mullo_epi16(pair, _mm_loadu_si128(reinterpret_cast<const __m128i*>(column.weights)));
            v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), half), 8);
            *o++ = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) | 0xFF000000u;
        }
    }
    noteWritten(chain, c);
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
