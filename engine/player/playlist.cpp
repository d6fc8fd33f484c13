/*
 * Keeps an ordered list of files, each with a play property and an id the host chooses, and plays
 * it as one piece whose length is the sum of the entry lengths. Playback operations are handed to
 * the render thread through calls_: waits and waitsAlways block for the result, queued returns at
 * once, and RunPendingCalls executes what was handed over. ids_ maps an id to an index in
 * entries_, so a removal must also correct that map and the current, target and previous indexes.
 * entriesLock_ is taken again by nested calls, so it must be re-entrant.
 */
#include "engine/player/playlist.h"

#include "engine/base/notify.h"
#include "engine/base/threadname.h"
#include "engine/player/filerender.h"

#include <algorithm>

// The play list's host operations, its entries and their bookkeeping. The
// per-frame playback is in playlistplay.cpp.

namespace pellumar {

namespace {

// An API trace scope with the list's method name.
#define LIST_TRACE(name) ApiTrace trace_("CPlaylist::" name, this, "%s", "")

} // namespace

CPlaylist* asPlaylist(IUnknown* object)
{
    return object ? dynamic_cast<CPlaylist*>(object) : nullptr;
}

CPlaylist::CPlaylist(PlaylistPlayerAccess player)
    : CBaseObject(u"PlayList")
    , player_(std::move(player))
{
}

CPlaylist::~CPlaylist()
{
    LIST_TRACE("Clear");
    // clearNow is called directly: Clear could refuse the work once calls are no longer accepted,
    // and the references to the files would stay.
    clearNow();
}

// ---------------------------------------------------------------- threads

bool CPlaylist::onRenderThread() const
{
    const unsigned id = renderThreadId_.load();
    // Before the engine root took the list over, the creating host owns it.
    return id == 0 || id == currentThreadId();
}

// Runs a call on the render thread and blocks for its result. On that thread it runs at once,
// whatever due says, because waiting for itself would not end. S_FALSE can mean that the list
// accepts no calls and nothing was run.
HRESULT CPlaylist::waits(const char* name, std::function<HRESULT()> call, std::int64_t due)
{
    if (onRenderThread())
        return call();
    if (!accepting_.load())
        return S_FALSE;
    return runOnRenderThread(calls_, std::move(call), name, due);
}

// Like waits, but without a due time and without the accepting_ test, so the call is handed over
// even while host calls are refused.
HRESULT CPlaylist::waitsAlways(const char* name, std::function<HRESULT()> call)
{
    if (onRenderThread())
        return call();
    return runOnRenderThread(calls_, std::move(call), name);
}

// From another thread, S_OK means that the call was posted, not that it has run. It can run after
// the caller has returned, so captures must be values, not references to the caller's locals.
HRESULT CPlaylist::queued(const char* name, std::function<void()> call)
{
    if (onRenderThread()) {
        call();
        return S_OK;
    }
    if (!accepting_.load())
        return S_FALSE;
    calls_.Post(std::move(call), name);
    return S_OK;
}

void CPlaylist::SetAcceptCalls(bool on)
{
    accepting_.store(on);
    // A list no render thread drives any more answers waiting callers at once.
    calls_.setOwnerRunning(on);
}

void CPlaylist::notify(std::uint32_t code, std::int32_t entryId)
{
    PlaylistNotification payload;
    payload.code = code;
    payload.playlist = static_cast<IOstrevanePlaylist*>(this);
    payload.entryId = entryId;
    EngineNotification n;
    n.code = code;
    n.category = kNotifyPlaylist;
    n.object = &payload;
    n.value = 0;
    NotifyQueue::instance().post(n, false);
}

void CPlaylist::RunPendingCalls(bool* hadCalls)
{
    if (hadCalls)
        *hadCalls = calls_.pendingCount() > 0;
    calls_.RunPending();
}

// Appends borrowed pointers without adding references, so they hold only as long as something else
// keeps the files.
void CPlaylist::entryFiles(std::vector<CFileRender*>* files) const
{
    std::lock_guard lock(entriesLock_);
    for (const Entry& e : entries_)
        files->push_back(e.file);
}

// Empties the player's functions; from then on CreateAndAddFile answers S_FALSE, and clearNow
// releases the files without closing or removing them.
void CPlaylist::detachPlayer()
{
    std::lock_guard lock(entriesLock_);
    player_ = {};
}

// ---------------------------------------------------------------- IUnknown

HRESULT CPlaylist::QueryInterface(const IID&, void**) { return S_OK; }

std::uint32_t CPlaylist::AddRef()
{
    const std::uint32_t n = CBaseObject::AddRef();
    return n < 1 ? 1 : n;
}

std::uint32_t CPlaylist::Release() { return CBaseObject::Release(); }

// ---------------------------------------------------------------- media operations

HRESULT CPlaylist::SetName(const char16_t* name)
{
    // Copied here because the posted call may run after the host has freed its string.
    std::u16string copy = name ? name : u"";
    return queued("CPlaylist::SetName", [this, copy] {
        std::lock_guard lock(nameLock_);
        name_ = copy;
    });
}

HRESULT CPlaylist::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    std::lock_guard lock(nameLock_);
    *name = allocString(name_);
    return *name ? S_OK : E_OUTOFMEMORY;
}

