#pragma once
// Thumbnails of the library's media items.
//
// Items ask through VThumbnailGetter; VThumbnailManager answers at once from
// the thumbnail cache (mediaFileCache) or from what the item holds, and
// otherwise makes the picture on its pool: pictures are decoded scaled with
// QImageReader, videos get a frame written by the engine's snapshot export.
// Finished pictures are kept as JPEG files in the cache under the media path
// and handed back on the main thread, only to items that still live.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>

class VMediaFileCache;
class VMediaItemBase;
class VThumbnailManager;

// The cache key of a media file's thumbnail: the path with every "/" turned into a backslash.
QString thumbnailKey(const QString& path);

// The collage of up to nine pictures on a 900 x 520 picture; null without pictures.
QImage composeThumbnails(const QList<QImage>& images, int gap);

// The cached thumbnail of a path; false when there is none (or it does not load).
bool cachedThumbnail(VThumbnailManager* manager, const QString& path, QImage& image);

// Loads a picture file into image; on failure logs and leaves image null.
void loadThumbnailFile(const QString& path, QImage& image);

// The picture of a file, decoded to fit 512 x 910 pixels. Negative when the file
// is no readable picture or too large to decode; otherwise 0 with the picture.
int shellThumbnail(const QString& path, QImage& image);

class VThumbnailManager : public QObject
{
    Q_OBJECT
public:
    // The program's manager over mediaFileCache(), created once and never destroyed.
    static VThumbnailManager* instance();
    explicit VThumbnailManager(VMediaFileCache* cache, QObject* parent = nullptr);
    // Drops the queued jobs and waits for the running ones.
    ~VThumbnailManager() override;

    // Main thread: pictures and video frames are read on the workers (from
    // the cache or made anew) and delivered; other kinds are answered at once.
    void produce(VMediaItemBase* item);
    // The quick answer for an item (cache, held picture or the icon of its kind).
    bool cachedImage(VMediaItemBase* item, QImage& image);
    // Stores the image as the cached thumbnail of path.
    bool storeThumbnail(const QString& path, const QImage& image);
    // The collage of the items' cached pictures, stored under the project path.
    void makeProjectThumbnail(const QString& projectPath, const QList<VMediaItemBase*>& items);
    // Any thread: hands the image to the main thread for the item of guid.
    void deliver(const QString& guid, const QImage& image);

    // Drops the queued jobs, cuts waiting jobs short and waits for the running ones.
    void shutdown();

    VMediaFileCache* cache() const { return m_cache; }
    QThreadPool* pool() { return &m_pool; }

signals:
    void getMeidaImageDone(VMediaItemBase* item, QImage image);

protected:
    void customEvent(QEvent* event) override;

private:
    // Worker: delivers the cached thumbnail of path, when there is one.
    bool deliverCached(const QString& path, const QString& guid);
    void runPictureJob(const QString& picturePath, const QString& guid);
    void runSnapshotJob(const QString& guid, int remainingWait);

    VMediaFileCache* m_cache;
    QThreadPool m_pool;
    std::atomic<bool> m_stopping{false};
};

class VThumbnailGetter : public QObject
{
    Q_OBJECT
public:
    // The program's getter over VThumbnailManager::instance(), created once and never destroyed.
    static VThumbnailGetter* instance();
    explicit VThumbnailGetter(VThumbnailManager* manager, QObject* parent = nullptr);

    // Asks for the item's thumbnail; it arrives through the item's setThumbnail.
    bool request(VMediaItemBase* item);
    VThumbnailManager* manager() const { return m_manager; }

public slots:
    void onMediaImageDone(VMediaItemBase* item, QImage image);

private:
    VThumbnailManager* m_manager;
};
