#pragma once
// Shows a file in the desktop's file manager with the file selected, or a
// folder's contents (the freedesktop FileManager1 service on the session bus),
// or opens the folder with "xdg-open" when no such service answers. Paths
// travel as arguments, never through a shell.

#include <QString>

class QDBusConnection;

namespace OstPlatform {

// False when the file does not exist or neither way could be started.
bool showFileInFolder(const QString& path);
// False when the path is not an existing folder or neither way could be started.
bool openFolder(const QString& path);
// The same, asking the file manager on the given bus.
bool openFolder(const QString& path, const QDBusConnection& bus);

}  // namespace OstPlatform
