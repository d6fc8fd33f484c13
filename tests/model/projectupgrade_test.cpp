// Opening project files through the upgrade: a file of every older layout
// becomes the current layout and keeps its content; the companion thumbnails
// come from the file the version names; foreign, old, new, incomplete and
// broken files get the operator's message and load nothing; hostile images
// are refused from their header before anything is decoded; nothing on disk
// changes.
#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "model/projectupgrade.h"
#include "tests/questionanswers.h"
#include "tests/sharedmedia.h"
#include "ui/framedialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>
#include <optional>

namespace {

// ---------------------------------------------------------------------------
// Fixture files

const QString kOldLayerGuid = QStringLiteral("{0badc0de-0000-4000-8000-000000000001}");

const QString kMonitors = QStringLiteral("<Monitors><Monitor name=\"m1\"/></Monitors>");
const QString kScreens = QStringLiteral("<Screens><Screen name=\"s1\"/></Screens>");
const QString kLayout = QStringLiteral("<MonitorLayout><Ostrevane>") + kMonitors + kScreens +
                        QStringLiteral("</Ostrevane></MonitorLayout>");
const QString kPrograms = QStringLiteral("<Programs><Program name=\"P1\"><LayerList>"
                                         "<layer name=\"L1\" guid=\"%1\"><File path=\"/a.mp4\"/></layer>"
                                         "<layer name=\"L2\"/><Layer name=\"kept\"/>"
                                         "</LayerList></Program></Programs>")
                              .arg(kOldLayerGuid);
const QString kMedialibs = QStringLiteral("<Medialibs><Group name=\"g\"/></Medialibs>");
const QString kScheduled = QStringLiteral("<ScheduledTasks/>");
const QString kVideoRecord = QStringLiteral("<VideoRecord enable=\"true\"/>");
const QString kSerialization = QStringLiteral("<Serialization data=\"\"/>");

// Preplans r0 and r1 name a picture, r2 one that does not exist. Before 2.6 a
// preplan holds its files itself; from 2.6 on inside Program/LayerList/Layer.
QString prePlans(bool programLayout, const QString& picture)
{
    auto content = [programLayout](const QString& files) {
        return programLayout ? QStringLiteral("<Program><LayerList><Layer>") + files +
                                   QStringLiteral("</Layer></LayerList></Program>")
                             : files;
    };
    const QString plan = QStringLiteral("<PrePlan resourceid=\"%1\" path=\"%2\">%3</PrePlan>");
    return QStringLiteral("<PrePlanGroups><Group name=\"pg\">") +
           plan.arg(QStringLiteral("r0"), picture, content(QStringLiteral("<File a=\"0\"/>"))) +
           plan.arg(QStringLiteral("r1"), picture, content(QStringLiteral("<File a=\"1\"/><File a=\"2\"/>"))) +
           plan.arg(QStringLiteral("r2"), QStringLiteral("/nonexistent/picture.png"), content(QString())) +
           QStringLiteral("</Group></PrePlanGroups>");
}

// The root children a file of that version holds.
QStringList partsOf(const QString& version, const QString& picture)
{
    const bool programLayout = !(version == QLatin1String("2.3") || version == QLatin1String("2.4") ||
                                 version == QLatin1String("2.5"));
    const QString plans = prePlans(programLayout, picture);
    if (version == QLatin1String("2.8"))
        return {kLayout, kPrograms, kMedialibs, plans, kScheduled, kSerialization};
    if (version == QLatin1String("2.9") || version.startsWith(QLatin1String("2.9.")) ||
        version == QLatin1String("3.0"))
        return {kLayout, kPrograms, kMedialibs, plans, kScheduled, kVideoRecord, kSerialization};
    return {kMonitors, kScreens, kPrograms, kMedialibs, plans, kScheduled, kSerialization};
}

QByteArray projectXml(const std::optional<QString>& version, const QStringList& parts,
                      const std::optional<QString>& product = QStringLiteral("Ostrevane M7"))
{
    QString root = QStringLiteral("<Project");
    if (product)
        root += QStringLiteral(" product=\"%1\"").arg(*product);
    root += QStringLiteral(" version=\"2.2.0.12412\"");
    if (version)
        root += QStringLiteral(" project_version=\"%1\"").arg(*version);
    root += QStringLiteral(" guid=\"{11111111-2222-4333-8444-555555555555}\">");
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + root + parts.join(QString()) +
            QStringLiteral("</Project>\n"))
        .toUtf8();
}

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The companion's stream form, written with the toolkit's own map and image streaming.
QByteArray companionBytes(const QMap<QString, QImage>& map)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << map;
    return bytes;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header (with a valid checksum) claims the given size.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = pngBytes(filled(4, 4, Qt::green));
    auto put = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, crc32(png.mid(12, 17)));
    return png;
}

