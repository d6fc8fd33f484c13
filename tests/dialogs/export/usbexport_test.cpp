// The export for USB playback on a real project: the playback file compared
// with a golden document built here (keys sorted, four spaces of indentation,
// colours as signed ARGB numbers, ids without braces), the media it names
// arriving with their MD5 sums, the replacement of an earlier export (asked
// for, never following links out of it), and the first page's refusals.
#include "tests/dialogs/export/exportfixture.h"

#include "dialogs/usbexport.h"
#include "media/clockmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/playlistlibrary.h"
#include "media/playlistmediaitem.h"
#include "media/simulateclockmediaitem.h"
#include "media/subtitlemediaitem.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>

#include <unistd.h>

namespace {

using namespace exporttest;

// Passed to each run in this test and also the first half of the recorded box texts, which read
// "title|message".
const QString kTitle = QStringLiteral("导出工程");

// The id is taken by value because remove edits the string in place. An id that has no braces
// comes back unchanged.
QString bare(QString id)
{
    return id.remove('{').remove('}');
}


// Builds one expected window. With a medium given, its own id is used and the id argument is
// ignored; a null medium, as for an entry without a library item, falls back to that argument. The
// play list id stays empty here and is filled in by the win lambda of the golden document.
QJsonObject window(VMediaItemBase* media, const QString& id, int position, int x, int y, int width, int height)
{
    return QJsonObject{{"id", bare(media ? media->info().resourceid : id)},
                       {"playlistid", QString()},
                       {"displayMediaPosition", position},
                       {"x", x},
                       {"y", y},
                       {"width", width},
                       {"height", height}};
}

// The file record the device reads for a file entry.
QJsonObject fileOf(const st_ProgramFileStru& e)
{
    return QJsonObject{{"name", e.name},
                       {"mediaid", bare(e.resourceid)},
                       {"starttime", double(e.starttime)},
                       {"endtime", double(e.endtime)},
                       {"playtime", double(e.playtime)},
                       {"type", e.type},
                       {"fangle", double(e.angle)},
                       {"playcount", e.playCount},
                       {"enableaudio", e.enableaudio},
                       {"keepaspect", e.keepAspect},
                       {"enableTimeCut", e.enableTimeCut}};
}

// Gives an object as the text that sits inside a "property" string. The comparison there is of
// characters, so the spacing and the closing newline that Qt's indented format writes count as
// well.
QString indented(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

// The play list ids are new GUIDs: each is replaced, in the windows and in the
// play lists, by "list<n>" in the order of the play lists.
QJsonObject withNumberedLists(QJsonObject document, QStringList* problems)
{
    // Maps the GUID found in the file to its stable name. It is filled from the play lists first,
    // because the windows are renamed by looking their ids up in it.
    QMap<QString, QString> names;
    QJsonArray lists = document.value("playlists").toArray();
    const QRegularExpression guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (int i = 0; i < lists.size(); ++i) {
        // Qt's JSON values are copies: changing this object does not touch the array, so it has to
        // be put back into the list, and the list into the document. The programs and windows
        // below need the same.
        QJsonObject list = lists.at(i).toObject();
        const QString id = list.value("id").toString();
        // Two faults are collected here: an id that is not a lower-case GUID without braces, and
        // an id used twice. The renaming goes on after either, so one run can report several
        // problems.
        if (!guid.match(id).hasMatch() || names.contains(id))
            *problems << QStringLiteral("play list id ") + id;
        names.insert(id, QStringLiteral("list%1").arg(i + 1));
        list.insert("id", names.value(id));
        lists[i] = list;
    }
    document.insert("playlists", lists);
    QJsonArray programs = document.value("programlist").toArray();
    for (int p = 0; p < programs.size(); ++p) {
        QJsonObject program = programs.at(p).toObject();
        // A program without windows must stay without the key. Going on would insert an empty
        // array, and the golden document tells the two apart: a preplan with no entries has no
        // "windows", one holding just documents has an empty one.
        if (!program.contains("windows"))
            continue;
        QJsonArray windows = program.value("windows").toArray();
        for (int w = 0; w < windows.size(); ++w) {
            QJsonObject one = windows.at(w).toObject();
            const QString id = one.value("playlistid").toString();
            // An id that no play list has is reported and then becomes an empty string, so the
            // window also differs from the golden one.
            if (!names.contains(id))
                *problems << QStringLiteral("window of an unknown play list ") + id;
            one.insert("playlistid", names.value(id));
            windows[w] = one;
        }
        program.insert("windows", windows);
        programs[p] = program;
    }
    document.insert("programlist", programs);
    return document;
}

// Runs the two export pages on the project of the base fixture. Volume and Mute live in the shared
// configuration object, so they are saved before a test and put back after it. The base is set up
// before they are read and torn down after they are restored.
class UsbExport : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        VConfiger* settings = VConfiger::instance();
        m_volume = settings->getInt("Volume");
        m_mute = settings->getBool("Mute");
    }
    void TearDown() override
    {
        VConfiger::instance()->setValue("Volume", m_volume);
        VConfiger::instance()->setValue("Mute", m_mute);
        ExportTest::TearDown();
    }

