/*
 * Makes the one media-kind registry on first call and never destroys it.
 */
#include "core/globalinitializer.h"

#include "core/instance.h"

VGlobalInitializer::VGlobalInitializer() = default;

VGlobalInitializer* VGlobalInitializer::instance()
{
    return onceOnlyInstance<VGlobalInitializer>([] { return new VGlobalInitializer; });
}
