#include "media/subtitleinfo.h"

#include "core/globalinitializer.h"
#include "media/simulateclockinfo.h"

#include <QCoreApplication>

namespace {

QString colorText(const QColor& c)
{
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

bool st_SubtitleMediaStru::_SubtitleProp::sameStored(const _SubtitleProp& o) const
{
    return text == o.text && fontToText(font) == fontToText(o.font) && frontColor == o.frontColor &&
           bkColor == o.bkColor && align == o.align && valign == o.valign && areaWidth == o.areaWidth &&
           areaHeight == o.areaHeight && scrollSpeed == o.scrollSpeed && scrollDirection == o.scrollDirection &&
           setFixedArea == o.setFixedArea;
}

void st_SubtitleMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    prop.save(node);
}

void st_SubtitleMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    prop.load(node);
}

std::shared_ptr<st_MediaInfoStru> createSubtitleMediaInfo()
{
    return std::make_shared<st_SubtitleMediaStru>();
}

static const bool g_subtitleInfoRegistered = [] {
    VGlobalInitializer::instance()->registerMediaInfoFactory(16, createSubtitleMediaInfo);
    return true;
}();
