#pragma once
// What applied effects need of the playback engine: effect instances by key,
// their parameters, and their place on engine render items. The engine binding
// installs the real one; tests install a stand-in. Handles stay opaque here.

#include <QString>

class VCoverMask;
struct VEngineEffect;
struct VEngineRenderItem;

class VEffectEngine
{
public:
    virtual ~VEffectEngine() = default;

    // The installed engine, or null when there is none.
    static VEffectEngine* current();
    static void install(VEffectEngine* engine);

    // A new instance of the effect program named key, with one reference for the caller.
    virtual VEngineEffect* createEffect(const QString& key) = 0;
    // The value travels as text; the engine converts it by kind. Pictures
    // never travel this way.
    virtual void setEffectParam(VEngineEffect* effect, const QString& name, int kind, const QString& value) = 0;
    // The cover picture of a Cover effect: the engine copies the mask's
    // pixels during the call.
    virtual void setEffectCover(VEngineEffect* effect, const VCoverMask& mask) = 0;
    // Removes the instance from the engine and gives back the caller's reference.
    virtual void removeEffect(VEngineEffect* effect) = 0;

    virtual bool itemAddEffect(VEngineRenderItem* item, VEngineEffect* effect) = 0;
    virtual bool itemRemoveEffect(VEngineRenderItem* item, VEngineEffect* effect) = 0;
    virtual bool itemSetEffectEnable(VEngineRenderItem* item, VEngineEffect* effect, bool on) = 0;
};
