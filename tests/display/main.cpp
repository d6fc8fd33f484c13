// Test main of the display tests: one QApplication (the display managers are
// widgets) in a private home folder; queued bus posts need its event loop.
#include "privatehome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(OST_ADDRESS_SANITIZER)
// The offscreen platform plugin keeps its screen objects past the end of the
// application, and Mesa's EGL, initialising the software rasterizer's driver
// once a process, keeps a block only that driver refers to: the display's
// last termination unloads the driver and the block looks lost. Full stacks
// let the suppressions below find them.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libEGL_mesa.so\n";
}
#endif

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
