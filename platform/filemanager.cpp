#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace OstPlatform {

namespace {

// Asks the bus's file manager to run method on the one path; true when it answered.
bool askFileManager(const QString& method, const QString& path, const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusInterface manager{QStringLiteral("org.freedesktop.FileManager1"),
                           QStringLiteral("/org/freedesktop/FileManager1"),
                           QStringLiteral("org.freedesktop.FileManager1"), bus};
    const QDBusMessage reply =
        manager.call(method, QStringList{QUrl::fromLocalFile(path).toString()}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool showFileInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (askFileManager(QStringLiteral("ShowItems"), info.canonicalFilePath(), QDBusConnection::sessionBus()))
        return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {info.absolutePath()});
}

bool openFolder(const QString& path)
{
    return openFolder(path, QDBusConnection::sessionBus());
}

bool openFolder(const QString& path, const QDBusConnection& bus)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString folder = info.canonicalFilePath();
    if (askFileManager(QStringLiteral("ShowFolders"), folder, bus))
        return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

}  // namespace OstPlatform
