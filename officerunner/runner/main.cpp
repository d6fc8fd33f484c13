#include "officerunner/runner/dovrelan.h"

int main(int argc, char** argv)
{
    return runnerMain(argc, argv);
}
