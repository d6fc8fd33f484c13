/*
 * Blends the key frames of a running switch into the effect block of one frame. addKeyFrame keeps
 * the list in time order under the write lock; firstTwo copies the two earliest frames out under
 * the read lock, so valueAt computes without holding it. A fade also remembers the last alpha and
 * volume it wrote and gives them back for negative times, until reset settles them from the second
 * key frame and empties the list.
 */
#include "model/rendereffector.h"

#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"

#include <algorithm>

namespace {

// Each corner moves in a straight line: an x going from 100 to 300 stands at 150 when p is 0.25.
PointRect between(const PointRect& a, const PointRect& b, double p)
{
    auto mix = [p](double x, double y) { return (y - x) * p + x; };
    return {mix(a.ltx, b.ltx), mix(a.lty, b.lty), mix(a.rtx, b.rtx), mix(a.rty, b.rty),
            mix(a.lbx, b.lbx), mix(a.lby, b.lby), mix(a.rbx, b.rbx), mix(a.rby, b.rby)};
}

} // namespace

bool VRenderEffectorBase::addKeyFrame(qint64 time, const VEffectBlock& value)
{
    QWriteLocker locker(&m_lock);
    m_keyFrames.append({time, value});
    std::stable_sort(m_keyFrames.begin(), m_keyFrames.end(),
                     [](const KeyFrame& a, const KeyFrame& b) { return a.time < b.time; });
    return true;
}

int VRenderEffectorBase::keyFrameCount() const
{
    QReadLocker locker(&m_lock);
    return m_keyFrames.size();
}

void VRenderEffectorBase::reset()
{
    QWriteLocker locker(&m_lock);
    m_keyFrames.clear();
}

bool VRenderEffectorBase::firstTwo(qint64 elapsed, KeyFrame& k0, KeyFrame& k1, float& progress) const
{
    {
        QReadLocker locker(&m_lock);
        if (m_keyFrames.size() < 2)
            return false;
        k0 = m_keyFrames.at(0);
        k1 = m_keyFrames.at(1);
    }
    const qint64 span = k1.time - k0.time;
    // Elapsed is measured against the span alone: frames at 0 and 500 give 0.5 at 250 and stay at
    // 1 from 500 on. Equal times count as finished, which avoids dividing by zero.
    progress = span != 0 ? std::min(float(elapsed) / float(span), 1.0f) : 1.0f;
    return true;
}

bool VFadeInOutEffector::valueAt(qint64 elapsed, VEffectBlock& block)
{
    if (elapsed < 0) {
        block.params.alpha = m_restAlpha;
        if (m_restVolume >= 0)
            block.volume = m_restVolume;
        return true;
    }
    KeyFrame k0, k1;
    float p = 0;
    if (!firstTwo(elapsed, k0, k1, p))
        return false;
    const float alpha0 = k0.value.params.alpha, alpha1 = k1.value.params.alpha;
    const bool rising = alpha1 > alpha0;
    if (m_volumeEnabled) {
        const qint32 vol0 = k0.value.volume, vol1 = k1.value.volume;
        // From 0 to 100, p = 0.25 gives 50 and p = 0.5 gives 100; the clamp below holds it there
        // for the second half.
        qint32 v = qint32(float(vol1 - vol0) * p * 2 + float(vol0));  // the volume arrives at half time
        v = rising ? std::min(v, vol1) : std::max(v, vol1);
        block.volume = m_restVolume = v;
    }
    if (m_pictureEnabled) {
        float a = (alpha1 - alpha0) * p + alpha0;
        a = rising ? std::min(a, alpha1) : std::max(a, alpha1);
        block.params.alpha = m_restAlpha = a;
    }
    return true;
}

void VFadeInOutEffector::reset()
{
    auto* item = m_rect ? dynamic_cast<VProgramFileItemBase*>(m_rect->owner()) : nullptr;
    if (item && m_rect->engineItem()) {
        if (auto* engine = VProgramEngine::current()) {
            const VRenderParamBlock params = item->renderBlock();
            engine->setRenderParams(m_rect->engineItem(), &params, int(sizeof params));
        }
        QReadLocker locker(&m_lock);
        if (m_keyFrames.size() >= 2) {
            m_restAlpha = m_keyFrames.at(1).value.params.alpha;
            // A faded-in item keeps the volume the ramp gave the engine, so a
            // later volume change of the item is not overwritten every frame.
            m_restVolume = m_keyFrames.at(1).value.volume == 0 ? 0 : -1;
        }
    }
    // Must stay outside the block above: the base reset takes the write lock, which would deadlock
    // while the read lock is still held.
    VRenderEffectorBase::reset();
}

bool VPushEffector::valueAt(qint64 elapsed, VEffectBlock& block)
{
    if (elapsed < 0)
        return false;
    KeyFrame k0, k1;
    float p = 0;
    if (!firstTwo(elapsed, k0, k1, p))
        return false;
    block.source = between(k0.value.source, k1.value.source, p);
    block.dest = between(k0.value.dest, k1.value.dest, p);
    return true;
}
