// Test main without an application object: the crash cases fork this
// process, which should hold no toolkit threads then.
#include "core/registrations/startuptables.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductNameAndEdition));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "fast";
    return RUN_ALL_TESTS();
}
