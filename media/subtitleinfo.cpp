/*
 * Holds the subtitle settings, their stored form and the check for settings that come from
 * elsewhere. save and load carry each field through a pack node, loadPresent applies a node that
 * has only some of the keys, and sameStored compares two records. load does not call
 * subtitleSettingsProblem: it bounds the area and converts the rest, while the check refuses wrong
 * types and ranges, so a caller that wants refusal must run it first. registerSubtitleInfo makes
 * the record available through the global initializer.
 */
#include "media/subtitleinfo.h"

#include "core/globalinitializer.h"
#include "media/mediainstall.h"
#include "media/simulateclockinfo.h"

#include <QCoreApplication>

namespace {

QString colorText(const QColor& c)
{
    // Order is red, green, blue, alpha: half-transparent red is "255,0,0,128". colorOfText expects
    // the same order.
    return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Fewer than four parts: opaque black; a part that is no number counts as 0,
// one outside 0..255 is held to that range.
QColor colorOfText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return QColor(0, 0, 0, 255);
    int v[4];
    // "300,-5,x,128" gives 255, 0, 0, 128. Parts after the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        v[i] = qBound(0, parts.at(i).trimmed().toInt(), 255);
    return QColor(v[0], v[1], v[2], v[3]);
}

}  // namespace

st_SubtitleMediaStru::_SubtitleProp::_SubtitleProp()
    : text(QCoreApplication::translate("st_SubtitleMediaStru", "欢迎光临")),
      font(QCoreApplication::translate("st_SubtitleMediaStru", "微软雅黑"), 40)
{
}

void st_SubtitleMediaStru::_SubtitleProp::save(VDataPack node) const
{
    node.setAttribute(QStringLiteral("text"), text);
    // The font is the one field here that is turned into Base64 text; fontFromText in load is its
    // counterpart.
    node.setAttribute(QStringLiteral("font"), fontToText(font));
    node.setAttribute(QStringLiteral("frontColor"), colorText(frontColor));
    node.setAttribute(QStringLiteral("bkColor"), colorText(bkColor));
    node.setAttribute(QStringLiteral("align"), align);
    node.setAttribute(QStringLiteral("valign"), valign);
    node.setAttribute(QStringLiteral("areaWidth"), areaWidth);
    node.setAttribute(QStringLiteral("areaHeight"), areaHeight);
    node.setAttribute(QStringLiteral("scrollSpeed"), scrollSpeed);
    node.setAttribute(QStringLiteral("scrollDirection"), scrollDirection);
    node.setAttribute(QStringLiteral("setFixedArea"), setFixedArea);
}

void st_SubtitleMediaStru::_SubtitleProp::load(const VDataPack& node)
{
    // Each field is replaced from the node, so a node with only some of the keys belongs in
    // loadPresent.
    auto number = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)).toInt(); };
    text = node.attribute(QStringLiteral("text")).toString();
    font = fontFromText(node.attribute(QStringLiteral("font")).toString());
    frontColor = colorOfText(node.attribute(QStringLiteral("frontColor")).toString());
    bkColor = colorOfText(node.attribute(QStringLiteral("bkColor")).toString());
    align = number("align");
    valign = number("valign");
    // A display area is never negative; a hostile record must not make the
    // text image's size wrap around.
    areaWidth = qBound(0, number("areaWidth"), 16384);
    areaHeight = qBound(0, number("areaHeight"), 16384);
    scrollSpeed = number("scrollSpeed");
    scrollDirection = number("scrollDirection");
    setFixedArea = node.attribute(QStringLiteral("setFixedArea")).toBool();
}

void st_SubtitleMediaStru::_SubtitleProp::loadPresent(const VDataPack& node)
{
    // The current values are saved to a scratch node, the given ones laid over them, and the
    // result loaded. A node with only "areaWidth" = 300 thus changes the width and keeps the other
    // fields, and the new value still passes through the bounds in load.
    VDataPack merged;
    save(merged);
    node.forEachAttribute([&merged](const QString& key, const QVariant& value) {
        // The scratch node holds just the keys that save writes, so this test drops unknown keys.
        if (merged.hasAttribute(key))
            merged.setAttribute(key, value);
    });
    load(merged);
}

