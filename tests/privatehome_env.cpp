// Linked into every test executable: each runs in a private home folder (set
// before main), so that no test reads or writes the real user's settings,
// data or autostart entries.
#include "privatehome.h"

#ifdef OST_ADDRESS_SANITIZER
#include <fstream>
#include <iterator>
#include <string>
#endif

namespace {
[[maybe_unused]] const std::string& home = TestEnv::setUpPrivateHome();
}

#ifdef OST_ADDRESS_SANITIZER
// The build asks every test program for its cases (--gtest_list_tests) to
// register them with CTest. A listing runs no case, so the leak check at its
// exit finds nothing of ours, yet with full stacks it can take a minute on a
// busy machine and outlast the listing's time limit: it is left out there.
extern "C" int __lsan_is_turned_off()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return line.find(std::string("--gtest_list_tests") + '\0') != std::string::npos ? 1 : 0;
}
#endif
