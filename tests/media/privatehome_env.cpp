// Every media test runs in a private home folder (set before main), so that no
// test reads or writes the real user's settings or data.
#include "privatehome.h"

namespace {
[[maybe_unused]] const std::string& home = TestEnv::setUpPrivateHome();
}
