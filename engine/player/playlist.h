// The play list: a sequence of file players played one after another as one
// medium. The host fills and drives it through IOstrevanePlaylist; the render
// loop drives it through IFileRender once per frame. It opens the entry that
// follows while the current one plays, switches to it shortly before the end
// with a cross-fade, and loops or completes after the last entry.
#pragma once

#include "engine/base/log.h"
#include "engine/base/performfunction.h"
#include "engine/base/thread.h"
#include "engine/include/pellumar.h"
#include "engine/player/filerenderif.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellumar {

class CFileRender;

// How a list reaches the player object: file creation and removal.
struct PlaylistPlayerAccess {
    std::function<HRESULT(IOstrevaneFile**)> createFile;
    std::function<HRESULT(IOstrevaneFile*)> removeFile;
};

class CPlaylist final : public IOstrevanePlaylist, public IFileRender, public CBaseObject, public CObjectLogger {
public:
    static constexpr int kFadeFrames = 30;
    static constexpr std::int32_t kLeadTime = 500;
    // The encode type (and players' wait mode) of an offline encode.
    static constexpr int kOfflineEncode = 1;

    explicit CPlaylist(PlaylistPlayerAccess player);

    // IUnknown
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IOstrevaneMedia
    HRESULT SetName(const char16_t* name) override;
    HRESULT Play(std::int64_t execTime) override;
    HRESULT Pause(std::int64_t execTime) override;
    HRESULT Stop(std::int64_t execTime) override;
    HRESULT Open(std::int32_t async) override;
    HRESULT Close() override;
    HRESULT Seek(std::int64_t position, std::int64_t execTime) override;
    HRESULT GetCurrentPosition(std::int64_t* position) override;
    HRESULT GetDuration(std::int64_t* duration) override;
    HRESULT GetPlayStatus(std::int32_t* status) override;
    HRESULT GetVideoInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) override;
    HRESULT GetAudioInfo(std::int32_t* channels, std::int32_t* sampleRate, std::int32_t* bits) override;
    HRESULT SetAudioProperty(AUDIO_PROPERTY property) override;
    HRESULT SetHardwareDecoding(std::int32_t enable) override;
    HRESULT GetInfoText(BSTR* text) override;
    HRESULT EnableStream(std::int32_t video, std::int32_t audio) override;

    // IOstrevanePlaylist
    HRESULT AddFile(IOstrevaneFile* file, std::int32_t* id) override;
    HRESULT AddFileWithPlayProperty(IOstrevaneFile* file, PLAY_PROPERTY property, std::int32_t* id) override;
    HRESULT CreateAndAddFile(const char16_t* name, const PLAY_PROPERTY* property, std::int32_t* id,
                             IOstrevaneFile** file) override;
    HRESULT SetFilePlayProperty(std::int32_t id, const PLAY_PROPERTY* property) override;
    HRESULT RemoveFile(std::int32_t id) override;
    HRESULT GetFileCount(std::int32_t* count) override;
    HRESULT GetFile(std::int32_t id, IOstrevaneFile** file) override;
    HRESULT SwitchPlayFile(std::int32_t id) override;
    HRESULT SeekPlayFile(std::int32_t id, std::int64_t position) override;
    HRESULT GetCurrentFileId(std::int32_t* id) override;
    HRESULT Clear() override;
    HRESULT GetFilePosition(std::int32_t id, std::int64_t* position) override;
    HRESULT IsLoaded(std::int32_t* loaded) override;
    HRESULT GetFilePlayProperty(std::int32_t id, PLAY_PROPERTY* property) override;
    HRESULT SetRenderThreadId(std::uint32_t threadId) override;
    HRESULT GetAudioProperty(AUDIO_PROPERTY* property) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT Reserved() override { return S_OK; }

    // IFileRender
    HRESULT GetPlayLength(std::int64_t* length) override;
    HRESULT SetRefcount(std::int32_t) override { return 0; }
    HRESULT GetAudioVolume(std::int32_t* volume) override;
    HRESULT SetAudioVolume(std::int32_t volume) override;
    void SetDropFrame(std::int32_t drop) override;
    void RunPendingCalls(bool* hadCalls) override;
    void Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                bool* changed, std::int64_t renderTime, std::int64_t framePeriod) override;
    void Draw(IFileItem* item, std::int64_t time, FileItemRecord* record) override;
    int EndFrame() override;
    bool OnDeviceLost() override { return true; }
    bool OnDeviceReset() override { return true; }
    void SetRender(std::shared_ptr<IVideoRender> render) override;
    void SetCallback(IVideoPlayerCallback* callback) override;
    bool IsSync() override;
    bool IsFirstFrameReady() override;
    bool IsSeeked() override;
    bool IsAudioEnabled() override { return audioEnabled_; }
    bool IsVideoEnabled() override { return videoEnabled_; }
    bool IsAudioOnly() override;
    void SetAudioEnabled(bool on) override;
    void SetVideoEnabled(bool on) override;
    int GetCurrentStatus() override { return status_.get(); }
    void SetAcceptCalls(bool on) override;
    bool GetAcceptCalls() override { return accepting_.load(); }
    void ShiftClocks(std::int64_t) override {}
    bool AttachItem(IFileItem* item) override;
    bool DetachItem(IFileItem* item) override;
    void StartAudioEncode(int waitMode, std::int64_t length) override;
    // While an offline encode runs: a switch to the next entry is pending, so the encode's frame
    // clock must wait for it instead of running on (render thread).
    bool holdsOfflineEncode() const;
    void StopAudioEncode() override;

    // An encoder output whose audio input the list is.
    HRESULT SetAudioEncodeOutput(void* stream, IOstrevaneOutput* output);

    // The engine root lets go of the player object (no more files are created or removed).
    void detachPlayer();

    // Adds the file players of the entries to files (the list advances them itself).
    void entryFiles(std::vector<CFileRender*>* files) const;

    // State for the engine root and tests.
    int currentIndex() const { return current_; }
    int targetIndex() const { return target_; }
    int previousIndex() const { return previous_; }
    int loopCount() const { return loopCount_; }
    std::int64_t pendingSeekPosition() const { return pendingSeek_; }

