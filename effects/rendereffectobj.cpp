/*
 * Ties a catalogue effect to an engine instance: the constructor looks up the key and has the
 * current engine create the instance, the setters forward to it, and the destructor gives it back.
 * With an empty key or no engine, m_instance stays null and the setters do nothing.
 */
#include "effects/rendereffectobj.h"

#include "effects/covermask.h"
#include "effects/effectengine.h"

#include <QDebug>

VRenderEffectObj::VRenderEffectObj(int id) : m_id(id)
{
    QString displayName;
    getEffectNameAndKey(id, displayName, m_key);
    // An effect the catalogue does not know has no picture stage: an instance
    // of it would blank the picture once switched on.
    if (m_key.isEmpty())
        qWarning() << "VRenderEffectObj: effect" << id << "is not in the effect catalogue; it stays off";
    else if (VEffectEngine* engine = VEffectEngine::current())
        m_instance = engine->createEffect(m_key);
    else
        qWarning() << "VRenderEffectObj: no engine makes effect instances; effect" << id << "stays off";
}

VRenderEffectObj::~VRenderEffectObj()
{
    if (!m_instance)
        return;
    // The engine is looked up afresh, as it may be gone by now; then the pointer is simply
    // dropped.
    if (VEffectEngine* engine = VEffectEngine::current())
        engine->removeEffect(m_instance);
    m_instance = nullptr;
    m_params.clear();
}

EffectParams VRenderEffectObj::params() const
{
    QReadLocker locker(&m_lock);
    return m_params;
}

void VRenderEffectObj::setParams(const EffectParams& params)
{
    // The write lock also spans the engine calls, so setParams and setCover cannot interleave, and
    // params() sees either the old list or the new one.
    QWriteLocker locker(&m_lock);
    VEffectEngine* engine = VEffectEngine::current();
    if (!m_instance || !engine)
        return;
    for (const EffectParam& p : params) {
        if (p.name == QLatin1String("coverImage") || p.kind == EffectParamCover || p.kind == EffectParamTexture)
            continue;
        engine->setEffectParam(m_instance, p.name, p.kind, p.value.toString());
    }
    m_params = params;
}

void VRenderEffectObj::setCover(const VCoverMask& mask)
{
    QWriteLocker locker(&m_lock);
    VEffectEngine* engine = VEffectEngine::current();
    if (!m_instance || !engine || !mask.hasPicture())
        return;
    engine->setEffectCover(m_instance, mask);
}
