/*
 * Turns master time into media time by adding an offset, with two anchors marking one instant on
 * both scales. Start and Pause move the anchors so that media time carries on across a hold. While
 * the clock is held, reads return a stored value instead.
 */
#include "engine/clock/mediaclock.h"

#include "engine/clock/masterclock.h"

namespace pellumar {

CClock::CClock(NowFn now)
    : now_(std::move(now))
{
    // A positive pauseTime_ means held, so a new clock reads heldTime_ until Start.
    pauseTime_ = this->now();
}

std::int64_t CClock::now() const
{
    return now_ ? now_() : currentFrameTime();
}

void CClock::Set(std::int64_t media, std::int64_t master)
{
    heldTime_ = media;
    offset_ = media - master;
}

void CClock::SetNow(std::int64_t media)
{
    Set(media, now());
}

void CClock::Start(std::int64_t master)
{
    if (running_)
        return;
    const std::int64_t m = masterOrNow(master);
    if (anchorMedia_ == -1)
        anchorMedia_ = startTime_;
    anchorMaster_ = m;
    Set(anchorMedia_, m);
    pauseTime_ = 0;
    running_ = true;
}

void CClock::Restart(std::int64_t master)
{
    const std::int64_t m = masterOrNow(master);
    pauseTime_ = m;
    anchorMaster_ = m;
    anchorMedia_ = startTime_;
    Set(startTime_, m);
    running_ = false;
}

void CClock::Pause(std::int64_t master)
{
    if (pauseTime_ != 0)
        return;
    const std::int64_t m = masterOrNow(master);
    if (anchorMedia_ == -1)
        anchorMedia_ = startTime_;
    // Started at master 1000 from media 0 and paused at 1500, the anchor becomes 500; after a
    // Start at 2000 the clock reads 600 at 2100.
    anchorMedia_ = anchorMedia_ + (m - anchorMaster_);
    pauseTime_ = m;
    Set(anchorMedia_, m);
    running_ = false;
}

void CClock::SetStartTime(std::int64_t media)
{
    startTime_ = media;
    // -1 makes the next Start or Pause take its anchor from startTime_.
    anchorMedia_ = -1;
}

void CClock::SetEndLimit(std::int64_t media)
{
    endLimit_ = media;
}

void CClock::Shift(std::int64_t delta)
{
    Set(GetTime(false) - delta, now());
}

void CClock::Seek(std::int64_t media, std::int64_t master)
{
    const std::int64_t m = masterOrNow(master);
    anchorMedia_ = media;
    anchorMaster_ = m;
    Set(media, m);
}

std::int64_t CClock::GetTime(bool frozen)
{
    std::int64_t value = (frozen || pauseTime_ > 0) ? heldTime_ : now() + offset_;
    if (endLimit_ > 0 && value > endLimit_)
        value = endLimit_;
    return value < 0 ? 0 : value;
}

std::int64_t CClock::ToMasterTime(std::int64_t media)
{
    return anchorMaster_ - anchorMedia_ + media;
}

} // namespace pellumar
