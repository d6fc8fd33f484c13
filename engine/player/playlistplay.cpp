/*
 * Keeps the entries moving with three indexes: current_ is shown, target_ is being made ready, and
 * previous_ is the one last switched away from. Each frame runs as Render, Draw, EndFrame: Render
 * performs a pending switch and opens the follower, Draw blends the two pictures and advances the
 * fades, and EndFrame decides when the current entry is over. Play, seek and end of entry all go
 * through switchRequest, which only marks the switch; Render makes it once readiness reports the
 * target ready, so the old entry stays visible until then. The methods share this state under
 * entriesLock_, which must be recursive because some of them call each other while holding it.
 */
#include "engine/player/filerender.h"
#include "engine/player/playlist.h"

#include <algorithm>
#include <cstring>

// Play list playback on the render thread: the entry actions, the list's
// play states, preparing the entry that follows, switching with a cross-fade,
// completing, looping and skipping entries that cannot be opened.

namespace pellumar {

// ---------------------------------------------------------------- entry actions

void CPlaylist::openEntry(int index)
{
    traceFormat(this, "CPlaylist::openFile", "index=%d", index);
    if (!valid(index))
        return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.opened)
        return;
    // The flag is set before the result is known, so repeated calls open the file only once.
    // Success or failure shows up later in openState(), which readiness() polls.
    e.opened = true;
    e.file->UpdatePlayProperty(e.playProperty);
    const std::u16string name = e.file->name();
    e.file->OpenFile(name.c_str());
}

// Clears the flag so that openEntry can open the file again later. An entry that is not marked
// opened is left alone, so closing twice does no harm.
void CPlaylist::closeEntry(int index)
{
    traceFormat(this, "CPlaylist::closeFile", "index=%d", index);
    if (!valid(index))
        return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    if (!e.opened)
        return;
    e.opened = false;
    e.file->Close();
}

// The seek finishes later: seekInFlight_ makes readiness() wait until the target reports
// IsSeeked(). The one flag serves the whole list, not a single entry.
void CPlaylist::seekEntry(int index, std::int64_t position)
{
    traceFormat(this, "CPlaylist::seekFile", "index=%d,pos=%lld", index, static_cast<long long>(position));
    if (!valid(index))
        return;
    seekInFlight_ = true;
    entries_[static_cast<std::size_t>(index)].file->Seek(position, 0);
}

// Makes index the target and leaves the switch itself to Render. It does not open the file, so
// callers call openEntry first unless the entry is already open. A newer request replaces an older
// one, including its pending seek.
void CPlaylist::switchRequest(int index, std::int64_t position)
{
    const int cur = current_.load();
    // A target that is given up is closed, unless it is also the current entry or previous_, which
    // may still be fading out.
    if (valid(target_) && target_ != index && target_ != cur && target_ != previous_)
        closeEntry(target_);
    switchPending_ = true;
    pendingSeek_ = -1;
    target_ = index;
    if (!valid(index))
        return;
    CFileRender* file = entries_[static_cast<std::size_t>(index)].file;
    // An entry that played just before is still open at its old position, so it is rewound. This
    // happens in a looping list of two: after 0 and 1, entry 0 comes back while it is still
    // previous_.
    if (previous_ == index && position == 0) {
        std::int64_t at = 0;
        file->GetCurrentPosition(&at);
        if (at > 0)
            seekEntry(index, 0);
    }
    // A file that is not open yet cannot take the position now, so readiness() applies it later.
    // An entry that is not current needs no seek for position 0, while the current one does, as
    // when a list with a single entry loops.
    if (file->openState() != 2 && position != 0)
        pendingSeek_ = position;
    else if (index == cur || position != 0)
        seekEntry(index, position);
}

void CPlaylist::startEntry(int index)
{
    // The status changes even when index is -1. A list played before its first Render has no
    // current entry; Render then calls this again at the switch, and only that call starts the
    // file.
    status_.set(kStatusPlaying);
    if (!valid(index))
        return;
    Entry& e = entries_[static_cast<std::size_t>(index)];
    e.file->Play(0);
    notify(kStatusPlaying, e.id);
}

// ---------------------------------------------------------------- play states

