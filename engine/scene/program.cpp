#include "engine/scene/program.h"

#include "engine/base/threadname.h"
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"
#include "engine/scene/sceneobjects.h"

#include <algorithm>

namespace pellumar {

CProgramRender::CProgramRender(std::shared_ptr<IVideoRender> render, IVideoPlayerCallback* callback,
                               unsigned renderThreadId, bool renderThreadRunning)
    : CPerformFunction({}, renderThreadRunning)
    , CBaseObject(u"ProgramRender")
    , render_(std::move(render))
    , callback_(callback)
    , renderThreadId_(renderThreadId)
{
}

CProgramRender::~CProgramRender() { clearItems(); }

bool CProgramRender::onRenderThread() const
{
    const unsigned id = renderThreadId_.load();
    return id != 0 && id == currentThreadId();
}

void CProgramRender::setRenderThread(unsigned id, bool running)
{
    renderThreadId_.store(id);
    setOwnerRunning(running);
}

HRESULT CProgramRender::queued(const char* name, std::function<HRESULT()> call, bool wait)
{
    if (onRenderThread())
        return call();
    if (!wait) {
        Post([call] { call(); }, name);
        return S_OK;
    }
    return runOnRenderThread(*this, std::move(call), name);
}

int CProgramRender::indexOf(const CRenderItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool CProgramRender::contains(const CRenderItem* item) const { return indexOf(item) >= 0; }

HRESULT CProgramRender::AddRenderItem(IOstrevaneRenderItem* item)
{
    CRenderItem* object = asRenderItem(item);
    if (!object)
        return E_FAIL;
    object->AddRef(); // the list's reference, taken before the call is queued
    return queued("CProgramRender::AddRenderItem", [this, object] {
        object->ApplyChanges();
        items_.push_back(object);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::DeleteRenderItem(IOstrevaneRenderItem* item)
{
    CRenderItem* object = asRenderItem(item);
    if (!object)
        return E_FAIL;
    return queued("CProgramRender::DeleteRenderItem", [this, object] {
        const int i = indexOf(object);
        if (i >= 0) {
            items_.erase(items_.begin() + i);
            object->Release();
        }
        return S_OK;
    }, false);
}

HRESULT CProgramRender::SetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t index)
{
    CRenderItem* object = asRenderItem(item);
    if (!object)
        return E_FAIL;
    return queued("CProgramRender::SetRenderItemLayer", [this, object, index] {
        if (index < 0 || index > static_cast<std::int32_t>(items_.size()) - 1)
            return E_FAIL;
        const int i = indexOf(object);
        if (i < 0)
            return S_OK;
        items_.erase(items_.begin() + i);
        items_.insert(items_.begin() + std::min<std::size_t>(index, items_.size()), object);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::GetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t* index)
{
    CRenderItem* object = asRenderItem(item);
    if (!object || !index)
        return E_FAIL;
    std::int32_t found = -1;
    const HRESULT hr = queued("CProgramRender::GetRenderItemLayer", [this, object, &found] {
        found = indexOf(object);
        return found >= 0 ? S_OK : E_FAIL;
    }, true);
    *index = found;
    return hr;
}

// Play control joins the programs' file players; until they are part of the
// engine a program has nothing to play.
HRESULT CProgramRender::Play(std::int64_t) { return E_NOTIMPL; }
HRESULT CProgramRender::Pause(std::int64_t) { return E_NOTIMPL; }
HRESULT CProgramRender::Stop(std::int64_t) { return E_NOTIMPL; }
HRESULT CProgramRender::Seek(std::int64_t, std::int64_t) { return E_NOTIMPL; }
HRESULT CProgramRender::PlayFile(std::int64_t, std::int32_t, std::int32_t, IOstrevaneMedia**) { return E_NOTIMPL; }
HRESULT CProgramRender::PauseFile(std::int64_t, std::int32_t, std::int32_t, IOstrevaneMedia**) { return E_NOTIMPL; }
HRESULT CProgramRender::StopFile(std::int64_t, std::int32_t, std::int32_t, IOstrevaneMedia**) { return E_NOTIMPL; }
HRESULT CProgramRender::SeekFile(std::int64_t, std::int64_t, std::int32_t, IOstrevaneMedia**) { return E_NOTIMPL; }

HRESULT CProgramRender::Close()
{
    return queued("CProgramRender::Close", [this] {
        clearItems();
        return S_OK;
    }, true);
}

HRESULT CProgramRender::GetDuration(std::int64_t* duration)
{
    if (duration)
        *duration = duration_.load();
    return S_OK;
}

HRESULT CProgramRender::SetDuration(std::int64_t duration)
{
    ApiTrace trace("CProgramRender::SetDuration", this, "llDuration[%d]", static_cast<int>(duration));
    duration_.store(duration);
    return S_OK;
}

HRESULT CProgramRender::GetCurrentPosition(std::int64_t* position)
{
    if (position)
        *position = position_.load();
    return S_OK;
}

HRESULT CProgramRender::SetName(const char16_t* name)
{
    std::lock_guard lock(nameMutex_);
    name_ = name ? name : u"";
    return S_OK;
}

HRESULT CProgramRender::SetAudioVolume(std::int32_t volume)
{
    ApiTrace trace("CProgramRender::SetAudioVolume", this, "iVolum[%d]", volume);
    return queued("CProgramRender::SetAudioVolume", [this, volume] {
        volume_.store(volume);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::SetEnable(std::int32_t on)
{
    ApiTrace trace("CProgramRender::SetEnable", this, "Enable[%d]", on);
    return queued("CProgramRender::SetEnable", [this, on] {
        enable_.store(on != 0);
        return S_OK;
    }, true);
}

HRESULT CProgramRender::SetFlag(std::int32_t flag)
{
    flag_.store(flag != 0);
    return S_OK;
}

HRESULT CProgramRender::SetSyncMode(std::int32_t on)
{
    ApiTrace trace("CProgramRender::SetSyncMode", this, "Sync[%d]", on);
    return queued("CProgramRender::SetSyncMode", [this, on] {
        syncMode_.store(on != 0);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::IsLoaded(std::int32_t* loaded)
{
    if (!loaded)
        return E_FAIL;
    // Items without a file take no part in the check.
    return queued("CProgramRender::IsLoaded", [loaded] {
        *loaded = 1;
        return S_OK;
    }, true);
}

HRESULT CProgramRender::SetRenderItemsEnable(std::int32_t on)
{
    ApiTrace trace("CProgramRender::SetRenderItemsEnable", this, "Enable[%d]", on);
    return queued("CProgramRender::SetRenderItemsEnable", [this, on] {
        for (CRenderItem* item : items_)
            item->SetEnable(on);
        return S_OK;
    }, true);
}

bool CProgramRender::update(bool applyItemChanges)
{
    bool changed = pendingCount() > 0;
    RunPending();
    if (applyItemChanges)
        for (CRenderItem* item : items_)
            changed |= item->ApplyChanges();
    return changed;
}

void CProgramRender::drawInto(CRenderTarget* target, bool drawVirtualSources, bool twoD)
{
    if (!target || !render_)
        return;
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        if (!s.enable || !s.object || asRenderTarget(s.target) != target)
            continue;
        CVirtualSource* source = asVirtualSource(s.object);
        if (!source || !drawVirtualSources || !source->texture.texture)
            continue;
        RenderItemParams params = item->drawParams();
        render_->DrawItemTexture(source->texture.texture, &params, twoD, source->width(), source->height());
    }
}

void CProgramRender::releaseDeviceResources()
{
    for (CRenderItem* item : items_)
        item->releaseDeviceResources();
}

void CProgramRender::clearItems()
{
    std::vector<CRenderItem*> items;
    items.swap(items_);
    for (CRenderItem* item : items)
        item->Release();
}

CProgramRender* asProgram(IUnknown* object) { return object ? dynamic_cast<CProgramRender*>(object) : nullptr; }

} // namespace pellumar
