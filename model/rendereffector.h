#pragma once
// Switch effectors: each render rect carries five (1 cut, 2 fade, 3 push,
// 4 cover, 5 black). An effector holds the key frames of the running switch
// and, asked by the switch controller on the engine's render thread, fills
// the effect block of one frame from them.

#include "core/pointrect.h"
#include "media/mediaitembase.h"

#include <QList>
#include <QReadWriteLock>

#include <cstddef>
#include <functional>

class VRenderRectBase;

// The 256-byte block exchanged with the engine for one render item and frame.
struct VEffectBlock
{
    VRenderParamBlock params;  // alpha first
    quint8 reserved0[4] = {};
    PointRect source;          // offset 48
    PointRect dest;            // offset 112
    quint8 reserved1[72] = {};
    qint32 volume = 0;         // offset 248
    quint8 reserved2[4] = {};
};
static_assert(sizeof(VEffectBlock) == 256 && offsetof(VEffectBlock, source) == 48 &&
              offsetof(VEffectBlock, dest) == 112 && offsetof(VEffectBlock, volume) == 248,
              "the engine's effect block");

// Effector keys of a rect.
enum E_RenderEffectType : int { EffectCut = 1, EffectFade = 2, EffectPush = 3, EffectCover = 4, EffectBlack = 5 };

class VRenderEffectorBase
{
public:
    explicit VRenderEffectorBase(VRenderRectBase* rect) : m_rect(rect) {}
    virtual ~VRenderEffectorBase() = default;

    virtual int type() const = 0;
    // Fills the block for elapsed ms of the switch (negative: the rest query);
    // false when it wrote nothing.
    virtual bool valueAt(qint64 elapsed, VEffectBlock& block) = 0;
    virtual void reset();
    virtual void setVolumeEnabled(bool on) { m_volumeEnabled = on; }
    virtual void setPictureEnabled(bool on) { m_pictureEnabled = on; }

    bool addKeyFrame(qint64 time, const VEffectBlock& value);
    void setEnablePredicate(std::function<bool()> predicate) { m_enablePredicate = std::move(predicate); }
    const std::function<bool()>& enablePredicate() const { return m_enablePredicate; }
    bool isVolumeEnabled() const { return m_volumeEnabled; }
    bool isPictureEnabled() const { return m_pictureEnabled; }
    int keyFrameCount() const;
    VRenderRectBase* rect() const { return m_rect; }

protected:
    struct KeyFrame
    {
        qint64 time = 0;
        VEffectBlock value;
    };
    // The first two key frames and the progress 0..1 at elapsed; false with fewer than two.
    bool firstTwo(qint64 elapsed, KeyFrame& k0, KeyFrame& k1, float& progress) const;

    VRenderRectBase* m_rect;
    bool m_volumeEnabled = true;
    bool m_pictureEnabled = true;
    float m_restAlpha = 1.0f;
    // Negative: the rest query leaves the volume to the engine, which keeps its
    // own (the item's volume, or where the last ramp left it). Only silence
    // after a fade-out is held.
    qint32 m_restVolume = -1;
    mutable QReadWriteLock m_lock;
    QList<KeyFrame> m_keyFrames;
    std::function<bool()> m_enablePredicate;
};

class VCutEffector : public VRenderEffectorBase
{
public:
    using VRenderEffectorBase::VRenderEffectorBase;
    int type() const override { return EffectCut; }
    bool valueAt(qint64, VEffectBlock&) override { return false; }
};

class VFadeInOutEffector : public VRenderEffectorBase
{
public:
    using VRenderEffectorBase::VRenderEffectorBase;
    int type() const override { return EffectFade; }
    bool valueAt(qint64 elapsed, VEffectBlock& block) override;
    void reset() override;
};

class VBlackEffector : public VFadeInOutEffector
{
public:
    using VFadeInOutEffector::VFadeInOutEffector;
    int type() const override { return EffectBlack; }
};

// Push and cover: the quadrilaterals slide between the key frames.
class VPushEffector : public VRenderEffectorBase
{
public:
    using VRenderEffectorBase::VRenderEffectorBase;
    int type() const override { return EffectPush; }
    bool valueAt(qint64 elapsed, VEffectBlock& block) override;
};
