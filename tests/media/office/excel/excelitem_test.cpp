// The workbook item on a workbook made at test time and converted by the real
// runner: its sheets and pages, the page pictures, a second opening from the
// media file cache (no runner), a changed workbook converted again, clip
// settings changed while the engine's thread asks for pictures, the stored
// settings, and the failures.
#include "media/office/excelmediaitem.h"
#include "media/office/officemedia.h"
#include "tests/media/office/excel/workbookfixture.h"

#include <QFile>

#include <atomic>
#include <thread>

using namespace ExcelTest;

namespace {

std::unique_ptr<VExcelMediaItem> newItem(const QString& path, const QByteArray& extra = {})
{
    return std::unique_ptr<VExcelMediaItem>(static_cast<VExcelMediaItem*>(
        createOfficeMediaItem(VSafeObjectRegistry::createGuid(), VExcelMediaItem::kMediaType, path, false, 10000,
                              extra)));
}

// Pixels of a colour (within a tolerance) inside a rectangle.
int pixelsNear(const QImage& image, QRgb colour, const QRect& area, int tolerance = 40)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - qRed(colour)) < tolerance && std::abs(qGreen(p) - qGreen(colour)) < tolerance
                && std::abs(qBlue(p) - qBlue(colour)) < tolerance;
        }
    return count;
}

const QRgb kRed = qRgb(0xDD, 0x1E, 0x1E);
const QRgb kBlue = qRgb(0x1E, 0x3C, 0xC8);

class ExcelItem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SharedWorkbook::instance().converted) << SharedWorkbook::instance().failure.toStdString();
    }
    const QString& path() { return SharedWorkbook::instance().path; }
};

TEST_F(ExcelItem, SheetsAndPagesOfTheConvertedWorkbook)
{
    const int runnersBefore = runnerLogCount();
    auto item = newItem(path());
    // The cache is current: the item is ready before any event runs, and no runner started.
    EXPECT_EQ(item->initState(), InitReady);
    EXPECT_EQ(runnerLogCount(), runnersBefore);
    EXPECT_EQ(item->mimeType(), "vmedia/excel");

    const QVector<st_ExcelSheetStru> sheets = item->sheets();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0].name, "Alpha");
    EXPECT_EQ(sheets[1].name, "Beta");
    const st_ExcelClipStru clip;
    const int alphaPages = cutSheetPages(std::make_shared<const st_ExcelSheetStru>(sheets[0]), clip).size();
    EXPECT_GE(alphaPages, 2) << "24 columns do not fit one landscape page";
    EXPECT_EQ(cutSheetPages(std::make_shared<const st_ExcelSheetStru>(sheets[1]), clip).size(), 1);
    // The pages of all sheets, in sheet order.
    ASSERT_EQ(item->pageCount(), alphaPages + 1);
    EXPECT_EQ(QSize(item->info().width, item->info().height), QSize(1124, 794));

    // Page 1: Alpha's red top-left cell in the upper left quarter (the piece is centred).
    const QImage first = item->currentImage(true);
    ASSERT_EQ(first.size(), QSize(1124, 794));
    first.save(QCoreApplication::applicationDirPath() + "/excel_item_first_page.png");
    EXPECT_GT(pixelsNear(first, kRed, QRect(60, 90, 300, 310)), 200);
    EXPECT_EQ(pixelsNear(first, kRed, QRect(562, 397, 562, 397)), 0) << "nothing red at the bottom right";
    // The same page again without force: nothing new for the engine.
    EXPECT_TRUE(item->currentImage(false).isNull());
    EXPECT_FALSE(item->currentImage(true).isNull());

    // The last page is Beta's: blue, no red; the next page wraps round to the first.
    item->setPage(item->pageCount() - 1);
    const QImage last = item->currentImage(false);
    ASSERT_FALSE(last.isNull());
    EXPECT_GT(pixelsNear(last, kBlue, last.rect()), 100);
    EXPECT_EQ(pixelsNear(last, kRed, last.rect()), 0);
    item->nextPage();
    EXPECT_EQ(item->currentPage(), 0);
    EXPECT_GT(pixelsNear(item->currentImage(false), kRed, QRect(60, 90, 300, 310)), 200);
}