// execTime is passed on as the due time of the call; a caller already on the render thread plays
// at once.
HRESULT CPlaylist::Play(std::int64_t execTime)
{
    LIST_TRACE("Play");
    return waits("CPlaylist::Play", [this] {
        trace(this, "CPlaylist::Play");
        playNow();
        return S_OK;
    }, execTime);
}

HRESULT CPlaylist::Pause(std::int64_t execTime)
{
    LIST_TRACE("Pause");
    return waits("CPlaylist::Pause", [this] {
        trace(this, "CPlaylist::Pause");
        pauseNow();
        return S_OK;
    }, execTime);
}

HRESULT CPlaylist::Stop(std::int64_t execTime)
{
    LIST_TRACE("Stop");
    return waits("CPlaylist::Stop", [this] {
        trace(this, "CPlaylist::Stop");
        stopNow();
        return S_OK;
    }, execTime);
}

HRESULT CPlaylist::Open(std::int32_t)
{
    LIST_TRACE("Open");
    return E_FAIL; // a list opens its entries itself
}

HRESULT CPlaylist::Close()
{
    LIST_TRACE("Close");
    return waits("CPlaylist::Close", [this] {
        trace(this, "CPlaylist::Close");
        closeNow();
        return S_OK;
    });
}

HRESULT CPlaylist::Seek(std::int64_t position, std::int64_t execTime)
{
    LIST_TRACE("Seek");
    return waits("CPlaylist::Seek", [this, position] {
        trace(this, "CPlaylist::Seek");
        seekNow(position);
        return S_OK;
    }, execTime);
}

// Position in the list as a whole: the lengths of the entries before the current one plus the
// position inside it. With lengths 10, 20 and 30, entry 2 current and 5 into it, the result is 10
// + 20 + 5 = 35. A completed list reports its full length, 60, and a list without a current entry
// 0. When the call is refused, the value is not written.
HRESULT CPlaylist::GetCurrentPosition(std::int64_t* position)
{
    if (!position)
        return E_POINTER;
    return waits("CPlaylist::GetCurrentPosition", [this, position] {
        std::lock_guard lock(entriesLock_);
        const int cur = current_.load();
        if (status_.get() == kStatusPlayComplete) {
            *position = listDuration();
        } else if (!valid(cur)) {
            *position = 0;
        } else {
            std::int64_t before = 0;
            for (int i = 0; i < cur; ++i)
                before += entries_[static_cast<std::size_t>(i)].playProperty.llPlayTime;
            std::int64_t inEntry = 0;
            entries_[static_cast<std::size_t>(cur)].file->GetCurrentPosition(&inEntry);
            *position = before + inEntry;
        }
        return S_OK;
    });
}

HRESULT CPlaylist::GetDuration(std::int64_t* duration)
{
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(entriesLock_);
    *duration = listDuration();
    return S_OK;
}

HRESULT CPlaylist::GetPlayLength(std::int64_t* length) { return GetDuration(length); }

HRESULT CPlaylist::GetPlayStatus(std::int32_t* status)
{
    if (!status)
        return E_POINTER;
    *status = status_.get();
    return S_OK;
}

