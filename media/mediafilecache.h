#pragma once
// A keyed cache of files derived from media files (thumbnails, page-image
// folders, converted data) and of the local copies of a LAN master's media.
// Each cache is one folder under the application-data folder with its index
// "cache.dat", read when the cache is made and written whole (a new file
// renamed over the old one) whenever an entry is added, replaced or removed,
// so that a program that is killed finds its cache as it left it. A cache of
// derived files (Expiry::Delete) also removes, when it is made, the files and
// folders of its own naming that no entry names (left by a program that ended
// before it could write its index).
//
// Every file the cache names, creates or deletes lies inside its own folder
// (or, for probe, inside the received-media folder): an entry that names
// anything else is treated as missing and never deleted.

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

#include <functional>

class QIODevice;

class VMediaFileCache
{
public:
    // What expiry does to an entry unused for 30 days or more.
    enum class Expiry {
        Delete,  // drops the cached file or folder and the entry
        Keep,    // drops the cached file, keeps the entry
    };
    using Entry = QMap<QString, QVariant>;
    using Index = QMap<QString, Entry>;
    // Creates the file or folder at the full path handed in; true on success.
    using Producer = std::function<bool(const QString& fullPath)>;
    // Uses the cached file at the full path handed in.
    using Consumer = std::function<bool(const QString& fullPath)>;
    using Reader = std::function<void(QDataStream& stream)>;

    // Opens (or creates) the folder name under baseFolder (the application-data
    // folder when empty), reads its index and expires old entries.
    VMediaFileCache(const QString& name, Expiry expiry, const QString& baseFolder = QString());
    // Writes the index.
    ~VMediaFileCache();

    VMediaFileCache(const VMediaFileCache&) = delete;
    VMediaFileCache& operator=(const VMediaFileCache&) = delete;

    // Writes "cache.dat" whole; a file that cannot be written is skipped (and
    // the old index stays).
    void save() const;

    bool update(const QString& key, const Producer& producer, bool withDigest, const QString& suffix);
    bool lookup(const QString& key, const Consumer& consumer, bool withDigest);
    bool checkFile(const QString& key, bool withDigest);
    void remove(const QString& key);
    bool isUpToDate(const QString& key, QDir& folder, bool withDigest);
    bool readCached(const QString& key, const Reader& reader, bool withDigest);
    // Saves the image as the key's cached picture (a name made from a hash of
    // the key) and records the entry with that absolute path.
    void makePath(const QString& key, const QImage& image);
    QString thumbnailPath(const QString& key) const;
    // The path under which this machine keeps the media file at path.
    QString probe(const QString& path, qint64 expectedSize, const QString& digestText);

    QDir folder() const { return m_folder; }
    // The folder received media go to; empty follows the setting "OstrevaneRemotePath".
    void setRemoteFolder(const QString& folder);
    Index entries() const;

    // The index as stored in "cache.dat"; readIndex gives false (and an empty
    // index) for a truncated or malformed file.
    static bool readIndex(QIODevice& device, Index& index);
    static void writeIndex(QIODevice& device, const Index& index);
    // MD5 of a file's whole content; empty when it does not open.
    static QByteArray fileDigest(const QString& path);

private:
    QString remoteFolder() const;
    // The absolute, cleaned path an entry's "thumbnailPath" names; empty when it
    // lies outside the folders this cache may touch.
    QString resolve(const QString& stored) const;
    void deleteStored(const QString& stored) const;
    void expire();
    void removeUnnamed();
    // An entry was only touched (its last use): written with the next change,
    // or when the last write is a while ago.
    void saveTouched();

    QDir m_folder;
    Expiry m_expiry;
    QString m_remoteFolder;
    Index m_index;
    mutable QReadWriteLock m_lock;
    // One write of the index at a time, so an older picture of it never
    // replaces a newer one.
    mutable QMutex m_saveMutex;
    mutable QElapsedTimer m_lastSave;
};

// The two caches of the program, each created on first use.
VMediaFileCache* mediaFileCache();   // "FileCache_1": thumbnails, page folders, snapshots
VMediaFileCache* mediaInfoCache();   // "mediaCache": local copies of a LAN master's media

// Writes each byte of the zero-terminated source as two upper-case hex digits
// into out (which must hold twice the source length plus one) and sets count to the
// number of source bytes. Always true.
bool hexString(const char* source, char* out, int* count);
