/*
 * Carries a file player through each tick of the render thread: Render applies the host's effect
 * edits and play property, shows the picture for the current media time, lets UpdateStatus move
 * the state machine on, then works out the new position and takes the sound up to it. While
 * pending_ is above zero the worker owns the player, so the steps here test it again after
 * anything that may start an open or a close. A seek spans ticks: SeekFile pauses and moves
 * outputs and source and sets the seeking status, and completeSeek later resumes play or pause as
 * expStatus_ asks. Passes are counted by loopIndex_ and loopOffset_, which turn a position on the
 * time line into a time in the media.
 */
#include "engine/player/filerender.h"

#include "engine/clock/masterclock.h"
#include "engine/base/routines.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

// The file player's frame cycle on the render thread: time line, play range,
// looping, seeking, buffering and completion.

namespace pellumar {

namespace {

// Also the pre-roll limit for seeks: SeekToTime closes a file when the time lies further before
// its start than this.
constexpr std::int64_t kWindowLead = 3000;   // a file opens this long before its start
constexpr std::int64_t kBufferingLag = 1000; // a stalled output this far behind starts buffering
// Audio and video bytes queued together that end buffering, unless the source reports enough
// earlier.
constexpr std::int64_t kEnoughBytes = 512000;

} // namespace

// Writes the block the host's effect callback edits: eleven floats in bytes 0 to 43, four zero
// bytes, then the source quad at 48 and the destination quad at 112. Bytes outside these keep what
// the caller had in them. recordFromEffectState reads the same layout, so the order of the floats
// must change in both together.
void effectStateFromRecord(const FileItemRecord& r, std::uint8_t* block)
{
    const RenderItemParams& d = r.draw;
    const float params[11] = {d.alpha,    d.bright,   d.contrast,  d.saturation, d.feather, r.third,
                              d.corner,   d.clipLeft, d.clipRight, d.clipTop,    d.clipBottom};
    std::memcpy(block, params, sizeof params);
    // The block starts as a copy of the last snapshot, so without this the gap would carry over
    // whatever the previous callback left there.
    std::memset(block + 44, 0, 4);
    std::memcpy(block + 48, &d.sourceQuad, sizeof(PointRect));
    std::memcpy(block + 112, &d.destQuad, sizeof(PointRect));
}

// The way back from the block to the record, by the same offsets; the four bytes at 44 are not
// read. Fields of the record that the block does not hold stay as they were.
void recordFromEffectState(const std::uint8_t* block, FileItemRecord* r)
{
    float p[11];
    std::memcpy(p, block, sizeof p);
    RenderItemParams& d = r->draw;
    d.alpha = p[0];
    d.bright = p[1];
    d.contrast = p[2];
    d.saturation = p[3];
    d.feather = p[4];
    r->third = p[5];
    d.corner = p[6];
    d.clipLeft = p[7];
    d.clipRight = p[8];
    d.clipTop = p[9];
    d.clipBottom = p[10];
    std::memcpy(&d.sourceQuad, block + 48, sizeof(PointRect));
    std::memcpy(&d.destQuad, block + 112, sizeof(PointRect));
}

// ---------------------------------------------------------------- frame cycle

void CFileRender::computeSegment()
{
    // The segment is the part of the media that one pass plays. Without a range it runs from 0 to
    // the shortest known length: media 10000 ms, measured 9800 and play time 4000 give 0 to 4000.
    // With no known media duration the end stays 0, which is why code dividing by the segment
    // length first tests that it is above zero. It reads pp_, so the property must be in place
    // before the call.
    if (pp_.iUseRange) {
        segStart_ = pp_.llIn;
        segEnd_ = pp_.llOut;
        return;
    }
    segStart_ = 0;
    segEnd_ = mediaDuration_ > 0 ? mediaDuration_ : 0;
    if (measuredDuration_ > 0 && measuredDuration_ <= segEnd_)
        segEnd_ = measuredDuration_;
    if (pp_.llPlayTime > 0 && pp_.llPlayTime < segEnd_)
        segEnd_ = pp_.llPlayTime;
}

// Offers the host the effect state of this tick and takes its edits into the item and the record.
// The result is what applyPendingChanges reported, not whether the host edited something. The item
// must not be null; Render calls it only with one.
bool CFileRender::effectStep(IFileItem* item, FileItemRecord* record, bool withEffects)
{
    if (!callback_ || !withEffects || !record)
        return false;
    // Starting from the snapshot keeps the parts not rebuilt from the record, such as the volume,
    // as the last callback left them.
    std::array<std::uint8_t, kEffectBlockBytes> block = snapshot_;
    effectStateFromRecord(*record, block.data());
    // Put back at the end, so that Render goes on with the play property it had before the
    // callback, whatever the callback or the item's changes did to the record.
    const PLAY_PROPERTY savedPP = record->playProperty;
    // Compared with the block after the callback to find an edit by the host; only then are the
    // item and the record written.
    const std::array<std::uint8_t, kEffectBlockBytes> built = block;
    callback_->OnRenderEffectEvent(item->hostItem(), timelineTime_, block.data());
    if (std::memcmp(block.data(), built.data(), kEffectStateBytes) != 0) {
        item->setEffectState(block.data());
        recordFromEffectState(block.data(), record);
    }
    const bool changed = item->applyPendingChanges();
    snapshot_ = block;
    item->applyEffectChanges();
    record->playProperty = savedPP;
    // Copied bytewise because the volume lies inside a byte block with no promise of alignment. A
    // volume of -1 leaves the audio output's volume alone. A completed player that is not seekable
    // is left out too: PlayComplete may have set its volume to 0, and this step would raise it
    // again on the next tick.
    std::int32_t v = volume_;
    std::memcpy(&v, snapshot_.data() + kEffectVolumeOffset, sizeof v);
    volume_ = v;
    if (pending_.load() == 0 && hasAudio() && audio_.GetVolume() != volume_ && volume_ != -1
        && (!playComplete_ || isSeekable()))
        audio_.SetVolume(volume_);
    return changed;
}

// One call per item that shows the player in a frame, or one without an item. The changed flag
// goes both ways: true on entry stays true, and each early return writes it back.
void CFileRender::Render(IFileItem* item, std::int64_t time, bool seeking, bool enabled, FileItemRecord* record,
                         bool* changed, std::int64_t renderTime, std::int64_t framePeriod)
{
    bool ch = changed ? *changed : false;
    if (framePeriod > 0)
        framePeriod_ = framePeriod;
    // The steps below use the record without a null test, so a call without one works on this
    // throwaway copy.
    FileItemRecord local;
    if (!record)
        record = &local;
    if (item) {
        // Run before looking at the flag, since the step applies the host's edits even when the
        // picture already counts as changed.
        const bool stepped = effectStep(item, record, enabled);
        if (!ch)
            ch = stepped;
        if (!ch)
            ch = item->effectsAnimate(sourceKind_ == kKindImage && curStatus_.load() != kStatusPaused);
    }
    // While the worker opens, closes or handles a device loss, the player is its.
    if (pending_.load() > 0) {
        if (changed)
            *changed = ch;
        return;
    }
    // The first call of a frame does the full work. A seekable player shown by a second item stops
    // here, so its state moves on once a frame; others go on, with presentedThisFrame_ keeping
    // them from presenting twice. EndFrame arms this again.
    if (renderedThisFrame_ == 0) {
        renderedThisFrame_ = 1;
        presentedThisFrame_ = false;
    } else if (isSeekable()) {
        if (changed)
            *changed = ch;
        return;
    }
    if (!item) {
        // A seekable player waits for an item to show it. One kept open goes
        // on: to its automatic open below while it has not opened (a network
        // address counts as a seekable file until it is probed), and to its
        // picture while the host asks for small pictures of it.
        const bool keptOpenUnopened = keepOpen_ && !source_ && openState_.load() == 0;
        const bool thumbnailed = keepOpen_ && thumbEnabled_;
        if (isSeekable() && !keptOpenUnopened && !thumbnailed) {
            if (changed)
                *changed = ch;
            return;
        }
        // Running with no item to show it, the player stays silent. The branch below unmutes a
        // live one when an item renders it again and audioEnabled_ is set.
        if (hasAudio())
            audio_.SetMute(true);
    } else {
        if (isLive() && audioEnabled_ && hasAudio() && audio_.IsMuted())
            audio_.SetMute(false);
        programTime_ = time;
    }
    if (isLive())
        mediaTime_ = liveClock_.GetTime(false);
    // A negative program time makes the player's own clock the time line. The value is kept for
    // the tick and handed to UpdateStatus, so that its start, end and loop tests agree on the
    // time.
    timelineTime_ = programTime_ < 0 ? playClock_.GetTime(false) : time;

    // Without an item there is no play range to follow: default values with the largest 32-bit
    // play time, about 24.8 days in ms, go to Present and UpdateStatus, while pp_ stays untouched.
    if (!item) {
        record->playProperty = PLAY_PROPERTY{};
        record->playProperty.llPlayTime = 2147483647;
    } else if (std::memcmp(&record->playProperty, &pp_, sizeof(PLAY_PROPERTY)) != 0) {
        UpdatePlayProperty(record->playProperty);
    }

    // Tested again because UpdatePlayProperty may just have begun an open or a close.
    if (openState_.load() == 2 && pending_.load() == 0) {
        if (infoRequested_.load() && item) {
            // Built before the flag is cleared, so whoever sees the flag down finds the text
            // ready.
            buildInfoText();
            infoRequested_.store(false);
        }
        if (hasAudio())
            lastAudible_.store(audio_.lastAudiblePosition());
        bool shown = false;
        if (!IsAudioOnly() && !presentedThisFrame_) {
            // position_ runs on over all passes; taking off the finished passes and adding the
            // segment start gives the media time. With a segment from 2000 to 5000 in its third
            // pass, loopOffset_ is 6000 and position 7500 becomes 1500 + 2000 = 3500. The position
            // is the one in place before this tick's UpdateStatus.
            if (!isLive())
                mediaTime_ = (position_ >= loopOffset_ ? position_ - loopOffset_ : position_.load()) + segStart_;
            Present(position_, mediaTime_, record, seeking, &shown, renderTime, framePeriod);
            if (shown) {
                presentedThisFrame_ = true;
                // Restarts the stall time that reconnectStep measures.
                if (reconnects_)
                    lastPictureAt_ = std::chrono::steady_clock::now();
            }
        }
        if (!ch)
            ch = item ? shown : false;
    }

    UpdateStatus(timelineTime_, item, record);

    // UpdateStatus may have opened, closed or sought, so the state is read afresh before the
    // position is set.
    if (openState_.load() == 2 && pending_.load() == 0) {
        const std::int64_t start = pp_.llStart;
        const std::int64_t len = length(pp_);
        // A driven player counts from its start: program time 12000 with a start at 10000 gives
        // 2000. With its own clock the reading is taken as it is. A completed player outside play
        // mode 0 holds its end position. The status test relies on the numeric order of the status
        // values.
        if (driven() || curStatus_.load() > kStatusOpenFailed) {
            if (playComplete_ && pp_.iPlayMode != 0) {
                position_ = start + len;
            } else {
                const std::int64_t e = driven() ? programTime_ - start : playClock_.GetTime(false);
                position_ = std::min(start + len, e);
            }
        } else {
            position_ = 0;
        }
        // Sound not played through a device (none opened, or recording) is taken at the player's time.
        if (hasAudio() && audioAllowed_) {
            // Reaches one frame period past the media time, so the sound lasts until the next
            // tick: media time 3500 with a period of 40 takes up to 3540. A live source has no
            // such limit and everything decoded is taken.
            const std::int64_t at = (position_ >= loopOffset_ ? position_ - loopOffset_ : position_.load()) + segStart_;
            audio_.TakeDecoded(isLive() ? std::numeric_limits<std::int64_t>::max() : at + framePeriod_);
        }
    }
    if (changed)
        *changed = ch;
}

// Brings the video output to the given position. With a failed open or while buffering nothing is
// updated, so the picture in place stays.
void CFileRender::Present(std::int64_t position, std::int64_t mediaTime, FileItemRecord* record, bool seeking,
                          bool* changed, std::int64_t, std::int64_t)
{
    const int status = curStatus_.load();
    if (status == kStatusOpenFailed || status == kStatusBuffering)
        return;
    PLAY_PROPERTY pp = record->playProperty;
    // The video output gets the effective length in place of the raw play time; this is a copy,
    // the record keeps its own value.
    pp.llPlayTime = length(pp);
    // An offline encode waits for the picture of this frame time: a decoder
    // behind on a loaded machine must not change what the encode holds.
    if (isSeekable() && sourceKind_ != kKindImage && encodeMode_ && waitMode_ == 1 && !seeking
        && curStatus_.load() == kStatusPlaying) {
        // The deadline bounds the wait, which blocks the render thread; the condition ties it to
        // the player still playing in offline encode mode.
        const auto until = std::chrono::steady_clock::now() + kOfflinePictureWait;
        video_.WaitFrameFor(mediaTime, &pp, until, [this] {
            return !playComplete_ && curStatus_.load() == kStatusPlaying && waitMode_ == 1 && encodeMode_;
        });
    }
    video_.UpdateFrame(position, mediaTime, &pp, loopOffset_, seeking, changed);
    if (video_.HasFrames(true)) {
        // A size of 0 never replaces the last known one.
        if (video_.GetWidth() > 0)
            videoWidth_ = video_.GetWidth();
        if (video_.GetHeight() > 0)
            videoHeight_ = video_.GetHeight();
    }
}

// Tells for each output whether it has nothing more to play in this pass. An output that is
// missing or not allowed counts as ended, so that a file with only sound or only pictures can
// still reach the state where both have ended.
void CFileRender::endTests(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t start, std::int64_t len,
                           bool* audioEnd, bool* videoEnd)
{
    bool ae = !audioAllowed_ || !hasAudio();
    if (!ae) {
        if (isLive() || pp.iUseRange)
            ae = a >= start + len;
        else
            ae = audio_.IsEndOfStream();
    }
    bool ve = !hasVideo();
    if (!ve) {
        if (isLive())
            ve = a >= start + len;
        else
            ve = video_.IsVideoEnded() && a >= start + loopOffset_ - pp.llIn + video_.GetMaxEnd();
    }
    *audioEnd = ae;
    *videoEnd = ve;
}

// Answers whether nothing needs to be waited for. A driven player outside its window counts as
// loaded because nothing is due from it: with a start at 10000 that holds for times before 7000.
// An unopened one counts as loaded only in open state -2. Once open, a seekable player needs data
// in each output that has not ended.
bool CFileRender::isLoaded(bool audioEnd, bool videoEnd)
{
    bool answer = true;
    if (loadState_ == -1 || seekTimedOut_) {
        answer = true;
    } else if (driven() && (programTime_ < pp_.llStart - kWindowLead || programTime_ > pp_.llStart + pp_.llPlayTime)) {
        answer = true;
    } else if (pending_.load() > 0 || openState_.load() != 2) {
        answer = openState_.load() == -2;
    } else if (isSeekable()) {
        if (IsAudioOnly() && audioAllowed_ && !audioEnd && !audio_.HasData())
            answer = false;
        else if (hasVideo() && !videoEnd && !video_.HasFrames(true))
            answer = false;
    }
    lastLoaded_ = answer;
    return answer;
}

// Decides when a buffering player may go on. An output that has ended settles it at once, since no
// more data would come for it. Otherwise each output in use needs something queued, and the bytes
// must suffice: 300000 for video and 250000 for sound pass the limit of 512000. A count of -1 adds
// nothing.
bool CFileRender::bufferingReady(bool audioEnd, bool videoEnd)
{
    int vb = -1, ab = -1;
    if (source_)
        source_->GetBufferedBytes(&vb, &ab);
    if (hasAudio() && audioAllowed_) {
        if (audioEnd)
            return true;
        if (!audio_.HasData())
            return false;
    }
    if (hasVideo()) {
        if (videoEnd)
            return true;
        if (!video_.HasFrames(false))
            return false;
    }
    queuedData_ = (vb > 0 ? vb : 0) + (ab > 0 ? ab : 0);
    if (queuedData_ < kEnoughBytes && !(source_ && source_->HasEnoughData()))
        return false;
    return true;
}

// One step of the state machine, in a fixed order: reconnect, open, load, start, completion,
// buffering, loop, seek. Several steps return after a change, leaving later tests to the next
// tick. The range comes from the record, which differs from pp_ when no item shows the player.
void CFileRender::UpdateStatus(std::int64_t a, IFileItem* item, FileItemRecord* record)
{
    if (pending_.load() > 0)
        return;
    const PLAY_PROPERTY pp = record->playProperty;
    const std::int64_t start = pp.llStart;
    const std::int64_t len = length(pp);

    if (reconnects_) {
        reconnectStep();
        if (pending_.load() > 0)
            return;
    }

    // Automatic open.
    if (!source_ && sourceKind_ != kKindNone && openState_.load() == 0) {
        // A driven local file opens inside its window only: start 10000 and length 5000 mean from
        // 7000 up to 15000. A source that is not local opens at once when kept open, by the
        // activity test when driven, and otherwise between start and end without any lead.
        const bool localFile = sourceKind_ == kKindImage || (sourceKind_ == kKindFile && isLocalName());
        if (localFile) {
            if (item && (!driven() || (start - kWindowLead <= a && a < start + len)))
                openAsync();
        } else if (keepOpen_) {
            openAsync();
        } else if (item) {
            if (driven()) {
                if (activityTest_ && activityTest_(activityContext_, this))
                    openAsync();
            } else if (start <= a && a < start + len) {
                openAsync();
            }
        }
        return;
    }
    if (openState_.load() != 2)
        return;

    bool audioEnd = false, videoEnd = false;
    // Tested once here; every later step of the tick works with these answers.
    endTests(pp, a, start, len, &audioEnd, &videoEnd);
    const bool bothEnded = audioEnd && videoEnd;

    // loadState_ is 0 while waiting, 1 when loaded and -1 when the time ran out. The -1 is brief:
    // isLoaded answers true for it, so the next tick sets 1. From then on a false answer changes
    // nothing here.
    if (isLoaded(audioEnd, videoEnd)) {
        loadState_ = 1;
    } else if (loadState_ == 0 && openTime_ != 0 && currentFrameTime() - openTime_ > kLoadTimeout) {
        writeLog("[File：%p] not loaded %lld ms after its open: counted as loaded", static_cast<void*>(this),
                 static_cast<long long>(kLoadTimeout));
        loadState_ = -1;
    }

    if (isLive()) {
        // A live source with no item starts in two stages: first its reading and video output,
        // then, on a later tick and once loading is settled, its clock. Players with an item get
        // their live clock from PlayAt or PauseAt.
        if (!item && liveStart_ == 0) {
            if (source_)
                source_->Play();
            video_.Play();
            liveStart_ = 1;
        } else if (liveStart_ == 1 && loadState_ != 0) {
            liveClock_.Start(0);
            liveStart_ = 2;
        }
    }

    // Right after an open the outputs are held while the source runs, so that data can queue up
    // before play begins.
    if (justOpened_) {
        if (hasAudio())
            audio_.Pause();
        if (hasVideo())
            video_.Pause();
        if (source_)
            source_->Play();
        justOpened_ = false;
    }

    int status = curStatus_.load();
    // Once a pass has played out, its real end replaces the stated duration if it is not longer: a
    // file said to last 10000 whose last picture ends at 9960 gets the segment 0 to 9960. A
    // measured 0 is ignored and tried again.
    if (status == kStatusPlaying && bothEnded && measuredDuration_ == -1) {
        const std::int64_t measured = IsAudioOnly() ? audio_.GetHighestEndTime() : video_.GetMaxEnd();
        if (measured != 0) {
            measuredDuration_ = measured;
            computeSegment();
        }
    }
    // Playing was asked for while the player was not open yet (a call taken before the open
    // began, or a start later on the time line): it plays once open and its start has come.
    if (status == kStatusOpened && expStatus_.load() == kStatusPlaying && start <= a) {
        PlayAt(pp, a, 0);
        return;
    }
    // Play mode 0 never completes here. A seekable player on its own clock with no range and a
    // mode other than 1 is ended by its pass count, in mode 2 alone: with llLoopCount 3 it
    // completes at the end of the pass where loopIndex_ is 2. All others complete when the time
    // line reaches start plus length.
    if ((status == kStatusPlaying || status == kStatusBuffering) && pp.iPlayMode != 0) {
        if (isSeekable() && !driven() && !pp.iUseRange && pp.iPlayMode != 1) {
            if (pp.iPlayMode == 2 && (bothEnded || a >= start + len) && loopIndex_ >= pp.llLoopCount - 1)
                PlayComplete();
        } else if (a >= start + len) {
            PlayComplete();
        }
    }

    // Buffering of network sources.
    if (isNetwork()) {
        // Read again, since the completion step above may have changed the status.
        status = curStatus_.load();
        if (status == kStatusBuffering) {
            if (!playComplete_ && sourceKind_ != kKindImage) {
                // Returning keeps the loop and seek steps below from acting on a player that
                // stands still. When ready, expStatus_ decides whether it resumes in play or
                // pause.
                if (!bufferingReady(audioEnd, videoEnd))
                    return;
                if (expStatus_.load() == kStatusPaused)
                    PauseAt(pp, a, 0);
                else if (expStatus_.load() == kStatusPlaying)
                    PlayAt(pp, a, 0);
            }
        } else if (status != kStatusSeeking && status != kStatusPausing && !playComplete_
                   && sourceKind_ != kKindImage && source_ && source_->IsStarving()) {
            // A starving source alone does not stop play, because the outputs still hold data. An
            // output must also be more than 1000 ms behind; at 400 ms play goes on.
            const bool audioLags = hasAudio() && audioAllowed_ && !audioEnd && audio_.GetAudioLag() > kBufferingLag;
            const bool videoLags = hasVideo() && !videoEnd && video_.GetClockLead() > kBufferingLag;
            if (audioLags || videoLags) {
                if (hasAudio())
                    audio_.Pause();
                if (hasVideo())
                    video_.Pause();
                if (isLive())
                    playClock_.Pause(0);
                setStatus(kStatusBuffering);
                return;
            }
        }
    }
    if (isLive())
        return;

    status = curStatus_.load();
    if (status == kStatusPlaying && !rangeInUse_) {
        if (videoEnd && hasAudio() && !IsAudioOnly()) {
            if (!audioEnd) {
                // The flag keeps this to a single call while the sound outlasts the pictures;
                // SeekFile takes the discard back.
                if (!audioDiscarding_) {
                    audio_.SetDiscard(true);
                    audioDiscarding_ = true;
                }
            } else {
                audioDiscarding_ = false;
            }
        }
        if (!bothEnded)
            return;
        // The seam's time is noted as the player's own, so completeSeek starts the next pass from
        // now rather than from this past instant.
        lastSeekExec_ = playClock_.ToMasterTime(a);
        ownSeekExec_ = true;
        playClock_.Pause(lastSeekExec_);
        setStatus(kStatusLooped);
        const std::int64_t pass = passLength();
        // The counters move on by one pass: with passes of 4000, the second seam leaves
        // loopOffset_ at 8000 and loopIndex_ at 2.
        loopOffset_ += pass;
        ++loopIndex_;
        if (encodeMode_) {
            encodeTotal_ += pass;
            audio_.SetEncodeOffset(encodeOffset_ + encodeTotal_);
        }
        // In play mode 0 this takes clock and counters back to zero for each pass. encodeTotal_ is
        // not reset here, so the encode offset of the sound keeps rising over the seam.
        ResetOutputs(false, pp.iPlayMode == 0);
        setStatus(kStatusSeeking);
        // Nothing to seek: the input started over by itself and its first
        // pictures are queued. The next pass starts on this tick, so that no
        // picture is held or skipped at the seam.
        completeSeek(pp, a, start, len, false);
        return;
    }
    // With a range the input does not start over by itself, so the pass number is worked out from
    // the time and a new pass needs a real seek. Start 1000, segment 3000 and time 7500 give 6500
    // / 3000 = pass 2 at offset 6000; nothing happens while loopIndex_ is already 2.
    if (status == kStatusPlaying && rangeInUse_) {
        const std::int64_t s = start < 0 ? 0 : start;
        const std::int64_t e = std::min(a, s + len);
        const std::int64_t seg = segEnd_ - segStart_;
        if (e >= s && seg > 0 && segStart_ >= 0 && segEnd_ > 0) {
            std::int64_t v = (e - s) / seg;
            // Holds back the next pass while an output is still playing the current one.
            if (!pp.iUseRange && !bothEnded && loopIndex_ < v)
                --v;
            const std::int64_t u = v > 0 ? v * seg : 0;
            if (v == loopIndex_)
                return;
            loopIndex_ = static_cast<int>(v);
            loopOffset_ = u;
            lastSeekExec_ = playClock_.ToMasterTime(a);
            ownSeekExec_ = true;
            setStatus(kStatusLooped);
            ResetOutputs(true, pp.iPlayMode == 0);
            if (encodeMode_) {
                encodeTotal_ += seg;
                audio_.SetEncodeOffset(encodeOffset_ + encodeTotal_);
            }
            // Offset 0 means the start of the segment; SeekFile adds the range's in point. Play
            // mode 0 also sets the clock back to 0.
            SeekFile(0, pp.iPlayMode == 0 ? 0 : a, lastSeekExec_);
        }
        return;
    }
    if (status == kStatusPaused && pp.iStopAtEnd == 1) {
        // A paused player completes when its video has ended and less than one pass is left: with
        // length 9000 and segment 3000, position 6500 leaves 2500 and completes, while position
        // 5000 leaves 4000 and does not.
        if (isSeekable() && sourceKind_ == kKindFile && !IsAudioOnly() && pp.iPlayMode != 0 && !playComplete_
            && video_.IsVideoEnded() && len - position_ < segEnd_ - segStart_)
            PlayComplete();
        return;
    }
    if (status == kStatusSeeking)
        completeSeek(pp, a, start, len, true);
}

// Ends a seek, called again each tick until the outputs are ready; an early return leaves the
// status at seeking. The time line then decides the outcome: well before the start the player is
// merely opened, and inside its window it takes the state expStatus_ asks for.
void CFileRender::completeSeek(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t start, std::int64_t len,
                               bool waitForPicture)
{
    if (!playComplete_) {
        // The seek is done when the picture at its target is there: a clock
        // started before it would find the first pictures late and skip them.
        const bool noPicture = waitForPicture && !video_.HasFrames(true) && !video_.IsVideoEnded();
        const bool pendingSeek = (hasAudio() && audioAllowed_ && !audio_.IsSeekDone())
                                 || (hasVideo() && (!video_.IsSeekDone() || noPicture));
        if (pendingSeek) {
            // An output that never reports its seek done must not hold the
            // player (and the calls queued behind it) for ever.
            if (seekStarted_ == 0 || currentFrameTime() - seekStarted_ <= kSeekTimeout)
                return;
            writeLog("[File：%p] seek not done after %lld ms: given up", static_cast<void*>(this),
                     static_cast<long long>(kSeekTimeout));
            // Makes isLoaded answer true as well, so that nobody goes on waiting for data of this
            // seek.
            seekTimedOut_ = true;
        }
    }
    // From the opened status UpdateStatus begins play when the start comes, if playing is still
    // expected.
    if (a < start - kWindowLead) {
        setStatus(kStatusOpened);
    } else if (a < start + len) {
        const int expected = expStatus_.load();
        if (expected == kStatusStopped) {
            setStatus(kStatusStopped);
            // Seeks that follow then end in pause, unless another state is asked for meanwhile.
            expStatus_.store(kStatusPaused);
        } else if (expected == kStatusPlaying) {
            if (encodeMode_ && hasAudio() && audioAllowed_) {
                std::int64_t limit = pp.iUseRange ? std::min(len - a, pp.llOut - pp.llIn) : passLength();
                audio_.StartEncode(nullptr, limit);
            }
            // After a loop of the player's own the picture goes on from
            // now; a host's seek keeps the exec time it was given.
            PlayAt(pp, a, ownSeekExec_ ? 0 : lastSeekExec_);
        } else {
            PauseAt(pp, a, lastSeekExec_);
        }
    } else if (expStatus_.load() == kStatusPlaying) {
        PlayComplete();
    }
}

// True tells PlayAt and PauseAt to leave at once because an open is under way; UpdateStatus picks
// up a wanted play once the file is open. With a start at 10000, time 8000 opens the file, while
// time 5000 is too early and answers false, so callers must go on without a source.
bool CFileRender::openBeforePlay(const PLAY_PROPERTY& pp, std::int64_t a)
{
    if (source_)
        return false;
    if (curStatus_.load() == kStatusOpening)
        return true;
    if (pp.llStart < 1 || pp.llStart <= a || a >= pp.llStart - kWindowLead) {
        openAsync();
        return true;
    }
    return false;
}

// Starts outputs, clocks and source. Past the end, outside play mode 0, the host is only notified
// and nothing starts.
void CFileRender::PlayAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime)
{
    if (pp.iPlayMode != 0 && a >= pp.llStart + length(pp)) {
        notify(kStatusPlaying);
        return;
    }
    if (openBeforePlay(pp, a))
        return;
    setStatus(kStatusPlaying);
    if (hasAudio() && audioAllowed_)
        audio_.Play();
    if (hasVideo())
        video_.Play();
    playClock_.Start(execTime);
    // A given exec time must hold exactly, so the clock is shifted only for a start from now.
    if (execTime <= 0)
        paceClock();
    if (isLive())
        liveClock_.Start(execTime);
    if (source_)
        source_->Play();
}

