// The splash image choice: custom image, then the language's image, then the
// built-in one; and the entry's window functions hand out one window.
#include "core/appfolders.h"
#include "core/registrations/startuptables.h"
#include "platform/registry.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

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
    const QString languageDir = dir + QStringLiteral("/Language");
    QDir(customDir).removeRecursively();
    QDir(languageDir).removeRecursively();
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
    QDir(languageDir).removeRecursively();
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
