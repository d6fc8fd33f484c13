/*
 * Runs the catalogue's initialisation first, then installs the effect-list codec.
 */
#include "effects/effectsinstall.h"

#include "effects/effectcatalogue.h"
#include "effects/effectlist.h"

void installEffects()
{
    initEffectCatalogue();
    installEffectListCodec();
}