void CPlaylist::playNow()
{
    std::lock_guard lock(entriesLock_);
    const int status = status_.get();
    if (status == kStatusPlaying || entries_.empty())
        return;
    // Playing a completed list restarts it at a target that is already set, else at entry 0.
    // Leaving the completed status also lets Render get past its completed branch.
    if (status == kStatusPlayComplete) {
        const bool hadTarget = valid(target_);
        const int s = hadTarget ? target_ : 0;
        if (!hadTarget && current_.load() != 0 && previous_ != 0)
            openEntry(0);
        const int cur = current_.load();
        // Without a valid current entry the switch in Render sets up no cross-fade, so the restart
        // does not blend in the finished entry.
        if (itemProperty_.iStopAtEnd == 0 && valid(cur) && cur != s) {
            closeEntry(cur);
            current_.store(-1);
        }
        switchRequest(s, 0);
    }
    startEntry(current_.load());
}

void CPlaylist::pauseNow()
{
    std::lock_guard lock(entriesLock_);
    if (status_.get() != kStatusPlaying)
        return;
    status_.set(kStatusPaused);
    const int cur = current_.load();
    if (valid(cur))
        entries_[static_cast<std::size_t>(cur)].file->Pause(0);
    notify(kStatusPaused, 0);
}

// Stopping also rewinds: seekNow(0) requests a switch to the start of the list and takes the lock
// a second time. The status is set first, and seekNow changes only a completed status, so it stays
// stopped until Render makes the switch.
void CPlaylist::stopNow()
{
    std::lock_guard lock(entriesLock_);
    if (status_.get() < kStatusStopped) {
        status_.set(kStatusStopped);
        const int cur = current_.load();
        if (valid(cur))
            entries_[static_cast<std::size_t>(cur)].file->Stop(0);
        seekNow(0);
        notify(kStatusStopped, 0);
        loopCount_ = 0;
        return;
    }
    notify(kStatusStopped, 0);
}

// Maps a position in the list to an entry and an offset inside it. With entries of 4000 and 6000
// and a period of 10000, position 14500 wraps to 4500, passes entry 0 and becomes offset 500 in
// entry 1.
void CPlaylist::seekNow(std::int64_t position)
{
    std::lock_guard lock(entriesLock_);
    if (entries_.empty())
        return;
    std::int64_t period = itemProperty_.llPlayTime;
    if (period <= 0)
        period = listDuration();
    std::int64_t p = std::max<std::int64_t>(position, 0);
    // Positions past the period wrap around; the test for 0 also avoids a division by zero.
    if (period != 0 && p >= period)
        p %= period;
    int index = 0;
    // The unsigned comparison turns a length of -1 into a huge value, so the walk stops at an
    // entry of unknown length instead of stepping over it.
    while (index < static_cast<int>(entries_.size())
           && static_cast<std::uint64_t>(p) >= static_cast<std::uint64_t>(entryLength(index))) {
        p -= entryLength(index);
        ++index;
    }
    // The period can be longer than the entries together when llPlayTime sets it; a position in
    // that gap goes to the start of the list.
    if (index >= static_cast<int>(entries_.size())) {
        index = 0;
        p = 0;
    }
    // Render does not switch while the list is completed, so a seek brings it back as paused.
    if (status_.get() == kStatusPlayComplete)
        status_.set(kStatusPaused);
    if (index != current_.load() && index != target_ && index != previous_)
        openEntry(index);
    switchRequest(index, p);
}

void CPlaylist::closeNow()
{
    std::lock_guard lock(entriesLock_);
    if (status_.get() == kStatusClosed)
        return;
    status_.set(kStatusClosed);
    // Close goes to every entry, whatever its flag says, and the cleared flags let the entries be
    // opened again.
    for (Entry& e : entries_) {
        e.opened = false;
        e.file->Close();
    }
}

// ---------------------------------------------------------------- playback

CPlaylist::Readiness CPlaylist::readiness()
{
    // Needs a valid target_. This is more than a query: each call may push the target one step on,
    // by issuing the pending seek, rewinding a finished file or pausing it, and then answers Wait
    // so that a later call sees the outcome.
    CFileRender* file = entries_[static_cast<std::size_t>(target_)].file;
    const int open = file->openState();
    if (open == -2)
        return Readiness::Failed;
    if (open != 2)
        return Readiness::Wait;
    if (pendingSeek_ >= 0) {
        // The position is held back while the file is still busy with another seek, and is handed
        // over once.
        if (file->GetCurrentStatus() != kStatusSeeking) {
            const std::int64_t to = pendingSeek_;
            pendingSeek_ = -1;
            seekEntry(target_, to);
        }
        return Readiness::Wait;
    }
    if (seekInFlight_) {
        if (!file->IsSeeked())
            return Readiness::Wait;
        seekInFlight_ = false;
        return Readiness::Ready;
    }
    const int status = file->GetCurrentStatus();
    if (status == kStatusPlayComplete) {
        seekEntry(target_, 0);
        return Readiness::Wait;
    }
    // The target is held paused so that it does not run on before its turn.
    if (status != kStatusPaused)
        file->Pause(0);
    return file->isLoaded(false, false) ? Readiness::Ready : Readiness::Wait;
}