void CFileRender::paceClock()
{
    // Only the player's own clock: a program's time paces the players it drives.
    if (driven() || sourceKind_ != kKindFile || !hasVideo())
        return;
    const std::int64_t frame = video_.frameDuration() > 0 ? video_.frameDuration() : framePeriod_;
    if (frame < 2)
        return;
    // A clock started at a tick would put the frame boundaries on the ticks,
    // whose instants jitter: some pictures would be shown twice and others
    // skipped. Moved forward by less than a frame, the media time at the ticks
    // lies in the middle of a frame.
    const std::int64_t reading = playClock_.GetTime(false);
    const std::int64_t media = reading - loopOffset_ + segStart_;
    // The remainder is negative when the media time exceeds half a frame, hence the added frame
    // and the second remainder. With frames of 40 and media time 1010, (20 - 1010) % 40 is -30,
    // which becomes a shift of 10: the media time moves to 1020, the middle of its frame.
    const std::int64_t shift = ((frame / 2 - media) % frame + frame) % frame;
    if (shift != 0)
        playClock_.Seek(reading + shift, 0);
}

void CFileRender::reconnectStep()
{
    const auto now = std::chrono::steady_clock::now();
    // Time without renders (the player shown nowhere for a while) is no stall.
    if (now - lastReconnectStep_ > std::chrono::seconds(1))
        lastPictureAt_ = now;
    lastReconnectStep_ = now;
    const int state = openState_.load();
    // Without an open source no picture can come, so the stall time starts only once it is open.
    if (state != 2)
        lastPictureAt_ = now;
    const bool ended = state == 2 && source_ && source_->IsEndOfStream();
    const bool stalled = state == 2 && now - lastPictureAt_ > std::chrono::milliseconds(kPictureStallMs);
    if (ended || stalled) {
        // The sender closed the stream, the connection failed, nothing came
        // for the reader's time-out, or no picture came for a while: the
        // frozen last picture goes, the connection is closed, and the source
        // is looked for again.
        writeLog("[File：%p] %s: %s; the source is closed and opened again when it answers",
                 static_cast<void*>(this), toUtf8(name()).c_str(),
                 ended ? "the sender is gone" : "no picture came for a while");
        // Set before the close, so the mark is in place when closing begins.
        lossClose_.store(true);
        CloseEx(nullptr);
        return;
    }
    // Opened again by the automatic open below, as long as the host has not
    // closed the player and someone still shows it (or keeps it open).
    if (state == -2 && !uiClose_.load() && std::chrono::steady_clock::now() >= retryAt_)
        openState_.store(0);
}

