// Placeholder: replaced by the panel frame's own code.
#include "effects/panels/effectpanelbase.h"
#include "effects/panels/effectpanelbody.h"

VEffectPanelBase::VEffectPanelBase(int effectId, QWidget* parent) : QWidget(parent), m_effectId(effectId)
{
    // An id without a registered creator leaves m_body null, which is why setParams tests it
    // before forwarding.
    if (auto creator = effectPanelBodyFactory().value(effectId)) {
        m_body = creator();
        // The panel becomes the body's Qt parent, so the body is deleted with it and the
        // destructor has nothing to do.
        m_body->setParent(this);
    }
}
VEffectPanelBase::~VEffectPanelBase() = default;
void VEffectPanelBase::setFileItem(VProgramFileItemBase* item) { m_fileItem = item; }
void VEffectPanelBase::setParams(const EffectParams& params) { if (m_body) m_body->setParams(params); }
void VEffectPanelBase::setEffectName(const QString&) {}
void VEffectPanelBase::setEffectEnabled(bool) {}
void VEffectPanelBase::setTimeEdit(bool) {}
void VEffectPanelBase::setHasParams(bool) {}
void VEffectPanelBase::fold() {}
