/*
 * Exercises the media file cache through its public calls, with real files in a temporary folder.
 * Most tests follow one path: a producer writes a file at a path the cache picks, the index
 * records it under a key, and a later lookup passes it to a consumer if the source still matches.
 * Opening a second instance on the same folder stands for a restart, so what is tested there must
 * have reached the index file. Other tests put a handmade index on disk before opening, to check
 * damage, expiry and paths that lead out of the cache. The last test covers the hex conversion.
 */
#include "core/commandmanager.h"
#include "media/mediafilecache.h"
#include "tests/recordinglink.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Index = VMediaFileCache::Index;
using Entry = VMediaFileCache::Entry;

// A failed assertion here leaves just this helper, not the calling test, so the caller runs on
// with the failure recorded. Opening for writing truncates, so a shorter text leaves no tail of
// the old one. The file is closed on return, so the cache then sees the full size.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that can't be opened reads as empty, so comparing the result with a non-empty text also
// proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the toolkit's own serialisation of the index gives at the stored version.
QByteArray toolkitBytes(const Index& index)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version selects the byte layout and so must be set before the index is streamed.
    // Otherwise the bytes would follow the default of whatever toolkit version the test is built
    // with.
    out.setVersion(QDataStream::Qt_5_12);
    out << index;
    return bytes;
}

// Succeeds if all six bytes of "cached" were taken. The file object goes out of scope on return,
// so the content is on disk before the cache looks at it.
const VMediaFileCache::Producer writeText = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("cached") == 6;
};

// Gives each test its own folder and a source of ten bytes, hence the size 10 expected in many
// entries. The folder is a member and so outlives the caches, which are locals of the test bodies.
// Calling open() again builds a new instance on the same folder and index.
class MediaFileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath("source.bin");
        writeFile(source, "0123456789");
    }
    std::unique_ptr<VMediaFileCache> open(VMediaFileCache::Expiry expiry = VMediaFileCache::Expiry::Delete)
    {
        return std::make_unique<VMediaFileCache>("FileCache_1", expiry, dir.path());
    }
    QString cacheFolder() const { return dir.filePath("FileCache_1"); }
    QString indexPath() const { return dir.filePath("FileCache_1/cache.dat"); }
    // The folder is made first because opening a file for writing doesn't create missing parents.
    // Call this before open(), so that the new instance finds the index.
    void writeIndex(const Index& index)
    {
        QDir().mkpath(cacheFolder());
        writeFile(indexPath(), toolkitBytes(index));
    }

    QTemporaryDir dir;
    QString source;
};

TEST_F(MediaFileCacheTest, UpdateThenLookupHandsTheCachedFileToTheConsumer)
{
    // Nothing is recorded yet, so the check fails and the stored name is empty, although the
    // source file itself exists.
    auto cache = open();
    EXPECT_FALSE(cache->checkFile(source, false));
    EXPECT_TRUE(cache->thumbnailPath(source).isEmpty());
    ASSERT_TRUE(cache->update(source, writeText, true, "jpg"));
    const QString stored = cache->thumbnailPath(source);
    EXPECT_TRUE(stored.endsWith(".jpg")) << stored.toStdString();
    EXPECT_TRUE(stored.startsWith('{')) << "a relative name made of a fresh identifier";
    const Entry entry = cache->entries().value(source);
    EXPECT_EQ(entry.value("fileSize").toLongLong(), 10);
    EXPECT_EQ(entry.value("fileMd5").toByteArray(), VMediaFileCache::fileDigest(source));
    // Sixteen bytes is the raw MD5 digest; as hex text it would be 32.
    EXPECT_EQ(entry.value("fileMd5").toByteArray().size(), 16);

    QString seen;
    // The entry holds a relative name, but the consumer receives a path it can open directly: its
    // parent is the absolute cache folder.
    EXPECT_TRUE(cache->lookup(source, [&](const QString& path) { seen = path; return true; }, true));
    EXPECT_EQ(readAll(seen), "cached");
    EXPECT_EQ(QFileInfo(seen).absolutePath(), QFileInfo(cacheFolder()).absoluteFilePath());
}

