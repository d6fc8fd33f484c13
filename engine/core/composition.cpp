// One frame of the render thread: the scene update with its freeze, device
// resources, drawing into windows and virtual sources, and presentation with
// the recovery from a lost device.
#include "engine/core/programlistrender.h"
#include "engine/output/liveoutputstream.h"
#include "engine/output/output.h"
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"
#include "engine/scene/fileitem.h"

#include "engine/base/log.h"
#include "engine/base/notify.h"
#include "engine/scene/program.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"
#include "engine/scene/sceneobjects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace pellumar {

namespace {

PointRect rectQuad(double x0, double y0, double x1, double y1)
{
    return PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

PointRect boundingBox(const PointRect& q)
{
    const double xs[4] = {q.topLeft.x, q.topRight.x, q.bottomLeft.x, q.bottomRight.x};
    const double ys[4] = {q.topLeft.y, q.topRight.y, q.bottomLeft.y, q.bottomRight.y};
    return rectQuad(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                    *std::max_element(ys, ys + 4));
}

// Keeps the objects the items show alive through one frame's steps. An item's
// step applies its pending changes, which can drop the object being stepped
// (its media replaced or detached) while that object's own Render is still
// running; the last reference then goes at the end of the frame instead.
class FrameHolds {
public:
    FrameHolds() = default;
    FrameHolds(const FrameHolds&) = delete;
    FrameHolds& operator=(const FrameHolds&) = delete;
    ~FrameHolds() { releaseAll(); }

    void hold(const std::vector<CRenderItem*>& items)
    {
        for (CRenderItem* item : items)
            if (IOstrevaneRenderObject* o = item->active().object) {
                o->AddRef();
                held_.push_back(o);
            }
    }
    void releaseAll()
    {
        std::vector<IOstrevaneRenderObject*> held;
        held.swap(held_);
        for (IOstrevaneRenderObject* o : held)
            o->Release();
    }

private:
    std::vector<IOstrevaneRenderObject*> held_;
};

bool isWindowWithChain(const CRenderTarget* t) { return t->bindingKind() == kTargetWindow && t->swapChain; }

// Size a window target draws at: its canvas size, or the window's client area when that is 0 x 0.
void windowSize(CD3DRenderEx& render, const CRenderTarget* t, int* w, int* h)
{
    *w = t->active().canvasWidth;
    *h = t->active().canvasHeight;
    if (*w == 0 && *h == 0 && render.GetDevice()) {
        const gpu::WindowState s = render.GetDevice()->windowState(t->active().window);
        *w = s.width;
        *h = s.height;
    }
}

// Sets the window-drawing flag for its lifetime.
class WindowDrawing {
public:
    WindowDrawing() { setWindowDrawingFlag(true); }
    ~WindowDrawing() { setWindowDrawingFlag(false); }
    WindowDrawing(const WindowDrawing&) = delete;
    WindowDrawing& operator=(const WindowDrawing&) = delete;
};

} // namespace

// ---------------------------------------------------------------- scene update

bool CProgramListRender::sceneUpdate()
{
    bool changed = false;
    const bool frozen = frozen_.load();
    for (CProgramRender* p : programs_)
        changed |= p->update(!frozen);
    // Media players run their queued calls (those shown by programs ran theirs above).
    for (CFileRender* f : files_) {
        bool had = false;
        f->RunPendingCalls(&had);
        changed |= had;
    }
    for (CPlaylist* l : playlists_) {
        bool had = false;
        l->RunPendingCalls(&had);
        changed |= had;
    }
    for (CVirtualSource* s : sources_)
        changed |= s->ApplyChanges();
    if (queue_.pendingCount() > 0)
        changed = true;
    queue_.RunPending();
    if (!frozen_.load()) {
        for (CRenderItem* i : items_)
            changed |= i->ApplyChanges();
        endPending_.store(false);
    }
    for (CRenderItem* i : items_)
        if (CRenderFrame* frame = asFrame(i->active().object))
            changed |= frame->takeChanges();
    for (CRenderTarget* t : targets_)
        changed |= t->ApplyChanges();
    for (CEffectInstance* e : effects_) {
        e->resetChanged();
        changed |= e->ApplyChanges();
    }
    return changed;
}

// ---------------------------------------------------------------- one frame

void CProgramListRender::RenderFrame()
{
    if (!render_ || adapter_.load() >= adapterCount_)
        return;
    const std::uint32_t t0 = tickCountMs();
    const std::int64_t T = tickTime_.load();
    const std::int64_t P = tickPeriod_.load();
    // A window that changed or was exposed is drawn again (its sizes are read anew below).
    bool windowsNoticed = false;
    if (gpu::Device* device = render_->GetDevice()) {
        const std::uint64_t notices = device->windowNotices(&windowEventFd_);
        windowsNoticed = notices != windowNotices_;
        windowNotices_ = notices;
    }
    bool changed = sceneUpdate();

    if (clockJump_ != 0) {
        shiftClocks(clockJump_);
        clockJump_ = 0;
    }

    resourcePass();
    FrameHolds holds;
    for (CProgramRender* p : programs_)
        holds.hold(p->items());
    holds.hold(items_);
    for (CProgramRender* p : programs_)
        changed |= p->renderTick(T, P);
    std::vector<CFileRender*> shown;
    renderItemFiles(&changed, &shown);
    renderIdleFiles(shown);
    bool effectsRun = false;
    renderEffectEvents(&changed, &effectsRun);

    const std::uint32_t now = tickCountMs();
    const bool offline = encodingOffline();
    // A request is taken up once it is drawn (an offline encode draws no windows).
    const bool requested = !offline && redraw_.exchange(false);
    // Only what changed is drawn: every change of what the windows show marks itself (a host
    // call, a worker's step, a decoded picture, a window system notice), so a picture that
    // stands is not drawn again.
    const bool news = requested || changed || continuous_.load() || windowsNoticed;
    const bool draw = news && !offline;
    if (draw) {
        clearPass();
        virtualSourcesPass();
        canvasesInWindows();
        drawWindowItems();
        testOutput();
    }
    encodeFrame();
    filesEndFrame();
    for (CProgramRender* p : programs_)
        p->endFrameOfFiles();
    holds.releaseAll();
    serveCaptures();
    previewCapture();
    const std::uint32_t t1 = tickCountMs();
    if (draw) {
        ++presentsSinceRate_;
        if (now - rateStart_ >= 1000) {
            if (rateStart_ != 0)
                renderStatistics().fps.store(presentsSinceRate_ * 1000.0f / static_cast<float>(now - rateStart_));
            rateStart_ = now;
            presentsSinceRate_ = 0;
        }
        presentWindows(now);
        renderStatistics().presentedFrames.fetch_add(1);
    }
    // The next tick may wait for a change when this one had nothing new to show.
    quiet_ = !news && !effectsRun && stillScene();
    const std::uint32_t t2 = tickCountMs();
    maxFrame_ = std::max<int>(maxFrame_, static_cast<int>(t2 - t0));
    maxShow_ = std::max<int>(maxShow_, static_cast<int>(t2 - t1));
    if (t2 - publishStart_ >= 1000) {
        renderStatistics().maxFrameMs.store(maxFrame_);
        renderStatistics().maxShowMs.store(maxShow_);
        maxFrame_ = maxShow_ = 0;
        publishStart_ = t2;
    }
}

bool CProgramListRender::stillScene() const
{
    // Something runs on the loop's own clock: a LAN group's shared frames, an encode,
    // the statistics, captures, the preview stream, calls due later, a test pattern.
    if (continuous_.load() || encoding_.load() || syncLog_.load() || !captures_.empty()
        || (live_ && live_->hasReceiver()) || queue_.pendingCount() > 0)
        return false;
    // Media players step on every tick (they open, decode, play and report on it) unless they
    // are paused; a running output takes a picture at its own rate.
    if (!playlists_.empty())
        return false;
    for (CFileRender* f : files_)
        if (!f->still())
            return false;
    for (COutput* o : outputs_)
        if (o->IsRunning())
            return false;
    for (const CRenderTarget* t : targets_)
        if (t->active().testOutput)
            return false;
    for (CProgramRender* p : programs_)
        if (!p->still())
            return false;
    return true;
}

void CProgramListRender::shiftClocks(std::int64_t jump)
{
    for (CProgramRender* p : programs_)
        p->shiftClock(jump);
    for (CFileRender* f : files_)
        f->ShiftClocks(jump);
}

CFileItemLink* CProgramListRender::linkOf(CRenderItem* item)
{
    auto& link = itemLinks_[item];
    if (!link)
        link = std::make_unique<CFileItemLink>(item);
    return link.get();
}

void CProgramListRender::renderItemFiles(bool* changed, std::vector<CFileRender*>* shown)
{
    // Programs advanced the files of their items (all of them, whatever their target).
    for (CProgramRender* p : programs_)
        for (CRenderItem* item : p->items())
            if (CFileRender* file = asFile(item->active().object))
                shown->push_back(file);
            else if (CPlaylist* list = asPlaylist(item->active().object))
                list->entryFiles(shown);
    const std::int64_t T = tickTime_.load();
    const std::int64_t P = tickPeriod_.load();
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        if (CPlaylist* list = asPlaylist(s.object); list && s.target && !inAnyProgram(item)) {
            // A play list advances its entries itself: they count as shown.
            FileItemRecord record = fileRecordOf(*item, false);
            bool c = false;
            list->Render(linkOf(item), -1, false, true, &record, &c, T, P);
            *changed |= c;
            list->entryFiles(shown);
            continue;
        }
        CFileRender* file = asFile(s.object);
        // A program's item is advanced by its program, against the program's clock.
        if (!file || !s.target || inAnyProgram(item))
            continue;
        FileItemRecord record = fileRecordOf(*item, false);
        bool c = false;
        file->Render(linkOf(item), -1, false, true, &record, &c, T, P);
        *changed |= c;
        shown->push_back(file);
    }
}

