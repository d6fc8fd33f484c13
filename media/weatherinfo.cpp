/*
 * Holds the settings of a weather item and moves them to and from the attributes of a data node.
 * saveInfo and loadInfo write and read the same keys, loadInfoPresent uses both to lay a partial
 * node over the current values, and save and load add the base record in the same node.
 * weatherSettingsProblem checks a node without touching a record. A field that is to be stored has
 * to appear in saveInfo, loadInfo and sameStored alike.
 */
#include "media/weatherinfo.h"

#include "core/globalinitializer.h"
#include "media/mediainstall.h"
#include "media/simulateclockinfo.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VWeatherMediaItem", text);
}

// The parts go in as alpha, red, green, blue, unlike QColor's constructor, which takes alpha last.
QString colorText(const QColor& c)
{
    return colorToText(VColorRecord{c.alpha(), c.red(), c.green(), c.blue(), true});
}

// The media records' colour reader: fewer than four parts (or unreadable
// ones) give opaque black.
QColor colorOfText(const QString& text)
{
    const VColorRecord c = colorFromText(text);
    if (!c.isValid())
        return QColor(0, 0, 0, 255);
    return QColor(c.red, c.green, c.blue, c.alpha);
}

}  // namespace

// Place and labels are translated at the moment of construction, so a later change of language
// does not reach existing records. The fetched texts are not set here and start empty.
_WeatherInfo::_WeatherInfo()
    : _strPlace(tr("北京")),
      _preTemp(tr("温度：")),
      _preWind(tr("风力：")),
      _preWear(tr("穿衣指数：")),
      _prePM25(tr("PM2.5：")),
      _preHumidity(tr("湿度："))
{
}

_WeatherInfo _WeatherInfo::itemDefaults()
{
    _WeatherInfo info;
    info.font = QFont(tr("微软雅黑"), 40);
    info.font.setBold(false);
    info._strPlace = tr("北京");
    info._color = QColor(255, 255, 255, 255);
    info._bkgColor = QColor(0, 0, 0, 0);
    return info;
}

// Fonts are compared in their stored text form, so a difference which that text does not carry is
// no change.
bool _WeatherInfo::sameStored(const _WeatherInfo& o) const
{
    return fontToText(font) == fontToText(o.font) && _color == o._color && _bkgColor == o._bkgColor &&
           _iWidth == o._iWidth && _iHeight == o._iHeight && _bMultiLine == o._bMultiLine &&
           _bPlaceShow == o._bPlaceShow && _bTempShow == o._bTempShow && _bWindShow == o._bWindShow &&
           _bWearShow == o._bWearShow && _bPM25Show == o._bPM25Show && _bHumidityShow == o._bHumidityShow &&
           _strWeather == o._strWeather && _strPlace == o._strPlace && _strTemp == o._strTemp &&
           _strWind == o._strWind && _strPM25 == o._strPM25 && _strHumidity == o._strHumidity &&
           _strWear == o._strWear && _preTemp == o._preTemp && _preWind == o._preWind && _preWear == o._preWear &&
           _prePM25 == o._prePM25 && _preHumidity == o._preHumidity;
}

// The node is taken by value yet written to: loadInfoPresent depends on attributes set through
// this copy showing in its own node. The keys are literals of their own, so when a field is
// renamed its key has to stay, or settings stored earlier are no longer found.
void st_WeatherMediaStru::saveInfo(VDataPack node) const
{
    node.setAttribute(QStringLiteral("font"), fontToText(info.font));
    node.setAttribute(QStringLiteral("_color"), colorText(info._color));
    node.setAttribute(QStringLiteral("_bkgColor"), colorText(info._bkgColor));
    node.setAttribute(QStringLiteral("_iWidth"), info._iWidth);
    node.setAttribute(QStringLiteral("_iHeight"), info._iHeight);
    node.setAttribute(QStringLiteral("_bMultiLine"), info._bMultiLine);
    node.setAttribute(QStringLiteral("_bPlaceShow"), info._bPlaceShow);
    node.setAttribute(QStringLiteral("_bTempShow"), info._bTempShow);
    node.setAttribute(QStringLiteral("_bWindShow"), info._bWindShow);
    node.setAttribute(QStringLiteral("_bWearShow"), info._bWearShow);
    node.setAttribute(QStringLiteral("_bPM25Show"), info._bPM25Show);
    node.setAttribute(QStringLiteral("_bHumidityShow"), info._bHumidityShow);
    node.setAttribute(QStringLiteral("_strWeather"), info._strWeather);
    node.setAttribute(QStringLiteral("_strPlace"), info._strPlace);
    node.setAttribute(QStringLiteral("_strTemp"), info._strTemp);
    node.setAttribute(QStringLiteral("_strWind"), info._strWind);
    node.setAttribute(QStringLiteral("_strPM25"), info._strPM25);
    node.setAttribute(QStringLiteral("_strHumidity"), info._strHumidity);
    node.setAttribute(QStringLiteral("_strWear"), info._strWear);
    node.setAttribute(QStringLiteral("_preTemp"), info._preTemp);
    node.setAttribute(QStringLiteral("_preWind"), info._preWind);
    node.setAttribute(QStringLiteral("_preWear"), info._preWear);
    node.setAttribute(QStringLiteral("_prePM25"), info._prePM25);
    node.setAttribute(QStringLiteral("_preHumidity"), info._preHumidity);
}

