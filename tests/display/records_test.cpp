// The display records in pack nodes, and the port, screen and processor items.
#include "core/safeobject.h"
#include "display/monitoritem.h"

#include <gtest/gtest.h>

namespace {

// Spreads four sides over the corners: l goes to both left x values, t to both top y values, and
// so on. The result is an upright rectangle, so tests need four numbers instead of eight.
PointRect quad(double l, double t, double r, double b)
{
    PointRect q;
    q.ltx = q.lbx = l;
    q.rtx = q.rbx = r;
    q.lty = q.rty = t;
    q.lby = q.rby = b;
    return q;
}

// Lists the keys in the order forEachAttribute visits them. Callers compare whole lists, so a
// missing, extra or moved key fails the check.
QStringList keysOf(const VDataPack& node)
{
    QStringList keys;
    node.forEachAttribute([&keys](const QString& key, const QVariant&) { keys << key; });
    return keys;
}

// The thirteen keys a plain record writes, in writing order. The spelling is part of the stored
// form, posInSrceenMangeDlg included: changing a key here or in save alone breaks the match.
// isLocal and locked have no key.
const QStringList kSavedKeys{"guid",     "virtualID",           "name",         "width",     "height",
                             "bNameHidden", "bClosed",          "angle",        "position",  "posInSrceenMangeDlg",
                             "originalrect", "iBindPort",       "edid"};

// Picks values that differ from those of a fresh port, such as width 1280 against 1920 and port 3
// against -1, so a field that is not carried over shows up. isLocal and locked are true so that
// reading them back as false proves they were left out.
st_MonitorInfoStru sampleRecord()
{
    st_MonitorInfoStru r;
    r.guid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    r.virtualID = QStringLiteral("{aaaaaaaa-2222-3333-4444-555555555555}");
    r.width = 1280;
    r.height = 720;
    r.angle = 12.5f;
    r.isLocal = true;
    r.bNameHidden = false;
    r.locked = true;
    r.bClosed = true;
    r.iBindPort = 3;
    // The fractions exercise the rounding on save: 10.4 goes down to 10, 20.6 up to 21, and 1290.5
    // lies halfway and goes to the even 1290.
    r.posInSrceenMangeDlg = quad(10.4, 20.6, 1290.5, 740);
    r.position = quad(0, 0, 1280, 720);
    r.originalrect = QRect(1920, 0, 1280, 720);
    r.name = QStringLiteral("显示口2");
    r.edid = QStringLiteral("00FFFFFFFFFFFF00");
    return r;
}

TEST(MonitorRecord, SavesItsKeysInOrderAndLoadsThemBackExceptTheUnsavedFlags)
{
    const st_MonitorInfoStru saved = sampleRecord();
    VDataPack node;
    saved.save(node);
    EXPECT_EQ(keysOf(node), kSavedKeys);
    EXPECT_EQ(node.attribute("originalrect").toString(), QStringLiteral("1920,0,1280,720"));
    // The corners are written x before y in the order left top, right top, left bottom, right
    // bottom, eight whole numbers in all.
    EXPECT_EQ(node.attribute("posInSrceenMangeDlg").toString(), QStringLiteral("10,21,1290,21,10,740,1290,740"));

    st_MonitorInfoStru loaded;
    loaded.load(node);
    EXPECT_EQ(loaded.guid, saved.guid);
    EXPECT_EQ(loaded.virtualID, saved.virtualID);
    EXPECT_EQ(loaded.width, 1280.f);
    EXPECT_EQ(loaded.height, 720.f);
    EXPECT_FLOAT_EQ(loaded.angle, 12.5f);
    EXPECT_FALSE(loaded.isLocal);  // not saved
    EXPECT_FALSE(loaded.locked);   // not saved
    EXPECT_FALSE(loaded.bNameHidden);
    EXPECT_TRUE(loaded.bClosed);
    EXPECT_EQ(loaded.iBindPort, 3);
    EXPECT_EQ(loaded.posInSrceenMangeDlg, quad(10, 21, 1290, 740));  // rounded, ties to even
    EXPECT_EQ(loaded.position, saved.position);
    EXPECT_EQ(loaded.originalrect, saved.originalrect);
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_EQ(loaded.edid, saved.edid);
}

// load does not leave a field alone when its key is absent: the value becomes zero, false or
// empty. A fresh port starts with 1920 by 1080, a hidden name and port -1, so loading an empty
// node is not the same as keeping a new record.
TEST(MonitorRecord, AnEmptyNodeGivesFreshIdentifiersAndEmptyValuesNotTheDefaults)
{
    st_MonitorInfoStru a;
    st_MonitorInfoStru b;
    a.load(VDataPack());
    b.load(VDataPack());
    EXPECT_TRUE(a.guid.startsWith('{') && a.guid.endsWith('}'));
    // The identifiers are made anew on each load, so two records read from the same empty data
    // still differ.
    EXPECT_NE(a.guid, b.guid);
    EXPECT_NE(a.guid, a.virtualID);
    EXPECT_EQ(a.width, 0.f);
    EXPECT_EQ(a.height, 0.f);
    EXPECT_FALSE(a.bNameHidden);
    EXPECT_EQ(a.iBindPort, 0);
    EXPECT_EQ(a.position, PointRect());
    EXPECT_EQ(a.posInSrceenMangeDlg, PointRect());
    EXPECT_TRUE(a.originalrect.isNull());
    EXPECT_TRUE(a.name.isEmpty());
}

// Fewer than four parts give the null rectangle, and parts after the fourth are ignored. QRect(0,
// 0, 0, 0) compares equal to QRect(), so the row with letters gives the same result whether they
// count as zeros or the text is refused.
TEST(MonitorRecord, OriginalRectNeedsFourParts)
{
    const struct
    {
        const char* text;
        QRect rect;
    } cases[] = {
        {"1,2,3", QRect()},
        {"1,2,3,4", QRect(1, 2, 3, 4)},
        {"1,2,3,4,5", QRect(1, 2, 3, 4)},
        {"", QRect()},
        {"a,b,c,d", QRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        VDataPack node;
        node.setAttribute("originalrect", QString::fromLatin1(c.text));
        st_MonitorInfoStru r;
        r.load(node);
        EXPECT_EQ(r.originalrect, c.rect) << c.text;
    }
}

TEST(MonitorRecord, TextValuesFromAFileConvertAndOnlyWholeSizesSurvive)
{
    VDataPack node;
    node.setAttribute("width", QStringLiteral("1920"));
    // A size with a fraction is not rounded or cut: "1080.5" gives 0, while "1920" above gives
    // 1920.
    node.setAttribute("height", QStringLiteral("1080.5"));
    node.setAttribute("bClosed", QStringLiteral("true"));
    node.setAttribute("iBindPort", QStringLiteral("-1"));
    node.setAttribute("angle", QStringLiteral("90"));
    // Three numbers cannot fill eight coordinates, and load then gives a default PointRect rather
    // than a partly filled one.
    node.setAttribute("position", QStringLiteral("1,2,3"));
    st_MonitorInfoStru r;
    r.load(node);
    EXPECT_EQ(r.width, 1920.f);
    EXPECT_EQ(r.height, 0.f);
    EXPECT_TRUE(r.bClosed);
    EXPECT_EQ(r.iBindPort, -1);
    EXPECT_EQ(r.angle, 90.f);
    EXPECT_EQ(r.position, PointRect());
}

// save neither clears the node nor moves keys that are already there; new keys go to the end, and
// foreign ones such as "other" stay.
TEST(MonitorRecord, SavingOverANodeOverwritesInPlaceKeepingFirstInsertionOrder)
{
    VDataPack node;
    node.setAttribute("edid", QStringLiteral("old"));
    node.setAttribute("other", 7);
    node.setAttribute("guid", QStringLiteral("old"));
    const st_MonitorInfoStru r = sampleRecord();
    r.save(node);
    QStringList expected{"edid", "other", "guid"};
    // The two record keys set beforehand are skipped, which leaves eleven to append: the list
    // starts edid, other, guid, virtualID, name and ends with fourteen keys.
    for (const QString& key : kSavedKeys) {
        if (!expected.contains(key))
            expected << key;
    }
    EXPECT_EQ(keysOf(node), expected);
    EXPECT_EQ(node.attribute("edid").toString(), r.edid);
    EXPECT_EQ(node.attribute("guid").toString(), r.guid);
    EXPECT_EQ(node.attribute("other").toInt(), 7);
}

TEST(MonitorRecord, ProcessorRecordsSaveTheirThreeKeysAfterTheScreenKeys)
{
    // Built from a plain record, so the shared fields come from the sample and just the three
    // processor fields are set here.
    st_R6MonitorInfoStru r(sampleRecord());
    r.cardType = 1;
    r.cardID = 2;
    r.portID = 3;
    VDataPack node;
    r.save(node);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(keysOf(node), (kSavedKeys + QStringList{"cardType", "cardID", "portID"}));
    EXPECT_EQ(node.attribute("portID").toInt(), 3);
}

TEST(MonitorRecord, ProcessorPortBlocksHaveTheDeviceLayout)
{
    st_R6InputPortInfo in;
    // Measures from the start of the block to the end of m_nBContrast, the added 4 stepping over
    // that field itself. Adding, removing or resizing a member in between changes the distance and
    // fails the check.
    EXPECT_EQ(reinterpret_cast<char*>(&in.m_nBContrast) + 4 - reinterpret_cast<char*>(in.deviceBlock()),
              st_R6InputPortInfo::kDeviceBlockBytes);
    st_R6OutputPortInfo out;
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&out.m_nBContrast) + 4 - out.deviceBlock(),
              st_R6OutputPortInfo::kDeviceBlockBytes);
    EXPECT_TRUE(out.m_bEnableOutput);
    EXPECT_EQ(out.screen, -1);
    EXPECT_EQ(in.portType, 1);
    EXPECT_EQ(in.m_screen, -1);

