/*
 * Keeps an ordered list of render items and turns host calls into work on the render thread. Play
 * control calls go through due, which posts them with their time, and list or state calls go
 * through queued, which can wait for the result. For a frame, update drains the queue and takes
 * over item changes, renderTick advances the players through play_, and drawInto draws the items
 * of one target in list order. Play control sees the items through playItems, whose links and
 * records live in two maps until forgetItem drops them.
 */
#include "engine/scene/program.h"

#include "engine/base/renderwake.h"
#include "engine/base/threadname.h"
#include "engine/scene/fileitem.h"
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

// Gives back the references still held by the list; after Close the list is already empty and this
// does nothing.
CProgramRender::~CProgramRender() { clearItems(); }

HRESULT CProgramRender::due(const char* name, std::function<void()> call, std::int64_t time)
{
    // On the render thread the call runs at once, whatever its time says; from another thread it
    // is posted with that time. The result is S_OK either way and tells nothing of the call's
    // outcome.
    if (onRenderThread()) {
        call();
        return S_OK;
    }
    Post(std::move(call), name, time);
    return S_OK;
}

// Builds one entry per list position, in layer order. Items whose object is not a player keep
// their place with no file set, so callers test file before using it.
std::vector<ProgramItem> CProgramRender::playItems(bool twoD)
{
    std::vector<ProgramItem> list;
    list.reserve(items_.size());
    for (CRenderItem* item : items_) {
        ProgramItem p;
        if (IFileRender* file = asPlayer(item->active().object)) {
            auto& link = links_[item];
            if (!link)
                link = std::make_unique<CFileItemLink>(item);
            // The entry points into the map, whose nodes do not move when others are added, so the
            // pointer holds until forgetItem erases the record. The next playItems call rewrites
            // the same record in place.
            FileItemRecord& record = records_[item];
            record = fileRecordOf(*item, twoD);
            p.file = file;
            p.item = link.get();
            p.record = &record;
        }
        list.push_back(p);
    }
    return list;
}

// Must run while the item is still referenced, because it reads the item's active object to find
// the player. The player is detached before the link is erased, since it was given the link as a
// plain pointer.
void CProgramRender::forgetItem(CRenderItem* item)
{
    auto link = links_.find(item);
    if (link != links_.end()) {
        if (IFileRender* file = asPlayer(item->active().object))
            file->DetachItem(link->second.get());
        links_.erase(link);
    }
    records_.erase(item);
}

// Runs on the calling thread, before the call is queued, so the queued work never reads the host's
// array. A null array gives an empty list, and entries that are not players are left out.
std::vector<IFileRender*> CProgramRender::filesOf(std::int32_t count, IOstrevaneMedia** files)
{
    std::vector<IFileRender*> list;
    for (std::int32_t i = 0; files && i < count; ++i)
        if (IFileRender* file = asPlayer(files[i]))
            list.push_back(file);
    return list;
}

bool CProgramRender::ShouldHold(const std::string& name)
{
    return play_.shouldHold(playItems(), name);
}

bool CProgramRender::showsFile(const CFileRender* file) const { return showsPlayer(file); }

bool CProgramRender::showsPlayer(const IFileRender* player) const
{
    // Looks at the active settings only: an object set on an item but not yet taken over by
    // ApplyChanges does not count as shown.
    for (CRenderItem* item : items_)
        if (asPlayer(item->active().object) == player)
            return true;
    return false;
}

bool CProgramRender::isActive(CFileRender* file)
{
    return play_.isActive(playItems(), file);
}

bool CProgramRender::renderTick(std::int64_t renderTime, std::int64_t framePeriod)
{
    return play_.render(playItems(), renderTime, framePeriod, enable_.load());
}

bool CProgramRender::onRenderThread() const
{
    return isOwnerThread(renderThreadId_);
}

// The id decides in onRenderThread whether calls run directly; the running flag goes to the call
// queue.
void CProgramRender::setRenderThread(unsigned id, bool running)
{
    renderThreadId_.store(id);
    setOwnerRunning(running);
}

