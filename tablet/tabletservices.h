#pragma once
// The tablet link in the running program: what the settings store and the
// file-item commands reach it by. The shell calls installTabletServices() at
// start-up and releaseTabletServices() when the main window ends.

class QWidget;

// Fills the settings store's start and stop of the tablet server (the device
// role), the file-item commands' tablet server and the tablet's view of the
// prize draws.
void installTabletServices();
// Hands the program edit panel to the tablet link (which is made then).
void setTabletProgramEditPanel(QWidget* panel);
// Ends the tablet link as the main window closes: the controlling tablet is
// told the program is shutting down (code 2), then every socket and the
// server close.
void releaseTabletServices();
