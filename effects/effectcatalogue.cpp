/*
 * Builds the table of effects with their default parameters and answers look-ups in it by id.
 * initEffectCatalogue turns the rows into effectCatalogue and fills effectTypeBitById; until it
 * has run, look-ups find nothing and return empty results. Callers get copies of the parameters
 * through getEffectParams and then read or change those copies by name with the helpers at the
 * end. The order of parameters within a row matters beyond this code, because stored effect lists
 * keep values by position.
 */
#include "effects/effectcatalogue.h"


#include <QCoreApplication>

// No lock guards these two globals, so the build must be finished before another thread reads
// them.
QList<EffectDefinition> effectCatalogue;
QMap<int, int> effectTypeBitById;

namespace {

const char* const kIconFolder = ":/effect/Resources/effect/";

struct Row
{
    int id;
    const char* key;
    const char* displayName;
    const char* icon;
    EffectParams params;
};

EffectParam f(const char* name, float v) { return {QString::fromLatin1(name), EffectParamFloat, QVariant(v)}; }
// The default is text, not a bool; getEffectParamBool reads both, since a variant holding "FALSE"
// in any letter case converts to false.
EffectParam b(const char* name, bool v)
{
    return {QString::fromLatin1(name), EffectParamBool, QVariant(QString::fromLatin1(v ? "TRUE" : "FALSE"))};
}
EffectParam i(const char* name, int v) { return {QString::fromLatin1(name), EffectParamInt, QVariant(v)}; }
// The 0 stands for no mask until a value is set.
EffectParam c(const char* name) { return {QString::fromLatin1(name), EffectParamCover, QVariant(0)}; }

// Stored lists hold values without names, matched to these parameters by position. A parameter put
// in front of "down" in Clip would take over the stored "down" value, and the later ones would
// shift too. In the Cover row, coverImage must stay second, because writeEffectList takes the
// description from there.
QList<Row> rows()
{
    return {
        {26, "Clip", "裁剪", "icon_20texiao_caijian.png",
         {b("stretch", true), f("up", 0), f("down", 0), f("left", 0), f("right", 0), i("mode", 1)}},
        {25, "Hsla", "色度调整", "icon_25texiao_HSLA.png",
         {f("alpha", 1.0f), f("bright", 0.5f), f("saturation", 0.5f), f("contrast", 0.5f)}},
        {24, "Feather", "羽化", "icon_24texiao_yuhua.png", {f("feather", 0.2f)}},
        {3, "Mirror", "镜像", "icon_15texiao_jingxiang.png", {b("bx", true), b("by", true)}},
        {2, "Cover", "蒙层", "icon_14texiao_mengceng.png", {b("reverse", false), c("coverImage")}},
        {10, "Border", "边框", "icon_7texiao_biankuange.png",
         {f("border", 0), f("color_r", 1.0f), f("color_g", 1.0f), f("color_b", 1.0f), f("color_a", 1.0f)}},
        {19, "Screen_blink", "闪屏", "icon_21texiao_shanping.png",
         {f("r", 1.0f), f("g", 1.0f), f("b", 1.0f), i("period", 10), i("duration", 10), i("gradual", 20)}},
        {20, "Wave", "自动抖动", "icon_20texiao_bodong.png", {i("period", 3500), f("x", 0.2f), f("y", 0.2f)}},
        {21, "Scale_shake", "自动缩放", "icon_22texiao_suofang.png", {i("period", 4500), f("intensity", 0.2f)}},
        {1, "Matte", "抠像", "icon_13texiao_kouxiang.png",
         {f("r", 1.0f), f("g", 1.0f), f("b", 1.0f), f("range", 0.2f)}},
        {14, "Adjust_rgb", "RGB校色", "icon_11texiao_rgbjiaose.png", {f("r", 0), f("g", 0), f("b", 0)}},
        {5, "Invert", "反色", "icon_3texiao_fanzhuan.png", {}},
        {8, "NightVision", "夜视", "icon_5texiao_yeshi.png", {}},
        {4, "Emboss", "浮雕", "icon_2texiao_fudiao.png", {}},
        {7, "Denoise", "降噪", "icon_4texiao_jiangzao.png", {}},
        {6, "Sharpen", "锐化", "icon_6texiao_runhua.png", {}},
        {13, "Kaleidoscope", "万花筒", "icon_10texiao_wanhuatong.png",
         {f("centerx", 0.5f), f("centery", 0.5f), f("angleIn", 50), f("offsetAngle", 180)}},
        {11, "Fisheye", "鱼眼", "icon_8texiao_yuye.png",
         {f("centerx", 0.5f), f("centery", 0.5f), f("amount", 3), f("radius", 0.2f)}},
        {12, "Swirl", "旋涡", "icon_9texiao_xuanwo.png", {f("cx", 0.5f), f("cy", 0.5f), f("r", 0.2f), f("angle", 50)}},
        {9, "Mosaic", "马赛克", "icon_1texiao_masaike.png",
         {f("bottom", 0), f("left", 0), f("width", 1.0f), f("height", 1.0f), f("ph", 0.1f), f("pv", 0.1f)}},
        {15, "Magnify", "放大", "icon_12texiao_famgda.png",
         {f("size", 0.2f), f("mag", 2), f("centerx", 0.5f), f("centery", 0.5f), f("featheramount", 0.0025f)}},
        {23, "Offset", "偏移", "icon_18texiao_pianyi.png", {f("offx", 0.2f), f("offy", 0.2f), f("blend", 0)}},
        {18, "Blur", "模糊", "icon_16texiao_mohu.png", {f("sampleSpeed", 3)}},
        {22, "WaveEffect", "栅格化", "icon_23texiao_waibubodong.png", {}},
        {16, "Blur_zoom", "缩放模糊", "icon_17texiao_mohu2.png",
         {f("centerx", 0.5f), f("centery", 0.5f), f("sampleSpeed", 1.0f)}},
        {17, "Blur_radial", "旋转模糊", "icon_19texiao_mohu3.png",
         {f("centerx", 0.5f), f("centery", 0.5f), f("sampleSpeed", 1.0f)}},
        {27, "Shadow", "阴影", "icon_26texiao_yinying.png",
         {f("r", 0.3f), f("g", 0.3f), f("b", 0.3f), f("a", 0.8f), f("size", 1.02f), i("gram", 10), i("angle", 0),
          i("distance", 0)}},
        {28, "Adjust_rgb2", "高级RGB校色", "icon_gaojirgb.png",
         {f("p0_r", 0), f("p0_g", 0), f("p0_b", 0), f("p1_r", 0.8f), f("p1_g", 0), f("p1_b", 0), f("p2_r", 0),
          f("p2_g", 0.8f), f("p2_b", 0), f("p3_r", 0.8f), f("p3_g", 0), f("p3_b", 0), f("p4_r", 0), f("p4_g", 0.8f),
          f("p4_b", 0)}},
    };
}

// The pointer leads into effectCatalogue and is void once the catalogue is built again, so use it
// at once and do not keep it.
const EffectDefinition* find(int id)
{
    for (const EffectDefinition& d : effectCatalogue)
        if (d.id == id)
            return &d;
    return nullptr;
}

} // namespace

