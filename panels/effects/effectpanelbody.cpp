/*
 * Holds one effect's parameter list for its editor and maps catalogue ids to the functions that
 * create editors. A control change writes one named value and reports it, while a load replaces
 * the list silently.
 */
#include "panels/effects/effectpanelbody.h"

VEffectPanelBody::VEffectPanelBody(QWidget* parent) : QWidget(parent) {}

VEffectPanelBody::~VEffectPanelBody() = default;

void VEffectPanelBody::setParams(const EffectParams& params)
{
    m_params = params;
}

EffectParams VEffectPanelBody::params() const
{
    return m_params;
}

void VEffectPanelBody::onParamValueChanged(const QString& name, const QVariant& value)
{
    // Written before the signal, because the frame's slot reads the list back through params().
    setEffectParamValue(m_params, name, value);
    emit paramChanged();
}

QMap<int, EffectPanelBodyCreator>& effectPanelBodyFactory()
{
    // Built on first use: registrations run from other files' initialisers.
    static QMap<int, EffectPanelBodyCreator> factory;
    return factory;
}

bool registerEffectPanelBody(int id, EffectPanelBodyCreator creator)
{
    effectPanelBodyFactory().insert(id, std::move(creator));
    return true;
}
