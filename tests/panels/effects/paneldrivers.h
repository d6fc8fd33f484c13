#pragma once
// How a test changes one parameter of an effect through its editor's widgets,
// one entry per effect that has an editor. Each group of editors lists its own.

#include "panels/effects/effectpanelbody.h"

#include <QList>
#include <functional>

struct EffectPanelDriver
{
    int effectId = 0;
    // The parameter the driver changes (its value in the body's list differs afterwards).
    QString param;
    // Changes that parameter through the body's widgets, as a user would.
    std::function<void(VEffectPanelBody* body)> change;
};

// The cover editor's entry (id 2).
QList<EffectPanelDriver> coverPanelDrivers();
// RGB, kaleidoscope, blur, feather, border, clip, fisheye, mosaic, offset,
// scale-shake and screen-blink.
QList<EffectPanelDriver> firstPanelDrivers();
// HSLA, magnify, matte, mirror, wave, advanced RGB, shadow and swirl.
QList<EffectPanelDriver> secondPanelDrivers();