private:
    ~CPlaylist() override;

    struct Entry {
        CFileRender* file = nullptr;
        PLAY_PROPERTY playProperty{};
        std::int32_t id = 0;
        bool opened = false;
        bool encodePrepared = false;
    };
    enum class Readiness { Wait, Failed, Ready };

    // The current entry's file (the first entry's while none is current, or always the first's),
    // with a reference of its own; null without entries.
    struct ReleaseFile {
        void operator()(CFileRender* file) const;
    };
    using FileRef = std::unique_ptr<CFileRender, ReleaseFile>;
    FileRef entryFile(bool currentFirst) const;

    bool onRenderThread() const;
    // Runs on the render thread at once, or posted to the call queue as the operation's column says.
    HRESULT waits(const char* name, std::function<HRESULT()> call, std::int64_t due = 0);
    HRESULT waitsAlways(const char* name, std::function<HRESULT()> call);
    HRESULT queued(const char* name, std::function<void()> call);
    void notify(std::uint32_t code, std::int32_t entryId);

    // Entry actions and the list's own steps (render thread).
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }
    int indexOf(std::int32_t id) const;
    std::int64_t entryLength(int index) const;
    std::int64_t listDuration() const;
    void openEntry(int index);
    void closeEntry(int index);
    void seekEntry(int index, std::int64_t position);
    void switchRequest(int index, std::int64_t position);
    void startEntry(int index);
    void playNow();
    void pauseNow();
    void stopNow();
    void seekNow(std::int64_t position);
    void closeNow();
    HRESULT addNow(IOstrevaneFile* file, const PLAY_PROPERTY& property, std::int32_t* id);
    HRESULT removeNow(std::int32_t id);
    HRESULT clearNow();
    // Keeps the play position inside the list after entry index was taken out.
    void entryRemoved(int index);

    // Playback (render thread).
    Readiness readiness();
    int nextAfter(int index) const;
    void complete();
    void renderEntry(int index, bool driven, bool withEffects, bool* changed);
    void prepareEncode(int index);

    PlaylistPlayerAccess player_;
    std::atomic<std::uint32_t> renderThreadId_{0};
    std::atomic<bool> accepting_{true};
    CPerformFunction calls_;

    // Entries: written on the render thread; the direct getters of other threads read under the lock.
    mutable std::recursive_mutex entriesLock_;
    std::vector<Entry> entries_;
    std::map<std::int32_t, int> ids_;

    bool videoEnabled_ = true;
    bool audioEnabled_ = true;
    bool renderedThisFrame_ = false;
    AtomicInt status_{-1};
    std::atomic<std::int32_t> audioVolume_{100};
    bool switchPending_ = false;
    bool seekInFlight_ = false;
    std::atomic<int> current_{-1};
    int target_ = -1;
    int previous_ = -1;
    bool cleared_ = false;
    float fadeIn_ = -1.0f;
    float fadeOut_ = -1.0f;
    const float fadeStep_ = 1.0f / kFadeFrames;
    bool steppedIn_ = false;
    bool steppedOut_ = false;
    bool fadeOutEnded_ = false;
    std::int64_t pendingSeek_ = -1;
    std::mutex nameLock_;
    std::u16string name_;
    PLAY_PROPERTY itemProperty_{};
    AUDIO_PROPERTY audioProperty_{};
    IFileItem* lastItem_ = nullptr;
    FileItemRecord* lastRecord_ = nullptr; // during Render only
    int loopCount_ = 0;
    std::int64_t renderArg1_ = 0;
    std::int64_t renderArg2_ = 0;
    std::vector<IFileItem*> listeners_;

    bool encoding_ = false;
    bool encodeOffline_ = false; // the encode is offline: entries wait for their pictures
    bool encodeEnded_ = false;
    std::int64_t encodeLength_ = 0;
    int encodePasses_ = 0;
    int finalIndex_ = -1;
    std::int64_t finalLength_ = 0;
    std::int64_t encodedTimeBase_ = 0;
    void* encodeStream_ = nullptr;
    IOstrevaneOutput* encodeOutput_ = nullptr;
};

// The play list behind a render object, or null.
CPlaylist* asPlaylist(IUnknown* object);

} // namespace pellumar
