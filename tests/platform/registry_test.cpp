#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane M7";
const QString kDumpRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane";

class Registry : public ::testing::Test
{
protected:
    void SetUp() override { QDir(OstPlatform::registryFolder()).removeRecursively(); }
};

TEST_F(Registry, EachKeyIsItsOwnFileUnderTheConfigFolder)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(OstPlatform::registryFilePath(kRoot),
              config + "/ostrevane/registry/HKEY_CURRENT_USER/SOFTWARE/Ostrevane M7.ini");
    EXPECT_NE(OstPlatform::registryFilePath(kRoot), OstPlatform::registryFilePath(kDumpRoot));

    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "DumpLevel", 3));
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kDumpRoot, "DumpLevel", 2));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "DumpLevel").toInt(), 3);
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kDumpRoot, "DumpLevel").toInt(), 2);
    // A registry path is never taken as a file name of its own.
    EXPECT_FALSE(QFileInfo::exists(kRoot));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/" + kRoot));
}

TEST_F(Registry, KeyPathsThatLeaveTheFolderAreRefused)
{
    for (const QString& bad : {QString(), QString("\\\\"), QString("HKEY_CURRENT_USER\\..\\x"),
                               QString("HKEY_CURRENT_USER\\a/b"), QString("HKEY_CURRENT_USER\\.")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(OstPlatform::registryFilePath(bad).isEmpty());
        EXPECT_EQ(OstPlatform::openRegistryKey(bad), nullptr);
        EXPECT_FALSE(OstPlatform::writeRegistryKeyValue(bad, "x", 1));
        EXPECT_EQ(OstPlatform::readRegistryKeyValue(bad, "x", 7).toInt(), 7);
    }
}

TEST_F(Registry, MissingValuesGiveTheDefault)
{
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "FPS", 60).toInt(), 60);
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "Other", 1));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "FPS", 60).toInt(), 60);
    EXPECT_FALSE(OstPlatform::readRegistryKeyValue(kRoot, "FPS").isValid());
}

// Values come back from a new settings object (as after a restart) and
// convert to the type they were written as.
TEST_F(Registry, ValuesSurviveARestart)
{
    struct Case
    {
        const char* name;
        QVariant written;
        int type;
    };
    const Case cases[] = {
        {"BoolTrue", true, QMetaType::Bool},
        {"BoolFalse", false, QMetaType::Bool},
        {"Int", 60, QMetaType::Int},
        {"Negative", -3, QMetaType::Int},
        {"Text", QString("rtmp://10.0.0.5/live/test"), QMetaType::QString},
        {"Empty", QString(""), QMetaType::QString},
        {"AtSign", QString("@Variant(x)"), QMetaType::QString},
        {"Unicode", QString::fromUtf8("无效Mac地址 \"q\" ;=#\\"), QMetaType::QString},
        {"Lines", QString("a\nb\r\nc"), QMetaType::QString},
        {"Path", QString("/home/u/My Shows/show.orv"), QMetaType::QString},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, c.name, c.written)) << c.name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant read = OstPlatform::readRegistryKeyValue(kRoot, c.name);
        ASSERT_TRUE(read.isValid());
        ASSERT_TRUE(read.convert(c.type));
        EXPECT_EQ(read, c.written);
    }
    // Values sit directly under the key, not in a group.
    auto settings = OstPlatform::openRegistryKey(kRoot);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->childGroups().isEmpty());
    EXPECT_TRUE(settings->childKeys().contains("Int"));
}

TEST_F(Registry, FilesAreReadableByTheUserAlone)
{
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "OstrevanePassword", QString("secret")));
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "Other", 2));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(OstPlatform::registryFilePath(kRoot)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(OstPlatform::registryFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
