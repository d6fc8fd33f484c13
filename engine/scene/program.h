// Program: one layer stack of render items with its own call queue. The
// engine root drives it once per tick on the render thread and lets it draw
// its items into each render target.
#pragma once

#include "engine/base/criticaldata.h"
#include "engine/include/pellumar.h"
#include "engine/base/log.h"
#include "engine/base/performfunction.h"
#include "engine/player/filerender.h"
#include "engine/player/programplay.h"
#include "engine/render/videorender.h"
#include "engine/base/thread.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellumar {

class CRenderItem;
class CRenderTarget;
class CFileItemLink;

class CProgramRender final : public IOstrevaneProgram,
                             public CPerformFunction,
                             public CBaseObject,
                             public CObjectLogger {
public:
    CProgramRender(std::shared_ptr<IVideoRender> render, IVideoPlayerCallback* callback, unsigned renderThreadId,
                   bool renderThreadRunning);
    ~CProgramRender() override;

    PELLUMAR_IUNKNOWN_IMPL

    HRESULT AddRenderItem(IOstrevaneRenderItem* item) override;
    HRESULT DeleteRenderItem(IOstrevaneRenderItem* item) override;
    HRESULT SetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t index) override;
    HRESULT GetRenderItemLayer(IOstrevaneRenderItem* item, std::int32_t* index) override;
    HRESULT Play(std::int64_t time) override;
    HRESULT Pause(std::int64_t time) override;
    HRESULT Stop(std::int64_t time) override;
    HRESULT Seek(std::int64_t position, std::int64_t time) override;
    HRESULT Close() override;
    HRESULT GetDuration(std::int64_t* duration) override;
    HRESULT SetDuration(std::int64_t duration) override;
    HRESULT GetCurrentPosition(std::int64_t* position) override;
    HRESULT SetName(const char16_t* name) override;
    HRESULT SetAudioVolume(std::int32_t volume) override;
    HRESULT SetEnable(std::int32_t on) override;
    HRESULT SetFlag(std::int32_t flag) override;
    HRESULT SetSyncMode(std::int32_t on) override;
    HRESULT IsLoaded(std::int32_t* loaded) override;
    HRESULT PlayFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                     IOstrevaneMedia** files) override;
    HRESULT PauseFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                      IOstrevaneMedia** files) override;
    HRESULT StopFile(std::int64_t time, std::int32_t withProgram, std::int32_t count,
                     IOstrevaneMedia** files) override;
    HRESULT SeekFile(std::int64_t position, std::int64_t time, std::int32_t count,
                     IOstrevaneMedia** files) override;
    HRESULT SetRenderItemsEnable(std::int32_t on) override;

    // The call queue's hold test: while seeking everything, play control until loaded.
    bool ShouldHold(const std::string& name) override;

    // Render thread, called by the engine root.
    void setRenderThread(unsigned id, bool running);
    // The root's activity test, handed to every file added.
    void setActivityTest(void* context, CFileRender::ActivityTest test)
    {
        activityContext_ = context;
        activityTest_ = test;
    }
    // Advances the files of the items to this tick; true when a picture changed.
    bool renderTick(std::int64_t renderTime, std::int64_t framePeriod);
    // A jump of the master clock: the program's clock steps back by it, so its time runs on evenly.
    void shiftClock(std::int64_t delta) { play_.clock().Shift(delta); }
    // The per-tick file poll at the end of the frame: every item's file clears its rendered mark.
    void endFrameOfFiles();
    bool showsFile(const CFileRender* file) const;
    // Whether an item of the program shows the media player (file player or play list).
    bool showsPlayer(const IFileRender* player) const;
    // Whether the file lies inside its time window now.
    bool isActive(CFileRender* file);
    int status() const { return play_.status(); }
    // Neither plays nor moves between states, its clock holds and no call waits in its queue.
    bool still();
    // Drains the program's queue and, when allowed, takes the items' pending changes over.
    bool update(bool applyItemChanges);
    // Draws the items whose target is target; virtual-source items only when allowed.
    void drawInto(CRenderTarget* target, bool drawVirtualSources, bool twoD);
    bool contains(const CRenderItem* item) const;
    const std::vector<CRenderItem*>& items() const { return items_; }
    void releaseDeviceResources();
    // Encoding starts (type and total length in ms go to every item's player) or ends.
    void setEncodeMode(bool on, int type, std::int64_t total);
    bool encodeMode() const { return encodeMode_; }
    // Drops every item (engine shutdown).
    void clearItems();

private:
    bool encodeMode_ = false;
    bool onRenderThread() const;
    // Runs call at once on the render thread, else posts it under name.
    HRESULT queued(const char* name, std::function<HRESULT()> call, bool wait);
    int indexOf(const CRenderItem* item) const;
    // The items as play control sees them (records refreshed from the active settings).
    std::vector<ProgramItem> playItems(bool twoD = false);
    HRESULT due(const char* name, std::function<void()> call, std::int64_t time);
    std::vector<IFileRender*> filesOf(std::int32_t count, IOstrevaneMedia** files);
    void forgetItem(CRenderItem* item);

    std::shared_ptr<IVideoRender> render_;
    IVideoPlayerCallback* callback_;
    std::atomic<unsigned> renderThreadId_;
    std::vector<CRenderItem*> items_; // render thread only; one counted reference each

    std::mutex nameMutex_;
    std::u16string name_;
    std::atomic<std::int32_t> volume_{100};
    std::atomic<bool> enable_{true};
    std::atomic<bool> syncMode_{false};
    std::atomic<bool> flag_{false};
    CProgramPlay play_{static_cast<IOstrevaneProgram*>(this)};
    void* activityContext_ = nullptr;
    CFileRender::ActivityTest activityTest_ = nullptr;
    std::map<CRenderItem*, std::unique_ptr<CFileItemLink>> links_;
    std::map<CRenderItem*, FileItemRecord> records_;
};

CProgramRender* asProgram(IUnknown* object);

} // namespace pellumar
