#pragma once
// The weather editor: the font, style and colours of a weather item, one or
// several lines, which weather values it shows with the fixed text before
// each, and its place, chosen as a province and one of its cities from the
// city list built into the program (the same list the weather fetch finds
// the city's code in).
//
// The page edits a copy; getParam writes the edited settings into the
// caller's record. Apply (onApply) fetches the weather of the chosen city and
// hands the item the settings with what was fetched; the opener runs the
// weather setting command after Ok.

#include "media/weatherinfo.h"
#include "ui/dialogcontentbase.h"

#include <QMap>
#include <QStringList>
#include <QTextCharFormat>
#include <QVector>

class QComboBox;
class QFontComboBox;
class QLineEdit;
class VWeatherMediaItem;

namespace VUILIB {
class VColorSelectBtn;
class VToolButton;
}  // namespace VUILIB

class VWeatherDlg final : public VDialogContentBase
{
    Q_OBJECT

public:
    VWeatherDlg();

    // item: the VWeatherMediaItem to edit; the page shows its settings.
    void setData(void* item) override;
    // record: _WeatherInfo*, filled with the edited settings.
    void getParam(void* record) override;
    // Fetches the weather of the chosen city and applies it with the edited
    // settings to the item from setData (looked up again after the wait: it
    // may have gone meanwhile). A place without a city code is refused with
    // a warning and nothing is fetched; no answer in time changes nothing.
    void onApply() override;

    // The 31 provinces of the province box, and the capital of each followed
    // by the one that closes the last province's code range.
    static const QStringList& provinces();
    static const QStringList& capitals();
    // The city list as a map from city name to code, ordered by name.
    static QMap<QString, QString> loadCityKeys();
    // The cities of each province: those whose code lies from the code of
    // its capital up to (not including) the code of the next capital, in the
    // map's order.
    static QVector<QStringList> buildProvinceCities(const QMap<QString, QString>& cities);

public slots:
    void on_btn_clicked();
    void on_FontSizeChange(const QString& text);
    void on_fontComboBox_currentFontChanged(const QFont& font);
    void on_ProviceChange(const QString& province);

private:
    void buildForm();
    void selectCity(const QString& city);
    VWeatherMediaItem* editedItem() const;

    QMap<QString, QString> m_cities;
    QVector<QStringList> m_provinceCities;
    QTextCharFormat m_format;
    QString m_itemGuid;

    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_fontSize = nullptr;
    VUILIB::VColorSelectBtn* m_textColour = nullptr;
    VUILIB::VToolButton* m_bold = nullptr;
    VUILIB::VToolButton* m_italic = nullptr;
    VUILIB::VToolButton* m_underline = nullptr;
    VUILIB::VToolButton* m_multiLine = nullptr;
    VUILIB::VColorSelectBtn* m_backColour = nullptr;
    VUILIB::VToolButton* m_weather = nullptr;
    VUILIB::VToolButton* m_temp = nullptr;
    VUILIB::VToolButton* m_wind = nullptr;
    VUILIB::VToolButton* m_humidity = nullptr;
    VUILIB::VToolButton* m_pm = nullptr;
    VUILIB::VToolButton* m_wear = nullptr;
    QComboBox* m_province = nullptr;
    QComboBox* m_city = nullptr;
    QLineEdit* m_tempPrefix = nullptr;
    QLineEdit* m_windPrefix = nullptr;
    QLineEdit* m_humidityPrefix = nullptr;
    QLineEdit* m_pmPrefix = nullptr;
    QLineEdit* m_wearPrefix = nullptr;
};
