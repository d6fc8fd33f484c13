#pragma once
// The media floor's start-up. Called once by the program's start-up, in
// floor order.

// Registers every media kind's descriptor (media/mediakind.h): its
// description record and item creator with the media-kind registry
// (core/globalinitializer.h), and its tool tile. The tiles appear in the
// library in the order their kinds register.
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
void registerSubtitleKind();
void registerWeatherKind();
void registerNumClockKind();
void registerSimClockKind();
void registerCountDownKinds();
void registerPreplanKind();
void registerOfficeKinds();
void registerTableKind();
void registerLotteryKind();
void registerBrowserKind();
void registerNoMediaKind();
namespace PlayListLibrary {
void registerPlayListKind();
}