// With three entries, 2 is followed by 0 when iLoop is set and by -1 otherwise. Index -1 gives 0,
// and a looping list with one entry gives that same entry.
int CPlaylist::nextAfter(int index) const
{
    const int n = static_cast<int>(entries_.size());
    if (n == 0)
        return -1;
    if (index == n - 1 && itemProperty_.iLoop == 0)
        return -1;
    return (index + 1) % n;
}

// Ends playback and resets the switch, the fades and the loop count. With iStopAtEnd 1 the current
// entry stays open and current, so Render can go on showing its last picture.
void CPlaylist::complete()
{
    const int cur = current_.load();
    std::vector<int> indexes;
    for (int i : {cur, target_, previous_})
        if (valid(i) && std::find(indexes.begin(), indexes.end(), i) == indexes.end())
            indexes.push_back(i);
    for (int i : indexes)
        if (!(i == cur && itemProperty_.iStopAtEnd == 1))
            closeEntry(i);
    // With no current entry left, cleared_ makes the next Render report one change, so that the
    // picture just removed gets redrawn.
    if (itemProperty_.iStopAtEnd != 1) {
        current_.store(-1);
        cleared_ = true;
    }
    target_ = previous_ = -1;
    switchPending_ = false;
    fadeIn_ = fadeOut_ = -1.0f;
    loopCount_ = 0;
    status_.set(kStatusPlayComplete);
    notify(kStatusPlayComplete, 0);
}

// Lends the shared record to one entry: the entry's own play property goes in for the call and the
// list's property is put back afterwards. iStopAtEnd is forced to 1 because the list, not the
// entry, decides what follows the end.
void CPlaylist::renderEntry(int index, bool driven, bool withEffects, bool* changed)
{
    if (!lastRecord_)
        return;
    const PLAY_PROPERTY own = lastRecord_->playProperty;
    PLAY_PROPERTY pp = entries_[static_cast<std::size_t>(index)].playProperty;
    pp.iStopAtEnd = 1;
    lastRecord_->playProperty = pp;
    // The list keeps its own time line: its entries run on their own clocks, whatever the program time.
    entries_[static_cast<std::size_t>(index)].file->Render(lastItem_, -1, driven, withEffects, lastRecord_, changed,
                                                            renderArg1_, renderArg2_);
    lastRecord_->playProperty = own;
}