void CProgramListRender::renderIdleFiles(const std::vector<CFileRender*>& shown)
{
    // Players that no item shows still run their frame step (live sources start, files open
    // and close on their time line). One that an item advanced is left alone: without an item
    // a live player mutes its sound, which the item's step would only undo next frame.
    const std::int64_t T = tickTime_.load();
    const std::int64_t P = tickPeriod_.load();
    for (CFileRender* f : files_) {
        if (std::find(shown.begin(), shown.end(), f) != shown.end())
            continue;
        FileItemRecord record;
        bool ignored = false;
        f->Render(nullptr, 0, false, false, &record, &ignored, T, P);
    }
}

void CProgramListRender::renderEffectEvents(bool* changed, bool* running)
{
    if (!relay_)
        return;
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        if (!s.object || !s.target)
            continue;
        // A media player runs the effect event of its items itself.
        if (asPlayer(s.object))
            continue;
        alignas(8) std::uint8_t block[kRenderEffectBlockBytes] = {};
        const RenderEffectState before = effectStateOf(s);
        std::memcpy(block, &before, sizeof before);
        if (relay_->OnRenderEffectEvent(item, -1, block))
            *running = true;
        RenderEffectState after;
        std::memcpy(&after, block, sizeof after);
        if (std::memcmp(&before.source, &after.source, sizeof(PointRect)) == 0
            && std::memcmp(&before.dest, &after.dest, sizeof(PointRect)) == 0
            && std::memcmp(&before.params, &after.params, sizeof(DisplayParams)) == 0)
            continue;
        item->SetPlacement(s.object, after.source, s.target, after.dest);
        item->SetDisplayParams(&after.params);
        *changed |= item->ApplyChanges();
    }
}

