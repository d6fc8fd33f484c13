/*
 * Checks documents, has the office suite export them and draws the pages of the resulting PDF into
 * images. One SuiteRun ties the first half together: checkDocument, or admitDocument on top of it,
 * fills in the import filter and the time limit, and runOfficeSuite reads them, so the check has
 * to come before the run. A PDF opened by openPdf then goes to renderPage, with a pixel size that
 * naturalPageSize, fittedSlideSize or the caller works out. Nothing is kept here between calls:
 * the caller holds the temporary folder, the SuiteRun and the opened document.
 */
#include "officerunner/converters/pdfpages.h"

#include "officerunner/converters/failurereasons.h"
#include "officerunner/protocol/officelimits.h"
#include "platform/machineload.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <poppler-qt5.h>

#include <cmath>

namespace OfficeConversion {

bool officeSuiteInstalled()
{
    return !OstPlatform::officeConverterProgram().isEmpty();
}

// Sets how.importFilter and how.timeoutMs whatever the verdict, and leaves how.profileFolder to
// the caller. The time limit depends on both the document's facts and the load of the machine at
// this moment, so the same file can get different limits.
OfficeDocument::Verdict checkDocument(const QString& path, int kind, SuiteRun& how, const Report& report,
                                      OfficeDocument::Facts* found)
{
    const OfficeDocument::Facts facts = OfficeDocument::inspect(path, OfficeDocument::Scan::Content);
    // Handed out before the verdict, so that admitDocument can still build its reason from the
    // facts of a refused document.
    if (found)
        *found = facts;
    const OfficeDocument::Verdict verdict = OfficeDocument::judge(facts, kind, path);
    how.importFilter = OfficeDocument::importFilterFor(facts, kind);
    const double load = OstPlatform::MachineLoad::factor();
    how.timeoutMs = OfficeLimits::exportLimitMs(facts, load);
    report.log(QStringLiteral("文档检查: %1 字节, 容器 %2, 内容 %3, %4 页, 损坏 %5, 嵌套 %6 层, 导入 \"%7\", 负载 %8, "
                              "时限 %9 ms, 结论 %10")
                   .arg(facts.bytes)
                   .arg(int(facts.container))
                   .arg(int(facts.content))
                   .arg(facts.pages)
                   .arg(int(facts.damage))
                   .arg(facts.nesting)
                   .arg(how.importFilter)
                   .arg(load, 0, 'f', 1)
                   .arg(how.timeoutMs)
                   .arg(int(verdict)));
    return verdict;
}

bool admitDocument(const QString& path, int kind, SuiteRun& how, const Report& report, const QString& cannotOpen,
                   const QString& empty)
{
    OfficeDocument::Facts facts;
    switch (checkDocument(path, kind, how, report, &facts)) {
    case OfficeDocument::Verdict::Unreadable:
        return report.failure(withReason(cannotOpen, documentReason(facts, kind, path)));
    case OfficeDocument::Verdict::Empty:
        return report.failure(empty);
    case OfficeDocument::Verdict::Convert:
        break;
    }
    return true;
}

OstPlatform::OfficeConversionResult runOfficeSuite(const QString& document, const QString& filter,
                                                   const QTemporaryDir& folder, const Report& report,
                                                   const SuiteRun& how)
{
    OstPlatform::OfficeConversion request;
    request.input = document;
    request.filter = filter;
    request.importFilter = how.importFilter;
    request.outputFolder = folder.path();
    request.timeoutMs = how.timeoutMs;
    request.profileFolder = how.profileFolder;
    // This frame holds the only lasting owner. A finish action that runs during the wait locks its
    // weak pointer, which keeps the converter alive until cancel() returns.
    auto converter = std::make_shared<OstPlatform::OfficeConverter>();
    if (report.addFinishAction) {
        // The runner's finish step reaches the worker while it waits here in
        // the converter's local event loop; later it finds the run gone.
        std::weak_ptr<OstPlatform::OfficeConverter> running = converter;
        report.addFinishAction([running] {
            if (auto c = running.lock())
                c->cancel();
        });
    }
    return converter->run(request);
}

// Reduces every failure to an empty path. A caller that must tell a time-out from another error
// uses runOfficeSuite itself, as the workbook conversion does.
QString exportToPdf(const QString& document, const QTemporaryDir& folder, const Report& report, const SuiteRun& how)
{
    const OstPlatform::OfficeConversionResult result =
        runOfficeSuite(document, QStringLiteral("pdf"), folder, report, how);
    if (!result.ok)
        report.log(result.error);
    return result.ok ? result.outputFile : QString();
}

std::unique_ptr<Poppler::Document> openPdf(const QString& file)
{
    std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setRenderHint(Poppler::Document::TextHinting, true);
    document->setPaperColor(Qt::white);
    return document;
}

namespace {

// Scales size down as a whole (aspect kept) until both sides fit.
QSize clamped(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        size = size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio);
    // Scaling a very thin size can truncate its short side to 0: 100000 by 2 becomes 8192 by 0,
    // and is lifted to 8192 by 1 here.
    return size.expandedTo(QSize(1, 1));
}

}  // namespace

