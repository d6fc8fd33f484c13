// The prize draw's records: participants from a folder of pictures, the
// default settings in both languages, the stream forms (checked against an
// independent Python reading of the bytes), the command-argument form and the
// saved draw state, including damaged and hostile data.

#include "core/configer.h"
#include "core/datapack.h"
#include "core/packargs.h"
#include "core/sharedimage.h"
#include "media/lottery/lotterysettings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

// Tests load this path through loadSharedImage and compare addresses with a participant's picture,
// so it has to be the very path that the settings code falls back to.
const QString kBuiltIn = QStringLiteral(":/control/Resources/control/img_personimg.png");

// Literals with Chinese text are UTF-8 bytes in this source, so they are decoded explicitly rather
// than through a default conversion.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The image format follows the suffix of the path, so names need a .png or .jpg ending. The fatal
// assertion requires a void function and leaves only this helper: a caller carries on after a
// failed save.
void savePicture(const QString& path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

// The stream version is pinned because the tests count byte offsets and compare hand-written hex.
// It must stay equal to the version set in settingsOf.
QByteArray streamOf(const st_LotterySettingStru& settings)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << settings;
    return bytes;
}

// Returns whatever was read even when the stream ran short, so a test can check which parts
// survived. Callers who care about the failure pass a status pointer; the others leave it null.
st_LotterySettingStru settingsOf(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    st_LotterySettingStru settings;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    in >> settings;
    if (status)
        *status = in.status();
    return settings;
}

