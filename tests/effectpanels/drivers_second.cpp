// Placeholder: the drivers of this group of editors are listed by their own tests.
#include "effectpanels/paneldrivers.h"

QList<EffectPanelDriver> secondPanelDrivers() { return {}; }