// ---------------------------------------------------------------- device resources

void CProgramListRender::resourcePass()
{
    for (CRenderTarget* t : targets_) {
        if (t->bindingKind() != kTargetCanvas || t->canvasHandle)
            continue;
        const int w = t->active().canvasWidth, h = t->active().canvasHeight;
        if (w <= 0 || h <= 0)
            continue;
        if (!render_->CreateTargetTexture(w, h, &t->canvasHandle, false))
            break;
    }
    for (CRenderTarget* t : targets_) {
        if (t->bindingKind() != kTargetWindow || !t->active().window)
            continue;
        int w = 0, h = 0;
        windowSize(*render_, t, &w, &h);
        if (w <= 0 || h <= 0)
            continue;
        // The picture placements are drawn through goes with a change of the window's size; the
        // next placement that needs one makes it again at the size it needs.
        if (t->windowTexture && t->swapChain && (t->swapChain->width() != w || t->swapChain->height() != h)) {
            render_->ReleaseTargetTexture(t->windowTexture, true);
            t->windowTexture = TargetHandle{};
            t->textureWidth = t->textureHeight = 0;
        }
        // A target bound to another window presents there from now on.
        if (t->swapChain && t->swapChain->window() != gpu::WindowId(t->active().window)) {
            render_->ReleaseSwapChain(t->swapChain);
            t->swapChain = nullptr;
        }
        if (!t->swapChain) {
            if (!render_->CreateSwapChain(t->active().window, &t->swapChain, w, h))
                t->swapChain = nullptr;
        } else if (!render_->ResizeSwapChain(&t->swapChain, w, h)) {
            t->swapChain = nullptr;
        }
    }
    for (CVirtualSource* s : sources_) {
        const int w = s->width(), h = s->height();
        if (s->texture.texture) {
            int tw = 0, th = 0;
            render_->GetTextureSize(s->texture.texture, &tw, &th);
            if (tw == w && th == h)
                continue;
            render_->ReleaseTargetTexture(s->texture, true);
            s->texture = TargetHandle{};
            if (!render_->CreateTargetTexture(w, h, &s->texture, true))
                s->texture = TargetHandle{};
            continue;
        }
        if (w > 0 && h > 0 && !render_->CreateTargetTexture(w, h, &s->texture, true)) {
            s->texture = TargetHandle{};
            break;
        }
    }
}

