#pragma once
// Shows a file in the desktop's file manager with the file selected (the
// freedesktop FileManager1 service on the session bus), or opens its folder
// with "xdg-open" when no such service answers. Paths travel as arguments,
// never through a shell.

#include <QString>

namespace OstPlatform {

// False when the file does not exist or neither way could be started.
bool showFileInFolder(const QString& path);

}  // namespace OstPlatform