// Adds a reference under the lock, so the file outlives a removal by the render thread while the
// caller uses it unlocked; FileRef drops it at the end of its scope. Without a valid current
// entry, or when currentFirst is false, the first entry is taken, and an empty list gives null.
CPlaylist::FileRef CPlaylist::entryFile(bool currentFirst) const
{
    std::lock_guard lock(entriesLock_);
    if (entries_.empty())
        return FileRef(nullptr);
    const int cur = current_.load();
    CFileRender* file = entries_[static_cast<std::size_t>(currentFirst && valid(cur) ? cur : 0)].file;
    file->AddRef();
    return FileRef(file);
}

void CPlaylist::ReleaseFile::operator()(CFileRender* file) const { file->Release(); }

HRESULT CPlaylist::GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third)
{
    const FileRef file = entryFile(true);
    return file ? file->GetVideoInfo(width, height, third) : S_FALSE;
}

HRESULT CPlaylist::GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits)
{
    // Asks the first entry, even while a later one plays.
    const FileRef file = entryFile(false);
    return file ? file->GetAudioInfo(channels, sampleRate, bits) : S_FALSE;
}

HRESULT CPlaylist::SetAudioProperty(AUDIO_PROPERTY property)
{
    return queued("CPlaylist::SetAudioProperty", [this, property] {
        std::lock_guard lock(entriesLock_);
        // Kept for later additions too: addNow hands it to each new file once the volume is no
        // longer -1.
        audioProperty_ = property;
        for (Entry& e : entries_)
            e.file->SetAudioProperty(property);
    });
}

HRESULT CPlaylist::GetAudioProperty(AUDIO_PROPERTY* property)
{
    if (!property)
        return E_POINTER;
    std::lock_guard lock(entriesLock_);
    *property = audioProperty_;
    return S_OK;
}

HRESULT CPlaylist::SetHardwareDecoding(std::int32_t enable)
{
    return queued("CPlaylist::SetHardwareDecoding", [this, enable] {
        for (Entry& e : entries_)
            e.file->SetHardwareDecoding(enable);
    });
}

HRESULT CPlaylist::GetInfoText(BSTR* text)
{
    if (current_.load() < 0)
        return S_OK;
    if (const FileRef file = entryFile(true))
        file->GetInfoText(text);
    return S_OK;
}

HRESULT CPlaylist::EnableStream(std::int32_t video, std::int32_t audio)
{
    LIST_TRACE("EnableStream");
    std::lock_guard lock(entriesLock_);
    SetVideoEnabled(video != 0);
    SetAudioEnabled(audio != 0);
    return S_OK;
}

// ---------------------------------------------------------------- entries

int CPlaylist::indexOf(std::int32_t id) const
{
    // An unknown id gives -1, which callers filter out with valid. A removal can shift the index,
    // so it must not be kept across calls.
    auto it = ids_.find(id);
    return it == ids_.end() ? -1 : it->second;
}

std::int64_t CPlaylist::entryLength(int index) const
{
    return entries_[static_cast<std::size_t>(index)].playProperty.llPlayTime;
}

std::int64_t CPlaylist::listDuration() const
{
    std::int64_t sum = 0;
    for (const Entry& e : entries_)
        sum += e.playProperty.llPlayTime;
    return sum;
}

HRESULT CPlaylist::AddFile(IOstrevaneFile* file, std::int32_t* id)
{
    LIST_TRACE("AddFile");
    return AddFileWithPlayProperty(file, PLAY_PROPERTY{}, id);
}

HRESULT CPlaylist::AddFileWithPlayProperty(IOstrevaneFile* file, PLAY_PROPERTY property, std::int32_t* id)
{
    return waits("CPlaylist::AddFileWithPlayProperty", [this, file, property, id] {
        return addNow(file, property, id);
    });
}

