#pragma once
// Lists the files of a dropped folder tree that match the library's name
// patterns. The walk stays inside the folder: symbolic links to folders are
// not entered, a linked file is taken only when its target lies inside the
// folder, and it goes no deeper than kMaxFolderDepth levels. Entries that
// cannot be read are left out and named in the skipped list.

#include <QString>
#include <QStringList>

namespace MediaLib {

inline constexpr int kMaxFolderDepth = 32;

struct FolderListing
{
    QStringList files;    // absolute paths: a folder's matches (by name), then its sub-folders' (by name)
    QStringList skipped;  // "<path>: <reason>" for every entry left out for safety or access
};

FolderListing listFolder(const QString& folder, const QStringList& patterns);

// One folder of a tree whose canonical root is root: its matching files (by
// name; a linked file only when its target lies inside root) and the
// sub-folders that may be entered (by name; never a link, never one that
// cannot be read). Every entry left out is appended to skipped.
struct FolderLevel
{
    QStringList files;
    QStringList subFolders;
};
FolderLevel readFolderLevel(const QString& folder, const QString& root, const QStringList& patterns,
                            QStringList& skipped);

// The canonical path of a folder that can be read, else empty (with the
// reason appended to skipped).
QString readableFolderRoot(const QString& folder, QStringList& skipped);

// Writes one warning per skipped entry.
void logSkippedEntries(const char* what, const QStringList& skipped);

} // namespace MediaLib

// The matching files of the folder and its sub-folders (see MediaLib::listFolder);
// an empty or missing folder gives an empty list. Skipped entries are logged.
QStringList expandFolder(const QString& folder, const QStringList& patterns);