// Assigns all the stored fields whatever the node holds, so earlier values are lost even for keys
// it lacks; loadInfoPresent is the way to keep them. displayDuration is not touched.
void st_WeatherMediaStru::loadInfo(const VDataPack& node)
{
    auto text = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)).toString(); };
    auto flag = [&node](const char* key) { return node.attribute(QString::fromLatin1(key)).toBool(); };
    info.font = fontFromText(text("font"));
    info._color = colorOfText(text("_color"));
    info._bkgColor = colorOfText(text("_bkgColor"));
    info._iWidth = node.attribute(QStringLiteral("_iWidth")).toInt();
    info._iHeight = node.attribute(QStringLiteral("_iHeight")).toInt();
    info._bMultiLine = flag("_bMultiLine");
    info._bPlaceShow = flag("_bPlaceShow");
    info._bTempShow = flag("_bTempShow");
    info._bWindShow = flag("_bWindShow");
    info._bWearShow = flag("_bWearShow");
    info._bPM25Show = flag("_bPM25Show");
    info._bHumidityShow = flag("_bHumidityShow");
    info._strWeather = text("_strWeather");
    info._strPlace = text("_strPlace");
    info._strTemp = text("_strTemp");
    info._strWind = text("_strWind");
    info._strPM25 = text("_strPM25");
    info._strHumidity = text("_strHumidity");
    info._strWear = text("_strWear");
    info._preTemp = text("_preTemp");
    info._preWind = text("_preWind");
    info._preWear = text("_preWear");
    info._prePM25 = text("_prePM25");
    info._preHumidity = text("_preHumidity");
}

// Writes the current settings into a scratch node, replaces what the given node holds and loads
// the result. With a node holding only _iWidth 800, a default record becomes 800 wide and stays
// 600 high.
void st_WeatherMediaStru::loadInfoPresent(const VDataPack& node)
{
    VDataPack merged;
    saveInfo(merged);
    node.forEachAttribute([&merged](const QString& key, const QVariant& value) {
        // Only keys that saveInfo wrote are taken over; others, such as those of the base record
        // in the same node, are passed by.
        if (merged.hasAttribute(key))
            merged.setAttribute(key, value);
    });
    loadInfo(merged);
}

void st_WeatherMediaStru::save(VDataPack node) const
{
    st_MediaInfoStru::save(node);
    saveInfo(node);
}

void st_WeatherMediaStru::load(const VDataPack& node)
{
    st_MediaInfoStru::load(node);
    loadInfo(node);
}

QString weatherSettingsProblem(const VDataPack& node)
{
    if (!node.isValid())
        return QStringLiteral("no weather settings");
    const char* const texts[] = {"_strWeather", "_strPlace", "_strTemp", "_strWind", "_strPM25", "_strHumidity",
                                 "_strWear", "_preTemp", "_preWind", "_preWear", "_prePM25", "_preHumidity",
                                 "_color", "_bkgColor", "font"};
    for (const char* name : texts) {
        const QString key = QString::fromLatin1(name);
        if (!node.hasAttribute(key))
            continue;
        const QVariant value = node.attribute(key);
        // The kind is tested before converting, because toString would turn a number into text
        // without complaint.
        if (value.userType() != QMetaType::QString)
            return QStringLiteral("weather %1 is not a text").arg(key);
        // The limits themselves are allowed: 1024 characters pass and 1025 do not, while a font
        // description may run to 4096.
        const int maxLength = key == QLatin1String("font") ? 4096 : kMaxWeatherText;
        if (value.toString().size() > maxLength)
            return QStringLiteral("weather %1 is longer than %2 characters").arg(key).arg(maxLength);
    }
    for (const char* name : {"_iWidth", "_iHeight"}) {
        const QString key = QString::fromLatin1(name);
        if (!node.hasAttribute(key))
            continue;
        const QVariant value = node.attribute(key);
        // A text "400" is refused too, although toInt could convert it.
        if (value.userType() != QMetaType::Int)
            return QStringLiteral("weather %1 is not a whole number").arg(key);
        if (value.toInt() < 0 || value.toInt() > 32767)
            return QStringLiteral("weather %1 (%2) is outside 0 .. 32767").arg(key).arg(value.toInt());
    }
    // The loop above has already checked the kind and length of the font text that is parsed here.
    // A QFont is sized in points or in pixels and gives -1 for the other, so both are tested: a
    // font of 2500 pixels has point size -1 and is refused by its pixel size.
    if (node.hasAttribute(QStringLiteral("font"))) {
        const QFont font = fontFromText(node.attribute(QStringLiteral("font")).toString());
        if (font.pointSizeF() > kMaxWeatherFontSize || font.pixelSize() > kMaxWeatherFontSize)
            return QStringLiteral("weather font size %1 is larger than %2")
                .arg(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF())
                .arg(kMaxWeatherFontSize);
    }
    return {};
}

// The record starts with the plain _WeatherInfo defaults, not those of itemDefaults, so its font
// and colours are still unset.
std::shared_ptr<st_MediaInfoStru> createWeatherMediaInfo()
{
    return std::make_shared<st_WeatherMediaStru>();
}

void registerWeatherInfo()
{
    VGlobalInitializer::instance()->registerMediaInfoFactory(0x100000, createWeatherMediaInfo);
}
