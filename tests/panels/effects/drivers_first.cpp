// One parameter of each editor of the first group, changed through its
// widgets as a user would: a press on a slider's groove, or a value typed
// into a spin box.
#include "tests/panels/effects/firstpanelhelpers.h"
#include "tests/panels/effects/paneldrivers.h"

#include <QSlider>
#include <QSpinBox>

using namespace firstpanels;

namespace {

// Presses the slider at three quarters of its groove (no catalogue default lies there).
std::function<void(VEffectPanelBody*)> pressSlider(const char* name)
{
    return [name](VEffectPanelBody* body) {
        if (auto* slider = control<QSlider>(body, name))
            clickSlider(slider, 0.75);
    };
}

std::function<void(VEffectPanelBody*)> typeValue(const char* name, const char* text)
{
    return [name, text](VEffectPanelBody* body) {
        if (auto* spin = control<QAbstractSpinBox>(body, name))
            typeInto(spin, QString::fromLatin1(text));
    };
}

}  // namespace

QList<EffectPanelDriver> firstPanelDrivers()
{
    return {
        {14, "r", pressSlider("slider_r")},
        {13, "angleIn", typeValue("spin_AngleIn", "90")},
        {16, "centerx", pressSlider("slider_centerx")},
        {17, "sampleSpeed", typeValue("spin_sampleSpeed", "40")},
        {18, "sampleSpeed", pressSlider("slider_sampleSpeed")},
        {24, "feather", pressSlider("slider_Feather")},
        {10, "border", pressSlider("slider_width")},
        {11, "radius", typeValue("spin_Banjng", "35")},
        {26, "up", pressSlider("slider_Top")},
        {9, "ph", typeValue("spin_ph", "25")},
        {23, "offx", pressSlider("slider_XOffset")},
        {21, "intensity", pressSlider("slider_intensity")},
        {19, "period", pressSlider("slider_period")},
    };
}
