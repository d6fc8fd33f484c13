#pragma once
// What the text-document and presentation conversions share: the office
// suite exports the document to PDF in a throw-away folder (private profile,
// macros off, no shell, killed with everything it started after a time-out),
// and the PDF renderer draws its pages into images. Every size is clamped, so
// a page that claims a huge size cannot exhaust the memory.

#include "officerunner/converters/conversionreport.h"
#include "platform/officeconvert.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace Poppler {
class Document;
}

namespace OfficeConversion {

// The longest side of any page image, in pixels.
constexpr int kMaxImageSide = 8192;
// How long the suite may take to export one document.
constexpr int kExportTimeoutMs = 50000;

// Whether the office suite is installed.
bool officeSuiteInstalled();

// Runs one export of the office suite and waits for it within its time-out.
// A finish action registered through the report stops the suite (with every
// process it started) when the runner ends meanwhile; the run then fails.
OstPlatform::OfficeConversionResult runOfficeSuite(const QString& document, const QString& filter,
                                                   const QTemporaryDir& folder, const Report& report);

// The document exported to PDF inside folder; empty when the suite could not
// open or export it (the suite's words are logged).
QString exportToPdf(const QString& document, const QTemporaryDir& folder, const Report& report);

// The PDF opened for rendering (anti-aliased text and graphics); null when it
// cannot be read or is locked.
std::unique_ptr<Poppler::Document> openPdf(const QString& file);

// A page of w by h points (rounded to whole points) shown at 96 pixels per
// inch: (4 w) / 3 by (4 h) / 3 in whole pixels, truncated, scaled down as a whole to fit kMaxImageSide.
// Empty for a page of no size.
QSize naturalPageSize(const QSizeF& points);

// The requested size (clamped to 1..kMaxImageSide, or the natural size of the
// slide when a side is not above 0) fitted to the slide's aspect: the side
// that would stretch the slide is shortened.
QSize fittedSlideSize(QSize requested, const QSizeF& slidePoints);

// Page index (from 0) of the document drawn into exactly size pixels on
// white; null when the page is missing, has no size or cannot be drawn.
QImage renderPage(Poppler::Document& document, int index, const QSize& size);

// Writes the empty marker "done.txt" into folder (created empty, or emptied).
bool writeDoneMarker(const QString& folder);

}  // namespace OfficeConversion