// Every test gets its own temporary folder, which plays the participants' folder and also holds
// the form handed to the Python reader.
class LotteryRecords : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString folder() const { return m_dir.path(); }

    // The order of the files becomes the order of the participants. The prizes differ in name and
    // count, and one has a non-zero last field, so a swapped or dropped field shows up in the
    // comparisons.
    st_LotterySettingStru sample(const QStringList& files)
    {
        st_LotterySettingStru settings;
        settings.name = s("年会抽奖");
        settings.personFolder = folder();
        for (const QString& file : files)
            savePicture(m_dir.filePath(file), QSize(40, 50), Qt::darkGreen);
        // The pictures have to be on disk by now: loading reads them from personFolder, and a
        // missing one would be replaced by the built-in picture.
        settings.loadPersons(files);
        settings.prizes = {{s("一等奖"), 1, 0}, {s("二等奖"), 3, 2}, {QStringLiteral("Bonus"), 5, 0}};
        return settings;
    }

    // The independent reading of a saved form, as JSON.
    QJsonObject decode(const char* kind, const QByteArray& bytes)
    {
        // Both environment variables must be set by whoever runs the tests. Unset they give empty
        // strings, and the two checks below fail.
        const QString python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
        const QString script = QString::fromLocal8Bit(qgetenv("OST_SOURCE_DIR")) + "/tests/media/lottery/drawstate.py";
        // Non-fatal checks are used throughout this method because it returns a value, which the
        // ASSERT macros do not allow.
        EXPECT_TRUE(QFileInfo(python).isAbsolute() && QFileInfo(python).isExecutable()) << python.toStdString();
        EXPECT_TRUE(QFile::exists(script)) << script.toStdString();
        const QString file = m_dir.filePath(QStringLiteral("form.bin"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the buffered bytes; the other process could otherwise read an empty or
        // partial file.
        f.close();
        QProcess p;
        p.start(python, {script, QString::fromLatin1(kind), file});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Output that is not a JSON object gives an empty object, so the callers' comparisons with
        // names and lists fail instead of crashing.
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // Removes the folder and its contents when the fixture is destroyed. Anything a test writes
    // outside it has to be deleted by that test.
    QTemporaryDir m_dir;
};

TEST_F(LotteryRecords, FolderGivesItsPicturesInListingOrderWithNamesBeforeTheFirstDot)
{
    savePicture(m_dir.filePath("b.png"), QSize(10, 10), Qt::red);
    savePicture(m_dir.filePath("a.jpg"), QSize(10, 10), Qt::blue);
    QFile notes(m_dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a participant");
    notes.close();
    // The name matches the *.png filter on purpose, so only the restriction to files keeps it out
    // of the list.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("sub.png")));  // a folder is not a participant

    const QStringList files = st_LotterySettingStru::personFiles(folder());
    // The file system's own order, whatever it is.
    EXPECT_EQ(files, QDir(folder()).entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Unsorted));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files.contains("b.png") && files.contains("a.jpg"));

    st_LotterySettingStru settings;
    settings.personFolder = folder();
    settings.loadPersons(files);
    // Keys are compared with the list as given, not with a sorted one: loading must keep the order
    // it receives.
    ASSERT_EQ(settings.personKeys(), files);
    EXPECT_EQ(settings.persons.find("b.png")->displayName, "b");
    EXPECT_EQ(settings.persons.find("a.jpg")->displayName, "a");
    // An exact colour can be asked only of the PNG; JPEG is lossy, so the colour of a.jpg is left
    // unchecked.
    EXPECT_EQ(settings.persons.find("b.png")->picture->pixelColor(0, 0), QColor(Qt::red));

    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(st_LotterySettingStru::personFiles(m_dir.filePath("missing")).isEmpty());
}

TEST_F(LotteryRecords, DisplayNamesAndPicturesOfSingleFiles)
{
    struct Case
    {
        const char* file;
        const char* displayName;
        // Decides both whether the file is written before loading and which picture is expected
        // afterwards.
        bool readable;
    };
    // The name ends at the first dot, so "x.y.png" gives "x", while ".hidden.png" and
    // "../outside.png" begin with a dot and give an empty name.
    const Case cases[] = {
        {"x.y.png", "x", true},        {".hidden.png", "", true},   {"Ann.Lee.jpg", "Ann", true},
        {"noextension", "noextension", false}, {"gone.png", "gone", false}, {"../outside.png", "", false},
    };
    QStringList files;
    for (const Case& c : cases) {
        if (c.readable)
            savePicture(m_dir.filePath(c.file), QSize(30, 20), Qt::yellow);
        files << c.file;
    }
    // A picture beside the folder that a key with a path must not reach.
    savePicture(QFileInfo(m_dir.path()).dir().filePath("outside.png"), QSize(7, 7), Qt::cyan);

    st_LotterySettingStru settings;
    settings.personFolder = folder();
    settings.loadPersons(files);
    // Files that cannot be read still become participants, each in its place.
    ASSERT_EQ(settings.personKeys(), files);
    // Held for the rest of the test so that the address compared below belongs to a living
    // picture.
    const std::shared_ptr<const QImage> builtIn = loadSharedImage(kBuiltIn);
    ASSERT_FALSE(builtIn->isNull()) << "the built-in participant picture is compiled in";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const st_LotteryPersonStru* person = settings.persons.find(c.file);
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->displayName, QString::fromUtf8(c.displayName));
        ASSERT_TRUE(person->picture);
        if (c.readable)
            EXPECT_EQ(person->picture->size(), QSize(30, 20));
        else
            EXPECT_EQ(person->picture.get(), builtIn.get()) << "an unreadable picture becomes the built-in one";
    }
    // This file lies beside the temporary folder, not in it, so the folder's own clean-up would
    // leave it behind.
    QFile::remove(QFileInfo(m_dir.path()).dir().filePath("outside.png"));
}

TEST_F(LotteryRecords, ParticipantsKeepInsertionOrderAndShareTheirPictures)
{
    st_LotterySettingStru first = sample({"c.png", "a.png", "b.png"});
    EXPECT_EQ(first.personKeys(), QStringList({"c.png", "a.png", "b.png"}));

    // Inserting an existing key replaces it in place.
    st_LotteryPersonStru renamed = *first.persons.find("a.png");
    renamed.displayName = "A";
    first.persons.insert("a.png", renamed);
    EXPECT_EQ(first.personKeys(), QStringList({"c.png", "a.png", "b.png"}));
    EXPECT_EQ(first.persons.find("a.png")->displayName, "A");
    EXPECT_FALSE(first.persons.contains("d.png"));
    // An unknown key gives a null pointer, so callers must check the result of find before using
    // it.
    EXPECT_EQ(first.persons.find("d.png"), nullptr);

    // Two records of the same folder hold one picture object per file.
    st_LotterySettingStru second;
    second.personFolder = folder();
    second.loadPersons({"b.png"});
    // Addresses are compared, not pixels: equal copies would fail. Both records are still alive
    // here and own their pictures.
    EXPECT_EQ(second.persons.find("b.png")->picture.get(), first.persons.find("b.png")->picture.get());
}

