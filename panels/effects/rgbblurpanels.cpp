/*
 * Builds the six editor bodies and registers a factory for each under its effect number. Each
 * constructor only describes its rows: widget names, label text, slider range, parameter key and a
 * pair of conversions, one from control to parameter and one back. VSliderRowsPanelBody works from
 * those rows, so the setParams overrides just pass the load up to it. The zoom blur goes through
 * the radial blur and gets its rows there.
 */
#include "panels/effects/effectpanelsinstall.h"
#include "panels/effects/rgbblurpanels.h"

namespace {

// A pair that must stay inverse: a slider at 50 stores 0.5, and a stored 0.5 loads as 50. A row
// that takes only one of them would show a different value from the one it wrote.
const auto hundredths = dividedBy(100.0f);
const auto percent = timesRounded(100.0f);

// Keeps the value an int inside the QVariant, unlike the divided rows, which store a fraction.
QVariant wholeNumber(int value)
{
    return QVariant(value);
}

// Gives the load conversion the plain float-to-int form a row takes; a stored 45.9 shows as 45.
int truncated(float value)
{
    return EffectPanelRows::truncate(value);
}

}  // namespace

// A factory runs only when a body is wanted and creates it without a parent, so its caller has to
// take ownership or give it one.
void registerRgbBlurPanels()
{
    registerEffectPanelBody(14, [] { return new VAdjustRGBEffectPanelBody; });
    registerEffectPanelBody(13, [] { return new KaleidoscopeEffectPanelBody; });
    registerEffectPanelBody(16, [] { return new VBlurZoomEffectPanelBody; });
    registerEffectPanelBody(17, [] { return new VBlurRadialEffectPanelBody; });
    registerEffectPanelBody(18, [] { return new VBlurEffectPanelBody; });
    registerEffectPanelBody(24, [] { return new VFeatherEffectPanelBody; });
}

VAdjustRGBEffectPanelBody::VAdjustRGBEffectPanelBody(QWidget* parent)
    : VSliderRowsPanelBody("VAdjustRGBEffectPanelBody", parent)
{
    // The signed range stores -1.00 to 1.00: a slider at -25 writes -0.25, and 0 is the middle.
    addRow({"frame", "label_2", "红：", "slider_r", "spin_r", -100, 100, "r", hundredths, percent});
    addRow({"frame_2", "label_3", "绿：", "slider_g", "spin_g", -100, 100, "g", hundredths, percent});
    addRow({"frame_3", "label_4", "蓝：", "slider_b", "spin_b", -100, 100, "b", hundredths, percent});
}
VAdjustRGBEffectPanelBody::~VAdjustRGBEffectPanelBody() = default;
void VAdjustRGBEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

KaleidoscopeEffectPanelBody::KaleidoscopeEffectPanelBody(QWidget* parent)
    : VSliderRowsPanelBody("KaleidoscopeEffectPanelBody", parent)
{
    // The centre is stored as a fraction, 0.00 to 1.00, so 50 stands for 0.5.
    addRow({"frame", "label_2", "中心点X：", "slider_CenterX", "spin_CenterX", 0, 100, "centerx", hundredths, percent});
    addRow({"frame_2", "label_3", "中心点Y：", "slider_CenterY", "spin_CenterY", 0, 100, "centery", hundredths, percent});
    // The angles are stored as whole numbers of degrees.
    addRow({"frame_3", "label_4", "段角度：", "slider_AngleIn", "spin_AngleIn", 0, 360, "angleIn", wholeNumber,
            truncated});
    addRow({"frame_4", "label_5", "偏移角度：", "slider_OffsetAngle", "spin_OffsetAngle", 0, 360, "offsetAngle",
            wholeNumber, truncated});
}
KaleidoscopeEffectPanelBody::~KaleidoscopeEffectPanelBody() = default;
void KaleidoscopeEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

VBlurEffectPanelBody::VBlurEffectPanelBody(QWidget* parent) : VSliderRowsPanelBody("VBlurEffectPanelBody", parent)
{
    // Tenths here, and truncated on load: 0.0 to 10.0.
    addRow({"frame", "label_2", "程度：", "slider_sampleSpeed", "spin_sampleSpeed", 0, 100, "sampleSpeed",
            dividedBy(10.0f), timesTruncated(10.0f)});
}
VBlurEffectPanelBody::~VBlurEffectPanelBody() = default;
void VBlurEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

VBlurRadialEffectPanelBody::VBlurRadialEffectPanelBody(QWidget* parent)
    : VBlurRadialEffectPanelBody("VBlurRadialEffectPanelBody", parent)
{
}
// Takes the class name so that a derived body can be set up under its own name and still get these
// three rows.
VBlurRadialEffectPanelBody::VBlurRadialEffectPanelBody(const char* className, QWidget* parent)
    : VSliderRowsPanelBody(className, parent)
{
    addRow({"frame", "label_2", "中心点X：", "slider_centerx", "spin_centerx", 0, 100, "centerx", hundredths, percent});
    addRow({"frame_2", "label_3", "中心点Y：", "slider_centery", "spin_centery", 0, 100, "centery", hundredths, percent});
    addRow({"frame_3", "label_4", "程度：", "slider_sampleSpeed", "spin_sampleSpeed", 0, 100, "sampleSpeed", hundredths,
            percent});
}
VBlurRadialEffectPanelBody::~VBlurRadialEffectPanelBody() = default;
void VBlurRadialEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}

// Adds no rows of its own: a row changed in the radial blur's constructor changes here too.
VBlurZoomEffectPanelBody::VBlurZoomEffectPanelBody(QWidget* parent)
    : VBlurRadialEffectPanelBody("VBlurZoomEffectPanelBody", parent)
{
}
VBlurZoomEffectPanelBody::~VBlurZoomEffectPanelBody() = default;
// Goes through the direct base, not past it, so anything added to the radial blur's load also
// applies here.
void VBlurZoomEffectPanelBody::setParams(const EffectParams& params)
{
    VBlurRadialEffectPanelBody::setParams(params);
}

VFeatherEffectPanelBody::VFeatherEffectPanelBody(QWidget* parent)
    : VSliderRowsPanelBody("VFeatherEffectPanelBody", parent)
{
    // The key is "feather" although the label reads as a radius; 0 to 100 stores 0.00 to 1.00.
    addRow({"frame", "label_2", "半径：", "slider_Feather", "spin_Feather", 0, 100, "feather", hundredths, percent});
}
VFeatherEffectPanelBody::~VFeatherEffectPanelBody() = default;
void VFeatherEffectPanelBody::setParams(const EffectParams& params)
{
    VSliderRowsPanelBody::setParams(params);
}
