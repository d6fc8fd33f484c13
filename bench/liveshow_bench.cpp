// The CPU that copying a live slide show costs: the office runner's copy of
// the show's window (the capture rectangle of a 1920 x 1080 show, every
// 30 ms, into a frame block through MIT-SHM) against ffmpeg's x11grab of the
// same window at the same rate (its packets thrown away, nothing encoded),
// in the same run. Both sides count the X server's CPU besides their own
// (through MIT-SHM the server does the copy). The show is LibreOffice
// Impress on an X server of the benchmark's own, as the runner plays it.
// Target: the copy at most 1.0x the reference's CPU.
#include "officerunner/capture/frameblock.h"
#include "officerunner/capture/windowgrab.h"
#include "officerunner/converters/officesession.h"
#include "platform/privatexserver.h"

#include "childprocess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The private X server's screen, the show, the frame block and the capture rectangle all take this
// size, and the window search turns down a window of another size, so the four must change
// together.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPeriodMs = 30;
constexpr int kSeconds = 10;

// Empty until main() sets it, which has to happen before the benchmarks run, because the work
// folder is made below it.
QString g_dir;

// Two 16:9 slides of flat colour with a box and a line of text.
QByteArray presentation()
{
    QByteArray pages;
    for (const char* colour : {"#c02020", "#2040c0"}) {
        // The second character of the colour picks the page style: "#c02020" has 'c' there and
        // gets dp1, "#2040c0" has '2' and gets dp2. A changed colour must keep that difference and
        // match the fill in the styles below.
        pages += QByteArray("<draw:page draw:master-page-name=\"Default\" draw:style-name=\"dp") +
                 (colour[1] == 'c' ? "1" : "2") +
                 "\"><draw:rect draw:style-name=\"gr1\" svg:x=\"2in\" svg:y=\"2in\" svg:width=\"2in\" "
                 "svg:height=\"1in\"/><draw:frame svg:x=\"1in\" svg:y=\"4in\" svg:width=\"8in\" svg:height=\"1in\">"
                 "<draw:text-box><text:p>The show goes on</text:p></draw:text-box></draw:frame></draw:page>";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0in" fo:margin-bottom="0in"
   fo:margin-left="0in" fo:margin-right="0in" fo:page-width="10in" fo:page-height="5.625in"/></style:page-layout>
  <style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="#c02020"/></style:style>
  <style:style style:name="dp2" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="#2040c0"/></style:style>
  <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ffcc00" draw:stroke="none"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>)" +
           pages + "</office:presentation></office:body></office:document>\n";
}

// Counts the calling thread alone, so time spent asleep between ticks and work done by other
// threads of this process stay out of the sum.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// User and system time of another process, read from /proc. The kernel keeps it in clock ticks, so
// only differences over a long span, such as the ten seconds here, mean much.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return benchsupport::statCpuSeconds(stat.readAll().toStdString());
}

std::string loadLine()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().trimmed().left(20).toStdString();
}

