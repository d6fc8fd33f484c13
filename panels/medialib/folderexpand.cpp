#include "panels/medialib/folderexpand.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace MediaLib {
namespace {

bool isInside(const QString& path, const QString& root)
{
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

void walk(const QString& folder, const QString& root, const QStringList& patterns, int depth, FolderListing& out)
{
    QDir dir(folder);
    if (!dir.isReadable()) {
        out.skipped << folder + QStringLiteral(": folder cannot be read");
        return;
    }
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QFileInfoList matches = dir.entryInfoList(patterns, all, QDir::Name);
    for (const QFileInfo& entry : matches) {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            const QString target = entry.canonicalFilePath();  // empty for a dangling link
            if (target.isEmpty() || !isInside(target, root) || !QFileInfo(target).isFile()) {
                out.skipped << path + QStringLiteral(": link leads out of the folder or to no file");
                continue;
            }
        } else if (entry.isDir()) {
            continue;  // sub-folders are walked below, never added as files
        } else if (!entry.isFile()) {
            out.skipped << path + QStringLiteral(": not a regular file");
            continue;
        }
        if (!entry.isReadable()) {
            out.skipped << path + QStringLiteral(": file cannot be read");
            continue;
        }
        out.files << path;
    }

    const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& sub : subFolders) {
        if (sub.isSymLink()) {
            out.skipped << sub.absoluteFilePath() + QStringLiteral(": linked folder not entered");
            continue;
        }
        if (depth + 1 >= kMaxFolderDepth) {
            out.skipped << sub.absoluteFilePath() + QStringLiteral(": folder nested too deep");
            continue;
        }
        walk(sub.absoluteFilePath(), root, patterns, depth + 1, out);
    }
}

} // namespace

FolderListing listFolder(const QString& folder, const QStringList& patterns)
{
    FolderListing out;
    if (folder.isEmpty())
        return out;
    const QFileInfo info(folder);
    const QString root = info.canonicalFilePath();
    if (root.isEmpty() || !info.isDir())
        return out;
    walk(root, root, patterns, 0, out);
    return out;
}

} // namespace MediaLib

QStringList expandFolder(const QString& folder, const QStringList& patterns)
{
    const MediaLib::FolderListing listing = MediaLib::listFolder(folder, patterns);
    for (const QString& entry : listing.skipped)
        qWarning().noquote() << "media library: folder drop skipped" << entry;
    return listing.files;
}
