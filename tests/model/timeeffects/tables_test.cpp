// The key-framed effects' own tables: the attribute rows of every kind, the
// registry filled before main, the key-point curves, and the saved form of one
// effect item (no file item involved).

#include "model/timeeffects/effectkinds.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Attribute = VEffectItem::Attribute;

// Returns a reference in both cases; for an unknown type it is a static empty table. A missing
// table then fails a size check and is not a null dereference.
const QVector<Attribute>& rowsOf(int typeBit)
{
    static const QVector<Attribute> none;
    const QVector<Attribute>* rows = timeEffectAttributes(typeBit);
    return rows ? *rows : none;
}

// A kind with no file item behind it: created straight from the registry.
std::unique_ptr<VEffectItem> makeItem(int typeBit)
{
    // value() on a missing key gives a default entry whose create function is empty, so an unknown
    // type ends in a null pointer. The caller owns the item that is made.
    const TimeEffectEntry entry = timeEffectRegistry().value(typeBit);
    return std::unique_ptr<VEffectItem>(entry.create ? entry.create(nullptr) : nullptr);
}

// Translates every text of the effect items' context, as a language pack would.
class EverythingTranslated : public QTranslator
{
public:
    // Answers for one context and returns a null string for the rest, which Qt takes as having no
    // translation here.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return QLatin1String(context) == QLatin1String("VEffectItem") ? QStringLiteral("T:") + QString::fromUtf8(source)
                                                                       : QString();
    }
    // A QTranslator without a loaded file calls itself empty, and installTranslator() then returns
    // early without announcing the language change.
    bool isEmpty() const override { return false; }
};

}  // namespace

TEST(TimeEffectTables, EveryKindHasItsRowsInOrderWithTheirRangesAndFormats)
{
    struct Row
    {
        int typeBit;
        int count;  // rows of the kind
        int index;  // the row checked
        const char* label;
        const char* format;
        // Which ends are hard: 0 neither, 1 the minimum alone, 3 both. minimum and maximum are
        // filled in even where an end is open, as for position, which lists 0 to 1000 with limits
        // 0.
        int limits;
        double minimum;
        double maximum;
        bool wholeNumbers;
    };
    const Row rows[] = {
        {0x1, 2, 0, "X", "%1", 0, 0, 1000, true},
        {0x2, 2, 1, "H", "%1px", 1, 1, 1000, true},
        {0x4, 1, 0, "角度", "%1°", 1, 0, 360, true},
        {0x8, 1, 0, "音量", "%1%", 3, 0, 100, true},
        {0x10, 4, 3, "右", "%1%", 3, 0, 100, true},
        {0x20, 4, 2, "对比度", "%1", 3, -100, 100, true},
        {0x40, 1, 0, "半径", "%1", 3, 0, 100, true},
        {0x80, 5, 0, "宽度", "%1", 3, 0, 40, false},
        {0x80, 5, 4, "透明度", "%1", 3, 0, 100, true},
        {0x100, 6, 5, "渐变", "%2", 3, 0, 50, true},
        {0x200, 3, 1, "X偏移", "%2", 3, 0, 100, true},
        {0x400, 2, 1, "倍数", "%1", 3, 0, 1, false},
        {0x800, 4, 3, "容差", "%1", 3, 0, 1, false},
        {0x1000, 3, 0, "红", "%1", 3, -100, 100, true},
        {0x2000, 4, 3, "偏移角度", "%1°", 3, 0, 360, true},
        {0x4000, 4, 3, "数量", "%1", 3, 0, 5, false},
        {0x8000, 4, 3, "角度", "%1°", 0, 0, 360, true},
        {0x10000, 6, 4, "水平块数", "%1", 3, 0, 200, true},
        {0x20000, 5, 3, "倍数", "%1", 3, 0, 6, false},
        {0x40000, 3, 2, "融合", "%1", 3, 0, 100, true},
        {0x80000, 1, 0, "程度", "%1", 3, 0, 100, true},
        {0x100000, 3, 0, "中心点X", "%2", 3, 0, 100, true},
        {0x200000, 3, 2, "程度", "%1", 3, 0, 100, true},
        {0x400000, 8, 4, "大小", "%1", 3, 0, 2, false},
        {0x400000, 8, 6, "旋转角度", "%1", 3, 0, 359, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("type bit 0x%1 row %2").arg(r.typeBit, 0, 16).arg(r.index).toStdString());
        const QVector<Attribute>& table = rowsOf(r.typeBit);
        // Has to stop the test on a mismatch, since at() below requires the index to exist.
        ASSERT_EQ(table.size(), r.count);
        const Attribute& a = table.at(r.index);
        EXPECT_EQ(a.name, QString::fromUtf8(r.label));
        EXPECT_EQ(a.format, QString::fromUtf8(r.format));
        EXPECT_EQ(a.limits, r.limits);
        EXPECT_EQ(a.minimum, r.minimum);
        EXPECT_EQ(a.maximum, r.maximum);
        EXPECT_EQ(a.wholeNumbers, r.wholeNumbers);
    }
    int total = 0;
    for (int bit = 0; bit < 23; ++bit)
        total += rowsOf(1 << bit).size();
    // The sampled rows pin the row count of each kind, and this sum confirms the 79 rows once more
    // across bits 0 to 22.
    EXPECT_EQ(total, 79);
}

