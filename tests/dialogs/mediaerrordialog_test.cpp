// The error page of a media item that failed to open: it shows the item's
// kind, the error text of its record and its path, and its copy button puts
// the path, as it is at the click, on the clipboard as plain text only; an
// item deleted while the page is open leaves the clipboard alone. Run in the
// real dialog frame, with a screenshot in the build folder.
#include "core/safeobject.h"
#include "dialogs/mediaerrordialog.h"
#include "media/coremedia.h"
#include "media/filemediaitem.h"
#include "tests/ui/guitestkit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<VFileMediaItem> failedItem(int type, const QString& path)
{
    auto item = std::make_unique<VFileMediaItem>(type, VSafeObjectRegistry::createGuid(), path);
    item->setInitState(InitFailed);
    item->info().excp = QStringLiteral("Invalid data found when processing input");
    return item;
}

}  // namespace

TEST(MediaErrorPage, ShowsKindErrorAndPathAndCopiesThePathAsPlainText)
{
    const struct
    {
        int type;
        QString kind;
    } cases[] = {{0x1, "视频文件"}, {0x2, "音频文件"}, {0x40, "PPT文件"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto item = failedItem(c.type, QStringLiteral("/shows/opening night/broken clip.mp4"));
        VMediaErrorDialog page;
        page.setData(item.get());
        EXPECT_EQ(page.objectName(), "VMediaErrorDialog");
        EXPECT_EQ(page.typeLabel()->text(), c.kind);
        EXPECT_EQ(page.errorLabel()->text(), "Invalid data found when processing input");
        EXPECT_EQ(page.pathLabel()->text(), "/shows/opening night/broken clip.mp4");

        // The path as it is at the click, not when the page was filled.
        item->setPath(QStringLiteral("/shows/moved/broken clip.mp4"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(page.copyButton(), Qt::LeftButton);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->text(), "/shows/moved/broken clip.mp4");
        EXPECT_EQ(data->formats(), QStringList{"text/plain"});
        EXPECT_FALSE(data->hasHtml());
    }
}

TEST(MediaErrorPage, AnItemDeletedWhileThePageIsOpenLeavesTheClipboardAlone)
{
    auto item = failedItem(0x1, QStringLiteral("/shows/gone.mp4"));
    VMediaErrorDialog page;
    page.setData(item.get());
    item.reset();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::mouseClick(page.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    // What the page showed stays readable.
    EXPECT_EQ(page.pathLabel()->text(), "/shows/gone.mp4");

    // No item: nothing to show, nothing to copy.
    VMediaErrorDialog empty;
    empty.setData(nullptr);
    EXPECT_TRUE(empty.typeLabel()->text().isEmpty());
    QTest::mouseClick(empty.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST(MediaErrorPage, RunInTheFrameTheCopyButtonWorksAndOkCloses)
{
    auto item = failedItem(0x1, QStringLiteral("/home/operator/媒体/corrupt-intro.mp4"));
    auto* page = new VMediaErrorDialog;
    page->setData(item.get());
    VFrameDialog frame(QStringLiteral("属性"), page, VFrameDialog::Ok);
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        shown = true;
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("media_error_page.png"));
        QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(frame.exec(), VFrameDialog::Ok);
    EXPECT_TRUE(shown);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/home/operator/媒体/corrupt-intro.mp4");
}
