// Saving and opening a project of 1,000 file items in 20 programs, against a
// plain QXmlStreamWriter / QXmlStreamReader pass over the same tree and file
// in the same run. The save includes what makes it safe (temporary file,
// flush to disk, rename, the thumbnail companion); the plain write also
// flushes its file to disk, so the ratio shows the cost of the document code
// and not of the disk. Target: within 3x of the plain pass.
//
// Opening and closing a project of 300 pictures (1920 x 1080 JPEG, all in the
// media group), as the operator does it in the program: the whole program
// runs in a child process on an X server of its own (the main window shown,
// the play page with its media library); it opens the project as the recent
// list does, until every picture is probed and shows its thumbnail in its
// tile, and closes it as the file menu does, until the library is empty.
// Against reading the same pictures' headers in the same process. Target:
// within 2x of reading the headers.
#include "childprocess.h"

#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "shell/mainwindow.h"
#include "shell/playpage.h"
#include "shell/startup.h"
#include "tests/floorregistrations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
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

// ---- a project of 300 pictures, in the program --------------------------------------------

constexpr int kPictures = 300;
constexpr int kPictureRounds = 10;  // OST_BENCH_ROUNDS sets another number
const char* const kChildSwitch = "--picture-project-child";

// The pictures of the project, each its own colour and number.
QStringList makePictures(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < kPictures; ++i) {
        const QString file = folder + QStringLiteral("/picture %1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        files << file;
        if (QFileInfo::exists(file))
            continue;
        QImage picture(1920, 1080, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 360 / kPictures, 200, 200));
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(300);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        picture.save(file, "JPG", 85);
    }
    return files;
}

// "one five" minutes of the load average, as the runs print it beside their ratios.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

// The reference: each picture's header read for its size.
double readHeaders(const QStringList& pictures)
{
    const auto start = Clock::now();
    for (const QString& file : pictures) {
        QSize size = QImageReader(file).size();
        benchmark::DoNotOptimize(size);
    }
    return seconds(start);
}

QList<VMediaPlayerWidget*> libraryTiles()
{
    OstrevaneWindow* window = OstrevaneWindow::existingInstance();
    QWidget* library = window && window->playPage() ? window->playPage()->mediaLibrary() : nullptr;
    return library ? library->findChildren<VMediaPlayerWidget*>() : QList<VMediaPlayerWidget*>();
}

// Runs the program's events until done() holds (false after two minutes).
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

// Open: every picture probed, with its thumbnail, in a tile of the library.
bool libraryShowsAll()
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->allMediaItems(items);
    int pictures = 0;
    for (VMediaItemBase* item : items) {
        if (item->type() != MediaType::Picture)
            continue;
        if (item->initState() == InitOpening || item->thumbnail().isNull())
            return false;
        ++pictures;
    }
    if (pictures != kPictures)
        return false;
    int tiles = 0;
    for (VMediaPlayerWidget* tile : libraryTiles())
        tiles += tile->mediaItem() && tile->mediaItem()->type() == MediaType::Picture && tile->isVisible();
    return tiles == kPictures;
}

// Closed: no item left, nor any tile of one.
bool libraryEmpty()
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->allMediaItems(items);
    return items.isEmpty() && libraryTiles().isEmpty();
}

// The child: the whole program on the X server of DISPLAY. Makes the project
// once (pictures added, saved, closed), then opens and closes it round by
// round; prints "round <open s> <close s> <headers s>" for each.
int runPictureProjectChild(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    // The program's own lines go to a file; the benchmark reads the rounds.
    if (!std::freopen((folder + QStringLiteral("/program.log")).toLocal8Bit().constData(), "w", stderr))
        return 2;
    int programArgc = 1;
    VStartedProgram started;
    if (!startOstrevane(programArgc, argv, started))
        return 3;
    const QStringList pictures = makePictures(folder + QStringLiteral("/pictures"));
    const QString project = folder + QStringLiteral("/pictures.orv");
    VProjectManager* projects = VProjectManager::instance();
    VMediaManager* media = VMediaManager::instance();
    if (!projects->createProjectCommand(project) || !runUntil([&] { return projects->isProjectOpen(); }))
        return 4;
    for (const QString& file : pictures)
        media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), file, QFileInfo(file).size(), true);
    if (!runUntil(libraryShowsAll) || !projects->saveProject())
        return 5;
    projects->closeProjectCommand();
    if (!runUntil(libraryEmpty))
        return 6;
    std::printf("ready\n");
    const int rounds = qEnvironmentVariableIsSet("OST_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("OST_BENCH_ROUNDS")
                                                                     : kPictureRounds;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        if (!projects->openProject(project, false) || !runUntil(libraryShowsAll))
            return 7;
        const double open = seconds(start);
        start = Clock::now();
        projects->closeProjectCommand();
        if (!runUntil(libraryEmpty))
            return 8;
        const double close = seconds(start);
        std::printf("round %.6f %.6f %.6f\n", open, close, readHeaders(pictures));
        std::fflush(stdout);
    }
    stopOstrevane(started);
    return 0;
}

// An X server of its own for the child, on DISPLAY; null when none started.
std::unique_ptr<benchsupport::Process> startXServer()
{
    return benchsupport::startXServer("1920x1080x24", nullptr, {"+extension", "RANDR"});
}

void BM_OpenAndCloseAPictureProject(benchmark::State& state)
{
    const std::unique_ptr<benchsupport::Process> server = startXServer();
    if (!server) {
        state.SkipWithError("no X server (Xvfb) started");
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        state.SkipWithError("the benchmark's own program is not found");
        return;
    }
    benchsupport::Process child({std::string(self, std::size_t(length)), kChildSwitch,
                                 (g_dir + QStringLiteral("/pictureproject")).toStdString()},
                                true);
    double openTime = 0;
    double closeTime = 0;
    double headerTime = 0;
    int rounds = 0;
    std::string line;
    for (auto _ : state) {
        while (child.readLine(&line)) {
            std::istringstream fields(line);
            std::string word;
            double open = 0, close = 0, headers = 0;
            if (fields >> word >> open >> close >> headers && word == "round") {
                openTime += open;
                closeTime += close;
                headerTime += headers;
                ++rounds;
            }
        }
    }
    if (!child.finish(nullptr) || rounds == 0) {
        QFile log(g_dir + QStringLiteral("/pictureproject/program.log"));
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            std::printf("the program's last lines:\n");
            for (int i = std::max(0, int(lines.size()) - 25); i < lines.size(); ++i)
                std::printf("  %s\n", lines[i].constData());
        }
        state.SkipWithError("the program did not open and close the project");
        return;
    }
    state.counters["open_ratio"] = openTime / headerTime;
    state.counters["close_ratio"] = closeTime / headerTime;
    std::printf("%d pictures, %d rounds (load %s): open %.1f ms, close %.1f ms, headers read %.1f ms; "
                "ratios %.2f and %.2f (target 2.00)\n",
                kPictures, rounds, loadAverage().c_str(), openTime * 1000 / rounds,
                closeTime * 1000 / rounds, headerTime * 1000 / rounds, openTime / headerTime,
                closeTime / headerTime);
}
BENCHMARK(BM_OpenAndCloseAPictureProject)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // The program's side of the picture project (see above), with the
    // environment the benchmark gave it.
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0)
        return runPictureProjectChild(argc, argv);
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
    installTestRegistrations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