TEST(TimeEffectTables, ARowShowsAndBoundsItsValueByItsOwnRule)
{
    struct Case
    {
        int typeBit;
        int index;
        double value;
        const char* text;
        const char* suffix;
        double editorMinimum;
        double editorMaximum;
        int decimals;
    };
    // An open end becomes 99999 or -99999 in the editor. Texts are not clamped: 5000 shows as
    // "5000px" although the row's maximum is 1000. Rounding follows the row, so 12.4 is "12" for
    // whole numbers and "12.40" otherwise, and the suffix is whatever follows the placeholder in
    // the format.
    const Case cases[] = {
        {0x8, 0, 12.4, "12%", "%", 0, 100, 0},             // volume: both ends hard
        {0x2000, 0, 12.4, "12", "", 0, 100, 0},            // "%2" shows like "%1"
        {0x80, 0, 12.4, "12.40", "", 0, 40, 2},            // two decimals
        {0x1, 0, -500, "-500", "", -99999, 99999, 0},      // position: no hard end
        {0x2, 0, 5000, "5000px", "px", 1, 99999, 0},       // zoom: only the lower end
        {0x4, 0, 90, "90°", "°", 0, 99999, 0},             // rotation: only the lower end
        {0x8000, 3, 720, "720°", "°", -99999, 99999, 0},   // swirl angle: open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("type bit 0x%1 row %2").arg(c.typeBit, 0, 16).arg(c.index).toStdString());
        // value() hands back a copy, kept alive by the const reference. A missing row would give a
        // default attribute and fail the comparisons without crashing.
        const Attribute& a = rowsOf(c.typeBit).value(c.index);
        EXPECT_EQ(a.valueText(c.value), QString::fromUtf8(c.text));
        EXPECT_EQ(a.suffix(), QString::fromUtf8(c.suffix));
        EXPECT_EQ(a.editorMinimum(), c.editorMinimum);
        EXPECT_EQ(a.editorMaximum(), c.editorMaximum);
        EXPECT_EQ(a.decimals(), c.decimals);
    }
}

