// Platform tests run with a QCoreApplication in a private home folder.
#include "privatehome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>

// childconfinement_test.cpp: the program started again as a user without privileges.
int confinementProbe(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--confinement-probe") == 0) {
        // The probe leaves the user it drops from no folder to remove.
        TestEnv::removePrivateHome();
        TestEnv::privateHome().clear();
        return confinementProbe(argc, argv);
    }
    TestEnv::setUpPrivateHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
