// Reading packs from untrusted bytes: cut data, garbage and hostile counts
// must neither crash, hang nor allocate beyond what the data can hold.
#include "core/datapack.h"
#include "packfixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>

namespace {

// Builds stream bytes by hand (big-endian, as the stream form is).
struct Bytes
{
    QByteArray b;
    Bytes& u8(quint8 v) { b.append(char(v)); return *this; }
    Bytes& u32(quint32 v) { char d[4]; qToBigEndian(v, d); b.append(d, 4); return *this; }
    Bytes& u64(quint64 v) { char d[8]; qToBigEndian(v, d); b.append(d, 8); return *this; }
    // The length counts bytes, not characters, so "n" becomes 00000002 006e. An empty string gives
    // a length of 0, which differs from the null string's ffffffff.
    Bytes& str(const QString& s)
    {
        u32(quint32(s.size() * 2));
        for (QChar c : s)
            u8(quint8(c.unicode() >> 8)).u8(quint8(c.unicode()));
        return *this;
    }
    Bytes& raw(const QByteArray& bytes) { b.append(bytes); return *this; }
    Bytes& fill(int n, char c = 'x') { b.append(QByteArray(n, c)); return *this; }
    // One attribute of a root node, up to the value's own bytes.
    Bytes& entry(const QString& key, quint32 type) { return str(key).u32(type).u8(0); }
    // The tail of a node: no children, a name.
    Bytes& end(const QString& name = "n") { return u32(0).str(name); }
};

// A failed read shows in the status alone: the pack comes back either way, so callers that pass no
// status judge the pack by itself.
VDataPack readPack(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_12);
    VDataPack p;
    s >> p;
    if (status)
        *status = s.status();
    return p;
}

// As PNG lays out a chunk, the length covers the data only, not the type or the four closing
// bytes. Those are the checksum's place and stay zero here.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    Bytes c;
    c.u32(quint32(data.size())).raw(QByteArray(type, 4)).raw(data).u32(0);
    return c.b;
}

// Only the header claims the size; idatBytes sets how much data stands behind it, all of it zeros.
// Colour type 6 is RGBA, so a pixel counts four bytes at bit depth 8 and eight at depth 16.
QByteArray pngClaiming(quint32 width, quint32 height, int idatBytes, quint8 bitDepth = 8)
{
    Bytes ihdr;
    ihdr.u32(width).u32(height).u8(bitDepth).u8(6).u8(0).u8(0).u8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr.b) +
           pngChunk("IDAT", QByteArray(idatBytes, '\0')) + pngChunk("IEND", {});
}

// Silences the toolkit's and the image decoder's warnings about bad data.
struct QuietMessages
{
    QuietMessages() { m_old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}); }
    ~QuietMessages() { qInstallMessageHandler(m_old); }
    QtMessageHandler m_old;
};

// Byte offsets inside the stream form of a root node.
struct Layout
{
    QVector<int> entryEnds;  // end of each attribute entry
    int attributesEnd = 0;
    int childrenEnd = 0;
    int total = 0;
};

// Writes each attribute on its own and adds up the sizes, starting behind the eight bytes of the
// attribute count. The start of the name is counted back from the end. A new pack has 28 bytes and
// a name of six letters, so attributesEnd is 8 and childrenEnd is 28 - 4 - 12 = 12.
Layout layoutOf(const VDataPack& root)
{
    Layout l;
    int at = 8;
    for (const auto& [key, value] : root.attributes().items) {
        QByteArray one;
        QDataStream s(&one, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_5_12);
        s << key << value;
        at += one.size();
        l.entryEnds << at;
    }
    l.attributesEnd = at;
    l.total = root.toByteArray().size();
    l.childrenEnd = l.total - 4 - 2 * root.name().size();
    return l;
}

// --- data cut at every byte --------------------------------------------------

