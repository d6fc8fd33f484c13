#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace OstPlatform {

namespace {

// Asks the session's file manager to run the method on the one location.
bool askFileManager(const QString& method, const QString& location)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager{QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus};
    QDBusMessage reply = manager.call(method, QStringList{QUrl::fromLocalFile(location).toString()}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool xdgOpen(const QString& argument)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
}

}  // namespace

bool showFileInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (askFileManager(QStringLiteral("ShowItems"), info.canonicalFilePath()))
        return true;
    return xdgOpen(info.absolutePath());
}

bool openFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString folder = info.canonicalFilePath();
    if (askFileManager(QStringLiteral("ShowFolders"), folder))
        return true;
    return xdgOpen(folder);
}

bool openWebAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty())
        return false;
    return xdgOpen(address.toString(QUrl::FullyEncoded));
}

}  // namespace OstPlatform