    // A copied card shares its port records.
    st_R6CardInfoStru card;
    // The list holds shared pointers, so copying the card copies pointers and not port records. A
    // change made to a port through one card is seen through the other.
    card.ports << std::make_shared<st_R6InputPortInfo>();
    const st_R6CardInfoStru copy = card;
    EXPECT_EQ(copy.ports.first().get(), card.ports.first().get());
}

// ---- items ----

TEST(MonitorItems, AFreshPortHasTheRecordDefaultsAndItsGuidInBothPlaces)
{
    const QString guid = VSafeObjectRegistry::createGuid();
    VMonitorItem port(guid);
    EXPECT_EQ(port.guid(), guid);
    EXPECT_EQ(port.getInfo().guid, guid);
    EXPECT_EQ(port.getInfo().width, 1920.f);
    EXPECT_EQ(port.getInfo().height, 1080.f);
    EXPECT_EQ(port.getInfo().iBindPort, -1);
    EXPECT_TRUE(port.getInfo().bNameHidden);
    EXPECT_FALSE(port.hasOutputWindow());
    // The registry hands out VSafeObject pointers, so the address of the port is converted to that
    // base before the comparison.
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guid), static_cast<VSafeObject*>(&port));
}

// After setInfo the two identifiers differ: getInfo().guid is the one copied in, while guid() and
// the registry keep the one given at construction. Look an item up by guid(), since the copied one
// finds nothing here.
TEST(MonitorItems, SetInfoCopiesTheRecordButKeepsTheRegisteredGuid)
{
    const QString guid = VSafeObjectRegistry::createGuid();
    VMonitorItem port(guid);
    const st_MonitorInfoStru other = sampleRecord();
    port.setInfo(other);
    EXPECT_EQ(port.getInfo().guid, other.guid);
    EXPECT_EQ(port.getInfo().name, other.name);
    EXPECT_EQ(port.getInfo().originalrect, other.originalrect);
    EXPECT_TRUE(port.getInfo().locked);
    EXPECT_EQ(port.guid(), guid);
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guid), static_cast<VSafeObject*>(&port));
    EXPECT_EQ(VSafeObjectRegistry::instance().find(other.guid), nullptr);
}

