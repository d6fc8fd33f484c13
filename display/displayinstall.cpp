/*
 * Runs the three display installers in a fixed order, once each.
 */
#include "display/displayinstall.h"

#include "display/desktopdetector.h"
#include "display/monitormanager.h"

void installDisplays()
{
    installDisplayProjectServices();
    installScreenWatchServices();
    installProcessorCardServices();
}
