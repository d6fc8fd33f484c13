// The HSLA, magnify, matte, mirror, wave, advanced RGB, shadow and swirl
// editors, each changed through one of its widgets by mouse or keyboard.
#include "tests/panels/effects/paneldrivers.h"

#include "ui/uilib/slider.h"

#include <QAbstractButton>
#include <QSpinBox>
#include <QTest>

namespace {

// A press on the groove at that fraction of the slider's width.
void clickSlider(VEffectPanelBody* body, const char* name, double fraction)
{
    // The lookup goes by object name, so a slider missing from the body leaves the effect
    // unchanged.
    auto* slider = body->findChild<VSlider*>(QString::fromLatin1(name));
    if (!slider)
        return;
    // The product is cut to whole pixels: 0.9 of a 155 pixel wide slider gives x = 139, at half
    // its height.
    const QPoint at(int(fraction * slider->width()), slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
}

// Takes check boxes as well as push buttons. A checkable button is toggled, so the value written
// depends on the state it had before.
void clickButton(VEffectPanelBody* body, const char* name)
{
    if (auto* button = body->findChild<QAbstractButton*>(QString::fromLatin1(name)))
        QTest::mouseClick(button, Qt::LeftButton);
}

// Page Up moves a QSpinBox by ten single steps and stops at the maximum, so five presses add 50 at
// a single step of 1.
void pageUp(VEffectPanelBody* body, const char* name, int times)
{
    auto* spin = body->findChild<QSpinBox*>(QString::fromLatin1(name));
    if (!spin)
        return;
    for (int i = 0; i < times; ++i)
        QTest::keyClick(spin, Qt::Key_PageUp);
}

}  // namespace

// The ids and parameter names stand beside closures that look up their widget only when run, so
// building the list needs no editor.
QList<EffectPanelDriver> secondPanelDrivers()
{
    return {
        {1, QStringLiteral("range"), [](VEffectPanelBody* b) { clickSlider(b, "slider_rongcha", 0.9); }},
        {3, QStringLiteral("bx"), [](VEffectPanelBody* b) { clickButton(b, "checkBox_H"); }},
        {12, QStringLiteral("angle"), [](VEffectPanelBody* b) { clickSlider(b, "slider_angle", 0.9); }},
        {15, QStringLiteral("mag"), [](VEffectPanelBody* b) { clickSlider(b, "slider_mag", 0.9); }},
        {20, QStringLiteral("x"), [](VEffectPanelBody* b) { clickSlider(b, "slider_x", 0.9); }},
        {25, QStringLiteral("bright"), [](VEffectPanelBody* b) { clickSlider(b, "slider_L", 0.9); }},
        {27, QStringLiteral("distance"), [](VEffectPanelBody* b) { clickSlider(b, "slider_distance", 0.75); }},
        {28, QStringLiteral("p0_r"), [](VEffectPanelBody* b) { pageUp(b, "spin_CeterR", 5); }},
    };
}