TEST(MonitorItems, KindsAreToldApartByType)
{
    VMonitorItem port(VSafeObjectRegistry::createGuid());
    VScreenItem screen(VSafeObjectRegistry::createGuid());
    R6MonitorItem processor(VSafeObjectRegistry::createGuid());
    const struct
    {
        const VMonitorItem* item;
        bool screen;
        // A processor item answers true to both questions, so code that treats the two kinds
        // differently must ask isR6MonitorItem first. A null item is neither kind.
        bool r6;
    } cases[] = {{&port, false, false}, {&screen, true, false}, {&processor, true, true}, {nullptr, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isScreenItem(c.item), c.screen);
        EXPECT_EQ(isR6MonitorItem(c.item), c.r6);
    }
}

TEST(MonitorItems, AProcessorScreenSharesOneRecordBetweenItsTwoViews)
{
    const QString guid = VSafeObjectRegistry::createGuid();
    R6MonitorItem item(guid);
    EXPECT_EQ(item.getInfo().guid, guid);
    EXPECT_EQ(item.getInfo().iBindPort, -1);
    EXPECT_EQ(item.processorInfo().cardType, 0);

    item.setInfo(sampleRecord());
    item.setCardPort(2, 3);
    EXPECT_EQ(item.getInfo().name, sampleRecord().name);
    EXPECT_EQ(item.processorInfo().name, sampleRecord().name);
    // Comparing addresses rather than values shows that both getters return the same object, the
    // plain record being the base part of the processor record. Nothing has to be kept in step
    // between them.
    EXPECT_EQ(&item.getInfo(), static_cast<const st_MonitorInfoStru*>(&item.processorInfo()));
    EXPECT_EQ(item.processorInfo().cardID, 2);
    EXPECT_EQ(item.processorInfo().portID, 3);

    VDataPack node;
    // Saving through the item writes the processor keys as well, sixteen in all, whereas the
    // VScreenItem below writes just the thirteen common ones.
    item.save(node);
    EXPECT_EQ(keysOf(node), (kSavedKeys + QStringList{"cardType", "cardID", "portID"}));
    VDataPack screenNode;
    VScreenItem screen(VSafeObjectRegistry::createGuid());
    screen.save(screenNode);
    EXPECT_EQ(keysOf(screenNode), kSavedKeys);
}

TEST(MonitorItems, LockingWithoutARectOnlyStoresTheFlagAndDestructionUnregisters)
{
    const QString guid = VSafeObjectRegistry::createGuid();
    {
        // The inner block ends the screen's life before the lookup below, which must then find
        // nothing under its guid.
        VScreenItem screen(guid);
        screen.setLocked(true);
        EXPECT_TRUE(screen.getInfo().locked);
        screen.setLocked(false);
        EXPECT_FALSE(screen.getInfo().locked);
    }
    EXPECT_EQ(VSafeObjectRegistry::instance().find(guid), nullptr);
}

}  // namespace
