// The processor link as the settings describe it: the processor address with
// its port, the serial port names the library can reach, the baud index, and
// the local address of the chosen network adapter.
#include "linkfixture.h"

#include "core/networkadapters.h"
#include "display/processor/r6linksettings.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

using namespace processortest;

// Each row pairs a text with the expected verdict. The address and port are compared only in
// accepted rows, because a refused text promises nothing about the two outputs. The refused rows
// sit close to valid ones: port 65536 is one past the limit, and 065 differs from 65 only by its
// leading zero.
TEST(ProcessorLinkSettings, TheProcessorAddressIsAnIpv4AddressAndAPortOfOneTo65535)
{
    const struct
    {
        const char* text;
        bool taken;
        int address[4];
        int port;
    } cases[] = {
        {"192.168.0.100:8080", true, {192, 168, 0, 100}, 8080},
        {"10.0.0.5:65535", true, {10, 0, 0, 5}, 65535},
        {"127.0.0.1:1", true, {127, 0, 0, 1}, 1},
        {"10.0.0.5:0", false, {}, 0},
        {"10.0.0.5:65536", false, {}, 0},
        {"10.0.0.5:065", false, {}, 0},
        {"10.0.0.256:80", false, {}, 0},
        {"10.0.0:80", false, {}, 0},
        {"10.0.0.5", false, {}, 0},
        {" 10.0.0.5:80", false, {}, 0},
        {"10.0.0.5:80\n", false, {}, 0},
        {"host.example:80", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The outputs start at -1, which no row expects, so a parser that accepts the text without
        // filling them in fails the comparison.
        int address[4] = {-1, -1, -1, -1};
        int port = -1;
        ASSERT_EQ(parseProcessorAddress(QString::fromLatin1(c.text), address, port), c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(port, c.port);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(address[i], c.address[i]);
    }
}

// 0 is the answer for a name without a usable number. COM names keep their number and may be in
// lower case, while ttyS names count from zero and gain one: ttyS4 gives 5.
TEST(ProcessorLinkSettings, SerialPortNamesGiveTheLibrarysPortNumbers)
{
    const struct
    {
        const char* name;
        int number;
    } cases[] = {
        {"COM1", 1},      {"COM12", 12},   {"com3", 3},         {"/dev/ttyS0", 1}, {"ttyS4", 5},
        {"COM0", 0},      {"COM", 0},      {"COM3x", 0},        {"/dev/ttyUSB0", 0}, {"/dev/ttyS", 0},
        {"../COM1", 0},   {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialPortNumber(QString::fromLatin1(c.name)), c.number) << c.name;
    EXPECT_EQ(serialPortNumber(QObject::tr("无")), 0);
}

TEST(ProcessorLinkSettings, TheSettingsGiveTheLinkOrSayWhyThereIsNone)
{
    // Has to come before the first change: the constructor records the current values and the
    // destructor writes them back, also when the test ends early.
    KeepLinkSettings keep;
    useNetwork(5000);
    QString problem;
    QString note;
    R6LinkTarget target = linkTargetFromSettings(&problem, &note);
    EXPECT_EQ(target.kind, R6LinkTarget::Kind::Network);
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_EQ(target.port, 5000);
    EXPECT_EQ(target.describe(), "network 127.0.0.1:5000 from 0.0.0.0");
    EXPECT_TRUE(note.contains("无效Mac地址")) << "an adapter that is not there lets the system choose";

    useSerial(3);
    // Replaces the 7 stored by useSerial, so the description must show the index read from the
    // settings.
    settings()->setValue(QStringLiteral("N2BaudRateWithR6"), 4);
    target = linkTargetFromSettings(&problem);
    EXPECT_EQ(target.kind, R6LinkTarget::Kind::Serial);
    EXPECT_EQ(target.describe(), "serial COM3, baud index 4");

    // The mode and COM3 stay as they were, so the refusal can come only from the index.
    settings()->setValue(QStringLiteral("N2BaudRateWithR6"), -1);
    EXPECT_EQ(linkTargetFromSettings(&problem).kind, R6LinkTarget::Kind::None);
    EXPECT_TRUE(problem.contains("baud index -1"));
}

TEST(ProcessorLinkSettings, TheChosenAdapterGivesItsOwnLocalAddress)
{
    EXPECT_TRUE(adapterIpv4Address(QStringLiteral("无效Mac地址")).isEmpty());
    EXPECT_TRUE(adapterIpv4Address(QString()).isEmpty());
    const QMap<QString, QString> adapters = collectAdapterMacAddresses();
    if (adapters.isEmpty())
        GTEST_SKIP() << "this machine has no network adapter with an IPv4 address";
    for (auto it = adapters.cbegin(); it != adapters.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QString local = adapterIpv4Address(it.value());
        ASSERT_FALSE(local.isEmpty());
        // One adapter may carry several addresses, so a single entry that matches both the
        // hardware address and the local address is enough.
        bool carried = false;
        for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry& entry : adapter.addressEntries())
                carried = carried || (adapter.hardwareAddress() == it.value() && entry.ip().toString() == local);
        EXPECT_TRUE(carried) << local.toStdString();

        // Made anew in each pass. useNetwork stores the adapter name that matches nothing, so the
        // real hardware address must be written after it.
        KeepLinkSettings keep;
        useNetwork(6000);
        settings()->setValue(QStringLiteral("N2AdapterMacAddressWithR6"), it.value());
        QString note;
        const R6LinkTarget target = linkTargetFromSettings(nullptr, &note);
        EXPECT_TRUE(note.isEmpty());
        EXPECT_EQ(target.describe(), QStringLiteral("network 127.0.0.1:6000 from ") + local);
    }
}
