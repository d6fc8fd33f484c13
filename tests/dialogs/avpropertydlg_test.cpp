// The property page of media files over a video, an audio file and a picture
// made by ffmpeg now and probed by the engine's file information: name,
// folder, duration, codec, resolution and size as the program knows them, and
// the width rule for a folder or name wider than the page. Run in the real
// dialog frame, with screenshots in the build folder.
#include "core/safeobject.h"
#include "dialogs/avpropertydlg.h"
#include "media/filemediaitem.h"
#include "media/imagemediaitem.h"
#include "media/office/officemedia.h"
#include "tests/ui/guitestkit.h"
#include "ui/formathelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

std::unique_ptr<VFileMediaItem> probed(int type, const QString& path)
{
    std::unique_ptr<VFileMediaItem> item;
    if (type == 0x4)
        item = std::make_unique<VImageMediaItem>(VSafeObjectRegistry::createGuid(), path);
    else
        item = std::make_unique<VFileMediaItem>(type, VSafeObjectRegistry::createGuid(), path);
    item->initialize();
    return item;
}

// Runs the filled page in its frame, saves a screenshot and closes it from its title bar.
void showInFrame(VAVPropertyDlg* page, const char* shot)
{
    VFrameDialog frame(QStringLiteral("属性"), page, 0);
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        shown = true;
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath(shot));
        QAbstractButton* close = UiTest::closeButton(running);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
    });
    frame.exec();
    EXPECT_TRUE(shown);
}

}  // namespace

TEST(AVPropertyPage, ShowsWhatTheProgramKnowsOfEachKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clip = dir.filePath("clip.mp4");
    const QString song = dir.filePath("song.wav");
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p", clip}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", song}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=160x90", "-frames:v", "1", still}));

    const struct
    {
        int type;
        QString path;
        QString duration;
        QString codec;
        QString resolution;
    } cases[] = {
        // The codec as the engine's file information describes the first video stream.
        {0x1, clip, "00:00:02", "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10", "320*240"},
        // An audio file has no picture: the coding of its sound, no size.
        {0x2, song, "00:00:03", "PCM signed 16-bit little-endian", "0*0"},
        // A picture plays for one minute; its coding is the picture format its reader names.
        {0x4, still, "00:01:00", "png", "160*90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto item = probed(c.type, c.path);
        VAVPropertyDlg page;
        page.setData(item.get());
        EXPECT_EQ(page.objectName(), "uiAVPropertyWidget");
        EXPECT_EQ(page.nameLabel()->text(), QFileInfo(c.path).fileName());
        EXPECT_EQ(page.folderLabel()->text(), QDir(dir.path()).absolutePath());
        EXPECT_EQ(page.durationLabel()->text(), c.duration);
        EXPECT_EQ(page.codecLabel()->text().toStdString(), c.codec.toStdString());
        EXPECT_EQ(page.resolutionLabel()->text(), c.resolution);
        EXPECT_EQ(page.sizeLabel()->text(), formatFileSize(QFileInfo(c.path).size()));
        EXPECT_NE(page.sizeLabel()->text(), formatFileSize(-1));
    }

    auto video = probed(0x1, clip);
    auto* page = new VAVPropertyDlg;
    page->setData(video.get());
    showInFrame(page, "av_property_video.png");
    auto audio = probed(0x2, song);
    page = new VAVPropertyDlg;
    page->setData(audio.get());
    showInFrame(page, "av_property_audio.png");
}

TEST(AVPropertyPage, ANegativeSizeIsUnknownAndWideTextsWidenThePage)
{
    const QString wideFolder = QStringLiteral("/media/show/") + QString(60, QLatin1Char('f'));
    const QString wideName = QString(60, QLatin1Char('n')) + QStringLiteral(".mp4");
    const QString wideCodec = QString(60, QLatin1Char('c'));
    struct Case
    {
        QString path;
        QString codec;
        QString widest;  // empty: the page keeps its width
    } cases[] = {
        {"/media/a.mp4", "h264", QString()},
        {wideFolder + "/a.mp4", "h264", wideFolder},
        {"/media/" + wideName, "h264", wideName},
        {"/media/a.mp4", wideCodec, wideCodec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        VFileMediaItem item(0x1, VSafeObjectRegistry::createGuid(), c.path);
        item.info().size = -1;
        item.info().videoCodec = c.codec;
        VAVPropertyDlg page;
        const int initial = page.width();
        page.setData(&item);
        EXPECT_EQ(page.sizeLabel()->text(), "未知");
        if (c.widest.isEmpty()) {
            EXPECT_EQ(page.width(), initial);
            EXPECT_EQ(page.maximumWidth(), QWIDGETSIZE_MAX);
            continue;
        }
        const int w = QFontMetrics(page.folderLabel()->font()).horizontalAdvance(c.widest);
        EXPECT_EQ(page.folderLabel()->width(), w + 100);
        EXPECT_EQ(page.width(), w + 160);
        EXPECT_EQ(page.maximumWidth(), w + 160);
    }
}

namespace {

// A document as the office runner leaves it: pages of the size converted.
class Document final : public VOfficeMedia
{
public:
    Document(int flag, const QString& path, int pages, bool autoPlay)
        : VOfficeMedia(flag, VSafeObjectRegistry::createGuid(), path, autoPlay, 15000), pages(pages)
    {
    }
    int pageCount() const override { return pages; }
    void showSettings(QWidget*) override {}
    void setShown(bool) override {}
    int pages;
};

}  // namespace

TEST(AVPropertyPage, ADocumentShowsItsPagesItsKindAndItsPagesResolution)
{
    const struct
    {
        int flag;
        const char* path;
        int pages;
        bool autoPlay;
        QSize pageSize;
        QString duration, codec, resolution;
    } cases[] = {
        {0x2000, "/shows/report.docx", 3, false, QSize(793, 1122), "3页", "文字文档（DOCX）", "793*1122"},
        {0x8000, "/shows/figures.xlsx", 12, true, QSize(1124, 794), "12页，每15秒翻页", "电子表格（XLSX）", "1124*794"},
        // Before its conversion ends a document's pages are not known yet.
        {0x2000, "/shows/late.doc", 0, false, QSize(), "—", "文字文档（DOC）", "1920*1080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Document document(c.flag, c.path, c.pages, c.autoPlay);
        if (c.pageSize.isValid())
            document.onConvertDone(c.pageSize);
        auto* page = new VAVPropertyDlg;
        page->setData(&document);
        EXPECT_EQ(page->durationLabel()->text(), c.duration);
        EXPECT_EQ(page->codecLabel()->text(), c.codec);
        EXPECT_EQ(page->resolutionLabel()->text(), c.resolution);
        EXPECT_FALSE(page->codecLabel()->text().contains("Unknown"));
        if (c.flag == 0x2000 && c.pages == 3)
            showInFrame(page, "av_property_document.png");
        else
            delete page;
    }
}
