// Time to the first and to the last page of a 30-page text document and a
// 30-slide presentation through the runner's conversions, against the whole
// document exported first and drawn after.
//
// A 20-page and a 100-page text document converted to page images by the runner's text
// document conversion (office suite to PDF with a throw-away profile, pages
// drawn by the PDF renderer into "1.png" ... "20.png" and "done.txt"),
// against the office suite's own "soffice --convert-to pdf" (with a private
// profile of its own that the first run sets up, as a user's would be)
// followed by "pdftocairo -png" at the same 96 pixels per inch, on the same
// file in the same run. Target: within 1.3x of the plain pipeline.
#include "officerunner/converters/documentconversion.h"
#include "officerunner/converters/pdfpages.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <poppler-qt5.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QString g_dir;
QString g_document;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A text document of that many pages: plain text the suite turns into its
// format (31 lines of this length fill one page of the suite's default page).
bool makeDocument(int pages)
{
    QFile text(g_dir + QStringLiteral("/report.txt"));
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int line = 1; line <= pages * 31; ++line)
        text.write("Line " + QByteArray::number(line) +
                   ": the quick brown fox jumps over the lazy dog while the show keeps running.\n");
    text.close();
    OstPlatform::OfficeConversion request;
    request.input = text.fileName();
    request.filter = QStringLiteral("odt");
    request.outputFolder = g_dir;
    OstPlatform::OfficeConverter converter;
    const OstPlatform::OfficeConversionResult result = converter.run(request);
    g_document = result.outputFile;
    return result.ok;
}

// The kernel's load averages, for the figures' context.
std::string loadLine()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().trimmed().left(20).toStdString();
}

int pngCount(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size();
}

bool plainPipeline(const QString& profile, const QString& folder)
{
    QDir().mkpath(folder);
    const QString profileUrl = QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded);
    if (!runProgram(QStringLiteral("soffice"),
                    {QStringLiteral("-env:UserInstallation=") + profileUrl, QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), folder,
                     g_document}))
        return false;
    return runProgram(QStringLiteral("pdftocairo"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                                     folder + QStringLiteral("/report.pdf"),
                                                     folder + QStringLiteral("/page")});
}

void BM_TextDocumentPages(benchmark::State& state)
{
    if (!makeDocument(int(state.range(0)))) {
        state.SkipWithError("the document could not be made");
        return;
    }
    const QString profile = g_dir + QStringLiteral("/plain-profile");
    // The plain pipeline's profile is set up once, outside the timing.
    if (!plainPipeline(profile, g_dir + QStringLiteral("/warm"))) {
        state.SkipWithError("soffice or pdftocairo failed");
        return;
    }
    OfficeConversion::Report report;
    report.log = [](const QString&) {};
    report.success = [](const QString&) { return true; };
    report.failure = [](const QString&) { return false; };

    double ours = 0;
    double plain = 0;
    int run = 0;
    int pages = 0;
    for (auto _ : state) {
        ++run;
        const QString oursFolder = g_dir + QStringLiteral("/ours%1-%2").arg(state.range(0)).arg(run);
        auto start = Clock::now();
        if (!OfficeConversion::convertTextDocument(g_document, oursFolder, report))
            state.SkipWithError("the conversion failed");
        ours += seconds(start);
        pages = pngCount(oursFolder);

        const QString plainFolder = g_dir + QStringLiteral("/plain%1-%2").arg(state.range(0)).arg(run);
        start = Clock::now();
        if (!plainPipeline(profile, plainFolder))
            state.SkipWithError("the plain pipeline failed");
        plain += seconds(start);
        if (pngCount(plainFolder) != pages)
            state.SkipWithError("the two pipelines made different page counts");
    }
    const double ratio = plain > 0 ? ours / plain : 0;
    state.counters["pages"] = pages;
    state.counters["ratio"] = ratio;
    std::printf("text document of %d pages: ours %.2f s, soffice + pdftocairo %.2f s, ratio %.2f (target 1.30)\n",
                pages, ours / state.iterations(), plain / state.iterations(), ratio);
}
BENCHMARK(BM_TextDocumentPages)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->Iterations(3);

// A presentation of that many 16:9 slides, each its own background, a box
// and a line of text, as flat XML that the suite reads as it is.
bool makeDeck(int slides, const QString& path)
{
    QByteArray styles;
    QByteArray pages;
    for (int i = 0; i < slides; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray colour = QByteArray("#") + QByteArray::number(0x203040 + i * 0x050301, 16).rightJustified(6, '0');
        styles += "<style:style style:name=\"dp" + n + "\" style:family=\"drawing-page\"><style:drawing-page-properties "
                  "draw:fill=\"solid\" draw:fill-color=\"" + colour + "\"/></style:style>\n";
        pages += "<draw:page draw:name=\"s" + n + "\" draw:style-name=\"dp" + n + "\" draw:master-page-name=\"Default\">"
                 "<draw:rect svg:x=\"1in\" svg:y=\"1in\" svg:width=\"2in\" svg:height=\"1in\"/>"
                 "<draw:frame svg:x=\"1in\" svg:y=\"3in\" svg:width=\"8in\" svg:height=\"1in\"><draw:text-box><text:p>Slide " +
                 QByteArray::number(i + 1) + " of the show</text:p></draw:text-box></draw:frame></draw:page>\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0in" fo:margin-bottom="0in"
   fo:margin-left="0in" fo:margin-right="0in" fo:page-width="10in" fo:page-height="5.625in"/></style:page-layout>
)" + styles + R"( </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
)" + pages + R"(</office:presentation></office:body></office:document>
)");
    return true;
}

