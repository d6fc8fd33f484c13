#pragma once
// Text documents and presentations turned into page images "1.png",
// "2.png", ... and the empty marker "done.txt" in a cache folder. An office
// process of the conversion's own opens the document once and exports it to
// PDF, the first page on its own and then the others; the PDF renderer draws
// the pages. The success reply goes out as soon as the first page image is
// on disk, while the suite still exports the rest. Every step is bounded:
// the suite's steps by their time-out, a document by its pages and the bytes
// its pictures take, a page without size or picture is skipped, the first
// image is read back a bounded number of times.

#include "officerunner/converters/conversionreport.h"

#include <QSize>
#include <QString>

namespace OfficeConversion {

// A document of more pages (or slides) fails with the count in words.
constexpr int kMaxDocumentPages = 1000;
// The page pictures of one document take at most this many bytes: a page
// that would take them past it is not written, nor any after it (the log
// says so).
constexpr qint64 kMaxCacheBytes = 2ll << 30;

// A text document: one image per page at 96 pixels per inch (a page of w by
// h points gives (4 w) / 3 by (4 h) / 3 pixels); pages that give no picture
// take no number. True when at least one page was written.
bool convertTextDocument(const QString& path, const QString& cacheFolder, const Report& report);

// A presentation: one image per slide, all of the requested size fitted to
// the slide's aspect. True when the slides were written and "done.txt" too.
bool convertPresentation(const QString& path, const QString& cacheFolder, QSize requested, const Report& report);

}  // namespace OfficeConversion