TEST(TimeEffectTables, LabelsStayTheSourceTextsWhenATranslatorComesLater)
{
    EverythingTranslated translator;
    QCoreApplication::installTranslator(&translator);
    // Row texts were stored when the tables were built, so a translator installed afterwards
    // cannot reach them.
    EXPECT_EQ(rowsOf(0x8).value(0).name, QStringLiteral("音量"));
    EXPECT_EQ(rowsOf(0x4).value(0).format, QStringLiteral("%1°"));
    // Display names are asked for when shown, so they follow the translator.
    EXPECT_EQ(makeItem(0x8)->displayName(), QStringLiteral("T:声音"));
    // The translator must be gone before the next line, which expects the source text of a display
    // name again. It also lives on this function's stack and must not stay installed.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(makeItem(0x400000)->displayName(), QStringLiteral("阴影"));
}

TEST(TimeEffectRegistry, HoldsTheTwentyThreeKindsUnderTheirSingleBits)
{
    // Indexed by bit number, as are the row counts below: entry 3 belongs to type 1 << 3 = 0x8.
    const char* names[] = {"位置", "缩放",   "旋转",    "声音",    "裁剪",   "色度调整", "羽化",     "边框",
                           "闪屏", "抖动",   "自动缩放", "抠像",    "RGB校色", "万花筒",   "鱼眼",     "旋涡",
                           "马赛克", "放大", "偏移",    "模糊",    "缩放模糊", "旋转模糊", "阴影"};
    const int rowCounts[] = {2, 2, 1, 1, 4, 4, 1, 5, 6, 3, 2, 4, 3, 4, 4, 4, 6, 5, 3, 1, 3, 3, 8};
    QList<int> expectedKeys;
    for (int bit = 0; bit < 23; ++bit)
        expectedKeys << (1 << bit);
    EXPECT_EQ(timeEffectRegistry().keys(), expectedKeys);
    for (int bit = 0; bit < 23; ++bit) {
        SCOPED_TRACE(bit);
        const auto item = makeItem(1 << bit);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->typeBit(), 1 << bit);
        EXPECT_EQ(item->displayName(), QString::fromUtf8(names[bit]));
        EXPECT_TRUE(item->keyPoints().isEmpty());
        EXPECT_EQ(timeEffectRegistry().value(1 << bit).attributes().size(), rowCounts[bit]);
        // Nothing applied and no file item: zeros, one per row.
        EXPECT_EQ(timeEffectRegistry().value(1 << bit).currentValues(nullptr), QVector<double>(rowCounts[bit], 0.0));
    }

    // Registering again replaces the entries; the tables stay the same objects.
    const QVector<Attribute>* before = timeEffectAttributes(0x80);
    registerTimeEffectKinds();
    EXPECT_EQ(timeEffectRegistry().size(), 23);
    // Compares addresses, not contents. Pointers to a table handed out earlier therefore remain
    // usable after the kinds are registered again.
    EXPECT_EQ(timeEffectAttributes(0x80), before);
}

TEST(TimeEffectRegistry, ATypeBitWithoutAKindGivesNothing)
{
    // 3 joins two valid bits, and 0x800000 is the first bit above the 23 kinds, whose highest is
    // 0x400000. The lookup wants an exact key, so neither these nor 0 nor a negative number
    // matches.
    for (int typeBit : {0, 3, 0x800000, -1, 0x40000000}) {
        SCOPED_TRACE(typeBit);
        EXPECT_EQ(createTimeEffectItem(typeBit, nullptr), nullptr);
        EXPECT_EQ(timeEffectAttributes(typeBit), nullptr);
        EXPECT_EQ(__EFfectItemDefine::kindDisplayName(typeBit), QString());
    }
}

