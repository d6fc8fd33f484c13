/*
 * Turns a folder into a flat list of file paths by walking its tree depth-first. expandFolder
 * calls listFolder, which resolves the folder to a canonical root; walk then reads one level at a
 * time through readFolderLevel and adds a folder's files before those of its sub-folders. The same
 * root and the same skipped list are passed all the way down.
 */
#include "panels/medialib/folderexpand.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace MediaLib {
namespace {

// Compares plain text, so both paths must be canonical. The added slash keeps /media/ab/x from
// counting as inside /media/a, and a root of "/" does not get a second one.
bool isInside(const QString& path, const QString& root)
{
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool canEnter(const QFileInfo& folder)
{
    return folder.isReadable() && folder.isExecutable();
}

void walk(const QString& folder, const QString& root, const QStringList& patterns, int depth, FolderListing& out)
{
    const FolderLevel level = readFolderLevel(folder, root, patterns, out.skipped);
    out.files << level.files;
    for (const QString& sub : level.subFolders) {
        // The root has depth 0, so with a limit of 32 the folders at depths 0 to 31 are read and
        // one at depth 32 is only reported.
        if (depth + 1 >= kMaxFolderDepth) {
            out.skipped << sub + QStringLiteral(": folder nested too deep");
            continue;
        }
        walk(sub, root, patterns, depth + 1, out);
    }
}

} // namespace

FolderLevel readFolderLevel(const QString& folder, const QString& root, const QStringList& patterns,
                            QStringList& skipped)
{
    FolderLevel level;
    QDir dir(folder);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QFileInfoList matches = dir.entryInfoList(patterns, all, QDir::Name);
    for (const QFileInfo& entry : matches) {
        const QString path = entry.absoluteFilePath();
        // Links are tested first because isDir and isFile follow a link and would answer for its
        // target.
        if (entry.isSymLink()) {
            const QString target = entry.canonicalFilePath();  // empty for a dangling link
            if (target.isEmpty() || !isInside(target, root) || !QFileInfo(target).isFile()) {
                skipped << path + QStringLiteral(": link leads out of the folder or to no file");
                continue;
            }
        } else if (entry.isDir()) {
            continue;  // sub-folders are listed below, never taken as files
        } else if (!entry.isFile()) {
            skipped << path + QStringLiteral(": not a regular file");
            continue;
        }
        if (!entry.isReadable()) {
            skipped << path + QStringLiteral(": file cannot be read");
            continue;
        }
        level.files << path;
    }

    // Listed without the patterns, so that a filter such as *.png does not hide sub-folders whose
    // names fail it.
    const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& sub : subFolders) {
        if (sub.isSymLink()) {
            skipped << sub.absoluteFilePath() + QStringLiteral(": linked folder not entered");
            continue;
        }
        if (!canEnter(sub)) {
            skipped << sub.absoluteFilePath() + QStringLiteral(": folder cannot be read");
            continue;
        }
        level.subFolders << sub.absoluteFilePath();
    }
    return level;
}

QString readableFolderRoot(const QString& folder, QStringList& skipped)
{
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    // Link targets are canonical too, so they can be compared with this path. A missing path or a
    // plain file gives an empty result and adds nothing to skipped.
    const QString root = info.canonicalFilePath();
    if (root.isEmpty() || !info.isDir())
        return {};
    if (!canEnter(QFileInfo(root))) {
        skipped << root + QStringLiteral(": folder cannot be read");
        return {};
    }
    return root;
}

FolderListing listFolder(const QString& folder, const QStringList& patterns)
{
    FolderListing out;
    const QString root = readableFolderRoot(folder, out.skipped);
    if (!root.isEmpty())
        walk(root, root, patterns, 0, out);
    return out;
}

void logSkippedEntries(const char* what, const QStringList& skipped)
{
    for (const QString& entry : skipped)
        qWarning().noquote() << "media library:" << what << "skipped" << entry;
}

} // namespace MediaLib

QStringList expandFolder(const QString& folder, const QStringList& patterns)
{
    const MediaLib::FolderListing listing = MediaLib::listFolder(folder, patterns);
    MediaLib::logSkippedEntries("folder drop", listing.skipped);
    return listing.files;
}
