// The datagram format: the envelope as written, and bounded reading of what
// arrives (other member orders and whitespace read the same; truncated,
// oversized and malformed datagrams are refused with a reason).
#include "network/udpwire.h"

#include <gtest/gtest.h>

namespace {

TEST(UdpWireFormat, EnvelopeIsTheIndentedObjectWithSortedMembers)
{
    // The parameters go in with hostIP first and must come out with checkStatus first, so the text
    // is parsed and written anew, not pasted in. The comparison is byte for byte: four-space
    // indents and the final newline count too.
    const QByteArray text = UdpWire::envelope(10002, R"({"hostIP":"10.0.0.2","checkStatus":true})");
    EXPECT_EQ(text, QByteArray("{\n"
                               "    \"OstrevaneDeviceMsg\": 10002,\n"
                               "    \"params\": {\n"
                               "        \"checkStatus\": true,\n"
                               "        \"hostIP\": \"10.0.0.2\"\n"
                               "    }\n"
                               "}\n"));
    // Parameters that are not an object's text travel as an empty object.
    for (const QByteArray& params : {QByteArray(), QByteArray("[1,2]"), QByteArray("{\"a\":"), QByteArray("7")}) {
        // Reading the envelope back shows that unusable parameters cost only themselves: the type
        // 10012 survives and the datagram still parses.
        const UdpWire::Message m = UdpWire::parse(UdpWire::envelope(10012, params));
        ASSERT_TRUE(m.ok) << params.constData();
        EXPECT_EQ(m.type, 10012);
        EXPECT_TRUE(m.params.isEmpty()) << params.constData();
    }
}

TEST(UdpWireFormat, ReadsAnyMemberOrderAndWhitespace)
{
    // The same message three ways: parameters before the type, stray spaces with a CRLF and a tab,
    // and the envelope's own layout.
    for (const QByteArray& text :
         {QByteArray(R"({"params":{"ip":"10.0.0.5"},"OstrevaneDeviceMsg":10001})"),
          QByteArray("{ \"OstrevaneDeviceMsg\" :10001 ,\r\n\t\"params\":{ \"ip\" : \"10.0.0.5\" } }"),
          UdpWire::envelope(10001, R"({"ip":"10.0.0.5"})")}) {
        const UdpWire::Message m = UdpWire::parse(text);
        ASSERT_TRUE(m.ok) << text.constData();
        EXPECT_EQ(m.type, 10001);
        EXPECT_EQ(m.params.value("ip").toString(), "10.0.0.5");
    }
}

TEST(UdpWireFormat, RefusesWhatIsNotOneWholeBoundedObject)
{
    const QByteArray whole = UdpWire::envelope(10001, R"({"ip":"10.0.0.5","name":"left"})");
    // The name alone is kMaxDatagramSize bytes, so the finished envelope exceeds the limit
    // whatever its value.
    QByteArray oversized = UdpWire::envelope(10001, "{\"name\":\"" + QByteArray(UdpWire::kMaxDatagramSize, 'x') + "\"}");
    struct Case
    {
        const char* what;
        QByteArray datagram;
        const char* reason;
    };
    // Cutting at the last brace leaves only the outer object unclosed. The binary case passes its
    // length of 5 because it starts with a zero byte, where a plain C string would end. The 2000
    // nested brackets are balanced, so depth alone makes them unreadable.
    const Case cases[] = {
        {"empty", QByteArray(), "unreadable"},
        {"truncated", whole.left(whole.size() / 2), "unreadable"},
        {"cut before the last brace", whole.left(whole.lastIndexOf('}')), "unreadable"},
        {"oversized", oversized, "oversized"},
        {"an array", QByteArray("[10001, {}]"), "not a JSON object"},
        {"a bare number", QByteArray("10001"), ""},
        {"no type", QByteArray(R"({"params":{}})"), "without a message type"},
        {"a text type", QByteArray(R"({"OstrevaneDeviceMsg":"10001","params":{}})"), "without a message type"},
        {"binary", QByteArray("\x00\xff\xfe{\x01", 5), "unreadable"},
        {"deeply nested", QByteArray(2000, '[') + QByteArray(2000, ']'), "unreadable"},
        {"a key named twice", QByteArray(R"({"s":{"ip":"10.0.0.5"},"s":{"ip":"10.0.0.6"},"OstrevaneDeviceMsg":10009})"),
         "named twice"},
    };
    for (const Case& c : cases) {
        const UdpWire::Message m = UdpWire::parse(c.datagram);
        EXPECT_FALSE(m.ok) << c.what;
        // Matching a fragment leaves the rest of the refusal's wording free to change.
        EXPECT_TRUE(m.refusal.contains(QLatin1String(c.reason))) << c.what << ": " << m.refusal.toStdString();
    }
}

TEST(UdpWireFormat, MachineAddressesArePlainIPv4)
{
    struct Case
    {
        const char* text;
        bool machine;
    };
    const Case cases[] = {
        {"192.168.1.20", true},   {"127.0.0.2", true},      {"10.0.0.255", true},
        {"", false},              {"0.0.0.0", false},       {"255.255.255.255", false},
        {"238.255.43.21", false}, {"192.168.001.020", false}, {"192.168.1", false},
        {"3232235796", false},    {"::1", false},           {"::ffff:192.168.1.20", false},
        {"192.168.1.20 ", false}, {"host.example", false},  {"192.168.1.256", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UdpWire::isMachineIPv4(QString::fromLatin1(c.text)), c.machine) << c.text;

    EXPECT_TRUE(UdpWire::cameFrom(QHostAddress("192.168.1.20"), "192.168.1.20"));
    // A dual-stack socket reports an IPv4 sender in this mapped form, so it has to match the plain
    // text, though isMachineIPv4 refuses the same form as text.
    EXPECT_TRUE(UdpWire::cameFrom(QHostAddress("::ffff:192.168.1.20"), "192.168.1.20"));
    EXPECT_FALSE(UdpWire::cameFrom(QHostAddress("192.168.1.21"), "192.168.1.20"));
    // Both sides are equal here, yet equality is not enough: the unspecified address names no
    // machine.
    EXPECT_FALSE(UdpWire::cameFrom(QHostAddress("0.0.0.0"), "0.0.0.0"));
    EXPECT_FALSE(UdpWire::cameFrom(QHostAddress(), ""));
}

}  // namespace
