// A whole project built in code through the real managers (programs with
// layers and file items of ffmpeg-made media, the media library, video record
// settings, an item's saved state): the file it writes is well-formed for
// xmllint, matches the checked-in golden file, and loading it into the
// managers and saving again gives the same bytes. The file's bytes are the
// managers' work: the render engine, its media and its programs are stand-ins
// (nothing is played); the media's facts (size, length) are read from the
// files by the engine library's file probe. The media folder stands as
// "@MEDIA@" in the golden file; running with OST_WRITE_GOLDEN=1 rewrites it
// (review the difference before committing it).
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programfileitemkinds.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/videorecordmanager.h"
#include "tests/media/fakemediaengine.h"
#include "tests/model/fakeprogramengine.h"
#include "tests/model/recordingengine.h"
#include "tests/sharedmedia.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kMediaMark = QStringLiteral("@MEDIA@");

void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps an entry in the items' serialization map, like the table items do.
class StatefulItem : public QObject
{
public:
    StatefulItem()
    {
        VMsgEngine::instance()->subscribe(this, MsgId::SerializationOut, VProjectManager::instance());
        VMsgEngine::instance()->subscribe(this, MsgId::SerializationIn, VProjectManager::instance());
    }
    ~StatefulItem() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QByteArray state;

protected:
    void customEvent(QEvent* event) override
    {
        auto* map = static_cast<QMap<QString, QVariant>*>(static_cast<VDataEvent*>(event)->data());
        if (int(event->type()) == MsgId::SerializationOut)
            map->insert(QStringLiteral("{0c0ffee0-0000-4000-8000-000000000001}"), state);
        else
            state = map->value(QStringLiteral("{0c0ffee0-0000-4000-8000-000000000001}")).toByteArray();
    }
};

