/*
 * Exercises the registry functions by writing values under a key path and reading them back
 * through the same functions, through the Qt settings class and from the file itself. A key path
 * maps to one ini file, and the tests use that mapping to replace a file's content or look at its
 * mode bits. The fixture deletes the whole registry folder before each test, so a test must first
 * write what it wants to find. That folder lies under QStandardPaths' generic config location, so
 * whatever this resolves to in the run is what gets cleared.
 */
#include "platform/registry.h"

#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <iterator>

#include <sys/stat.h>

namespace {

// One key name is the beginning of the other, so a mapping that cut the last component at the
// space would put both keys into one file.
const QString kRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane M7";
const QString kDumpRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane";

class Registry : public ::testing::Test
{
protected:
    // Clearing before the test, not after it, also removes files left behind by a run that was
    // broken off.
    void SetUp() override { QDir(OstPlatform::registryFolder()).removeRecursively(); }
};

TEST_F(Registry, EachKeyIsItsOwnFileUnderTheConfigFolder)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(OstPlatform::registryFilePath(kRoot),
              config + "/ostrevane/registry/HKEY_CURRENT_USER/SOFTWARE/Ostrevane M7.ini");
    EXPECT_NE(OstPlatform::registryFilePath(kRoot), OstPlatform::registryFilePath(kDumpRoot));

    // Both keys get the same value name: in a shared file the second write would replace 3 by 2
    // and the first read below would fail.
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "DumpLevel", 3));
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kDumpRoot, "DumpLevel", 2));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "DumpLevel").toInt(), 3);
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kDumpRoot, "DumpLevel").toInt(), 2);
    // A registry path is never taken as a file name of its own.
    EXPECT_FALSE(QFileInfo::exists(kRoot));
    // On Linux a backslash is an ordinary file name character, so a key path used unmapped would
    // create a file of that literal name in the working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/" + kRoot));
}

TEST_F(Registry, KeyPathsThatLeaveTheFolderAreRefused)
{
    // In order: a null path, separators with nothing between them, a parent step, a slash inside a
    // component, and a single dot. The slash and the dots matter because components become folder
    // and file names.
    for (const QString& bad : {QString(), QString("\\\\"), QString("HKEY_CURRENT_USER\\..\\x"),
                               QString("HKEY_CURRENT_USER\\a/b"), QString("HKEY_CURRENT_USER\\.")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(OstPlatform::registryFilePath(bad).isEmpty());
        EXPECT_EQ(OstPlatform::openRegistryKey(bad), nullptr);
        EXPECT_FALSE(OstPlatform::writeRegistryKeyValue(bad, "x", 1));
        // A refused path reads like a missing value: the caller gets its default, here 7.
        EXPECT_EQ(OstPlatform::readRegistryKeyValue(bad, "x", 7).toInt(), 7);
    }
}

TEST_F(Registry, MissingValuesGiveTheDefault)
{
    // The key has no file yet here; after the write below the file exists but lacks the name. Both
    // cases must give the default.
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "FPS", 60).toInt(), 60);
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "Other", 1));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "FPS", 60).toInt(), 60);
    // With no default the result is an invalid QVariant, which differs from a stored 0 or empty
    // text.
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
        // The type the read value is converted to before comparing, since ini text carries no type
        // and 60 may come back as "60".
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
    // Reading starts only after all the writes, so a write that dropped earlier values would show
    // up here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant read = OstPlatform::readRegistryKeyValue(kRoot, c.name);
        ASSERT_TRUE(read.isValid());
        ASSERT_TRUE(read.convert(c.type));
        EXPECT_EQ(read, c.written);
    }
    // Values sit directly under the key, not in a group.
    // (read from the file's bytes, never from a settings object's cache)
    OstPlatform::IniFile stored;
    ASSERT_TRUE(stored.load(OstPlatform::registryFilePath(kRoot)));
    // The Qt ini format keeps values without a group in a section named General, so finding this
    // section alone means that no group was made.
    EXPECT_EQ(stored.sections(), QStringList({"General"}));
    EXPECT_TRUE(stored.keys("General").contains("Int"));
}