HRESULT CProgramRender::queued(const char* name, std::function<HRESULT()> call, bool wait)
{
    return routeToOwner(*this, onRenderThread(), name, std::move(call), wait);
}

// Gives the first position of the item, or -1. The same item can be listed more than once, as
// AddRenderItem does not look for duplicates.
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
        // Takes over what the host set before adding the item; otherwise the active object read
        // next could still be the old one and the player would not be attached.
        object->ApplyChanges();
        if (IFileRender* player = asPlayer(object->active().object)) {
            // Files open and close with the program's time window; a play list runs its own entries.
            if (CFileRender* file = asFile(object->active().object))
                file->setActivityTest(activityContext_, activityTest_);
            // An item added a second time, or already seen by playItems, keeps its one link, so
            // the player meets the same address for it each time.
            auto& link = links_[object];
            if (!link)
                link = std::make_unique<CFileItemLink>(object);
            player->AttachItem(link.get());
            play_.fileAdded(player);
        }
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
            // Only when the last entry of the item is gone are its link and record dropped. With
            // the list A, B, A, one delete leaves B, A and the link stays; a second delete forgets
            // A. Forgetting comes before Release, which may end the item's life.
            if (indexOf(object) < 0)
                forgetItem(object);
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
        // The index is checked against the list before the item is taken out, so the highest one
        // allowed is the last position; an empty list refuses every index.
        if (index < 0 || index > static_cast<std::int32_t>(items_.size()) - 1)
            return E_FAIL;
        const int i = indexOf(object);
        if (i < 0)
            return S_OK;
        items_.erase(items_.begin() + i);
        // The index counts in the list without the item. Moving A to 2 in A, B, C first leaves B,
        // C, then inserts at min(2, 2) and gives B, C, A. No reference changes hands, as the entry
        // is only moved.
        items_.insert(items_.begin() + std::min<std::size_t>(index, items_.size()), object);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::GetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t* index)
{
    CRenderItem* object = asRenderItem(item);
    if (!object || !index)
        return E_FAIL;
    // The queued call writes to this local variable by reference, so it has to be waited for. An
    // item that is not listed gives -1 and E_FAIL.
    std::int32_t found = -1;
    const HRESULT hr = queued("CProgramRender::GetRenderItemLayer", [this, object, &found] {
        found = indexOf(object);
        return found >= 0 ? S_OK : E_FAIL;
    }, true);
    *index = found;
    return hr;
}

HRESULT CProgramRender::Play(std::int64_t time)
{
    return due("CProgramRender::Play", [this, time] { play_.play(playItems(), time); }, time);
}

HRESULT CProgramRender::Pause(std::int64_t time)
{
    return due("CProgramRender::Pause", [this, time] { play_.pause(playItems(), time); }, time);
}

HRESULT CProgramRender::Stop(std::int64_t time)
{
    return due("CProgramRender::Stop", [this, time] { play_.stop(playItems(), time); }, time);
}

HRESULT CProgramRender::Seek(std::int64_t position, std::int64_t time)
{
    // The number is drawn when the host calls, not when the seek runs, so seeks posted for later
    // are still numbered in the order they were asked for.
    const int number = play_.nextSeekNumber();
    return due("CProgramRender::Seek", [this, position, number, time] {
        play_.seek(playItems(), position, number, time);
    }, time);
}

HRESULT CProgramRender::PlayFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                                 IOstrevaneMedia** files)
{
    auto list = filesOf(count, files);
    return due("CProgramRender::PlayFile", [this, time, withProgram, list] {
        play_.playFiles(playItems(), time, withProgram != 0, list);
    }, time);
}

HRESULT CProgramRender::PauseFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                                  IOstrevaneMedia** files)
{
    auto list = filesOf(count, files);
    return due("CProgramRender::PauseFile", [this, time, withProgram, list] {
        play_.pauseFiles(playItems(), time, withProgram != 0, list);
    }, time);
}