void CPlaylist::Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                       bool* changed, std::int64_t renderTime, std::int64_t framePeriod)
{
    std::lock_guard lock(entriesLock_);
    bool ch = false;
    renderArg1_ = renderTime;
    renderArg2_ = framePeriod;
    lastItem_ = item;
    lastRecord_ = record;
    if (!item || !record) {
        if (changed)
            *changed = false;
        return;
    }
    itemProperty_ = record->playProperty;
    // Nothing runs before the list's start time; a time of -1 skips that test.
    if (entries_.empty() || (time != -1 && time < itemProperty_.llStart)) {
        if (changed)
            *changed = false;
        return;
    }

    bool atStepEleven = false;
    // A second pass happens only after complete(), so that the completed branch handles the same
    // frame.
    while (!atStepEleven) {
        if (status_.get() == kStatusPlayComplete) {
            // Step 10: the completed list shows its end once more, or keeps its last picture.
            if (cleared_) {
                ch = true;
                cleared_ = false;
            }
            const int cur = current_.load();
            if (itemProperty_.iStopAtEnd == 1 && valid(cur)) {
                CFileRender* file = entries_[static_cast<std::size_t>(cur)].file;
                if (file->GetCurrentStatus() != kStatusPaused)
                    file->Pause(0);
                ch = true;
            }
            break;
        }
        if (!valid(current_.load()) && !valid(target_)) {
            openEntry(0);
            switchRequest(0, 0);
        }
        if (switchPending_ && valid(target_)) {
            const Readiness r = readiness();
            if (r == Readiness::Wait) {
                // Rendering the target moves its loading on. Its change result is dropped because
                // the target is not shown yet; the current entry is still rendered in step 12.
                bool targetChanged = changed ? *changed : false;
                renderEntry(target_, false, enabled, &targetChanged);
                entries_[static_cast<std::size_t>(target_)].file->EndFrame();
                break;
            }
            if (r == Readiness::Failed) {
                const int failedIndex = target_;
                const int n = nextAfter(failedIndex);
                // An entry that cannot be opened is skipped; the host hears which one.
                writeLog("Play list %p: entry %d (id %d) could not be opened and is skipped",
                         static_cast<void*>(this), failedIndex, entries_[static_cast<std::size_t>(failedIndex)].id);
                notify(kStatusOpenFailed, entries_[static_cast<std::size_t>(failedIndex)].id);
                const int cur = current_.load();
                // Nothing follows the failed entry. A current entry that is still running plays
                // on; if there is none, or it has finished, the list completes.
                if (!valid(n)) {
                    closeEntry(failedIndex);
                    target_ = -1;
                    switchPending_ = false;
                    if (!valid(cur) || entries_[static_cast<std::size_t>(cur)].file->playComplete()) {
                        complete();
                        continue; // step 4 again: the list has completed
                    }
                    break;
                }
                closeEntry(failedIndex);
                target_ = -1;
                if (n == failedIndex) {
                    // The only entry of a looping list cannot be opened: nothing left to play.
                    switchPending_ = false;
                    complete();
                    continue;
                }
                if (!entries_[static_cast<std::size_t>(n)].opened)
                    openEntry(n);
                switchRequest(n, 0);
                break;
            }
            // Step 7: the switch.
            if (status_.get() < 0)
                status_.set(kStatusOpened);
            const int cur = current_.load();
            if (target_ != cur && valid(cur)) {
                // Only one entry can fade out at a time, so one left from an earlier switch is
                // closed before previous_ is reused.
                if (valid(previous_) && previous_ != cur && previous_ != target_)
                    closeEntry(previous_);
                // The outgoing entry starts from the opacity it had reached. If it was itself only
                // faded in to 0.4, it fades out from 0.4 and does not jump to full opacity first.
                fadeOut_ = fadeIn_ != -1.0f ? fadeIn_ : record->draw.alpha;
                previous_ = cur;
                fadeIn_ = 0.0f;
            }
            current_.store(target_);
            target_ = -1;
            switchPending_ = false;
            if (status_.get() == kStatusPlaying) {
                startEntry(current_.load());
            } else {
                entries_[static_cast<std::size_t>(current_.load())].file->Pause(0);
                status_.set(kStatusPaused);
                notify(kStatusPaused, 0);
            }
        }
        // Step 9: while playing, the entry that follows is opened ahead and held paused.
        if (status_.get() == kStatusPlaying) {
            const int cur = current_.load();
            if (encoding_ && !encodeEnded_ && valid(cur) && !entries_[static_cast<std::size_t>(cur)].encodePrepared)
                prepareEncode(cur);
            // Setting target_ without switchPending_ only prepares the follower; EndFrame asks for
            // the switch. An entry that is current or previous is already open and is not opened
            // again.
            if (!valid(target_)) {
                const int n = nextAfter(cur);
                target_ = n;
                if (valid(n) && n != cur && n != previous_)
                    openEntry(n);
            }
            if (valid(target_) && target_ != cur && readiness() == Readiness::Wait) {
                bool ignored = false;
                renderEntry(target_, false, enabled, &ignored);
                entries_[static_cast<std::size_t>(target_)].file->EndFrame();
            }
            // Applies a pending seek and holds an entry opened ahead paused until its turn.
            if (valid(target_) && target_ != cur && target_ != previous_)
                readiness();
        }
        break;
    }

    // Step 11.
    if ((fadeIn_ != -1.0f && fadeIn_ < 1.0f) || fadeOut_ > 0 || fadeOutEnded_)
        ch = true;
    // fadeOutEnded_ has reported one more change after the fade, so that the last blended picture
    // is replaced.
    fadeOutEnded_ = false;
    // Draw may run several times between two Render calls; these flags let each fade advance only
    // one step per Render.
    steppedIn_ = steppedOut_ = false;
    // Step 12.
    const int cur = current_.load();
    if (valid(cur)) {
        // Draw and EndFrame skip the current entry unless it was rendered in this frame.
        renderedThisFrame_ = true;
        bool entryChanged = false;
        renderEntry(cur, seeking, enabled, &entryChanged);
        ch = ch || entryChanged;
    }
    if (changed)
        *changed = ch;
    lastRecord_ = nullptr;
}

