#include "media/thumbnails.h"

#include "core/configer.h"
#include "core/instance.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/mediatables.h"
#include "core/safeobject.h"
#include "engine/include/pellumar.h"
#include "media/entrancemediaitem.h"
#include "media/mediafilecache.h"
#include "media/mediaitembase.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr int kWorkers = 10;
constexpr int kWebPage = 4096;
constexpr int kEntrance = 0x10000;
constexpr int kPreplan = 0x20000;
// Pictures are decoded to fit this size.
const QSize kPictureBounds(512, 910);
// Larger pictures are not decoded at all (about 400 MB of pixels at full size).
constexpr qint64 kMaxPixels = 100'000'000;
// The video frame: its position and size.
constexpr qint64 kSnapshotPositionMs = 2000;
const QSize kSnapshotSize(320, 180);
constexpr int kWaitStepMs = 50;
// How long the snapshot export waits for its program.
constexpr qint64 kExportWaitMs = 4900;

// "_"-relative paths are taken from the process's current folder.
QString absoluteMediaPath(const QString& path)
{
    return path.startsWith('_') ? QDir::currentPath() + '/' + path : path;
}

const char16_t* wide(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Writes the picture whole or not at all; an empty picture writes nothing.
bool saveWhole(const QImage& image, const QString& path)
{
    if (image.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, QFileInfo(path).suffix().toLatin1().constData())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QString thumbnailKey(const QString& path)
{
    return QString(path).replace('/', '\\');
}

QImage composeThumbnails(const QList<QImage>& images, int gap)
{
    if (images.isEmpty())
        return QImage();
    QImage collage(900, 520, QImage::Format_ARGB32);
    collage.fill(QColor(11, 11, 12, 255));
    static const QList<QPoint> nine{{0, 0}, {300, 0}, {600, 0}, {0, 173}, {300, 173},
                                    {600, 173}, {0, 346}, {300, 346}, {600, 346}};
    static const QList<QList<QPoint>> corners{
        {{225, 130}},
        {{0, 130}, {450, 130}},
        {{225, 0}, {0, 260}, {450, 260}},
        {{0, 0}, {450, 0}, {0, 260}, {450, 260}},
        {{150, 86}, {450, 86}, {0, 259}, {300, 259}, {600, 259}},
        {{0, 86}, {300, 86}, {600, 86}, {0, 259}, {300, 259}, {600, 259}},
        {{300, 0}, {0, 173}, {300, 173}, {600, 173}, {0, 346}, {300, 346}, {600, 346}},
        {{150, 0}, {450, 0}, {0, 173}, {300, 173}, {600, 173}, {0, 346}, {300, 346}, {600, 346}},
        nine,
    };
    const int count = std::min<int>(images.size(), 9);
    const QSize cell = count <= 4 ? QSize(450 - gap, 260 - gap) : QSize(300 - gap, 173 - gap);
    QPainter painter(&collage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QPoint>& at = corners[count - 1];
    for (int i = 0; i < count; ++i)
        painter.drawImage(QRect(at[i], cell), images[i]);
    return collage;
}

void loadThumbnailFile(const QString& path, QImage& image)
{
    if (!image.load(path)) {
        image = QImage();
        qDebug().noquote() << QString("Load thumbnail: [%1] failed!").arg(path);
    }
}

bool cachedThumbnail(VThumbnailManager* manager, const QString& path, QImage& image)
{
    VMediaFileCache* cache = manager ? manager->cache() : mediaFileCache();
    return cache->lookup(
        thumbnailKey(path),
        [&image](const QString& file) {
            loadThumbnailFile(file, image);
            return !image.isNull();
        },
        false);
}

int shellThumbnail(const QString& path, QImage& image)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return -1;
    const QSize size = reader.size();
    if (!size.isValid())
        return -1;
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        qWarning() << "Thumbnail: picture" << path << "is too large to decode:" << size;
        return -1;
    }
    if (size.width() > kPictureBounds.width() || size.height() > kPictureBounds.height())
        reader.setScaledSize(size.scaled(kPictureBounds, Qt::KeepAspectRatio));
    QImage read = reader.read();
    if (read.isNull()) {
        qWarning() << "Thumbnail: picture" << path << "does not decode:" << reader.errorString();
        return -1;
    }
    image = read;
    return 0;
}

VThumbnailManager* VThumbnailManager::instance()
{
    return onceOnlyInstance<VThumbnailManager>([] {
        auto* manager = new VThumbnailManager(mediaFileCache());
        // No job may outlive the application (the cache goes with the process).
        qAddPostRoutine([] { VThumbnailManager::instance()->shutdown(); });
        return manager;
    });
}

VThumbnailManager::VThumbnailManager(VMediaFileCache* cache, QObject* parent) : QObject(parent), m_cache(cache)
{
    m_pool.setMaxThreadCount(kWorkers);
    // Made on the main thread: finished pictures are handed over through its invoker.
    InvokerHelper::instance();
    VMsgEngine::instance()->subscribe(this, MsgId::ProjectCloseStarted);
}

VThumbnailManager::~VThumbnailManager()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    shutdown();
}

