#pragma once
// One catalogue effect applied to one render rect: owns the engine's effect
// instance and keeps the parameters last sent to it. The render rect holds it
// behind a shared pointer.

#include "effects/effectcatalogue.h"

#include <QObject>
#include <QReadWriteLock>

class VCoverMask;
struct VEngineEffect;

class VRenderEffectObj : public QObject
{
    Q_OBJECT
public:
    // Asks the engine for an instance of the effect with that catalogue id
    // (an unknown id gives an empty key); sends no parameters.
    explicit VRenderEffectObj(int id);
    ~VRenderEffectObj() override;

    int id() const { return m_id; }
    QString key() const { return m_key; }
    VEngineEffect* instance() const { return m_instance; }
    EffectParams params() const;
    // Sends every parameter (name, kind, value as text) and keeps the list;
    // without an engine instance nothing changes. A picture parameter
    // ("coverImage", or any of a picture or texture kind) is kept in the list
    // but never sent: its value is text, and no text is read as an address.
    void setParams(const EffectParams& params);
    // Hands the engine the cover picture of the mask (the Cover effect of a
    // file item gets its item's own mask); a mask without a picture keeps the
    // one the engine has.
    void setCover(const VCoverMask& mask);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isLineEdit() const { return m_lineEdit; }
    void setLineEdit(bool on) { m_lineEdit = on; }

private:
    QString m_key;
    int m_id = 0;
    VEngineEffect* m_instance = nullptr;
    EffectParams m_params;
    bool m_enabled = true;
    bool m_lineEdit = false;
    mutable QReadWriteLock m_lock;
};