// The reference: the document exported whole to PDF by one run of the
// suite, then drawn page by page (as the runner did before it exported the
// first page on its own). The seconds to the first page image go into
// firstAt; false when the suite or the PDF failed.
bool wholeExportFirst(const QString& document, const QString& folder, bool deck, double& firstAt)
{
    const auto start = Clock::now();
    OfficeConversion::Report report;
    report.log = [](const QString&) {};
    report.success = [](const QString&) { return true; };
    report.failure = [](const QString&) { return false; };
    OfficeConversion::SuiteRun how;
    how.timeoutMs = 300000;
    QTemporaryDir work;
    const QString pdf = OfficeConversion::exportToPdf(document, work, report, how);
    std::unique_ptr<Poppler::Document> pages = pdf.isEmpty() ? nullptr : OfficeConversion::openPdf(pdf);
    if (!pages)
        return false;
    QDir().mkpath(folder);
    for (int index = 0; index < pages->numPages(); ++index) {
        QSize size;
        if (std::unique_ptr<Poppler::Page> page{pages->page(index)})
            size = deck ? OfficeConversion::fittedSlideSize(QSize(1920, 1080), page->pageSizeF())
                        : OfficeConversion::naturalPageSize(page->pageSizeF());
        const QImage image = OfficeConversion::renderPage(*pages, index, size);
        if (image.isNull() || !image.save(QDir(folder).filePath(QStringLiteral("%1.png").arg(index + 1))))
            return false;
        if (index == 0)
            firstAt = seconds(start);
    }
    OfficeConversion::writeDoneMarker(folder);
    return true;
}

// Time to the first page (the success reply, when the main program starts
// showing the document) and to the last ("done.txt") of a 30-page text
// document and a 30-slide presentation through the runner's conversions.
void BM_FirstAndLastPage(benchmark::State& state)
{
    const bool deck = state.range(0) == 1;
    QString document;
    if (deck) {
        document = g_dir + QStringLiteral("/deck30.fodp");
        if (!makeDeck(30, document)) {
            state.SkipWithError("the presentation could not be written");
            return;
        }
    } else {
        if (!makeDocument(30)) {
            state.SkipWithError("the document could not be made");
            return;
        }
        document = g_document;
    }
    double first = 0;
    double last = 0;
    double wholeFirst = 0;
    double wholeLast = 0;
    int run = 0;
    int pages = 0;
    for (auto _ : state) {
        ++run;
        const QString folder = g_dir + QStringLiteral("/firstlast%1-%2").arg(state.range(0)).arg(run);
        const auto start = Clock::now();
        double firstAt = -1;
        OfficeConversion::Report report;
        report.log = [](const QString&) {};
        report.success = [&](const QString&) {
            if (firstAt < 0)
                firstAt = seconds(start);
            return true;
        };
        report.failure = [](const QString&) { return false; };
        const bool ok = deck ? OfficeConversion::convertPresentation(document, folder, QSize(1920, 1080), report)
                             : OfficeConversion::convertTextDocument(document, folder, report);
        if (!ok || firstAt < 0)
            state.SkipWithError("the conversion failed");
        last += seconds(start);
        first += firstAt;
        pages = pngCount(folder);

        const QString wholeFolder = folder + QStringLiteral("-whole");
        const auto wholeStart = Clock::now();
        double wholeFirstAt = 0;
        if (!wholeExportFirst(document, wholeFolder, deck, wholeFirstAt))
            state.SkipWithError("the reference's export failed");
        wholeLast += seconds(wholeStart);
        wholeFirst += wholeFirstAt;
        if (pngCount(wholeFolder) != pages)
            state.SkipWithError("the runner and the reference made different page counts");
    }
    const int n = int(state.iterations());
    state.counters["pages"] = pages;
    state.counters["first_s"] = first / n;
    state.counters["last_s"] = last / n;
    state.counters["whole_first_s"] = wholeFirst / n;
    state.counters["whole_last_s"] = wholeLast / n;
    std::printf("%s of %d pages: first page after %.2f s, last after %.2f s; reference (whole export, then the "
                "pages): first after %.2f s, last after %.2f s (load %s)\n",
                deck ? "presentation" : "text document", pages, first / n, last / n, wholeFirst / n, wholeLast / n,
                loadLine().c_str());
}
BENCHMARK(BM_FirstAndLastPage)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return 1;
    const std::string home = dir;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_dir = QString::fromStdString(home);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
