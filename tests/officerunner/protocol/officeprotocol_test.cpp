// The office protocol: byte-exact frames, round trips of every record, and
// frames a broken or hostile peer may send.
#include "officerunner/protocol/officeprotocol.h"

#include <QDataStream>

#include <gtest/gtest.h>

namespace {

QByteArray frameOf(const QByteArray& blob) { return OfficeProtocol::frame(blob); }

// Runs the two steps a receiver takes: the frame text, without its "<<", becomes a blob, and the
// blob a record. A failure in either step gives nullopt, so the tests need not tell which one
// refused.
std::optional<OfficeReply> replyOfFrameText(const QByteArray& text)
{
    const auto blob = OfficeProtocol::decodeFrameText(text);
    return blob ? OfficeReply::decode(*blob) : std::nullopt;
}

std::optional<OfficeMessage> messageOfFrameText(const QByteArray& text)
{
    const auto blob = OfficeProtocol::decodeFrameText(text);
    return blob ? OfficeMessage::decode(*blob) : std::nullopt;
}

} // namespace

// Pins the bytes on the wire. A change made to encoding and decoding alike, such as swapped
// fields, would pass the round trips below but fail here.
TEST(OfficeProtocol, KnownFramesAreByteExact)
{
    // The Base64 stands for 00000005 ffffffff: the message type as a big-endian 32-bit number,
    // then the marker of a null string in place of the key.
    EXPECT_EQ(frameOf(OfficeMessage::simple(OfficeMessageType::Close).encode()), QByteArray("AAAABf////8=<<"));
    OfficeReply nullReply;
    // Decoded, this is ffffffff 00000000 ffffffff: a null key, the code 0 and a null reason. 12
    // bytes divide evenly by 3, so there is no '=' padding.
    EXPECT_EQ(frameOf(nullReply.encode()), QByteArray("/////wAAAAD/////<<"));
    EXPECT_EQ(OfficeProtocol::heartbeat(), QByteArray("<<"));
    // An empty string is the count 0, not the null marker.
    OfficeReply empty{QStringLiteral(""), 1, QStringLiteral("")};
    EXPECT_EQ(empty.encode().toHex(), QByteArray("000000000000000100000000"));
}

TEST(OfficeProtocol, RecordsRoundTrip)
{
    // Spaces and characters outside ASCII show that the path survives both the string encoding and
    // the frame.
    const QString chinese = QStringLiteral("打开工作薄 /tmp/a b/文档.docx");
    const OfficeMessage messages[] = {
        OfficeMessage::open(OfficeDocumentKind::Word, chinese, QStringLiteral("/tmp/cache dir")),
        OfficeMessage::open(OfficeDocumentKind::PowerPointSharedShow, "/p.pptx", "id7,1920,1080", "id7"),
        OfficeMessage::simple(OfficeMessageType::Close, "id7"),
        OfficeMessage::simple(OfficeMessageType::Shown),
        OfficeMessage::gotoPage(12),
    };
    for (const auto& sent : messages) {
        // chopped(2) takes off the "<<", because decodeFrameText() expects the text in front of
        // the end marker.
        const auto got = messageOfFrameText(frameOf(sent.encode()).chopped(2));
        ASSERT_TRUE(got) << sent.type;
        EXPECT_EQ(got->type, sent.type);
        EXPECT_EQ(got->key, sent.key);
        // QString's == treats null and empty as equal, so the line above would not notice a null
        // key coming back as an empty one.
        EXPECT_EQ(got->key.isNull(), sent.key.isNull());
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->path, sent.path);
        EXPECT_EQ(got->argument, sent.argument);
        EXPECT_EQ(got->page, sent.page);
    }
    const OfficeReply reply{"id7", 0, "12X1920X1080"};
    const auto gotReply = replyOfFrameText(frameOf(reply.encode()).chopped(2));
    ASSERT_TRUE(gotReply);
    EXPECT_EQ(gotReply->key, reply.key);
    EXPECT_TRUE(gotReply->success());
    EXPECT_EQ(gotReply->reason, reply.reason);

    const OfficeHello hello{"0123abcd", 4242};
    const auto gotHello = OfficeHello::decode(hello.encode());
    ASSERT_TRUE(gotHello);
    EXPECT_EQ(gotHello->token, hello.token);
    EXPECT_EQ(gotHello->pid, 4242);

    // The log folder contains a space: the arguments travel as a list, so it has to come back as
    // one item. A missing or an empty third argument is refused below.
    const OfficeRunnerArguments args{"{a}", "/home/u/data dir/Log/Office", "tok"};
    const auto gotArgs = OfficeRunnerArguments::fromList(args.toList());
    ASSERT_TRUE(gotArgs);
    EXPECT_EQ(gotArgs->logFolder, args.logFolder);
    EXPECT_FALSE(OfficeRunnerArguments::fromList({"{a}", "/log"}));
    EXPECT_FALSE(OfficeRunnerArguments::fromList({"{a}", "/log", ""}));
}

