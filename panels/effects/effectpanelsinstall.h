#pragma once
// The effect parameter panels' start-up: every panel body registered under
// its effect id. Called once by the program's start-up, beside the panels'.
void installEffectPanels();

// Each registers the panel bodies of its own source file.
void registerBorderClipPanels();
void registerCoverEffectPanel();
void registerHuePanels();
void registerMosaicBlinkPanels();
void registerRgbBlurPanels();
void registerShadowSwirlPanels();
