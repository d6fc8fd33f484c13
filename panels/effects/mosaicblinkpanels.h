/*
 * Declares four bodies on the shared slider-row base, which handles edits and loads of plain rows.
 * Mosaic and offset consist of such rows alone; the other two add their own controls and extend
 * setParams, and the last also hooks rowChanged to refresh its colour display.
 */
#pragma once
// The editors of mosaic, offset, scale-shake and screen-blink.

#include "panels/effects/panelrows.h"

class QDoubleSpinBox;

class VMosaicEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VMosaicEffectPanelBody(QWidget* parent = nullptr);
    ~VMosaicEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class VOffsetEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VOffsetEffectPanelBody(QWidget* parent = nullptr);
    ~VOffsetEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class VScaleshakeEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VScaleshakeEffectPanelBody(QWidget* parent = nullptr);
    ~VScaleshakeEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    // Both edit the one intensity parameter, the slider in hundredths and the box from 0 to 1;
    // neither is in m_rows.
    VSlider* m_intensitySlider = nullptr;
    QDoubleSpinBox* m_intensityBox = nullptr;
};

class VScreenblinkEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VScreenblinkEffectPanelBody(QWidget* parent = nullptr);
    ~VScreenblinkEffectPanelBody() override;
    // Loads only while hosted by a frame that has a file item.
    void setParams(const EffectParams& params) override;

public slots:
    void onPickScreenColor();
    void onReciveColor(const QString& name);

protected:
    void rowChanged(int row) override;

private:
    void updateColorSwatch();
    EffectPanelRows::ColourRow m_colour;
};
