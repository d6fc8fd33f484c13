// One GUI application for the whole run (the item asks for the screen's size),
// in a private home folder, with the main-thread invoker on and the picture
// mode setting on.
#include "privatehome.h"

#include "core/configer.h"
#include "core/invoker.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    QGuiApplication app(argc, argv);
    InvokerHelper::instance()->enable();
    VConfiger::instance()->setValue(QStringLiteral("PPTImageMode"), true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
