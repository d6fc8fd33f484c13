#include "media/office/powerpointmediaitem.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/mediafilecache.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"
#include "media/office/pagepictures.h"
#include "officerunner/protocol/officeframeblock.h"
#include "officerunner/protocol/officeprotocol.h"

#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QSharedMemory>
#include <QUuid>

#include <mutex>

#include <cstring>
#include <utility>

namespace {

const QString kDoneMarker = QStringLiteral("done.txt");

// The size the runner is asked for: the screen at the point (1, 1), or a
// full-HD screen where there is none (no screen, or no GUI application).
QSize requestedSize()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::screenAt(QPoint(1, 1)))
            return screen->size();
    return QSize(1920, 1080);
}

QString sizeArgument(const QString& first, const QSize& size)
{
    return first + QStringLiteral(",%1,%2").arg(size.width()).arg(size.height());
}

} // namespace

struct VPowerPointMediaItem::Private
{
    mutable std::recursive_mutex mutex;  // the request, the frame block fields and the page pictures
    QSharedPointer<VOfficeClient> client;
    int imageMode = 1;
    bool shown = false;

    // Picture mode.
    QString cacheFolder;  // empty before the first opening
    int finishedCount = -1;  // the page count once "done.txt" is there
    int lastShownPage = -1;  // -1: the next picture loads the current page
    QImage current;
    QImage previous;
    QSize shownSize;  // the size of the page last handed to the engine

    // Live mode.
    QString captureKey;
    int slideCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    QByteArray frameBuffer;  // width x height x 4 bytes, the last copied frame
    QByteArray handed;       // shares the frame the engine holds until its next request
    bool hasFrame = false;
    bool sizeWarned = false;
    int reportedSlide = 0;   // the slide the show last reported (from 1; 0 none yet)
};

VPowerPointMediaItem::VPowerPointMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
    m_mimeType = QStringLiteral("vmedia/ppt");
    d->imageMode = VConfiger::instance()->getBool(QStringLiteral("PPTImageMode")) ? 1 : 0;
}

VPowerPointMediaItem::~VPowerPointMediaItem()
{
    // Closing clears the request's callbacks: no reply reaches the item afterwards.
    QSharedPointer<VOfficeClient> client;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        client = std::exchange(d->client, {});
    }
    if (client)
        officeServer()->closeClient(client);
}

QSharedPointer<VOfficeClient> VPowerPointMediaItem::officeClient() const
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    return d->client;
}

QString VPowerPointMediaItem::captureKey() const
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    return d->captureKey;
}

qsizetype VPowerPointMediaItem::frameBufferBytes() const
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    return d->frameBuffer.size();
}

bool VPowerPointMediaItem::openDocument()
{
    if (!VOfficeMedia::openDocument())
        return false;
    VOfficeServer* server = officeServer();
    const QString path = officeRecord().path;
    const QSize size = requestedSize();
    auto client = QSharedPointer<VOfficeClient>::create();
    QSharedPointer<VOfficeClient> old;
    bool imageMode = true;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        old = std::exchange(d->client, client);
        imageMode = d->imageMode == 1;
        d->lastShownPage = -1;
    }
    // The old request is closed outside the item's lock: its callbacks take
    // that lock under the request's own mutex.
    if (old)
        server->closeClient(old);

    if (imageMode) {
        // A changed document (size or digest) gets a new, empty folder.
        QDir folder;
        const bool upToDate = mediaFileCache()->isUpToDate(path, folder, true);
        {
            std::unique_lock<std::recursive_mutex> locker(d->mutex);
            d->cacheFolder = folder.absolutePath();
            d->finishedCount = -1;
            d->captureKey.clear();
        }
        if (upToDate && folder.exists(kDoneMarker))
            return loadFirstPage();
        client->setReplyCallback(newRequest([this](bool success, const QString& reason) {
            if (success)
                loadFirstPage();
            else
                conversionFailed(reason);
        }));
        server->requestConversion(client, int(OfficeDocumentKind::PowerPointImages), path,
                                  sizeArgument(folder.absolutePath(), size));
        return true;
    }

    const QString key = QUuid::createUuid().toString();
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        d->captureKey = key;
        d->slideCount = 0;
        d->frameWidth = d->frameHeight = 0;
        d->frameBuffer.clear();
        d->hasFrame = false;
        d->sizeWarned = false;
        d->reportedSlide = 0;
    }
    client->setReplyCallback(
        newRequest([this](bool success, const QString& reason) { onCaptureReply(success, reason); }));
    client->setDisconnectCallback(onMainThreadForRequest([this] { onRunnerLost(); }));
    server->requestCapture(client, path, sizeArgument(key, size));
    return true;
}

