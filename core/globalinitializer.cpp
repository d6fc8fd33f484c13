#include "core/globalinitializer.h"

#include "core/instance.h"

VGlobalInitializer::VGlobalInitializer() = default;

VGlobalInitializer* VGlobalInitializer::instance()
{
    return onceOnlyInstance<VGlobalInitializer>([] { return new VGlobalInitializer; });
}

void VGlobalInitializer::runInitList()
{
    for (int i = 0; i < initList.size(); ++i) {
        const InitFunction function = initList.at(i);
        if (function)
            function();
    }
}
