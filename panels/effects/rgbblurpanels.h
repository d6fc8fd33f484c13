/*
 * Declares six editor bodies whose shared base holds the rows and does the loading, so none of
 * them has fields of its own. Five derive from that base directly and the zoom blur derives from
 * the radial blur. Each can be built without a parent, which is how the registered factories
 * create them.
 */
#pragma once
// The editors of RGB adjustment, kaleidoscope, blur, radial blur, zoom blur
// and feather: one slider-and-spin-box row per parameter.

#include "panels/effects/panelrows.h"

class VAdjustRGBEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VAdjustRGBEffectPanelBody(QWidget* parent = nullptr);
    ~VAdjustRGBEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class KaleidoscopeEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit KaleidoscopeEffectPanelBody(QWidget* parent = nullptr);
    ~KaleidoscopeEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class VBlurEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VBlurEffectPanelBody(QWidget* parent = nullptr);
    ~VBlurEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class VBlurRadialEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VBlurRadialEffectPanelBody(QWidget* parent = nullptr);
    ~VBlurRadialEffectPanelBody() override;
    void setParams(const EffectParams& params) override;

protected:
    // For derived bodies only: passes their class name on to the base while the rows stay those of
    // the radial blur. The public constructor delegates here as well, so the rows are written
    // once.
    VBlurRadialEffectPanelBody(const char* className, QWidget* parent);
};

// The same rows as the radial blur.
class VBlurZoomEffectPanelBody : public VBlurRadialEffectPanelBody
{
    Q_OBJECT
public:
    explicit VBlurZoomEffectPanelBody(QWidget* parent = nullptr);
    ~VBlurZoomEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};

class VFeatherEffectPanelBody : public VSliderRowsPanelBody
{
    Q_OBJECT
public:
    explicit VFeatherEffectPanelBody(QWidget* parent = nullptr);
    ~VFeatherEffectPanelBody() override;
    void setParams(const EffectParams& params) override;
};
