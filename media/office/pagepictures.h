#pragma once
// The page pictures of a converted office document: the runner writes "1.png",
// "2.png", … into the document's cache folder and "done.txt" after the last
// one. A page change cross-fades from the old page to the new one.

#include <QImage>
#include <QString>

// The pages in the folder; while the runner still writes them the folder is
// counted again on every call, once "done.txt" is there the count is kept in
// finishedCount (-1 until then). 0 for no folder.
int countPagePictures(const QString& folder, int& finishedCount);

// A new picture of the current page's size: the previous page, then the
// current page over it at opacity elapsedMs / transitionMs, so each pixel is
// the two pages mixed by the elapsed share (half and half at mid-window) at
// full brightness. The elapsed time is clamped to the window; without a
// previous page the current one fades in from black.
QImage crossFadePages(const QImage& previous, const QImage& current, qint64 elapsedMs, qint64 transitionMs);
