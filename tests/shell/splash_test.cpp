// The splash image choice: custom image, then the language's image, then the
// built-in one; and the entry's window functions hand out one window.
#include "core/appfolders.h"
#include "core/registrations/startuptables.h"
#include "core/version.h"
#include "platform/registry.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"
#include "shell/startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writePicture(const QString& path, const QColor& colour, int side)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path));
}

}  // namespace

TEST(Splash, ChoosesCustomThenLanguageThenBuiltInImage)
{
    const QString dir = appDirPath();
    const QString customDir = dir + QStringLiteral("/custom");
    // Only the image folder is the test's own: other programs of the suite put
    // files beside it in the program's folder at the same time.
    const QString languageDir = dir + QStringLiteral("/Language");
    const QString imageDir = languageDir + QStringLiteral("/en/Image");
    QDir(customDir).removeRecursively();
    QDir(imageDir).removeRecursively();
    writePicture(customDir + QStringLiteral("/brand.png"), Qt::red, 10);
    writePicture(languageDir + QStringLiteral("/en/Image/splash.png"), Qt::green, 20);
    {
        QSettings ini(customDir + QStringLiteral("/custom.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("/Ostrevane/splash image"), QStringLiteral("brand.png"));
    }
    const QString registry = settingsRegistryPath();
    OstPlatform::writeRegistryKeyValue(registry, QStringLiteral("Language"), 1);

    struct Step
    {
        const char* what;
        std::function<void()> prepare;
        QSize size;
    };
    const Step steps[] = {
        {"the custom image", [] {}, QSize(10, 10)},
        {"custom image missing: the language's image",
         [&] { QFile::remove(customDir + QStringLiteral("/brand.png")); }, QSize(20, 20)},
        {"a language without a name: the built-in image",
         [&] { OstPlatform::writeRegistryKeyValue(registry, QStringLiteral("Language"), 5); }, QSize(400, 300)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.prepare();
        EXPECT_EQ(OstrevaneSplash::chooseImage().size(), step.size);
    }
    OstPlatform::writeRegistryKeyValue(registry, QStringLiteral("Language"), 0);
    QDir(customDir).removeRecursively();
    QDir(imageDir).removeRecursively();
}

// The custom settings file is read as text: a typed value that Qt's variant
// reader would take (lists nested deep, a list claiming a huge count) is
// dropped, and a picture name that is a pipe is not opened; either way the
// next image is chosen at once.
TEST(Splash, HostileCustomSettingsFallBackToTheNextImageAtOnce)
{
    const QString dir = appDirPath();
    const QString customDir = dir + QStringLiteral("/custom");
    // Only the image folder is the test's own: other programs of the suite put
    // files beside it in the program's folder at the same time.
    const QString languageDir = dir + QStringLiteral("/Language");
    const QString imageDir = languageDir + QStringLiteral("/en/Image");
    QDir(customDir).removeRecursively();
    QDir(imageDir).removeRecursively();
    QDir().mkpath(customDir);
    writePicture(languageDir + QStringLiteral("/en/Image/splash.png"), Qt::green, 20);
    const QString registry = settingsRegistryPath();
    OstPlatform::writeRegistryKeyValue(registry, QStringLiteral("Language"), 1);

    // Variant streams as the settings class escapes them: a list (type 9)
    // claiming 0xFFFFFFF0 entries, and lists nested 100000 deep.
    auto variantLine = [](const QByteArray& stream) {
        QByteArray escaped;
        for (char c : stream)
            escaped += QByteArray("\\x") + QByteArray::number(uchar(c), 16).rightJustified(4, '0');
        return QByteArray("splash%20image=@Variant(") + escaped + ")\n";
    };
    const QByteArray huge = QByteArray::fromHex("0000000900fffffff0");
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += QByteArray::fromHex("000000090000000001");
    ASSERT_EQ(::mkfifo(QFile::encodeName(customDir + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    const std::pair<const char*, QByteArray> cases[] = {
        {"a list of a huge count", "[Ostrevane]\n" + variantLine(huge)},
        {"lists nested deep", "[Ostrevane]\n" + variantLine(deep)},
        {"a picture name that is a pipe", "[Ostrevane]\nsplash%20image=pipe.png\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        QFile ini(customDir + QStringLiteral("/custom.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
        ini.close();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(OstrevaneSplash::chooseImage().size(), QSize(20, 20));
        EXPECT_LT(clock.elapsed(), 20000);
    }
    OstPlatform::writeRegistryKeyValue(registry, QStringLiteral("Language"), 0);
    QDir(customDir).removeRecursively();
    QDir(imageDir).removeRecursively();
}

TEST(Splash, ShowAndWaitKeepsTheSplashUpForTheMinimumTime)
{
    OstrevaneSplash splash;
    EXPECT_EQ(splash.objectName(), QStringLiteral("OstrevaneSplash"));
    EXPECT_EQ(splash.minimumShowTime(), 0);
    splash.setMinimumShowTime(300);
    QElapsedTimer clock;
    clock.start();
    splash.showAndWait();
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(splash.isVisible());
}

TEST(ProgramEntry, CreateOstrevaneHandsOutTheOneWindowAndRefusesAnotherVersion)
{
    EXPECT_EQ(CreateOstrevane(kOstLibraryVersion + 1), nullptr);
    QWidget* first = CreateOstrevane(kOstLibraryVersion);
    ASSERT_TRUE(first);
    EXPECT_EQ(CreateOstrevane(kOstLibraryVersion), first);
    EXPECT_EQ(first, OstrevaneWindow::instance());
}
