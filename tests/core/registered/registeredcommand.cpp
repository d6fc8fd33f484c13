// Compiled into its own object file: nothing refers to it, so the only way the
// command reaches the factory table is its file-scope registration.
#include "commandtestkit.h"

VCMD_REGISTER_COMMAND(CommandTestKit::SetValue::Type, CommandTestKit::SetValue);