TEST(OfficeProtocol, StreamSettingsAreExplicit)
{
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    // Version and byte order are first set to other values than those expected, so the checks pass
    // only if prepareStream() sets both itself.
    stream.setVersion(QDataStream::Qt_4_0);
    stream.setByteOrder(QDataStream::LittleEndian);
    OfficeProtocol::prepareStream(stream);
    EXPECT_EQ(stream.version(), 18);
    EXPECT_EQ(stream.byteOrder(), QDataStream::BigEndian);
}

// Blobs a hostile or broken peer may send: none decodes, none crashes, none is
// taken for a successful reply.
TEST(OfficeProtocol, BrokenFramesAreRefused)
{
    // The blob has 16 bytes: 4 + 2 for "k", 4 for the code and 4 + 2 for "r". Cutting off 3 for
    // the truncated case ends it inside the count of the last string.
    const QByteArray goodReply = OfficeReply{"k", 0, "r"}.encode();
    // The count claims 2147483646 bytes while 8 follow. It is even, so the odd-count rule does not
    // catch it; it must be refused for reaching past the end.
    QByteArray hugeCount = QByteArray::fromHex("7ffffffe") + QByteArray(8, '\0');
    // Strings are counted in bytes of UTF-16, two to a unit, so a count of 3 cannot be right even
    // though the 3 bytes are there.
    QByteArray oddCount = QByteArray::fromHex("00000003") + QByteArray(3, 'a') + QByteArray(8, '\0');
    // The count 0x00100000 is 1048576, and that many bytes really follow.
    QByteArray overBound = QByteArray::fromHex("00100000") + QByteArray(0x100000, 'a');
    struct Case {
        const char* name;
        QByteArray text; // frame text without "<<"
    } cases[] = {
        {"bad Base64 character", QByteArray("AAAA*AAA")},
        {"a '<' inside", QByteArray("AA<A")},
        {"bad padding", QByteArray("AAAAB===")},
        {"truncated reply", goodReply.left(goodReply.size() - 3).toBase64()},
        {"trailing bytes", (goodReply + "x").toBase64()},
        {"string count past the end", hugeCount.toBase64()},
        {"odd string count", oddCount.toBase64()},
        {"string past the bound", overBound.toBase64()},
        {"empty frame", QByteArray()},
    };
    // Every text goes through both decoders, as a reply and as a message, since either end may
    // receive it.
    for (const auto& c : cases) {
        EXPECT_FALSE(replyOfFrameText(c.text)) << c.name;
        EXPECT_FALSE(messageOfFrameText(c.text)) << c.name;
    }
    // Unknown message types and a truncated Open are ignored by the runner.
    QByteArray unknown = OfficeMessage::simple(OfficeMessageType::Close).encode();
    // The type is big-endian in the first 4 bytes, so index 3 is its lowest byte and the type
    // becomes 9.
    unknown[3] = 9;
    EXPECT_FALSE(OfficeMessage::decode(unknown));
    const QByteArray open = OfficeMessage::open(OfficeDocumentKind::Excel, "/a.xlsx", "/c").encode();
    EXPECT_FALSE(OfficeMessage::decode(open.left(open.size() - 1)));
    EXPECT_FALSE(OfficeHello::decode(OfficeHello{"", 1}.encode()));
}

