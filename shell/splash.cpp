#include "shell/splash.h"

#include "core/appfolders.h"
#include "core/registrations/startuptables.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QCoreApplication>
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

void OstrevaneSplash::start()
{
    m_shown.start();
    show();
    // Painted now: the start-up work that follows keeps the event loop from running.
    repaint();
    QCoreApplication::processEvents();
}

int OstrevaneSplash::remainingTime() const
{
    if (!m_shown.isValid())
        return 0;
    return int(qMax<qint64>(0, m_minimumShowTime - m_shown.elapsed()));
}

void OstrevaneSplash::waitRemaining()
{
    const int remaining = remainingTime();
    if (remaining <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
    loop.exec();
}
