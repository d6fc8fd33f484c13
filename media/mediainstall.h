#pragma once
// The media floor's start-up. Called once by the program's start-up, in
// floor order.

// Registers every media kind's description record and item creator with the
// media-kind registry (core/globalinitializer.h).
void registerMediaKinds();

// The media kinds, then the library's tool tiles, the play lists' and split
// sources' services, and the first reading of the capture devices.
void installMedia();

// Each registers one kind (or a family of kinds) from its own source file.
void registerFileKinds();
void registerImageKind();
void registerNetworkStreamKind();
void registerCaptureCardKind();
void registerNdiKind();
void registerScreenShotKind();
void registerSubtitleInfo();
void registerSubtitleItemCreator();
void registerWeatherInfo();
void registerWeatherItemCreator();
void registerNumClockKind();
void registerSimClockKind();
void registerCountDownKinds();
void registerPreplanInfo();
void registerOfficeKinds();
void registerTableKind();
void registerLotteryKind();
void registerBrowserKind();
void registerNoMediaKind();
namespace PlayListLibrary {
void registerPlayListKind();
}
