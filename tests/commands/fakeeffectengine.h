#pragma once
// A stand-in for the engine's effect instances: numbered handles and the
// enable switches made, installed for as long as it lives (what was installed
// before comes back after it).

#include "effects/covermask.h"
#include "effects/effectengine.h"

#include <QMap>

class FakeEffectEngine : public VEffectEngine
{
public:
    FakeEffectEngine() : m_previousEngine(VEffectEngine::current()) { VEffectEngine::install(this); }
    ~FakeEffectEngine() override
    {
        if (VEffectEngine::current() == this)
            VEffectEngine::install(m_previousEngine);
    }

    VEngineEffect* createEffect(const QString&) override { return reinterpret_cast<VEngineEffect*>(quintptr(++m_count)); }
    void setEffectParam(VEngineEffect*, const QString&, int, const QString&) override {}
    // Reads the mask's pixels as the engine copies them during the call.
    void setEffectCover(VEngineEffect*, const VCoverMask& mask) override
    {
        const CoverPictureRecord& r = mask.record();
        quint32 sum = 0;
        for (qint64 i = 0; r.pixels && i < qint64(r.width) * r.height * 4; ++i)
            sum += r.pixels[i];
        coverSums << sum;
    }
    void removeEffect(VEngineEffect*) override {}
    bool itemAddEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemRemoveEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemSetEffectEnable(VEngineRenderItem*, VEngineEffect* effect, bool on) override
    {
        switches[quintptr(effect)] = on;
        return true;
    }

    QMap<quintptr, bool> switches;
    // A sum of the pixels of every cover handed over, in order.
    QList<quint32> coverSums;

private:
    quintptr m_count = 0;
    VEffectEngine* const m_previousEngine;
};
