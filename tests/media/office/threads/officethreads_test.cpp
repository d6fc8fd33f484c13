// Office items between three threads, as the program runs them: the office
// server answers on its own thread (here through the stand-in runner, which
// writes real page pictures and a real sheet cache file), an engine thread
// asks for frames without pause, and the main thread turns pages. Everything
// that reaches the items' observers and users arrives on the main thread, the
// engine never gets a torn picture (the pages are of one colour each, and so
// is every cross-fade of two of them), and an item that goes while its answer
// is on the way hears nothing. The program also runs under ThreadSanitizer
// (scripts/test), which reports any unguarded access between the threads.
#include "core/globalinitializer.h"
#include "core/safeobject.h"
#include "media/office/excelmediaitem.h"
#include "media/office/officeserver.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "tests/media/enginepictures.h"
#include "tests/media/fakemediaengine.h"
#include "tests/media/office/threads/officethreadsfixture.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using OfficeTest::waitFor;
using namespace OfficeThreadsTest;

// A picture of two pages at once: a page of a text document or presentation
// (and any cross-fade of two) is of one colour all over; a workbook page
// shows one sheet, red or green, on white.
bool twoPagesAtOnce(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb first = image.pixel(0, 0);
    bool uniform = true;
    bool red = false;
    bool green = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            uniform = uniform && line[x] == first;
            red = red || line[x] == qRgb(255, 0, 0);
            green = green || line[x] == qRgb(0, 255, 0);
        }
    }
    return !uniform && (red == green);
}

// The engine's frame requests, on a thread of their own, until stopped.
class EngineThread
{
public:
    explicit EngineThread(QList<VOfficeMedia*> items) : m_items(std::move(items))
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                for (VOfficeMedia* item : m_items) {
                    if (item->initState() != InitReady)
                        continue;
                    const QImage picture = item->currentImage(true);
                    ++m_frames;
                    if (!picture.isNull() && twoPagesAtOnce(picture))
                        ++m_torn;
                }
            }
        });
    }
    ~EngineThread() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    int frames() const { return m_frames.load(); }
    int torn() const { return m_torn.load(); }

private:
    QList<VOfficeMedia*> m_items;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_frames{0};
    std::atomic<int> m_torn{0};
};

