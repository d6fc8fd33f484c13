#pragma once
// The desktop's file manager and browser: shows a file in its folder with the
// file selected, opens a folder, opens a web address. Files and folders go
// first to the freedesktop FileManager1 service on the session bus where it
// has one, then to "xdg-open". Paths and addresses travel as arguments, never
// through a shell.

#include <QString>
#include <QUrl>

class QDBusConnection;

namespace OstPlatform {

// False when the file does not exist or neither way could be started.
bool showFileInFolder(const QString& path);
// Opens the folder itself. False when the path is not an existing folder or
// neither way could be started.
bool openFolder(const QString& path);
// The same, asking the file manager on the given bus.
bool openFolder(const QString& path, const QDBusConnection& bus);

// Opens an http or https address in the desktop's browser. False for any
// other scheme, an address without a host, or when it could not be started.
bool openWebAddress(const QUrl& address);

}  // namespace OstPlatform