// The id comes in from the host. An id already in use is replaced, and the new entry goes to the
// end instead of the old place: with 7, 8, 9 at 0, 1, 2, adding 7 again leaves 8 at 0, 9 at 1 and
// 7 at 2. A file that is not a CFileRender, or a null id pointer, gives S_FALSE.
HRESULT CPlaylist::addNow(IOstrevaneFile* file, const PLAY_PROPERTY& property, std::int32_t* id)
{
    auto* player = file ? dynamic_cast<CFileRender*>(file) : nullptr;
    if (!player || !id)
        return S_FALSE;
    std::lock_guard lock(entriesLock_);
    if (ids_.count(*id))
        removeNow(*id);
    Entry e;
    e.file = player;
    e.playProperty = property;
    e.id = *id;
    // The list's own reference, given back by removeNow or clearNow.
    player->AddRef();
    entries_.push_back(e);
    ids_[*id] = static_cast<int>(entries_.size()) - 1;
    // The list's volume, audio settings and drop-frame switch reach the files it plays.
    if (audioProperty_.volume != -1)
        player->SetAudioProperty(audioProperty_);
    return S_OK;
}

HRESULT CPlaylist::CreateAndAddFile(const char16_t* name, const PLAY_PROPERTY* property, std::int32_t* id,
                                    IOstrevaneFile** file)
{
    // The functions are copied under the lock and called after it is let go, so a concurrent
    // detachPlayer cannot empty them between the test and the call.
    PlaylistPlayerAccess player;
    {
        std::lock_guard lock(entriesLock_);
        player = player_;
    }
    if (!player.createFile)
        return S_FALSE;
    IOstrevaneFile* created = nullptr;
    const HRESULT made = player.createFile(&created);
    if (failed(made) || !created)
        return failed(made) ? made : E_FAIL;
    created->SetName(name);
    const HRESULT added = AddFileWithPlayProperty(created, property ? *property : PLAY_PROPERTY{}, id);
    if (failed(added) && player.removeFile)
        player.removeFile(created);
    if (file)
        *file = added == S_OK ? created : nullptr;
    // The list holds the file; the pointer handed back carries no reference of its own.
    created->Release();
    return added;
}

HRESULT CPlaylist::SetFilePlayProperty(std::int32_t id, const PLAY_PROPERTY* property)
{
    std::lock_guard lock(entriesLock_);
    const int i = indexOf(id);
    if (!valid(i) || !property)
        return S_FALSE;
    // Lengths are summed from these properties on demand, so a new llPlayTime changes the list
    // duration at once.
    entries_[static_cast<std::size_t>(i)].playProperty = *property;
    return S_OK;
}

HRESULT CPlaylist::GetFilePlayProperty(std::int32_t id, PLAY_PROPERTY* property)
{
    std::lock_guard lock(entriesLock_);
    const int i = indexOf(id);
    if (!valid(i) || !property)
        return S_FALSE;
    *property = entries_[static_cast<std::size_t>(i)].playProperty;
    return S_OK;
}

HRESULT CPlaylist::RemoveFile(std::int32_t id)
{
    LIST_TRACE("RemoveFile");
    return waits("CPlaylist::RemoveFile", [this, id] { return removeNow(id); });
}

// Takes the entry out of both containers, lowers the indexes behind it and adjusts the playback
// indexes before the file is closed and released, so none of them names it by then. Removing id 8
// from 7, 8, 9 at 0, 1, 2 leaves 7 at 0 and 9 at 1. addNow enters with the lock already held.
HRESULT CPlaylist::removeNow(std::int32_t id)
{
    std::lock_guard lock(entriesLock_);
    auto it = ids_.find(id);
    if (it == ids_.end())
        return S_FALSE;
    const int index = it->second;
    ids_.erase(it);
    if (!valid(index))
        return S_FALSE;
    Entry e = entries_[static_cast<std::size_t>(index)];
    entries_.erase(entries_.begin() + index);
    for (auto& [key, value] : ids_)
        if (value > index)
            --value;
    entryRemoved(index);
    e.file->Close();
    e.file->Release();
    return S_OK;
}

// Removing index 2 turns 4 into 3, leaves 1 and -1 as they are, and turns 2 into -1. Losing the
// target cancels the pending switch, and losing the previous entry resets its fade-out.
void CPlaylist::entryRemoved(int index)
{
    // Indexes behind the removed entry move down; one that named it is dropped.
    auto adjust = [index](int value) { return value == index ? -1 : value > index ? value - 1 : value; };
    const int cur = adjust(current_.load());
    current_.store(cur);
    target_ = adjust(target_);
    previous_ = adjust(previous_);
    finalIndex_ = adjust(finalIndex_);
    if (target_ < 0)
        switchPending_ = false;
    if (previous_ < 0)
        fadeOut_ = -1.0f;
}