// A companion stream by hand: count, then (key, marker, raw image bytes).
QByteArray handStream(quint32 count, const QList<std::pair<QString, QByteArray>>& entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count;
    for (const auto& [key, png] : entries) {
        out << key << qint32(png.isEmpty() ? 0 : 1);
        out.writeRawData(png.constData(), png.size());
    }
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Every file below the folder with the digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile())
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

// ---------------------------------------------------------------------------
// The operator: every box shown, answered from a queue (No when it runs dry).

struct Box
{
    int kind;
    QString title;
    QString text;
    int buttons;
    int defaultButton;
};

class Counter : public QObject
{
public:
    explicit Counter(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~Counter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

class ProjectUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        upgrade = VProjectUpgrade::instance();
        operatorAnswers.emplace();
        operatorAnswers->reply = [this](const VQuestion& q) {
            boxes.push_back({int(q.kind), q.title, q.text, q.buttons, q.defaultButton});
            if (answers.empty())
                return int(VFrameDialog::No);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
    void TearDown() override { operatorAnswers.reset(); }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Writes a project file and returns its path.
    QString project(const QString& name, const QByteArray& xml)
    {
        const QString path = file(name);
        writeFile(path, xml);
        return path;
    }

    std::shared_ptr<VProjectData> open(const QString& path)
    {
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        auto data = upgrade->loadAndUpgrade(path);
        EXPECT_EQ(snapshot(dir.path()), before) << "opening changed files on disk";
        return data;
    }

    QTemporaryDir dir;
    VProjectUpgrade* upgrade = nullptr;
    std::optional<QuestionAnswers> operatorAnswers;
    std::vector<Box> boxes;
    std::deque<int> answers;
};

QStringList childNames(const VDataPack& pack)
{
    QStringList names;
    for (const VDataPack& child : pack.children())
        names << child.name();
    return names;
}

VDataPack path(VDataPack pack, std::initializer_list<int> indexes)
{
    for (int i : indexes)
        pack = pack.isValid() ? pack.childAt(i) : pack;
    return pack;
}

const QStringList kCurrentLayout = {"MonitorLayout", "Programs",    "Medialibs",    "PrePlanGroups",
                                    "ScheduledTasks", "VideoRecord", "Serialization"};

// The content every fixture carries, checked in the current layout.
void expectCurrentLayout(const VDataPack& root, bool layerGuidsRenewed, bool videoRecordFromFile)
{
    ASSERT_EQ(childNames(root), kCurrentLayout);

    const VDataPack layout = root.childAt(0);
    ASSERT_EQ(childNames(layout), QStringList{"Ostrevane"});
    EXPECT_EQ(childNames(layout.childAt(0)), (QStringList{"Monitors", "Screens"}));
    EXPECT_EQ(path(layout, {0, 0, 0}).attribute("name").toString(), "m1");
    EXPECT_EQ(path(layout, {0, 1, 0}).attribute("name").toString(), "s1");

    const VDataPack layers = path(root, {1, 0, 0});
    ASSERT_EQ(childNames(layers), (QStringList{"layer", "layer", "Layer"}));
    const QString g1 = layers.childAt(0).attribute("guid").toString();
    const QString g2 = layers.childAt(1).attribute("guid").toString();
    const QRegularExpression braces(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"));
    if (layerGuidsRenewed) {
        EXPECT_TRUE(braces.match(g1).hasMatch()) << g1.toStdString();
        EXPECT_TRUE(braces.match(g2).hasMatch()) << g2.toStdString();
        EXPECT_NE(g1, kOldLayerGuid);
        EXPECT_NE(g1, g2);
    } else {
        EXPECT_EQ(g1, kOldLayerGuid);
        EXPECT_FALSE(layers.childAt(1).hasAttribute("guid"));
    }
    EXPECT_FALSE(layers.childAt(2).hasAttribute("guid")) << "only nodes named \"layer\" get a guid";
    EXPECT_EQ(childNames(layers.childAt(0)), QStringList{"File"});

    const VDataPack group = path(root, {3, 0});
    ASSERT_EQ(childNames(group), (QStringList{"PrePlan", "PrePlan", "PrePlan"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(childNames(group.childAt(i)), QStringList{"Program"});
        ASSERT_EQ(childNames(path(group, {i, 0})), QStringList{"LayerList"});
        ASSERT_EQ(childNames(path(group, {i, 0, 0})), QStringList{"Layer"});
    }
    const VDataPack r1 = path(group, {1, 0, 0, 0});
    ASSERT_EQ(childNames(r1), (QStringList{"File", "File"}));
    EXPECT_EQ(r1.childAt(0).attribute("a").toString(), "1");
    EXPECT_EQ(r1.childAt(1).attribute("a").toString(), "2");
    EXPECT_EQ(path(group, {2, 0, 0, 0}).childCount(), 0);

    const VDataPack record = root.childAt(5);
    EXPECT_EQ(record.childCount(), 0);
    EXPECT_EQ(record.attributes().size(), videoRecordFromFile ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------

TEST_F(ProjectUpgradeTest, NewestVersionIsTheLastStepAndStepsRunOldestFirst)
{
    EXPECT_EQ(upgrade->newestVersion().toString(), "2.9");
    QStringList versions;
    for (const VProjectUpgradeStep& step : upgrade->steps())
        versions << step.version.toString();
    EXPECT_EQ(versions, (QStringList{"2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9"}));
}

// Every version the upgrade knows opens into the current layout, with the
// thumbnails of the companion its version names (".dat" up to 2.4, ".vdat"
// from 2.5) and the upgrades only an older file needs.
TEST_F(ProjectUpgradeTest, EveryKnownVersionOpensInTheCurrentLayout)
{
    ASSERT_TRUE(sharedmedia::exists("blue.png"));
    const QString picture = sharedmedia::path("blue.png");
    struct Case
    {
        const char* version;
        const char* companion;  // the suffix this version reads
        bool preplanPicturesLoaded;
        bool layerGuidsRenewed;
    };
    const Case cases[] = {
        {"2.3", "dat", true, true},    {"2.4", "dat", false, true},   {"2.5", "vdat", false, true},
        {"2.6", "vdat", false, true},  {"2.7", "vdat", false, false}, {"2.8", "vdat", false, false},
        {"2.9", "vdat", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QString version = QString::fromLatin1(c.version);
        const QString base = QStringLiteral("show") + QString(version).remove('.');
        const QString projectPath = project(base + ".orv", projectXml(version, partsOf(version, picture)));
        const QString other = QLatin1String(c.companion) == QLatin1String("dat") ? "vdat" : "dat";
        writeFile(file(base + "." + c.companion),
                  companionBytes({{"r0", filled(8, 8, Qt::red)}, {"x", QImage()}}));
        writeFile(file(base + "." + other), companionBytes({{"wrong", filled(2, 2, Qt::black)}}));
        boxes.clear();

        const auto data = open(projectPath);
        ASSERT_TRUE(data) << (boxes.empty() ? std::string() : boxes.front().text.toStdString());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(data, upgrade->currentData());
        expectCurrentLayout(data->project, c.layerGuidsRenewed, version == "2.9");

        const QMap<QString, QImage>& thumbs = data->thumbnails;
        EXPECT_FALSE(thumbs.contains("wrong"));
        ASSERT_TRUE(thumbs.contains("r0"));
        EXPECT_EQ(thumbs.value("r0").size(), QSize(8, 8));
        EXPECT_EQ(thumbs.value("r0").pixelColor(3, 3), QColor(Qt::red)) << "a thumbnail present is kept";
        ASSERT_TRUE(thumbs.contains("x"));
        EXPECT_TRUE(thumbs.value("x").isNull());
        if (c.preplanPicturesLoaded) {
            ASSERT_TRUE(thumbs.contains("r1"));
            EXPECT_EQ(thumbs.value("r1").size(), QSize(32, 32));
            const QColor pixel = thumbs.value("r1").pixelColor(5, 5);  // ffmpeg's blue: (0, 0, 254)
            EXPECT_TRUE(pixel.blue() > 240 && pixel.red() < 16 && pixel.green() < 16) << pixel.name().toStdString();
            ASSERT_TRUE(thumbs.contains("r2")) << "a missing picture leaves a null entry";
            EXPECT_TRUE(thumbs.value("r2").isNull());
            EXPECT_EQ(thumbs.size(), 4);
        } else {
            EXPECT_EQ(thumbs.size(), 2);
        }
    }
}

// Without a companion file a project still opens, with no thumbnails.
TEST_F(ProjectUpgradeTest, CompanionIsOptional)
{
    const QString projectPath = project("bare.orv", projectXml("2.5", partsOf("2.5", "/nonexistent.png")));
    const auto data = open(projectPath);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->thumbnails.isEmpty());
    expectCurrentLayout(data->project, true, false);
}

// The steps on their own: moves keep order, and only the nodes the steps name change.
TEST_F(ProjectUpgradeTest, StepsChangeOnlyWhatTheyName)
{
    auto node = [](const QString& name, QVector<VDataPack> children = {}) {
        VDataPack p;
        p.setName(name);
        for (const VDataPack& c : children)
            p.appendChild(c);
        return p;
    };
    auto data = std::make_shared<VProjectData>();
    const VDataPack layers = node("LayerList", {node("layer", {node("layer")})});
    data->project = node("Project", {node("Screens", {node("S")}),
                                     node("Programs", {node("Program", {layers})}),
                                     node("Monitors", {node("M")}),
                                     node("PrePlanGroups", {node("G", {node("A", {node("x"), node("y")}), node("B")})}),
                                     node("Other", {node("G2", {node("C", {node("z")})})}),
                                     node("Serialization")});
    upgrade->setCurrentData(data);

    upgrade->upgradeV26();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(childNames(path(data->project, {3, 0, i})), QStringList{"Program"})
            << "any grandchild, whatever its name";
        EXPECT_EQ(childNames(path(data->project, {3, 0, i, 0})), QStringList{"LayerList"});
        EXPECT_EQ(childNames(path(data->project, {3, 0, i, 0, 0})), QStringList{"Layer"});
    }
    EXPECT_EQ(childNames(path(data->project, {3, 0, 0, 0, 0, 0})), (QStringList{"x", "y"}));
    EXPECT_EQ(path(data->project, {3, 0, 1, 0, 0, 0}).childCount(), 0);
    EXPECT_EQ(childNames(path(data->project, {4, 0, 0})), QStringList{"z"}) << "other root children stay";

    upgrade->upgradeV27();
    const VDataPack outer = path(data->project, {1, 0, 0, 0});
    const VDataPack inner = outer.childAt(0);
    EXPECT_TRUE(outer.hasAttribute("guid"));
    EXPECT_TRUE(inner.hasAttribute("guid")) << "a layer at any depth";
    EXPECT_NE(outer.attribute("guid"), inner.attribute("guid"));

    upgrade->upgradeV28();
    EXPECT_EQ(childNames(data->project),
              (QStringList{"MonitorLayout", "Programs", "PrePlanGroups", "Other", "Serialization"}));
    EXPECT_EQ(childNames(path(data->project, {0, 0})), (QStringList{"Screens", "Monitors"})) << "file order kept";

    upgrade->upgradeV29();
    EXPECT_EQ(childNames(data->project),
              (QStringList{"MonitorLayout", "Programs", "PrePlanGroups", "Other", "Serialization", "VideoRecord"}))
        << "inserted at 5, or last when fewer";
}

// Files the upgrade turns away: the operator sees the message, nothing is
// returned, nothing is left loaded, nothing on disk changes.
TEST_F(ProjectUpgradeTest, RefusedFilesTellTheOperatorAndLoadNothing)
{
    const QString good = "/nonexistent.png";
    struct Case
    {
        const char* name;
        QByteArray xml;  // empty: no file at all; "mkdir": a folder; "mkfifo": a pipe
        std::vector<int> answers;
        int kind;
        QString title;
        QString text;
        bool removedFromRecent;
        bool recentChanged;
    };
    const QString tooOld = QStringLiteral("工程文件版本过老，无法加载！");
    const QString incomplete = QStringLiteral("工程文件不完整，无法加载！");
    const QString tooNew = QStringLiteral("工程文件版本过新, 强行打开可能会出现异常，是否继续?");
    QStringList sixOf27 = partsOf("2.7", good);
    sixOf27.removeAt(1);
    QStringList renamedScreens = partsOf("2.7", good);
    renamedScreens[1] = QStringLiteral("<Displays/>");
    const std::vector<Case> cases = {
        {"missing", {}, {}, VProjectUpgrade::WarningBox, "打开工程", "工程文件不存在或者已损坏！", true, true},
        {"folder", "mkdir", {}, VProjectUpgrade::WarningBox, "打开工程", "工程文件不存在或者已损坏！", true, true},
        {"pipe", "mkfifo", {}, VProjectUpgrade::WarningBox, "打开工程", "工程文件不存在或者已损坏！", true, true},
        {"empty product", projectXml(QString("2.9"), partsOf("2.9", good), QString()), {},
         VProjectUpgrade::WarningBox, "警告", "该文件通过 其它程序 创建,不支持当前程序打开。", false, false},
        {"no product", projectXml(QString("2.9"), partsOf("2.9", good), std::nullopt), {},
         VProjectUpgrade::WarningBox, "警告", "该文件通过 其它程序 创建,不支持当前程序打开。", false, false},
        {"foreign product", projectXml(QString("2.9"), partsOf("2.9", good), QString("Stage Deck")), {},
         VProjectUpgrade::WarningBox, "警告", "该文件通过 Stage Deck 创建,不支持当前程序打开。", false, false},
        {"basic edition declined", projectXml(QString("2.9"), partsOf("2.9", good), QString("Ostrevane L5 Basic")),
         {VFrameDialog::No}, VProjectUpgrade::QuestionBox, "提示",
         "该文件通过Ostrevane L5 Basic创建,修改后将不\n再支持原程序打开，是否继续？", false, false},
        {"no version", projectXml(std::nullopt, partsOf("2.9", good)), {}, VProjectUpgrade::WarningBox, "打开工程",
         tooOld, false, true},
        {"version 2.2", projectXml(QString("2.2"), partsOf("2.3", good)), {}, VProjectUpgrade::WarningBox,
         "打开工程", tooOld, false, true},
        {"version text", projectXml(QString("new"), partsOf("2.9", good)), {}, VProjectUpgrade::WarningBox,
         "打开工程", tooOld, false, true},
        {"newer declined", projectXml(QString("3.0"), partsOf("3.0", good)), {VFrameDialog::No},
         VProjectUpgrade::QuestionBox, "打开工程", tooNew, false, true},
        {"2.8 with seven parts", projectXml(QString("2.8"), partsOf("2.9", good)), {}, VProjectUpgrade::WarningBox,
         "打开工程", incomplete, true, false},
        {"2.9 with six parts", projectXml(QString("2.9"), partsOf("2.8", good)), {}, VProjectUpgrade::WarningBox,
         "打开工程", incomplete, true, false},
        {"2.7 with six parts", projectXml(QString("2.7"), sixOf27), {}, VProjectUpgrade::WarningBox, "打开工程",
         incomplete, true, false},
        {"2.7 without screens", projectXml(QString("2.7"), renamedScreens), {}, VProjectUpgrade::WarningBox,
         "打开工程", incomplete, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString projectPath = file(QString::fromLatin1(c.name).replace(' ', '_') + ".orv");
        if (c.xml == "mkdir")
            ASSERT_TRUE(QDir().mkdir(projectPath));
        else if (c.xml == "mkfifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(projectPath).constData(), 0600), 0);
        else if (!c.xml.isEmpty())
            writeFile(projectPath, c.xml);
        VConfigLoader::instance()->addProject({"entry", projectPath, QString(), "2026-12-13 18:00:00"});
        boxes.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        Counter recent(MsgId::RecentProjectsChanged);

        EXPECT_FALSE(open(projectPath));

        ASSERT_EQ(boxes.size(), c.answers.size() + (c.kind == VProjectUpgrade::WarningBox ? 1 : 0));
        const Box& box = boxes.back();
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, c.kind == VProjectUpgrade::QuestionBox ? int(VFrameDialog::Yes | VFrameDialog::No)
                                                                      : int(VFrameDialog::Ok));
        std::vector<RecentProject> listed;
        VConfigLoader::instance()->projects(listed);
        const bool listedStill = std::any_of(listed.begin(), listed.end(),
                                             [&](const RecentProject& p) { return p.path == projectPath; });
        EXPECT_EQ(!listedStill, c.removedFromRecent);
        EXPECT_EQ(recent.count > 0, c.recentChanged);
        EXPECT_EQ(upgrade->currentData()->project.childCount(), 0) << "nothing stays loaded";
        EXPECT_TRUE(upgrade->currentData()->thumbnails.isEmpty());
        VConfigLoader::instance()->removeProject(projectPath);
    }
}

// The basic edition's file opens once the operator confirms; the question
// offers Yes as its default.
TEST_F(ProjectUpgradeTest, BasicEditionOpensAfterConfirmation)
{
    const QString projectPath = project(
        "basic.orv", projectXml(QString("2.5"), partsOf("2.5", "/nonexistent.png"), QString("Ostrevane L5 Basic")));
    answers = {VFrameDialog::Yes};
    const auto data = open(projectPath);
    ASSERT_TRUE(data);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].defaultButton, int(VFrameDialog::Yes));
    expectCurrentLayout(data->project, true, false);
}

// A file newer than this program, opened anyway, is read as the newest
// layout with no upgrade; "2.9.0" has more parts than "2.9" and is newer.
TEST_F(ProjectUpgradeTest, NewerFileOpenedAnywayLoadsAsTheNewestLayout)
{
    for (const char* version : {"2.9.0", "3.0", "2.9.1.7"}) {
        SCOPED_TRACE(version);
        const QString base = QStringLiteral("newer") + QString::fromLatin1(version).remove('.');
        const QString projectPath =
            project(base + ".orv", projectXml(QString(version), partsOf("2.9", "/nonexistent.png")));
        writeFile(file(base + ".vdat"), companionBytes({{"r0", filled(8, 8, Qt::red)}}));
        boxes.clear();
        answers = {VFrameDialog::Yes};

        const auto data = open(projectPath);
        ASSERT_TRUE(data);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("工程文件版本过新, 强行打开可能会出现异常，是否继续?"));
        EXPECT_EQ(boxes[0].defaultButton, int(VFrameDialog::NoButton));
        expectCurrentLayout(data->project, false, true);
        EXPECT_EQ(data->thumbnails.size(), 1);
    }
}

// A file the project document writes now opens through the upgrade as it
// was written: same pack, same thumbnails, no question.
TEST_F(ProjectUpgradeTest, SavedFileOpensAsWritten)
{
    VDataPack root;
    root.setName("Project");
    root.setAttribute("product", "Ostrevane M7");
    root.setAttribute("project_version", upgrade->newestVersion().toString());
    root.setAttribute("note", "a & b < \"c\"\n");
    for (const QString& name : kCurrentLayout) {
        VDataPack child;
        child.setName(name);
        child.setAttribute("n", name.size());  // read back as text
        root.appendChild(child);
    }
    VProjectManager* manager = VProjectManager::instance();
    const QMap<QString, QImage> kept = manager->thumbnailMap();
    manager->thumbnailMap() = {{"r0", filled(8, 8, Qt::red)}, {"n", QImage()}};
    const QString projectPath = file("saved.orv");
    QString error;
    const bool written = manager->writeProjectFile(projectPath, root, &error);
    manager->thumbnailMap() = kept;
    ASSERT_TRUE(written) << error.toStdString();

    const auto data = open(projectPath);
    ASSERT_TRUE(data);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(childNames(data->project), kCurrentLayout);
    EXPECT_EQ(data->project.attribute("note").toString(), "a & b < \"c\"\n");
    EXPECT_EQ(data->project.childAt(6).attribute("n").toString(), "13");
    ASSERT_EQ(data->thumbnails.keys(), (QStringList{"n", "r0"}));
    EXPECT_TRUE(data->thumbnails.value("n").isNull());
    EXPECT_EQ(data->thumbnails.value("r0").pixelColor(1, 1), QColor(Qt::red));
}

// Each load starts from fresh data: a second file shares nothing with the first.
TEST_F(ProjectUpgradeTest, EachLoadStartsFromFreshData)
{
    const QString a = project("a.orv", projectXml(QString("2.9"), partsOf("2.9", "/x.png")));
    writeFile(file("a.vdat"), companionBytes({{"only-a", filled(2, 2, Qt::red)}}));
    const QString b = project("b.orv", projectXml(QString("2.9"), partsOf("2.9", "/x.png")));
    const auto first = open(a);
    const auto second = open(b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->project.node(), second->project.node());
    EXPECT_TRUE(second->thumbnails.isEmpty());
    EXPECT_EQ(first->thumbnails.size(), 1);
}

// ---------------------------------------------------------------------------
// Hostile input (also run under AddressSanitizer)

class ProjectUpgradeHostile : public ProjectUpgradeTest
{
};

// Thumbnail streams that are cut, lie about their size or hold something
// else than a picture: the map ends empty, and an image whose header claims
// too large a size is never decoded.
TEST_F(ProjectUpgradeHostile, ThumbnailStreamsAreCheckedBeforeDecoding)
{
    const QByteArray small = pngBytes(filled(4, 4, Qt::green));
    const QByteArray good = handStream(2, {{"a", small}, {"b", small}});
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int entries;  // -1: refused, the map is empty
    };
    const Case cases[] = {
        {"good", good, 2},
        {"null images", handStream(2, {{"a", {}}, {"b", {}}}), 2},
        {"empty", QByteArray(), -1},
        {"count only", handStream(0, {}), 0},
        {"count beyond the data", handStream(0xffffffffu, {{"a", small}}), -1},
        {"cut inside an image", good.left(good.size() - 10), -1},
        {"cut inside a key", good.left(6), -1},
        {"huge key length", QByteArray::fromHex("00000001" "7ffffffe" "0041"), -1},
        {"not a picture", handStream(1, {{"a", QByteArray(64, 'z')}}), -1},
        {"wide header", handStream(2, {{"a", small}, {"b", pngClaiming(60000, 2)}}), -1},
        {"huge header", handStream(1, {{"a", pngClaiming(100000, 100000)}}), -1},
        {"too many pixels", handStream(1, {{"a", pngClaiming(8192, 8192)}}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QMap<QString, QImage> map{{"stale", QImage()}};
        const bool ok = VProjectUpgrade::readThumbnails(&buffer, map);
        EXPECT_EQ(ok, c.entries >= 0);
        EXPECT_EQ(map.size(), std::max(c.entries, 0));
    }
}

// Thumbnails that each pass the one-image limits are also counted together,
// before each is decoded: a small companion of well-compressed large
// pictures needed gigabytes.
TEST_F(ProjectUpgradeHostile, ThumbnailsTogetherStayWithinTheirTotal)
{
    QImage plain(VProjectUpgrade::kMaxImageSide, int(VProjectUpgrade::kMaxImagePixels / VProjectUpgrade::kMaxImageSide),
                 QImage::Format_RGB32);
    plain.fill(Qt::gray);
    const QByteArray large = pngBytes(plain);
    plain = QImage();
    const qint64 each = VProjectUpgrade::kMaxImagePixels * 4;
    const int fitting = int(VProjectUpgrade::kMaxThumbnailBytes / each);
    ASSERT_GE(fitting, 1);
    ASSERT_LT(large.size(), 4 << 20) << "a small file";
    QList<std::pair<QString, QByteArray>> within, beyond;
    for (int i = 0; i < fitting; ++i)
        within.append({QString("t%1").arg(i), large});
    beyond = within;
    beyond.append({QString("t%1").arg(fitting), large});
    for (const auto& [entries, expected] : {std::pair{within, fitting}, std::pair{beyond, -1}}) {
        SCOPED_TRACE(entries.size());
        QByteArray bytes = handStream(quint32(entries.size()), entries);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QMap<QString, QImage> map;
        EXPECT_EQ(VProjectUpgrade::readThumbnails(&buffer, map), expected >= 0);
        EXPECT_EQ(map.size(), std::max(expected, 0));
    }
}

// A project whose companion holds a hostile image, or is no plain file, still
// opens, without thumbnails, and no file changes.
TEST_F(ProjectUpgradeHostile, CompanionWithOversizedImageHeaderOrNoPlainFile)
{
    const QString projectPath = project("big.orv", projectXml(QString("2.9"), partsOf("2.9", "/x.png")));
    writeFile(file("big.vdat"), handStream(1, {{"r0", pngClaiming(200000, 200000)}}));
    const QString piped = project("piped.orv", projectXml(QString("2.9"), partsOf("2.9", "/x.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("piped.vdat")).constData(), 0600), 0);
    const QString folder = project("folder.orv", projectXml(QString("2.9"), partsOf("2.9", "/x.png")));
    ASSERT_TRUE(QDir().mkdir(file("folder.vdat")));
    for (const QString& path : {projectPath, piped, folder}) {
        SCOPED_TRACE(path.toStdString());
        const auto data = open(path);
        ASSERT_TRUE(data);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(data->thumbnails.isEmpty());
    }
}

// Pictures a 2.3 preplan names are loaded only when they are plain files
// within the limits.
TEST_F(ProjectUpgradeHostile, PreplanPicturesAreCheckedBeforeDecoding)
{
    ASSERT_TRUE(sharedmedia::exists("blue.png"));
    // The pictures lie outside the project folder, whose files every open compares.
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    auto picture = [&pictures](const char* name) { return pictures.filePath(QLatin1String(name)); };
    writeFile(picture("claims.png"), pngClaiming(50000, 50000));
    writeFile(picture("notpicture.png"), QByteArray(100, 'q'));
    {
        QFile huge(picture("huge.png"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(pngBytes(filled(4, 4, Qt::green)));
        ASSERT_TRUE(huge.resize(VProjectUpgrade::kMaxImageFileBytes + 1));
    }
    struct Case
    {
        QString picture;
        bool loaded;
    };
    const Case cases[] = {
        {sharedmedia::path("blue.png"), true},
        {picture("claims.png"), false},
        {picture("notpicture.png"), false},
        {picture("huge.png"), false},
        {"/dev/zero", false},
        {pictures.path(), false},
        {QString(), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.toStdString());
        const QString projectPath =
            project(QStringLiteral("pic%1.orv").arg(n++), projectXml(QString("2.3"), partsOf("2.3", c.picture)));
        const auto data = open(projectPath);
        ASSERT_TRUE(data);
        ASSERT_TRUE(data->thumbnails.contains("r1"));
        EXPECT_EQ(!data->thumbnails.value("r1").isNull(), c.loaded);
    }
}

// A project file cut anywhere is refused with a message and loads nothing.
TEST_F(ProjectUpgradeHostile, TruncatedProjectFileIsRefused)
{
    const QByteArray whole = projectXml(QString("2.9"), partsOf("2.9", "/x.png"));
    for (int at = 0; at < whole.size() - 12; at += 64) {
        SCOPED_TRACE(at);
        const QString projectPath = project(QStringLiteral("cut%1.orv").arg(at), whole.left(at));
        boxes.clear();
        EXPECT_FALSE(open(projectPath));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, VProjectUpgrade::WarningBox);
        EXPECT_EQ(upgrade->currentData()->project.childCount(), 0);
    }
}