bool VPowerPointMediaItem::onCaptureReply(bool success, const QString& reason)
{
    if (!success) {
        conversionFailed(reason);
        return false;
    }
    // The size is checked before anything is allocated for it.
    const auto reply = OfficeFrameBlock::parseCaptureReply(reason);
    if (!reply) {
        qWarning() << "VPowerPointMediaItem: the slide show's reply" << reason.left(64) << "is refused";
        return onConvertFailed(tr("幻灯片放映的回复无效:%1").arg(reason.left(64)));
    }
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        d->slideCount = reply->slides;
        d->frameWidth = reply->width;
        d->frameHeight = reply->height;
        // The engine may still read the last frame: `handed` keeps it alive.
        d->frameBuffer = QByteArray(OfficeFrameBlock::slideOffset(reply->width, reply->height), Qt::Uninitialized);
        d->hasFrame = false;
    }
    m_info->width = reply->width;
    m_info->height = reply->height;
    return loadFirstPage();
}

void VPowerPointMediaItem::onRunnerLost()
{
    // Handed to the main thread (and dropped there when the item is gone): a
    // show that was running opens again; one still opening or failed is left.
    if (initState() == InitReady)
        reopen();
}

bool VPowerPointMediaItem::loadFirstPage()
{
    if (isImageMode()) {
        QString folder;
        {
            std::unique_lock<std::recursive_mutex> locker(d->mutex);
            folder = d->cacheFolder;
            d->lastShownPage = -1;
        }
        QImageReader reader(QDir(folder).filePath(QStringLiteral("1.png")));
        const QSize size = reader.size();
        if (folder.isEmpty() || !reader.canRead() || !size.isValid() || size.isEmpty())
            return onConvertFailed(tr("获取不了First-Page"));
        return onConvertDone(size);
    }
    QSharedPointer<VOfficeClient> client;
    bool shown = false;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        client = d->client;
        shown = d->shown;
    }
    if (!client)
        return false;
    VOfficeServer* server = officeServer();
    server->gotoPage(client, currentPage() + 1);
    if (shown)
        server->postMessage(client, int(OfficeMessageType::Shown));
    return onConvertDone(QSize(m_info->width, m_info->height));
}

void VPowerPointMediaItem::readExtra(QDataStream& stream)
{
    qint32 mode = 1;
    stream >> mode;
    if (stream.status() != QDataStream::Ok)
        return;  // nothing stored: the setting's mode stays
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    d->imageMode = mode == 0 ? 0 : 1;
}

void VPowerPointMediaItem::writeExtra(QDataStream& stream)
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    stream << qint32(d->imageMode);
}

QSize VPowerPointMediaItem::documentResolution() const
{
    if (isImageMode())
        return VOfficeMedia::documentResolution();
    QSize pictures;
    mediaFileCache()->lookup(
        m_info->path,
        [&pictures](const QString& folder) {
            pictures = QImageReader(QDir(folder).filePath(QStringLiteral("1.png"))).size();
            return pictures.isValid();
        },
        true);
    if (pictures.isValid() && !pictures.isEmpty())
        return pictures;
    const QSize shown(m_info->width, m_info->height);
    if (shown.isEmpty())
        return shown;
    return shown.scaled(requestedSize(), Qt::KeepAspectRatio);
}

int VPowerPointMediaItem::pageCount() const
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    if (d->imageMode == 0)
        return d->slideCount;
    return countPagePictures(d->cacheFolder, d->finishedCount);
}

void VPowerPointMediaItem::setPage(int page)
{
    if (initState() != InitReady)
        return;
    if (isImageMode())
        return VOfficeMedia::setPage(page);
    if (const auto client = officeClient())
        officeServer()->gotoPage(client, page + 1);
}

void VPowerPointMediaItem::previousPage()
{
    if (initState() != InitReady)
        return;
    if (isImageMode())
        return VOfficeMedia::previousPage();
    if (const auto client = officeClient())
        officeServer()->previousPage(client);
}

void VPowerPointMediaItem::nextPage()
{
    if (initState() != InitReady)
        return;
    if (isImageMode())
        return VOfficeMedia::nextPage();
    if (const auto client = officeClient())
        officeServer()->nextPage(client);
}

void VPowerPointMediaItem::showSettings(QWidget* parent)
{
    if (initState() != InitReady)
        return;
    if (const auto& show = officeMediaServices().showOfficeSettings)
        show(this, parent);
}

void VPowerPointMediaItem::setShown(bool shown)
{
    QSharedPointer<VOfficeClient> client;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        d->shown = shown;
        client = d->client;
    }
    if (initState() == InitReady && client)
        officeServer()->postMessage(client, int(shown ? OfficeMessageType::Shown : OfficeMessageType::Hidden));
}

QImage VPowerPointMediaItem::currentImage(bool) const
{
    if (!isImageMode() || pageCount() == 0)
        return QImage();
    const int page = currentPage();
    const qint64 elapsed = transitionElapsed();
    QImage previous;
    QImage current;
    bool resized = false;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        if (page != d->lastShownPage) {
            // The engine takes 4 bytes a pixel, whatever depth the page was written in.
            QImage loaded = QImage(QDir(d->cacheFolder).filePath(QString::number(page + 1) + QStringLiteral(".png")))
                                .convertToFormat(QImage::Format_RGB32);
            // A page the runner is still writing is tried again with the next frame.
            if (loaded.isNull())
                return QImage();
            d->lastShownPage = page;
            d->previous = std::exchange(d->current, loaded);
            resized = loaded.size() != d->shownSize;
            d->shownSize = loaded.size();
        }
        previous = d->previous;
        current = d->current;
    }
    // A page of another size: the record and the users follow, on the main thread.
    if (resized)
        const_cast<VPowerPointMediaItem*>(this)->announcePageSize(current.size());
    if (elapsed < 0)
        return current;
    return crossFadePages(previous, current, elapsed, kTransitionMs);
}

