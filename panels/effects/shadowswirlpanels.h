#pragma once
// Parameter editors of the shadow effect (colour, opacity, size, softness,
// direction and offset of the shadow) and of the swirl effect (centre, radius
// and twist of the circle). Each row's slider and spin box write the row's
// parameter on their own; a load sets every control with its signals blocked.

#include "panels/effects/effectpanelbody.h"

#include <memory>

class VShadowEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VShadowEffectPanelBody(QWidget* parent = nullptr);
    ~VShadowEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};

class VSwirlEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VSwirlEffectPanelBody(QWidget* parent = nullptr);
    ~VSwirlEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
