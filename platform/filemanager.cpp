#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace OstPlatform {

bool showFileInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString file = info.canonicalFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface manager{QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), bus};
        QDBusMessage reply = manager.call(QStringLiteral("ShowItems"),
                                          QStringList{QUrl::fromLocalFile(file).toString()}, QString());
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {info.absolutePath()});
}

}  // namespace OstPlatform
