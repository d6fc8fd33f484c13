/*
 * Moves the files of a program and the program's own clock together, and keeps and posts the
 * status that results. A seek outlasts the call that starts it: seek() raises seeking_, and
 * render() asks completeSeek() on each tick until the files have arrived. Stopping in sync mode is
 * such a seek to 0, with expected_ carrying the wish to end up stopped. The tick also works out
 * duration and position and reports the end of play. With sync_ on, the files get the program
 * clock's time, otherwise -1.
 */
#include "engine/player/programplay.h"

#include "engine/clock/masterclock.h"
#include "engine/base/notify.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace pellumar {

namespace {

constexpr std::int64_t kEndless = std::numeric_limits<std::int64_t>::max();

bool listed(const std::vector<IFileRender*>& files, IFileRender* f)
{
    return std::find(files.begin(), files.end(), f) != files.end();
}

} // namespace

std::int64_t clockNow()
{
    // Before the first tick the frame time is 0, which a clock would take for "not held".
    return std::max<std::int64_t>(currentFrameTime(), 1);
}

CProgramPlay::CProgramPlay(void* owner)
    : owner_(owner)
    , clock_(&clockNow)
{
}

void CProgramPlay::notify(int code)
{
    EngineNotification n;
    n.code = static_cast<std::uint32_t>(code);
    n.category = kNotifyProgram;
    n.object = owner_;
    n.value = 0;
    NotifyQueue::instance().post(n, true);
}

void CProgramPlay::setStatus(int status, bool withNotify)
{
    status_.store(status);
    if (withNotify)
        notify(status);
}

// Outside sync mode a joining file is left alone. In sync mode any status but playing, seeking
// included, pauses it.
void CProgramPlay::fileAdded(IFileRender* file)
{
    if (!file || !sync_)
        return;
    if (status_.load() == kStatusPlaying)
        file->Play(0);
    else
        file->Pause(0);
}

void CProgramPlay::play(const std::vector<ProgramItem>& items, std::int64_t t)
{
    for (const auto& i : items)
        if (i.file)
            i.file->Play(t);
    clock_.Start(t);
    expected_.store(kStatusPlaying);
    setStatus(kStatusPlaying);
}

void CProgramPlay::pause(const std::vector<ProgramItem>& items, std::int64_t t)
{
    for (const auto& i : items)
        if (i.file)
            i.file->Pause(t);
    clock_.Pause(t);
    expected_.store(kStatusPaused);
    setStatus(kStatusPaused);
}

void CProgramPlay::stop(const std::vector<ProgramItem>& items, std::int64_t t)
{
    // The order matters: seek() sets the seeking status, so stopping is written after it, and
    // pause() sets expected_ to paused, so stopped is written last. Passing the current seek
    // number gets the seek through its own check. completeSeek() later turns expected_ into the
    // stopped status.
    if (!items.empty() && sync_) {
        pause(items, t);
        seek(items, 0, seekCounter_.load(), t);
        setStatus(kStatusStopping, false);
        expected_.store(kStatusStopped);
        return;
    }
    for (const auto& i : items)
        if (i.file)
            i.file->Stop(t);
    setStatus(kStatusStopped);
    expected_.store(kStatusPaused);
    clock_.Pause(t);
    clock_.Seek(0, t);
}

void CProgramPlay::seek(const std::vector<ProgramItem>& items, std::int64_t p, int number, std::int64_t t,
                        const std::vector<IFileRender*>& only)
{
    // With numbers 4 and 5 given out, the call carrying 4 does nothing and only 5 moves the
    // program.
    if (number != seekCounter_.load())
        return;
    completionArmed_ = true;
    clock_.Pause(t);
    clock_.Seek(p, t);
    writeLog("***********Program Seek Start, Program = %p", owner_);
    // With no items there is no file to wait for, so the seek completes here without raising
    // seeking_.
    if (items.empty()) {
        writeLog("***********Program Seek Finished, Program = %p", owner_);
        setStatus(kStatusSeekComplete);
        return;
    }
    setStatus(kStatusSeeking);
    for (const auto& i : items)
        if (i.file && (only.empty() || listed(only, i.file)))
            i.file->Seek(p, t);
    seeking_ = true;
}

// A listed file that no item shows is passed over, and an empty list reaches no file, unlike in
// seek().
void CProgramPlay::playFiles(const std::vector<ProgramItem>& items, std::int64_t t, bool withProgram,
                             const std::vector<IFileRender*>& files)
{
    for (const auto& i : items)
        if (i.file && listed(files, i.file))
            i.file->Play(t);
    if (withProgram) {
        clock_.Start(t);
        expected_.store(kStatusPlaying);
        setStatus(kStatusPlaying);
    }
}

void CProgramPlay::pauseFiles(const std::vector<ProgramItem>& items, std::int64_t t, bool withProgram,
                              const std::vector<IFileRender*>& files)
{
    for (const auto& i : items)
        if (i.file && listed(files, i.file))
            i.file->Pause(t);
    if (withProgram) {
        clock_.Pause(t);
        expected_.store(kStatusPaused);
        setStatus(kStatusPaused);
    }
}

