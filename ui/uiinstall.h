#pragma once
// The widget framework's start-up: the question service answered in the
// program's message box and the shortcut services of the main window's
// handler. Called once by the program's start-up, in floor order.
void installUi();