TEST_F(ExcelItem, ClipSettingsCutAgainRestartAtPageOneAndAreStored)
{
    auto item = newItem(path());
    ASSERT_EQ(item->initState(), InitReady);
    const int landscapePages = item->pageCount();
    item->setPage(1);
    ASSERT_FALSE(item->currentImage(true).isNull());

    st_ExcelClipStru portrait;
    portrait.pageType = 1;
    portrait.pageSize = QSize(794, 1124);
    portrait.downThenAcross = true;
    portrait.margins = QMargins(10, 20, 30, 40);
    item->setClipSettings(portrait);
    EXPECT_EQ(item->clipSettings(), portrait);
    EXPECT_EQ(item->currentPage(), 0);
    EXPECT_GE(item->pageCount(), landscapePages) << "narrower pages, at least as many";
    const QImage page = item->currentImage(false);
    EXPECT_EQ(page.size(), QSize(794, 1124)) << "a rebuilt page list draws page 1 again";

    // Saved: "excelStream" holds the settings; a node made from it opens with them.
    VDataPack node;
    item->save(node);
    const QByteArray extra = QByteArray::fromBase64(node.attribute("excelStream").toString().toLocal8Bit());
    QDataStream in(extra);
    st_ExcelClipStru stored;
    ASSERT_TRUE(readClipSettings(in, stored));
    EXPECT_EQ(stored, portrait);
    std::unique_ptr<VMediaItemBase> restored(createOfficeMediaItemFromNode(node));
    auto* excel = dynamic_cast<VExcelMediaItem*>(restored.get());
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->clipSettings(), portrait);
    EXPECT_EQ(excel->initState(), InitReady);
    EXPECT_EQ(excel->currentImage(true).size(), QSize(794, 1124));

    // Margins leaving nothing: one error page of the page size, no endless cutting.
    st_ExcelClipStru none = portrait;
    none.margins = QMargins(400, 0, 400, 0);
    item->setClipSettings(none);
    EXPECT_EQ(item->pageCount(), 2) << "one error page per sheet";
    EXPECT_EQ(item->currentImage(true).size(), QSize(794, 1124));
}

TEST_F(ExcelItem, PagesSwappedWhileTheEngineThreadDrawsThem)
{
    auto item = newItem(path());
    ASSERT_EQ(item->initState(), InitReady);
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread engine([&] {
        while (!stop) {
            const QImage image = item->currentImage(true);
            if (!image.isNull())
                ++drawn;
        }
    });
    st_ExcelClipStru a;
    st_ExcelClipStru b;
    b.pageType = 1;
    b.pageSize = QSize(794, 1124);
    b.hCenter = false;
    for (int i = 0; i < 60; ++i) {
        item->setClipSettings(i % 2 ? a : b);
        item->setPage(i % item->pageCount());
        QCoreApplication::processEvents();
    }
    QTest::qWaitFor([&] { return drawn > 20; }, 10000);
    stop = true;
    engine.join();
    EXPECT_GT(drawn.load(), 20);
    EXPECT_EQ(item->pageCount(), cutSheetPages(std::make_shared<const st_ExcelSheetStru>(item->sheets()[0]), a).size() + 1);
}

TEST_F(ExcelItem, SettingsOpenOnlyWhenReady)
{
    auto& hook = officeMediaServices().showExcelSettings;
    const auto saved = hook;
    QList<VOfficeMedia*> shown;
    hook = [&shown](VOfficeMedia* item, QWidget*) { shown << item; };
    {
        auto ready = newItem(path());
        ready->showSettings(nullptr);
        auto missing = newItem(QDir::temp().filePath("no-such-folder-here/none.xlsx"));
        missing->showSettings(nullptr);
        EXPECT_EQ(shown, QList<VOfficeMedia*>{ready.get()});
    }
    hook = saved;
}

TEST(ExcelItemFailures, MissingFilesAndFilesThatAreNoWorkbookFail)
{
    QTemporaryDir folder;
    // A missing file: failed, source missing, the reason names the path.
    auto missing = newItem(folder.filePath("gone.xlsx"));
    EXPECT_EQ(missing->initState(), InitFailed);
    EXPECT_TRUE(missing->info().excp.startsWith(QStringLiteral("文件不存在:"))) << missing->info().excp.toStdString();
    EXPECT_EQ(missing->pageCount(), 0);
    EXPECT_TRUE(missing->currentImage(true).isNull());

    // Not a workbook: the runner's failure becomes the item's.
    const QString junk = folder.filePath("junk.xlsx");
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no workbook at all");
    }
    auto broken = newItem(junk);
    ASSERT_TRUE(waitForState(broken.get(), InitFailed));
    EXPECT_FALSE(broken->info().excp.isEmpty());
    EXPECT_EQ(broken->pageCount(), 0);
}

TEST(ExcelItemFailures, AWorkbookChangedAfterItsConversionIsConvertedAgain)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("changing.xlsx");
    ASSERT_TRUE(makeWorkbook(path));
    auto first = newItem(path);
    ASSERT_TRUE(waitForState(first.get(), InitReady)) << first->info().excp.toStdString();
    auto cached = newItem(path);
    EXPECT_EQ(cached->initState(), InitReady);
    ASSERT_TRUE(makeWorkbook(path, QStringLiteral("AD40")));
    const int runnersBefore = runnerLogCount();
    auto changed = newItem(path);
    EXPECT_EQ(changed->initState(), InitOpening) << "a changed workbook is not read from the cache";
    ASSERT_TRUE(waitForState(changed.get(), InitReady)) << changed->info().excp.toStdString();
    EXPECT_EQ(runnerLogCount(), runnersBefore + 1);
    EXPECT_GT(changed->pageCount(), first->pageCount()) << "the cell at AD40 widens and lengthens Alpha";
}

}  // namespace
