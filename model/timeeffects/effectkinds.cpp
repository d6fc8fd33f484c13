/*
 * Describes the key-framed effect kinds in one static table and registers them, together with the
 * easing curves, in the process-wide maps. From each table entry come the attribute rows an editor
 * shows, the function that creates the item, and the function that reads the file item's present
 * values. Four kinds read the render rect or the volume; the others read the applied catalogue
 * effect and convert each parameter with its row's rule. registerTimeEffectKinds must run before
 * effects are created or attribute tables asked for.
 */
#include "model/timeeffects/effectkinds.h"

#include "effects/effectcatalogue.h"
#include "model/programfileitem.h"
#include "model/renderrect.h"

#include <QCoreApplication>

#include <array>
#include <cmath>

namespace {

using Attribute = VEffectItem::Attribute;
using Rule = float (*)(float);

// How a catalogue parameter becomes a value in its row's unit; single precision.
float times100(float p) { return p * 100.0f; }
float times255(float p) { return p * 255.0f; }
// The rule belongs to the row and not to the parameter name: "sampleSpeed" is scaled by 10 in one
// kind and by 100 in two others.
float times10(float p) { return p * 10.0f; }
// Fits a parameter with a very small range to a row of 0 to 100: 0.05 becomes 100.
float times2000(float p) { return p * 2000.0f; }
float plain(float p) { return p; }
// Moves a parameter whose neutral point is 0.5 to a scale around zero: 0 becomes -100, 0.5 becomes
// 0 and 1 becomes 100.
float centred200(float p) { return p * 200.0f - 100.0f; }
// A longer period gives a lower frequency: 5500 becomes 0, 2000 becomes 35 and 500 becomes 50,
// which spans the 0 to 50 of the rows that use it.
float frequency(float period) { return (5500.0f - period) / 100.0f; }
// A block fraction as a block count; no blocks for a zero fraction.
float blockCount(float fraction) { return fraction != 0.0f ? 1.0f / fraction : 0.0f; }

// Filled by position in the table: label, format and range first, then parameter and rule for
// catalogue kinds. catalogueValues calls the rule without a check, so each row of a kind without
// fileItemValues needs both param and rule.
struct RowDesc
{
    const char* label;
    const char* format;
    double minimum;
    double maximum;
    const char* param = nullptr;  // catalogue parameter the value comes from
    Rule rule = nullptr;
    // The same bits as in Attribute: 1 makes the minimum hard, 2 the maximum, 3 both and 0
    // neither. A bound that is not hard leaves the editor open to 99999 or -99999.
    int limits = 3;
    bool wholeNumbers = true;
    bool translated = true;  // label through translation
};

struct KindDesc
{
    int typeBit;
    const char* displayName;
    // The row order is the order of the values in a key point. Saved key points carry no row
    // names, so reordering or inserting rows changes what stored values mean.
    std::vector<RowDesc> rows;
    QVector<double> (*fileItemValues)(VProgramFileItemBase*) = nullptr;  // the four kinds of the item itself
    VEffectItem* (*create)(VProgramFileItemBase*) = nullptr;
};

RowDesc untranslated(RowDesc row, int limits)
{
    row.translated = false;
    row.limits = limits;
    return row;
}

// For rows with a small range such as 0 to 1, where no decimals would show 0.35 as 0.
RowDesc twoDecimals(RowDesc row)
{
    row.wholeNumbers = false;
    return row;
}

RowDesc limited(RowDesc row, int limits)
{
    row.limits = limits;
    return row;
}

// Stands in when there is nothing to read, so a key point still has one value per row.
QVector<double> zeros(int count) { return QVector<double>(count, 0.0); }

// The centre of the destination, taken as the midpoint of one diagonal, which stays the centre
// when the rectangle is rotated. Corners (100, 50) and (500, 250) give 300 and 150.
QVector<double> positionValues(VProgramFileItemBase* item)
{
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return zeros(2);
    // destRect is virtual: for a rect placed through a view mapper it yields the canvas place, so
    // the values are in canvas and not view coordinates.
    const PointRect& q = rect->destRect();
    return {(q.ltx + q.rbx) * 0.5, (q.lty + q.rby) * 0.5};
}

float edgeLength(double ax, double ay, double bx, double by)
{
    const float dx = float(bx) - float(ax);
    const float dy = float(by) - float(ay);
    return std::sqrt(dx * dx + dy * dy);
}

// Width is the length of the top edge and height that of the right edge, measured between corners
// and not as differences of x and y, so a 400 by 200 rect turned by 90 degrees still gives 400 and
// 200.
QVector<double> zoomValues(VProgramFileItemBase* item)
{
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return zeros(2);
    const PointRect& q = rect->destRect();
    return {double(edgeLength(q.ltx, q.lty, q.rtx, q.rty)), double(edgeLength(q.rtx, q.rty, q.rbx, q.rby))};
}

QVector<double> rotateValues(VProgramFileItemBase* item)
{
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    return {rect ? double(rect->rotation()) : 0.0};
}

QVector<double> volumeValues(VProgramFileItemBase* item) { return {item ? double(item->volume()) : 0.0}; }

template <class K>
VEffectItem* make(VProgramFileItemBase* item)
{
    return new K(item);
}

namespace K = __EFfectItemDefine;

// Static, since the registered functions keep references into this array for the rest of the
// program. The size 23 is repeated in attributeTable, so a new kind means changing both.
const std::array<KindDesc, 23>& kindDescs()
{
    static const std::array<KindDesc, 23> descs{{
        {0x1, "位置",
         {untranslated({"X", "%1", 0, 1000}, 0), untranslated({"Y", "%1", 0, 1000}, 0)},
         positionValues, make<K::Position>},
        {0x2, "缩放",
         {untranslated({"W", "%1px", 1, 1000}, 1), untranslated({"H", "%1px", 1, 1000}, 1)},
         zoomValues, make<K::Zoom>},
        {0x4, "旋转", {limited({"角度", "%1°", 0, 360}, 1)}, rotateValues, make<K::Rotate>},
        {0x8, "声音", {{"音量", "%1%", 0, 100}}, volumeValues, make<K::Volumn>},
        {0x10, "裁剪",
         {{"上", "%1%", 0, 100, "up", times100}, {"下", "%1%", 0, 100, "down", times100},
          {"左", "%1%", 0, 100, "left", times100}, {"右", "%1%", 0, 100, "right", times100}},
         nullptr, make<K::Cut>},
        {0x20, "色度调整",
         {{"透明度", "%1%", 0, 100, "alpha", times100}, {"亮度", "%1", -100, 100, "bright", centred200},
          {"对比度", "%1", -100, 100, "saturation", centred200}, {"饱和度", "%1", -100, 100, "contrast", centred200}},
         nullptr, make<K::Chroma>},
        {0x40, "羽化", {{"半径", "%1", 0, 100, "feather", times100}}, nullptr, make<K::Feather>},
        {0x80, "边框",
         {twoDecimals({"宽度", "%1", 0, 40, "border", times100}), {"红", "%1", 0, 255, "color_r", times255},
          {"绿", "%1", 0, 255, "color_g", times255}, {"蓝", "%1", 0, 255, "color_b", times255},
          {"透明度", "%1", 0, 100, "color_a", times100}},
         nullptr, make<K::Border>},
        {0x100, "闪屏",
         {{"红", "%1", 0, 255, "r", times255}, {"绿", "%1", 0, 255, "g", times255}, {"蓝", "%1", 0, 255, "b", times255},
          {"频率", "%1", 0, 100, "period", plain}, {"持续", "%1", 0, 100, "duration", plain},
          {"渐变", "%2", 0, 50, "gradual", plain}},
         nullptr, make<K::Splash>},
        {0x200, "抖动",
         {{"频率", "%1", 0, 50, "period", frequency}, {"X偏移", "%2", 0, 100, "x", times100},
          {"Y偏移", "%2", 0, 100, "y", times100}},
         nullptr, make<K::Shake>},
        {0x400, "自动缩放",
         {{"频率", "%1", 0, 50, "period", frequency}, twoDecimals({"倍数", "%1", 0, 1, "intensity", plain})},
         nullptr, make<K::AutoCut>},
        {0x800, "抠像",
         {{"红", "%1", 0, 255, "r", times255}, {"绿", "%1", 0, 255, "g", times255}, {"蓝", "%1", 0, 255, "b", times255},
          twoDecimals({"容差", "%1", 0, 1, "range", plain})},
         nullptr, make<K::Keyer>},
        {0x1000, "RGB校色",
         {{"红", "%1", -100, 100, "r", times100}, {"绿", "%1", -100, 100, "g", times100},
          {"蓝", "%1", -100, 100, "b", times100}},
         nullptr, make<K::RGBGlue>},
        {0x2000, "万花筒",
         {{"中心点X", "%2", 0, 100, "centerx", times100}, {"中心点Y", "%2", 0, 100, "centery", times100},
          {"段角度", "%1°", 0, 360, "angleIn", plain}, {"偏移角度", "%1°", 0, 360, "offsetAngle", plain}},
         nullptr, make<K::Kaleido>},
        {0x4000, "鱼眼",
         {{"中心点X", "%2", 0, 100, "centerx", times100}, {"中心点Y", "%2", 0, 100, "centery", times100},
          {"半径", "%1", 0, 50, "radius", times100}, twoDecimals({"数量", "%1", 0, 5, "amount", plain})},
         nullptr, make<K::FishEye>},
        {0x8000, "旋涡",
         {{"中心点X", "%2", 0, 100, "cx", times100}, {"中心点Y", "%2", 0, 100, "cy", times100},
          {"半径", "%1", 0, 50, "r", times100}, limited({"角度", "%1°", 0, 360, "angle", plain}, 0)},
         nullptr, make<K::Vortex>},
        {0x10000, "马赛克",
         {{"X", "%1", 0, 100, "left", times100}, {"Y", "%1", 0, 100, "bottom", times100},
          {"宽", "%1", 0, 100, "width", times100}, {"高", "%1", 0, 100, "height", times100},
          {"水平块数", "%1", 0, 200, "ph", blockCount}, {"垂直块数", "%1", 0, 200, "pv", blockCount}},
         nullptr, make<K::Mosaic>},
        {0x20000, "放大",
         {{"中心点X", "%2", 0, 100, "centerx", times100}, {"中心点Y", "%2", 0, 100, "centery", times100},
          {"半径", "%1", 0, 50, "size", times100}, twoDecimals({"倍数", "%1", 0, 6, "mag", plain}),
          {"羽化", "%1", 0, 100, "featheramount", times2000}},
         nullptr, make<K::Amplification>},
        {0x40000, "偏移",
         {{"X偏移", "%2", 0, 100, "offx", times100}, {"Y偏移", "%2", 0, 100, "offy", times100},
          {"融合", "%1", 0, 100, "blend", times100}},
         nullptr, make<K::Offset>},
        {0x80000, "模糊", {{"程度", "%1", 0, 100, "sampleSpeed", times10}}, nullptr, make<K::Blurry>},
        {0x100000, "缩放模糊",
         {{"中心点X", "%2", 0, 100, "centerx", times100}, {"中心点Y", "%2", 0, 100, "centery", times100},
          {"程度", "%1", 0, 100, "sampleSpeed", times100}},
         nullptr, make<K::ZoomBlur>},
        {0x200000, "旋转模糊",
         {{"中心点X", "%2", 0, 100, "centerx", times100}, {"中心点Y", "%2", 0, 100, "centery", times100},
          {"程度", "%1", 0, 100, "sampleSpeed", times100}},
         nullptr, make<K::RotateBlur>},
        {0x400000, "阴影",
         {{"红", "%1", 0, 255, "r", times255}, {"绿", "%1", 0, 255, "g", times255}, {"蓝", "%1", 0, 255, "b", times255},
          {"透明度", "%1", 0, 100, "a", times100}, twoDecimals({"大小", "%1", 0, 2, "size", plain}),
          {"虚化值", "%1", 0, 100, "gram", plain}, {"旋转角度", "%1", 0, 359, "angle", plain},
          {"距离", "%1", 0, 200, "distance", plain}},
         nullptr, make<K::VShaow>},
    }};
    return descs;
}

// Needs an exact match: a combination of bits such as 0x3 is no kind and gives -1.
int kindIndex(int typeBit)
{
    const auto& descs = kindDescs();
    for (int i = 0; i < int(descs.size()); ++i)
        if (descs[i].typeBit == typeBit)
            return i;
    return -1;
}

// Labels are translated here, once, so a translator installed after registration does not change
// them. A text without a translation stays as it is in the table.
QVector<Attribute> buildTable(const KindDesc& kind)
{
    std::vector<Attribute> rows;
    for (const RowDesc& desc : kind.rows) {
        Attribute row;
        row.name = desc.translated ? QCoreApplication::translate("VEffectItem", desc.label)
                                   : QString::fromUtf8(desc.label);
        // Only the rotation's format goes through translation.
        row.format = kind.typeBit == 0x4 ? QCoreApplication::translate("VEffectItem", desc.format)
                                         : QString::fromUtf8(desc.format);
        row.limits = desc.limits;
        row.minimum = desc.minimum;
        row.maximum = desc.maximum;
        row.wholeNumbers = desc.wholeNumbers;
        rows.push_back(row);
    }
    return QVector<Attribute>(rows.begin(), rows.end());
}

// The tables, built once (at the kinds' registration) and never changed.
const QVector<Attribute>& attributeTable(int index)
{
    // The first call builds the tables of all kinds, whichever index it asks for. Later calls only
    // read, and the references they return stay valid because the array never changes.
    static const std::array<QVector<Attribute>, 23> tables = [] {
        std::array<QVector<Attribute>, 23> built;
        for (int i = 0; i < 23; ++i)
            built[i] = buildTable(kindDescs()[i]);
        return built;
    }();
    // The index is not checked; it must be a position in kindDescs, 0 to 22.
    return tables[index];
}

// The values of a catalogue kind from the item's applied effect of the
// catalogue id paired with the kind; zeros when it is not applied.
QVector<double> catalogueValues(const KindDesc& kind, VProgramFileItemBase* item)
{
    const int count = int(kind.rows.size());
    // The map runs from catalogue id to type bit, so the id is found by searching the values; 0
    // stands for no match.
    int id = 0;
    for (auto it = effectTypeBitById.cbegin(); it != effectTypeBitById.cend(); ++it)
        if (it.value() == kind.typeBit) {
            id = it.key();
            break;
        }
    EffectParams params;
    // The order of the tests matters: a null item is ruled out before it is asked for the effect,
    // and params is looked at only after the lookup has succeeded.
    if (!item || id == 0 || !item->findEffectInstance(id, params) || params.isEmpty())
        return zeros(count);
    QVector<double> values;
    // One value per row, in row order: an applied border with "border" at 0.05 and "color_r" at 1
    // gives 5 for the width and 255 for red.
    for (const RowDesc& row : kind.rows)
        values.append(double(row.rule(getEffectParamFloat(params, QString::fromLatin1(row.param)))));
    return values;
}

// Each curve maps 0 to 0 and 1 to 1, so a blend meets both key points exactly. At 0.5 they give
// 0.5, 0.25, 0.75 and 0.5: linear, slow start, slow end, and slow at both ends. The two halves of
// curve 3 meet at 0.5, so the value does not jump there.
void registerCurves()
{
    QMap<int, std::function<double(double)>> curves;
    curves.insert(0, [](double x) { return x; });
    curves.insert(1, [](double x) { return x * x; });
    curves.insert(2, [](double x) { return x + x - x * x; });
    curves.insert(3, [](double x) { return (x >= 0 && x <= 0.5) ? 2 * x * x : 4 * x - 2 * x * x - 1; });
    // Replaces the whole table, so curves put in before this call are lost.
    keyPointCurves() = std::move(curves);
}

}  // namespace