TEST(OfficeItemThreads, AnswersAndPageSizesReachObserversAndUsersOnTheMainThreadOnly)
{
    FakeMediaEngine engine;
    StandInServer stand;
    QTemporaryDir cache;
    std::unique_ptr<VWordImageMediaItem> word(
        new VWordImageMediaItem(VSafeObjectRegistry::createGuid(), stand.document("pages-word.docx"), false, 10000));
    std::unique_ptr<VExcelMediaItem> sheets(
        new VExcelMediaItem(VSafeObjectRegistry::createGuid(), stand.document("sheets-book.xlsx"), false, 10000));
    std::unique_ptr<VPowerPointMediaItem> slides(
        new VPowerPointMediaItem(VSafeObjectRegistry::createGuid(), stand.document("pages-show.pptx"), false, 10000));
    QDataStream pictureMode(QByteArray::fromHex("00000001"));
    slides->readExtra(pictureMode);
    const QList<VOfficeMedia*> items{word.get(), sheets.get(), slides.get()};
    Witness witnesses[3];
    QList<VEngineObject*> cores;
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setOfficeServer(stand.server.get());
        items[i]->addObserver(&witnesses[i]);
        cores.append(items[i]->acquireCore(&witnesses[i]));
        ASSERT_NE(cores.last(), nullptr);
    }
    EngineThread frames(items);
    for (VOfficeMedia* item : items)
        item->openDocument();
    for (VOfficeMedia* item : items)
        ASSERT_TRUE(waitFor([&] { return item->initState() != InitOpening; }, 60000)) << item->path().toStdString();
    for (VOfficeMedia* item : items)
        ASSERT_EQ(item->initState(), InitReady) << item->info().excp.toStdString();
    ASSERT_TRUE(waitFor([&] { return word->pageCount() == 3 && slides->pageCount() == 3; }));
    EXPECT_EQ(sheets->pageCount(), 2);

    // Pages turn on the main thread while the engine draws; the third page of
    // a text document and a presentation is of another size, which the record
    // and the users learn of.
    for (int turn = 0; turn < 9; ++turn) {
        for (VOfficeMedia* item : items)
            item->nextPage();
        const int before = frames.frames();
        ASSERT_TRUE(waitFor([&] { return frames.frames() > before + 6; }));
    }
    ASSERT_TRUE(waitFor([&] { return word->currentPage() == 0 && word->info().width == 64; }));
    frames.stop();
    EXPECT_GT(frames.frames(), 30);
    EXPECT_EQ(frames.torn(), 0) << "pictures of two pages at once";
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->path().toStdString());
        EXPECT_EQ(witnesses[i].offMainThread(), 0) << witnesses[i].heard().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(witnesses[i].heard().contains(QStringLiteral("state 3")));
        EXPECT_TRUE(witnesses[i].heard().contains(QStringLiteral("size")));
    }
    EXPECT_GE(witnesses[0].heard().count(QStringLiteral("size")), 3) << "page sizes 64 x 48, then 48 x 64, then back";
    // The first page's size is reported once as the first: an item dropped on
    // the canvas before the conversion ended takes the page's size and aspect.
    EXPECT_EQ(witnesses[0].heard().filter(QStringLiteral("first size")), QStringList{QStringLiteral("first size 64x48")});
    EXPECT_EQ(witnesses[2].heard().filter(QStringLiteral("first size")).size(), 1);
    for (int i = 0; i < items.size(); ++i) {
        items[i]->releaseCore(&witnesses[i], cores[i]);
        items[i]->removeObserver(&witnesses[i]);
    }
}

// A workbook page laid out by one set of clip settings: of the page size,
// white but for one sheet (of the colour, with its outline; no pixel of the
// other sheet's colour) placed in the middle of the area inside the margins,
// or at that area's top left.
bool workbookPageOf(const QImage& picture, const st_ExcelClipStru& clip, QRgb colour)
{
    if (picture.size() != clip.pageSize)
        return false;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QRect sheet;
    bool red = false, green = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == qRgb(255, 255, 255))
                continue;
            sheet |= QRect(x, y, 1, 1);
            red = red || line[x] == qRgb(255, 0, 0);
            green = green || line[x] == qRgb(0, 255, 0);
        }
    }
    if (red == green || red != (colour == qRgb(255, 0, 0)))
        return false;
    const QRect content = QRect(QPoint(0, 0), clip.pageSize).marginsRemoved(clip.margins);
    if (!clip.hCenter && !clip.vCenter)
        return (sheet.topLeft() - content.topLeft()).manhattanLength() <= 2;
    return qAbs(sheet.center().x() - content.center().x()) <= 2 && qAbs(sheet.center().y() - content.center().y()) <= 2;
}