class ProjectDocument : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The main canvases live for the whole process, like the program's own.
        auto* canvases = VCanvasManager::instance();
        if (!canvases->canvasByName(kOutputCanvasName))
            canvases->createCanvas(kOutputCanvasGuid, kOutputCanvasName, 1920, 1080);
        if (!canvases->canvasByName(kEditCanvasName))
            canvases->createCanvas(kEditCanvasGuid, kEditCanvasName, 1920, 1080);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        VProgramManagerServices s;
        s.makeFileItem = makeFileItemOfClass;
        VProgramManager::instance()->setServices(s);
        VProgramManager::instance()->installItemServices();
        clearModel();
        VMediaManager::instance()->createDefaultGroups();
    }

    void TearDown() override
    {
        clearModel();
        keepManager.restore();
        VVideoRecordManager::instance()->resetDefaults();
        VProjectManager::instance()->thumbnailMap().clear();
    }

    static void clearModel()
    {
        VProgramManager::instance()->setSelectedFileItem(nullptr);
        VProgramManager::instance()->clearAll();
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        drain();
    }

    static VMediaItemBase* libraryFile(const QString& id, VMediaGroup* group, const QString& name)
    {
        const QString path = sharedmedia::path(name.toUtf8().constData());
        VMediaItemBase* item = VMediaManager::instance()->addFile(id, group, path, QFileInfo(path).size(), false);
        VMediaManager::instance()->initPool()->waitForDone();
        drain();
        if (item)
            item->setInitState(InitReady);
        return item;
    }

    // Two output programs (one with two layers), a library group with two
    // clips, video record settings with texts that need escapes, and
    // an item's saved state.
    // The display manager's layout as it saves it with no display ports and
    // no screens (this program has no display manager).
    static void saveNoDisplays(VDataPack out, bool)
    {
        out.setName(QStringLiteral("Ostrevane"));
        for (const char* part : {"Monitors", "Screens"}) {
            VDataPack empty;
            empty.setName(QLatin1String(part));
            out.appendChild(empty);
        }
    }
    static void installDisplayLayoutSave()
    {
        VProjectManagerServices s = VProjectManager::instance()->services();
        s.saveMonitorLayout = saveNoDisplays;
        VProjectManager::instance()->setServices(s);
    }

    void buildProject()
    {
        installDisplayLayoutSave();
        ASSERT_TRUE(sharedmedia::exists("red.mp4"));
        ASSERT_TRUE(sharedmedia::exists("green.mp4"));
        VMediaManager* media = VMediaManager::instance();
        VMediaGroup* clips = media->addGroup(QStringLiteral("{6a000000-0000-4000-8000-000000000001}"),
                                             QStringLiteral("Clips & \"stills\""), 1, nullptr, -1, true, true);
        ASSERT_NE(clips, nullptr);
        VMediaItemBase* red = libraryFile(QStringLiteral("{6b000000-0000-4000-8000-000000000001}"), clips,
                                          QStringLiteral("red.mp4"));
        VMediaItemBase* green = libraryFile(QStringLiteral("{6b000000-0000-4000-8000-000000000002}"), clips,
                                            QStringLiteral("green.mp4"));
        ASSERT_NE(red, nullptr);
        ASSERT_NE(green, nullptr);

        VProgramManager* programs = VProgramManager::instance();
        VProgramItem* opening = programs->createProgram(
            VProgramManager::buildProgramPack(QStringLiteral("{6c000000-0000-4000-8000-000000000001}"), 1,
                                              QStringLiteral("Opening <act 1>"),
                                              {QStringLiteral("{6d000000-0000-4000-8000-000000000001}"),
                                               QStringLiteral("{6d000000-0000-4000-8000-000000000002}")}),
            true);
        VProgramItem* finale = programs->createProgram(
            VProgramManager::buildProgramPack(QStringLiteral("{6c000000-0000-4000-8000-000000000002}"), 1,
                                              QStringLiteral("Finale"),
                                              {QStringLiteral("{6d000000-0000-4000-8000-000000000003}")}),
            true);
        ASSERT_NE(opening, nullptr);
        ASSERT_NE(finale, nullptr);
        const PointRect full{0, 0, 1920, 0, 0, 1080, 1920, 1080};
        const PointRect corner{100, 100, 740, 100, 100, 460, 740, 460};
        ASSERT_NE(programs->addFileItem(QStringLiteral("{6e000000-0000-4000-8000-000000000001}"), red, nullptr,
                                        opening->layerAt(0), full, true, false, 0),
                  nullptr);
        ASSERT_NE(programs->addFileItem(QStringLiteral("{6e000000-0000-4000-8000-000000000002}"), green, nullptr,
                                        opening->layerAt(1), corner, true, false, 250),
                  nullptr);
        ASSERT_NE(programs->addFileItem(QStringLiteral("{6e000000-0000-4000-8000-000000000003}"), red, nullptr,
                                        finale->layerAt(0), corner, true, false, 0),
                  nullptr);

        st_VideoRecordSettings& record = *VVideoRecordManager::instance()->settings();
        record.name = QStringLiteral("Rehearsal \"A\" & B");
        record.path = QStringLiteral("/renders/<night>");
        record.size = QStringLiteral("1280*720");
        record.customSize = true;
        record.position = QStringLiteral("10,20,1280,720");
        record.fps = 2;

        VProjectManager::instance()->setGuid(QStringLiteral("{5a000000-0000-4000-8000-0000000000aa}"));
        item.state = QByteArray("row 1\x00\x01\xff", 8);
    }

    // What the project manager applies of a loaded pack, in its order.
    void applyPack(const VDataPack& root)
    {
        ASSERT_EQ(root.childCount(), 7);
        VProjectManager::instance()->setGuid(root.attribute(QStringLiteral("guid")).toString());
        VProjectManager::instance()->loadMonitorLayout(root.childAt(0), false);
        ASSERT_TRUE(VMediaManager::instance()->loadMedialibs(root.childAt(2), false, nullptr));
        VMediaManager::instance()->loadPrePlans(root.childAt(3));
        VMediaManager::instance()->initPool()->waitForDone();
        drain();
        VProgramManager::instance()->loadFromPack(root.childAt(1), false);
        VProjectManager::instance()->loadScheduledTasks(root.childAt(4));
        VVideoRecordManager::instance()->loadFromPack(root.childAt(5));
        VProjectManager::instance()->applySerialization(root.childAt(6));
        drain();
    }

    // The media folder and the encoder's file sizes stand as marks in the golden file.
    static QByteArray withMark(QByteArray xml)
    {
        xml.replace(sharedmedia::folder().toUtf8(), kMediaMark.toUtf8());
        for (const char* name : {"red.mp4", "green.mp4"}) {
            const QByteArray size = QByteArray::number(QFileInfo(sharedmedia::path(name)).size());
            xml.replace(" size=\"" + size + "\"", " size=\"@SIZE@\"");
        }
        return xml;
    }

    // The managers' services the case fills are put back after it.
    KeepServices<VProgramManagerServices> keepManager{
        VProgramManager::instance()->services(),
        [](VProgramManagerServices s) { VProgramManager::instance()->setServices(std::move(s)); }};
    KeepServices<VProjectManagerServices> keepProject{
        VProjectManager::instance()->services(),
        [](VProjectManagerServices s) { VProjectManager::instance()->setServices(std::move(s)); }};
    RecordingEngine api;
    FakeMediaEngine mediaEngine;
    FakeProgramEngine programEngine;
    StatefulItem item;
    QTemporaryDir dir;
};

