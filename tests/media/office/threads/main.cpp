// One GUI application for the whole run (a presentation asks for the screen's
// size), in a private home folder, with the main-thread invoker on.
#include "privatehome.h"

#include "core/invoker.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    QGuiApplication app(argc, argv);
    InvokerHelper::instance()->enable();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
