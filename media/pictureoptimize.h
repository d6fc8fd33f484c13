#pragma once
// Picture optimisation: a reduced copy of a picture item's file in the
// application's "imageData" folder, and the switch of the item to it (and
// back). The copy is named after the item's resource id only, which must be a
// braced guid, with a whitelisted suffix: nothing from a project or a peer
// steers where it is written. Pictures are only ever reduced, never enlarged.

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

class VImageMediaItem;

// What making one copy gave; the copy is made without the item, so that it
// can run on any thread while the item lives on the main thread.
struct VPictureCopy
{
    bool ok = false;
    QString path;   // the copy written
    QSize size;     // its size
    QString error;  // why nothing was written
};

class VPictureOptimize : public QObject
{
    Q_OBJECT
public:
    static VPictureOptimize* instance();

    void setTargetSize(int width, int height);
    QSize targetSize() const;

    // Whether the item's source picture exceeds the limits (a width of 0
    // selects the target size); pictures with the suffix gif (any letter
    // case) never do.
    bool needsOptimize(const VImageMediaItem* item, int width, int height) const;
    static bool needsOptimize(const QString& sourcePath, const QSize& limits);

    // Writes the copy and switches the item to it; false when the source file
    // does not exist or no copy could be written. A width or height of 0 is
    // the target's. Main thread.
    bool optimize(VImageMediaItem* item, int width, int height);
    // Switches the item back to its source file when that exists.
    void restoreSource(VImageMediaItem* item);

    // Writes the reduced copy of sourcePath for the resource id; safe on any
    // thread.
    static VPictureCopy makeCopy(const QString& sourcePath, const QString& resourceId, const QSize& limits);
    // Applies a copy made for the item (main thread).
    static void applyCopy(VImageMediaItem* item, const VPictureCopy& copy);

    // The copies' folder, made when missing.
    static QString imageDataDir();
    // The copy's path for a resource id and a source file; empty when the
    // resource id is not a braced guid.
    static QString copyPathFor(const QString& resourceId, const QString& sourcePath);

private:
    VPictureOptimize() = default;
    QSize limitsFor(int width, int height) const;

    mutable QMutex m_mutex;
    QSize m_target{1920, 1080};
};
