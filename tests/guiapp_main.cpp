// Test main for executables whose code needs a QGuiApplication: pictures and
// fonts are painted, and queued bus posts need an event loop.
#include "guisanitizeroptions.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