// Each case feeds its reads one at a time and takes all complete frames after every one, as a
// socket would deliver them. The last column is what must stay buffered: of the partial frame its
// 4 bytes, otherwise nothing.
TEST(OfficeFrameReader, SplitGluedAndHeartbeats)
{
    const QByteArray a = frameOf(OfficeReply{"a", 0, ""}.encode());
    const QByteArray b = frameOf(OfficeReply{"b", 1, "失败"}.encode());
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        int frames;
        int heartbeats; // empty frames among them
        int left;
    } cases[] = {
        {"one whole frame", {a}, 1, 0, 0},
        {"split in the middle", {a.left(5), a.mid(5)}, 1, 0, 0},
        {"split inside the end marker", {a.chopped(1), a.right(1)}, 1, 0, 0},
        {"two glued", {a + b}, 2, 0, 0},
        {"glued with a partial third", {a + b.left(4)}, 1, 0, 4},
        {"heartbeat glued behind", {a + "<<"}, 2, 1, 0},
        {"byte by byte", {}, 2, 0, 0},
    };
    for (auto& c : cases) {
        // The byte-by-byte case has an empty list in the table and gets its reads here, one for
        // each byte of both frames. Every end marker is thereby split between two reads.
        if (c.reads.isEmpty())
            for (char ch : a + b)
                c.reads.append(QByteArray(1, ch));
        OfficeFrameReader reader;
        QList<QByteArray> texts;
        for (const auto& read : c.reads) {
            ASSERT_TRUE(reader.append(read)) << c.name;
            texts += reader.takeAllFrameTexts();
        }
        EXPECT_EQ(texts.size(), c.frames) << c.name;
        // A heartbeat is a frame with nothing before its "<<", so it comes out as an empty text
        // and is counted as such.
        EXPECT_EQ(int(std::count(texts.begin(), texts.end(), QByteArray())), c.heartbeats) << c.name;
        EXPECT_EQ(reader.bufferedBytes(), c.left) << c.name;
        if (!texts.isEmpty() && !texts.first().isEmpty()) {
            EXPECT_EQ(replyOfFrameText(texts.first())->key, QStringLiteral("a")) << c.name;
        }
    }
}

TEST(OfficeFrameReader, RunnerHeartbeatRule)
{
    // A heartbeat that begins a read is taken alone; the frame glued behind it
    // waits for the next read.
    const QByteArray close = frameOf(OfficeMessage::simple(OfficeMessageType::Close).encode());
    OfficeFrameReader reader;
    ASSERT_TRUE(reader.append("<<" + close));
    EXPECT_TRUE(reader.takeLeadingHeartbeat());
    // The buffer now begins with the Close frame, so there is no second heartbeat to take, and the
    // failed try must leave that frame whole.
    EXPECT_FALSE(reader.takeLeadingHeartbeat());
    EXPECT_EQ(reader.bufferedBytes(), close.size());
    const auto text = reader.takeFrameText();
    ASSERT_TRUE(text);
    EXPECT_EQ(messageOfFrameText(*text)->type, qint32(OfficeMessageType::Close));
}

TEST(OfficeFrameReader, BufferIsCapped)
{
    OfficeFrameReader reader(64);
    EXPECT_TRUE(reader.append(QByteArray(60, 'A')));
    // 60 + 10 exceeds the cap of 64. The reader then drops what it held and stays closed: even the
    // two bytes of a heartbeat are refused afterwards, and no frame comes out.
    EXPECT_FALSE(reader.append(QByteArray(10, 'A')));
    EXPECT_TRUE(reader.overflowed());
    EXPECT_EQ(reader.bufferedBytes(), 0);
    EXPECT_FALSE(reader.append("<<"));
    EXPECT_FALSE(reader.takeFrameText());
    // The production cap holds far more than any record.
    OfficeFrameReader big;
    // The cap itself is still allowed; one byte more is not.
    EXPECT_TRUE(big.append(QByteArray(OfficeProtocol::MaxBufferBytes, 'A')));
    EXPECT_FALSE(big.append("A"));
}