// Stops the player's clock. A live source cannot be held, so its live clock and outputs run on.
// The source keeps reading in both cases, which fills the queues for the resume.
void CFileRender::PauseAt(const PLAY_PROPERTY& pp, std::int64_t a, std::int64_t execTime)
{
    if (openBeforePlay(pp, a))
        return;
    setStatus(kStatusPaused);
    playClock_.Pause(execTime);
    if (isLive()) {
        liveClock_.Start(execTime);
        if (hasAudio())
            audio_.Play();
        if (hasVideo())
            video_.Play();
    } else {
        if (hasAudio())
            audio_.Pause();
        if (hasVideo())
            video_.Pause();
    }
    if (source_)
        source_->Play();
}

// Runs once per completion; the flag is cleared by a seek or by a longer play length. What follows
// depends on the player: one on its own clock stays open, a driven one is closed unless it is
// encoding, or live and still wanted.
void CFileRender::PlayComplete()
{
    if (playComplete_)
        return;
    playComplete_ = true;
    video_.SetOutOfRange(true);
    PauseAt(pp_, timelineTime_, 0);
    writeLog("***********Notify File Play Complete, File Name = %s", toUtf8(name()).c_str());
    // Must follow PauseAt, which sets the paused status itself.
    setStatus(kStatusPlayComplete);
    if (!driven()) {
        if (isLive() && hasAudio()) {
            savedVolume_ = audio_.GetVolume();
            audio_.SetVolume(0);
        }
        return;
    }
    if (encodeMode_)
        return;
    if (isLive() && (keepOpen_ || !activityTest_ || activityTest_(activityContext_, this)))
        return;
    Close();
    // This close is the player's own. The flag stands for a close by the host and would keep
    // reconnectStep from opening the source again.
    uiClose_.store(false);
}