HRESULT CPlaylist::Clear()
{
    LIST_TRACE("Clear");
    return waits("CPlaylist::Clear", [this] { return clearNow(); });
}

// Swaps the entries out under the lock, so other callers see an empty list before the first file
// is closed. Without removeFile the files are just released, and the result is S_FALSE.
HRESULT CPlaylist::clearNow()
{
    std::vector<Entry> entries;
    PlaylistPlayerAccess player;
    {
        std::lock_guard lock(entriesLock_);
        entries.swap(entries_);
        ids_.clear();
        current_.store(-1);
        target_ = previous_ = -1;
        switchPending_ = false;
        fadeIn_ = fadeOut_ = -1.0f;
        player = player_;
    }
    // The files are let go outside the lock: removing one waits for the render thread.
    for (Entry& e : entries) {
        if (player.removeFile) {
            e.file->Close();
            player.removeFile(e.file);
        }
        e.file->Release();
    }
    return player.removeFile ? S_OK : S_FALSE;
}

HRESULT CPlaylist::GetFileCount(std::int32_t* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard lock(entriesLock_);
    *count = static_cast<std::int32_t>(entries_.size());
    return S_OK;
}

// The pointer is lent without a reference; a host that keeps it past the entry's removal must add
// its own.
HRESULT CPlaylist::GetFile(std::int32_t id, IOstrevaneFile** file)
{
    std::lock_guard lock(entriesLock_);
    const int i = indexOf(id);
    if (!valid(i) || !file)
        return S_FALSE;
    *file = entries_[static_cast<std::size_t>(i)].file;
    return S_OK;
}

HRESULT CPlaylist::GetCurrentFileId(std::int32_t* id)
{
    if (!id)
        return E_POINTER;
    std::lock_guard lock(entriesLock_);
    const int cur = current_.load();
    *id = valid(cur) ? entries_[static_cast<std::size_t>(cur)].id : -1;
    return S_OK;
}

HRESULT CPlaylist::GetFilePosition(std::int32_t id, std::int64_t* position)
{
    std::lock_guard lock(entriesLock_);
    const int i = indexOf(id);
    if (!valid(i) || !position)
        return E_FAIL;
    *position = 0;
    // Entries other than the current one report 0, whether already played or still to come.
    if (i == current_.load())
        entries_[static_cast<std::size_t>(i)].file->GetCurrentPosition(position);
    return S_OK;
}

HRESULT CPlaylist::IsLoaded(std::int32_t* loaded)
{
    if (!loaded)
        return E_POINTER;
    // The file answers on the render thread: the entry lock is not held while it is asked.
    const FileRef file = entryFile(true);
    if (!file) {
        *loaded = 1; // nothing to wait for
        return S_OK;
    }
    return file->IsLoaded(loaded);
}

HRESULT CPlaylist::SetRenderThreadId(std::uint32_t threadId)
{
    // Decides where calls run: with 0, each thread counts as the render thread and runs its calls
    // directly.
    renderThreadId_.store(threadId);
    return S_OK;
}

// The id is tested twice: here for an immediate E_FAIL, and again when the posted call runs, as
// the entry may have gone or moved by then. That is why the id is captured and not the index. The
// target and previous entries are not opened again, and switching to the current one does nothing.
HRESULT CPlaylist::SwitchPlayFile(std::int32_t id)
{
    {
        std::lock_guard lock(entriesLock_);
        if (!valid(indexOf(id)))
            return E_FAIL;
    }
    return queued("CPlaylist::SwitchPlayFile", [this, id] {
        trace(this, "CPlaylist::SwitchPlayFile");
        const int i = indexOf(id);
        if (!valid(i) || i == current_.load())
            return;
        if (i != target_ && i != previous_)
            openEntry(i);
        switchRequest(i, 0);
    });
}

