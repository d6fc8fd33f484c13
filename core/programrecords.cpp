/*
 * Converts file item, program and layer records to and from the attributes of a data node, with a
 * file item's placement quad carried as comma-separated text in one attribute. Packing and
 * unpacking repeat the same key strings by hand, so a key changed on one side has to change on the
 * other. A file item's effects travel apart from the attributes: the installed codec turns their
 * text into an "Effects" child and back, so it must be set before packing or unpacking if effects
 * are to be carried.
 */
#include "core/programrecords.h"

#include "core/hookledger.h"
#include "core/safeobject.h"

#include <QStringList>

#include <cmath>

namespace {

// Built on the first call, so start-up initialisers in other source files can use it whatever
// order they run in.
VEffectListCodec& effectListCodec()
{
    static VEffectListCodec codec;
    return codec;
}

using Item = VOrderedVariantMap::Item;

// Fixes the variant's type as qlonglong, so the 64-bit fields do not depend on which type qint64
// stands for.
QVariant i64(qint64 v)
{
    return QVariant(qlonglong(v));
}

// Rounds half to even, as the position text wants.
long long roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, by default nearest with ties to even: 2.5 gives
    // 2 and 3.5 gives 4, where std::round would turn 2.5 into 3.
    return static_cast<long long>(std::nearbyint(v));
}

}  // namespace

void setEffectListCodec(VEffectListCodec codec)
{
    // Replaces both functions together; an empty codec turns effect handling off in both
    // directions.
    effectListCodec() = std::move(codec);
}

QString quadToIntString(const PointRect& q)
{
    QString text = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8");
    // Each arg() fills the lowest-numbered marker left, so the coordinates land in list order, and
    // inserted digits cannot form a new marker.
    for (double c : {q.ltx, q.lty, q.rtx, q.rty, q.lbx, q.lby, q.rbx, q.rby})
        text = text.arg(roundHalfEven(c));
    return text;
}

QString quadToString(const PointRect& q)
{
    QStringList parts;
    // QString::number ignores the locale and writes a point for decimals, which keeps the comma
    // free as separator. Six digits turn 1920.123 into 1920.12 and 1234567 into 1.23457e+06.
    for (double c : {q.ltx, q.lty, q.rtx, q.rty, q.lbx, q.lby, q.rbx, q.rby})
        parts << QString::number(c, 'g', 6);
    return parts.join(QLatin1Char(','));
}

PointRect quadFromString(const QString& text)
{
    PointRect q;
    const QStringList parts = text.split(QLatin1Char(','));
    // split keeps empty parts, so "1,,3,4,5,6,7,8" still counts as eight and its second coordinate
    // becomes 0.
    if (parts.size() < 8)
        return q;
    // Has to list the coordinates in the order both writers use, or corners would come back
    // exchanged.
    double* fields[] = {&q.ltx, &q.lty, &q.rtx, &q.rty, &q.lbx, &q.lby, &q.rbx, &q.rby};
    // toFloat rounds to single precision before the widening: "0.1" is stored as about
    // 0.10000000149, while whole numbers up to 16777216 stay exact.
    for (int i = 0; i < 8; ++i)
        *fields[i] = double(parts.at(i).toFloat());
    return q;
}

