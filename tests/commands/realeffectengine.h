#pragma once
// The engine library's own effect instances behind the effect interface,
// installed for as long as it lives: the real binding's calls on a player
// whose render loop is not started, so that what a host hands an effect
// (parameter texts, the cover picture) reaches the code the engine runs on
// it. Render items are stood in for (the model's programs here are stand-ins).

#include "effects/effectengine.h"
#include "engine/include/pellumar.h"
#include "model/engineapi.h"
#include "model/playerengineapi.h"

#include <atomic>

class RealEffectInstances : public VEffectEngine
{
public:
    RealEffectInstances()
        : m_binding(createPlayerEngineBinding(GetVideoPlayerInstance())), m_previous(VEffectEngine::current())
    {
        VEffectEngine::install(this);
    }
    ~RealEffectInstances() override
    {
        if (VEffectEngine::current() == this)
            VEffectEngine::install(m_previous);
    }

    VEngineEffect* createEffect(const QString& key) override
    {
        ++created;
        return m_binding.effect->createEffect(key);
    }
    void setEffectParam(VEngineEffect* effect, const QString& name, int kind, const QString& value) override
    {
        m_binding.effect->setEffectParam(effect, name, kind, value);
    }
    void setEffectCover(VEngineEffect* effect, const VCoverMask& mask) override
    {
        ++covers;
        m_binding.effect->setEffectCover(effect, mask);
    }
    void removeEffect(VEngineEffect* effect) override { m_binding.effect->removeEffect(effect); }
    bool itemAddEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemRemoveEffect(VEngineRenderItem*, VEngineEffect*) override { return true; }
    bool itemSetEffectEnable(VEngineRenderItem*, VEngineEffect*, bool) override { return true; }

    // Instances made, and covers handed to the engine.
    std::atomic<int> created{0};
    std::atomic<int> covers{0};

private:
    VPlayerEngineBinding m_binding;
    VEffectEngine* const m_previous;
};