// Prepares the outputs for another pass or position. The seek flag is false only at a seam where
// the input went on by itself and already queued pictures of the next pass. Resetting the counters
// also puts the clock's start at 0.
void CFileRender::ResetOutputs(bool seek, bool resetCounters)
{
    video_.ResetParams(seek);
    if (hasAudio() && audioAllowed_)
        audio_.ResetParams(seek);
    if (resetCounters) {
        playClock_.SetStartTime(0);
        loopIndex_ = 0;
        loopOffset_ = 0;
    }
    if (isLive())
        playClock_.Restart(0);
    renderCounter_ = 0;
    seekPos_ = 0;
}

// Maps a time on the time line to a place in the media. Past the end the player completes; in the
// lead before the start, or at a negative time, it waits at the start of the segment; earlier than
// that the file is closed. iKeepProgress makes all of this a no-op.
void CFileRender::SeekToTime(std::int64_t a, std::int64_t execTime)
{
    if (pp_.iKeepProgress != 0)
        return;
    const std::int64_t s = pp_.llStart < 0 ? 0 : pp_.llStart;
    const std::int64_t len = length(pp_);
    if (a >= s) {
        if (a >= s + len) {
            PlayComplete();
            return;
        }
        if (source_) {
            const std::int64_t e = std::min(a, s + len);
            const std::int64_t seg = segEnd_ - segStart_;
            std::int64_t o = a;
            if (seg > 0 && e - s >= 0 && segStart_ >= 0 && segEnd_ > 0) {
                // The quotient is the pass, the remainder the place in it: start 1000, segment
                // 3000 and time 8000 give pass 2, offset 1000 and loopOffset_ 6000.
                loopIndex_ = static_cast<int>((e - s) / seg);
                o = (e - s) % seg;
                loopOffset_ = loopIndex_ >= 1 ? loopIndex_ * seg : 0;
            } else {
                loopIndex_ = 0;
                loopOffset_ = 0;
            }
            if (pp_.iPlayMode == 0) {
                const std::int64_t duration = passLength();
                if (duration > 0 && a >= duration) {
                    ResetOutputs(true, true);
                    a = 0;
                }
            }
            SeekFile(o, a, execTime);
            return;
        }
    } else if ((a < 0 || a >= s - kWindowLead) && source_) {
        ResetOutputs(true, true);
        SeekFile(0, a, execTime);
        return;
    } else if (a >= 0 && a < s - kWindowLead) {
        if (source_) {
            Close();
            uiClose_.store(false);
        }
        return;
    }
    // Reached without a source inside the range or its lead; an open already under way is not
    // started twice.
    if (!source_ && curStatus_.load() != kStatusOpening) {
        uiClose_.store(false);
        openAsync();
    }
}

