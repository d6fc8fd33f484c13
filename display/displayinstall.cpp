#include "display/displayinstall.h"

#include "display/desktopdetector.h"
#include "display/monitormanager.h"
#include "display/processor/r6programitem.h"

void installDisplays()
{
    installDisplayProjectServices();
    installScreenWatchServices();
    installProcessorCardServices();
    installProcessorProgramServices();
}
