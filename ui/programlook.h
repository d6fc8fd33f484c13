#pragma once
// The program's one look, set on the application object at start-up: the
// Fusion style under a dark palette and the application style sheet
// (":/Ostrevane/Resources/Ostrevane.qss"), so that Qt's own dialogs (file,
// colour, message boxes), item views and headers are dark as well as the
// program's widgets. Qt's translations load beside the program's own, so
// those dialogs speak the program's language.

#include <QPalette>
#include <QStringList>

class QApplication;
class QCoreApplication;

// The dark palette of the program: light text on dark window, base and
// button faces, the accent colour for selections.
QPalette programPalette();

// Sets the style, the palette and the application style sheet on app; a
// line edit's placeholder keeps the palette's dimmer colour under the sheet.
void installProgramLook(QApplication* app);

// Loads every file of files with a translator of its own, parented to and
// installed on app; a file that cannot be loaded (missing, or a catalogue
// whose companion files are missing) is left out, with a warning when the
// file is there. Returns how many were installed.
int installTranslationFiles(QCoreApplication* app, const QStringList& files);
