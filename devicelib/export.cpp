#include "devicelib/r6funcachieve.h"

#include <new>

extern "C" CORVEXA_API R6Func* CreateR6Func()
{
    return new (std::nothrow) corvexa::R6FuncAchieve();
}
