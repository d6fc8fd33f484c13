/*
 * Runs the panels' start-up in two steps: the kinds' pages are registered first, then the
 * library's hooks and the office and table services go in, each through one call without
 * arguments.
 */
#include "panels/panelsinstall.h"

#include "panels/office/officesettingspages.h"
#include "panels/table/tablepage.h"

void registerKindPages()
{
    registerMediaInfoPages();
    registerCapturePage();
    registerOfficePages();
    registerBrowserPage();
    registerPlayListPages();
    registerSubtitlePage();
    registerClockPages();
    registerTablePage();
    registerWeatherPage();
    registerLotteryPage();
}

void installPanels()
{
    registerKindPages();
    installCaptureAddServices();
    installMediaInfoPages();
    installPictureAndStreamHooks();
    installSubtitleHooks();
    installSubtitlePages();
    installWebPageHooks();
    installOfficeSettingsServices();
    installTableServices();
}
