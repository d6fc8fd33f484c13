/*
 * Hands paths and web addresses to the desktop. A path is first checked to exist, then offered in
 * canonical form to the file manager over D-Bus; when that gives no proper reply, xdg-open is
 * started on the folder instead. Web addresses skip the bus and go to xdg-open once their scheme
 * and host have passed.
 */
#include "platform/filemanager.h"

#include "platform/filemodes.h"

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
    // The call blocks until a reply, an error or the timeout comes. Both methods used here take a
    // list of URIs and a startup id, which is left empty.
    const QDBusMessage reply =
        manager.call(method, QStringList{QUrl::fromLocalFile(path).toString()}, QString());
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool xdgOpen(const QString& argument)
{
    // What the operator saves from the program it opens is as the user's other files are.
    return startDetachedWithUsualMask(QStringLiteral("xdg-open"), {argument});
}

}  // namespace

bool showFileInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (askFileManager(QStringLiteral("ShowItems"), info.canonicalFilePath(), QDBusConnection::sessionBus()))
        return true;
    // absolutePath() is the folder holding the file, so this way the file is not selected.
    return xdgOpen(info.absolutePath());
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
    return xdgOpen(folder);
}

bool openWebAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    // Other schemes, such as file:, end here, as does an address without a host.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty())
        return false;
    return xdgOpen(address.toString(QUrl::FullyEncoded));
}

}  // namespace OstPlatform
