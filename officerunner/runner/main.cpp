/*
 * Registers the converters first, since runnerMain creates them by kind.
 */
#include "officerunner/runner/converterinstall.h"
#include "officerunner/runner/dovrelan.h"

int main(int argc, char** argv)
{
    installOfficeConverters();
    return runnerMain(argc, argv);
}
