// Saving and opening a project of 1,000 file items in 20 programs, against a
// plain QXmlStreamWriter / QXmlStreamReader pass over the same tree and file
// in the same run. The save includes what makes it safe (temporary file,
// flush to disk, rename, the thumbnail companion); the plain write also
// flushes its file to disk, so the ratio shows the cost of the document code
// and not of the disk. Target: within 3x of the plain pass.
#include "model/projectmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

QString g_dir;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

QString guid(int kind, int n) { return QStringLiteral("{%1-0000-4000-8000-%2}").arg(kind, 8, 16, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0')); }

VDataPack fileNode(int program, int n)
{
    VDataPack f;
    f.setName(QStringLiteral("file"));
    const QString name = QStringLiteral("clip %1-%2.mp4").arg(program).arg(n);
    const std::pair<const char*, QVariant> attributes[] = {
        {"name", name}, {"guid", guid(0xe, program * 1000 + n)}, {"cloneID", QStringLiteral("null")},
        {"offsettime", 0}, {"starttime", qint64(n) * 40}, {"endtime", 0}, {"playtime", 12000},
        {"position", QStringLiteral("%1,0,1920,0,0,1080,1920,1080").arg(n)}, {"type", 1}, {"angle", 0},
        {"enableaudio", true}, {"locked", false}, {"loop", true}, {"startAlpha", true},
        {"enableYCStretch", true}, {"resourceid", guid(0xb, n % 50)}, {"playMode", 0}, {"endMode", 0},
        {"nextPlayResourceId", QString()}, {"fAngle", 0.0}, {"fAspect", 1.7777777777777777}, {"iVolume", 100},
        {"timeInterval", 10000}, {"keepAspect", false}, {"transparent", true}, {"width", 1920},
        {"height", 1080}, {"startPage", 1}, {"enableSpecifyStartPage", false}, {"playCount", 1},
        {"continueProgress", false}, {"enableTimeCut", false}, {"lotteryDisplayMode", 0},
        {"lostSigSrcState", 0}, {"layerIndex", n % 2}};
    for (const auto& [key, value] : attributes)
        f.setAttribute(QLatin1String(key), value);
    return f;
}

// A project of 20 programs with two layers each and 50 file items a program.
VDataPack bigProject()
{
    VDataPack root;
    root.setName(QStringLiteral("Project"));
    root.setAttribute(QStringLiteral("product"), QStringLiteral("Ostrevane M7"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("2.2.0.12412"));
    root.setAttribute(QStringLiteral("project_version"), QStringLiteral("2.9"));
    root.setAttribute(QStringLiteral("guid"), guid(0xa, 1));
    auto named = [](const char* name) {
        VDataPack p;
        p.setName(QLatin1String(name));
        return p;
    };
    root.appendChild(named("MonitorLayout"));
    VDataPack programs = named("Programs");
    for (int p = 0; p < 20; ++p) {
        VDataPack program = named("Program");
        program.setAttribute(QStringLiteral("name"), QStringLiteral("Program %1").arg(p));
        program.setAttribute(QStringLiteral("guid"), guid(0xc, p));
        program.setAttribute(QStringLiteral("useFlag"), 1);
        program.setAttribute(QStringLiteral("alpha"), 1.0);
        VDataPack layers = named("LayerList");
        for (int l = 0; l < 2; ++l) {
            VDataPack layer = named("layer");
            layer.setAttribute(QStringLiteral("guid"), guid(0xd, p * 2 + l));
            layer.setAttribute(QStringLiteral("name"), QStringLiteral("Layer %1").arg(l + 1));
            for (int f = l; f < 50; f += 2)
                layer.appendChild(fileNode(p, f));
            layers.appendChild(layer);
        }
        program.appendChild(layers);
        programs.appendChild(program);
    }
    root.appendChild(programs);
    VDataPack libs = named("Medialibs");
    VDataPack group = named("MediaGroup");
    group.setAttribute(QStringLiteral("name"), QStringLiteral("Clips"));
    for (int i = 0; i < 50; ++i) {
        VDataPack item = named("file");
        item.setAttribute(QStringLiteral("resourceid"), guid(0xb, i));
        item.setAttribute(QStringLiteral("path"), QStringLiteral("D:\\shows\\media\\clip %1.mp4").arg(i));
        item.setAttribute(QStringLiteral("duration"), 12000);
        group.appendChild(item);
    }
    libs.appendChild(group);
    root.appendChild(libs);
    for (const char* name : {"PrePlanGroups", "ScheduledTasks", "VideoRecord", "Serialization"})
        root.appendChild(named(name));
    return root;
}

void plainWrite(QXmlStreamWriter& writer, const VDataPack& pack)
{
    writer.writeStartElement(pack.name());
    for (const auto& [key, value] : pack.attributes())
        writer.writeAttribute(key, value.toString());
    for (const VDataPack& child : pack.node()->children)
        plainWrite(writer, child);
    writer.writeEndElement();
}

// The plain pass: the same tree straight into the file, flushed to disk.
bool plainSave(const QString& path, const VDataPack& pack)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    plainWrite(writer, pack);
    writer.writeEndDocument();
    file.flush();
    return ::fsync(file.handle()) == 0;
}

// The plain pass: every element name and attribute read as text.
qint64 plainOpen(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader reader(&file);
    qint64 texts = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString name = reader.name().toString();
        benchmark::DoNotOptimize(name);
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            QString key = a.name().toString();
            QString value = a.value().toString();
            benchmark::DoNotOptimize(key);
            benchmark::DoNotOptimize(value);
            ++texts;
        }
    }
    return reader.hasError() ? -1 : texts;
}

void report(benchmark::State& state, const char* what, double ours, double plain)
{
    const double ratio = plain > 0 ? ours / plain : 0;
    state.counters["ratio"] = ratio;
    std::printf("%s: project document %.2f ms, plain pass %.2f ms, ratio %.2f (target 3.00)\n", what,
                ours * 1000 / state.iterations(), plain * 1000 / state.iterations(), ratio);
}

void BM_SaveProject(benchmark::State& state)
{
    const VDataPack pack = bigProject();
    const QString ours = g_dir + QStringLiteral("/show.orv");
    const QString theirs = g_dir + QStringLiteral("/plain.orv");
    double oursTime = 0;
    double plainTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        QString error;
        if (!VProjectManager::instance()->writeProjectFile(ours, pack, &error))
            state.SkipWithError(error.toUtf8().constData());
        oursTime += seconds(start);
        start = Clock::now();
        if (!plainSave(theirs, pack))
            state.SkipWithError("plain write failed");
        plainTime += seconds(start);
    }
    state.counters["bytes"] = double(QFile(ours).size());
    report(state, "save", oursTime, plainTime);
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenProject(benchmark::State& state)
{
    const QString path = g_dir + QStringLiteral("/open.orv");
    if (!VProjectManager::instance()->writeProjectFile(path, bigProject())) {
        state.SkipWithError("the project could not be written");
        return;
    }
    double oursTime = 0;
    double plainTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const VDataPack pack = VProjectManager::readProjectXml(path);
        if (!pack.isValid())
            state.SkipWithError("the project did not open");
        oursTime += seconds(start);
        start = Clock::now();
        if (plainOpen(path) < 0)
            state.SkipWithError("plain read failed");
        plainTime += seconds(start);
    }
    report(state, "open", oursTime, plainTime);
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    // Settings and the recent-project list go to a folder of the run's own.
    char pattern[] = "/tmp/ost-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return 1;
    const std::string home = dir;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    g_dir = QString::fromStdString(home);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