void VThumbnailManager::shutdown()
{
    m_stopping = true;
    m_pool.clear();
    m_pool.waitForDone();
}

void VThumbnailManager::customEvent(QEvent* event)
{
    // A project load begins: the old project's pictures are no longer wanted.
    if (int(event->type()) == MsgId::ProjectCloseStarted)
        m_pool.clear();
}

void VThumbnailManager::produce(VMediaItemBase* item)
{
    if (!item)
        return;
    const QString guid = item->guid();
    const QString path = item->path();
    // Pictures and video frames are read on the workers, from the cache or
    // made anew: a project of hundreds of them opens without decoding one of
    // them on the main thread.
    if (item->type() == MediaType::Video) {
        const int wait = VConfiger::instance()->getInt("ThumLoadTimeout");
        m_pool.start([this, path, guid, wait] {
            if (!deliverCached(path, guid))
                runSnapshotJob(guid, wait);
        });
        return;
    }
    if (item->type() == MediaType::Picture) {
        m_pool.start([this, path, guid] {
            if (!deliverCached(path, guid) && !path.isEmpty() && QFileInfo::exists(absoluteMediaPath(path)))
                runPictureJob(path, guid);
        });
        return;
    }
    QImage image;
    if (cachedImage(item, image))
        emit getMeidaImageDone(item, image);
}

bool VThumbnailManager::deliverCached(const QString& path, const QString& guid)
{
    QImage image;
    if (m_stopping || !cachedThumbnail(this, path, image) || image.isNull())
        return false;
    deliver(guid, image);
    return true;
}

bool VThumbnailManager::cachedImage(VMediaItemBase* item, QImage& image)
{
    if (!item)
        return false;
    int kind = item->type();
    if (kind == MediaType::Video || kind == MediaType::Picture)
        return cachedThumbnail(this, item->path(), image);
    if (kind == kWebPage) {
        image = item->thumbnail().toImage();
        return true;
    }
    if (kind == kPreplan && !item->thumbnail().isNull()) {
        image = item->thumbnail().toImage();
        return true;
    }
    if (kind == kEntrance)
        if (auto* entrance = dynamic_cast<VEntranceMeidaItem*>(item))
            kind = entrance->entranceKind();
    loadThumbnailFile(mediaTypeIcons().value(kind), image);
    return true;
}

bool VThumbnailManager::storeThumbnail(const QString& path, const QImage& image)
{
    // A picture that cannot be written leaves an entry without file, which no
    // lookup accepts; the next store replaces it.
    return m_cache->update(
        thumbnailKey(path),
        [&image](const QString& file) {
            saveWhole(image, file);
            return true;
        },
        false, "jpg");
}

