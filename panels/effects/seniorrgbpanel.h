#pragma once
// Parameter editor of the advanced RGB adjustment: fifteen signed amounts, one
// per channel at the picture's centre and at each of its four corners, each in
// a spin box of its own (-100..100 standing for -1.00..1.00).

#include "panels/effects/effectpanelbody.h"

#include <memory>

class QSpinBox;

class VSeniorRGBEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VSeniorRGBEffectPanelBody(QWidget* parent = nullptr);
    ~VSeniorRGBEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

    // The box of a parameter ("p0_r" .. "p4_b"); none for another name.
    QSpinBox* box(const QString& param) const;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
