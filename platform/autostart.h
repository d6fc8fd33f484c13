#pragma once
// The start-with-the-session entry: an XDG autostart desktop file
// ($XDG_CONFIG_HOME/autostart/<name>.desktop). Its Exec line holds the one
// program path, quoted by the desktop-entry rules; nothing is run through a shell.

#include <QString>

namespace OstPlatform {

// The desktop file of an entry; empty for a name that is not a plain file name.
QString autoStartFilePath(const QString& name);

// Sets the entry to start the program at the given path. An empty path keeps
// the entry but disables it (it starts nothing). False when it could not be written.
bool setAutoStartEntry(const QString& name, const QString& program);

// The program path of an enabled entry; empty when the entry is missing or disabled.
QString autoStartProgram(const QString& name);

// One argument in the form an Exec key holds it: quoted, with the characters
// that are special inside quotes escaped and "%" doubled, then escaped as a
// desktop-file string value.
QString desktopExecArgument(const QString& argument);

// The reverse of desktopExecArgument for an Exec value holding one argument;
// empty when the value is not in that form.
QString parseDesktopExecArgument(const QString& execValue);

}  // namespace OstPlatform