TEST(TimeEffectCurves, EachCurveWeighsTheFractionByItsFormula)
{
    struct Case
    {
        int curve;
        double x;
        double weight;
    };
    // Curve 0 is x, curve 1 is x * x, curve 2 matches 1 - (1 - x)^2. Curve 3 has two halves that
    // meet at 0.5: 2 * x * x gives 0.125 at 0.25, and 1 - 2 * (1 - x)^2 gives 0.875 at 0.75. At
    // -0.5 it gives 1 - 2 * 2.25 = -3.5, so a fraction below 0 takes the second formula, not the
    // first.
    const Case cases[] = {
        {0, 0.3, 0.3},  {1, 0.5, 0.25},   {2, 0.5, 0.75},  {3, 0.25, 0.125}, {3, 0.5, 0.5},
        {3, 0.75, 0.875}, {3, 1.0, 1.0}, {3, -0.5, -3.5}, {2, 1.0, 1.0},    {1, 0.0, 0.0},
    };
    ASSERT_EQ(keyPointCurves().keys(), (QList<int>{0, 1, 2, 3}));
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(keyPointCurves().value(c.curve)(c.x), c.weight) << "curve " << c.curve << " at " << c.x;
}

TEST(TimeEffectItem, BlendsTheNeighbouringKeyPointsAndHoldsTheEndsOutside)
{
    const auto item = makeItem(0x10);  // four values
    item->appendKeyPoints({{0, {0, 10, 20, 30}}, {1000, {100, 10, 0, 30}}, {3000, {0, 0, 0, 0}}});
    struct Case
    {
        qint32 time;
        QVector<double> values;
    };
    // 250 is a quarter of the way from 0 to 1000: 0 to 100 gives 25 and 20 to 0 gives 15. 2000 is
    // half of the way from 1000 to 3000, so 100, 10, 0, 30 become 50, 5, 0, 15. These fractions
    // are exact in binary, which is why plain equality works.
    const Case cases[] = {
        {-5000, {0, 10, 20, 30}},  {0, {0, 10, 20, 30}},   {250, {25, 10, 15, 30}}, {1000, {100, 10, 0, 30}},
        {2000, {50, 5, 0, 15}},    {3000, {0, 0, 0, 0}},   {9000, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item->valuesAt(c.time), c.values) << "at " << c.time;
    // Without key points there is nothing to hold at the ends, so the result is an empty list and
    // not four zeros.
    EXPECT_TRUE(makeItem(0x10)->valuesAt(0).isEmpty());
}

TEST(TimeEffectItem, SavesItsKeyPointsInThePositionalNodeFormAndLoadsThemBack)
{
    const auto item = makeItem(0x200);  // three values
    item->appendKeyPoints({{-86400000, {1, 2, 3}}, {86400000, {1, 2, 3}}});
    VDataPack node;
    item->save(node);
    // On the effect node "_key0" is the current index and "_key1" the position of the child that
    // holds the key-point list.
    EXPECT_EQ(node.attribute("_key0").toInt(), 0);
    EXPECT_EQ(node.attribute("_key1").toInt(), 0);
    ASSERT_EQ(node.childCount(), 1);
    // The nesting runs effect, list, point, pair, values, and then one node per number. The pair
    // carries the time in "_key0"; the numbers sit one level deeper, each in the "_key0" of its
    // own node.
    const VDataPack list = node.childAt(0);
    ASSERT_EQ(list.childCount(), 2);
    const qint32 times[] = {-86400000, 86400000};
    for (int i = 0; i < 2; ++i) {
        const VDataPack point = list.childAt(i);
        EXPECT_EQ(point.attribute("_key0").toInt(), 0);
        const VDataPack pair = point.childAt(0);
        EXPECT_EQ(pair.attribute("_key0").toInt(), times[i]);
        EXPECT_EQ(pair.attribute("_key1").toInt(), 0);
        const VDataPack values = pair.childAt(0);
        ASSERT_EQ(values.childCount(), 3);
        EXPECT_EQ(values.childAt(2).attribute("_key0").toDouble(), 3.0);
        EXPECT_EQ(values.childAt(2).name(), VDataPack().name());
    }

    // Saved behind two children already there: the list is the third child.
    VDataPack crowded;
    crowded.appendChild(VDataPack());
    crowded.appendChild(VDataPack());
    item->save(crowded);
    // The saved index counts the children that were there before, so loading finds the list by
    // position without mistaking the first child for it.
    EXPECT_EQ(crowded.attribute("_key1").toInt(), 2);
    const auto other = makeItem(0x200);
    int refreshed = 0;
    QObject::connect(other.get(), &VEffectItem::refreshEffect, [&] { ++refreshed; });
    other->load(crowded);
    EXPECT_EQ(other->keyPoints(), item->keyPoints());
    EXPECT_EQ(refreshed, 1);
}

TEST(TimeEffectItem, LoadingTakesWhatTheNodeHoldsAndNeverFails)
{
    const auto item = makeItem(0x40);
    VDataPack withIndex;
    // Sets the index to 3 while giving no list. The cases below never write "_key0" on the effect
    // node, so this 3 has to survive all of them.
    withIndex.setAttribute("_key0", 3);
    item->load(withIndex);
    EXPECT_EQ(item->currentIndex(), 3);

    struct Case
    {
        const char* what;
        std::function<VDataPack()> node;
        QVector<KeyPoint> points;
    };
    // Builds one point by hand in the same nesting that saving produces, so that single parts can
    // be left out or given a wrong type.
    auto pointNode = [](const QVariant& time, const QVariantList& values) {
        VDataPack v;
        for (const QVariant& value : values) {
            VDataPack n;
            n.setAttribute("_key0", value);
            v.appendChild(n);
        }
        VDataPack x;
        x.setAttribute("_key0", time);
        x.setAttribute("_key1", 0);
        x.appendChild(v);
        VDataPack p;
        p.setAttribute("_key0", 0);
        p.appendChild(x);
        return p;
    };
    // The list is the sole child, at position 0. Passing 5 or -1 as the index makes the effect
    // node point at a child that does not exist.
    auto effectNode = [](const QVector<VDataPack>& points, const QVariant& listIndex = 0) {
        VDataPack list;
        for (const VDataPack& p : points)
            list.appendChild(p);
        VDataPack e;
        e.setAttribute("_key1", listIndex);
        e.appendChild(list);
        return e;
    };
    // Damage is read as far as possible: a missing pair still yields a point, at time 0 with no
    // values, and a missing values node keeps the time 7. Only an unusable list index or an absent
    // list leaves no key points at all.
    const Case cases[] = {
        {"no key-point list", [] { return VDataPack(); }, {}},
        {"a value that is no number reads as 0",
         [&] { return effectNode({pointNode(40, {QVariant("x"), QVariant(2.5)})}); }, {{40, {0, 2.5}}}},
        {"a pair without its values", [&] {
             VDataPack p;
             p.setAttribute("_key0", 0);
             VDataPack x;
             x.setAttribute("_key0", 7);
             p.appendChild(x);
             return effectNode({p});
         }, {{7, {}}}},
        {"a key point without its pair", [&] { return effectNode({VDataPack()}); }, {{0, {}}}},
        {"a list index past the children", [&] { return effectNode({pointNode(1, {1.0})}, 5); }, {}},
        {"a negative list index", [&] { return effectNode({pointNode(1, {1.0})}, -1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the load something to replace. If it merged or returned early, the point at time 1
        // with value 9 would still be in the list, even in the cases that expect none.
        item->appendKeyPoints({{1, {9}}});
        int refreshed = 0;
        const auto connection = QObject::connect(item.get(), &VEffectItem::refreshEffect, [&] { ++refreshed; });
        item->load(c.node());
        // The lambda holds a reference to this round's counter, so the connection has to end
        // before the counter goes out of scope; a later load would otherwise write to a dead
        // variable.
        QObject::disconnect(connection);
        EXPECT_EQ(item->keyPoints(), c.points);
        EXPECT_EQ(item->currentIndex(), 3);  // no "_key0": kept
        // The signal comes once per load, whether or not the node held any key points, so a
        // listener also learns that the list was emptied.
        EXPECT_EQ(refreshed, 1);
    }
}