const uchar* VPowerPointMediaItem::pullFrame(bool force, int& width, int& height)
{
    int frameWidth = 0;
    int frameHeight = 0;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        frameWidth = d->frameWidth;
        frameHeight = d->frameHeight;
    }
    // The record took the frame's size from the show's reply, on the main thread.
    if (!OfficeFrameBlock::validSize(frameWidth, frameHeight))
        return nullptr;
    width = frameWidth;
    height = frameHeight;

    int movedTo = -1;
    const uchar* pixels = nullptr;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        const qsizetype pixelBytes = OfficeFrameBlock::slideOffset(frameWidth, frameHeight);
        // A new capture reply may have come in between.
        if (d->frameWidth != frameWidth || d->frameHeight != frameHeight || d->frameBuffer.size() != pixelBytes)
            return nullptr;
        const auto lastFrame = [this]() -> const uchar* {
            if (!d->hasFrame)
                return nullptr;
            d->handed = d->frameBuffer;
            return reinterpret_cast<const uchar*>(d->handed.constData());
        };
        QSharedMemory block(d->captureKey);
        if (!block.attach(QSharedMemory::ReadWrite))
            return lastFrame();
        // The block must hold the frame the reply announced, its slide number and flag.
        if (block.size() < OfficeFrameBlock::blockBytes(frameWidth, frameHeight)) {
            if (!std::exchange(d->sizeWarned, true))
                qWarning() << "VPowerPointMediaItem: the slide show's block has" << block.size() << "bytes, not"
                           << OfficeFrameBlock::blockBytes(frameWidth, frameHeight) << "; it is not read";
            return lastFrame();
        }
        if (!block.lock())
            return lastFrame();
        char* data = static_cast<char*>(block.data());
        const qsizetype takenOffset = OfficeFrameBlock::takenOffset(frameWidth, frameHeight);
        if (data[takenOffset] == 1 && !force) {
            block.unlock();
            return nullptr;
        }
        // The engine's last frame is let go now, so the copy needs no second buffer.
        d->handed = QByteArray();
        std::memcpy(d->frameBuffer.data(), data, size_t(pixelBytes));
        const qint32 slide = OfficeFrameBlock::readSlide(data, frameWidth, frameHeight);
        data[takenOffset] = 1;
        block.unlock();
        block.detach();
        d->hasFrame = true;
        pixels = lastFrame();
        if (slide >= 1 && slide <= d->slideCount && slide != d->reportedSlide) {
            d->reportedSlide = slide;
            movedTo = slide - 1;
        }
    }
    if (movedTo >= 0) {
        // The page index and the program's office file items follow the page
        // the show moved to, on the main thread.
        const VSafeObject* self = this;
        onMainThread([this, self, movedTo] {
            if (!VSafeObjectRegistry::instance().isAlive(self) || m_page.load() == movedTo)
                return;
            m_page.store(movedTo);
            refreshImage(-1);
        });
    }
    return pixels;
}

void VPowerPointMediaItem::produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag)
{
    if (isImageMode() || initState() != InitReady)
        return VOfficeMedia::produceMemoryImage(core, request, flag);
    int width = 0;
    int height = 0;
    const uchar* pixels = pullFrame(flag, width, height);
    // No new frame: the request stays empty and the engine keeps its last one.
    if (pixels)
        fillFrameRequest(request, pixels, width, height, memoryImageFlag());
}

void VPowerPointMediaItem::setImageMode(bool imageMode)
{
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        const int mode = imageMode ? 1 : 0;
        if (mode == d->imageMode)
            return;
        d->imageMode = mode;
    }
    // The mode changes even while an opening in the old mode runs: that
    // opening's request is closed and the document opens in the new mode.
    setInitState(InitOpening);
    openAgain();
}

bool VPowerPointMediaItem::isImageMode() const
{
    std::unique_lock<std::recursive_mutex> locker(d->mutex);
    return d->imageMode == 1;
}

void VPowerPointMediaItem::reopen()
{
    if (initState() == InitOpening)
        return;
    setInitState(InitOpening);
    openAgain();
}

void VPowerPointMediaItem::openAgain()
{
    QSharedPointer<VOfficeClient> old;
    {
        std::unique_lock<std::recursive_mutex> locker(d->mutex);
        old = std::exchange(d->client, {});
        d->lastShownPage = -1;
    }
    if (old)
        officeServer()->closeClient(old);
    openDocument();
}

void VPowerPointMediaItem::customEvent(QEvent* event)
{
    VOfficeMedia::customEvent(event);
}