HRESULT CProgramRender::StopFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                                 IOstrevaneMedia** files)
{
    auto list = filesOf(count, files);
    return due("CProgramRender::StopFile", [this, time, withProgram, list] {
        play_.stopFiles(playItems(), time, withProgram != 0, list);
    }, time);
}

HRESULT CProgramRender::SeekFile(std::int64_t position, std::int64_t time, std::int32_t count,
                                 IOstrevaneMedia** files)
{
    // Drawn even if no listed file turns out to be a player; the queued call then does nothing
    // with it.
    const int number = play_.nextSeekNumber();
    auto list = filesOf(count, files);
    return due("CProgramRender::SeekFile", [this, position, number, time, list] {
        // Nothing listed that the program shows: nothing is sought.
        if (!list.empty())
            play_.seek(playItems(), position, number, time, list);
    }, time);
}

HRESULT CProgramRender::Close()
{
    // Waits, so the list's references to its items are given back by the time a completed Close
    // returns.
    return queued("CProgramRender::Close", [this] {
        clearItems();
        return S_OK;
    }, true);
}

HRESULT CProgramRender::GetDuration(std::int64_t* duration)
{
    if (duration)
        *duration = play_.duration();
    return S_OK;
}

HRESULT CProgramRender::SetDuration(std::int64_t duration)
{
    ApiTrace trace("CProgramRender::SetDuration", this, "llDuration[%d]", static_cast<int>(duration));
    play_.setDuration(duration);
    // A resting engine reports the position within the new duration from the next tick.
    wakeRenderLoops();
    return S_OK;
}

