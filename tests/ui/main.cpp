// One QApplication for the whole run, in a private home folder so that no test
// reads or writes the real user's settings. The display tests (OST_GUI_TESTS)
// use the X server of xvfb-run when there is one.
#include "privatehome.h"
#ifdef OST_GUI_TESTS
#include "ui/framedialog.h"
#endif
#ifdef OST_WEBENGINE_TESTS
#include "core/webengineenv.h"
#endif

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
#ifdef OST_GUI_TESTS
    if (std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The display tests look at dialogs as a desktop with a compositing
    // manager shows them, shadow margin included (grab() draws the margin
    // itself); the case without one replaces the probe for its duration.
    VFrameDialog::compositingProbe() = [] { return true; };
#endif
#ifdef OST_WEBENGINE_TESTS
    prepareWebEngineProcess();
#endif
    // Listing the cases (at build time) needs no display.
    std::unique_ptr<QApplication> app;
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