QSize naturalPageSize(const QSizeF& points)
{
    // The negated comparisons also turn away NaN, which fails every comparison. From 0.5 points up
    // a side rounds to at least 1, so the result never has a side of 0.
    if (!(points.width() >= 0.5) || !(points.height() >= 0.5) || !std::isfinite(points.width()) ||
        !std::isfinite(points.height()))
        return {};
    // Whole points first (rounded: an A4 page of 595.28 by 841.89 points
    // counts as 595 by 842), then 96 pixels per inch, truncated.
    const double w = std::round(points.width());
    const double h = std::round(points.height());
    // For huge pages the factor 4/3 is left out, since clamped() shrinks the result to
    // kMaxImageSide anyway. The cap of 1e6 keeps the conversion to int in range.
    if (w * 4 / 3 > 1e6 || h * 4 / 3 > 1e6)
        return clamped(QSize(int(std::min(w, 1e6)), int(std::min(h, 1e6))));
    // Multiplied before the whole-number division, so that only the final result is truncated: 595
    // by 842 points give 2380 / 3 = 793 by 3368 / 3 = 1122 pixels.
    return clamped(QSize(int(w * 4) / 3, int(h * 4) / 3));
}

QSize fittedSlideSize(QSize requested, const QSizeF& slidePoints)
{
    if (requested.width() <= 0 || requested.height() <= 0)
        return naturalPageSize(slidePoints);
    // Each side is cut on its own, which may change the aspect of the request; the fit below
    // restores the slide's.
    requested = requested.boundedTo(QSize(kMaxImageSide, kMaxImageSide));
    const double sw = slidePoints.width();
    const double sh = slidePoints.height();
    if (!(std::abs(sw) > 0.01) || !(std::abs(sh) > 0.01))
        return requested;
    double width = requested.width();
    double height = requested.height();
    // Compares the two aspects by cross-multiplying. A request of 1000 by 1000 for a slide of 720
    // by 540 points gives 540000 against 720000, so the width stays and the height becomes 1000 *
    // 540 / 720 = 750.
    if (width * sh > height * sw)
        width = height * sw / sh;
    else
        height = width * sh / sw;
    return QSize(int(width), int(height)).expandedTo(QSize(1, 1));
}

QImage renderPage(Poppler::Document& document, int index, const QSize& size, int maxSide)
{
    // Tested before anything is drawn, so an oversized request never gets as far as allocating its
    // image.
    if (size.isEmpty() || size.width() > maxSide || size.height() > maxSide)
        return {};
    std::unique_ptr<Poppler::Page> page(document.page(index));
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    // The resolution that makes the page fill the size: 960 pixels for 720 points is 96 per inch.
    // Each axis has its own, so a size of another aspect stretches the page instead of cropping
    // it.
    const double xres = 72.0 * size.width() / points.width();
    const double yres = 72.0 * size.height() / points.height();
    QImage image = page->renderToImage(xres, yres, 0, 0, size.width(), size.height());
    if (image.isNull())
        return {};
    // Callers rely on the exact size: the workbook's cell borders are counted in pixels of this
    // image.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGB32);
}

bool isBlank(const QImage& picture)
{
    if (picture.isNull())
        return true;
    // One known format of 32 bits a pixel, which the cast of the scan lines to QRgb below depends
    // on.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // The reference is the first pixel, not white, so a page filled with any single colour counts
    // as blank too.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

bool writeDoneMarker(const QString& folder)
{
    QFile marker(QDir(folder).filePath(QStringLiteral("done.txt")));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    marker.close();
    return true;
}

}  // namespace OfficeConversion
