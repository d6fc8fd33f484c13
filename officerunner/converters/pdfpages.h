#pragma once
// What the text-document and presentation conversions share: the office
// suite exports the document to PDF in a throw-away folder (private profile,
// macros off, no shell, killed with everything it started after a time-out),
// and the PDF renderer draws its pages into images. Every size is clamped, so
// a page that claims a huge size cannot exhaust the memory.

#include "officerunner/converters/conversionreport.h"
#include "officerunner/protocol/officedocument.h"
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

// Whether the office suite is installed.
bool officeSuiteInstalled();

// How the suite reads one document: the import filter of its content and the
// time its export may take (officelimits.h), and a profile folder shared by
// the runs of one conversion.
struct SuiteRun
{
    QString importFilter;
    int timeoutMs = 50000;
    QString profileFolder;
};

// Looks at the document, its content through, before the suite does
// (officedocument.h): whether it is a document of the kind (0 text, 1
// workbook, 2 presentation), whole, not nested too deeply and has anything in
// it; for one to convert, how the suite is to read it. facts, when given,
// takes what was found.
OfficeDocument::Verdict checkDocument(const QString& path, int kind, SuiteRun& how, const Report& report,
                                      OfficeDocument::Facts* facts = nullptr);
// The same, replying the failure for a document not to be converted:
// cannotOpen with the reason beside it (failurereasons.h) when it is no
// document of the kind, damaged or nested too deeply, empty when it is
// empty. False when it replied.
bool admitDocument(const QString& path, int kind, SuiteRun& how, const Report& report, const QString& cannotOpen,
                   const QString& empty);

// Runs one export of the office suite and waits for it within its time-out.
// A finish action registered through the report stops the suite (with every
// process it started) when the runner ends meanwhile; the run then fails.
OstPlatform::OfficeConversionResult runOfficeSuite(const QString& document, const QString& filter,
                                                   const QTemporaryDir& folder, const Report& report,
                                                   const SuiteRun& how);

// The document exported to PDF inside folder; empty when the suite could not
// open or export it (the suite's words are logged).
QString exportToPdf(const QString& document, const QTemporaryDir& folder, const Report& report, const SuiteRun& how);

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
// white; null when the page is missing, has no size, is larger than maxSide
// pixels a side or cannot be drawn.
QImage renderPage(Poppler::Document& document, int index, const QSize& size, int maxSide = kMaxImageSide);

// A picture of one colour all over: a page that shows nothing.
bool isBlank(const QImage& image);

// Writes the empty marker "done.txt" into folder (created empty, or emptied).
bool writeDoneMarker(const QString& folder);

}  // namespace OfficeConversion
