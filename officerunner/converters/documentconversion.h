#pragma once
// Text documents and presentations turned into page images "1.png",
// "2.png", ... and the empty marker "done.txt" in a cache folder. The office
// suite exports the document to PDF, the PDF renderer draws the pages; the
// success reply goes out as soon as the first page image is on disk, while
// the later pages are still being drawn. Every step is bounded: the export by
// its time-out, a page without size or picture is skipped, the first image
// is read back a bounded number of times.

#include "officerunner/converters/conversionreport.h"

#include <QSize>
#include <QString>

namespace OfficeConversion {

// A text document: one image per page at 96 pixels per inch (a page of w by
// h points gives (4 w) / 3 by (4 h) / 3 pixels); pages that give no picture
// take no number. True when at least one page was written.
bool convertTextDocument(const QString& path, const QString& cacheFolder, const Report& report);

// A presentation: one image per slide, all of the requested size fitted to
// the slide's aspect. True when the slides were written and "done.txt" too.
bool convertPresentation(const QString& path, const QString& cacheFolder, QSize requested, const Report& report);

}  // namespace OfficeConversion
