#include "media/office/wordmediaitem.h"

#include "media/mediafilecache.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"
#include "media/office/pagepictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTimer>

#include <mutex>

namespace {

// The runner answers once "1.png" is written; a picture still being flushed
// gets a few more tries, 100 ms apart on the main thread's timers, before the
// conversion counts as failed.
constexpr int kFirstPageTries = 20;
constexpr int kFirstPageRetryMs = 100;

const QString kDoneMarker = QStringLiteral("done.txt");

}  // namespace

struct VWordImageMediaItem::Private
{
    // Guards the page pictures and the cache folder: the engine's thread draws
    // the frames while the main thread or the office server's thread opens.
    mutable std::mutex mutex;
    QString cacheFolder;
    mutable int lastLoaded = -1;
    mutable QImage current;
    mutable QImage previous;
    // Once the conversion finished the page count no longer changes.
    mutable int finishedCount = -1;
    // The size of the page last handed to the engine.
    mutable QSize shownSize;
    QSharedPointer<VOfficeClient> client;
    // Opening generation: a first-page retry of an older opening stops.
    int opening = 0;
};

VWordImageMediaItem::VWordImageMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
    m_mimeType = QStringLiteral("vmedia/word");
}

VWordImageMediaItem::~VWordImageMediaItem()
{
    // A late answer no longer reaches the item, and the runner's place comes back.
    if (d->client)
        officeServer()->closeClient(d->client);
}

bool VWordImageMediaItem::openDocument()
{
    ++d->opening;
    if (!VOfficeMedia::openDocument())
        return false;
    const QString document = path();
    QDir folder;
    const bool upToDate = mediaFileCache()->isUpToDate(document, folder, true);
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        d->cacheFolder = folder.absolutePath();
        d->lastLoaded = -1;
        d->finishedCount = -1;
    }
    if (upToDate && folder.exists(kDoneMarker))
        return loadFirstPage();

    if (d->client)
        officeServer()->closeClient(d->client);
    d->client = QSharedPointer<VOfficeClient>::create(newRequest([this](bool success, const QString& reason) {
        if (success)
            loadFirstPage();
        else
            conversionFailed(reason);
    }));
    officeServer()->requestConversion(d->client, 0, document, folder.absolutePath());
    return true;
}

bool VWordImageMediaItem::loadFirstPage()
{
    return loadFirstPage(d->opening, kFirstPageTries);
}

bool VWordImageMediaItem::loadFirstPage(int opening, int triesLeft)
{
    if (opening != d->opening)
        return false;  // a newer opening took over
    QString folder;
    {
        std::unique_lock<std::mutex> locker(d->mutex);
        folder = d->cacheFolder;
    }
    QImageReader reader(QDir(folder).filePath(QStringLiteral("1.png")));
    const QSize size = reader.size();
    if (!folder.isEmpty() && reader.canRead() && size.isValid() && !size.isEmpty())
        return onConvertDone(size);
    if (triesLeft <= 1)
        return onConvertFailed(QCoreApplication::translate("VWordImageMediaItem", "获取不了First-Page"));
    // Never a sleep on the main thread: the next look comes from a timer.
    QTimer::singleShot(kFirstPageRetryMs, this, [this, opening, triesLeft] { loadFirstPage(opening, triesLeft - 1); });
    return true;
}

int VWordImageMediaItem::pageCount() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return countPagePictures(d->cacheFolder, d->finishedCount);
}

void VWordImageMediaItem::showSettings(QWidget* parent)
{
    if (initState() != InitReady)
        return;
    if (const auto& show = officeMediaServices().showOfficeSettings)
        show(this, parent);
}

QImage VWordImageMediaItem::currentImage(bool) const
{
    if (pageCount() == 0)
        return QImage();
    const int page = currentPage();
    const qint64 elapsed = transitionElapsed();
    std::unique_lock<std::mutex> locker(d->mutex);
    if (page != d->lastLoaded) {
        d->lastLoaded = page;
        d->previous = d->current;
        // The engine takes 4 bytes a pixel, whatever depth the page was written in.
        d->current = QImage(QDir(d->cacheFolder).filePath(QString::number(page + 1) + QStringLiteral(".png")))
                         .convertToFormat(QImage::Format_RGB32);
        if (!d->current.isNull() && d->current.size() != d->shownSize) {
            // A page of another size: the record and the users follow, on the main thread.
            d->shownSize = d->current.size();
            const_cast<VWordImageMediaItem*>(this)->announcePageSize(d->shownSize);
        }
    }
    if (elapsed < 0 || d->previous.isNull() || d->current.isNull())
        return d->current;
    return crossFadePages(d->previous, d->current, elapsed, kTransitionMs);
}