void CProgramListRender::releaseDeviceResources()
{
    for (CRenderTarget* t : targets_) {
        if (t->canvasHandle)
            render_->ReleaseTargetTexture(t->canvasHandle, false);
        if (t->swapChain)
            render_->ReleaseSwapChain(t->swapChain);
        if (t->windowTexture)
            render_->ReleaseTargetTexture(t->windowTexture, true);
        t->canvasHandle = TargetHandle{};
        t->swapChain = nullptr;
        t->windowTexture = TargetHandle{};
    }
    for (CVirtualSource* s : sources_) {
        if (s->texture)
            render_->ReleaseTargetTexture(s->texture, true);
        s->texture = TargetHandle{};
    }
    // Encoder outputs make their capture textures again at the next encoded frame.
    for (COutput* o : outputs_) {
        if (TargetHandle t = o->GetCaptureTexture())
            render_->ReleaseTargetTexture(t, true);
        o->SetCaptureTexture(TargetHandle{});
        o->SetCaptureSize(0, 0);
    }
    for (CRenderItem* i : items_)
        i->releaseDeviceResources();
}

// ---------------------------------------------------------------- drawing

void CProgramListRender::clearPass()
{
    for (CRenderTarget* t : targets_) {
        if (!isWindowWithChain(t))
            continue;
        render_->SetRenderTarget(3, t->swapChain, nullptr);
        render_->Clear(t->active().backColor);
    }
    for (CVirtualSource* s : sources_) {
        if (!s->texture.texture)
            continue;
        const CRenderTarget* source = asRenderTarget(s->active().source);
        render_->SetRenderTarget(2, s->texture.texture, nullptr);
        render_->Clear(source ? source->active().backColor : 0);
    }
}

void CProgramListRender::virtualSourcesPass()
{
    for (CVirtualSource* s : sources_) {
        CRenderTarget* source = asRenderTarget(s->active().source);
        if (!s->texture.texture || !source)
            continue;
        const ViewSetup view{s->active().quad, rectQuad(0, 0, s->width(), s->height())};
        render_->SetRenderTarget(2, s->texture.texture, &view);
        for (CRenderItem* item : items_) {
            const RenderItemSettings& is = item->active();
            if (is.enable && asPlayer(is.object) && asRenderTarget(is.target) == source && !inAnyProgram(item))
                drawPlayerItem(item, false);
        }
        for (CProgramRender* p : programs_)
            p->drawInto(source, false, false);
    }
}

void CProgramListRender::setWindowView(CRenderTarget* window)
{
    const double w = window->swapChain->width(), h = window->swapChain->height();
    const ViewSetup view{rectQuad(0, 0, w, h), rectQuad(0, 0, w, h)};
    render_->SetRenderTarget(3, window->swapChain, &view);
}