// An unknown type bit gives an empty string. The name is translated at each call, unlike the row
// labels, which are fixed when the tables are built.
QString __EFfectItemDefine::kindDisplayName(int typeBit)
{
    const int index = kindIndex(typeBit);
    return index < 0 ? QString() : QCoreApplication::translate("VEffectItem", kindDescs()[index].displayName);
}

void registerTimeEffectKinds()
{
    registerCurves();
    for (int index = 0; index < int(kindDescs().size()); ++index) {
        // Refers to the static array and not to a loop copy, which is what lets the function below
        // capture it by reference and use it long after the loop.
        const KindDesc& kind = kindDescs()[index];
        // Called for its effect: the tables are built now, so a later reader finds them ready.
        attributeTable(index);
        TimeEffectEntry entry;
        entry.create = kind.create;
        if (kind.fileItemValues)
            entry.currentValues = kind.fileItemValues;
        else
            entry.currentValues = [&kind](VProgramFileItemBase* item) { return catalogueValues(kind, item); };
        // The index is captured by value, because the loop variable is gone when the function
        // runs.
        entry.attributes = [index]() -> const QVector<Attribute>& { return attributeTable(index); };
        // insert replaces an entry with the same type bit, so a repeated registration leaves one
        // entry per kind.
        timeEffectRegistry().insert(kind.typeBit, entry);
    }
}
