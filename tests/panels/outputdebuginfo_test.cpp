// The output debug window: one column per engine file the programs use, with
// the file's status text read on the column's timer; on stand-in engines for
// play lists and the window's life, and on the real engine for a shared file.

#include "panels/outputdebuginfo.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/canvasmanager.h"
#include "model/programengine.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/videoplayerloader.h"
#include "tests/processorprogramkind.h"
#include "tests/commands/enginehelpers.h"
#include "tests/media/fakemediaengine.h"
#include "tests/model/fakeprogramengine.h"
#include "tests/model/recordingengine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

const PointRect kWhere{0, 0, 64, 0, 0, 36, 64, 36};

// Programs of the processor canvases, which the panels' own tests leave alone:
// 4 shows on "OutputCanvas_R6" (stand-in engine), 8 on "EditCanvas_R6" (real engine).
VProgramItem* makeProgram(const QString& name, int useFlag = 4)
{
    return VProgramManager::instance()->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, name,
                                          {VSafeObjectRegistry::createGuid()}),
        true);
}

VMediaItemBase* libraryItem(const QString& path)
{
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    VMediaItemBase* item =
        media->addFile(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1), path, 10, false);
    media->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    if (item)
        item->setInitState(InitReady);
    return item;
}

VProgramFileItemBase* place(VProgramItem* program, VMediaItemBase* media, VEngineObject* share = nullptr)
{
    return VProgramManager::instance()->addFileItem(QString(), media, share, program->layerAt(0), kWhere, true,
                                                    false, 0);
}

// The file items of this test on stand-in engines; the window reads the program model.
class OutputDebugInfo : public ::testing::Test
{
protected:
    // Processor programs are made by their own kind, as in the program.
    ProcessorProgramKind processorKind;

    static void SetUpTestSuite()
    {
        // The canvas lives for the whole process, like the program's own; its
        // target is a handle of an engine stand-in that stays.
        VEngineApi* const before = VEngineApi::installed();
        static RecordingEngine* canvasEngine = new RecordingEngine;
        VEngineApi::install(canvasEngine);
        VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), "OutputCanvas_R6", 1920, 1080);
        VEngineApi::install(before);
    }

    void TearDown() override
    {
        VProgramManager::instance()->clearAll();
        // The library items of the case go with it.
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
    }

    FakeMediaEngine::Media* mediaOf(VProgramFileItemBase* item) { return media.media(item->engineMedia()); }

    RecordingEngine api;
    FakeMediaEngine media;
    FakeProgramEngine programs;
};

TEST_F(OutputDebugInfo, OneColumnPerFileInProgramOrderWithItsLabelsAndReferences)
{
    VProgramItem* first = makeProgram("First");
    VProgramItem* second = makeProgram("Second");
    ASSERT_TRUE(first && second);
    VMediaItemBase* clip = libraryItem("/library/clip.mp4");
    VMediaItemBase* other = libraryItem("/library/other.mp4");
    ASSERT_TRUE(clip && other);
    VProgramFileItemBase* a = place(first, clip);
    VProgramFileItemBase* b = place(second, other);
    ASSERT_TRUE(a && b && a->engineMedia() && b->engineMedia());
    // The second item of the clip plays the first one's engine file.
    VProgramFileItemBase* shared = place(second, clip, a->engineMedia());
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->engineMedia(), a->engineMedia());
    const int refsBefore = mediaOf(a)->refs;

    VOutPutDebugInfo window;
    window.showRefreshed();
    const QList<VDebugInfoWidget*> columns = window.columns();
    ASSERT_EQ(columns.size(), 2) << "a shared file has one column";
    EXPECT_EQ(columns[0]->file(), a->engineMedia());
    EXPECT_EQ(columns[1]->file(), b->engineMedia());
    EXPECT_EQ(window.columnOf(b->engineMedia()), columns[1]);
    EXPECT_EQ(columns[0]->label_name->text(), "文件名: " + clip->name());
    EXPECT_EQ(columns[0]->label_id->text(), QString::asprintf("文件ID: %p", static_cast<void*>(a->engineMedia())));
    EXPECT_EQ(columns[0]->label_source->text(),
              QString::asprintf("节目ID: %p", static_cast<void*>(first->engineProgram())));
    EXPECT_EQ(columns[1]->label_source->text(),
              QString::asprintf("节目ID: %p", static_cast<void*>(second->engineProgram())));
    EXPECT_EQ(mediaOf(a)->refs, refsBefore + 1) << "the column holds the file";
    EXPECT_EQ(columns[0]->width(), 350);
    EXPECT_TRUE(columns[0]->textEdit->isReadOnly());
    EXPECT_EQ(columns[0]->textEdit->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Refreshing again keeps the columns; a file no longer used loses its column
    // and its reference.
    window.Refresh();
    EXPECT_EQ(window.columns(), columns);
    VEngineObject* gone = b->engineMedia();
    VProgramManager::instance()->removeProgram(second);
    const int goneRefs = media.media(gone)->refs;
    EXPECT_EQ(goneRefs, 1) << "only the column holds the file now";
    window.Refresh();
    EXPECT_EQ(window.columns(), QList<VDebugInfoWidget*>{columns[0]}) << "the clip stays in the first program";
    EXPECT_EQ(media.media(gone)->refs, goneRefs - 1);
}

