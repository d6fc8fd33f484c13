/*
 * Runs the model's installers in a fixed order, hooks before the project manager.
 */
#include "model/modelinstall.h"

#include "model/preplanprograms.h"

void registerModelHooks()
{
    installBlackOutputCommand();
    installPrePlanProgramServices();
}

void installModel()
{
    registerModelHooks();
    installScreenShotUsers();
    installProjectManager();
}
