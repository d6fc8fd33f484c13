/*
 * Computes frame times and pulls render ticks onto a grid set by a millisecond offset within the
 * second. With a base offset, step snaps the tick and counts misses in a row. Without one it tests
 * a candidate offset on successive ticks until it can be adopted. In base_, candidate_ and
 * previous_, -1 means unset.
 */
#include "engine/core/basetime.h"

#include "engine/base/notify.h"
#include "engine/base/routines.h"

namespace pellumar {

int tickPeriodMs(int fps) { return fps ? static_cast<int>(1000.0f / static_cast<float>(fps)) : 16; }

std::int64_t alignedTime(std::int64_t tickTime, std::int64_t now, int fps, int frames)
{
    const std::int64_t period = fps > 0 ? 1000u / static_cast<unsigned>(fps) : 16;
    const std::int64_t half = period / 2;
    // Half a period or more into the tick, the next slot is too close: the one
    // after it. A tick that is late (a loaded machine) is counted on by whole
    // periods, so the time never lies back before now.
    const std::int64_t elapsed = now - tickTime;
    // At 25 fps the period is 40 and half is 20: 19 ms elapsed skips nothing, 20 skips one period,
    // 60 skips two.
    const std::int64_t skipped = elapsed < half ? 0 : 1 + (elapsed - half) / period;
    return tickTime + period * ((frames & 0xFFFF) + skipped) + half;
}

void BaseTimeAligner::step(std::int64_t* tick, std::int64_t raw, int fps, bool canAnnounce, const PostFn& post,
                           const LogFn& log)
{
    std::int64_t t = *tick;
    int base = base_.load();
    if (base != -1) {
        std::int64_t moved = t;
        if (snapToFrameGrid(base, t, &moved, fps)) {
            misses_ = 0;
        } else if (backupMode_.load() == 1) {
            if (++misses_ > 20) {
                post(kNotifyBaseAlignFailed, base, 0);
                misses_ = 0;
            }
        } else if (++misses_ >= 3) {
            // The dropped base stays in previous_, so ticks keep to the old grid during the
            // search.
            previous_ = base;
            base_.store(-1);
            misses_ = 0;
        }
        t = moved;
    } else {
        if (candidate_ == -1) {
            candidate_ = static_cast<int>(t % 1000);
        } else {
            // Only the fit counts here; t must stay unsnapped for the restart below.
            std::int64_t ignored = t;
            if (snapToFrameGrid(candidate_, t, &ignored, fps)) {
                if (++hits_ >= 20) {
                    const int adopted = candidate_;
                    base_.store(adopted);
                    candidate_ = -1;
                    hits_ = 0;
                    if (backupMode_.load() == 0 && canAnnounce) {
                        post(kNotifyBaseOffsetAdopted, adopted, 0);
                        log("主机修改基准时钟：%d\n", adopted);
                    }
                }
            } else {
                hits_ = 0;
                candidate_ = static_cast<int>(t % 1000);
            }
        }
        if (previous_ != -1) {
            std::int64_t moved = t;
            snapToFrameGrid(previous_, t, &moved, fps);
            t = moved;
        }
    }
    // Read again, because this tick may have adopted or dropped the base.
    base = base_.load();
    if (base != -1 && t % 1000 == base)
        post(kNotifyBaseTimeTick, t, raw);
    *tick = t;
}

bool BaseTimeAligner::setBaseOffset(int ms, const LogFn& log)
{
    // Only mode 0 refuses; the initial mode -1 accepts an offset too.
    if (backupMode_.load() == 0)
        return false;
    base_.store(ms);
    log("修改备机基准时钟：%d\n", ms);
    return true;
}

} // namespace pellumar
