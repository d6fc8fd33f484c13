/*
 * Keeps derived files, such as thumbnails and page folders, on disk and finds them again by key
 * through an index stored beside them. update, makePath and probe add entries; lookup has
 * checkFile compare an entry with its source, stamps the use and passes the stored path to a
 * callback. Stored paths are deleted through deleteStored, which refuses those that resolve places
 * outside the cache. m_lock guards the index and the remote folder, m_saveMutex the writing and
 * its timer. save takes the mutex first and then m_lock, so it must be called with m_lock
 * released.
 */
#include "media/mediafilecache.h"

#include "core/appfolders.h"
#include "core/commandmanager.h"
#include "core/configer.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <QWriteLocker>

#include <cstdio>

namespace {

const char* const kIndexFile = "cache.dat";
const char* const kLastModify = "lastModify";
const char* const kThumbnailPath = "thumbnailPath";
const char* const kFileSize = "fileSize";
const char* const kFileMd5 = "fileMd5";
constexpr int kExpiryDays = 30;
// A last use alone is written at most this often (it only matters for expiry).
constexpr qint64 kTouchSaveMs = 60000;
// The names this cache gives: "{uuid}" with a suffix (page folders end in a
// bare "."), or 32 hex digits of a key's hash with ".jpg".
const QRegularExpression kOwnName(QStringLiteral(
    "^(\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}\\.[A-Za-z0-9]*|[0-9a-f]{32}\\.jpg)$"));

// The variant kinds the index holds (toolkit type ids).
enum : quint32 { TypeLongLong = 4, TypeString = 10, TypeByteArray = 12, TypeDateTime = 16 };

// The file a key names. Thumbnail keys carry backslashes for separators; here a
// key that names no file as it stands is read with them turned back into "/".
QString sourceFileOf(const QString& key)
{
    if (!key.contains('\\') || QFileInfo::exists(key))
        return key;
    return QString(key).replace('\\', '/');
}

// A key that names no regular file counts as size 0 both when stored and when checked, so such an
// entry still matches until a file appears there.
qint64 sourceSize(const QString& key)
{
    const QFileInfo info(sourceFileOf(key));
    return info.isFile() ? info.size() : 0;
}

// Reads by hand the form in which QVariant streams itself: type id, null flag, value. The null
// flag is read just to move past it. An unknown type ends the reading, since its length is unknown
// and the stream could not be resumed after it.
bool readValue(QDataStream& in, QVariant& value)
{
    quint32 type = 0;
    quint8 isNull = 0;
    in >> type >> isNull;
    switch (type) {
    case TypeDateTime: {
        QDateTime v;
        in >> v;
        value = v;
        break;
    }
    case TypeString: {
        QString v;
        in >> v;
        value = v;
        break;
    }
    case TypeLongLong: {
        qint64 v = 0;
        in >> v;
        value = v;
        break;
    }
    case TypeByteArray: {
        QByteArray v;
        in >> v;
        value = v;
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

// The path must already be absolute and clean, as ".." is not resolved here. The added slash keeps
// "/data/cache2/x" out of the root "/data/cache", and it also means that the root is not inside
// itself, so the cache folder cannot be deleted as an entry.
bool isInside(const QString& path, const QString& root)
{
    if (root.isEmpty())
        return false;
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    return path.startsWith(cleanRoot + '/');
}

}  // namespace

VMediaFileCache::VMediaFileCache(const QString& name, Expiry expiry, const QString& baseFolder)
    : m_expiry(expiry)
{
    // Only a plain folder name is taken: the cache always lies directly under the base.
    const QString base = baseFolder.isEmpty() ? appDataPath() : baseFolder;
    const QString sub = QFileInfo(name).fileName();
    m_folder = QDir(base);
    // cd fails for a folder that does not exist yet, so it is created and entered on the second
    // try.
    if (!m_folder.cd(sub)) {
        m_folder.mkpath(sub);
        m_folder.cd(sub);
    }
    QFile file(m_folder.filePath(kIndexFile));
    if (file.open(QIODevice::ReadOnly) && !readIndex(file, m_index))
        qWarning() << "VMediaFileCache: index" << file.fileName() << "is damaged; the cache starts empty";
    file.close();
    // The index must be loaded before both clean-ups. The sweep treats it as the list of files to
    // keep, so after a damaged index, which loads as empty, it removes whatever carries one of the
    // cache's own names.
    expire();
    if (m_expiry == Expiry::Delete)
        removeUnnamed();
}

VMediaFileCache::~VMediaFileCache()
{
    save();
}

void VMediaFileCache::save() const
{
    QMutexLocker saving(&m_saveMutex);
    // The timer restarts even if the write then fails, so mere uses do not retry it for the next
    // minute.
    m_lastSave.start();
    // QSaveFile writes to a temporary file and replaces the index at commit, so a failed write
    // leaves the previous index intact.
    QSaveFile file(m_folder.filePath(kIndexFile));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "VMediaFileCache: could not write" << file.fileName() << file.errorString();
        return;
    }
    {
        QReadLocker lock(&m_lock);
        writeIndex(file, m_index);
    }
    if (!file.commit())
        qWarning() << "VMediaFileCache: could not write" << file.fileName() << file.errorString();
}

void VMediaFileCache::saveTouched()
{
    bool due = false;
    {
        // The mutex is given up before save(), which takes it itself. With the last save at 0 s, a
        // use at 20 s stays in memory and one at 65 s writes both stamps; the destructor writes
        // whatever is left.
        QMutexLocker saving(&m_saveMutex);
        due = !m_lastSave.isValid() || m_lastSave.elapsed() >= kTouchSaveMs;
    }
    if (due)
        save();
}

void VMediaFileCache::removeUnnamed()
{
    QSet<QString> named;
    {
        QReadLocker lock(&m_lock);
        for (const Entry& entry : std::as_const(m_index)) {
            // resolve runs under the read lock here. The constructor calls this for Delete caches,
            // where resolve does not go on to remoteFolder(), which would take the same lock
            // again.
            const QString path = resolve(entry.value(kThumbnailPath).toString());
            if (!path.isEmpty())
                named.insert(path);
        }
    }
    const QFileInfoList children =
        m_folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& child : children) {
        // Only what this cache names itself: "{uuid}" with its suffix, or a
        // picture named by the hash of its key. Anything else is left alone.
        if (!kOwnName.match(child.fileName()).hasMatch())
            continue;
        const QString path = QDir::cleanPath(child.absoluteFilePath());
        if (named.contains(path))
            continue;
        // A link to a folder is removed as a link; descending into it would delete the contents of
        // its target.
        if (child.isDir() && !child.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

bool VMediaFileCache::readIndex(QIODevice& device, Index& index)
{
    index.clear();
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_5_12);
    quint32 count = 0;
    in >> count;
    // Entries collect in a local index and are handed over after the last one has been read, so a
    // damaged file yields an empty index and not half of one. Nothing is allocated from the
    // counts: a count that is too large just runs into the end of the stream.
    Index read;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        quint32 fields = 0;
        in >> key >> fields;
        Entry entry;
        for (quint32 f = 0; f < fields && in.status() == QDataStream::Ok; ++f) {
            QString name;
            in >> name;
            QVariant value;
            if (!readValue(in, value))
                return false;
            entry.insert(name, value);
        }
        if (in.status() != QDataStream::Ok)
            return false;
        read.insert(key, entry);
    }
    if (in.status() != QDataStream::Ok)
        return false;
    index = read;
    return true;
}

void VMediaFileCache::writeIndex(QIODevice& device, const Index& index)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_5_12);
    out << quint32(index.size());
    // Entries and fields go out from last to first, the way Qt 5 streams a QMap. readIndex inserts
    // by key and does not depend on the order, but both must keep the same stream version.
    for (auto it = index.constEnd(); it != index.constBegin();) {
        --it;
        out << it.key() << quint32(it.value().size());
        for (auto f = it.value().constEnd(); f != it.value().constBegin();) {
            --f;
            out << f.key() << f.value();
        }
    }
}

