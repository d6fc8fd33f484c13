/*
 * Feeds the display enumerator invented display lists, connector folders and EDID blocks and
 * checks the records it builds. The fixture swaps in a display source for the whole process and
 * resets the enumerator's static caches before and after each of its tests. EDID bytes come with
 * the source display or, when it has none, from a connector folder under the given root, matched
 * by a normalized connector key. The remaining tests call the EDID and connector helpers directly,
 * and the last one lists the toolkit's own screens.
 */
#include "display/displayenumerator.h"
#include "edidfixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using OstPlatform::SourceDisplay;

namespace {

// Builds one source display. Without EDID bytes, a name can still come from the connector folder.
SourceDisplay fake(const QString& output, QRect rect, bool primary = false, QByteArray edid = {}, QString model = {})
{
    SourceDisplay d;
    d.outputName = output;
    d.monitorRect = rect;
    // The work area ends 40 above the bottom edge, so that it cannot be mistaken for the monitor
    // rectangle in the checks.
    d.workRect = rect.adjusted(0, 0, 0, -40);
    d.primary = primary;
    d.edid = std::move(edid);
    d.model = std::move(model);
    return d;
}

// Feeds the enumerator a display list of the test's own, with fresh caches.
class DisplayEnumeratorTest : public ::testing::Test
{
protected:
    // The caches are static and would carry records over from an earlier test.
    void SetUp() override
    {
        VDisplayEnumerator::resetCaches();
        OstPlatform::setDisplayListSource([this] {
            ++m_listed;
            return m_displays;
        });
    }
    void TearDown() override
    {
        // The installed source captures this, so it has to go before the fixture does.
        OstPlatform::setDisplayListSource({});
        VDisplayEnumerator::resetCaches();
    }