// Begins a seek to an offset counted from the start of the segment: with a range from 2000, offset
// 1000 becomes media time 3000. The second argument is the time line's time for the clock. Players
// that are not seekable are left alone.
void CFileRender::SeekFile(std::int64_t offset, std::int64_t a, std::int64_t execTime)
{
    ApiTrace t("CFileRender::SeekFile", this, "FilePos[%ld]", static_cast<long>(offset));
    if (!isSeekable())
        return;
    if (pp_.iUseRange)
        offset += pp_.llIn;
    playComplete_ = false;
    video_.SetOutOfRange(false);
    const int status = curStatus_.load();
    if (status != kStatusPausing && status != kStatusPaused)
        PauseAt(pp_, a, execTime);
    playClock_.Seek(a, execTime);
    video_.Pause();
    if (hasAudio())
        audio_.Pause();
    // The outputs are paused and moved before the source, so data from the new place meets outputs
    // already set for it.
    video_.Seek(offset);
    if (hasAudio()) {
        if (audioDiscarding_ && !IsAudioOnly()) {
            audio_.SetDiscard(false);
            audioDiscarding_ = false;
        }
        audio_.Seek(offset);
    }
    if (source_)
        source_->Seek(offset);
    // Last, because PauseAt sets the paused status; this one makes UpdateStatus call completeSeek
    // on the coming ticks.
    setStatus(kStatusSeeking);
}

