/*
 * Registers the effect editors; a panel built before this finds no creator.
 */
#include "panels/effects/effectpanelsinstall.h"

void installEffectPanels()
{
    registerHuePanels();
    registerBorderClipPanels();
    registerCoverEffectPanel();
    registerMosaicBlinkPanels();
    registerRgbBlurPanels();
    registerShadowSwirlPanels();
}