// Works on copies of the record, so the caller's alpha, volume and play property stay as they are.
// The outgoing entry is drawn after the current one and therefore lies on top of it.
void CPlaylist::Draw(IFileItem* item, std::int64_t, FileItemRecord* record)
{
    std::lock_guard lock(entriesLock_);
    if (!record)
        return;
    const int cur = current_.load();
    if (valid(cur) && renderedThisFrame_) {
        FileItemRecord copy = *record;
        copy.playProperty = entries_[static_cast<std::size_t>(cur)].playProperty;
        copy.draw.sourceQuad = PointRect{};
        if (fadeIn_ != -1.0f) {
            // The fade is capped by the item's own alpha and starts at 0, rising by 1/30 per step.
            // At alpha 1 it takes about 30 steps, at alpha 0.5 about 15.
            const float a = std::min(record->draw.alpha, fadeIn_);
            if (a < record->draw.alpha) {
                copy.draw.alpha = a;
                if (a <= 1.0f && !steppedIn_) {
                    fadeIn_ += fadeStep_;
                    steppedIn_ = true;
                }
            }
        }
        entries_[static_cast<std::size_t>(cur)].file->Draw(item, -1, &copy);
    }
    // Render does not advance the outgoing entry, so it gets its whole frame here: Render, Draw
    // and EndFrame. It stays open after the fade, until a later switch or complete() closes it.
    if (valid(previous_) && fadeOut_ >= 0 && valid(cur) && renderedThisFrame_) {
        Entry& prev = entries_[static_cast<std::size_t>(previous_)];
        FileItemRecord copy = *record;
        copy.playProperty = prev.playProperty;
        copy.playProperty.iStopAtEnd = 1;
        copy.draw.sourceQuad = PointRect{};
        copy.audioVolume = 0; // the entry fading out is silent
        bool ignored = false;
        prev.file->Render(item, -1, false, true, &copy, &ignored, renderArg1_, renderArg2_);
        copy.draw.alpha = std::min(fadeOut_, record->draw.alpha);
        prev.file->Draw(item, -1, &copy);
        prev.file->EndFrame();
        if (fadeOut_ > 0 && !steppedOut_) {
            fadeOut_ -= fadeStep_;
            steppedOut_ = true;
            if (fadeOut_ < 0)
                fadeOutEnded_ = true;
        }
        if (fadeOut_ == 0.0f)
            fadeOut_ = -1.0f;
    }
}

int CPlaylist::EndFrame()
{
    std::lock_guard lock(entriesLock_);
    const int cur = current_.load();
    // While a switch is pending the end is not tested again, so one end of an entry counts as one
    // loop and one request.
    if (status_.get() != kStatusPlayComplete && !switchPending_ && valid(cur)) {
        CFileRender* file = entries_[static_cast<std::size_t>(cur)].file;
        std::int64_t len = entryLength(cur);
        if (len == -1)
            file->GetDuration(&len);
        std::int64_t pos = 0;
        file->GetCurrentPosition(&pos);
        const int n = static_cast<int>(entries_.size());
        const bool last = cur == n - 1;
        // The early switch leaves the outgoing entry some material to play during the fade. A
        // length of 10000 switches from position 9500 on; a length of 1000 or less plays to its
        // end. While encoding, entries are not cut short.
        const bool early = !encoding_ && n > 1 && len > 2 * kLeadTime && len != 0 && len - pos <= kLeadTime
                           && (!last || itemProperty_.iLoop != 0);
        bool go = file->playComplete() || early;
        if (go && encoding_ && !encodeEnded_) {
            Entry& e = entries_[static_cast<std::size_t>(cur)];
            if (e.encodePrepared) {
                e.file->StopAudioEncode();
                e.encodePrepared = false;
            }
            // The base is the sum of the play times already encoded and becomes the next entry's
            // offset: play times of 4000 and 6000 give offsets 0, 4000 and then, when looping,
            // 10000.
            encodedTimeBase_ += e.playProperty.llPlayTime;
            if (loopCount_ == encodePasses_ && cur == finalIndex_) {
                complete();
                encodeEnded_ = true;
                go = false;
            }
        }
        if (go && last) {
            if (itemProperty_.iLoop == 0) {
                complete();
                go = false;
            } else {
                ++loopCount_;
                notify(kStatusLooped, entries_.front().id);
            }
        }
        if (go) {
            // While playing, Render has normally chosen and opened the target already; this covers
            // the case where it has not.
            if (!valid(target_)) {
                target_ = (cur + 1) % n;
                openEntry(target_);
            }
            switchRequest(target_, 0);
        }
    }
    // Read again because complete() may have set current_ to -1 above.
    const int now = current_.load();
    if (valid(now) && renderedThisFrame_)
        entries_[static_cast<std::size_t>(now)].file->EndFrame();
    renderedThisFrame_ = false;
    return 0;
}

