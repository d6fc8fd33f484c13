// One QCoreApplication for the whole run, in a private home folder so that no
// test reads or writes the real user's data folder.
#include "privatehome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TestEnv::setUpPrivateHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
