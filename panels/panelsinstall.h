#pragma once
// The panels' start-up: the media library's pages and hooks (capture, clock,
// text, subtitle, picture and stream, web page, media information), the
// lottery, office and table pages. Called once by the program's start-up, in
// floor order.
void installPanels();

// Each from its own source file.
void installCaptureAddServices();
void installClockPages();
void installLotteryPage();
void installMediaInfoPages();
void installPictureAndStreamHooks();
void installSubtitleHooks();
void installTextMediaPages();
void installWebPageHooks();