void initEffectCatalogue()
{
    // Built aside and then assigned, so a second run replaces the catalogue instead of adding the
    // rows twice.
    QList<EffectDefinition> catalogue;
    for (const Row& row : rows()) {
        EffectDefinition d;
        d.params = row.params;
        d.key = QString::fromLatin1(row.key);
        // The translation is taken at this moment, so translators must be installed before;
        // without a match the row's own text is used. A later language change shows after another
        // run.
        d.displayName = QCoreApplication::translate("VRenderEffectObj", row.displayName);
        d.icon = QString::fromLatin1(kIconFolder) + QString::fromLatin1(row.icon);
        d.id = row.id;
        catalogue.append(d);
    }
    effectCatalogue = catalogue;
    // These five effects use a larger icon: "icon_20texiao_caijian.png" becomes
    // "icon_20texiao_caijian_big.png".
    for (int id : {26, 25, 24, 3, 10}) {
        for (EffectDefinition& d : effectCatalogue) {
            if (d.id != id)
                continue;
            const int at = d.icon.indexOf(QLatin1String(".png"));
            if (at >= 0)
                d.icon = d.icon.left(at) + QStringLiteral("_big.png");
            break;
        }
    }
    // Each effect here has a single bit of its own, so several can be combined in one number.
    // Effects such as Mirror (3) and Cover (2) have no entry; look them up with value(), which
    // gives 0, as operator[] would insert one.
    const std::pair<int, int> bits[] = {{1, 0x800},     {26, 0x10},      {25, 0x20},     {24, 0x40},
                                        {10, 0x80},     {19, 0x100},     {20, 0x200},    {21, 0x400},
                                        {14, 0x1000},   {13, 0x2000},    {11, 0x4000},   {12, 0x8000},
                                        {9, 0x10000},   {15, 0x20000},   {23, 0x40000},  {18, 0x80000},
                                        {16, 0x100000}, {17, 0x200000},  {27, 0x400000}};
    for (const auto& [id, bit] : bits)
        effectTypeBitById.insert(id, bit);
}

EffectParams getEffectParams(int id)
{
    const EffectDefinition* d = find(id);
    return d ? d->params : EffectParams();
}

void getEffectNameAndKey(int id, QString& displayName, QString& key)
{
    if (const EffectDefinition* d = find(id)) {
        displayName = d->displayName;
        key = d->key;
    }
}

// A name that is not in the list changes nothing and adds nothing, and the value is not checked
// against the parameter's kind.
void setEffectParamValue(EffectParams& params, const QString& name, const QVariant& value)
{
    // The loop runs over a non-const list, which detaches it from shared data, so changing a copy
    // from getEffectParams leaves the catalogue as it was.
    for (EffectParam& p : params) {
        if (p.name == name) {
            p.value = value;
            return;
        }
    }
}

float getEffectParamFloat(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params) {
        if (p.name != name)
            continue;
        bool ok = false;
        const float v = p.value.toFloat(&ok);
        // The first parameter of that name decides: if its value is no number the result is 0,
        // without a look at later ones.
        return ok ? v : 0.0f;
    }
    return 0.0f;
}

bool getEffectParamBool(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params) {
        if (p.name != name)
            continue;
        // canConvert judges the variant's type, not its content. Of texts, empty, "0" and "false"
        // in any letter case give false, and others give true.
        return p.value.canConvert(QMetaType::Bool) && p.value.toBool();
    }
    return false;
}
