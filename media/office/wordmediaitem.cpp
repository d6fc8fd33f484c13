#include "media/office/wordmediaitem.h"

#include "media/mediafilecache.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"
#include "media/office/pagepictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// The runner answers once "1.png" is written; a picture still being flushed
// gets a few more tries before the conversion counts as failed.
constexpr int kFirstPageTries = 20;
constexpr int kFirstPageRetryMs = 100;

const QString kDoneMarker = QStringLiteral("done.txt");

}  // namespace

struct VWordImageMediaItem::Private
{
    // Guards the page pictures and the cache folder: the engine's thread draws
    // the frames while the main thread or the office server's thread opens.
    mutable QMutex mutex;
    QString cacheFolder;
    mutable int lastLoaded = -1;
    mutable QImage current;
    mutable QImage previous;
    // Once the conversion finished the page count no longer changes.
    mutable int finishedCount = -1;
    QSharedPointer<VOfficeClient> client;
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
        VOfficeServer::instance()->closeClient(d->client);
}

bool VWordImageMediaItem::openDocument()
{
    if (!VOfficeMedia::openDocument())
        return false;
    const QString document = path();
    QDir folder;
    const bool upToDate = mediaFileCache()->isUpToDate(document, folder, true);
    {
        QMutexLocker locker(&d->mutex);
        d->cacheFolder = folder.absolutePath();
        d->lastLoaded = -1;
        d->finishedCount = -1;
    }
    if (upToDate && folder.exists(kDoneMarker))
        return loadFirstPage();

    if (d->client)
        d->client->clearCallbacks();
    d->client = QSharedPointer<VOfficeClient>::create([this](bool success, const QString& reason) {
        return success ? loadFirstPage() : onConvertFailed(reason);
    });
    VOfficeServer::instance()->requestConversion(d->client, 0, document, folder.absolutePath());
    return true;
}

bool VWordImageMediaItem::loadFirstPage()
{
    QString folder;
    {
        QMutexLocker locker(&d->mutex);
        folder = d->cacheFolder;
    }
    const QString first = QDir(folder).filePath(QStringLiteral("1.png"));
    QImage image;
    for (int attempt = 0; attempt < kFirstPageTries; ++attempt) {
        if (image.load(first))
            break;
        QThread::msleep(kFirstPageRetryMs);
    }
    if (image.isNull())
        return onConvertFailed(QCoreApplication::translate("VWordImageMediaItem", "获取不了First-Page"));
    return onConvertDone(image.size());
}

int VWordImageMediaItem::pageCount() const
{
    QMutexLocker locker(&d->mutex);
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
    QMutexLocker locker(&d->mutex);
    if (page != d->lastLoaded) {
        d->lastLoaded = page;
        d->previous = d->current;
        // The engine takes 4 bytes a pixel, whatever depth the page was written in.
        d->current = QImage(QDir(d->cacheFolder).filePath(QString::number(page + 1) + QStringLiteral(".png")))
                         .convertToFormat(QImage::Format_RGB32);
        if (!d->current.isNull() && (d->current.width() != m_info->width || d->current.height() != m_info->height)) {
            m_info->width = d->current.width();
            m_info->height = d->current.height();
            locker.unlock();
            const_cast<VWordImageMediaItem*>(this)->notifyUsers(false);
            locker.relock();
        }
    }
    if (elapsed < 0 || d->previous.isNull() || d->current.isNull())
        return d->current;
    return crossFadePages(d->previous, d->current, elapsed, kTransitionMs);
}
