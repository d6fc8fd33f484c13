#pragma once
// The editors of border, clip and fisheye.

#include "panels/effects/panelrows.h"

#include <QPointer>

class QDoubleSpinBox;
class QRadioButton;

class VBorderEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VBorderEffectPanelBody(QWidget* parent = nullptr);
    ~VBorderEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

public slots:
    void onPickScreenColor();
    void onReciveColor(const QString& name);

private:
    void updateColorSwatch();
    void blockColourSignals(bool block);

    VSlider* m_sliderWidth = nullptr;
    QSpinBox* m_spinWidth = nullptr;
    VSlider* m_sliders[4] = {};  // red, green, blue, opacity
    QSpinBox* m_spins[4] = {};
    EffectPanelRows::ColourRow m_colour;
};

class VClipEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VClipEffectPanelBody(QWidget* parent = nullptr);
    ~VClipEffectPanelBody() override;
    // Loads only while hosted by a frame that has a file item.
    void setParams(const EffectParams& params) override;

    void updateRanges(int mode);
    void updateValues(const EffectParams& params);

public slots:
    void onClipModeChange();

private:
    enum Margin { Up, Down, Left, Right };
    void marginChanged(int margin, double value, bool fromSlider);
    void blockMarginSignals(bool block);
    // The media's pixel height for up and down, its width for left and right.
    int mediaSize(int margin) const;

    QPointer<VProgramFileItemBase> m_fileItem;
    int m_unitMode = 1;
    VUILIB::VToolButton* m_stretch = nullptr;
    QRadioButton* m_radioRate = nullptr;
    QRadioButton* m_radioPixel = nullptr;
    VSlider* m_sliders[4] = {};
    QDoubleSpinBox* m_spins[4] = {};
};

class VFisheyeEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VFisheyeEffectPanelBody(QWidget* parent = nullptr);
    ~VFisheyeEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

private:
    VSlider* m_sliders[4] = {};  // centre x, centre y, radius, amount
    QSpinBox* m_spins[3] = {};   // centre x, centre y, radius
    QDoubleSpinBox* m_amountBox = nullptr;
};