    // The first page run with the mode chosen and closed with Ok (the boxes
    // answered as armed); whether it closed, and the request it handed on.
    bool firstPage(int mode, st_ExportParam* request, const char* shot = nullptr)
    {
        // The folder has to be stored before the page is constructed in the call below, since a
        // page takes its starting folder from there.
        writeRegistryValue(QStringLiteral("exportPath"), outFolder);
        bool accepted = false;
        run<VExportProject2USB>(
            new VExportProject2USB, kTitle,
            [&](VExportProject2USB* p, VFrameDialog* frame) {
                // Index 0 is the copy to the box and index 1 the direct playback from the USB
                // drive. The tests expect bShouldCopy to be true for 0 and false for 1.
                p->modeBox()->setCurrentIndex(mode);
                if (shot)
                    screenshot(frame, shot);
                click(frame, VFrameDialog::Ok);
                // Acceptance is read from the frame: Ok hides it when the page agrees, while a
                // refusal leaves it visible. In that case it is closed with Cancel, so no open
                // frame is left behind.
                accepted = !frame->isVisible();
                if (!accepted)
                    click(frame, VFrameDialog::Cancel);
            },
            request);
        return accepted;
    }

    int m_volume = 0;
    bool m_mute = false;
};

}  // namespace

// Goes through both pages with one project that holds the supported kinds of media. The first page
// makes the folder and fills the request, the second writes the file and copies the media. The
// result is then checked as a document against the golden one, as raw text, and as a set of files
// on disk.
TEST_F(UsbExport, ThePlaybackFileMatchesItsGoldenDocumentAndItsMediaArriveWithTheirMd5)
{
    // Both values are expected again in the golden document, as "volume" 37 and "mute" true.
    VConfiger::instance()->setValue("Volume", 37);
    VConfiger::instance()->setValue("Mute", true);
    VMediaManager* library = VMediaManager::instance();

    // The picture shows a reduced copy of other content: the file names the copy, the sum is the picture's own.
    const QString reduced = dir.filePath(QStringLiteral("cache/poster small.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(reduced).absolutePath()));
    ASSERT_TRUE(sharedmedia::copy("blue.png", reduced));
    // If the two sums were equal, the later checks could not tell whether the picture or its
    // reduced copy had been summed.
    ASSERT_NE(md5Of(reduced), md5Of(picture->path()));
    auto* image = qobject_cast<VImageMediaItem*>(picture);
    ASSERT_NE(image, nullptr);
    // The flag and the path go together: with both set, the export is expected to copy the reduced
    // file in place of the picture's own.
    image->setPictureOptFlag(true);
    image->setOptimizedPath(reduced);

    st_SubtitleMediaStru::_SubtitleProp words;
    words.text = QStringLiteral("欢迎 Welcome");
    words.font.setPointSize(24);
    words.font.setBold(true);
    words.frontColor = QColor(255, 255, 255, 255);
    words.bkColor = QColor(0, 0, 0, 0);
    words.align = 4;
    words.valign = 128;
    words.areaWidth = 400;
    words.areaHeight = 60;
    words.scrollDirection = 1;
    words.scrollSpeed = 3;
    VMediaItemBase* subtitle = library->addSubtitle(VSafeObjectRegistry::createGuid(), library->getMediaGroup(1), words);
    ASSERT_NE(subtitle, nullptr);

    // The clocks go into group 16 if the library has one, otherwise into group 1.
    VMediaGroup* tools = library->getMediaGroup(16) ? library->getMediaGroup(16) : library->getMediaGroup(1);
    auto* digital = qobject_cast<VClockMediaItem*>(library->addNumClock(VSafeObjectRegistry::createGuid(), tools));
    ASSERT_NE(digital, nullptr);
    // Starts from the clock's present settings, so the fields not assigned here keep their values
    // when the whole record is applied.
    st_ClockMediaStru::_ClockInfo clockSettings = digital->clockInfo();
    clockSettings._bMultiLine = false;
    clockSettings._fmtOfDate = QStringLiteral("yyyy-MM-dd");
    clockSettings._fmtOfTime = QStringLiteral("hh:mm:ss");
    clockSettings._color = QColor(255, 0, 0);
    clockSettings._bkgColor = QColor(0, 0, 0);
    clockSettings.font.setPointSize(30);
    digital->applySettings(clockSettings);
    auto* analog = qobject_cast<VSimulateClockMediaItem*>(library->addSimClock(VSafeObjectRegistry::createGuid(), tools));
    ASSERT_NE(analog, nullptr);
    st_SimulateClockMediaStru::_SimulateClockInfo face = analog->clockInfo();
    face.fixedText = QStringLiteral("Ostrevane");
    face.fontColor = VColorRecord{255, 255, 255, 255};
    // The components are alpha, red, green, blue. An alpha of 128 sets the top bit, so 0x80010203
    // has to appear in the file as the negative number -2147417597.
    face.hourHandColor = VColorRecord{128, 1, 2, 3};
    face.font.setPointSize(12);
    analog->applySettings(face);

    // The list holds clipB for 5000 and then the picture for 3000. The picture is also placed
    // directly in the first preplan, which lets the test see that a medium used twice is described
    // once.
    st_PlayListParam listRecord;
    listRecord.name = QStringLiteral("轮播");
    st_PlayListParam::_PlayItemInfo first;
    first.media = clipB;
    first.playTime = 5000;
    st_PlayListParam::_PlayItemInfo second;
    second.media = picture;
    second.playTime = 3000;
    listRecord.entries = {first, second};
    VPlayListMediaItem* list = PlayListLibrary::addPlayList(VSafeObjectRegistry::createGuid(), listRecord);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries().size(), 2);

    // The preplans: a clip, a document and the picture; every kind the device plays; none; documents only.
    // Stored programs keep whole pixels.
    st_ProgramFileStru opening = entryOf(clipA, enginetest::axisRect(10, 20, 330, 200));
    // These values reach the golden document through fileOf, and most differ from one another, so
    // a field that is dropped or swapped shows up in the comparison.
    opening.starttime = 1000;
    opening.endtime = 5000;
    opening.playtime = 4000;
    // A quarter is exact in binary, so widening the float to a double still prints 0.25, which the
    // raw text check relies on.
    opening.angle = 0.25f;
    opening.playCount = 2;
    opening.enableaudio = true;
    opening.keepAspect = true;
    opening.enableTimeCut = true;
    // A document entry has no window in the expected file, but it still takes up its place in the
    // preplan. The poster after it therefore has position 2, not 1.
    const st_ProgramFileStru slides =
        entryOf(VSafeObjectRegistry::createGuid(), 0x40, QStringLiteral("slides.pptx"), enginetest::axisRect(0, 0, 10, 10));
    const st_ProgramFileStru poster = entryOf(picture, enginetest::axisRect(0, 360, 640, 720));
    // A left edge below zero is kept: from -6 to 100 the window has x -6 and width 106. Being a
    // second use of clipA, it also gets a play list of its own.
    const st_ProgramFileStru again = entryOf(clipA, enginetest::axisRect(-6, 0, 100, 50));
    const st_ProgramFileStru caption = entryOf(subtitle, enginetest::axisRect(0, 900, 400, 960));
    st_ProgramFileStru looping = entryOf(list, enginetest::axisRect(640, 0, 1280, 360));
    // The start time belongs to the entry that shows the list. It is expected in both files of
    // that list, while name, id and play time come from the list's own entries.
    looping.starttime = 200;
    // This entry has an id and a type but no library item. It is expected as a window and a play
    // list, with no record among the media.
    const st_ProgramFileStru weather =
        entryOf(VSafeObjectRegistry::createGuid(), 0x100000, QStringLiteral("天气"), enginetest::axisRect(0, 0, 300, 80));
    const st_ProgramFileStru hours = entryOf(digital, enginetest::axisRect(1200, 0, 1900, 90));
    const st_ProgramFileStru dial = entryOf(analog, enginetest::axisRect(1500, 500, 1900, 900));
    const st_ProgramFileStru music = entryOf(sound, enginetest::axisRect(0, 0, 0, 0));
    VPrePlanMediaItem* p1 = addPrePlan(QStringLiteral("开场"), {opening, slides, poster});
    VPrePlanMediaItem* p2 = addPrePlan(QStringLiteral("第二场"), {again, caption, looping, weather, hours, dial, music});
    VPrePlanMediaItem* p3 = addPrePlan(QStringLiteral("空"), {});
    VPrePlanMediaItem* p4 = addPrePlan(
        QStringLiteral("只有文档"),
        {slides, entryOf(VSafeObjectRegistry::createGuid(), 0x2000, QStringLiteral("notes.docx"), enginetest::axisRect(0, 0, 5, 5))});
    for (VPrePlanMediaItem* p : {p1, p2, p3, p4})
        ASSERT_NE(p, nullptr);

    // The request ties the pages together: the first one fills it and the second one exports from
    // it.
    st_ExportParam request;
    ASSERT_TRUE(firstPage(1, &request, "export_usb_page.png"));
    EXPECT_EQ(request.name, QStringLiteral("P_project"));
    EXPECT_EQ(request.path, QDir::toNativeSeparators(outFolder));
    EXPECT_FALSE(request.bShouldCopy);
    const QString exportFolder = outFolder + QStringLiteral("/P_project");
    ASSERT_TRUE(QFileInfo(exportFolder).isDir());

    QJsonObject written;
    QStringList copyList;
    run<VExportWidget2USB>(
        new VExportWidget2USB, kTitle,
        [&](VExportWidget2USB* p, VFrameDialog* frame) {
            // The export runs on while the events are served, so the wait ends when it stops or
            // after 30 seconds. The further 50 milliseconds let pending updates of the page arrive
            // before its label, bar and buttons are read.
            EXPECT_TRUE(waitFor([p] { return !p->isRunning(); }, 30000));
            QTest::qWait(50);
            screenshot(frame, "export_usb_done.png");
            EXPECT_TRUE(p->isFinished());
            EXPECT_TRUE(p->problems().isEmpty()) << p->problems().join('\n').toStdString();
            EXPECT_EQ(p->stateLabel()->text(), QStringLiteral("导出完成"));
            EXPECT_EQ(p->progressBar()->value(), 100);
            EXPECT_EQ(visibleButtons(frame), QList<int>{VFrameDialog::Ok});
            // Copied out while the page is at hand in the callback, for the comparison after the
            // frame has been closed.
            copyList = p->copyList();
            click(frame, VFrameDialog::Ok);
        },
        &request, true);

    QFile file(exportFolder + QStringLiteral("/P_project.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    QStringList problems;
    // The new GUIDs differ from run to run. After the renaming, a window's play list id can be
    // compared with a fixed text, and the link between window and list is still checked.
    written = withNumberedLists(parsed.object(), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    // The golden document.
    auto win = [](QJsonObject w, int list) {
        // The window arrives by value, so the result is a changed copy with the play list's number
        // filled in.
        w.insert("playlistid", QStringLiteral("list%1").arg(list));
        return w;
    };
    // Expected file of an item inside a list: the record of the showing entry with three fields
    // replaced. For clipB that gives start time 200 from the entry and play time 5000 from the
    // list.
    auto entryRecord = [&](VMediaItemBase* media, qint64 playTime) {
        QJsonObject r = fileOf(looping);
        r.insert("name", media->info().name);
        r.insert("mediaid", bare(media->info().resourceid));
        r.insert("playtime", double(playTime));
        return r;
    };
    // Window sizes are differences of the edges: the opening from 10, 20 to 330, 200 is 320 wide
    // and 180 high. The list numbers run on through the programs, 1 and 2 in the first and 3 to 9
    // in the second. Program ids are compared as the items hold them, without going through bare.
    const QJsonArray programs{
        QJsonObject{{"name", "开场"},
                    {"id", p1->info().resourceid},
                    {"windows", QJsonArray{win(window(clipA, {}, 0, 10, 20, 320, 180), 1),
                                           win(window(picture, {}, 2, 0, 360, 640, 360), 2)}}},
        QJsonObject{{"name", "第二场"},
                    {"id", p2->info().resourceid},
                    {"windows", QJsonArray{win(window(clipA, {}, 0, -6, 0, 106, 50), 3),
                                           win(window(subtitle, {}, 1, 0, 900, 400, 60), 4),
                                           win(window(list, {}, 2, 640, 0, 640, 360), 5),
                                           win(window(nullptr, weather.resourceid, 3, 0, 0, 300, 80), 6),
                                           win(window(digital, {}, 4, 1200, 0, 700, 90), 7),
                                           win(window(analog, {}, 5, 1500, 500, 400, 400), 8),
                                           win(window(sound, {}, 6, 0, 0, 0, 0), 9)}}},
        QJsonObject{{"name", "空"}, {"id", p3->info().resourceid}},
        QJsonObject{{"name", "只有文档"}, {"id", p4->info().resourceid}, {"windows", QJsonArray{}}}};
    // There is one play list for each window, not for each medium: clipA has list1 and list3, with
    // different settings. A window with a single medium gets a list of one file, and just list5
    // has two.
    const QJsonArray playlists{
        QJsonObject{{"id", "list1"}, {"files", QJsonArray{fileOf(opening)}}},
        QJsonObject{{"id", "list2"}, {"files", QJsonArray{fileOf(poster)}}},
        QJsonObject{{"id", "list3"}, {"files", QJsonArray{fileOf(again)}}},
        QJsonObject{{"id", "list4"}, {"files", QJsonArray{fileOf(caption)}}},
        QJsonObject{{"id", "list5"}, {"files", QJsonArray{entryRecord(clipB, 5000), entryRecord(picture, 3000)}}},
        QJsonObject{{"id", "list6"}, {"files", QJsonArray{fileOf(weather)}}},
        QJsonObject{{"id", "list7"}, {"files", QJsonArray{fileOf(hours)}}},
        QJsonObject{{"id", "list8"}, {"files", QJsonArray{fileOf(dial)}}},
        QJsonObject{{"id", "list9"}, {"files", QJsonArray{fileOf(music)}}}};

    // A video's record carries its width and height but no MD5 sum.
    auto movie = [&](VMediaItemBase* m, const QString& path) {
        const st_MediaInfoStru& i = m->info();
        return QJsonObject{{"name", i.name}, {"path", path}, {"id", bare(i.resourceid)}, {"width", i.width},
                           {"height", i.height}, {"duration", double(i.duration)}, {"type", 1}, {"size", double(i.size)}};
    };
    // Pictures and sounds have a sum but no width and height. The sum is taken from the item's own
    // path, whatever path the record names, which matters for the picture with its reduced copy.
    auto withSum = [&](VMediaItemBase* m, const QString& path, int type) {
        const st_MediaInfoStru& i = m->info();
        return QJsonObject{{"name", i.name}, {"path", path}, {"id", bare(i.resourceid)}, {"duration", double(i.duration)},
                           {"type", type}, {"size", double(i.size)}, {"md5", md5Of(m->path())}};
    };
    // The subtitle's text size in the device's pixels: 24 points on the screen's dots per inch.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double dpi = screen->logicalDotsPerInchX();
    // The calculation is done in float and widened at the end. At 96 dots per inch it gives 24 *
    // 96 / 72 = 32 exactly, but at other densities a calculation in double could print different
    // digits and fail the text comparison.
    const double textSize = float(24.0f * float(dpi) / 72.0f);
    QFont points;
    points.setPointSize(24);
    EXPECT_EQ(VExportWidget2USB::subtitleTextSize(points, 96), 32.0);
    EXPECT_EQ(VExportWidget2USB::subtitleTextSize(points, 0), 24.0) << "without a screen, the point size itself";
    QFont pixels;
    // A QFont sized in pixels reports a point size of -1, so its size cannot go through the
    // conversion from points.
    pixels.setPixelSize(40);
    EXPECT_EQ(VExportWidget2USB::subtitleTextSize(pixels, 96), 40.0) << "a font in pixels is in the device's unit";
    int realWidth = 0, realHeight = 0;
    qobject_cast<VSubtitleMediaItem*>(subtitle)->textImage().size(&realWidth, &realHeight);
    EXPECT_GT(realWidth, 0);
    // Colours are ARGB read as signed 32-bit numbers: opaque white, 0xFFFFFFFF, is -1, and black
    // with alpha 0 is 0.
    const QJsonObject captionProperty{{"content", "欢迎 Welcome"}, {"backgroundColor", 0},     {"textColor", -1},
                                      {"family", qobject_cast<VSubtitleMediaItem*>(subtitle)->settings().font.family()}, {"textSize", textSize}, {"isBold", true},
                                      {"isItalic", false},             {"underLine", false},   {"halign", 4},
                                      {"valign", 128},                 {"scrollDirection", 1}, {"scrollSpeed", 3},
                                      {"scrollMode", 1},               {"singleLine", true}};
    // The style is the date format, a space and the time format. Opaque red, 0xFFFF0000, is -65536
    // and opaque black, 0xFF000000, is -16777216. Unlike the subtitle's, the text size is the
    // point size as it stands: 30, where a conversion at 96 dots per inch would give 40.
    const QJsonObject clockProperty{{"gravity", 17},           {"singleLine", true},
                                    {"style", "yyyy-MM-dd hh:mm:ss"}, {"textColor", -65536},
                                    {"backColor", -16777216},  {"textSize", 30}};
    // The hour hand and the text colour were set above. The circle, minute hand and second hand
    // colours are those the new clock came with, so changing its defaults breaks this expectation.
    const QJsonObject dialProperty{{"hourHandColor", qint32(0x80010203)}, {"hourCircleColor", qint32(0xFFFF0000)},
                                   {"minCircleColor", qint32(0xFF00FF00)}, {"minHandColor", qint32(0xFF00FF00)},
                                   {"secHandColor", qint32(0xFF0000FF)},  {"showText", true},
                                   {"textColor", -1},                     {"textSize", 12}};
    const st_MediaInfoStru& s = subtitle->info();
    // Media come in the order of their first use, once each: clipA and the picture from the first
    // preplan, then the subtitle, clipB from inside the list, the two clocks and the sound. The
    // list has no record of its own, and neither have the documents and the weather entry.
    const QJsonArray medias{
        movie(clipA, VProjectManager::exportMirrorPath(clipA->path())),
        withSum(picture, VProjectManager::exportMirrorPath(reduced), 2),
        QJsonObject{{"name", s.name}, {"id", bare(s.resourceid)}, {"realwidth", realWidth}, {"realheight", realHeight},
                    {"width", s.width}, {"height", s.height}, {"duration", double(s.duration)}, {"type", 4},
                    {"property", indented(captionProperty)}},
        movie(clipB, VProjectManager::exportMirrorPath(clipB->path())),
        QJsonObject{{"id", bare(digital->info().resourceid)}, {"duration", double(digital->info().duration)},
                    {"type", 6}, {"size", double(digital->info().size)}, {"property", indented(clockProperty)}},
        QJsonObject{{"id", bare(analog->info().resourceid)}, {"duration", double(analog->info().duration)},
                    {"type", 7}, {"size", double(analog->info().size)}, {"property", indented(dialProperty)}},
        withSum(sound, VProjectManager::exportMirrorPath(sound->path()), 1)};
    const QJsonObject golden{{"programlist", programs}, {"playlists", playlists}, {"medias", medias},
                             {"shouldCopy", false},     {"version", 1},          {"volume", 37},
                             {"mute", true}};
    // Both sides are written out by the same function, with QJsonObject sorting the keys, so the
    // order in which the golden keys were inserted does not matter. Comparing text also makes a
    // failure show the differing lines.
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Indented)).toStdString(),
              QString::fromUtf8(QJsonDocument(golden).toJson(QJsonDocument::Indented)).toStdString());

    // The text as the device reads it: sorted keys, four spaces a level, whole numbers without a fraction.
    const QString raw = QString::fromUtf8(text);
    // The comparison above parses the file and so loses its layout; this looks at the bytes as
    // written. "medias" sorts first among the top-level keys and "duration" first within the
    // record of clipA.
    EXPECT_TRUE(raw.startsWith(QStringLiteral("{\n    \"medias\": [\n        {\n            \"duration\": ")))
        << raw.left(80).toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("\"x\": 10,")));
    EXPECT_TRUE(raw.contains(QStringLiteral("\"fangle\": 0.25,")));
    EXPECT_FALSE(raw.contains(QStringLiteral(".0,")));
    // The property is a string holding JSON, so its quotes stand escaped in the outer file.
    EXPECT_TRUE(raw.contains(QStringLiteral("\\\"textColor\\\": -1")));

    // Every medium arrives under the name the file gives it, with its content.
    EXPECT_EQ(copyList, (QStringList{clipA->path(), reduced, clipB->path(), sound->path()}));
    QStringList expected{QStringLiteral("P_project.json")};
    for (const QJsonValue& m : written.value("medias").toArray()) {
        const QString path = m.toObject().value("path").toString();
        // Subtitles and clocks are described by their properties alone and have no path, so
        // nothing is expected on disk for them.
        if (path.isEmpty())
            continue;
        expected << path;
        const QString arrived = exportFolder + QLatin1Char('/') + path;
        EXPECT_TRUE(QFileInfo::exists(arrived)) << path.toStdString();
        // The reduced copy is left out here because its record carries the sum of the full
        // picture. Its content is compared with its own source after the loop.
        if (m.toObject().contains("md5") && path != VProjectManager::exportMirrorPath(reduced)) {
            EXPECT_EQ(md5Of(arrived), m.toObject().value("md5").toString()) << path.toStdString();
        }
    }
    EXPECT_EQ(md5Of(exportFolder + QLatin1Char('/') + VProjectManager::exportMirrorPath(reduced)), md5Of(reduced));
    expected.sort();
    // Lists are compared in order, hence the sort. Equality also means that the folder holds no
    // file beyond the document and the named media.
    EXPECT_EQ(filesBelow(exportFolder), expected);
}

