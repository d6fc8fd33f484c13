#pragma once
// The settings of a weather item (font, colours, layout, the fetched texts,
// their labels and show flags) and the weather item's description record.

#include "media/mediainfo.h"

#include <QColor>
#include <QFont>
#include <QString>

struct _WeatherInfo
{
    QFont font;
    QColor _color;
    QColor _bkgColor;
    int _iWidth = 400;
    int _iHeight = 600;
    bool _bMultiLine = true;
    QString _strPlace;
    QString _strTemp;
    QString _strWind;
    QString _strWear;
    QString _strPM25;
    QString _strHumidity;
    QString _strWeather;
    QString _preTemp;
    QString _preWind;
    QString _preWear;
    QString _prePM25;
    QString _preHumidity;
    bool _bPlaceShow = true;
    bool _bTempShow = true;
    bool _bWindShow = true;
    bool _bWearShow = true;
    bool _bPM25Show = true;
    bool _bHumidityShow = true;
    qint64 displayDuration = 60000;  // never stored

    _WeatherInfo();
    // The settings of a new weather item: the record defaults with the item's
    // font, place and colours.
    static _WeatherInfo itemDefaults();
    // Whether the stored keys are equal (the display duration is not stored).
    bool sameStored(const _WeatherInfo& other) const;
};

struct st_WeatherMediaStru final : st_MediaInfoStru
{
    _WeatherInfo info;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
    // The 24 weather keys alone.
    void saveInfo(VDataPack node) const;
    void loadInfo(const VDataPack& node);
    // Reads only the weather keys the node holds; the others keep their values.
    void loadInfoPresent(const VDataPack& node);
};

// A new weather record (the record factory of media-type flag 0x100000).
std::shared_ptr<st_MediaInfoStru> createWeatherMediaInfo();

// What a weather item's settings may hold at most: characters of each text
// (place, labels, weather texts) and points (or pixels) of font size.
constexpr int kMaxWeatherText = 1024;
constexpr int kMaxWeatherFontSize = 2000;

// What is wrong with weather settings that came from elsewhere (a node as
// st_WeatherMediaStru::saveInfo writes it): a value of the wrong kind, a text
// or font beyond what a weather item may hold, an image size outside
// 0 .. 32767. Empty when nothing is; missing keys are no fault.
QString weatherSettingsProblem(const VDataPack& node);
