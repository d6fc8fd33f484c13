#include "core/any.h"
// Any is header-only; this unit keeps the core library non-empty and checks the header builds alone.
