#pragma once
// Watches the folders of the library's files and reports each remembered file
// that disappears or comes back. A change reported for a folder re-tests the
// files of that folder and of the folders below it (matched on whole path
// components, so "/media/a" does not cover "/media/ab").

#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QStringList>

class VFileWatcher : public QObject
{
    Q_OBJECT
public:
    explicit VFileWatcher(QObject* parent = nullptr);

    // Watches the folder, and its parent, when they hold anything.
    void watchFolder(const QString& path);
    // Remembers the file with whether it exists now and watches its folder.
    void addFile(const QString& path);
    void forgetFile(const QString& path);
    // Stops watching every path; what is remembered stays.
    void clear();
    // Re-tests the remembered files in the folder of an existing file and
    // below it.
    void recheck(const QString& path);

    bool remembers(const QString& path) const;
    QStringList watchedPaths() const;

public slots:
    void slotDirectoryChanged(const QString& folder);

signals:
    void fileChanged(const QString& path, bool exists);

private:
    static bool holdsEntries(const QString& folder);
    void watch(const QString& path);

    QMap<QString, bool> m_files;
    QMap<QString, QStringList> m_folders;
    QFileSystemWatcher m_watcher;
};
