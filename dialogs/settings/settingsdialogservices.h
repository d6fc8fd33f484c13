#pragma once
// Start-up wiring of the global settings dialog: the project manager's
// settings operation makes the dialog through these and collects its change map.

void installSettingsDialogServices();