TEST(DataPackHostile, CutAtEveryByteGivesWhatTheDataHeld)
{
    QuietMessages quiet;
    const VDataPack source = makeRichPack();
    const QByteArray bytes = source.toByteArray();
    const Layout l = layoutOf(source);
    ASSERT_EQ(l.total, bytes.size());
    const auto& items = source.attributes().items;
    const int n = int(items.size());

    // Cut 0 is no data and the full size is the uncut pack. The checks run from the longest cut to
    // the shortest, each band leaving with continue, so a later check can rely on the cut lying
    // before the earlier bounds.
    for (int cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const VDataPack back = readPack(bytes.left(cut));
        ASSERT_TRUE(back.isValid());
        EXPECT_TRUE(parentLinksSound(back));
        if (cut == bytes.size()) {
            EXPECT_TRUE(back == source);
            EXPECT_TRUE(sameNames(back, source));
            continue;
        }
        // The name comes last in the stream, so every shorter cut loses some of it, and a name cut
        // short comes back empty, not shortened.
        EXPECT_TRUE(back.name().isEmpty());
        if (cut >= l.childrenEnd) {
            // cut in the root's name: the whole tree, only the name is lost
            EXPECT_TRUE(back == source);
            for (int i = 0; i < source.childCount(); ++i)
                EXPECT_TRUE(sameNames(back.childAt(i), source.childAt(i)));
            continue;
        }
        // A cut before the end of the children costs the whole list: children that were complete
        // in the data are dropped with the rest.
        EXPECT_EQ(back.childCount(), 0);
        if (cut >= l.attributesEnd) {
            // cut inside the children: the root with all its attributes
            VDataPack attributesOnly = source.clone();
            // Copies share their node, so clearing a plain copy would empty source as well, and
            // later rounds still compare against it.
            attributesOnly.clearChildren();
            EXPECT_TRUE(back == attributesOnly);
            continue;
        }
        // Without all eight count bytes the number of entries is unknown, so not even empty
        // entries appear. From a cut of 8 on, all n are there.
        if (cut < 8) {
            EXPECT_TRUE(back.isEmpty());
            continue;
        }
        // cut inside the attributes: the complete entries, then one empty
        // entry for each entry that was not (or not completely) there
        const auto& got = back.attributes().items;
        ASSERT_EQ(int(got.size()), n);
        // The ends rise, so the number of ends at or before the cut is also the index of the first
        // entry that is not whole.
        const int complete = int(std::count_if(l.entryEnds.begin(), l.entryEnds.end(),
                                               [&](int end) { return end <= cut; }));
        auto g = got.begin();
        auto s = items.begin();
        for (int i = 0; i < n; ++i, ++g, ++s) {
            // The entry at index complete is left unchecked: the cut may fall inside it, with its
            // key read and its value not.
            if (i < complete) {
                EXPECT_EQ(g->first, s->first);
                EXPECT_EQ(g->second, s->second);
            } else if (i > complete) {
                EXPECT_TRUE(g->first.isEmpty());
                EXPECT_FALSE(g->second.isValid());
            }
        }
    }
}

// --- garbage -----------------------------------------------------------------

TEST(DataPackHostile, RandomAndMutatedBytesReadWithoutHarm)
{
    QuietMessages quiet;
    std::mt19937 rng(20261213);
    const QByteArray real = makeRichPack().toByteArray();
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        if (round % 3 == 0) {
            bytes.resize(int(rng() % 400));
            for (char& c : bytes)
                c = char(rng());
        } else {
            bytes = real;
            const int changes = 1 + int(rng() % 4);
            for (int i = 0; i < changes; ++i) {
                // The position depends on the current size because a change near the end can
                // lengthen the array: replace drops what is left there and still inserts all of
                // its own bytes, so four bytes at the last position add three.
                const int at = int(rng() % quint32(bytes.size()));
                switch (rng() % 3) {
                case 0: bytes[at] = char(rng()); break;
                case 1: bytes.replace(at, 4, QByteArray(4, '\xff')); break;
                default: bytes.replace(at, 2, QByteArray("\x7f\xff", 2)); break;
                }
            }
            // The + 1 lets a round stay uncut and keeps the divisor above zero when the random
            // bytes came out empty.
            if (rng() % 2)
                bytes.truncate(int(rng() % quint32(bytes.size() + 1)));
        }
        const VDataPack p = readPack(bytes);
        ASSERT_TRUE(p.isValid());
        ASSERT_TRUE(parentLinksSound(p));
        // what was read fits in what was given (empty entries for missing ones aside)
        ASSERT_LE(p.attributes().size(), bytes.size() / 9 + 4096);
        // The text form must take bad bytes just as the stream form does. Comparing written bytes
        // covers the names too, which equality passes over.
        VDataPack again = VDataPack::fromBase64(QString::fromLatin1(bytes.toBase64()));
        ASSERT_EQ(again.toByteArray(), p.toByteArray());
    }
}

