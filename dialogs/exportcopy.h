#pragma once
// What the project export and the USB export share below their pages: the
// export request, the export folder's path, the free-space test of the folder
// the operator chose, the copy of a file list into the export folder (run on a
// pool thread while the page polls the byte count) and the removal of an
// export folder.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One export request, made by the opener with its defaults, filled by the
// first page and handed to the run page.
struct st_ExportParam
{
    QString name;             // the export folder's name
    QString path;             // the parent folder the operator chose
    bool bAllMedia = false;   // project export: every item of the media groups, not only those in use
    bool bShouldCopy = true;  // USB export: the device copies the media onto itself
};

// The export folder: the parent folder and the name joined by "/" and cleaned.
QString exportFolderPath(const QString& parentFolder, const QString& name);

// The copy of a media file inside an export folder: the folder, "/" and the
// file's mirrored name (VProjectManager::exportMirrorPath). Empty when that
// name would lead out of the folder; such a file is not copied.
QString exportTargetPath(const QString& exportFolder, const QString& mediaPath);

// The free bytes of the volume that holds the folder (all of them, not the
// caller's quota); 0 when they cannot be told. Tests put a figure of their
// own in its place for their duration.
std::function<qint64(const QString& folder)>& exportFreeSpaceProbe();

// Whether more than 100 MiB would stay free on the folder's volume after
// writing estimate bytes there.
bool exportSpaceSuffices(const QString& folder, qint64 estimate);

// Removes the folder with everything in it, as far as it can: a read-only
// folder below it is made writable first (files are never changed, as a hard
// link would carry the change elsewhere), a symbolic link is removed itself
// and never followed, and a failure does not stop the removal of the others.
// True when the folder is gone (or never was).
bool removeExportFolder(const QString& folder);

// What a copy run shares with the page that polls it.
struct VExportCopyProgress
{
    std::atomic<qint64> copied{0};      // bytes read from the sources so far
    std::atomic<bool> cancelled{false};  // set by the page; the run stops before its next block
};

// Copies each source, in order, to its target in the export folder in blocks
// of 4096 bytes, adding each block read to the copied count. A target is
// written under a temporary name, every write checked, and takes its own name
// only once it is on disk whole, so no half-written copy is left behind. Returns one line for each file that
// could not be copied (the path and the reason); a cancelled run stops at a
// block boundary and reports nothing for the file it was copying.
QStringList copyExportFiles(const QString& exportFolder, const QStringList& sources, VExportCopyProgress& progress);

// Writes the bytes as the file at path in the same way: through a temporary
// file, every write checked, in place only once whole. False, with the
// reason, when it could not be written.
bool writeExportFile(const QString& path, const QByteArray& bytes, QString* error);
