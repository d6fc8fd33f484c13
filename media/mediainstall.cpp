/*
 * Runs the media floor's start-up: registerMediaKinds fills the media-kind registry, then
 * installMedia adds the tool tiles, the two sets of services and the first reading of the capture
 * devices.
 */
#include "media/mediainstall.h"

#include "media/capturedevices.h"
#include "media/entrancemediaitem.h"
#include "media/playlistlibrary.h"
#include "media/splitinputs.h"

void registerMediaKinds()
{
    // Kinds with a tool tile get it in the order of these calls, since registerMediaKind appends
    // each new tile to its list.
    registerFileKinds();
    registerImageKind();
    registerNetworkStreamKind();
    registerCaptureCardKind();
    registerNdiKind();
    registerScreenShotKind();
    registerSubtitleInfo();
    registerSubtitleItemCreator();
    registerWeatherInfo();
    registerWeatherItemCreator();
    registerNumClockKind();
    registerSimClockKind();
    registerCountDownKinds();
    registerPreplanInfo();
    registerOfficeKinds();
    registerTableKind();
    registerLotteryKind();
    registerBrowserKind();
    registerNoMediaKind();
    PlayListLibrary::registerPlayListKind();
}

void installMedia()
{
    registerMediaKinds();
    registerToolTiles();
    PlayListLibrary::installServices();
    SplitInputs::installServices();
    // The list is read once at start-up; the library's add-capture action and
    // a capture item's settings read it again.
    refreshCaptureDeviceList();
}
