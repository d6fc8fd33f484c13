#pragma once
// The cross-fade of an office page change: the old page fades out while the
// new one fades in over the transition window.

#include <QImage>

// A new picture of the current page's size: black, then the previous page at
// opacity (transitionMs - elapsedMs) / transitionMs, then the current page at
// elapsedMs / transitionMs over it. The elapsed time is clamped to the window.
QImage crossFadePages(const QImage& previous, const QImage& current, qint64 elapsedMs, qint64 transitionMs);
