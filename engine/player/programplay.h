// Play control of a program: its own media clock, status and notifications,
// and the files of its render items, which start, pause, stop and seek
// together. The program object owns one and hands it its items each call;
// everything here runs on the render thread.
#pragma once

#include "engine/base/log.h"
#include "engine/clock/mediaclock.h"
#include "engine/player/filerenderif.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pellumar {

// The current frame time as the media clocks of programs and files read it (never 0).
std::int64_t clockNow();

// One render item of the program as play control sees it.
struct ProgramItem {
    IFileRender* file = nullptr; // null: the item shows something else
    IFileItem* item = nullptr;
    FileItemRecord* record = nullptr;
};

class CProgramPlay : public CObjectLogger {
public:
    // owner: the program as the host knows it (the notifications' object).
    explicit CProgramPlay(void* owner);

    void play(const std::vector<ProgramItem>& items, std::int64_t execTime);
    void pause(const std::vector<ProgramItem>& items, std::int64_t execTime);
    void stop(const std::vector<ProgramItem>& items, std::int64_t execTime);
    // Runs only when number is still the newest seek; files: the listed ones only (empty: every file).
    void seek(const std::vector<ProgramItem>& items, std::int64_t position, int number, std::int64_t execTime,
              const std::vector<IFileRender*>& only = {});
    // PlayFile / PauseFile / StopFile for the listed files; withProgram also moves the program.
    void playFiles(const std::vector<ProgramItem>& items, std::int64_t execTime, bool withProgram,
                   const std::vector<IFileRender*>& files);
    void pauseFiles(const std::vector<ProgramItem>& items, std::int64_t execTime, bool withProgram,
                    const std::vector<IFileRender*>& files);
    void stopFiles(const std::vector<ProgramItem>& items, std::int64_t execTime, bool withProgram,
                   const std::vector<IFileRender*>& files);
    // A file joins the program: in sync mode it follows the program's state at once.
    void fileAdded(IFileRender* file);

    // The call queue's hold test for a task name.
    bool shouldHold(const std::vector<ProgramItem>& items, const std::string& name);
    // Every item's file reports itself loaded.
    bool isLoaded(const std::vector<ProgramItem>& items);
    // Whether file lies inside its time window now.
    bool isActive(const std::vector<ProgramItem>& items, IFileRender* file);
    // The per-tick step; true when the picture changed.
    bool render(const std::vector<ProgramItem>& items, std::int64_t renderTime, std::int64_t framePeriod, bool enabled);
    // Draws every file item into the current render target.
    void draw(const std::vector<ProgramItem>& items);

    int nextSeekNumber() { return seekCounter_.fetch_add(1) + 1; }
    int status() const { return status_.load(); }
    int expectedStatus() const { return expected_.load(); }
    std::int64_t duration() const { return duration_.load(); }
    void setDuration(std::int64_t d) { duration_.store(d); }
    std::int64_t position() const { return position_.load(); }
    void setSyncMode(bool on) { sync_ = on; }
    bool syncMode() const { return sync_; }
    bool seeking() const { return seeking_; }
    CClock& clock() { return clock_; }

private:
    void notify(int code);
    void setStatus(int status, bool withNotify = true);
    std::int64_t clockTime() { return clock_.GetTime(false); }
    bool completeSeek(const std::vector<ProgramItem>& items);

    void* owner_;
    CClock clock_;
    std::atomic<int> status_{8};
    std::atomic<int> expected_{8};
    std::atomic<std::int64_t> duration_{0};
    std::atomic<std::int64_t> position_{0};
    std::atomic<int> seekCounter_{0};
    bool completionArmed_ = true;
    bool seeking_ = false;
    bool sync_ = false;
};

} // namespace pellumar
