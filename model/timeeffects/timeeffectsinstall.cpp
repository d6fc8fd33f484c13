/*
 * Registers the effect kinds first, then installs the services that create them.
 */
#include "model/timeeffects/timeeffectsinstall.h"

#include "model/timeeffects/effectkinds.h"
#include "model/timeeffects/timeeffect.h"

void installTimeEffects()
{
    registerTimeEffectKinds();
    installTimeEffectServices();
}