TEST_F(ProjectDocument, SavedProjectMatchesTheGoldenFileAndReloadsToTheSameBytes)
{
    buildProject();
    const VDataPack pack = VProjectManager::instance()->buildProjectPack(false);
    QStringList names;
    for (const VDataPack& child : pack.children())
        names << child.name();
    EXPECT_EQ(names, (QStringList{"MonitorLayout", "Programs", "Medialibs", "PrePlanGroups", "ScheduledTasks",
                                  "VideoRecord", "Serialization"}));

    const QString path = dir.filePath(QStringLiteral("show.orv"));
    QString error;
    ASSERT_TRUE(VProjectManager::instance()->writeProjectFile(path, pack, &error)) << error.toStdString();
    const QByteArray saved = readAll(path);

    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    const QString golden = qEnvironmentVariable("OST_SOURCE_DIR") + QStringLiteral("/tests/model/golden/project.orv");
    if (qEnvironmentVariableIsSet("OST_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(withMark(saved));
    }
    const QByteArray expected = readAll(golden);
    ASSERT_FALSE(expected.isEmpty()) << "no golden file at " << golden.toStdString();
    EXPECT_EQ(withMark(saved).toStdString(), expected.toStdString());

    // Into the managers and out again.
    const VDataPack loaded = VProjectManager::readProjectXml(path, &error);
    ASSERT_TRUE(loaded.isValid()) << error.toStdString();
    clearModel();
    VMediaManager::instance()->createDefaultGroups();
    VVideoRecordManager::instance()->resetDefaults();
    item.state.clear();
    VProjectManager::instance()->setGuid(QString());
    // The owners of the layout and the tasks get their elements by position.
    QStringList handed;
    VProjectManagerServices services;
    services.loadMonitorLayout = [&handed](const VDataPack& layout, bool) {
        handed << layout.name() + "/" + layout.firstChild().name() + "/" + QString::number(layout.firstChild().childCount());
    };
    services.loadScheduledTasks = [&handed](const VDataPack& tasks) { handed << tasks.name(); };
    VProjectManager::instance()->setServices(services);
    applyPack(loaded);
    keepProject.restore();
    installDisplayLayoutSave();
    EXPECT_EQ(handed, (QStringList{"MonitorLayout/Ostrevane/2", "ScheduledTasks"}));
    EXPECT_EQ(item.state, QByteArray("row 1\x00\x01\xff", 8));

    const QString again = dir.filePath(QStringLiteral("again.orv"));
    ASSERT_TRUE(VProjectManager::instance()->writeProjectFile(
        again, VProjectManager::instance()->buildProjectPack(false), &error))
        << error.toStdString();
    EXPECT_EQ(readAll(again).toStdString(), saved.toStdString());
}

}  // namespace