void VThumbnailManager::makeProjectThumbnail(const QString& projectPath, const QList<VMediaItemBase*>& items)
{
    QList<QImage> images;
    for (VMediaItemBase* item : items) {
        if (!item)
            continue;
        const int kind = item->type();
        if (kind != MediaType::Video && kind != MediaType::Picture && kind != kWebPage)
            continue;
        QImage image;
        if (cachedImage(item, image) && !image.isNull())
            images.append(image);
    }
    storeThumbnail(projectPath, composeThumbnails(images, 6));
}

void VThumbnailManager::deliver(const QString& guid, const QImage& image)
{
    InvokerHelper::instance()->invoke([this, guid, image] {
        if (auto* item = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(guid))
            emit getMeidaImageDone(item, image);
    });
}

void VThumbnailManager::runPictureJob(const QString& picturePath, const QString& guid)
{
    const QString path = absoluteMediaPath(picturePath);
    QImage image;
    if (shellThumbnail(path, image) < 0 || image.isNull())
        return;
    storeThumbnail(path, image);
    deliver(guid, image);
}

void VThumbnailManager::runSnapshotJob(const QString& guid, int remainingWait)
{
    QString path;
    {
        const VSafeObjectGuard guard = VSafeObjectRegistry::instance().lockForRead(guid);
        const auto* item = dynamic_cast<const VMediaItemBase*>(guard.get());
        if (!item)
            return;
        path = item->path();
    }
    if (path.isEmpty())
        return;
    path = absoluteMediaPath(path);
    QImage image;
    if (shellThumbnail(path, image) >= 0) {
        if (!image.isNull()) {
            storeThumbnail(path, image);
            deliver(guid, image);
        }
        return;
    }
    // The engine writes the frame whole under the cache's new name; the entry is
    // recorded only when a picture arrived and loads.
    const bool made = m_cache->update(
        thumbnailKey(path),
        [&](const QString& file) {
            // True when the picture came; running is set when the program outlived
            // the export's wait and may still deliver.
            bool running = false;
            const auto snapshot = [&](qint64 positionMs) {
                QElapsedTimer timer;
                timer.start();
                const int done = SaveVideoSnapshot(wide(path), positionMs, kSnapshotSize.width(),
                                                   kSnapshotSize.height(), wide(file));
                running = !done && timer.elapsed() >= kExportWaitMs;
                return done != 0;
            };
            // An export that outlived its wait may still deliver: it is given what
            // is left of the job's time.
            int wait = remainingWait;
            const auto waitForLate = [&] {
                while (running && wait > 0 && !m_stopping && !QFileInfo::exists(file)) {
                    QThread::msleep(kWaitStepMs);
                    wait -= kWaitStepMs;
                }
            };
            snapshot(kSnapshotPositionMs);
            waitForLate();
            // A clip shorter than the frame's position gives its first frame
            // instead, also when the first export was late on a busy machine.
            if (!m_stopping && !QFileInfo::exists(file)) {
                snapshot(0);
                waitForLate();
            }
            if (!QFileInfo::exists(file))
                return false;
            loadThumbnailFile(file, image);
            if (image.isNull())
                QFile::remove(file);
            return !image.isNull();
        },
        false, "jpg");
    if (made)
        deliver(guid, image);
}

VThumbnailGetter* VThumbnailGetter::instance()
{
    return onceOnlyInstance<VThumbnailGetter>([] { return new VThumbnailGetter(VThumbnailManager::instance()); });
}

VThumbnailGetter::VThumbnailGetter(VThumbnailManager* manager, QObject* parent) : QObject(parent), m_manager(manager)
{
    connect(m_manager, &VThumbnailManager::getMeidaImageDone, this, &VThumbnailGetter::onMediaImageDone);
}

bool VThumbnailGetter::request(VMediaItemBase* item)
{
    if (item)
        m_manager->produce(item);
    return true;
}

void VThumbnailGetter::onMediaImageDone(VMediaItemBase* item, QImage image)
{
    item->setThumbnail(QPixmap::fromImage(image), true);
    VMsgEngine::instance()->postData(MsgId::PreplanThumbnailChanged, item, true);
}
