/*
 * Finds, checks and reads the thumbnail files meant for a tablet. cachedPath only looks a path up
 * in the media file cache; servablePath decides whether it may be used, and readServable applies
 * that check itself before reading. pngBytes stands apart and encodes an image already in memory
 * under the same byte limit.
 */
#include "tablet/tabletthumbnails.h"

#include "media/mediafilecache.h"
#include "media/mediaitembase.h"
#include "media/thumbnails.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace TabletThumbnails {

namespace {

constexpr int kPrePlanKind = 0x20000;
// A picture with more pixels is not encoded at all (a preplan snapshot is 320 x 240).
constexpr qint64 kMaxEncodedPixels = 4096LL * 4096;

}  // namespace

QString cachedPath(const VMediaItemBase* item)
{
    if (!item)
        return QString();
    VMediaFileCache* cache = mediaFileCache();
    if (item->type() == kPrePlanKind || item->type() == MediaType::PlayList)
        return cache->thumbnailPath(item->guid());
    QString found;
    // The path comes back through the callback; if that is not called, found stays empty.
    cache->lookup(
        thumbnailKey(item->path()),
        [&found](const QString& file) {
            found = file;
            return true;
        },
        false);
    return found;
}

QString servablePath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString folder = QFileInfo(mediaFileCache()->folder().absolutePath()).canonicalFilePath();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The added slash keeps a sibling out: "/cache2/a.png" starts with "/cache" but not with
    // "/cache/". An empty folder must be refused first, or the prefix would be a bare "/".
    if (folder.isEmpty() || canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return QString();
    if (!QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

bool readServable(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    // Resolved anew, because the file or a link may have changed since an earlier check.
    const QString canonical = servablePath(path);
    if (canonical.isEmpty())
        return false;
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > kMaxThumbnailBytes) {
        qWarning() << "tablet: thumbnail" << canonical << "is larger than" << kMaxThumbnailBytes << "bytes; not sent";
        return false;
    }
    // Read with the cap even so: the file may have grown since its size was asked.
    bytes = file.read(kMaxThumbnailBytes + 1);
    // One byte beyond the limit was requested, so a file of exactly the limit passes and a longer
    // one is recognised.
    if (bytes.size() > kMaxThumbnailBytes) {
        bytes.clear();
        return false;
    }
    return true;
}

QByteArray pngBytes(const QImage& image)
{
    // Widened before multiplying, since 65536 x 65536 would overflow an int.
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxEncodedPixels)
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.size() > kMaxThumbnailBytes)
        return QByteArray();
    return bytes;
}

}  // namespace TabletThumbnails
