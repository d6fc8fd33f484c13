// The model tests write settings and data: they must land in this
// executable's private home, never in the real user's folders.
#include "core/appfolders.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(PrivateHome, SettingsAndDataStayInsideTheTestsOwnHome)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.startsWith("/tmp/ost-test-home-")) << home.toStdString();
    for (auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                          QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(path.startsWith(home + "/")) << path.toStdString();
    }
    EXPECT_TRUE(appDataPath().startsWith(home + "/")) << appDataPath().toStdString();
}

}  // namespace
