#include "devicelib/r6funcachieve.h"

#include <QtGlobal>

#include <exception>

extern "C" CORVEXA_API R6Func* CreateR6Func()
{
    // Nothing may escape into the host: no memory or no thread means no object.
    try {
        return new corvexa::R6FuncAchieve();
    } catch (const std::exception& e) {
        qWarning("corvexa: the command object cannot be built: %s", e.what());
        return nullptr;
    }
}
