#pragma once

// Settles what the web engine needs before the application object exists:
// shared OpenGL contexts, and, only when the process runs as root, the
// engine's sandbox switched off (it refuses to start as root otherwise),
// which is logged. Call it before QApplication is constructed.
void prepareWebEngineProcess();