bool st_SubtitleMediaStru::_SubtitleProp::sameStored(const _SubtitleProp& o) const
{
    // Fonts are compared in their serialised text, the form that is stored, so equality here means
    // the same saved font.
    return text == o.text && fontToText(font) == fontToText(o.font) && frontColor == o.frontColor &&
           bkColor == o.bkColor && align == o.align && valign == o.valign && areaWidth == o.areaWidth &&
           areaHeight == o.areaHeight && scrollSpeed == o.scrollSpeed && scrollDirection == o.scrollDirection &&
           setFixedArea == o.setFixedArea;
}

void st_SubtitleMediaStru::save(VDataPack node) const
{
    // The base fields and the subtitle fields go into the same node, not into a child, so their
    // key names share one space.
    st_MediaInfoStru::save(node);
    prop.save(node);
}

void st_SubtitleMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    prop.load(node);
}

QString subtitleSettingsProblem(const VDataPack& node)
{
    // The result is the first problem found, as a text, and an empty string means none. An invalid
    // node is a problem, but a valid one may lack any of the keys.
    if (!node.isValid())
        return QStringLiteral("no subtitle settings");
    // Texts: the subtitle text, and the short font and colour texts.
    const struct
    {
        const char* key;
        int maxLength;
    } texts[] = {{"text", kMaxSubtitleText}, {"font", 4096}, {"frontColor", 64}, {"bkColor", 64}};
    for (const auto& t : texts) {
        const QString key = QString::fromLatin1(t.key);
        if (!node.hasAttribute(key))
            continue;
        const QVariant value = node.attribute(key);
        // The type is tested before the length, because toString would also turn a number into
        // text and let it pass.
        if (value.userType() != QMetaType::QString)
            return QStringLiteral("subtitle %1 is not a text").arg(key);
        if (value.toString().size() > t.maxLength)
            return QStringLiteral("subtitle %1 is longer than %2 characters").arg(key).arg(t.maxLength);
    }
    const struct
    {
        const char* key;
        int min;
        int max;
    } numbers[] = {{"areaWidth", 0, kMaxSubtitleArea}, {"areaHeight", 0, kMaxSubtitleArea},
                   {"scrollSpeed", 0, kMaxSubtitleArea}, {"scrollDirection", 0, 4},
                   {"align", 0, int(Qt::AlignHorizontal_Mask)}, {"valign", 0, int(Qt::AlignVertical_Mask)}};
    for (const auto& n : numbers) {
        const QString key = QString::fromLatin1(n.key);
        if (!node.hasAttribute(key))
            continue;
        const QVariant value = node.attribute(key);
        // Strict on purpose of type: "300" as text is refused, although toInt could read it.
        if (value.userType() != QMetaType::Int)
            return QStringLiteral("subtitle %1 is not a whole number").arg(key);
        if (value.toInt() < n.min || value.toInt() > n.max)
            return QStringLiteral("subtitle %1 (%2) is outside %3 .. %4").arg(key).arg(value.toInt()).arg(n.min).arg(n.max);
    }
    const int align = node.attribute(QStringLiteral("align"), 0).toInt();
    const int valign = node.attribute(QStringLiteral("valign"), 0).toInt();
    // The range test above is not enough for valign: 1 lies within 0 .. 480, the vertical mask,
    // but is a horizontal flag and has no bit in that mask. A missing key counts as 0, which has
    // no bits and passes.
    if ((align & ~int(Qt::AlignHorizontal_Mask)) || (valign & ~int(Qt::AlignVertical_Mask)))
        return QStringLiteral("subtitle alignment %1/%2 is no alignment").arg(align).arg(valign);
    if (node.hasAttribute(QStringLiteral("font"))) {
        const QFont font = fontFromText(node.attribute(QStringLiteral("font")).toString());
        // A QFont has either a point size or a pixel size, and the other one reads as -1. Both are
        // therefore tested, and the message picks the pixel size when it is set.
        if (font.pointSizeF() > kMaxSubtitleFontSize || font.pixelSize() > kMaxSubtitleFontSize)
            return QStringLiteral("subtitle font size %1 is larger than %2")
                .arg(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF())
                .arg(kMaxSubtitleFontSize);
    }
    return {};
}

std::shared_ptr<st_MediaInfoStru> createSubtitleMediaInfo()
{
    // A new record already carries the default text and font from the _SubtitleProp constructor,
    // so it can be used before any load.
    return std::make_shared<st_SubtitleMediaStru>();
}

void registerSubtitleInfo()
{
    // The factory is filed under number 16, so this has to run before a record of that number is
    // asked for.
    VGlobalInitializer::instance()->registerMediaInfoFactory(16, createSubtitleMediaInfo);
}