// ---------------------------------------------------------------- encoding

void CPlaylist::StartAudioEncode(int waitMode, std::int64_t length)
{
    std::lock_guard lock(entriesLock_);
    encodeOffline_ = waitMode == kOfflineEncode;
    finalIndex_ = -1;
    finalLength_ = 0;
    encodePasses_ = 0;
    const int n = static_cast<int>(entries_.size());
    std::int64_t sum = 0;
    bool anyLength = false;
    for (const Entry& e : entries_)
        anyLength = anyLength || e.playProperty.llPlayTime > 0;
    // Finds the pass and entry in which the encode reaches length. For a looping list with lengths
    // 4000 and 6000 and a length of 25000, two passes cover 20000 and entry 0 brings it to 24000,
    // so entry 1 in pass 2 is the final one, with 1000 to encode. An empty list keeps finalIndex_
    // at -1.
    for (int pass = 0; n > 0 && finalIndex_ < 0; ++pass) {
        for (int i = 0; i < n; ++i) {
            const std::int64_t len = entryLength(i);
            if (sum + len >= length) {
                finalIndex_ = i;
                finalLength_ = length - sum;
                encodePasses_ = pass;
                break;
            }
            sum += len;
        }
        if (finalIndex_ >= 0)
            break;
        // Without a positive play time the sum might never reach length, and the search would not
        // end.
        if (itemProperty_.iLoop == 0 || !anyLength) {
            // The encode runs past the list's end: it ends with the last entry.
            finalIndex_ = n - 1;
            finalLength_ = entryLength(n - 1);
            encodePasses_ = itemProperty_.iLoop == 0 ? 1 : pass;
            break;
        }
    }
    encodeLength_ = length;
    encoding_ = true;
    encodeEnded_ = false;
    encodedTimeBase_ = 0;
}

// Turns false as soon as Render makes the switch, the list completes or the encode stops, so the
// frame clock is not held by a list that has nothing more to switch to.
bool CPlaylist::holdsOfflineEncode() const
{
    std::lock_guard lock(entriesLock_);
    return encoding_ && encodeOffline_ && !encodeEnded_ && status_.get() == kStatusPlaying && switchPending_
           && valid(target_);
}

// Runs once per turn of an entry: encodePrepared blocks further calls until EndFrame clears it.
// The final entry gets only the remaining length, the others their full play time.
void CPlaylist::prepareEncode(int index)
{
    Entry& e = entries_[static_cast<std::size_t>(index)];
    const std::int64_t m = loopCount_ == encodePasses_ && index == finalIndex_ ? finalLength_ : e.playProperty.llPlayTime;
    e.file->SetEncodeOffset(encodedTimeBase_);
    e.file->SetAudioEncodeOutput(encodeStream_, encodeOutput_);
    // Offline, an entry waits for its pictures as the files of programs do.
    e.file->StartAudioEncode(encodeOffline_ ? kOfflineEncode : 0, m);
    e.encodePrepared = true;
}

// Stops all entries, prepared or not, and takes the output from them so that none keeps using it
// after the encode. The list forgets the output too, so it has to be set again for another encode.
void CPlaylist::StopAudioEncode()
{
    std::lock_guard lock(entriesLock_);
    for (Entry& e : entries_) {
        e.encodePrepared = false;
        e.file->StopAudioEncode();
        e.file->SetAudioEncodeOutput(nullptr, nullptr);
    }
    encoding_ = false;
    encodeOffline_ = false;
    encodeLength_ = 0;
    encodeStream_ = nullptr;
    encodeOutput_ = nullptr;
}

} // namespace pellumar
