#pragma once
// A stand-in for the engine's effect instances: numbered handles and the
// enable switches made, installed for as long as it lives.

#include "effects/effectengine.h"

#include <QMap>

class FakeEffectEngine : public VEffectEngine
{
public:
    FakeEffectEngine() { VEffectEngine::install(this); }
    ~FakeEffectEngine() override { VEffectEngine::install(nullptr); }

    VEngineEffect* createEffect(const QString&) override { return reinterpret_cast<VEngineEffect*>(quintptr(++m_count)); }
    void setEffectParam(VEngineEffect*, const QString&, int, const QString&) override {}
    void removeEffect(VEngineEffect*) override {}
    bool itemAddEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemRemoveEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemSetEffectEnable(VEngineRenderItem*, VEngineEffect* effect, bool on) override
    {
        switches[quintptr(effect)] = on;
        return true;
    }

    QMap<quintptr, bool> switches;

private:
    quintptr m_count = 0;
};
