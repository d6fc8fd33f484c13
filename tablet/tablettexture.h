#pragma once
// The largest texture the display adapter takes, as the tablet is told it.

#include <QSize>

// The adapter's sizes when the query succeeded and both are above 100;
// otherwise 15000 x 15000 (never one side alone).
QSize tabletTextureSize(bool queried, int width, int height);

// Asks the engine for the adapter in use and its largest texture; 15000 x
// 15000 when there is no engine, no adapter in use or the query fails.
QSize engineTextureSize();