void CProgramListRender::canvasesInWindows()
{
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        CRenderTarget* canvas = asRenderTarget(s.object);
        CRenderTarget* window = asRenderTarget(s.target);
        if (!s.enable || !canvas || canvas->bindingKind() != kTargetCanvas || !window || !isWindowWithChain(window))
            continue;
        const bool rectangular = isRectangular(s.source);
        const PointRect region = rectangular ? s.source : boundingBox(s.source);
        const PointRect& d = s.dest;
        constexpr float eps = 0.01f;
        // Upright, unmirrored, opaque and inside the window's top-left corner: the canvas is
        // drawn straight into the window's buffer. Any other placement is drawn into a
        // picture of its own first, which is then placed on the window.
        const bool throughTexture = !rectangular || s.display.alpha < 1 || std::fabs(d.topLeft.x - d.bottomLeft.x) > eps
                                    || std::fabs(d.topLeft.y - d.topRight.y) > eps || d.topLeft.y - d.bottomLeft.y > eps
                                    || d.topLeft.x - d.topRight.x > eps || d.topLeft.x < -eps || d.topLeft.y < -eps;
        const int ww = window->swapChain->width(), wh = window->swapChain->height();
        // A rectangular region goes into the picture at the size it has on the window, so
        // that placing the picture maps its pixels one to one (turned or mirrored at most).
        int pw = ww, ph = wh;
        if (rectangular) {
            auto edge = [](PointD a, PointD b, int most) {
                return std::clamp(static_cast<int>(std::lround(std::hypot(b.x - a.x, b.y - a.y))), 1, std::max(most, 1));
            };
            pw = edge(d.topLeft, d.topRight, maxTextureWidth());
            ph = edge(d.topLeft, d.bottomLeft, maxTextureHeight());
            // A region blown up far past the window is drawn at the window's size, as it shows
            // little of it: the picture stays a few windows large at most.
            if (static_cast<double>(pw) * ph > 4.0 * ww * wh) {
                pw = ww;
                ph = wh;
            }
        }
        if (throughTexture) {
            if (!window->windowTexture || window->textureWidth < pw || window->textureHeight < ph) {
                const int tw = std::max(pw, window->textureWidth), th = std::max(ph, window->textureHeight);
                if (window->windowTexture)
                    render_->ReleaseTargetTexture(window->windowTexture, true);
                window->windowTexture = TargetHandle{};
                window->textureWidth = window->textureHeight = 0;
                if (!render_->CreateTargetTexture(tw, th, &window->windowTexture, true)) {
                    window->windowTexture = TargetHandle{};
                    continue; // nothing to draw through
                }
                window->textureWidth = tw;
                window->textureHeight = th;
            }
            const ViewSetup view{region, rectangular ? rectQuad(0, 0, pw, ph)
                                                     : rectQuad(0, 0, window->textureWidth, window->textureHeight)};
            render_->SetRenderTarget(2, window->windowTexture.texture, nullptr);
            render_->Clear(0);
            render_->SetRenderTarget(2, window->windowTexture.texture, &view);
        } else {
            const ViewSetup view{region, rectQuad(d.topLeft.x, d.topLeft.y, d.topRight.x, d.bottomLeft.y)};
            render_->SetRenderTarget(3, window->swapChain, &view);
        }
        if (s.frame) {
            drawFrames(canvas, 3, 0, false, false);
            drawFrames(canvas, 3, 1, false, false);
            drawFrames(canvas, 4, 0, false, false);
        }
        drawCanvasContent(canvas, window);
        if (throughTexture) {
            render_->SetRenderTarget(3, window->swapChain, nullptr);
            RenderItemParams params = item->drawParams();
            params.fileAlpha = 1;
            params.sourceWidth = window->textureWidth;
            params.sourceHeight = window->textureHeight;
            if (!rectangular) {
                const PointRect box = boundingBox(s.source);
                auto rel = [&](PointD p) { return PointD{p.x - box.topLeft.x, p.y - box.topLeft.y}; };
                params.sourceQuad = PointRect{rel(s.source.topLeft), rel(s.source.topRight), rel(s.source.bottomLeft),
                                              rel(s.source.bottomRight)};
                params.sourceWidth = static_cast<int>(box.topRight.x - box.topLeft.x);
                params.sourceHeight = static_cast<int>(box.bottomLeft.y - box.topLeft.y);
            } else {
                params.sourceQuad = rectQuad(0, 0, pw, ph);
            }
            render_->DrawTexture2D(window->windowTexture.texture, &params);
        }
        if (s.frame) {
            // Frames placed on the window lie over the canvas, in window pixels.
            setWindowView(window);
            drawFrames(window, 3, 0, true, true);
            drawFrames(window, 3, 1, true, true);
            drawFrames(window, 4, 0, true, true);
            drawFrames(window, 1, 0, true, true);
            drawFrames(window, 1, 1, true, true);
            drawFrames(window, 2, 0, true, true);
            drawFrames(window, 2, 1, true, true);
        }
    }
}

