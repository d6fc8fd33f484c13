// Linked into every test executable: each runs in a private home folder (set
// before main), so that no test reads or writes the real user's settings,
// data or autostart entries.
#include "privatehome.h"

namespace {
[[maybe_unused]] const std::string& home = TestEnv::setUpPrivateHome();
}