// Gives the 16 raw bytes of the MD5, or an empty array when the file cannot be opened. The file is
// hashed through the device, so it is not loaded whole.
QByteArray VMediaFileCache::fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result();
}

void VMediaFileCache::expire()
{
    const QDate today = QDateTime::currentDateTime().date();
    QStringList old;
    {
        QReadLocker lock(&m_lock);
        for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) {
            const auto stamp = it.value().constFind(kLastModify);
            // Counts calendar days without the time of day: a last use on 1 March expires on 31
            // March. An entry without a stamp does not expire.
            if (stamp != it.value().cend() && stamp->toDateTime().date().daysTo(today) >= kExpiryDays)
                old << it.key();
        }
    }
    // The keys were gathered first because remove() needs the write lock and changes the index. A
    // Keep cache loses just the stored file; its entry stays, and checkFile then reports it as not
    // usable because the file is gone.
    for (const QString& key : old) {
        if (m_expiry == Expiry::Delete)
            remove(key);
        else
            deleteStored(thumbnailPath(key));
    }
}

void VMediaFileCache::setRemoteFolder(const QString& folder)
{
    QWriteLocker lock(&m_lock);
    m_remoteFolder = folder;
}

QString VMediaFileCache::remoteFolder() const
{
    QString folder;
    {
        QReadLocker lock(&m_lock);
        folder = m_remoteFolder;
    }
    // The order is the folder set by setRemoteFolder, then the configured one, then the media
    // cache folder. The lock is already released when the configuration is asked.
    if (folder.isEmpty())
        folder = VConfiger::instance()->getString("OstrevaneRemotePath");
    return folder.isEmpty() ? mediaCacheDir() : folder;
}

