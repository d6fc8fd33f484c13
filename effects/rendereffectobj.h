#pragma once
// One catalogue effect applied to one render rect: owns the engine's effect
// instance and keeps the parameters last sent to it. The render rect holds it
// behind a shared pointer.

#include "effects/effectcatalogue.h"

#include <QObject>
#include <QReadWriteLock>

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
    // without an engine instance nothing changes. A cover picture is sent only
    // as the address of a live mask of this process, else as 0.
    void setParams(const EffectParams& params);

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