void packFileItemRecord(const st_ProgramFileStru& r, VDataPack node)
{
    // The angle goes out under two keys, "angle" and "fAngle", of which the reader below takes
    // only "angle". The position is written in whole pixels, so a corner at 10.5 comes back as 10
    // after a round trip.
    const VOrderedVariantMap map{
        Item{QStringLiteral("name"), r.name},
        Item{QStringLiteral("guid"), r.guid},
        Item{QStringLiteral("cloneID"), r.cloneID},
        Item{QStringLiteral("offsettime"), i64(r.offsettime)},
        Item{QStringLiteral("starttime"), i64(r.starttime)},
        Item{QStringLiteral("endtime"), i64(r.endtime)},
        Item{QStringLiteral("playtime"), i64(r.playtime)},
        Item{QStringLiteral("position"), quadToIntString(r.position)},
        Item{QStringLiteral("type"), r.type},
        Item{QStringLiteral("angle"), r.angle},
        Item{QStringLiteral("enableaudio"), r.enableaudio},
        Item{QStringLiteral("locked"), r.locked},
        Item{QStringLiteral("loop"), r.loop},
        Item{QStringLiteral("startAlpha"), r.startAlpha},
        Item{QStringLiteral("enableYCStretch"), r.enableYCStretch},
        Item{QStringLiteral("resourceid"), r.resourceid},
        Item{QStringLiteral("playMode"), r.playMode},
        Item{QStringLiteral("endMode"), r.endMode},
        Item{QStringLiteral("nextPlayResourceId"), r.nextPlayResourceId},
        Item{QStringLiteral("fAngle"), r.angle},
        Item{QStringLiteral("fAspect"), r.fAspect},
        Item{QStringLiteral("iVolume"), r.iVolume},
        Item{QStringLiteral("timeInterval"), r.timeInterval},
        Item{QStringLiteral("keepAspect"), r.keepAspect},
        Item{QStringLiteral("transparent"), r.transparent},
        Item{QStringLiteral("width"), r.width},
        Item{QStringLiteral("height"), r.height},
        Item{QStringLiteral("startPage"), r.startPage},
        Item{QStringLiteral("enableSpecifyStartPage"), r.enableSpecifyStartPage},
        Item{QStringLiteral("playCount"), r.playCount},
        Item{QStringLiteral("continueProgress"), r.continueProgress},
        Item{QStringLiteral("enableTimeCut"), r.enableTimeCut},
        Item{QStringLiteral("lotteryDisplayMode"), r.lotteryDisplayMode},
        Item{QStringLiteral("lostSigSrcState"), r.lostSigSrcState},
    };
    node.setAttributes(map);

    // The codec's names look crossed here: packing calls read, which goes from text to node, and
    // unpacking calls write, which goes from node to text. Without read the function leaves before
    // the detaching loop, so an "Effects" child already in the node stays.
    const auto& codec = effectListCodec();
    if (!codec.read)
        return;
    // A node packed again (a preplan's stored file item as it is loaded or
    // updated) gets the record's list in place of the one it had, never a
    // second "Effects" beside it.
    for (VDataPack child : node.children())
        if (child.name() == QLatin1String("Effects"))
            child.detach();
    VDataPack effects;
    // The node is passed by value yet its name is examined afterwards, so the codec has to work on
    // the same underlying node. For a list without effects the name stays different: the old child
    // is gone and none replaces it.
    codec.read(r.effectList, effects);
    if (effects.name() == QLatin1String("Effects"))
        node.appendChild(effects);
}

void unpackFileItemRecord(st_ProgramFileStru& r, const VDataPack& node)
{
    // These helpers pass no fallback, so an absent key does not bring back the struct's initial
    // value, such as 10000 for timeInterval or true for startAlpha.
    const auto text = [&](const char* key) { return node.attribute(QLatin1String(key)).toString(); };
    const auto num = [&](const char* key) { return node.attribute(QLatin1String(key)).toInt(); };
    const auto i64v = [&](const char* key) { return qint64(node.attribute(QLatin1String(key)).toLongLong()); };
    const auto flag = [&](const char* key) { return node.attribute(QLatin1String(key)).toBool(); };
    const auto real = [&](const char* key) { return node.attribute(QLatin1String(key)).toFloat(); };

    r.name = text("name");
    // A node without a guid gets a newly created one at each read, so unpacking it twice gives two
    // different ids.
    r.guid = node.attribute(QStringLiteral("guid"), VSafeObjectRegistry::createGuid()).toString();
    r.cloneID = text("cloneID");
    r.offsettime = i64v("offsettime");
    r.starttime = i64v("starttime");
    r.endtime = i64v("endtime");
    r.playtime = i64v("playtime");
    r.position = quadFromString(text("position"));
    r.type = num("type");
    r.angle = real("angle");
    r.enableaudio = flag("enableaudio");
    r.locked = flag("locked");
    r.loop = flag("loop");
    r.startAlpha = flag("startAlpha");
    r.enableYCStretch = flag("enableYCStretch");
    r.resourceid = text("resourceid");
    r.playMode = num("playMode");
    r.endMode = num("endMode");
    r.nextPlayResourceId = text("nextPlayResourceId");
    r.fAspect = real("fAspect");
    r.iVolume = float(num("iVolume"));
    r.timeInterval = num("timeInterval");
    r.keepAspect = flag("keepAspect");
    r.transparent = flag("transparent");
    r.width = num("width");
    r.height = num("height");
    r.startPage = num("startPage");
    r.enableSpecifyStartPage = flag("enableSpecifyStartPage");
    r.playCount = num("playCount");
    r.continueProgress = flag("continueProgress");
    r.enableTimeCut = flag("enableTimeCut");
    r.lotteryDisplayMode = num("lotteryDisplayMode");
    r.lostSigSrcState = num("lostSigSrcState");
    r.llCurPos = i64v("llCurPos");
    r.autoPlay = flag("autoPlay");

    const auto& codec = effectListCodec();
    if (!codec.write)
        return;
    // Only the first "Effects" child counts, even when it is empty. If there is none, or it is
    // empty, or no codec is installed, effectList and coverShape keep what the record held before
    // the call.
    for (const VDataPack& child : node.children()) {
        if (child.name() == QLatin1String("Effects")) {
            if (!child.isEmpty())
                r.effectList = codec.write(child, r.coverShape);
            return;
        }
    }
}

