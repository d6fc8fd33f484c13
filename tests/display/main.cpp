// Test main of the display tests: one QApplication (the display managers are
// widgets) in a private home folder; queued bus posts need its event loop.
#include "guisanitizeroptions.h"
#include "privatehome.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