QString VMediaFileCache::resolve(const QString& stored) const
{
    if (stored.isEmpty())
        return QString();
    // Relative names are taken from the cache folder, and cleaning comes before the inside test so
    // that "../x" is seen as lying outside. An empty result means the path does not belong to this
    // cache.
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(stored) ? stored : m_folder.filePath(stored));
    if (isInside(path, m_folder.absolutePath()))
        return path;
    // A Keep cache also owns the files in the remote folder, which is where probe() places its
    // local names.
    if (m_expiry == Expiry::Keep && isInside(path, remoteFolder()))
        return path;
    return QString();
}

void VMediaFileCache::deleteStored(const QString& stored) const
{
    if (stored.isEmpty())
        return;
    const QString path = resolve(stored);
    if (path.isEmpty()) {
        qWarning() << "VMediaFileCache: keeps" << stored << "which lies outside the cache";
        return;
    }
    const QFileInfo info(path);
    // isSymLink is asked as well because exists() is false for a link whose target is gone.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

bool VMediaFileCache::update(const QString& key, const Producer& producer, bool withDigest, const QString& suffix)
{
    Entry entry;
    entry.insert(kLastModify, QDateTime::currentDateTime());
    // With an empty suffix the name ends in a bare ".", which kOwnName accepts for page folders.
    const QString name = QUuid::createUuid().toString() + '.' + suffix;
    entry.insert(kThumbnailPath, name);
    // Size and digest are taken before the producer runs, so a source that changes size meanwhile
    // no longer matches at the next check.
    entry.insert(kFileSize, sourceSize(key));
    if (withDigest)
        entry.insert(kFileMd5, fileDigest(sourceFileOf(key)));
    // The producer runs without a lock, as it may take long. If it fails, the index has not been
    // touched and the earlier entry remains in use.
    if (!producer || !producer(m_folder.filePath(name)))
        return false;
    QString replaced;
    {
        // The old path is fetched under the same lock that publishes the new entry, and its file
        // is deleted afterwards, so the index no longer names it by then.
        QWriteLocker lock(&m_lock);
        replaced = m_index.value(key).value(kThumbnailPath).toString();
        m_index.insert(key, entry);
    }
    // The file or folder of the entry it replaces is not named any more.
    if (!replaced.isEmpty() && replaced != name)
        deleteStored(replaced);
    save();
    return true;
}

bool VMediaFileCache::checkFile(const QString& key, bool withDigest)
{
    Entry entry;
    {
        QReadLocker lock(&m_lock);
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return false;
        entry = it.value();
    }
    // The cheap size test comes first and the digest, which reads the whole source, last. A
    // changed source drops the entry, while a missing stored file leaves it for update() to
    // replace.
    if (sourceSize(key) != entry.value(kFileSize).toLongLong()) {
        remove(key);
        return false;
    }
    const QString path = resolve(entry.value(kThumbnailPath).toString());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (!withDigest)
        return true;
    // An entry stored without a digest does not match a readable source here, so asking for the
    // digest discards it.
    if (fileDigest(sourceFileOf(key)) == entry.value(kFileMd5).toByteArray())
        return true;
    remove(key);
    return false;
}

bool VMediaFileCache::lookup(const QString& key, const Consumer& consumer, bool withDigest)
{
    if (!checkFile(key, withDigest))
        return false;
    QString stored;
    {
        QWriteLocker lock(&m_lock);
        // The entry is looked up again because another thread may have removed it since checkFile
        // released the lock.
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        it->insert(kLastModify, QDateTime::currentDateTime());
        stored = it->value(kThumbnailPath).toString();
    }
    saveTouched();
    const QString path = resolve(stored);
    // The result is the consumer's own answer, so a valid entry still counts as not found when the
    // consumer fails or is missing.
    return consumer && !path.isEmpty() && consumer(path);
}

void VMediaFileCache::remove(const QString& key)
{
    // The file goes first because its path is known only through the entry that is erased next.
    deleteStored(thumbnailPath(key));
    bool removed = false;
    {
        QWriteLocker lock(&m_lock);
        removed = m_index.remove(key) > 0;
    }
    if (removed)
        save();
}

bool VMediaFileCache::isUpToDate(const QString& key, QDir& folder, bool withDigest)
{
    // One function serves as consumer and as producer, so folder is set whether the entry was
    // found or has just been made. On false the caller holds a new, empty folder to fill. The
    // digest is stored in any case, so a later call may ask for it.
    const Consumer makeFolder = [&folder](const QString& path) {
        QDir().mkpath(path);
        folder = QDir(path);
        return true;
    };
    const bool found = lookup(key, makeFolder, withDigest);
    if (!found)
        update(key, makeFolder, true, QString());
    return found;
}

bool VMediaFileCache::readCached(const QString& key, const Reader& reader, bool withDigest)
{
    return lookup(
        key,
        [&reader](const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // The stream has Qt's default version unless the reader sets another. True means that
            // the file could be opened; what the reader made of the data is not reported.
            QDataStream in(&file);
            if (reader)
                reader(in);
            return true;
        },
        withDigest);
}

void VMediaFileCache::makePath(const QString& key, const QImage& image)
{
    // The file name comes from a hash of the key, so no key can reach outside the folder.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    // The same key gives the same name, so a new picture overwrites the earlier one and no old
    // file has to be deleted.
    const QString path = m_folder.absoluteFilePath(QString::fromLatin1(hash) + ".jpg");
    if (!image.save(path))
        qWarning() << "VMediaFileCache: could not save picture" << path;
    Entry entry;
    entry.insert(kThumbnailPath, path);
    entry.insert(kLastModify, QDateTime::currentDateTime());
    {
        QWriteLocker lock(&m_lock);
        m_index.insert(key, entry);
    }
    save();
}

QString VMediaFileCache::thumbnailPath(const QString& key) const
{
    QReadLocker lock(&m_lock);
    return m_index.value(key).value(kThumbnailPath).toString();
}

VMediaFileCache::Index VMediaFileCache::entries() const
{
    QReadLocker lock(&m_lock);
    return m_index;
}

QString VMediaFileCache::probe(const QString& path, qint64 expectedSize, const QString& digestText)
{
    const QFileInfo info(path);
    // A source that can be reached and matches is used directly, without an index entry. An empty
    // digest text means that the size alone decides.
    if (info.isFile() && info.size() == expectedSize) {
        if (digestText.isEmpty() || QString::fromLatin1(fileDigest(path).toHex()) == digestText.toLower())
            return path;
    }
    Entry entry;
    {
        QWriteLocker lock(&m_lock);
        const auto it = m_index.find(path);
        if (it != m_index.end()) {
            // Entries made here hold the digest as the caller's text, not as the raw bytes that
            // update() stores, so the two texts are compared as they are.
            if (it->value(kFileSize).toLongLong() == expectedSize && it->value(kFileMd5).toString() == digestText) {
                it->insert(kLastModify, QDateTime::currentDateTime());
                const QString local = it->value(kThumbnailPath).toString();
                // saveTouched() may call save(), which locks m_lock for reading, so the write lock
                // has to be released first.
                lock.unlock();
                saveTouched();
                return local;
            }
            entry = it.value();
        }
    }
    if (entry.contains(kThumbnailPath))
        deleteStored(entry.value(kThumbnailPath).toString());
    if (VCMD::VCommandManager::instance()->isLocal()) {
        qDebug() << "[VTransferFile] isLocal" << path;
        return path;
    }
    // Both separators are accepted: "D:\media\clip.mp4" gives "clip.mp4", and the local name
    // becomes "{uuid}.clip.mp4" in the remote folder. Nothing is copied here; the returned path is
    // where the caller is to put the file.
    const QString lastPart = QString(path).replace('\\', '/').split('/').last();
    const QString local = remoteFolder() + '/' + QUuid::createUuid().toString() + '.' + lastPart;
    entry.insert(kLastModify, QDateTime::currentDateTime());
    entry.insert(kFileSize, expectedSize);
    entry.insert(kFileMd5, digestText);
    entry.insert(kThumbnailPath, local);
    {
        QWriteLocker lock(&m_lock);
        m_index.insert(path, entry);
    }
    save();
    return local;
}

VMediaFileCache* mediaFileCache()
{
    // Built on the first call, which loads the index, expires old entries and sweeps the folder;
    // its destructor saves at program exit.
    static VMediaFileCache cache("FileCache_1", VMediaFileCache::Expiry::Delete);
    return &cache;
}

VMediaFileCache* mediaInfoCache()
{
    static VMediaFileCache cache("mediaCache", VMediaFileCache::Expiry::Keep);
    return &cache;
}

// Writes two upper-case digits per byte, "Az" becoming "417A" with a count of 2. The buffer needs
// 2 * n + 1 bytes for the terminator. A null or empty source leaves the buffer untouched and gives
// a count of 0.
bool hexString(const char* source, char* out, int* count)
{
    int n = 0;
    for (; source && source[n]; ++n)
        std::snprintf(out + 2 * n, 3, "%02X", static_cast<unsigned char>(source[n]));
    if (count)
        *count = n;
    return true;
}