TEST_F(Registry, FilesAreReadableByTheUserAlone)
{
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "OstrevanePassword", QString("secret")));
    // The second write checks that the mode also holds after the file has been written again, not
    // just on creation.
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "Other", 2));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(OstPlatform::registryFilePath(kRoot)).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 is read and write for the
    // owner. The folder below needs the execute bit too, to be entered, hence 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(OstPlatform::registryFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace

namespace {

// The file layout stays the one the Qt settings class reads and writes: each
// side reads back what the other wrote.
TEST_F(Registry, FileLayoutIsSharedWithTheQtSettingsClass)
{
    // The text after \x01 is a separate literal because a hex escape takes in every hex digit that
    // follows. The last value sets the same trap in the file: é written as \xe9 and followed by 1f
    // would read as one longer escape. Unquoted, the padded text would lose its spaces and "a, b"
    // would become a list.
    const QVariant values[] = {true, false, 60, -3, QString("rtmp://10.0.0.5/live/test"), QString(""),
                               QString("@Variant(x)"), QString::fromUtf8("无效Mac地址 \"q\" ;=#\\"),
                               QString("a\nb\r\nc\t\x01" "7"), QString(" padded "), QString("a, b"),
                               QString::fromUtf8("é1f")};
    for (int way = 0; way < 2; ++way) {
        // A key of its own for each way: the Qt class caches files it has read.
        const QString key = kRoot + QString("\\Way%1").arg(way);
        const QString file = OstPlatform::registryFilePath(key);
        // Makes the file from our side first, so that in way 0 the Qt class has to add to a file
        // it did not create.
        ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(key, "Seed", 1));
        for (int i = 0; i < int(std::size(values)); ++i) {
            const QString name = QString("Value %1").arg(i);
            if (way == 0) {
                // The object lives for one value only: its destructor writes the change to the
                // file, where the reads below find it.
                QSettings qt(file, QSettings::IniFormat);
                qt.setValue(name, values[i]);
            } else {
                ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(key, name, values[i]));
            }
        }
        QSettings qt(file, QSettings::IniFormat);
        for (int i = 0; i < int(std::size(values)); ++i) {
            SCOPED_TRACE(testing::Message() << "way " << way << " value " << i);
            const QString name = QString("Value %1").arg(i);
            QVariant ours = OstPlatform::readRegistryKeyValue(key, name);
            QVariant theirs = qt.value(name);
            ASSERT_TRUE(ours.convert(values[i].userType()));
            ASSERT_TRUE(theirs.convert(values[i].userType()));
            EXPECT_EQ(ours, values[i]);
            EXPECT_EQ(theirs, values[i]);
        }
    }
}

// Typed forms are never deserialised; a broken or huge file costs its values only.
TEST_F(Registry, SerialisedAndBrokenValuesReadAsMissing)
{
    const QString file = OstPlatform::registryFilePath(kRoot);
    // Creates the folders as well as the file; QFile would not make missing folders when it opens
    // the path below.
    ASSERT_TRUE(OstPlatform::writeRegistryKeyValue(kRoot, "Seed", 1));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[General]\n"
              "Int=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x1e)\n"
              "Invalid=@Invalid()\n"
              "Bytes=@ByteArray(abc)\n"
              "Escaped=@@Variant(x)\n"
              "Unclosed=\"abc\n"
              "=novalue\n"
              "Good=7\n");
    out.close();
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Int", 5), QVariant(5));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Invalid", 5), QVariant(5));
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Bytes").toString(), "abc");
    // A doubled @ stands for a literal one, so one is removed and the rest stays plain text.
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Escaped").toString(), "@Variant(x)");
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Unclosed").toString(), "abc");
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Good").toInt(), 7);

    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[General]\nGood=7\n");
    // The padding is one long comment line after Good=7. Getting 3 and not 7 shows that the
    // oversized file is passed over as a whole, not read up to a limit.
    out.write(QByteArray(5 * 1024 * 1024, ';'));
    out.close();
    EXPECT_EQ(OstPlatform::readRegistryKeyValue(kRoot, "Good", 3), QVariant(3));
}

}  // namespace
