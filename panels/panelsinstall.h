#pragma once
// The panels' start-up: the kinds' pages, the media library's hooks (capture,
// subtitle, picture and stream, web page, media information), the office and
// table services. Called once by the program's start-up, in floor order.
void installPanels();

// Every kind's pages (settings, property page, player test) with the
// kinds' pages (panels/medialib/kindpages.h), each from its own source file.
void registerKindPages();
void registerBrowserPage();
void registerCapturePage();
void registerClockPages();
void registerLotteryPage();
void registerMediaInfoPages();
void registerOfficePages();
void registerPlayListPages();
void registerSubtitlePage();
void registerTablePage();
void registerWeatherPage();

// The library's other hooks, each from its own source file.
void installCaptureAddServices();
void installMediaInfoPages();
void installPictureAndStreamHooks();
void installSubtitleHooks();
void installSubtitlePages();
void installWebPageHooks();