// The producer is given a path before it is known whether it will succeed. When it returns false
// the update fails too, and no entry is left that would name a file nobody wrote.
TEST_F(MediaFileCacheTest, FailingProducerRecordsNothing)
{
    auto cache = open();
    QString given;
    EXPECT_FALSE(cache->update(source, [&](const QString& path) { given = path; return false; }, false, "jpg"));
    EXPECT_FALSE(given.isEmpty());
    EXPECT_TRUE(cache->entries().isEmpty());
}

TEST_F(MediaFileCacheTest, ChangedSourcesAndMissingFilesInvalidateEntries)
{
    // Each case changes the source or the cached file after a successful update, then states
    // whether the entry and the cached file survive the next lookup.
    struct Case {
        const char* name;
        std::function<void(const QString& source, const QString& cached)> change;
        bool withDigest;
        bool entryKept;
        bool cachedFileKept;
        bool backslashKey = false;
    };
    // The same-size case replaces ten digits by ten letters, so the size still agrees and the
    // digest has to reveal the change. In the last case the source is untouched: the entry stays,
    // though its file is gone.
    const Case cases[] = {
        {"source grew, key with backslashes", [](const QString& s, const QString&) { writeFile(s, "0123456789AB"); },
         false, false, false, true},
        {"source grew", [](const QString& s, const QString&) { writeFile(s, "0123456789AB"); }, false, false, false},
        {"source removed", [](const QString& s, const QString&) { QFile::remove(s); }, false, false, false},
        {"same size, new content, digest", [](const QString& s, const QString&) { writeFile(s, "abcdefghij"); }, true,
         false, false},
        {"cached file deleted by hand", [](const QString&, const QString& c) { QFile::remove(c); }, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have altered or removed the source, so it is put back to ten bytes.
        writeFile(source, "0123456789");
        // The entry is filed under the key exactly as spelt, while the change is made to the file
        // under its ordinary path. The cache must therefore find the same file through the
        // backslash spelling.
        const QString key = c.backslashKey ? QString(source).replace('/', '\\') : source;
        auto cache = open();
        ASSERT_TRUE(cache->update(key, writeText, c.withDigest, "jpg"));
        EXPECT_EQ(cache->entries().value(key).value("fileSize").toLongLong(), 10);
        EXPECT_TRUE(cache->checkFile(key, c.withDigest));
        // Taken before the change, because the lookup may drop the entry and the name with it.
        const QString cached = QDir(cacheFolder()).filePath(cache->thumbnailPath(key));
        c.change(source, cached);
        bool called = false;
        // The consumer would return true, so a false result comes from the cache's own check and
        // not from a refusing consumer. The flag confirms that it wasn't called.
        EXPECT_FALSE(cache->lookup(key, [&](const QString&) { return called = true; }, c.withDigest));
        EXPECT_FALSE(called);
        EXPECT_EQ(cache->entries().contains(key), c.entryKept);
        EXPECT_EQ(QFileInfo::exists(cached), c.cachedFileKept);
        // Just the case with the hand-deleted file gets here. A new update must work over the
        // leftover entry, and it picks a fresh name instead of using the old one again.
        if (c.entryKept) {
            ASSERT_TRUE(cache->update(key, writeText, c.withDigest, "jpg"));
            EXPECT_NE(QDir(cacheFolder()).filePath(cache->thumbnailPath(key)), cached);
            EXPECT_TRUE(cache->checkFile(key, c.withDigest));
        }
    }
    // Without digest a same-size change is not seen: only the size is compared.
    writeFile(source, "0123456789");
    auto cache = open();
    ASSERT_TRUE(cache->update(source, writeText, false, "jpg"));
    writeFile(source, "abcdefghij");
    EXPECT_TRUE(cache->checkFile(source, false));
}

TEST_F(MediaFileCacheTest, IndexPersistsAcrossInstancesInTheStoredLayout)
{
    QString stored;
    {
        // The inner scope destroys this instance before the next one opens, as at the end of a
        // program run.
        auto cache = open();
        ASSERT_TRUE(cache->update(source, writeText, true, "jpg"));
        // This key names no file, yet the update succeeds: a key can be a plain identifier.
        ASSERT_TRUE(cache->update("guid-key", writeText, false, "jpg"));
        stored = cache->thumbnailPath(source);
    }
    auto again = open();
    EXPECT_EQ(again->thumbnailPath(source), stored);
    EXPECT_TRUE(again->checkFile(source, true));
    // Both entries survive the reopening, including the one whose key is not a file.
    EXPECT_EQ(again->entries().size(), 2);
    // The file is exactly the toolkit's serialisation of the index (descending keys).
    EXPECT_EQ(readAll(indexPath()), toolkitBytes(again->entries()));
}

// Each damaged index must open as an empty cache and leave a valid empty index behind. The damage
// is done to a well-formed index of two entries, so each variant goes wrong at a chosen place.
TEST_F(MediaFileCacheTest, DamagedIndexFilesGiveAnEmptyCacheAndAreRewrittenWhole)
{
    Entry entry{{"lastModify", QDateTime::currentDateTime()}, {"thumbnailPath", QString("{x}.jpg")},
                {"fileSize", qint64(10)}, {"fileMd5", QByteArray(16, 'a')}};
    const QByteArray good = toolkitBytes(Index{{source, entry}, {"other", entry}});
    QByteArray unknownType = good;
    const QString field("thumbnailPath");
    // A string in memory has the low byte of each character first on a little-endian machine,
    // while the data stream writes the high byte first. The loop below swaps each pair, so 't'
    // goes from 74 00 to 00 74 and the name can be found in the stream.
    const QByteArray fieldBytes(reinterpret_cast<const char*>(field.utf16()), 2 * field.size());
    QByteArray bigEndianField;
    for (int i = 0; i < fieldBytes.size(); i += 2)
        bigEndianField.append(fieldBytes[i + 1]).append(fieldBytes[i]);
    const int at = good.indexOf(bigEndianField);
    // Without a match the position would be -1 and the patch below would hit an unrelated byte, so
    // the test stops here.
    ASSERT_GT(at, 0);
    // The value after the field name begins with a four-byte type id, high byte first, which puts
    // its low byte at offset 3.
    unknownType[at + bigEndianField.size() + 3] = 99;  // the low byte of the field's type id
    QByteArray hugeCount = good;
    // The stream begins with a 32-bit entry count. Changing its top byte turns 2 into 0x7f000002,
    // over two billion entries, which the file can't hold.
    hugeCount[0] = char(0x7f);
    QByteArray hugeString = good;
    // The length of the first key follows the four count bytes, so offset 4 is its top byte. The
    // claimed length then runs far past the end of the data.
    hugeString[4] = char(0x7f);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    QList<Case> cases{{"unknown value type", unknownType}, {"huge entry count", hugeCount},
                      {"huge key length", hugeString}, {"garbage", QByteArray(37, char(0xff))}};
    // Cuts at 1, 8, 15 and so on, always short of the full size. The odd step makes the ends fall
    // at varying places inside counts, names and values.
    for (int cut = 1; cut < good.size(); cut += 7)
        cases.append({QString("cut at %1").arg(cut), good.left(cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Serves to create the cache folder; the damaged bytes then replace this empty index.
        writeIndex({});
        writeFile(indexPath(), c.bytes);
        {
            // The cache is closed again before the file is read below, so the check sees what this
            // instance leaves on disk.
            auto cache = open();
            EXPECT_TRUE(cache->entries().isEmpty());
        }
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Index index;
        EXPECT_TRUE(VMediaFileCache::readIndex(file, index));
        EXPECT_TRUE(index.isEmpty());
    }
    // The undamaged bytes load both entries, which shows that the empty results above come from
    // the damage and not from the sample itself.
    writeFile(indexPath(), good);
    EXPECT_EQ(open()->entries().size(), 2);
}

TEST_F(MediaFileCacheTest, EntriesUnusedForThirtyDaysExpire)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The entry and its file are judged apart, because keep mode drops the expired files but
    // leaves the entries in the index.
    struct Case {
        const char* name;
        VMediaFileCache::Expiry expiry;
        int daysAgo;
        bool entryKept;
        bool fileKept;
    };
    const Case cases[] = {
        {"delete mode, 30 days", VMediaFileCache::Expiry::Delete, 30, false, false},
        {"delete mode, 29 days", VMediaFileCache::Expiry::Delete, 29, true, true},
        {"keep mode, 30 days", VMediaFileCache::Expiry::Keep, 30, true, false},
        {"keep mode, 29 days", VMediaFileCache::Expiry::Keep, 29, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files and folders are made anew for each case, since an expiring case deletes them. One
        // entry names a folder with a page in it and another a single file, so both kinds of
        // removal are covered.
        QDir().mkpath(cacheFolder() + "/{folder}.");
        writeFile(cacheFolder() + "/{folder}./page.png", "x");
        writeFile(cacheFolder() + "/{file}.jpg", "x");
        // One second after midnight makes the hour of the run irrelevant to the limit. A stamp 29
        // days back is at most two seconds short of 30 full days, even late in the evening.
        const QDateTime stamp(now.date().addDays(-c.daysAgo), QTime(0, 0, 1));
        writeIndex({{"a", {{"lastModify", stamp}, {"thumbnailPath", QString("{folder}.")}}},
                    {"b", {{"lastModify", stamp}, {"thumbnailPath", QString("{file}.jpg")}}},
                    {"c", {{"thumbnailPath", QString("{file}.jpg")}}}});
        auto cache = open(c.expiry);
        EXPECT_EQ(cache->entries().contains("a"), c.entryKept);
        EXPECT_EQ(cache->entries().contains("b"), c.entryKept);
        // This entry names the same file as "b". It stays even in the case where the expiry of "b"
        // has removed that file.
        EXPECT_TRUE(cache->entries().contains("c")) << "no stamp, never expires";
        EXPECT_EQ(QFileInfo::exists(cacheFolder() + "/{folder}."), c.fileKept);
        EXPECT_EQ(QFileInfo::exists(cacheFolder() + "/{file}.jpg"), c.fileKept);
    }
}

// The index is plain data on disk and may name any path. Such entries may be dropped, but the
// files they point to must come through opening, lookup and removal untouched.
TEST_F(MediaFileCacheTest, EntriesNamingFilesOutsideTheCacheAreNeverUsedOrDeleted)
{
    const QString outside = dir.filePath("precious.txt");
    writeFile(outside, "keep me");
    QDir().mkpath(dir.filePath("precious"));
    writeFile(dir.filePath("precious/a.txt"), "keep me");
    // Forty days is past the limit of thirty, so opening in delete mode has a reason to remove
    // what these entries name.
    const QDateTime old = QDateTime::currentDateTime().addDays(-40);
    writeIndex({{"relative", {{"lastModify", old}, {"thumbnailPath", QString("../precious.txt")}}},
                {"absolute", {{"lastModify", old}, {"thumbnailPath", outside}}},
                {"folder", {{"thumbnailPath", QString("../precious")}, {"fileSize", qint64(0)}}}});
    // The two stamped entries expire here. "folder" has no stamp, so it is still there for the
    // calls that follow.
    auto cache = open();
    EXPECT_FALSE(cache->checkFile("folder", false));
    bool called = false;
    EXPECT_FALSE(cache->lookup("folder", [&](const QString&) { return called = true; }, false));
    EXPECT_FALSE(called);
    // Removing an entry normally takes its file along; here the entry must go and the folder it
    // names must stay.
    cache->remove("folder");
    EXPECT_TRUE(cache->entries().isEmpty());
    EXPECT_EQ(readAll(outside), "keep me");
    EXPECT_EQ(readAll(dir.filePath("precious/a.txt")), "keep me");
}

TEST_F(MediaFileCacheTest, FoldersAndPicturesOfKeys)
{
    auto cache = open();
    QDir first;
    // A false result means the caller has to fill the folder, which already exists by then. The
    // entry is written at the same time, with a digest although the last argument is false, so the
    // next call can compare by digest.
    EXPECT_FALSE(cache->isUpToDate(source, first, false));
    EXPECT_TRUE(first.exists());
    EXPECT_EQ(cache->entries().value(source).value("fileMd5").toByteArray(), VMediaFileCache::fileDigest(source));
    QDir second;
    EXPECT_TRUE(cache->isUpToDate(source, second, true));
    EXPECT_EQ(second.absolutePath(), first.absolutePath());
    // A folder is named like a stored file but with an empty extension, which leaves the dot at
    // the end.
    EXPECT_TRUE(cache->thumbnailPath(source).endsWith('.'));

    // Stored records read back through a data stream.
    ASSERT_TRUE(cache->update("record", [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QDataStream out(&file);
        out << QString("hello") << qint32(7);
        return true;
    }, false, "dat"));
    QString text;
    qint32 number = 0;
    // The reader must take the values in the order and with the types the producer wrote them,
    // here a string and then a 32-bit number.
    EXPECT_TRUE(cache->readCached("record", [&](QDataStream& in) { in >> text >> number; }, false));
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(cache->readCached("unknown", [](QDataStream&) {}, false));

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The keys hold parent steps, a drive, both kinds of slash and braces. None of this may steer
    // the picture's location: its parent must be the cache folder itself.
    for (const QString key : {QString("../../escape"), QString("C:\\shows\\a/b.vsp"), QString("{guid}")}) {
        SCOPED_TRACE(key.toStdString());
        cache->makePath(key, image);
        const QString path = cache->thumbnailPath(key);
        cache->makePath(key, image);
        EXPECT_EQ(cache->thumbnailPath(key), path) << "the same picture file is overwritten";
        // Entries made for pictures give an absolute path, unlike the relative names that update()
        // stores.
        EXPECT_TRUE(QFileInfo(path).isAbsolute());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(cacheFolder()).absoluteFilePath());
        EXPECT_FALSE(QImage(path).isNull());
        // There is no size or digest in a picture's entry. An exact comparison of the field names
        // would also catch an extra one.
        EXPECT_EQ(cache->entries().value(key).keys(), (QStringList{"lastModify", "thumbnailPath"}));
    }
}

TEST_F(MediaFileCacheTest, ProbeFindsOrAssignsTheLocalCopyOfAMediaFile)
{
    // Copies from another machine go to this folder, which lies beside the cache folder and not
    // inside it.
    const QString received = dir.filePath("received");
    QDir().mkpath(received);
    auto cache = std::make_unique<VMediaFileCache>("mediaCache", VMediaFileCache::Expiry::Keep, dir.path());
    cache->setRemoteFolder(received);

    // A file present with its size is its own copy.
    EXPECT_EQ(cache->probe(source, 10, QString()), source);
    const QString digest = QString::fromLatin1(VMediaFileCache::fileDigest(source).toHex());
    EXPECT_EQ(cache->probe(source, 10, digest), source);

    const QString masterPath = "D:\\show\\media\\clip.mp4";
    // Acting locally: the path itself and no entry.
    EXPECT_EQ(cache->probe(masterPath, 100, QString()), masterPath);
    EXPECT_TRUE(cache->entries().isEmpty());

    RecordingLink link{true};
    // The command manager is shared by the whole process and is handed a pointer to a local
    // object. It must be reset before the test ends; the checks in between are of the kind that
    // doesn't leave the test on failure.
    VCMD::VCommandManager::instance()->setLanLink(&link);
    const QString local = cache->probe(masterPath, 100, QString());
    EXPECT_EQ(QFileInfo(local).absolutePath(), QFileInfo(received).absoluteFilePath());
    EXPECT_TRUE(local.endsWith(".clip.mp4")) << local.toStdString();
    // The path is assigned before any file exists there, so the entry alone has to give the same
    // answer the second time.
    EXPECT_EQ(cache->probe(masterPath, 100, QString()), local) << "the same size finds the entry";
    // Puts a real file at the assigned path, so that its deletion can be seen. The next probe asks
    // for 200 bytes where the entry says 100, which makes the copy stale and yields a new path.
    writeFile(local, "old copy");
    const QString renewed = cache->probe(masterPath, 200, QString());
    EXPECT_NE(renewed, local);
    EXPECT_FALSE(QFileInfo::exists(local)) << "the stale copy is deleted";
    EXPECT_EQ(cache->entries().value(masterPath).value("fileSize").toLongLong(), 200);
    VCMD::VCommandManager::instance()->setLanLink(nullptr);
}

TEST_F(MediaFileCacheTest, ReceivedCopiesAreUsableThroughLookup)
{
    const QString received = dir.filePath("received");
    QDir().mkpath(received);
    const QString copy = received + "/{id}.source.bin";
    writeFile(copy, "copy");
    // Written by hand because writeIndex() puts its file in the folder of the other cache name.
    QDir().mkpath(dir.filePath("mediaCache"));
    QFile index(dir.filePath("mediaCache/cache.dat"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The recorded size is that of the source, ten bytes, and not that of the copy, which has
    // four. The lookup below succeeds, so the size is held against the source.
    index.write(toolkitBytes({{source, {{"thumbnailPath", copy}, {"fileSize", qint64(10)}}}}));
    // Closing writes out buffered bytes; a cache opened earlier could read an incomplete index.
    index.close();
    VMediaFileCache cache("mediaCache", VMediaFileCache::Expiry::Keep, dir.path());
    cache.setRemoteFolder(received);
    QString seen;
    EXPECT_TRUE(cache.lookup(source, [&](const QString& path) { seen = path; return true; }, false));
    EXPECT_EQ(seen, copy);
    // Under another received folder the same entry names a file outside the cache.
    VMediaFileCache other("mediaCache", VMediaFileCache::Expiry::Keep, dir.path());
    // The copy is now outside both the cache folder and the received folder, so the entry is not
    // used, and the file must stay.
    other.setRemoteFolder(dir.filePath("elsewhere"));
    bool called = false;
    EXPECT_FALSE(other.lookup(source, [&](const QString&) { return called = true; }, false));
    EXPECT_FALSE(called);
    EXPECT_EQ(readAll(copy), "copy");
}

// The index on disk follows every change while the cache is still open, as a
// program that is killed leaves it; the folder of a replaced entry goes with
// it, and what an earlier run left unnamed is removed when the cache opens.
TEST_F(MediaFileCacheTest, TheIndexOnDiskFollowsEveryChange)
{
    // Reads the file afresh on each call instead of asking the open cache. The checks don't abort,
    // since an aborting one can't be used in a function that returns a value.
    const auto onDisk = [this] {
        QFile file(indexPath());
        Index index;
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(VMediaFileCache::readIndex(file, index));
        return index;
    };
    const QString other = dir.filePath("other.bin");
    writeFile(other, "abc");
    auto cache = open();
    QDir pages;
    EXPECT_FALSE(cache->isUpToDate(source, pages, true));
    EXPECT_EQ(onDisk().keys(), QStringList{source}) << "an added entry";
    ASSERT_TRUE(cache->update(other, writeText, true, "dat"));
    // Keys come back in ascending order, so "other.bin" stands before "source.bin" whatever the
    // order of adding.
    EXPECT_EQ(onDisk().keys(), (QStringList{other, source}));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    cache->makePath("{some-guid}", picture);
    EXPECT_EQ(onDisk().size(), 3) << "a picture's entry";
    EXPECT_EQ(onDisk().value(source).value("thumbnailPath"), cache->thumbnailPath(source));

    // The source changed: its old folder goes with the entry that named it.
    writeFile(pages.filePath("1.png"), "page");
    // Kept as text now, as the entry will name another folder after the change. The page written
    // into it means that the removal has to cope with a folder that isn't empty.
    const QString oldFolder = pages.absolutePath();
    writeFile(source, "changed content");
    QDir renewed;
    EXPECT_FALSE(cache->isUpToDate(source, renewed, true));
    EXPECT_NE(renewed.absolutePath(), oldFolder);
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_EQ(onDisk().value(source).value("thumbnailPath"), cache->thumbnailPath(source));
    // A replaced stored file goes too.
    const QString oldData = cache->folder().filePath(cache->thumbnailPath(other));
    // The source hasn't changed here; updating again is enough to replace the stored file and
    // delete the earlier one.
    ASSERT_TRUE(cache->update(other, writeText, true, "dat"));
    EXPECT_FALSE(QFileInfo::exists(oldData));
    EXPECT_TRUE(QFileInfo::exists(cache->folder().filePath(cache->thumbnailPath(other))));

    cache->remove(other);
    EXPECT_FALSE(onDisk().contains(other)) << "a removed entry";
    // The cache is never closed here: what it wrote so far is what the next
    // run finds.
    VMediaFileCache next("FileCache_1", VMediaFileCache::Expiry::Delete, dir.path());
    // The first instance is still open, so nothing it might write on closing can help this one.
    EXPECT_EQ(next.entries().keys(), onDisk().keys());
    QDir again;
    EXPECT_TRUE(next.isUpToDate(source, again, true));
    EXPECT_EQ(again.absolutePath(), renewed.absolutePath());
}

TEST_F(MediaFileCacheTest, WhatNoEntryNamesIsRemovedWhenTheCacheOpens)
{
    // Three names have the cache's own shapes: an identifier in braces with a dot or extension,
    // and 32 hex digits with ".jpg". The foreign names have neither shape and must survive, though
    // no entry names them.
    const QString named = "{11111111-2222-3333-4444-555555555555}.";
    const QString left = "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}.";
    const QString leftData = "{aaaaaaaa-bbbb-cccc-dddd-ffffffffffff}.dat";
    const QString leftPicture = QString(32, QLatin1Char('a')) + ".jpg";
    const QString foreign = "__prepan.jpg";
    const QString foreignFolder = "keep-me";
    for (const QString& folder : {named, left, foreignFolder}) {
        QDir().mkpath(cacheFolder() + "/" + folder);
        writeFile(cacheFolder() + "/" + folder + "/1.png", "page");
    }
    for (const QString& file : {leftData, leftPicture, foreign})
        writeFile(cacheFolder() + "/" + file, "x");
    writeIndex({{source, {{"thumbnailPath", named}, {"fileSize", qint64(10)}}}});

    struct Case {
        VMediaFileCache::Expiry expiry;
        bool leftRemoved;
    };
    // The order matters: keep mode leaves the unnamed items in place, so the same files are still
    // there for delete mode to remove. The other way round, the first pass would have taken them
    // already.
    for (const Case c : {Case{VMediaFileCache::Expiry::Keep, false}, Case{VMediaFileCache::Expiry::Delete, true}}) {
        SCOPED_TRACE(int(c.expiry));
        auto cache = open(c.expiry);
        EXPECT_TRUE(QFileInfo::exists(cacheFolder() + "/" + named + "/1.png"));
        for (const QString& name : {left, leftData, leftPicture})
            EXPECT_EQ(QFileInfo::exists(cacheFolder() + "/" + name), !c.leftRemoved) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(cacheFolder() + "/" + foreign)) << "not a name of the cache's own";
        EXPECT_TRUE(QFileInfo::exists(cacheFolder() + "/" + foreignFolder + "/1.png"));
        EXPECT_TRUE(cache->checkFile(source, false));
    }
}

TEST(HexStringTest, WritesUpperCaseDigitPairs)
{
    struct Case {
        const char* source;
        const char* hex;
        int count;
    };
    // The byte ff checks that a negative char isn't widened with its sign: it must give two
    // digits. The sources end at their first zero byte, so a zero can't be part of one.
    const Case cases[] = {{"", "", 0}, {"A", "41", 1}, {"\x01\xff\x7f", "01FF7F", 3}};
    for (const Case& c : cases) {
        char out[16] = {};
        // Starts at -1 so that the expected 0 for the empty source proves the count was written.
        // The count is in source bytes, not digits: 3 for "01FF7F".
        int count = -1;
        EXPECT_TRUE(hexString(c.source, out, &count));
        EXPECT_STREQ(out, c.hex);
        EXPECT_EQ(count, c.count);
    }
}

}  // namespace