// The engine's thread takes the workbook's pages while the operator changes
// its clip settings (landscape with the sheet in the middle, portrait with it
// at the top left) and turns its pages: every picture is a whole page of the
// one settings or of the other.
TEST(OfficeItemThreads, TheEngineThreadTakesWholePagesWhileTheClipSettingsChange)
{
    FakeMediaEngine engine;
    StandInServer stand;
    auto sheets = std::make_unique<VExcelMediaItem>(VSafeObjectRegistry::createGuid(),
                                                    stand.document("sheets-clip.xlsx"), false, 10000);
    sheets->setOfficeServer(stand.server.get());
    Witness witness;
    sheets->addObserver(&witness);
    VEngineObject* core = sheets->acquireCore(&witness);
    ASSERT_NE(core, nullptr);
    sheets->openDocument();
    ASSERT_TRUE(waitFor([&] { return sheets->initState() != InitOpening; }, 60000));
    ASSERT_EQ(sheets->initState(), InitReady) << sheets->info().excp.toStdString();

    st_ExcelClipStru landscape;
    st_ExcelClipStru portrait;
    portrait.pageType = 1;
    portrait.pageSize = QSize(794, 1124);
    portrait.hCenter = portrait.vCenter = false;
    sheets->setClipSettings(landscape);
    ASSERT_EQ(sheets->pageCount(), 2) << "a page for each sheet";
    auto look = [](const char* name, const st_ExcelClipStru& clip, QRgb colour) {
        return EnginePictures::Look{name, clip.pageSize,
                                    [=](const QImage& picture) { return workbookPageOf(picture, clip, colour); }};
    };
    EnginePictures::EngineThread frames(sheets.get(), core,
                                        {look("landscape red", landscape, qRgb(255, 0, 0)),
                                         look("landscape green", landscape, qRgb(0, 255, 0)),
                                         look("portrait red", portrait, qRgb(255, 0, 0)),
                                         look("portrait green", portrait, qRgb(0, 255, 0))},
                                        "workbook_clip");
    EXPECT_TRUE(EnginePictures::changeUntilEveryLookSeen({&frames}, [&](int round) {
        // The settings command's apply, then the page command's; the next
        // change waits for a picture taken meanwhile (a main thread changing
        // without pause would keep the engine's thread from the item's lock).
        const int before = frames.pictures();
        sheets->setClipSettings(round % 2 ? portrait : landscape);
        sheets->setPage((round / 2) % 2);
        waitFor([&] { return frames.pictures() > before; }, 60000);
    }, 3)) << frames.summary();
    sheets->setClipSettings(landscape);
    EXPECT_TRUE(EnginePictures::waitForNewPictureOf(frames, 0)) << frames.summary();
    // The record follows the page size the engine's thread was given, on the main thread.
    EXPECT_TRUE(waitFor([&] { return QSize(sheets->info().width, sheets->info().height) == landscape.pageSize; }));
    frames.stop();
    EXPECT_EQ(frames.torn(), 0) << frames.summary();
    EXPECT_EQ(witness.offMainThread(), 0) << witness.heard().join(QLatin1Char(',')).toStdString();
    sheets->releaseCore(&witness, core);
    sheets->removeObserver(&witness);
}

// An item that goes while the runner's answer is on its way to the main
// thread hears nothing of it: the answer is dropped there, not run on a
// destroyed item.
TEST(OfficeItemThreads, AnItemGoneBeforeItsAnswerHearsNothing)
{
    FakeMediaEngine engine;
    StandInServer stand;
    Witness witness;
    for (int round = 0; round < 5; ++round) {
        auto slides = std::make_unique<VPowerPointMediaItem>(
            VSafeObjectRegistry::createGuid(), stand.document(QStringLiteral("pages-%1.pptx").arg(round)), false,
            10000);
        QDataStream pictureMode(QByteArray::fromHex("00000001"));
        slides->readExtra(pictureMode);
        ASSERT_TRUE(slides->isImageMode());
        slides->setOfficeServer(stand.server.get());
        slides->addObserver(&witness);
        slides->openDocument();
        const QSharedPointer<VOfficeClient> client = slides->officeClient();
        ASSERT_TRUE(client);
        // The server's thread took the answer (the request no longer waits);
        // the main thread has not run its events since.
        QElapsedTimer waited;
        waited.start();
        while (client->waiting() && waited.elapsed() < 60000)
            QThread::msleep(5);
        ASSERT_FALSE(client->waiting());
        slides->removeObserver(&witness);
        slides.reset();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return stand.server->freePlaceCount() == 4; }));
    EXPECT_EQ(stand.recorded(QStringLiteral("answered")), 5);
    EXPECT_EQ(witness.offMainThread(), 0);
    EXPECT_TRUE(witness.heard().isEmpty()) << witness.heard().join(QLatin1Char(',')).toStdString();
}

}  // namespace