// --- hostile counts, lengths, nesting and images -------------------------------

struct HostileCase
{
    const char* what;
    QByteArray bytes;
    std::function<void(const VDataPack&, QDataStream::Status)> check;
};

// A node's name follows its children, so all heads come first and the names close the levels
// afterwards. The root is the first head, so depth counts the levels below it, down to "leaf".
QByteArray deepChildren(int depth)
{
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b.u64(0).u32(1);
    b.u64(0).u32(0).str("leaf");
    for (int i = 0; i < depth; ++i)
        b.str("level");
    return b.b;
}

// A map has nothing after its entries, so the nesting needs no closing part and only the root gets
// a tail.
QByteArray deepMaps(int depth)
{
    Bytes b;
    b.u64(1).str("m");
    for (int i = 0; i < depth; ++i)
        b.u32(QMetaType::QVariantMap).u8(0).u32(1).str("m");
    b.u32(QMetaType::Int).u8(0).u32(1);
    b.end("root");
    return b.b;
}

// Both the bounds test and the run under the address limit take their input from here, so a case
// added here is covered by both.
std::vector<HostileCase> hostileCases()
{
    auto noChildrenNoName = [](const VDataPack& p, QDataStream::Status) {
        EXPECT_EQ(p.childCount(), 0);
        EXPECT_TRUE(p.name().isEmpty());
    };
    auto onlyEntry = [](const QString& key, QVariant value) {
        return [key, value](const VDataPack& p, QDataStream::Status) {
            ASSERT_EQ(p.attributes().size(), 1);
            EXPECT_EQ(p.attributes().items.front().first, key);
            EXPECT_EQ(p.attributes().items.front().second, value);
            EXPECT_EQ(p.childCount(), 0);
        };
    };
    std::vector<HostileCase> cases;
    // An entry takes at least 9 bytes (key length 4, type 4, null flag 1), so this count cannot be
    // met. Missing entries are filled with empty ones, but with 4096 at most, the size expected
    // here.
    cases.push_back({"2^63 attributes and no data", Bytes().u64(quint64(1) << 63).b,
                     [](const VDataPack& p, QDataStream::Status st) {
                         EXPECT_EQ(p.attributes().size(), 4096);
                         EXPECT_EQ(st, QDataStream::ReadPastEnd);
                     }});
    {
        Bytes b;
        b.u64(~quint64(0));
        for (int i = 0; i < 3; ++i)
            b.entry(QString("k%1").arg(i), QMetaType::Int).u32(quint32(i));
        // The limit of 4096 is on the filled-in entries alone, so the three real ones come on top
        // and make 4099.
        cases.push_back({"2^64-1 attributes, three present", b.b, [](const VDataPack& p, QDataStream::Status) {
                             EXPECT_EQ(p.attributes().size(), 3 + 4096);
                             EXPECT_EQ(p.attribute("k2"), 2);
                         }});
    }
    cases.push_back({"2^31 children and no data", Bytes().u64(0).u32(0x80000000u).b, noChildrenNoName});
    {
        Bytes b;
        b.u64(1).entry("a", QMetaType::Int).u32(1).u32(0xffffffffu);
        for (int i = 0; i < 1000; ++i)
            b.u64(0).end("c");
        // The 1000 nodes are well formed, yet a list that ends before its count is dropped whole.
        // The attribute read before it stays.
        cases.push_back({"2^32-1 children, 1000 present", b.b, [](const VDataPack& p, QDataStream::Status) {
                             EXPECT_EQ(p.attribute("a"), 1);
                             EXPECT_EQ(p.childCount(), 0);
                             EXPECT_TRUE(p.name().isEmpty());
                         }});
    }
    // 0x80000000 is one past the largest signed 32-bit number, and even, so it is not the
    // odd-length case further down. The filler makes sure that some data follows, only far less
    // than claimed.
    cases.push_back({"key length 2^31", Bytes().u64(1).u32(0x80000000u).fill(64).b, onlyEntry("", QVariant())});
    cases.push_back({"name length 2^31", Bytes().u64(0).u32(0).u32(0x80000000u).fill(64).b, noChildrenNoName});
    cases.push_back({"string value length 2^31",
                     Bytes().u64(1).entry("s", QMetaType::QString).u32(0x80000000u).fill(64).b,
                     onlyEntry("s", QVariant(QString()))});
    cases.push_back({"byte array length 2^31-1",
                     Bytes().u64(1).entry("b", QMetaType::QByteArray).u32(0x7fffffffu).fill(64).b,
                     onlyEntry("b", QVariant(QByteArray()))});
    cases.push_back({"string list of 2^31 strings",
                     Bytes().u64(1).entry("l", QMetaType::QStringList).u32(0x80000000u).str("a").str("b").b,
                     onlyEntry("l", QVariant(QStringList()))});
    // 2^30 is still positive as a signed 32-bit number, so a check for negative counts alone would
    // let it through.
    cases.push_back({"string list of 2^30 strings",
                     Bytes().u64(1).entry("l", QMetaType::QStringList).u32(0x40000000u).str("a").b,
                     onlyEntry("l", QVariant(QStringList()))});
    cases.push_back({"list of 2^30 values",
                     Bytes().u64(1).entry("v", QMetaType::QVariantList).u32(0x40000000u).u32(2).u8(0).u32(1).b,
                     onlyEntry("v", QVariant(QVariantList()))});
    cases.push_back({"string list holding a string of length 2^31",
                     Bytes().u64(1).entry("l", QMetaType::QStringList).u32(2).u32(0x80000000u).fill(64).b,
                     onlyEntry("l", QVariant(QStringList()))});
    cases.push_back({"map of 2^31 entries",
                     Bytes().u64(1).entry("m", QMetaType::QVariantMap).u32(0x80000000u).str("k").u32(2).u8(0).u32(1).b,
                     onlyEntry("m", QVariant(QVariantMap()))});
    cases.push_back({"list of 2^31 values",
                     Bytes().u64(1).entry("v", QMetaType::QVariantList).u32(0x80000000u).u32(2).u8(0).u32(1).b,
                     onlyEntry("v", QVariant(QVariantList()))});
    // Two-byte characters rule out a length of 3, so the key is refused, but both entries are
    // still made. QDataStream keeps its first error, so the status stays corrupt data even if
    // later reads run out of bytes.
    cases.push_back({"odd string length reads on",
                     Bytes().u64(2).u32(3).entry("b", QMetaType::Int).u32(1).end("n").b,
                     [](const VDataPack& p, QDataStream::Status st) {
                         EXPECT_EQ(p.attributes().size(), 2);
                         EXPECT_EQ(st, QDataStream::ReadCorruptData);
                     }});
    {
        Bytes b;
        // For type User the stream form goes on with the type's name as a length and text; the 4
        // counts the closing zero of "Foo".
        b.u64(2).entry("a", QMetaType::Int).u32(1).entry("u", QMetaType::User).u32(4).raw("Foo").u8(0);
        b.end("n");
        // A root name does follow in the bytes, but reading ends at the named type, so it stays
        // empty while the entry before is kept.
        cases.push_back({"a type by name ends the data", b.b, [](const VDataPack& p, QDataStream::Status st) {
                             ASSERT_EQ(p.attributes().size(), 2);
                             EXPECT_EQ(p.attribute("a"), 1);
                             EXPECT_FALSE(p.attribute("u").isValid());
                             EXPECT_TRUE(p.name().isEmpty());
                             EXPECT_EQ(st, QDataStream::ReadCorruptData);
                         }});
    }
    cases.push_back({"a polygon of 2^31 points is refused",
                     Bytes().u64(1).entry("p", QMetaType::QPolygon).u32(0x80000000u).fill(64).end().b,
                     [](const VDataPack& p, QDataStream::Status st) {
                         EXPECT_FALSE(p.attribute("p").isValid());
                         EXPECT_EQ(st, QDataStream::ReadCorruptData);
                     }});
    // These bytes are whole and well formed, so depth alone is the reason to refuse them; hence
    // corrupt data and not a read past the end. A reader calling itself once per level without a
    // limit could run out of stack.
    cases.push_back({"children nested 100000 deep", deepChildren(100000), [](const VDataPack& p, QDataStream::Status st) {
                         EXPECT_EQ(p.childCount(), 0);
                         EXPECT_EQ(st, QDataStream::ReadCorruptData);
                     }});
    cases.push_back({"children nested 200 deep", deepChildren(200), [](const VDataPack& p, QDataStream::Status st) {
                         int depth = 0;
                         for (VDataPack n = p; n.childCount() == 1; n = n.firstChild())
                             ++depth;
                         EXPECT_EQ(depth, 200);
                         EXPECT_EQ(st, QDataStream::Ok);
                     }});
    cases.push_back({"maps nested 100000 deep", deepMaps(100000), [](const VDataPack& p, QDataStream::Status st) {
                         EXPECT_EQ(p.attributes().size(), 1);
                         EXPECT_TRUE(p.name().isEmpty());
                         EXPECT_EQ(st, QDataStream::ReadCorruptData);
                     }});
    cases.push_back({"maps nested 100 deep", deepMaps(100), [](const VDataPack& p, QDataStream::Status st) {
                         QVariant v = p.attribute("m");
                         int depth = 0;
                         while (v.userType() == QMetaType::QVariantMap) {
                             v = v.toMap().value("m");
                             ++depth;
                         }
                         EXPECT_EQ(depth, 100);
                         EXPECT_EQ(v, 1);
                         EXPECT_EQ(p.name(), "root");
                         EXPECT_EQ(st, QDataStream::Ok);
                     }});
    // A refused image leaves a null image of type QImage, not a missing value, so type and content
    // are both checked.
    auto refusedImage = [](QDataStream::Status expected) {
        return [expected](const VDataPack& p, QDataStream::Status st) {
            EXPECT_EQ(p.attribute("image").userType(), int(QMetaType::QImage));
            EXPECT_TRUE(p.image().isNull());
            EXPECT_EQ(st, expected);
        };
    };
    // The 1 says that an image follows; a null image is written as 0 and nothing more.
    auto imageEntry = [](const QByteArray& png) {
        return Bytes().u64(1).entry("image", QMetaType::QImage).u32(1).raw(png).end("n").b;
    };
    cases.push_back({"image claiming 2^30 x 2^30 pixels", imageEntry(pngClaiming(1u << 30, 1u << 30, 16)),
                     refusedImage(QDataStream::ReadCorruptData)});
    // 8000 x 8000 x 4 is 256,000,000 bytes, just under the 256 MiB (268,435,456) one pack may
    // decode. The data tells against it: deflate yields about a thousand bytes for one at best, so
    // 100 bytes cannot hold it.
    cases.push_back({"image claiming 8000 x 8000 pixels from 100 bytes", imageEntry(pngClaiming(8000, 8000, 100)),
                     refusedImage(QDataStream::ReadCorruptData)});
    // Eight bytes a pixel make 288,000,000, over the 256 MiB; counted at four, it would be
    // 144,000,000 and within it. With 400000 data bytes the claim is not out of proportion to the
    // data.
    cases.push_back({"16-bit image of 6000 x 6000 pixels (288 MB decoded)",
                     imageEntry(pngClaiming(6000, 6000, 400000, 16)), refusedImage(QDataStream::ReadCorruptData)});
    cases.push_back({"image chunk of 2^31-1 bytes",
                     imageEntry(QByteArray("\x89PNG\r\n\x1a\n", 8) + Bytes().u32(0x7fffffffu).raw("IDAT").fill(32).b),
                     refusedImage(QDataStream::ReadPastEnd)});
    cases.push_back({"image without a PNG signature", imageEntry(QByteArray(64, 'z')),
                     refusedImage(QDataStream::ReadPastEnd)});
    return cases;
}