// Builds an earlier export that is awkward to remove, with a locked folder and links leading
// outside. It answers the overwrite question first with Cancel and then with Yes, and at the end
// checks that what the links point to is untouched.
TEST_F(UsbExport, AnEarlierExportIsReplacedOnlyWhenAskedAndNoLinkOutOfItIsFollowed)
{
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360))}), nullptr);
    const QString old = outFolder + QStringLiteral("/P_project");
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/locked")));
    QFile keep(old + QStringLiteral("/P_project.json"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("{}");
    keep.close();
    QFile inner(old + QStringLiteral("/locked/old.mp4"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("old");
    inner.close();
    ASSERT_TRUE(QFile::setPermissions(inner.fileName(), QFile::ReadOwner));
    // Deleting a file needs write permission on its folder, so an ordinary user can empty this one
    // once the permission is given back. The lock has to come after the file is made and
    // restricted inside it.
    ASSERT_TRUE(QFile::setPermissions(old + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));
    // Links to a file and a folder outside the export.
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/kept")));
    QFile precious(outside + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("precious");
    precious.close();
    ASSERT_TRUE(QFile::copy(precious.fileName(), outside + QStringLiteral("/kept/also.txt")));
    // Setting permissions through a symbolic link changes its target. Recording them here lets the
    // end of the test see whether the removal did that.
    const QFile::Permissions permissions = QFileInfo(precious.fileName()).permissions();
    // On Unix, QFile::link makes symbolic links. The first leads to a file, the second to a folder
    // with something in it, whose content would be lost if the removal went down into it.
    ASSERT_TRUE(QFile::link(precious.fileName(), old + QStringLiteral("/file link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/kept"), old + QStringLiteral("/folder link")));
    const QStringList before = filesBelow(old);

    // 取消 keeps the page open and the earlier export as it was.
    {
        // The answering object lives for this block, so the next one starts with another answer
        // and an empty record of boxes.
        BoxAnswers boxes(VFrameDialog::Cancel);
        st_ExportParam request;
        EXPECT_FALSE(firstPage(0, &request));
        EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|文件已存在，是否覆盖？")});
        EXPECT_EQ(filesBelow(old), before);
    }
    // 是 removes it, links and all, and makes the folder anew.
    {
        BoxAnswers boxes(VFrameDialog::Yes);
        st_ExportParam request;
        EXPECT_TRUE(firstPage(0, &request));
        EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|文件已存在，是否覆盖？")});
        EXPECT_TRUE(request.bShouldCopy);
        EXPECT_TRUE(QFileInfo(old).isDir());
        // The Hidden and System filters make the listing include dot files and broken links, so a
        // leftover of that sort would also count.
        EXPECT_TRUE(QDir(old).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(precious.fileName()));
    EXPECT_EQ(QFileInfo(precious.fileName()).permissions(), permissions) << "a link's target keeps its permissions";
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/kept/also.txt"))) << "a linked folder is not emptied";
}

// Covers the limit of free space on both sides, and a folder that vanishes between opening the
// page and Ok. In the refusals the page must stay open and show exactly one message.
TEST_F(UsbExport, TheFirstPageRefusesAMissingFolderAndTooLittleSpace)
{
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360))}), nullptr);
    VExportProject2USB page;
    EXPECT_EQ(page.size(), QSize(461, 94));
    EXPECT_EQ(page.modeBox()->itemText(0), QStringLiteral("复制到盒子播放"));
    EXPECT_EQ(page.modeBox()->itemText(1), QStringLiteral("U盘直接播放"));

    // The estimate counts the items in use of the media group only.
    qint64 free = 0;
    // The lambda refers to the variable, not to its value at this point, so later changes to free
    // are what the page gets as its free space.
    exportFreeSpaceProbe() = [&](const QString&) { return free; };
    // Exactly the clip's size plus 100 * 1024 * 1024 bytes is still refused, and one byte more is
    // accepted. The other media of the project are in no preplan here, so counting them would make
    // the second attempt fail.
    free = clipA->info().size + 104857600;
    {
        BoxAnswers boxes;
        st_ExportParam request;
        EXPECT_FALSE(firstPage(0, &request));
        EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|磁盘空间不足，请更换保存目录")});
        // The refusal has to come before the export folder is made.
        EXPECT_FALSE(QFileInfo::exists(outFolder + QStringLiteral("/P_project")));
    }
    free += 1;
    {
        BoxAnswers boxes;
        st_ExportParam request;
        EXPECT_TRUE(firstPage(0, &request));
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
    // The folder goes while the page is open (a page starts from one that exists).
    {
        BoxAnswers boxes;
        st_ExportParam request;
        // The steps of firstPage are repeated here because the folder has to disappear after the
        // page was constructed and before Ok is clicked.
        writeRegistryValue(QStringLiteral("exportPath"), outFolder);
        // Starts as true so that a callback that does not run fails the check below.
        bool accepted = true;
        run<VExportProject2USB>(
            new VExportProject2USB, kTitle,
            [&](VExportProject2USB* p, VFrameDialog* frame) {
                EXPECT_EQ(p->chosenFolder(), QDir::toNativeSeparators(outFolder));
                // This also removes the P_project folder left by the accepted attempt, so the
                // overwrite question does not come up and the path message is the sole box.
                EXPECT_TRUE(QDir(outFolder).removeRecursively());
                click(frame, VFrameDialog::Ok);
                accepted = !frame->isVisible();
                if (!accepted)
                    click(frame, VFrameDialog::Cancel);
            },
            &request);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(boxes.shown, QStringList{kTitle + QStringLiteral("|路径错误，请选择正确保存路径")});
    }
}

// Puts a mounted volume inside the earlier export, since a mount point cannot be removed while it
// is mounted. The page must then report the failure and stay open, even though part of the old
// export is already gone.
TEST_F(UsbExport, AnEarlierExportThatCannotBeRemovedWholeIsNotReplaced)
{
    const QString old = outFolder + QStringLiteral("/P_project");
    const QString busy = old + QStringLiteral("/busy");
    ASSERT_TRUE(QDir().mkpath(busy));
    // Mounting needs root, and the command is not tried without it. Where it is not possible the
    // test is skipped, not failed.
    if (::geteuid() != 0
        || QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), busy}) != 0)
        GTEST_SKIP() << "no volume can be mounted here to hold a folder in use";
    // The destructor unmounts on every way out of the test body, including the early return of a
    // failed ASSERT, and before TearDown runs. Otherwise the volume would still be in the way when
    // the folder is cleaned up.
    struct Unmount
    {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{busy};
    QFile loose(old + QStringLiteral("/P_project.json"));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.close();
    ASSERT_NE(addPrePlan(QStringLiteral("开场"), {entryOf(clipA, enginetest::axisRect(0, 0, 640, 360))}), nullptr);

    BoxAnswers boxes(VFrameDialog::Yes);
    st_ExportParam request;
    EXPECT_FALSE(firstPage(0, &request));
    // The same Yes answers both boxes: first the question whether to overwrite, then the message
    // that the replacement failed.
    EXPECT_EQ(boxes.shown, (QStringList{kTitle + QStringLiteral("|文件已存在，是否覆盖？"),
                                        kTitle + QStringLiteral("|覆盖失败，请手动删除再重试")}));
    EXPECT_FALSE(QFileInfo::exists(loose.fileName())) << "what could be removed is gone";
    EXPECT_TRUE(QFileInfo(busy).isDir());
}
