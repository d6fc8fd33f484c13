/*
 * Detects files that vanish or return by comparing their present existence with a remembered one.
 * One map holds the last known state of each file, the other lists the files by folder. A folder
 * notice from Qt, or a call to recheck, leads to the same slot, which walks the folders concerned
 * and emits a signal for each difference. Both maps use absolute, cleaned paths as keys, so every
 * lookup must convert its path the same way.
 */
#include "media/filewatcher.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString absoluteOf(const QString& path)
{
    // Symbolic links are not resolved, so a file reached by two routes is two entries.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether folder is covered by a change reported for changed: the same folder
// or one below it, on whole path components.
bool covers(const QString& changed, const QString& folder)
{
    if (folder == changed)
        return true;
    // The root already ends in a slash; adding another would give "//", which no cleaned folder
    // path starts with.
    const QString prefix = changed.endsWith(QLatin1Char('/')) ? changed : changed + QLatin1Char('/');
    return folder.startsWith(prefix);
}

} // namespace

VFileWatcher::VFileWatcher(QObject* parent) : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &VFileWatcher::slotDirectoryChanged);
}

bool VFileWatcher::holdsEntries(const QString& folder)
{
    const QDir dir(folder);
    return dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

void VFileWatcher::watch(const QString& path)
{
    if (path.isEmpty() || m_watcher.directories().contains(path) || !QFileInfo(path).isDir())
        return;
    m_watcher.addPath(path);
}

void VFileWatcher::watchFolder(const QString& path)
{
    const QString folder = absoluteOf(path);
    if (!holdsEntries(folder))
        return;
    watch(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    // At the root the parent is the folder itself.
    if (parent != folder && holdsEntries(parent))
        watch(parent);
}

void VFileWatcher::addFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString file = absoluteOf(path);
    // A file already known keeps its old state, so a change not yet reported is still noticed on
    // the next walk.
    if (!m_files.contains(file))
        m_files.insert(file, QFileInfo::exists(file));
    const QString folder = QFileInfo(file).absolutePath();
    watch(folder);
    auto it = m_folders.find(folder);
    if (it != m_folders.end()) {
        // A file added again is listed twice but reported once, because the first hit in the walk
        // updates its state.
        it->append(file);
        return;
    }
    m_folders.insert(folder, QStringList{file});
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && holdsEntries(parent))
        watch(parent);
}

// Only the state is dropped; the path stays in the folder list, and the walk skips it for want of
// a state.
void VFileWatcher::forgetFile(const QString& path)
{
    if (!path.isEmpty())
        m_files.remove(absoluteOf(path));
}

void VFileWatcher::clear()
{
    const QStringList paths = m_watcher.directories() + m_watcher.files();
    // Qt prints a warning when given an empty list.
    if (!paths.isEmpty())
        m_watcher.removePaths(paths);
}

bool VFileWatcher::remembers(const QString& path) const
{
    return m_files.contains(absoluteOf(path));
}

QStringList VFileWatcher::watchedPaths() const
{
    return m_watcher.directories();
}

void VFileWatcher::slotDirectoryChanged(const QString& folder)
{
    const QString changed = QDir::cleanPath(folder);
    if (changed.isEmpty())
        return;
    // Receivers may add or forget files: report after the walk.
    QList<QPair<QString, bool>> changes;
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        if (!covers(changed, it.key()))
            continue;
        for (const QString& file : it.value()) {
            auto remembered = m_files.find(file);
            if (remembered == m_files.end())
                continue;
            const bool exists = QFileInfo::exists(file);
            if (exists == remembered.value())
                continue;
            // Stored before any signal goes out, so a repeated notice for the same change reports
            // nothing.
            remembered.value() = exists;
            changes.append({file, exists});
        }
    }
    for (const auto& change : changes)
        emit fileChanged(change.first, change.second);
}

void VFileWatcher::recheck(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return;
    // The file's own folder and those below it; never the whole volume.
    slotDirectoryChanged(file.isDir() ? absoluteOf(path) : file.absolutePath());
}
