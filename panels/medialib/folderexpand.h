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

} // namespace MediaLib

// The matching files of the folder and its sub-folders (see MediaLib::listFolder);
// an empty or missing folder gives an empty list. Skipped entries are logged.
QStringList expandFolder(const QString& folder, const QStringList& patterns);