// Unlike SwitchPlayFile, accepts the current entry and starts at position instead of 0; an unknown
// id gives S_FALSE here.
HRESULT CPlaylist::SeekPlayFile(std::int32_t id, std::int64_t position)
{
    {
        std::lock_guard lock(entriesLock_);
        if (!valid(indexOf(id)))
            return S_FALSE;
    }
    return queued("CPlaylist::SeekPlayFile", [this, id, position] {
        trace(this, "CPlaylist::SeekPlayFile");
        const int i = indexOf(id);
        if (!valid(i))
            return;
        // The completed status has to go: while it stays, GetCurrentPosition reports the whole
        // list length.
        if (status_.get() == kStatusPlayComplete)
            status_.set(kStatusPaused);
        if (i != current_.load() && i != target_ && i != previous_)
            openEntry(i);
        switchRequest(i, position);
    });
}

// ---------------------------------------------------------------- IFileRender settings

HRESULT CPlaylist::GetAudioVolume(std::int32_t* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = audioVolume_.load();
    return S_OK;
}

// From another thread, GetAudioVolume can still return the old value until the posted call has
// run.
HRESULT CPlaylist::SetAudioVolume(std::int32_t volume)
{
    return queued("CPlaylist::SetAudioVolume", [this, volume] {
        audioVolume_.store(volume);
        for (Entry& e : entries_)
            e.file->SetAudioVolume(volume);
    });
}

void CPlaylist::SetDropFrame(std::int32_t drop)
{
    for (Entry& e : entries_)
        e.file->SetDropFrame(drop);
}

void CPlaylist::SetRender(std::shared_ptr<IVideoRender> render)
{
    waitsAlways("CPlaylist::SetRender", [this, render] {
        for (Entry& e : entries_)
            e.file->SetRender(render);
        return S_OK;
    });
}

void CPlaylist::SetCallback(IVideoPlayerCallback* callback)
{
    waitsAlways("CPlaylist::SetCallback", [this, callback] {
        for (Entry& e : entries_)
            e.file->SetCallback(callback);
        return S_OK;
    });
}

// S_OK and S_FALSE carry the yes or no across threads, so another result also counts as false. One
// entry out of sync decides the answer, and an empty list is in sync.
bool CPlaylist::IsSync()
{
    return waitsAlways("CPlaylist::IsSync", [this] {
               for (Entry& e : entries_)
                   if (!e.file->IsSync())
                       return S_FALSE;
               return S_OK;
           })
           == S_OK;
}

bool CPlaylist::IsFirstFrameReady()
{
    return waitsAlways("CPlaylist::IsFirstFrameReady", [this] {
               const int cur = current_.load();
               return valid(cur) && entries_[static_cast<std::size_t>(cur)].file->IsFirstFrameReady() ? S_OK
                                                                                                     : S_FALSE;
           })
           == S_OK;
}

bool CPlaylist::IsSeeked() { return !switchPending_ && !seekInFlight_; }

bool CPlaylist::IsAudioOnly()
{
    std::lock_guard lock(entriesLock_);
    const int cur = current_.load();
    return valid(cur) && entries_[static_cast<std::size_t>(cur)].file->IsAudioOnly();
}

void CPlaylist::SetAudioEnabled(bool on)
{
    for (Entry& e : entries_)
        e.file->SetAudioEnabled(on);
    audioEnabled_ = on;
}

void CPlaylist::SetVideoEnabled(bool on)
{
    for (Entry& e : entries_)
        e.file->SetVideoEnabled(on);
    videoEnabled_ = on;
}

// Registers a listener once; a second attach of the same pointer changes nothing and gives false.
bool CPlaylist::AttachItem(IFileItem* item)
{
    if (std::find(listeners_.begin(), listeners_.end(), item) != listeners_.end())
        return false;
    listeners_.push_back(item);
    return true;
}

bool CPlaylist::DetachItem(IFileItem* item)
{
    auto it = std::find(listeners_.begin(), listeners_.end(), item);
    if (it == listeners_.end())
        return false;
    listeners_.erase(it);
    // Otherwise lastItem_ would go on naming a listener that has been detached.
    if (lastItem_ == item)
        lastItem_ = nullptr;
    return true;
}

HRESULT CPlaylist::SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output)
{
    encodeStream_ = stream;
    encodeOutput_ = output;
    return S_OK;
}

#undef LIST_TRACE

} // namespace pellumar