TEST(DataPackHostile, HostileCountsAndNestingAreBounded)
{
    QuietMessages quiet;
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        QDataStream::Status status = QDataStream::Ok;
        const VDataPack p = readPack(c.bytes, &status);
        ASSERT_TRUE(p.isValid());
        c.check(p, status);
    }
}

TEST(DataPackHostile, ReadStopsInsideAFailedTransaction)
{
    // A huge count met inside a read transaction that has already failed must
    // not loop over reads that take nothing.
    QByteArray bytes = Bytes().u32(7).u64(~quint64(0)).fill(100).b;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream s(&buffer);
    s.setVersion(QDataStream::Qt_5_12);
    // The order matters: startTransaction resets the status, so the error has to be set after it.
    s.startTransaction();
    s.setStatus(QDataStream::ReadCorruptData);
    VDataPack p;
    s >> p;
    EXPECT_LE(p.attributes().size(), 4096);
    EXPECT_FALSE(s.commitTransaction());
}

// Runs every hostile input again with the address space limited to 1 GiB more
// than the process uses: an allocation sized from a count instead of from the
// data would fail there and end the child process.
[[noreturn]] void readHostileInputUnderAddressLimit()
{
    QuietMessages quiet;
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    qint64 vmKiB = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            vmKiB = line.mid(7).trimmed().split(' ').first().toLongLong();
    }
    // With 200000 KiB in use the limit is 204,800,000 + 1,073,741,824 = 1,278,541,824 bytes.
    const rlim_t limit = rlim_t(vmKiB) * 1024 + (rlim_t(1) << 30);
    const rlimit rl{limit, limit};
    // A size of 0 means that the line was not found, and the limit would then ignore what is
    // already in use. Code 3 makes the test fail.
    if (vmKiB == 0 || setrlimit(RLIMIT_AS, &rl) != 0)
        std::_Exit(3);
    for (const HostileCase& c : hostileCases())
        readPack(c.bytes);
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes(int(rng() % 200), '\0');
        // With the top bit set in each byte, any four of them read as a length give at least
        // 0x80808080.
        for (char& ch : bytes)
            ch = char(rng() | 0x80);  // large counts and lengths
        readPack(bytes);
    }
    std::_Exit(0);
}

