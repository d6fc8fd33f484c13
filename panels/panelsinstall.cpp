#include "panels/panelsinstall.h"

#include "panels/office/officesettingspages.h"
#include "panels/table/tablepage.h"

void installPanels()
{
    installCaptureAddServices();
    installClockPages();
    installMediaInfoPages();
    installPictureAndStreamHooks();
    installSubtitleHooks();
    installTextMediaPages();
    installWebPageHooks();
    installLotteryPage();
    installOfficeSettingsServices();
    installTableServices();
}