void CProgramListRender::drawCanvasContent(CRenderTarget* canvas, CRenderTarget* window)
{
    drawCanvasItems(canvas);
    WindowDrawing flag;
    for (CProgramRender* p : programs_)
        p->drawInto(window, true, windowDrawingFlag());
}

void CProgramListRender::drawCanvasItems(CRenderTarget* canvas)
{
    // Items placed on the canvas outside every program; program items are drawn by their programs.
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        if (!s.enable || asRenderTarget(s.target) != canvas || inAnyProgram(item))
            continue;
        if (asPlayer(s.object))
            drawPlayerItem(item, false);
        else if (CVirtualSource* source = asVirtualSource(s.object); source && source->texture.texture) {
            RenderItemParams params = item->drawParams();
            render_->DrawItemTexture(source->texture.texture, &params, false, source->width(), source->height());
        }
    }
    for (CProgramRender* p : programs_)
        p->drawInto(canvas, true, false);
}

void CProgramListRender::drawPlayerItem(CRenderItem* item, bool twoD)
{
    FileItemRecord record = fileRecordOf(*item, twoD);
    asPlayer(item->active().object)->Draw(linkOf(item), -1, &record);
}

void CProgramListRender::drawWindowItems()
{
    WindowDrawing flag;
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        CRenderTarget* window = asRenderTarget(s.target);
        if (!s.enable || !asPlayer(s.object) || !window || !isWindowWithChain(window))
            continue;
        render_->SetRenderTarget(3, window->swapChain, nullptr);
        drawPlayerItem(item, windowDrawingFlag());
    }
}

void CProgramListRender::drawFrames(CRenderTarget* target, int kind, int pass, bool entries, bool twoD)
{
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        CRenderFrame* frame = asFrame(s.object);
        if (!s.enable || !frame || asRenderTarget(s.target) != target)
            continue;
        const FrameStyle style = frame->style();
        if (style.kind != kind || style.drawPass != pass)
            continue;
        const ShapeStyle shape{style.color, style.lineWidth, style.kind};
        PointRect quad = s.dest;
        render_->DrawShape(&quad, &shape, twoD);
        if (!entries)
            continue;
        // An entry's x and y say where its label sits on the frame: 1 left,
        // 2 right, 3 centred across; 3 centred, 5 at the bottom down; any
        // other value keeps that side at the frame's first edge.
        for (const FrameEntry& e : frame->entries()) {
            if (!e.visible || e.width <= 0 || e.height <= 0)
                continue;
            gpu::Surface* current = nullptr;
            render_->GetRenderTarget(&current);
            render_->RenderLabel(e.text.c_str(), e.textColor, e.backColor, e.width, e.height);
            if (current) {
                const double cw = current->width(), ch = current->height();
                const ViewSetup view{rectQuad(0, 0, cw, ch), rectQuad(0, 0, cw, ch)};
                render_->SetRenderTarget(7, current, &view);
            }
            render_->DrawLabel(&s.dest, e.x, e.y, e.width, e.height, twoD);
        }
        // The editing handles keep their own sizes at any angle: the corner
        // squares sit on the corners, the rotation handle is turned by the angle.
        if (style.markFlags)
            render_->DrawEditOverlay(&s.dest, style.markAngle, static_cast<int>(style.markFlags));
    }
}

