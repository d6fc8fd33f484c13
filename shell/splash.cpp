#include "shell/splash.h"

#include "core/appfolders.h"
#include "core/registrations/startuptables.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "ui/windowplacement.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

// The picture when the file exists and loads as a non-empty picture; else a null pixmap.
QPixmap loadIfPresent(const QString& path)
{
    QPixmap picture;
    // Only a regular file is read: a pipe would hold the start-up.
    if (QFileInfo(path).isFile())
        picture.load(path);
    return picture.isNull() || picture.size().isEmpty() ? QPixmap() : picture;
}

}  // namespace

OstrevaneSplash::OstrevaneSplash(QWidget* parent) : QSplashScreen(parent)
{
    setObjectName(QStringLiteral("OstrevaneSplash"));
    resize(400, 300);
    setWindowTitle(QString());
    const QPixmap image = chooseImage();
    if (!image.isNull())
        setPixmap(image);
}

QPixmap OstrevaneSplash::chooseImage()
{
    const QString dir = appDirPath();
    const QString ini = dir + QStringLiteral("//custom//custom.ini");
    // Read as plain text: typed values ("@Variant(...)") are never
    // deserialised, and an oversized file is not read at all.
    OstPlatform::IniFile custom;
    if (QFileInfo(ini).isFile() && custom.load(ini)) {
        const QString name =
            custom.value(QStringLiteral("Ostrevane"), QStringLiteral("splash image")).value_or(QVariant()).toString();
        if (!name.isEmpty()) {
            const QPixmap picture = loadIfPresent(dir + QStringLiteral("//custom//") + name);
            if (!picture.isNull())
                return picture;
        }
    }
    const int language = OstPlatform::readRegistryKeyValue(settingsRegistryPath(), QStringLiteral("Language"), 0).toInt();
    const QString folder = languageName(language);
    if (!folder.isEmpty()) {
        const QPixmap picture = loadIfPresent(dir + QStringLiteral("//Language//") + folder + QStringLiteral("//Image//splash.png"));
        if (!picture.isNull())
            return picture;
    }
    QPixmap builtIn(QStringLiteral(":/groupnavi/Resources/splash.png"));
    return builtIn.size().isEmpty() ? QPixmap() : builtIn;
}

void OstrevaneSplash::placeOnMainMonitor()
{
    // The main window opens at the desktop's origin; the splash comes up in
    // the middle of that monitor, not of the one the toolkit calls primary
    // (which may be an output display).
    const QRect monitor = VWindowPlacement::monitorAt(QPoint(0, 0));
    if (!monitor.isEmpty())
        move(VWindowPlacement::placeOver(monitor, monitor, size()).topLeft());
}

void OstrevaneSplash::showAndWait()
{
    placeOnMainMonitor();
    show();
    if (m_minimumShowTime <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(m_minimumShowTime, &loop, &QEventLoop::quit);
    loop.exec();
}