HRESULT CProgramRender::GetCurrentPosition(std::int64_t* position)
{
    if (position)
        *position = play_.position();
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
        // A player shown by several items is told once for each of them. Items added later do not
        // get this volume here.
        for (const ProgramItem& i : playItems())
            if (i.file)
                i.file->SetAudioVolume(volume);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::SetEnable(std::int32_t on)
{
    ApiTrace trace("CProgramRender::SetEnable", this, "Enable[%d]", on);
    return queued("CProgramRender::SetEnable", [this, on] {
        // renderTick passes this flag on to play control, while the loop below switches sound and
        // picture of the players already listed.
        enable_.store(on != 0);
        for (const ProgramItem& i : playItems())
            if (i.file) {
                i.file->SetAudioEnabled(on != 0);
                i.file->SetVideoEnabled(on != 0);
            }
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
        play_.setSyncMode(on != 0);
        return S_OK;
    }, false);
}

HRESULT CProgramRender::IsLoaded(std::int32_t* loaded)
{
    // The queued call writes through the caller's pointer, which is why it waits for the result.
    if (!loaded)
        return E_FAIL;
    // Items without a file take no part in the check.
    return queued("CProgramRender::IsLoaded", [this, loaded] {
        *loaded = play_.isLoaded(playItems()) ? 1 : 0;
        return S_OK;
    }, true);
}

HRESULT CProgramRender::SetRenderItemsEnable(std::int32_t on)
{
    ApiTrace trace("CProgramRender::SetRenderItemsEnable", this, "Enable[%d]", on);
    return queued("CProgramRender::SetRenderItemsEnable", [this, on] {
        // Sets the items' pending enable state, so drawInto goes by the new value only after each
        // item's ApplyChanges. This is apart from SetEnable, which leaves the items' own settings
        // alone.
        for (CRenderItem* item : items_)
            item->SetEnable(on);
        return S_OK;
    }, true);
}

void CProgramRender::setEncodeMode(bool on, int type, std::int64_t total)
{
    encodeMode_ = on;
    for (CRenderItem* item : items_) {
        IFileRender* player = asPlayer(item->active().object);
        if (!player)
            continue;
        if (on)
            player->StartAudioEncode(type, total);
        else
            player->StopAudioEncode();
    }
}

bool CProgramRender::still()
{
    // A waiting call or a running seek can change the picture at the next tick, so neither counts
    // as still, even with the clock held.
    if (pendingCount() > 0 || play_.seeking())
        return false;
    if (!play_.clock().isHeld()) {
        // A running program without media has nothing to move once its clock passed its
        // duration: the position reported stays at the duration (a synchronised one
        // completes and pauses on its tick).
        if (play_.syncMode() || play_.position() < play_.duration())
            return false;
        // Reached once the running clock is at or past the duration: with a duration of 5000,
        // position 4999 is not yet still, 5000 is. A single item with a player is enough to say
        // no, as its media may go on.
        return std::none_of(items_.begin(), items_.end(),
                            [](CRenderItem* item) { return asPlayer(item->active().object) != nullptr; });
    }
    // The clock holds: its time and so the position reported stand still.
    switch (play_.status()) {
    case kStatusReady:
    case kStatusOpened:
    case kStatusOpenFailed:
    case kStatusPaused:
    case kStatusPlayComplete:
    case kStatusStopped:
    case kStatusClosed:
        return true;
    default:
        return false;
    }
}

bool CProgramRender::update(bool applyItemChanges)
{
    // Asked before RunPending, which takes calls out of the queue; afterwards there would be
    // nothing left to tell that something ran.
    bool changed = pendingCount() > 0;
    RunPending();
    // Comes after the queue, so items just added are included, and before the players' own calls,
    // which then go to the object that is now active. Every item applies its changes, even when an
    // earlier one already reported some.
    if (applyItemChanges)
        for (CRenderItem* item : items_)
            changed |= item->ApplyChanges();
    for (CRenderItem* item : items_)
        if (IFileRender* file = asPlayer(item->active().object)) {
            bool had = false;
            file->RunPendingCalls(&had);
            changed |= had;
        }
    return changed;
}

void CProgramRender::drawInto(CRenderTarget* target, bool drawVirtualSources, bool twoD)
{
    if (!target || !render_)
        return;
    // Only a synchronised program gives its players a clock time to draw for; otherwise they get
    // -1.
    const std::int64_t time = play_.syncMode() ? play_.clock().GetTime(false) : -1;
    for (CRenderItem* item : items_) {
        const RenderItemSettings& s = item->active();
        // Items draw in list order, index 0 first, so a later one lands on top where pictures
        // overlap. Disabled items, items without an object and those meant for another target are
        // passed over.
        if (!s.enable || !s.object || asRenderTarget(s.target) != target)
            continue;
        if (IFileRender* file = asPlayer(s.object)) {
            // Looked up with find, so drawing adds no link; a player whose item has none gets
            // null.
            auto link = links_.find(item);
            // Built anew for this target's twoD value and kept local, so the stored record that
            // playItems handed to play control is not altered by drawing.
            FileItemRecord record = fileRecordOf(*item, twoD);
            file->Draw(link == links_.end() ? nullptr : link->second.get(), time, &record);
            continue;
        }
        CVirtualSource* source = asVirtualSource(s.object);
        if (!source || !drawVirtualSources || !source->texture.texture)
            continue;
        RenderItemParams params = item->drawParams();
        render_->DrawItemTexture(source->texture.texture, &params, twoD, source->width(), source->height());
    }
}

void CProgramRender::endFrameOfFiles()
{
    for (CRenderItem* item : items_)
        if (IFileRender* file = asPlayer(item->active().object))
            file->EndFrame();
}

void CProgramRender::releaseDeviceResources()
{
    for (CRenderItem* item : items_)
        item->releaseDeviceResources();
}

void CProgramRender::clearItems()
{
    // The list is emptied before anything is released, so whatever runs during a Release finds no
    // items in the program. Each entry gives back its own reference, duplicates included.
    std::vector<CRenderItem*> items;
    items.swap(items_);
    for (CRenderItem* item : items) {
        forgetItem(item);
        item->Release();
    }
}

CProgramRender* asProgram(IUnknown* object) { return object ? dynamic_cast<CProgramRender*>(object) : nullptr; }

} // namespace pellumar
