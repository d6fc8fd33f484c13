// The main program's entry.
#include "shell/startup.h"

int main(int argc, char** argv)
{
    return runOstrevane(argc, argv);
}