    QVector<SourceDisplay> m_displays;
    // Counts how often the source was asked, which shows whether a cached answer still enumerates.
    int m_listed = 0;
    // Stays empty unless a test adds connectors, which keeps the connectors of the machine running
    // the tests out of the results.
    QTemporaryDir m_drm;
};

QStringList deviceNames(const QList<SystemDisplayInfo>& list)
{
    QStringList names;
    for (const auto& d : list)
        names << d.deviceName;
    return names;
}

// The expected EDID text: the first 128 bytes as 256 upper case hex digits, with any extension
// dropped.
QString hexOf(const QByteArray& edid)
{
    return QString::fromLatin1(edid.left(128).toHex().toUpper());
}

// Joins four displays with four connectors: one plain, one damaged, one disconnected and one
// reached through a link.
TEST_F(DisplayEnumeratorTest, FakeConnectorTreeGivesNamesSizesAndPorts)
{
    using namespace EdidFixture;
    const QString root = m_drm.path();
    const QByteArray good = abc();
    QByteArray corrupt = make(0x04, 0x43, 0x01, 0x00, "XYZ");
    // fixChecksum is deliberately not called here, so the block must be rejected.
    corrupt[20] = char(corrupt[20] + 1);  // the checksum no longer holds
    // A longer file (base block and an extension) is read bounded.
    QByteArray longer = make(0x38, 0xa3, 0x02, 0x00, "LAP");
    longer += QByteArray(4096, char(0x5a));

    QDir(root).mkpath("card0");
    addConnector(root, "card0-HDMI-A-1", true, good);
    addConnector(root, "card0-DP-1", true, corrupt);
    addConnector(root, "card0-DP-2", false, good);  // not connected: never read
    // The kernel lists connectors as links to their device folders.
    addConnector(root, "devices/pci0/card0-eDP-1", true, longer);
    ASSERT_TRUE(QFile::link(root + "/devices/pci0/card0-eDP-1", root + "/card0-eDP-1"));

    // The primary display stands second on purpose; it must come out first, with the others in
    // source order.
    m_displays = {fake("HDMI-1", {1920, 0, 1920, 1080}), fake("eDP-1", {0, 0, 1920, 1080}, true),
                  fake("DP-1", {3840, 0, 1280, 1024}), fake("DP-2", {5120, 0, 800, 600})};

    VDisplayEnumerator enumerator(root);
    const auto all = enumerator.listSystemDisplaysWithEdid();
    ASSERT_EQ(deviceNames(all), QStringList({"eDP-1", "HDMI-1", "DP-1", "DP-2"}));

    EXPECT_TRUE(all[0].primary);
    EXPECT_EQ(all[0].name, "LAP");
    EXPECT_EQ(all[0].edid, hexOf(longer));
    EXPECT_EQ(all[0].monitorRect, (IntRect{0, 0, 1920, 1080}));
    // 1080 - 40 = 1040. IntRect holds left, top, right and bottom, not a width and height.
    EXPECT_EQ(all[0].workRect, (IntRect{0, 0, 1920, 1040}));

    EXPECT_FALSE(all[1].primary);
    EXPECT_EQ(all[1].name, "DEL");
    EXPECT_EQ(all[1].edid, hexOf(good));
    EXPECT_EQ(all[1].edid.size(), 256);
    // The right edge is exclusive: 1920 + 1920 = 3840, where QRect::right() would give 3839.
    EXPECT_EQ(all[1].monitorRect, (IntRect{1920, 0, 3840, 1080}));

    // DP-1 has a damaged EDID and DP-2 is disconnected. Both stay in the list with their
    // rectangles and merely lack name and EDID.
    for (int i : {2, 3}) {
        EXPECT_TRUE(all[i].name.isEmpty()) << i;
        EXPECT_TRUE(all[i].edid.isEmpty()) << i;
    }
    EXPECT_EQ(all[2].monitorRect, (IntRect{3840, 0, 5120, 1024}));

    const auto secondary = enumerator.listSecondaryDisplaysWithEdid();
    EXPECT_EQ(deviceNames(secondary), QStringList({"HDMI-1", "DP-1", "DP-2"}));
    EXPECT_EQ(secondary[0].name, "DEL");
    EXPECT_FALSE(secondary[0].primary);
}

// Checks the order of all three lists when the source does not name the primary display first.
TEST_F(DisplayEnumeratorTest, PrimaryEnumeratedSecondComesFirst)
{
    m_displays = {fake("A", {0, 0, 100, 100}, false, EdidFixture::abc()), fake("B", {100, 0, 100, 100}, true),
                  fake("C", {200, 0, 100, 100})};
    VDisplayEnumerator enumerator(m_drm.path());
    EXPECT_EQ(enumerator.countSystemDisplays(), 3);

    const auto plain = enumerator.listSystemDisplays();
    EXPECT_EQ(deviceNames(plain), QStringList({"B", "A", "C"}));
    EXPECT_TRUE(plain[0].primary);
    EXPECT_FALSE(plain[1].primary);
    EXPECT_TRUE(plain[1].name.isEmpty() && plain[1].edid.isEmpty()) << "the plain list reads no EDID";

    EXPECT_EQ(deviceNames(enumerator.listSystemDisplaysWithEdid()), QStringList({"B", "A", "C"}));
    const auto secondary = enumerator.listSecondaryDisplaysWithEdid();
    EXPECT_EQ(deviceNames(secondary), QStringList({"A", "C"}));
    EXPECT_EQ(secondary[0].name, "DEL");
}

// The cache is judged by the number of displays alone, so a display swapped for another goes
// unnoticed until the count changes.
TEST_F(DisplayEnumeratorTest, CachedListsHoldWhileTheCountHolds)
{
    using namespace EdidFixture;
    m_displays = {fake("P", {0, 0, 100, 100}, true), fake("S", {100, 0, 100, 100}, false, abc())};
    VDisplayEnumerator enumerator(m_drm.path());
    EXPECT_EQ(enumerator.listSystemDisplaysWithEdid()[1].name, "DEL");

    // Another display in place of the first: same count, the cached records stay.
    m_displays[1] = fake("T", {100, 0, 200, 200}, false, make(0x04, 0x43, 0, 0, "NEW"));
    // Taken before the cached call, to show that even a cache hit asks the source once, to learn
    // the count.
    const int listedBefore = m_listed;
    const auto cached = enumerator.listSystemDisplaysWithEdid();
    EXPECT_EQ(m_listed, listedBefore + 1) << "every call enumerates";
    // Still S, although the source now reports T.
    EXPECT_EQ(cached[1].deviceName, "S");
    EXPECT_EQ(cached[1].name, "DEL");
    // The secondary list keeps a cache of its own, built now from the new
    // display and kept in turn although it holds one record fewer than there
    // are displays.
    EXPECT_EQ(enumerator.listSecondaryDisplaysWithEdid()[0].name, "NEW");
    m_displays[1] = fake("V", {100, 0, 200, 200}, false, make(0x04, 0x43, 0, 0, "OLD"));
    // Three states exist side by side now: the full list holds S, the secondary list holds T with
    // the name NEW, and the source reports V.
    EXPECT_EQ(enumerator.listSecondaryDisplaysWithEdid()[0].name, "NEW");
    EXPECT_EQ(enumerator.listSystemDisplaysWithEdid()[1].deviceName, "S");
    // The plain list is never cached.
    EXPECT_EQ(enumerator.listSystemDisplays()[1].deviceName, "V");

    // A third display: the count differs and both lists are built again.
    m_displays.push_back(fake("U", {300, 0, 100, 100}));
    // The count goes from 2 to 3, which drops the stale records: V shows up with its own name OLD.
    const auto rebuilt = enumerator.listSystemDisplaysWithEdid();
    EXPECT_EQ(deviceNames(rebuilt), QStringList({"P", "V", "U"}));
    EXPECT_EQ(rebuilt[1].name, "OLD");
    EXPECT_EQ(deviceNames(enumerator.listSecondaryDisplaysWithEdid()), QStringList({"V", "U"}));
}

// An empty result must not stick: when the count goes from 0 to 1, the list is built with its
// EDID.
TEST_F(DisplayEnumeratorTest, NoDisplayGivesEmptyLists)
{
    VDisplayEnumerator enumerator(m_drm.path());
    EXPECT_EQ(enumerator.countSystemDisplays(), 0);
    EXPECT_TRUE(enumerator.listSystemDisplays().isEmpty());
    EXPECT_TRUE(enumerator.listSystemDisplaysWithEdid().isEmpty());
    EXPECT_TRUE(enumerator.listSecondaryDisplaysWithEdid().isEmpty());
    // Nothing was cached: the first display to appear is built with its EDID.
    m_displays = {fake("P", {0, 0, 10, 10}, true, EdidFixture::abc())};
    EXPECT_EQ(enumerator.listSystemDisplaysWithEdid()[0].name, "DEL");
}

// When the source knows the model, the EDID must carry the same identifier, compared without
// regard to case. On a mismatch the display stays listed, but without name and EDID.
TEST_F(DisplayEnumeratorTest, KnownModelMustMatchTheIdentifier)
{
    struct Case
    {
        const char* model;
        bool accepted;
    };
    const Case cases[] = {{"ABC1234", true}, {"abc1234", true}, {"AbC1234", true}, {"ABC1235", false},
                          {"XYZ1234", false}};
    VDisplayEnumerator enumerator(m_drm.path());
    for (const Case& c : cases) {
        // Each case has one display, so without the reset the second case would get the first
        // one's cached record.
        VDisplayEnumerator::resetCaches();
        m_displays = {fake("P", {0, 0, 10, 10}, true, EdidFixture::abc(), c.model)};
        const auto list = enumerator.listSystemDisplaysWithEdid();
        EXPECT_EQ(list[0].name, c.accepted ? "DEL" : "") << c.model;
        EXPECT_EQ(list[0].edid.isEmpty(), !c.accepted) << c.model;
    }
}

// Identifier and name come from different parts of the block: abc() yields ABC1234 for one and DEL
// for the other.
TEST(Edid, IdentifierNameAndText)
{
    using namespace EdidFixture;
    const QByteArray edid = abc();
    EXPECT_EQ(VDisplayEnumerator::edidIdentifier(edid), "ABC1234");
    // 0x10ac splits into the five-bit letters 4, 5 and 12, giving DEL; the product code is stored
    // low byte first, so a0 7b reads 7BA0.
    EXPECT_EQ(VDisplayEnumerator::edidIdentifier(make(0x10, 0xac, 0xa0, 0x7b, "X")), "DEL7BA0");
    // The product code ends with byte 11, so twelve bytes are needed and eleven give an empty
    // identifier.
    EXPECT_EQ(VDisplayEnumerator::edidIdentifier(edid.left(11)), "");
    EXPECT_EQ(VDisplayEnumerator::edidName(edid), "DEL");

    QByteArray noName = make(0x04, 0x43, 0x34, 0x12, "");
    noName[113] = 0;
    // With the checksum put right, the empty name comes from the missing text and not from a
    // rejected block; edidText still returns the block.
    fixChecksum(noName);
    EXPECT_EQ(VDisplayEnumerator::edidName(noName), "");
    EXPECT_EQ(VDisplayEnumerator::edidText(noName), hexOf(noName));
    EXPECT_EQ(VDisplayEnumerator::edidName(make(0x04, 0x43, 0x34, 0x12, "AB")), "AB") << "ended by the line feed";

    const QString text = VDisplayEnumerator::edidText(edid);
    EXPECT_EQ(text.size(), 256);
    EXPECT_TRUE(text.startsWith("00FFFFFFFFFFFF000443341200"));
    EXPECT_EQ(text, text.toUpper());
}

// A block that fails validation must give an empty name and an empty text, not a partial one.
TEST(Edid, DamagedBlocksAreUnknown)
{
    using namespace EdidFixture;
    const QByteArray good = abc();
    struct Case
    {
        const char* what;
        QByteArray edid;
    };
    QByteArray badSum = good;
    // One flipped bit with the old checksum left in place.
    badSum[60] = char(badSum[60] ^ 0x01);
    QByteArray badHeader = good;
    badHeader[0] = char(0x01);
    // Restoring the checksum leaves the header as the sole defect; the descriptor case below does
    // the same.
    fixChecksum(badHeader);
    QByteArray badDescriptor = good;
    badDescriptor[110] = char(0x07);  // a display descriptor's reserved byte
    fixChecksum(badDescriptor);
    const Case cases[] = {
        {"empty", {}},
        {"one byte", QByteArray(1, '\0')},
        {"header only", good.left(8)},
        {"short", good.left(127)},
        {"bad checksum", badSum},
        {"bad header", badHeader},
        {"bad descriptor", badDescriptor},
        {"all ones", QByteArray(128, char(0xff))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(VDisplayEnumerator::isValidEdid(c.edid)) << c.what;
        EXPECT_EQ(VDisplayEnumerator::edidName(c.edid), "") << c.what;
        EXPECT_EQ(VDisplayEnumerator::edidText(c.edid), "") << c.what;
    }
    EXPECT_TRUE(VDisplayEnumerator::isValidEdid(good));
    EXPECT_TRUE(VDisplayEnumerator::isValidEdid(good + QByteArray(128, '\x12'))) << "an extension follows";
}

// Random bytes rarely pass the checksum, so this is mainly about bounds and about the helpers
// agreeing with isValidEdid. The fixed seed makes a failure repeatable.
TEST(Edid, GarbageOfAnyLengthIsHandled)
{
    // Random blocks of every length up to past two blocks, with and without
    // the header, never read past their end (the address sanitizer build
    // checks) and are accepted only when sound.
    std::mt19937 random(7);
    const QByteArray header = EdidFixture::abc().left(8);
    for (int length = 0; length <= 300; ++length) {
        for (bool withHeader : {false, true}) {
            QByteArray bytes(length, '\0');
            for (char& b : bytes)
                b = char(random());
            // Below eight bytes there is no room for the header, and replace would lengthen the
            // block and spoil the length being tested.
            if (withHeader && length >= 8)
                bytes.replace(0, 8, header);
            const QString name = VDisplayEnumerator::edidName(bytes);
            const QString text = VDisplayEnumerator::edidText(bytes);
            // Whatever the bytes say, a name has at most three characters.
            EXPECT_LE(name.size(), 3);
            EXPECT_TRUE(text.isEmpty() || text.size() == 256);
            EXPECT_EQ(text.isEmpty(), !VDisplayEnumerator::isValidEdid(bytes));
            // The result does not matter here; the call just has to stay within the block.
            VDisplayEnumerator::edidIdentifier(bytes);
        }
    }
}

// Output names and kernel connector names are reduced to TYPE:number. The card prefix and the
// letter in HDMI-A or DVI-D are dropped, DisplayPort becomes DP, and DP-1-2 keeps both numbers.
// Names without a port number, or with a path in front, give an empty key.
TEST(ConnectorKey, OutputAndConnectorSpellingsMeet)
{
    struct Case
    {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"HDMI-1", "HDMI:1"},       {"card0-HDMI-A-1", "HDMI:1"}, {"HDMI1", "HDMI:1"},
        {"HDMI-A-2", "HDMI:2"},     {"card1-DP-3", "DP:3"},       {"DisplayPort-3", "DP:3"},
        {"eDP-1", "EDP:1"},         {"card0-eDP-1", "EDP:1"},     {"DVI-I-1", "DVI:1"},
        {"card0-DVI-D-1", "DVI:1"}, {"DP-1-2", "DP:1-2"},         {"Virtual-1", "VIRTUAL:1"},
        {"card0", ""},              {"screen", ""},               {"", ""},
        {"../HDMI-1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstPlatform::connectorKey(c.name), c.key) << c.name;
}

TEST(ConnectorEdid, ReadsTheConnectedMatchOnly)
{
    using namespace EdidFixture;
    QTemporaryDir drm;
    const QString root = drm.path();
    // Both cards have a connector with the key HDMI:1. The disconnected one comes first in name
    // order and must not end the search.
    addConnector(root, "card0-HDMI-A-1", false, abc());
    addConnector(root, "card1-HDMI-A-1", true, make(0x04, 0x43, 0, 0, "TWO"));
    // The reader cuts the file at kMaxEdidBytes and returns the bytes unchecked; validation is
    // left to the enumerator.
    addConnector(root, "card0-DP-1", true, QByteArray(1000, 'x'));
    addConnector(root, "card0-DP-2", true, {});
    EXPECT_EQ(VDisplayEnumerator::edidName(OstPlatform::readConnectorEdid("HDMI-1", root)), "TWO");
    EXPECT_EQ(OstPlatform::readConnectorEdid("DP-1", root).size(), OstPlatform::kMaxEdidBytes);
    EXPECT_TRUE(OstPlatform::readConnectorEdid("DP-2", root).isEmpty());
    EXPECT_TRUE(OstPlatform::readConnectorEdid("VGA-1", root).isEmpty());
    // A missing folder gives an empty result, just like an unknown connector.
    EXPECT_TRUE(OstPlatform::readConnectorEdid("HDMI-1", root + "/missing").isEmpty());
}

// No display source is installed here, so the enumerator falls back on its own.
TEST(DisplaySource, ScreensStandInWithoutDisplayServer)
{
    // No X display: the toolkit's screens (the offscreen platform's one) are listed.
    const QByteArray saved = qgetenv("DISPLAY");
    // The environment belongs to the whole process. It is put back before the first assertion,
    // since a failed ASSERT returns at once and would leave DISPLAY unset for later tests.
    qunsetenv("DISPLAY");
    VDisplayEnumerator::resetCaches();
    VDisplayEnumerator enumerator;
    const auto list = enumerator.listSystemDisplays();
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list[0].primary);
    // The screen's size depends on the platform, so the test asks merely for a rectangle that is
    // not empty.
    EXPECT_GT(list[0].monitorRect.right, list[0].monitorRect.left);
    EXPECT_GT(list[0].monitorRect.bottom, list[0].monitorRect.top);
}

}  // namespace
