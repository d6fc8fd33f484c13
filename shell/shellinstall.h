#pragma once
// The shell's start-up: the top floor fills the hooks the floors below leave
// to it (the main window's panels, the processor link, the LAN link, central
// control, the serial controllers, the tablet, the office pages, the web
// browser, ...). Each connect… function below comes from the shell's source
// file of its area (shell/*wiring.cpp and the folders beside them);
// installShell() runs them all, once the lower floors are installed.

// Every connect… function below, in the order the start-up needs: the caption
// bar and the play page's panels first, the doors to other machines last.
void installShell();

// Lets the project save its scheduled tasks and hand them back when it opens.
void connectScheduledTasks();
// Hands the display manager to the play page (its output windows).
void connectDisplayManager();
// Has the play page make the program edit panel on the output canvas.
void connectProgramEditor();
// Has the play page make the media library panel, and lets the caption bar's
// media menu read the group the panel shows.
void connectMediaLibrary();
// The library's play lists: their settings page, add command and tile questions.
void connectPlayLists();
// The live thumbnail of split sources in the library's list view.
void connectSplitInputs();
// Lets the main window open the output debug window (widget applications only).
void connectOutputDebugInfo();
// Has the play page make its right-hand quick-settings panel.
void connectQuickSettings();
// Has the play page make the preplan group list, and lets the main window ask it.
void connectPrePlanGroupList();
// Gives the main window's new-project command its page.
void connectNameDialogs();
// Gives the main window's log panel the operation-log viewer.
void connectLogViewer();
// Lets the main window start and finish its busy overlay, and take it down at its close.
void connectLoadingOverlay();
// Makes the main window's busy overlay (hidden), once the window exists.
void createLoadingOverlay();
// Gives the help menu's about, contact and feedback commands their pages.
void connectHelpPages();
// Has the about page's update button run the update manager's check.
void connectUpdateCheck();
// Gives the File menu's project export and USB export their pages.
void connectExportPages();
// Gives the main window's connection-settings and slave-management commands their pages.
void connectLanPages();
// Gives the main window its developer tools window and the play page its
// automatic test window; both end with the main window.
void connectDevelopmentTools();
// Lets the caption bar's file menu ask whether a project is open.
void connectProjectMenus();
// Has the lock button, "Ctrl+L" and the lock sheet run the global lock command.
void connectGlobalLock();
// Has the main window run the processor-mode and work-mode commands when a
// project is created or opened.
void connectWorkModes();
// The global volume and mute through the system's mixer.
void connectSystemVolume();
// Makes the processor binding, which opens the processor link while processor
// mode is on, and has the window's settings message bring the link in line
// with the changed settings.
void connectProcessorLink();
// The central control's key-relay window and power-off request, and the end
// of its UDP controller with the main window.
void connectCentralControl();
// Starts the UDP central control when the settings enable it, with the main
// window's load figures for its status command.
void startCentralControlOfWindow();
struct VMachineLoad;
// The main window's loads (CPU, GPU, memory, disk), zeros without the window.
VMachineLoad windowMachineLoad();
// Hands the caption bar the main window's handler of menu choices.
void connectCaptionMenuCommands();
// Looks this machine's address up in the background (the main window's end
// stops the lookup) and installs the network's services.
void connectLanLink();
// Lets the main window ask the engine to draw again (shown, moved, resized).
void connectEngineRedraw();
// The main window's serial-controller services and the linkage-device page.
void connectSerialControllers();
// The tablet's remote control: its server follows the settings and the
// project, it gets the program edit panel, and it ends with the main window.
void connectTabletControl();
// The main window's draw key: every prize draw in use starts or stops.
void connectLotteryDraws();
// The office page turns of the library, the tablet and the main window's menu.
void connectOfficePages();
// The embedded browser for web pages: the library's browser dialog, the
// web-page items' browsers made from saved state.
void connectWebBrowser();
class OstrevaneWindow;
// Makes the serial controllers (their ports open) and ties them to the shown
// main window: its loads, its status bar, the display panel's mode.
void startSerialControllers(OstrevaneWindow* window);

