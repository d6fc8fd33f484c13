// A 20-page and a 100-page text document converted to page images by the runner's text
// document conversion (office suite to PDF with a throw-away profile, pages
// drawn by the PDF renderer into "1.png" ... "20.png" and "done.txt"),
// against the office suite's own "soffice --convert-to pdf" (with a private
// profile of its own that the first run sets up, as a user's would be)
// followed by "pdftocairo -png" at the same 96 pixels per inch, on the same
// file in the same run. Target: within 1.3x of the plain pipeline.
#include "officerunner/converters/documentconversion.h"
#include "platform/officeconvert.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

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