void packProgramRecord(const st_ProgramInfoStru& r, VDataPack node)
{
    node.setAttributes(VOrderedVariantMap{
        Item{QStringLiteral("name"), r.name},
        Item{QStringLiteral("guid"), r.guid},
        Item{QStringLiteral("useFlag"), r.useFlag},
        Item{QStringLiteral("duration"), i64(r.duration)},
        Item{QStringLiteral("loop"), r.loop},
        Item{QStringLiteral("enable"), r.enable},
        Item{QStringLiteral("alpha"), r.alpha},
        Item{QStringLiteral("brightness"), r.brightness},
        Item{QStringLiteral("contrast"), r.contrast},
        Item{QStringLiteral("saturation"), r.saturation},
        Item{QStringLiteral("eclosion"), r.eclosion},
        Item{QStringLiteral("volume"), r.volume},
        Item{QStringLiteral("spacing"), r.spacing},
        Item{QStringLiteral("lock"), r.lock},
        Item{QStringLiteral("isMain"), r.isMain},
        Item{QStringLiteral("insertOffset"), i64(r.insertOffset)},
    });
}

void unpackProgramRecord(st_ProgramInfoStru& r, const VDataPack& node)
{
    // Unlike the file item reader, each key names its own fallback. These equal the initial values
    // of a fresh record except for guid, which is created when absent.
    const auto get = [&](const char* key, const QVariant& absent) {
        return node.attribute(QLatin1String(key), absent);
    };
    r.bAutoPlay = get("bAutoPlay", false).toBool();
    r.name = get("name", QString()).toString();
    r.guid = get("guid", VSafeObjectRegistry::createGuid()).toString();
    r.useFlag = get("useFlag", 1).toInt();
    r.duration = get("duration", 0).toLongLong();
    r.loop = get("loop", false).toBool();
    r.enable = get("enable", true).toBool();
    r.alpha = get("alpha", 1.0f).toFloat();
    r.brightness = get("brightness", 1.0f).toFloat();
    r.contrast = get("contrast", 1.0f).toFloat();
    r.saturation = get("saturation", 1.0f).toFloat();
    r.eclosion = get("eclosion", 1.0f).toFloat();
    r.volume = get("volume", 100).toInt();
    r.spacing = get("spacing", 0.0f).toFloat();
    r.lock = get("lock", false).toBool();
    r.isMain = get("isMain", true).toBool();
    r.insertOffset = get("insertOffset", 0).toLongLong();
}

void packLayerRecord(const st_LayerInfoStru& r, VDataPack node)
{
    node.setAttributes(VOrderedVariantMap{
        Item{QStringLiteral("guid"), r.guid},
        Item{QStringLiteral("enable"), r.enable},
        Item{QStringLiteral("mute"), r.mute},
        Item{QStringLiteral("lock"), r.lock},
        Item{QStringLiteral("select"), r.select},
        Item{QStringLiteral("visible"), r.visible},
        Item{QStringLiteral("name"), r.name},
    });
}

void unpackLayerRecord(st_LayerInfoStru& r, const VDataPack& node)
{
    const auto get = [&](const char* key, const QVariant& absent) {
        return node.attribute(QLatin1String(key), absent);
    };
    // A missing guid stays empty here; no id is created as for programs and file items.
    r.guid = get("guid", QString()).toString();
    r.enable = get("enable", true).toBool();
    r.mute = get("mute", false).toBool();
    // An absent key means locked, although a fresh record starts unlocked.
    r.lock = get("lock", true).toBool();
    r.select = get("select", false).toBool();
    r.visible = get("visible", true).toBool();
    r.name = get("name", QStringLiteral("layer")).toString();
}

// The hooks above, in the hook ledger.
namespace {

// decltype(auto) hands back a reference to the live codec; plain auto would return a copy.
const VHookGroup kCoreEffectListCodecHooks(
    "core.effectListCodec",
    []() -> decltype(auto) { return effectListCodec(); },
    OST_HOOK(VEffectListCodec, read),
    OST_HOOK(VEffectListCodec, write));

}  // namespace
