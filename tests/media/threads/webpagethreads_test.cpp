// The web page's frames taken on the engine's thread while the main thread
// loads other pages into the view and resizes it. A painted page stands in
// for the embedded browser (the tests in tests/media/web run the real one): it
// keeps the browser's rules, its page is rendered on the main thread only and
// a load finishes later, in the event loop.
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/web/browsermediaitem.h"
#include "media/web/browserview.h"
#include "tests/media/enginepictures.h"

#include <QCoreApplication>
#include <QMap>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// A page of two colours, its top half and its bottom half.
struct PaintedLook
{
    QColor top;
    QColor bottom;
};

// A browser view whose pages are two-coloured pictures named by address.
class PaintedPageView : public QObject, public VBrowserView
{
    Q_OBJECT
public:
    PaintedPageView(QMap<QUrl, PaintedLook> pages, const QUrl& first, const QSize& size)
        : m_pages(std::move(pages)), m_url(first), m_size(size)
    {
    }

    QObject* browserObject() override { return this; }
    QWidget* browserWidget() override { return nullptr; }
    QUrl url() const override { return m_url; }
    QString title() const override { return m_url.path().mid(1); }
    QIcon icon() const override { return {}; }
    QSize viewSize() const override { return m_size; }
    void load(const QUrl& url) override
    {
        m_url = url;
        QTimer::singleShot(0, this, [this] { emit loadFinished(true); });
    }
    void render(QPaintDevice* device) override
    {
        if (QThread::currentThread() != qApp->thread())
            ++offMainThread;
        const PaintedLook look = m_pages.value(m_url);
        QPainter painter(device);
        const int half = m_size.height() / 2;
        painter.fillRect(QRect(0, 0, m_size.width(), half), look.top);
        painter.fillRect(QRect(0, half, m_size.width(), m_size.height() - half), look.bottom);
    }
    QByteArray saveState() const override { return {}; }

    void resize(const QSize& size) { m_size = size; }

    std::atomic<int> offMainThread{0};

signals:
    void loadFinished(bool ok);
    void iconChanged(const QIcon& icon);

private:
    QMap<QUrl, PaintedLook> m_pages;
    QUrl m_url;
    QSize m_size;
};

// The page's two halves, each of one colour, at one of the view's sizes.
bool showsPage(const QImage& picture, const PaintedLook& look, const QList<QSize>& sizes)
{
    if (!sizes.contains(picture.size()))
        return false;
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    const int half = p.height() / 2;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb want = (y < half ? look.top : look.bottom).rgba();
        const QRgb* row = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            if (row[x] != want)
                return false;
    }
    return true;
}

TEST(WebPageThreads, TheEngineThreadTakesWholePagesWhileTheViewLoadsAndResizes)
{
    using namespace EnginePictures;
    InvokerHelper::instance()->enable();  // as the application object does at start-up
    const QUrl first(QStringLiteral("http://127.0.0.1/First")), second(QStringLiteral("http://127.0.0.1/Second"));
    const PaintedLook red{QColor(255, 0, 0), QColor(0, 0, 0)}, blue{QColor(0, 0, 255), QColor(0, 255, 0)};
    const QList<QSize> sizes{QSize(320, 200), QSize(240, 160)};
    auto* view = new PaintedPageView({{first, red}, {second, blue}}, first, sizes[0]);
    auto item = std::make_unique<VBrowserMediaItem>(VSafeObjectRegistry::createGuid(), view);
    item->refreshFrame();  // the page painted once before the engine asks

    EngineThread engine(item.get(), nullptr,
                        {{"first page", QSize(), [&](const QImage& p) { return showsPage(p, red, sizes); }},
                         {"second page", QSize(), [&](const QImage& p) { return showsPage(p, blue, sizes); }}},
                        "web_page");
    // The operator opens the other page; now and then the view is resized.
    EXPECT_TRUE(changeUntilEveryLookSeen({&engine}, [&](int round) {
        item->setPath((round % 2 ? second : first).toString());
        if (round % 3 == 0)
            view->resize(sizes[(round / 3) % 2]);
    })) << engine.summary();
    item->setPath(first.toString());
    EXPECT_TRUE(waitForNewPictureOf(engine, 0)) << engine.summary();
    engine.stop();
    EXPECT_EQ(engine.torn(), 0) << engine.summary();
    EXPECT_EQ(view->offMainThread.load(), 0) << "the page is rendered on the main thread only";
    // The item follows the size the engine was handed.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sizes.contains(QSize(item->info().width, item->info().height)));
    item.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

#include "webpagethreads_test.moc"
