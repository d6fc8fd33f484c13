#pragma once
// The process's start-up steps: the core singletons in their fixed order, the
// floors' installs (the shell's own last, shell/shellinstall.h) and the three
// functions through which the entry function builds the application object
// and the main window and takes the window down again.

class QApplication;
class QWidget;

// Creates the settings store, the recent-project list, the update manager,
// the scheduled-task manager, the shortcut manager and the thumbnail getter,
// in this order.
void createCoreSingletons();
extern "C" {
// The application object, or null when another instance answered (this
// process then ends) or the library version differs (after a message).
QApplication* CreateOstApp(int libraryVersion, int* argc, char** argv);
// The main window (created once), or null for a different library version.
QWidget* CreateOstrevane(int libraryVersion);
// Deletes the held main window.
void ReleaseOstrevane();
}

// What the start-up made; stopOstrevane takes it down again.
struct VStartedProgram
{
    QApplication* app = nullptr;
    QWidget* window = nullptr;  // the main window, shown
};

// Everything the program does before its event loop: the core singletons,
// the crash handlers, the application object, the splash while the start-up
// registrations run and the hooks are connected, the main window shown; then
// the unset hooks go to the log in one line. False when the process is to end
// now (another instance answered, or the library version differs).
// argc must outlive the application object.
bool startOstrevane(int& argc, char** argv, VStartedProgram& started);
// Deletes the main window and the application object and removes the crash
// handlers.
void stopOstrevane(VStartedProgram& started);
// The program's entry, after the command line is known: start, the event
// loop, stop; returns 0.
int runOstrevane(int argc, char** argv);
