// The screen capture cases run on a nested X server of their own (Xephyr on
// the display the test is given), so that the screen they grab can be resized
// with xrandr without touching anyone else's display. Without a display or
// without Xephyr the cases skip.
#include "nestedx.h"
#include "nestedxephyr.h"
#include "privatehome.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace NestedX {
bool running = false;
}

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QApplication> app;
    if (!NestedXephyr::listingTests(argc, argv)) {
        server = NestedXephyr::start({"-screen", "1600x1200", "-resizeable"});
        NestedX::running = server != nullptr;
        if (NestedX::running)
            qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    NestedXephyr::stop(server);
    return result;
}