// Takes over a new play property and seeks only if the picture due now would change. While the
// worker holds the player, the values are merely stored.
void CFileRender::UpdatePlayProperty(const PLAY_PROPERTY& pp)
{
    if (pending_.load() > 0) {
        pp_ = pp;
        return;
    }
    const PLAY_PROPERTY old = pp_;
    if (source_) {
        source_->SetPlayProperty(&pp);
        if (isSeekable()) {
            rangeInUse_ = pp.iUseRange != 0;
            // With a range the source plays once and UpdateStatus loops by seeking; with 0 the
            // input starts over by itself.
            source_->SetLoopCount(rangeInUse_ ? 1 : 0);
        }
    }
    const std::int64_t s0 = segStart_, e0 = segEnd_;
    if (pp.iPlayMode == old.iPlayMode) {
        // computeSegment reads pp_, so the new values are lent to it and the old ones put back for
        // the comparison below.
        pp_ = pp;
        computeSegment();
        pp_ = old;
    }
    const std::int64_t ln = length(pp), lo = length(old);
    // A still picture has no length of its own and takes that of its play range.
    if (sourceKind_ == kKindImage)
        mediaDuration_ = ln;
    // A longer play length revives a completed player; one on its own clock resumes here unless it
    // is paused.
    if (lo < ln && playComplete_) {
        playComplete_ = false;
        video_.SetOutOfRange(false);
        if (!driven() && isSeekable()) {
            pp_ = pp;
            if (curStatus_.load() != kStatusPaused)
                PlayAt(pp, timelineTime_, 0);
            return;
        }
    }
    bool reposition = false;
    if (pp.iPlayMode == old.iPlayMode && (driven() || old.iUseRange || pp.iUseRange)) {
        std::int64_t t = 0;
        if (driven())
            t = programTime_;
        else
            GetCurrentPosition(&t);
        const std::int64_t s1 = segStart_, e1 = segEnd_;
        bool decided = false;
        if (old.llStart <= t && t <= old.llStart + lo) {
            decided = true;
            if (driven() || pp.iPlayMode == 0 || loopIndex_ < 1) {
                // Moving just the segment's end needs no seek while the time lies in both
                // segments: from 0 to 10000 cut to 8000, time 5000 plays on but 9000 seeks. A
                // looping player on its own clock seeks on any change of the end, because its pass
                // boundaries move.
                const bool inBoth = t >= s1 && t < e1 && t >= s0 && t < e0;
                reposition = !(pp.llStart == old.llStart && s1 == s0 && (e1 == e0 || inBoth));
            } else {
                reposition = !(pp.llStart == old.llStart && s1 == s0 && e1 == e0);
            }
        }
        if (!reposition && driven()) {
            (void)decided;
            // Catches a driven player entering or leaving its window. At time 8000, moving a start
            // from 10000 to 20000 leaves the window, and SeekToTime then closes the file.
            const bool inOld = old.llStart - kWindowLead <= t && t <= old.llStart + old.llPlayTime;
            const bool inNew = pp.llStart - kWindowLead <= t && t <= pp.llStart + pp.llPlayTime;
            reposition = inOld != inNew;
        }
    }
    // Stored before the calls below, since SeekToTime works from pp_.
    pp_ = pp;
    // A live source cannot be repositioned; a driven one is instead opened or closed as the
    // activity test tells.
    if (isLive()) {
        mediaDuration_ = ln;
        if (driven() && activityTest_) {
            const bool active = activityTest_(activityContext_, this);
            if (active && openState_.load() != 2) {
                uiClose_.store(false);
                openAsync();
            } else if (!active && openState_.load() == 2 && !keepOpen_) {
                Close();
                uiClose_.store(false);
            }
        }
        return;
    }
    if (reposition && source_) {
        const std::int64_t exec = playClock_.ToMasterTime(timelineTime_);
        SeekToTime(timelineTime_, exec);
    }
}

// Closes the frame so that the next Render counts as the first again, and returns whether the
// player was rendered in this one.
int CFileRender::EndFrame()
{
    handDrawnSizeOn();
    const int was = renderedThisFrame_;
    if (was == 1)
        renderedThisFrame_ = 0;
    return was;
}

} // namespace pellumar