TEST(DataPackHostile, HostileInputStaysWithinMemoryBounds)
{
    // This style starts the test program afresh for the child instead of going on from a fork, and
    // the address limit stays with that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readHostileInputUnderAddressLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// One pack's images may decode to 256 MiB and 4096 images in all, whatever
// each one's own size: a small stream of well-compressed images never grows
// past that, in the stream form or the text form alike.
TEST(DataPackHostile, ImagesOfOnePackShareOneBudget)
{
    // 4096 x 4096 pixels at one bit each: counted as 64 MiB decoded, stored in
    // 2 MiB (random pixels, so deflate cannot shrink them past its limit).
    QImage big(4096, 4096, QImage::Format_Mono);
    std::mt19937 rng(7);
    for (int y = 0; y < big.height(); ++y) {
        // A Mono line of 4096 pixels is 512 bytes, so 128 words; QImage aligns its lines to 32
        // bits, which the cast relies on.
        auto* line = reinterpret_cast<quint32*>(big.scanLine(y));
        for (int x = 0; x < big.bytesPerLine() / 4; ++x)
            line[x] = rng();
    }
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);

    struct Case
    {
        const char* what;
        QImage image;
        int count;  // images written
        int kept;   // images decoded
    };
    // Five images of 64 MiB make 320 MiB; four fill the 256 MiB exactly, so the limit itself is
    // still allowed. The tiny ones take 4 bytes each and can only meet the limit on their number.
    const Case cases[] = {{"five images of 64 MiB", big, 5, 4}, {"4097 one-pixel images", tiny, 4097, 4096}};
    for (const Case& c : cases) {
        VDataPack pack;
        for (int i = 0; i < c.count; ++i)
            pack.setAttribute(QString("i%1").arg(i), QVariant::fromValue(c.image));
        pack.setName("root");
        const QByteArray bytes = pack.toByteArray();
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(testing::Message() << c.what << (form ? " from text" : " from stream"));
            VDataPack read;
            QDataStream::Status status = QDataStream::Ok;
            if (form == 0) {
                QDataStream s(bytes);
                s.setVersion(QDataStream::Qt_5_12);
                s >> read;
                status = s.status();
                EXPECT_EQ(status, QDataStream::ReadCorruptData);
            } else {
                read = VDataPack::fromBase64(QString::fromLatin1(bytes.toBase64()));
            }
            int decoded = 0;
            for (int i = 0; i < c.count; ++i)
                decoded += read.attribute(QString("i%1").arg(i)).value<QImage>().isNull() ? 0 : 1;
            EXPECT_EQ(decoded, c.kept);
            // The last image that fits, i3 or i4095, must be whole: the budget is spent in stream
            // order and the end goes without.
            EXPECT_EQ(read.attribute(QString("i%1").arg(c.kept - 1)).value<QImage>().size(), c.image.size());
        }
    }
}

}  // namespace
