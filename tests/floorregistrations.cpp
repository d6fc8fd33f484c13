// Compiled into every test program with OST_TEST_LINKS_<library> for each
// program library it links (cmake/Ostrevane.cmake).
#include "floorregistrations.h"

#ifdef OST_TEST_LINKS_ost_effects
#include "effects/effectsinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_media
#include "media/mediainstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_model
#include "model/modelinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_timeeffects
#include "model/timeeffects/effectkinds.h"
#include "model/timeeffects/timeeffectsinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_ui
#include "ui/uiinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_display
#include "display/displayinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_commands
#include "commands/commandsinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_network
#include "network/networkinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_panels
#include "panels/panelsinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_effectpanels
#include "panels/effects/effectpanelsinstall.h"
#endif
#ifdef OST_TEST_LINKS_ost_officeconverters
#include "officerunner/converters/officeconverters.h"
#endif
#ifdef OST_TEST_LINKS_ost_officecapture
#include "officerunner/capture/slideshowconverters.h"
#endif

// Each call stands under its own macro, so the body shrinks to what the program links: with only
// ost_media and ost_model it is registerMediaKinds() then registerModelHooks(), and with no macro
// set it is empty. The command fuzzer calls this before it creates its QApplication, so a call
// added here cannot count on an application object.
void installTestRegistrations()
{
    // The office runner's converters, as its start-up registers them.
#ifdef OST_TEST_LINKS_ost_officeconverters
    registerDocumentConverters();
#endif
#ifdef OST_TEST_LINKS_ost_officecapture
    registerSlideShowConverters();
#endif
#ifdef OST_TEST_LINKS_ost_media
    registerMediaKinds();
#endif
#ifdef OST_TEST_LINKS_ost_model
    registerModelHooks();
#endif
#ifdef OST_TEST_LINKS_ost_timeeffects
    registerTimeEffectKinds();
#endif
#ifdef OST_TEST_LINKS_ost_ui
    // The floor's whole install, so a GoogleTest program that also calls installLinkedFloors()
    // runs it twice.
    installUi();
#endif
#ifdef OST_TEST_LINKS_ost_commands
    // The command fuzzer reads its type ids from the command manager's factories after this; one
    // registered later would be missing from its list.
    registerCommandFactories();
    registerCommandHooks();
#endif
#ifdef OST_TEST_LINKS_ost_panels
    registerKindPages();
#endif
#ifdef OST_TEST_LINKS_ost_effectpanels
    installEffectPanels();
#endif
}

// Of the two functions, only this one covers effects, display and network, and only
// installTestRegistrations() covers the office converters: neither replaces the other.
void installLinkedFloors()
{
#ifdef OST_TEST_LINKS_ost_effects
    installEffects();
#endif
#ifdef OST_TEST_LINKS_ost_media
    installMedia();
#endif
#ifdef OST_TEST_LINKS_ost_model
    installModel();
#endif
#ifdef OST_TEST_LINKS_ost_timeeffects
    installTimeEffects();
#endif
#ifdef OST_TEST_LINKS_ost_ui
    installUi();
#endif
#ifdef OST_TEST_LINKS_ost_display
    installDisplays();
#endif
#ifdef OST_TEST_LINKS_ost_commands
    installCommands();
#endif
#ifdef OST_TEST_LINKS_ost_network
    installNetwork();
#endif
#ifdef OST_TEST_LINKS_ost_panels
    installPanels();
#endif
#ifdef OST_TEST_LINKS_ost_effectpanels
    // Like installUi(), a repeat where installTestRegistrations() has already run.
    installEffectPanels();
#endif
}
