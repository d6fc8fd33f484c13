#pragma once
// The thumbnails a tablet is sent. Only files that lie inside the folder of
// the media file cache are served (the path with its symbolic links resolved
// must be inside the cache folder with its own links resolved), only plain
// files, and none larger than kMaxThumbnailBytes: a cache entry naming
// anything else, however it got there, sends nothing.

#include <QByteArray>
#include <QImage>
#include <QString>

class VMediaItemBase;

namespace TabletThumbnails {

// The largest thumbnail sent (a cached thumbnail is a few tens of kilobytes).
inline constexpr qint64 kMaxThumbnailBytes = 2 * 1024 * 1024;

// The thumbnail file the media file cache keeps for the item: for a preplan
// (0x20000) or a playlist (1024) the path stored under its resource id; for
// any other item the stored path of the entry of its file ("/" turned into
// "\") while that entry is still valid. Empty when there is none.
QString cachedPath(const VMediaItemBase* item);

// The path with its links resolved when it names an existing plain file
// inside the cache folder; empty otherwise.
QString servablePath(const QString& path);

// The bytes of a file servablePath accepted; false when it no longer is
// servable, does not open, or is larger than kMaxThumbnailBytes.
bool readServable(const QString& path, QByteArray& bytes);

// The image encoded as PNG; empty for a null image, one of more than 4096 x
// 4096 pixels, or one whose PNG is larger than kMaxThumbnailBytes.
QByteArray pngBytes(const QImage& image);

}  // namespace TabletThumbnails
