#pragma once
// Parameter editors of the colour adjustment (Hsla), magnifier (Magnify),
// colour key (Matte), mirror (Mirror) and automatic shake (Wave) effects.
// Sliders and spin boxes of a row each write the row's parameter on their own;
// a load sets every control with its signals blocked.

#include "panels/effects/effectpanelbody.h"
#include "panels/effects/panelrows.h"

class QDoubleSpinBox;
class QSpinBox;
class VSlider;
namespace VUILIB {
class VToolButton;
}

class VHSLAEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VHSLAEffectPanelBody(QWidget* parent = nullptr);
    ~VHSLAEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    VSlider* m_sliderTM = nullptr;
    VSlider* m_sliderL = nullptr;
    VSlider* m_sliderDB = nullptr;
    VSlider* m_sliderBH = nullptr;
    QSpinBox* m_spinTM = nullptr;
    QSpinBox* m_spinL = nullptr;
    QSpinBox* m_spinDB = nullptr;
    QSpinBox* m_spinBH = nullptr;
};

class VMagnifyEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VMagnifyEffectPanelBody(QWidget* parent = nullptr);
    ~VMagnifyEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    VSlider* m_sliderCX = nullptr;
    VSlider* m_sliderCY = nullptr;
    VSlider* m_sliderSize = nullptr;
    VSlider* m_sliderMag = nullptr;
    VSlider* m_sliderFeather = nullptr;
    QSpinBox* m_spinCX = nullptr;
    QSpinBox* m_spinCY = nullptr;
    QSpinBox* m_spinSize = nullptr;
    QDoubleSpinBox* m_spinMag = nullptr;
    QSpinBox* m_spinFeather = nullptr;
};

class VMatteEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VMatteEffectPanelBody(QWidget* parent = nullptr);
    ~VMatteEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

    // Puts the colour of the three colour sliders into the swatch and the name field.
    void updateColorSwatch();

public slots:
    void onPickScreenColor();
    void onReciveColor(const QString& text);

private:
    void onColourControl(const QString& name, int value);

    EffectPanelRows::ColourRow m_colour;
    VSlider* m_sliderRange = nullptr;
    QDoubleSpinBox* m_spinRange = nullptr;
    VSlider* m_sliderRed = nullptr;
    VSlider* m_sliderGreen = nullptr;
    VSlider* m_sliderBlue = nullptr;
    QSpinBox* m_spinRed = nullptr;
    QSpinBox* m_spinGreen = nullptr;
    QSpinBox* m_spinBlue = nullptr;
};

class VMirrorEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VMirrorEffectPanelBody(QWidget* parent = nullptr);
    ~VMirrorEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    VUILIB::VToolButton* m_checkH = nullptr;
    VUILIB::VToolButton* m_checkV = nullptr;
};

class VWaveEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VWaveEffectPanelBody(QWidget* parent = nullptr);
    ~VWaveEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    VSlider* m_sliderPeriod = nullptr;
    VSlider* m_sliderX = nullptr;
    VSlider* m_sliderY = nullptr;
    QSpinBox* m_spinPeriod = nullptr;
    QSpinBox* m_spinX = nullptr;
    QSpinBox* m_spinY = nullptr;
};

