#include "officerunner/runner/converterinstall.h"

#include "officerunner/capture/slideshowconverters.h"
#include "officerunner/converters/officeconverters.h"

void installOfficeConverters()
{
    registerDocumentConverters();
    // The live slide shows build on the document converters.
    registerSlideShowConverters();
}
