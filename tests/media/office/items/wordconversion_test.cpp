// A text document made by the office suite, added to the library as the
// operator adds one and converted by the real runner: its first page, page
// turns with the 2 s cross-fade, a second opening from the cache without a
// runner, and a changed document converted again.
#include "core/appfolders.h"
#include "media/office/wordmediaitem.h"
#include "tests/media/office/items/officeitemsfixture.h"

#include <QFileInfo>

using namespace OfficeTest;

namespace {

const QRgb kRed = qRgb(0xd0, 0x20, 0x20);
const QRgb kGreen = qRgb(0x20, 0xa0, 0x40);
const QRgb kBlue = qRgb(0x20, 0x40, 0xd0);
const QRgb kYellow = qRgb(0xe0, 0xd0, 0x20);
const QRgb kWhite = qRgb(255, 255, 255);

// How many runners have written their log so far.
int runnerLogCount()
{
    return QDir(appDataPath() + QStringLiteral("/Log/Office")).entryList({QStringLiteral("log_*")}, QDir::Files).size();
}

QRgb blockOf(const VWordImageMediaItem& item)
{
    const QImage image = item.currentImage(false);
    return image.isNull() ? 0 : pixelAt(image, kBlockX, kBlockY);
}

class WordConversion : public ::testing::Test
{
protected:
    void TearDown() override
    {
        VMediaManager::instance()->clear();
        VMediaManager::instance()->initPool()->waitForDone();
    }

    VWordImageMediaItem* add(const QString& path)
    {
        return dynamic_cast<VWordImageMediaItem*>(VMediaManager::instance()->addFile(
            VSafeObjectRegistry::createGuid(), libraryGroup(), path, QFileInfo(path).size(), false));
    }

    QTemporaryDir m_dir;
};

#ifdef OST_HAVE_RUNNER
TEST_F(WordConversion, AnAddedDocumentShowsItsPagesAndTurnsThemWithTheCrossFade)
{
    ASSERT_TRUE(documents().error.isEmpty()) << documents().error.toStdString();
    const QString path = copyDocument(documents().threePages, QDir(m_dir.path()), QStringLiteral("letter.docx"));
    VWordImageMediaItem* item = add(path);
    ASSERT_NE(item, nullptr) << "the library makes a text document item for a .docx";
    EXPECT_EQ(item->name(), QStringLiteral("letter.docx"));
    ASSERT_TRUE(waitFor([&] { return item->initState() != InitOpening; }, 90000));
    ASSERT_EQ(item->initState(), InitReady) << item->info().excp.toStdString();
    EXPECT_TRUE(item->isConverted());
    ASSERT_TRUE(waitFor([&] { return item->pageCount() == 3; }, 60000)) << item->pageCount();

    const QImage first = item->currentImage(false);
    ASSERT_FALSE(first.isNull());
    first.save(QStringLiteral(OST_SCREENSHOT_DIR "/office_word_page1.png"));
    EXPECT_EQ(QSize(item->info().width, item->info().height), first.size());
    EXPECT_TRUE(near(pixelAt(first, kBlockX, kBlockY), kRed));
    EXPECT_TRUE(near(pixelAt(first, kBlockX, kWhiteY), kWhite));

    // Within the window the new page fades in over the old one: each pixel is
    // (1 - share) old + share new, share = elapsed / 2000 ms, and the white
    // of both pages stays white (no dimming half way).
    item->nextPage();
    for (const qint64 from : {qint64(300), qint64(1000), qint64(1600)}) {
        ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() >= from; }, 10000));
        const qint64 before = item->transitionElapsed();
        const QImage fading = item->currentImage(false);
        const qint64 after = item->transitionElapsed();
        if (before < 0 || after < 0)
            continue;  // the window ended meanwhile (a loaded machine)
        if (from == 1000)
            fading.save(QStringLiteral(OST_SCREENSHOT_DIR "/office_word_crossfade.png"));
        const auto expected = [](qint64 e, int oldValue, int newValue) {
            const double share = double(e) / VOfficeMedia::kTransitionMs;
            return oldValue * (1 - share) + newValue * share;
        };
        const QRgb block = pixelAt(fading, kBlockX, kBlockY);
        EXPECT_LE(qRed(block), expected(before, qRed(kRed), qRed(kGreen)) + 12) << before;
        EXPECT_GE(qRed(block), expected(after, qRed(kRed), qRed(kGreen)) - 12) << after;
        EXPECT_GE(qGreen(block), expected(before, qGreen(kRed), qGreen(kGreen)) - 12) << before;
        EXPECT_LE(qGreen(block), expected(after, qGreen(kRed), qGreen(kGreen)) + 12) << after;
        EXPECT_TRUE(near(pixelAt(fading, kBlockX, kWhiteY), kWhite, 8)) << "white stays white";
    }
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() == -1; }, 10000));
    EXPECT_TRUE(near(blockOf(*item), kGreen));
    item->nextPage();
    item->nextPage();
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() == -1; }, 10000));
    EXPECT_EQ(item->currentPage(), 0) << "the last page wraps to the first";
    EXPECT_TRUE(near(blockOf(*item), kRed));
    item->previousPage();
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() == -1; }, 10000));
    EXPECT_TRUE(near(blockOf(*item), kBlue));

    // A second opening of the unchanged document takes the cached pages at
    // once: ready before the call returns, and no runner started.
    const int runners = runnerLogCount();
    std::unique_ptr<VOfficeMedia> again(
        createOfficeMediaItem(VSafeObjectRegistry::createGuid(), 8192, path, false, 10000, QByteArray()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->initState(), InitReady);
    EXPECT_EQ(again->pageCount(), 3);
    EXPECT_TRUE(near(pixelAt(again->currentImage(false), kBlockX, kBlockY), kRed));
    QCoreApplication::processEvents();
    EXPECT_EQ(runnerLogCount(), runners);

    // The document changes on disk: it is converted again (two pages now).
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(documents().twoPages, path));
    VMediaManager::instance()->onMediaSystemFileChanged(QFileInfo(path).absoluteFilePath(), true);
    EXPECT_EQ(item->initState(), InitOpening);
    ASSERT_TRUE(waitFor([&] { return item->initState() == InitReady && item->pageCount() == 2; }, 90000))
        << item->initState() << " " << item->pageCount();
    item->setPage(0);
    ASSERT_TRUE(waitFor([&] { return item->transitionElapsed() == -1; }, 10000));
    EXPECT_TRUE(near(blockOf(*item), kYellow));
    EXPECT_GT(runnerLogCount(), runners);
}
#endif

// A document that is not there fails with the missing file and starts no runner.
TEST_F(WordConversion, AMissingDocumentFailsAndKeepsNoRunner)
{
    const QString path = m_dir.filePath(QStringLiteral("gone.docx"));
    const int runners = runnerLogCount();
    std::unique_ptr<VOfficeMedia> item(
        createOfficeMediaItem(VSafeObjectRegistry::createGuid(), 8192, path, false, 10000, QByteArray()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->initState(), InitFailed);
    EXPECT_EQ(item->sourceState(), SourceMissing);
    EXPECT_TRUE(item->currentImage(false).isNull());
    EXPECT_EQ(item->pageCount(), 0);
    item->onFileChanged();
    EXPECT_EQ(item->initState(), InitFailed);
    EXPECT_EQ(runnerLogCount(), runners);
}

}  // namespace