TEST_F(OutputDebugInfo, APlayListShowsItsCurrentEntryAndMovesOnWithIt)
{
    VProgramItem* program = makeProgram("Lists");
    VMediaItemBase* clip = libraryItem("/library/list.mp4");
    ASSERT_TRUE(program && clip);
    VProgramFileItemBase* list = place(program, clip);
    ASSERT_TRUE(list && list->engineMedia());
    VEngineObject* one = media.createFile();
    VEngineObject* two = media.createFile();
    FakeMediaEngine::Media* record = mediaOf(list);
    record->playlist = true;
    record->entries = {one, two};

    VOutPutDebugInfo window;
    window.showRefreshed();
    EXPECT_TRUE(window.columns().isEmpty()) << "no entry playing, no column";

    record->current = 0;
    window.Refresh();
    ASSERT_EQ(window.columns().size(), 1);
    VDebugInfoWidget* first = window.columns().first();
    EXPECT_EQ(first->file(), one);
    EXPECT_EQ(media.media(one)->refs, 2);

    record->current = 1;
    window.Refresh();
    ASSERT_EQ(window.columns().size(), 1);
    EXPECT_EQ(window.columns().first()->file(), two);
    EXPECT_EQ(window.columnOf(one), nullptr);
    EXPECT_EQ(media.media(one)->refs, 1) << "the replaced column gave its file back";
    EXPECT_EQ(media.media(two)->refs, 2);
}

TEST_F(OutputDebugInfo, ClosingDropsTheColumnsAndMessagesWhileHiddenDoNothing)
{
    VProgramItem* program = makeProgram("Close");
    VMediaItemBase* clip = libraryItem("/library/close.mp4");
    ASSERT_TRUE(program && clip);
    VProgramFileItemBase* item = place(program, clip);
    ASSERT_TRUE(item && item->engineMedia());
    const int refs = mediaOf(item)->refs;

    VOutPutDebugInfo window;
    window.showRefreshed();
    ASSERT_EQ(window.columns().size(), 1);
    QPointer<VDebugInfoWidget> column = window.columns().first();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(column.isNull()) << "closing destroys the columns";
    EXPECT_TRUE(window.columns().isEmpty());
    EXPECT_EQ(window.columnOf(item->engineMedia()), nullptr);
    EXPECT_EQ(mediaOf(item)->refs, refs);

    // Hidden, the window ignores the bus; shown again it builds its columns anew.
    VMsgEngine* bus = VMsgEngine::instance();
    bus->postData(MsgId::FileItemAdded, item, false);
    bus->postAnyFiltered(item, MsgId::FileItemLeavingLayer, item, false);
    bus->postString(MsgId::PlaylistEntryPlaying, item->engineMedia(), "0", false);
    QTest::qWait(300);
    EXPECT_TRUE(window.columns().isEmpty());
    window.showRefreshed();
    ASSERT_EQ(window.columns().size(), 1);
    EXPECT_NE(window.columns().first(), column.data());

    // Visible, an item added refreshes at once; the others after a short delay.
    VProgramFileItemBase* added = place(program, libraryItem("/library/added.mp4"));
    ASSERT_NE(added, nullptr);
    bus->postData(MsgId::FileItemAdded, added, false);
    EXPECT_EQ(window.columns().size(), 2);
    ASSERT_TRUE(added->layer()->removeFileItem(added));
    bus->postString(MsgId::PlaylistEntryPlaying, item->engineMedia(), "0", false);
    EXPECT_EQ(window.columns().size(), 2) << "not before the delay";
    QTRY_COMPARE(window.columns().size(), 1);
}

