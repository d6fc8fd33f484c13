/*
 * Checks whether a picture exceeds a size limit, writes a reduced copy of it and points the item
 * at that copy or back at its source. Making a copy works on plain paths and sizes and returns a
 * result, while applying that result touches the item, so the two steps can run on different
 * threads; optimize does both in one call. The target size, guarded by a mutex, stands in for
 * limits left at 0.
 */
#include "media/pictureoptimize.h"

#include "core/appfolders.h"
#include "media/imagemediaitem.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Suffixes the copy may take, when the image writer knows them; any other
// source is copied as PNG.
const QStringList kCopySuffixes{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                QStringLiteral("bmp"), QStringLiteral("tif"),  QStringLiteral("tiff")};

// Looks at the file name alone, so a dot in a folder name does not count: "a.b/photo.JPG" gives
// "JPG" and "a.b/photo" gives an empty string.
QString suffixOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString copySuffix(const QString& sourcePath)
{
    const QString suffix = suffixOf(sourcePath).toLower();
    // The writer's formats depend on the image plugins present: "scan.TIF" stays "tif" only where
    // that format can be written, and becomes "png" otherwise.
    if (kCopySuffixes.contains(suffix) && QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
        return suffix;
    return QStringLiteral("png");
}

bool isBracedGuid(const QString& text)
{
    // \A and \z tie the match to the whole text, where $ would accept a trailing line break; an
    // accepted id therefore brings no path separator into the copy's name.
    static const QRegularExpression guid(QStringLiteral(
        "\\A\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}\\z"));
    return guid.match(text).hasMatch();
}

} // namespace

VPictureOptimize* VPictureOptimize::instance()
{
    static VPictureOptimize* optimizer = new VPictureOptimize;
    return optimizer;
}

void VPictureOptimize::setTargetSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    QMutexLocker locker(&m_mutex);
    m_target = QSize(width, height);
}

QSize VPictureOptimize::targetSize() const
{
    QMutexLocker locker(&m_mutex);
    return m_target;
}

QSize VPictureOptimize::limitsFor(int width, int height) const
{
    const QSize target = targetSize();
    // Each direction falls back on its own: 1280 by 0 with the default target gives 1280 by 1080.
    return QSize(width > 0 ? width : target.width(), height > 0 ? height : target.height());
}

bool VPictureOptimize::needsOptimize(const QString& sourcePath, const QSize& limits)
{
    if (suffixOf(sourcePath).compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        return false;
    const QSize size = QImageReader(sourcePath).size();
    if (!size.isValid())
        return false;
    return size.width() > limits.width() || size.height() > limits.height();
}

bool VPictureOptimize::needsOptimize(const VImageMediaItem* item, int width, int height) const
{
    if (!item)
        return false;
    // A width of 0 stands for the target size in both directions.
    const QSize limits = width != 0 ? QSize(width, height) : targetSize();
    return needsOptimize(item->filePath(), limits);
}

QString VPictureOptimize::imageDataDir()
{
    const QString dir = appDataPath() + QStringLiteral("/imageData");
    QDir().mkpath(dir);
    return dir;
}

QString VPictureOptimize::copyPathFor(const QString& resourceId, const QString& sourcePath)
{
    if (!isBracedGuid(resourceId))
        return QString();
    return imageDataDir() + QStringLiteral("/opt_") + resourceId + QLatin1Char('.') + copySuffix(sourcePath);
}

// Failures leave ok false and give the reason in error. Past the id check path is filled even on
// failure, so callers must go by ok. A 4000 by 3000 picture with limits of 1920 by 1080 becomes
// 1440 by 1080.
VPictureCopy VPictureOptimize::makeCopy(const QString& sourcePath, const QString& resourceId, const QSize& limits)
{
    VPictureCopy copy;
    copy.path = copyPathFor(resourceId, sourcePath);
    if (copy.path.isEmpty()) {
        copy.error = QStringLiteral("the resource id \"%1\" is no guid").arg(resourceId.left(80));
        return copy;
    }
    if (!QFileInfo::exists(sourcePath)) {
        copy.error = QStringLiteral("the picture %1 does not exist").arg(sourcePath);
        return copy;
    }
    if (limits.width() <= 0 || limits.height() <= 0) {
        copy.error = QStringLiteral("no size to reduce to");
        return copy;
    }
    QImageReader reader(sourcePath);
    // Turns the pixels by the orientation stored in the file, so that the limits apply to the
    // picture as it is seen.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        copy.error = QStringLiteral("the picture %1 does not load: %2").arg(sourcePath, reader.errorString());
        return copy;
    }
    // Only ever smaller: a picture inside the limits keeps its size.
    if (image.width() > limits.width() || image.height() > limits.height())
        image = image.scaled(limits, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an earlier copy at this path intact.
    QSaveFile file(copy.path);
    const QByteArray format = QFileInfo(copy.path).suffix().toLatin1();
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.constData(), 100) || !file.commit()) {
        copy.error = QStringLiteral("the copy %1 could not be written").arg(copy.path);
        return copy;
    }
    copy.ok = true;
    copy.size = image.size();
    return copy;
}

void VPictureOptimize::applyCopy(VImageMediaItem* item, const VPictureCopy& copy)
{
    if (!item || !copy.ok)
        return;
    item->setOptimizedPath(copy.path);
    item->info().width = copy.size.width();
    item->info().height = copy.size.height();
    // Switched on last, when path and size already describe the copy.
    item->setPictureOptimized(true);
}

bool VPictureOptimize::optimize(VImageMediaItem* item, int width, int height)
{
    if (!item || !QFileInfo::exists(item->filePath()))
        return false;
    const VPictureCopy copy = makeCopy(item->filePath(), item->info().resourceid, limitsFor(width, height));
    if (!copy.ok) {
        qWarning() << "VPictureOptimize:" << item->name() << "keeps its picture:" << copy.error;
        return false;
    }
    applyCopy(item, copy);
    return true;
}

void VPictureOptimize::restoreSource(VImageMediaItem* item)
{
    if (item && QFileInfo::exists(item->filePath()))
        item->setPictureOptimized(false);
}