void CProgramPlay::stopFiles(const std::vector<ProgramItem>& items, std::int64_t t, bool withProgram,
                             const std::vector<IFileRender*>& files)
{
    if (withProgram) {
        clock_.Pause(t);
        clock_.Seek(0, t);
        setStatus(kStatusStopped);
        expected_.store(kStatusPaused);
    }
    for (const auto& i : items)
        if (i.file && listed(files, i.file))
            i.file->Stop(t);
}

// Items without a file do not count, so an empty program is loaded. Only an answer of 1 passes; a
// file that leaves the 0 untouched is not loaded.
bool CProgramPlay::isLoaded(const std::vector<ProgramItem>& items)
{
    for (const auto& i : items) {
        if (!i.file)
            continue;
        std::int32_t loaded = 0;
        i.file->IsLoaded(&loaded);
        if (loaded != 1)
            return false;
    }
    return true;
}

// True keeps the task waiting. During a seek that goes for every task; otherwise only the six
// names below wait, in upper or lower case, until the files are loaded.
bool CProgramPlay::shouldHold(const std::vector<ProgramItem>& items, const std::string& name)
{
    if (seeking_)
        return true;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* held : {"cprogramrender::play", "cprogramrender::pause", "cprogramrender::stop",
                             "cprogramrender::playfile", "cprogramrender::pausefile", "cprogramrender::stopfile"})
        if (lower == held)
            return !isLoaded(items);
    return false;
}

// One matching window is enough when several items show the file. With llStart 1000 and a play
// length of 500 it is active from 997 to 1499, so no longer at the end itself.
bool CProgramPlay::isActive(const std::vector<ProgramItem>& items, IFileRender* file)
{
    if (!sync_)
        return true;
    const std::int64_t t = clockTime();
    for (const auto& i : items) {
        if (i.file != file || !i.record)
            continue;
        const PLAY_PROPERTY& pp = i.record->playProperty;
        std::int64_t length = 0;
        file->GetPlayLength(&length);
        if (pp.llStart - 3 <= t && t < pp.llStart + length)
            return true;
    }
    return false;
}

// Files whose IsSync() is true are not waited for. Until the others report IsSeeked(), nothing
// changes and render() asks again on the next tick. A pending stop posts seek complete and then
// stopped; expected_ falls back to paused so that the next seek does not end as a stop.
bool CProgramPlay::completeSeek(const std::vector<ProgramItem>& items)
{
    for (const auto& i : items)
        if (i.file && !i.file->IsSync() && !i.file->IsSeeked())
            return false;
    seeking_ = false;
    writeLog("***********Program Seek Finished, Program = %p", owner_);
    setStatus(kStatusSeekComplete);
    if (expected_.load() == kStatusStopped) {
        setStatus(kStatusStopped);
        expected_.store(kStatusPaused);
    }
    return true;
}

bool CProgramPlay::render(const std::vector<ProgramItem>& items, std::int64_t renderTime, std::int64_t framePeriod,
                          bool enabled)
{
    // Done before the files are rendered, so that they get seeking_ already cleared on the tick
    // the seek ends.
    if (seeking_)
        completeSeek(items);

    // An item lasts its play time, or its file's duration when it has none; an item that
    // plays without end makes the program endless.
    std::int64_t longest = 0;
    bool endless = false;
    for (const auto& i : items) {
        std::int64_t length = 0;
        if (i.file && i.record) {
            const PLAY_PROPERTY& pp = i.record->playProperty;
            if (pp.iPlayMode != 1 && pp.iPlayMode != 2)
                endless = true;
            else if (pp.llPlayTime >= 0)
                length = pp.llPlayTime;
            else
                i.file->GetDuration(&length);
        }
        longest = std::max(longest, length);
    }
    if (endless)
        longest = kEndless;
    // The duration only grows here: items of 4000 and 6500 raise it to 6500, but a value of 10000
    // set before stays.
    if (longest > duration_.load())
        duration_.store(longest);
    position_.store(std::min(clockTime(), duration_.load()));

    bool complete = false;
    if (sync_) {
        complete = clockTime() >= duration_.load();
    } else {
        int files = 0;
        // Without sync the files decide: there must be at least one, each must report play
        // complete, and an endless item rules it out.
        complete = !endless;
        for (const auto& i : items) {
            if (!i.file)
                continue;
            ++files;
            if (i.file->GetCurrentStatus() != kStatusPlayComplete)
                complete = false;
        }
        complete = complete && files > 0;
    }
    // The end condition can stay true on later ticks, so the flag limits the report to one until a
    // seek arms it again. In sync mode the pause also halts the clock, which leaves the status at
    // paused after play complete.
    if (complete && completionArmed_) {
        completionArmed_ = false;
        setStatus(kStatusPlayComplete);
        writeLog("***********Program Play Complete, Program = %p", owner_);
        if (sync_)
            pause(items, 0);
    }

    bool changed = false;
    const std::int64_t time = sync_ ? clockTime() : -1;
    for (const auto& i : items) {
        if (!i.file)
            continue;
        // A separate flag for each file keeps a later false from wiping out an earlier true.
        bool c = false;
        i.file->Render(i.item, time, seeking_, enabled, i.record, &c, renderTime, framePeriod);
        changed = changed || c;
    }
    return changed;
}

void CProgramPlay::draw(const std::vector<ProgramItem>& items)
{
    const std::int64_t time = sync_ ? clockTime() : -1;
    for (const auto& i : items)
        if (i.file && i.record)
            i.file->Draw(i.item, time, i.record);
}

} // namespace pellumar