TEST_F(OutputDebugInfo, TheTextBoxFollowsTheStatusTextAndKeepsItWithoutAnEngine)
{
    VProgramItem* program = makeProgram("Status");
    VMediaItemBase* clip = libraryItem("/library/status.mp4");
    ASSERT_TRUE(program && clip);
    VProgramFileItemBase* item = place(program, clip);
    ASSERT_TRUE(item && item->engineMedia());
    FakeMediaEngine::Media* record = mediaOf(item);
    record->open = true;
    record->statusText = "frames 12\nqueue 3";

    VOutPutDebugInfo window;
    window.showRefreshed();
    ASSERT_EQ(window.columns().size(), 1);
    QTextEdit* text = window.columns().first()->textEdit;
    EXPECT_TRUE(text->toPlainText().isEmpty()) << "nothing before the first tick";
    QTRY_COMPARE(text->toPlainText(), QString("frames 12\nqueue 3"));

    record->open = false;
    QTRY_VERIFY(text->toPlainText().isEmpty());

    record->open = true;
    QTRY_COMPARE(text->toPlainText(), QString("frames 12\nqueue 3"));
    VMediaEngine::install(nullptr);
    record->statusText = "changed";
    QTest::qWait(700);
    EXPECT_EQ(text->toPlainText(), "frames 12\nqueue 3") << "without an engine the last text stays";
    VMediaEngine::install(&media);
}

// On the real engine: two items sharing one playing file give one column that
// shows the engine's status text; a second file gives the second column.
TEST(OutputDebugInfoEngine, ASharedPlayingFileHasOneColumnWithTheEnginesStatus)
{
    ProcessorProgramKind processorKind;
    // The engines of the cases before come back after this one.
    struct Restore
    {
        VEngineApi* api = VEngineApi::installed();
        VMediaEngine* media = VMediaEngine::current();
        VProgramEngine* programs = VProgramEngine::current();
        ~Restore()
        {
            VProgramManager::instance()->clearAll();
            VMediaManager::instance()->clear();
            QCoreApplication::sendPostedEvents();
            VMediaEngine::install(media);
            VProgramEngine::install(programs);
            VEngineApi::install(api);
        }
    } restore;
    VEngineApi* api = enginetest::installRealEngine();
    ASSERT_NE(api, nullptr);

    QTemporaryDir dir;
    const QString blue = dir.path() + "/blue.mp4";
    const QString green = dir.path() + "/green.mp4";
    for (const auto& [path, colour] : {std::pair{blue, "blue"}, std::pair{green, "green"}})
        ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i",
                                        QStringLiteral("color=c=%1:size=64x36:rate=25:duration=20").arg(colour),
                                        "-pix_fmt", "yuv420p", path}));

    VCanvasItem* canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(),
                                                                   "EditCanvas_R6", 64, 36);
    ASSERT_NE(canvas, nullptr);
    VProgramItem* first = makeProgram("Engine one", 8);
    VProgramItem* second = makeProgram("Engine two", 8);
    ASSERT_TRUE(first && second);
    VMediaItemBase* clip = libraryItem(blue);
    VMediaItemBase* other = libraryItem(green);
    ASSERT_TRUE(clip && other);
    VProgramFileItemBase* a = place(first, clip);
    ASSERT_TRUE(a && a->engineMedia());
    VProgramFileItemBase* shared = place(second, clip, a->engineMedia());
    VProgramFileItemBase* b = place(second, other);
    ASSERT_TRUE(shared && b && b->engineMedia());
    ASSERT_EQ(shared->engineMedia(), a->engineMedia());
    first->play(api->alignedTime(1));
    second->play(api->alignedTime(1));

    {
        VOutPutDebugInfo window;
        window.showRefreshed();
        const QList<VDebugInfoWidget*> columns = window.columns();
        ASSERT_EQ(columns.size(), 2);
        EXPECT_EQ(columns[0]->file(), a->engineMedia());
        EXPECT_EQ(columns[1]->file(), b->engineMedia());
        EXPECT_EQ(columns[0]->label_name->text(), "文件名: " + clip->name());
        // The engine fills its status text once asked; the columns keep asking.
        QTRY_VERIFY_WITH_TIMEOUT(!columns[0]->textEdit->toPlainText().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!columns[1]->textEdit->toPlainText().isEmpty(), 10000);
        QString engineText;
        ASSERT_TRUE(VMediaEngine::current()->statusText(a->engineMedia(), engineText));
        EXPECT_FALSE(engineText.isEmpty());

        window.resize(760, 400);
        QTest::qWait(100);
        window.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/outputdebuginfo_two_columns.png"));
    }

}

}  // namespace