void CProgramListRender::testOutput()
{
    const std::int64_t T = tickTime_.load();
    const int f = fps_.load();
    for (CRenderTarget* t : targets_) {
        if (!isWindowWithChain(t) || !t->active().testOutput || f <= 0)
            continue;
        const int W = t->active().canvasWidth, H = t->active().canvasHeight;
        const int k = static_cast<int>(f * (T % 1000 + 5) / 1000);
        const float y = static_cast<float>(k) * (static_cast<float>(H) / static_cast<float>(f));
        setWindowView(t);
        const ShapeStyle line{0xFF00FF00, 2, 1};
        PointRect quad = rectQuad(0, y, W, y + 2);
        render_->DrawShape(&quad, &line, true);
        char text[64];
        std::snprintf(text, sizeof text, "%d,%03d(%03d)-%02d", static_cast<int>(T / 1000), static_cast<int>(T % 1000),
                      static_cast<int>(rawTime_.load() % 1000), k);
        const gpu::Rect rect{0, static_cast<int>(y), W, static_cast<int>(y) + 180};
        render_->DrawBigText(toUtf16(text).c_str(), 0xFF00FFFF, &rect);
        if (!syncLog_.load() || !statistics_)
            continue;
        const std::int64_t raw = rawTime_.load();
        auto push = [](std::deque<int>& ring, int v) {
            ring.push_back(v);
            while (ring.size() > 320)
                ring.pop_front();
        };
        push(startRing_, static_cast<int>(renderStart_ - previousRenderStart_));
        push(rawRing_, static_cast<int>(raw - previousRaw_));
        const int step = W / 320;
        auto drawRing = [&](const std::deque<int>& ring, std::uint32_t color) {
            const ShapeStyle style{color, 2, 1};
            for (std::size_t i = 1; i < ring.size(); ++i) {
                const double x0 = static_cast<double>((i - 1) * step), x1 = static_cast<double>(i * step);
                const double y0 = 10.0 * ring[i - 1], y1 = 10.0 * ring[i];
                PointRect q{{x0, y0}, {x1, y1}, {x0, y0 + 2}, {x1, y1 + 2}};
                render_->DrawShape(&q, &style, true);
            }
        };
        drawRing(startRing_, 0xFFFFFF00);
        drawRing(rawRing_, 0xFFFF0000);
        const std::int32_t offset = static_cast<std::int32_t>(renderStart_) - static_cast<std::int32_t>(T);
        std::fprintf(statistics_, "%05d   %010u(%02d)   %llu(%02d)(%llu)   %010d   %02d  %03d\n",
                     static_cast<int>(renderStatistics().presentedFrames.load()), renderStart_,
                     static_cast<int>(renderStart_ - previousRenderStart_), static_cast<unsigned long long>(T),
                     static_cast<int>(T - previousTick_), static_cast<unsigned long long>(raw), offset,
                     static_cast<int>(offset - previousOffset_), aligner_.baseOffset());
        std::fflush(statistics_);
        previousOffset_ = offset;
        previousTick_ = T;
        previousRenderStart_ = renderStart_;
        previousRaw_ = raw;
    }
}

// ---------------------------------------------------------------- presentation

void CProgramListRender::presentWindows(std::int64_t)
{
    render_->SetTestPixels(static_cast<int>(tickTime_.load() % 1000));
    if (adapter_.load() >= adapterCount_)
        return;
    for (CRenderTarget* t : targets_) {
        if (!isWindowWithChain(t))
            continue;
        if (t->active().preventCrash) {
            render_->SetRenderTarget(3, t->swapChain, nullptr);
            render_->DrawTestPixels(t->active().window, 2);
        }
        if (render_->PresentSwapChain(t->swapChain))
            continue;
        deviceLost();
        return;
    }
}

void CProgramListRender::deviceLost()
{
    writeLog("RenderDisplayWindow: RenderPresent call Failed!");
    releaseDeviceResources();
    for (CFileRender* f : files_)
        f->OnDeviceLost();
    for (CProgramRender* p : programs_)
        p->releaseDeviceResources();
    while (!stop_.load()) {
        sceneUpdate();
        const int level = render_->TestCooperativeLevel();
        if (level == 0 || level == 2) {
            writeLog("RenderDisplayWindow: TestCooperativeLevel DLT_DEVICENOTRESET");
            if (render_->ResetDevice()) {
                writeLog("RenderDisplayWindow: ResetDevice Succeed");
                for (CFileRender* f : files_)
                    f->OnDeviceReset();
                return;
            }
        } else {
            writeLog("RenderDisplayWindow: TestCooperativeLevel DLT_DEVICELOST");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CProgramListRender::filesEndFrame()
{
    // Programs end the frame of the lists they show.
    for (CPlaylist* l : playlists_)
        if (std::none_of(programs_.begin(), programs_.end(), [l](CProgramRender* p) { return p->showsPlayer(l); }))
            l->EndFrame();
    for (CFileRender* f : files_) {
        f->produceThumbnail();
        f->EndFrame();
    }
}

} // namespace pellumar
