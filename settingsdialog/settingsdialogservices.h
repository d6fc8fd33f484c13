#pragma once
// Start-up wiring of the global settings dialog: the project manager's
// settings operation shows the dialog, framed as "系统设置", through this and
// hands its change map on when the operator confirms.

void installSettingsDialogServices();