// Sets everything up once, then measures the two copies one after the other in each iteration
// against the same running show. A failed step of the setup ends the benchmark with its reason
// before anything is measured.
void BM_ShowCopyAgainstX11Grab(benchmark::State& state)
{
    // Declared first and so destroyed last: the server and the office session, which work inside
    // this folder, are gone before it is deleted.
    QTemporaryDir work(g_dir + QStringLiteral("/show-XXXXXX"));
    const QString document = work.filePath(QStringLiteral("deck.fodp"));
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write(presentation()) < 0) {
        state.SkipWithError("the presentation could not be written");
        return;
    }
    // Closing flushes what QFile still buffers; without it the office could open a document that
    // is cut short.
    file.close();
    OstPlatform::PrivateXServer xserver;
    QString why;
    if (!xserver.start(QSize(kWidth, kHeight), work.path(), 30000, &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    VWindowGrab grab;
    if (!grab.connect(xserver.display(), xserver.cookie(), &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    OfficeConversion::OfficeSession session;
    OfficeConversion::OfficeSession::Setup setup;
    setup.workFolder = work.path();
    setup.display = xserver.display();
    setup.authorityFile = xserver.authorityFile();
    if (!session.start(setup, &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const auto opened = session.call({{QStringLiteral("do"), QStringLiteral("open")},
                                      {QStringLiteral("path"), document},
                                      {QStringLiteral("hidden"), false}},
                                     120000, false, &why);
    const auto shown = session.call({{QStringLiteral("do"), QStringLiteral("show")},
                                     {QStringLiteral("width"), kWidth},
                                     {QStringLiteral("height"), kHeight}},
                                    120000, false, &why);
    // An answer to "show" is not enough: it must also hold "slides" to count as a running show.
    if (!opened || !shown || !shown->contains(QStringLiteral("slides"))) {
        state.SkipWithError(OfficeConversion::bridgeError(shown ? shown : opened, why).toStdString().c_str());
        return;
    }
    std::optional<std::uint32_t> window;
    // The show's window can appear some time after the call returns, so this looks up to 400
    // times, 50 ms apart, about 20 seconds in all. The largest window counts only at the full show
    // size; until then it may be another window of the office.
    for (int i = 0; i < 400 && !window; ++i) {
        window = grab.largestMapped();
        if (window && grab.geometry(*window).size() != QSize(kWidth, kHeight))
            window.reset();
        if (!window)
            QThread::msleep(50);
    }
    if (!window) {
        state.SkipWithError("no slide-show window");
        return;
    }
    VFrameBlock block(QStringLiteral("liveshow-bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The block has to be open before prepare() is called, which is given the block's id so that
    // the copy lands in its memory.
    if (!block.open(kWidth, kHeight, &why) ||
        !grab.prepare(*window, QRect(0, 0, kWidth, kHeight), block.systemId(), &why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const std::string windowId = std::to_string(*window);

    double ours = 0;
    double reference = 0;
    int frames = 0;
    for (auto _ : state) {
        // The runner's copy: one tick every 30 ms.
        const double serverBefore = processCpuSeconds(xserver.pid());
        // Read after the server's figure, so that parsing /proc is not charged to the copy.
        const double threadBefore = threadCpuSeconds();
        const auto start = Clock::now();
        int copied = 0;
        // Ticks are counted from the start and not from the end of the last copy, so a late one
        // does not shift the rest. They fall at 0, 30, ... 9990 ms, which makes 334 copies in ten
        // seconds.
        for (auto due = start; due < start + std::chrono::seconds(kSeconds); due += std::chrono::milliseconds(kPeriodMs)) {
            std::this_thread::sleep_until(due);
            copied += block.writeWith([&](char* pixels) { return grab.grab(pixels); }, 1) ? 1 : 0;
        }
        ours += threadCpuSeconds() - threadBefore + processCpuSeconds(xserver.pid()) - serverBefore;
        frames += copied;

        // ffmpeg's x11grab of the same window at the same rate.
        const std::string authority = "XAUTHORITY=" + xserver.authorityFile().toStdString();
        ::putenv(const_cast<char*>(authority.c_str()));
        // Read afresh, so that the server's work for the runner's copy is not charged to ffmpeg.
        const double serverBeforeRef = processCpuSeconds(xserver.pid());
        // The rate is 1000 / 30, about 33.33 frames a second, to match the 30 ms tick. Leaving out
        // the pointer and copying packets to the null output keep drawing and encoding out of the
        // reference.
        benchsupport::Process ffmpeg({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate",
                                      std::to_string(1000.0 / kPeriodMs), "-draw_mouse", "0", "-window_id", windowId,
                                      "-i", xserver.display().toStdString(), "-t", std::to_string(kSeconds), "-c",
                                      "copy", "-f", "null", "-"});
        rusage usage{};
        if (!ffmpeg.finish(&usage))
            state.SkipWithError("ffmpeg x11grab failed");
        // ffmpeg's user and system time, start-up included, plus what the server spent meanwhile.
        reference += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 +
                     processCpuSeconds(xserver.pid()) - serverBeforeRef;
    }
    const int n = int(state.iterations());
    state.counters["copy_cpu_s"] = ours / n;
    state.counters["x11grab_cpu_s"] = reference / n;
    // Below 1 the runner's copy is the cheaper one. The guard avoids dividing by zero when no
    // reference was measured.
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    std::printf("%d s of a %dx%d show every %d ms: the runner's copy %.3f CPU s (%d frames%s), ffmpeg x11grab %.3f CPU s, "
                "%.2fx (load %s)\n",
                kSeconds, kWidth, kHeight, kPeriodMs, ours / n, frames / n, grab.isShared() ? ", MIT-SHM" : "",
                reference / n, reference > 0 ? ours / reference : 0.0, loadLine().c_str());
    // Taken down in reverse: the grab lets go before the block it writes into, and the office
    // before the server it is shown on.
    grab.release();
    block.release();
    session.kill();
    xserver.stop();
}
// The count is fixed because one iteration takes about 20 seconds, ten for each side.
BENCHMARK(BM_ShowCopyAgainstX11Grab)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp() writes the final name into this array, so it must be writable and cannot be a
    // string literal.
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return 1;
    const std::string home = dir;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_dir = QString::fromStdString(home);
    // Built after the environment is set, as Qt picks its platform plugin here. It also removes
    // Qt's own options from argv before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