TEST_F(LotteryRecords, SharedPicturesAreOnePerPathAcrossThreads)
{
    const QString path = m_dir.filePath("p.png");
    savePicture(path, QSize(5, 6), Qt::magenta);
    // Keeps an owner for the whole test. The workers return bare pointers after their own
    // shared_ptr has gone, so without this one nothing here would guarantee that the addresses
    // still refer to the same living picture.
    const std::shared_ptr<const QImage> held = loadSharedImage(path);
    QList<QFuture<const QImage*>> loads;
    for (int i = 0; i < 8; ++i)
        loads << QtConcurrent::run([path] { return loadSharedImage(path).get(); });
    // Each result() waits for its worker, so all eight loads have finished when the test ends.
    for (QFuture<const QImage*>& load : loads)
        EXPECT_EQ(load.result(), held.get());
}

TEST_F(LotteryRecords, DefaultsFollowTheLanguage)
{
    // The configuration is one object shared by the whole process; the value is remembered here
    // and put back at the end so that later tests see the language they started with.
    const int language = VConfiger::instance()->values().Language;
    struct Case
    {
        int language;
        QVector<st_LotteryPrizeStru> prizes;
    };
    // Only the prize names change with the language. The counts 1, 3 and 5 are the same, and so
    // are the draw's name and folder checked below.
    const Case cases[] = {
        {0, {{s("特等奖"), 1, 0}, {s("一等奖"), 3, 0}, {s("二等奖"), 5, 0}}},
        {1, {{"Prize 1", 1, 0}, {"Prize 2", 3, 0}, {"Prize 3", 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        VConfiger::instance()->values().Language = c.language;
        const st_LotterySettingStru settings = st_LotterySettingStru::defaultSettings();
        EXPECT_EQ(settings.name, s("抽奖"));
        EXPECT_EQ(settings.personFolder, QCoreApplication::applicationDirPath() + "/LotteryPersons");
        EXPECT_EQ(settings.prizes, c.prizes);
        // Compared with a fresh listing, so the test holds whatever the folder contains, and also
        // when it does not exist and both sides are empty.
        EXPECT_EQ(settings.personKeys(), st_LotterySettingStru::personFiles(settings.personFolder));
    }
    VConfiger::instance()->values().Language = language;
}

TEST_F(LotteryRecords, SettingsStreamIsOrderSensitiveAndReadsBack)
{
    const st_LotterySettingStru forward = sample({"a.png", "b.png", "c.png"});
    st_LotterySettingStru backward = forward;
    // Loading has to start the list afresh. Inserting an existing key keeps its old place, so
    // merely adding these three would leave the order as it was, and the bytes would not differ.
    backward.loadPersons({"c.png", "b.png", "a.png"});

    const QByteArray forwardBytes = streamOf(forward);
    const QByteArray backwardBytes = streamOf(backward);
    EXPECT_NE(forwardBytes, backwardBytes);

    // The cast gives both pointers the same const type, which the braced list needs for its
    // element type to be deduced.
    for (const st_LotterySettingStru* original : {&forward, static_cast<const st_LotterySettingStru*>(&backward)}) {
        QDataStream::Status status;
        const st_LotterySettingStru read = settingsOf(streamOf(*original), &status);
        EXPECT_EQ(status, QDataStream::Ok);
        EXPECT_EQ(read.name, original->name);
        EXPECT_EQ(read.personFolder, original->personFolder);
        EXPECT_EQ(read.personKeys(), original->personKeys());
        EXPECT_EQ(read.prizes, original->prizes);
        // Pictures are rebuilt from the folder, not carried.
        EXPECT_EQ(read.persons.find("a.png")->picture->size(), QSize(40, 50));
    }

    // The bytes as read by an independent reader.
    const QJsonObject json = decode("settings", forwardBytes);
    EXPECT_EQ(json["name"].toString(), s("年会抽奖"));
    EXPECT_EQ(json["folder"].toString(), folder());
    EXPECT_EQ(json["persons"].toArray(), QJsonArray({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(json["prizes"].toArray(),
              QJsonArray({QJsonArray{s("一等奖"), 1, 0}, QJsonArray{s("二等奖"), 3, 2}, QJsonArray{"Bonus", 5, 0}}));
    EXPECT_EQ(json["rest"].toInt(), 0);
}

TEST_F(LotteryRecords, SettingsStreamMatchesHandBuiltBytes)
{
    st_LotterySettingStru settings;
    settings.name = "N";
    settings.personFolder = QString();  // a null string
    // With no folder set, "p" has no picture of its own, but only its key goes into the stream, so
    // the expected bytes do not depend on that.
    settings.loadPersons({"p"});
    settings.prizes = {{"Z", 2, -1}};
    // A QString is streamed as a 32-bit byte length followed by big-endian UTF-16, so "N" takes 4
    // + 2 bytes. A null string is the length ffffffff alone, distinct from an empty one. The whole
    // record comes to 38 bytes.
    const QByteArray expected = QByteArray::fromHex(
        "00000002" "004e"               // name "N"
        "ffffffff"                      // folder: null string
        "00000001" "00000002" "0070"    // one key "p"
        "00000001" "00000002" "005a"    // one prize "Z"
        "00000002" "ffffffff");         // count 2, drawn -1
    EXPECT_EQ(streamOf(settings), expected);

    st_LotteryWinnerStru winner{"p", "Z", true};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << winner;
    // Key, prize name, then the flag as a single byte: 6 + 6 + 1 = 13 bytes.
    EXPECT_EQ(bytes, QByteArray::fromHex("00000002" "0070" "00000002" "005a" "01"));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    st_LotteryWinnerStru read;
    in >> read;
    EXPECT_EQ(read, winner);
}

TEST_F(LotteryRecords, ShortSettingsStreamLeavesLaterListsEmpty)
{
    const st_LotterySettingStru settings = sample({"a.png", "b.png"});
    const QByteArray whole = streamOf(settings);
    // Where each part ends: name, folder, then the key list, then the prizes.
    const int afterFolder = 4 + settings.name.size() * 2 + 4 + settings.personFolder.size() * 2;
    // A 4-byte count, then two keys of a 4-byte length and five UTF-16 characters each: 4 + 2 * 14
    // = 32 bytes after the folder.
    const int afterKeys = afterFolder + 4 + 2 * (4 + 10);
    struct Case
    {
        const char* what;
        int length;
        int keys;
        int prizes;
    };
    // A list counts only when it was read completely. The second cut falls after the whole of
    // "a.png" and one character of "b.png", yet no key is kept. The third falls just after the
    // first prize's name (4 + 6 bytes), before its two numbers, so the keys stay and the prizes
    // are empty.
    const Case cases[] = {
        {"inside the key count", afterFolder + 2, 0, 0},
        {"inside the second key", afterFolder + 4 + 14 + 6, 0, 0},
        {"inside the prizes", afterKeys + 4 + 10, 2, 0},
        {"whole", int(whole.size()), 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDataStream::Status status;
        const st_LotterySettingStru read = settingsOf(whole.left(c.length), &status);
        EXPECT_EQ(read.persons.size(), c.keys);
        EXPECT_EQ(read.prizes.size(), c.prizes);
        // The status must be Ok for the uncut stream alone; every shorter one has to report the
        // failure.
        EXPECT_EQ(status == QDataStream::Ok, c.length == whole.size());
    }
}

TEST_F(LotteryRecords, ArgumentFormCarriesTheRecordAndReloadsPictures)
{
    const st_LotterySettingStru settings = sample({"b.png", "a.png"});
    VDataPack pack;
    settings.pack(pack);

    EXPECT_EQ(pack.attribute("_key0").toString(), settings.name);
    EXPECT_EQ(pack.attribute("_key1").toString(), folder());
    EXPECT_EQ(pack.attribute("_key2").toStringList(), QStringList({"b.png", "a.png"}));
    // The prizes travel in a child pack, and _key3 carries the index of that child rather than the
    // list itself.
    const VDataPack prizes = pack.childAt(pack.attribute("_key3").toInt());
    ASSERT_EQ(prizes.childCount(), 3);
    EXPECT_EQ(prizes.childAt(1).attribute("_key0").toString(), s("二等奖"));
    EXPECT_EQ(prizes.childAt(1).attribute("_key1").toInt(), 3);
    EXPECT_EQ(prizes.childAt(1).attribute("_key2").toInt(), 2);

    // Through the pack's own byte form, as a peer receives it.
    const VDataPack received = VDataPack::fromBase64(pack.toBase64());
    const st_LotterySettingStru read = st_LotterySettingStru::unpack(received);
    EXPECT_EQ(read.name, settings.name);
    EXPECT_EQ(read.personFolder, settings.personFolder);
    EXPECT_EQ(read.personKeys(), settings.personKeys());
    EXPECT_EQ(read.prizes, settings.prizes);
    // The pack carries file names, not pixels, so this size shows that unpacking loaded the
    // picture from the folder again.
    EXPECT_EQ(read.persons.find("a.png")->picture->size(), QSize(40, 50));

    // An empty pack gives an empty record.
    const st_LotterySettingStru empty = st_LotterySettingStru::unpack(VDataPack());
    EXPECT_TRUE(empty.persons.isEmpty());
    EXPECT_TRUE(empty.prizes.isEmpty());
}

TEST_F(LotteryRecords, DrawStateBytesHoldTheListsGreatestPrizeFirst)
{
    // The data is deliberately uneven: the pool is not in participant order, "ghost.png" and "x"
    // are not participants, and prize "C" has an empty list. All of it has to come back unchanged.
    st_LotteryDrawState state;
    state.settings = sample({"a.png", "b.png", "c.png", "d.png"});
    state.currentPrize = s("二等奖");
    state.pool = QStringList{"d.png", "b.png"};
    state.winners = {{"a.png", "A", false}, {"c.png", "C", true}, {"ghost.png", "B", false}};
    state.prizeWinners = {{"A", {"a.png"}}, {"C", {}}, {"B", {"ghost.png", "x"}}};

    const QByteArray bytes = state.toBytes();
    const QJsonObject json = decode("state", bytes);
    EXPECT_EQ(json["current"].toString(), s("二等奖"));
    EXPECT_EQ(json["pool"].toArray(), QJsonArray({"d.png", "b.png"}));
    EXPECT_EQ(json["winners"].toArray(), QJsonArray({QJsonArray{"a.png", "A", false}, QJsonArray{"c.png", "C", true},
                                                     QJsonArray{"ghost.png", "B", false}}));
    // Prize lists are written in descending order of their names, C, B, A, although they were
    // entered as A, C, B. Changing that order changes the saved bytes.
    EXPECT_EQ(json["prizeWinners"].toArray(),
              QJsonArray({QJsonArray{"C", QJsonArray()}, QJsonArray{"B", QJsonArray{"ghost.png", "x"}},
                          QJsonArray{"A", QJsonArray{"a.png"}}}));
    EXPECT_EQ(json["rest"].toInt(), 0);

    st_LotteryDrawState read;
    ASSERT_TRUE(st_LotteryDrawState::fromBytes(bytes, read));
    EXPECT_EQ(read.settings.personKeys(), state.settings.personKeys());
    EXPECT_EQ(read.settings.prizes, state.settings.prizes);
    EXPECT_EQ(read.currentPrize, state.currentPrize);
    EXPECT_EQ(read.pool, state.pool);
    EXPECT_EQ(read.winners, state.winners);
    EXPECT_EQ(read.prizeWinners, state.prizeWinners);
}

TEST_F(LotteryRecords, HostileOrShortDrawStateIsRefusedWithoutAllocating)
{
    st_LotteryDrawState state;
    state.settings = sample({"a.png"});
    state.currentPrize = "P";
    state.pool = QStringList{"a.png"};
    state.winners = {{"a.png", "P", false}};
    state.prizeWinners = {{"P", {"a.png"}}};
    const QByteArray whole = state.toBytes();
    // The state begins with the settings in the same form that streamOf writes, so their length is
    // the offset of the current prize.
    const int settingsBytes = streamOf(state.settings).size();
    const int poolAt = settingsBytes + 4 + 2;          // after the current prize "P"
    const int winnersAt = poolAt + 4 + 4 + 10;         // after the pool
    // The winner list is a count of 4, the key "a.png" of 14, the prize "P" of 6 and a flag of 1,
    // so the map's count follows 25 bytes after winnersAt.
    const int mapAt = winnersAt + 4 + (4 + 10) + (4 + 2) + 1;

    // Overwrites the four bytes at an offset with the largest 32-bit count, keeping the length, so
    // that everything after it stays in place.
    auto withCount = [&](int at) {
        QByteArray bytes = whole;
        bytes.replace(at, 4, QByteArray::fromHex("ffffffff"));
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int pool;
        int winners;
        int prizeLists;
    };
    // Expected sizes follow the order of the stream: parts before the damage are kept, the damaged
    // list and those after it stay empty. A broken winner count therefore leaves a pool of 1, no
    // winners and no prize lists.
    const Case cases[] = {
        {"huge current prize length", [&] {
             QByteArray bytes = whole;
             // An even length just below 2^31 is used because ffffffff would simply mean a null
             // string, and an odd length is refused by Qt as corrupt before the size matters.
             bytes.replace(settingsBytes, 4, QByteArray::fromHex("7ffffffe"));
             return bytes;
         }(), 0, 0, 0},
        {"huge pool count", withCount(poolAt), 0, 0, 0},
        {"huge winner count", withCount(winnersAt), 1, 0, 0},
        {"huge map count", withCount(mapAt), 1, 1, 0},
        {"huge name count inside the map", withCount(mapAt + 4 + 4 + 2), 1, 1, 0},
        {"cut inside the winners", whole.left(winnersAt + 6), 1, 0, 0},
        {"whole", whole, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        st_LotteryDrawState read;
        const bool ok = st_LotteryDrawState::fromBytes(c.bytes, read);
        EXPECT_EQ(ok, c.bytes == whole);
        EXPECT_EQ(read.settings.personKeys(), QStringList("a.png")) << "the settings before the damage are kept";
        EXPECT_EQ(read.pool.size(), c.pool);
        EXPECT_EQ(read.winners.size(), c.winners);
        EXPECT_EQ(read.prizeWinners.size(), c.prizeLists);
        // A reader that trusted a count of about four billion and looped or reserved memory for it
        // would overrun this generous limit.
        EXPECT_LT(clock.elapsed(), 5000);
    }

    // A hostile count among the participants of the settings.
    QByteArray bytes = whole;
    // The participants' count follows the name and the folder, each a 4-byte length plus two bytes
    // a character.
    const int keysAt = 4 + state.settings.name.size() * 2 + 4 + state.settings.personFolder.size() * 2;
    bytes.replace(keysAt, 4, QByteArray::fromHex("7fffffff"));
    st_LotteryDrawState read;
    // Damage this early empties the participants and everything read after them, and the call
    // reports failure.
    EXPECT_FALSE(st_LotteryDrawState::fromBytes(bytes, read));
    EXPECT_TRUE(read.settings.persons.isEmpty());
    EXPECT_TRUE(read.settings.prizes.isEmpty());
    EXPECT_TRUE(read.pool.isEmpty());
}

}  // namespace
