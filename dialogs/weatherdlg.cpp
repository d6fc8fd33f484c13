/*
 * Builds the form page for one weather item and moves its settings both ways: setData shows them,
 * getParam reads them back, and onApply fetches the weather with them and stores them in the item.
 * Font and colours live in m_format, which the handlers update as the operator works; the
 * remaining values are read straight from the widgets. The item is remembered by its guid and
 * looked up again before use. provinces(), capitals() and m_provinceCities are tied together by
 * index, so their order must stay in step.
 */
#include "dialogs/weatherdlg.h"

#include "dialogs/pageform.h"
#include "media/weatherfetch.h"
#include "media/weathermediaitem.h"
#include "ui/fontnames.h"
#include "ui/tipdlg.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {

using PageForm::named;
using PageForm::tip;

constexpr int kPageWidth = 350;
constexpr int kPageHeight = 289;
// Limits on the stored size: on_FontSizeChange caps at 100 and getParam raises to 10. Typing 200
// is therefore kept as 100 and 5 is saved as 10, although the box's validator admits 1 to 300.
constexpr int kMinPoints = 10;
constexpr int kMaxPoints = 100;
constexpr int kMaxPrefix = 50;
constexpr int kCheckWidth = 120;

const QString kImages = QStringLiteral(":/subtitledialog/Resources/subtitledialog/");
const QString kItemStyle = QStringLiteral("QComboBox QAbstractItemView::item { min-height: 22px; }");

}  // namespace

// The list is built on the first call, so its texts keep the language in force then. Position
// matters: entry i belongs with entry i of capitals(), and the same index picks the list in
// m_provinceCities.
const QStringList& VWeatherDlg::provinces()
{
    static const QStringList list = {
        tr("北京"), tr("上海"), tr("天津"), tr("重庆"), tr("黑龙江"), tr("吉林"), tr("辽宁"), tr("内蒙古"),
        tr("河北"), tr("山西"), tr("陕西"), tr("山东"), tr("新疆"), tr("西藏"), tr("青海"), tr("甘肃"),
        tr("宁夏"), tr("河南"), tr("江苏"), tr("湖北"), tr("浙江"), tr("安徽"), tr("福建"), tr("江西"),
        tr("湖南"), tr("贵州"), tr("四川"), tr("广东"), tr("云南"), tr("广西"), tr("海南")};
    return list;
}

// One entry longer than provinces(), 32 against 31. The last name belongs to no province in that
// list; it is the upper bound of the last range in buildProvinceCities.
const QStringList& VWeatherDlg::capitals()
{
    // City names as the city list spells them: never translated.
    static const QStringList list = {
        QStringLiteral("北京"),   QStringLiteral("上海"),     QStringLiteral("天津"),   QStringLiteral("重庆"),
        QStringLiteral("哈尔滨"), QStringLiteral("长春"),     QStringLiteral("沈阳"),   QStringLiteral("呼和浩特"),
        QStringLiteral("石家庄"), QStringLiteral("太原"),     QStringLiteral("西安"),   QStringLiteral("济南"),
        QStringLiteral("乌鲁木齐"), QStringLiteral("拉萨"),   QStringLiteral("西宁"),   QStringLiteral("兰州"),
        QStringLiteral("银川"),   QStringLiteral("郑州"),     QStringLiteral("南京"),   QStringLiteral("武汉"),
        QStringLiteral("杭州"),   QStringLiteral("合肥"),     QStringLiteral("福州"),   QStringLiteral("南昌"),
        QStringLiteral("长沙"),   QStringLiteral("贵阳"),     QStringLiteral("成都"),   QStringLiteral("广州"),
        QStringLiteral("昆明"),   QStringLiteral("南宁"),     QStringLiteral("海口"),   QStringLiteral("香港")};
    return list;
}

QMap<QString, QString> VWeatherDlg::loadCityKeys()
{
    // The weather fetch's own table (first code of a name wins), in name order.
    QMap<QString, QString> cities;
    const QHash<QString, QString>& keys = cityKeys();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        cities.insert(it.key(), it.value());
    return cities;
}

// Splits the cities by ranges of their codes: province i takes the codes from its own capital's up
// to, but not including, the next capital's. If two neighbouring capitals had the codes 300 and
// 400, a city coded 350 would go to the first province and 400 would open the second. This needs
// codes that rise in the order of capitals(); a name missing from the map reads as 0. The map is
// walked in key order, so each list comes out sorted by name.
QVector<QStringList> VWeatherDlg::buildProvinceCities(const QMap<QString, QString>& cities)
{
    const QStringList& bounds = capitals();
    QVector<QStringList> lists(provinces().size());
    for (int i = 0; i < lists.size() && i + 1 < bounds.size(); ++i) {
        const qlonglong from = cities.value(bounds.at(i)).toLongLong();
        const qlonglong to = cities.value(bounds.at(i + 1)).toLongLong();
        for (auto it = cities.cbegin(); it != cities.cend(); ++it) {
            const qlonglong code = it.value().toLongLong();
            if (code >= from && code < to)
                lists[i] << it.key();
        }
    }
    return lists;
}

VWeatherDlg::VWeatherDlg()
{
    setObjectName(QStringLiteral("VWeatherDlg"));
    buildForm();

    m_fontSize->addItems({"10", "30", "50", "70", "100"});
    m_fontSize->setValidator(new VUILIB::VIntValidator(1, 300, m_fontSize));
    m_province->addItems(provinces());
    m_backColour->setColor(Qt::white);

    m_cities = loadCityKeys();
    m_provinceCities = buildProvinceCities(m_cities);
    // Called directly because the signals are connected only further down, which keeps the
    // handlers from running while the boxes are being filled.
    on_ProviceChange(tr("北京"));
    m_city->setCurrentText(QStringLiteral("北京"));

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_textColour, m_backColour, m_bold, m_italic,
                                                                       m_underline})
        connect(b, &QAbstractButton::clicked, this, &VWeatherDlg::on_btn_clicked);
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, &VWeatherDlg::on_fontComboBox_currentFontChanged);
    connect(m_fontSize, &QComboBox::currentTextChanged, this, &VWeatherDlg::on_FontSizeChange);
    // The index is turned back into text because on_ProviceChange looks the province up by name.
    connect(m_province, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { on_ProviceChange(m_province->itemText(index)); });
}

void VWeatherDlg::buildForm()
{
    resize(kPageWidth, kPageHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rows = named(new QVBoxLayout(this), "verticalLayout");
    rows->setSpacing(12);
    rows->setContentsMargins(0, 0, 0, 0);
    auto row = [rows](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        for (QWidget* w : widgets)
            line->addWidget(w);
        line->addStretch();
        rows->addLayout(line);
    };
    auto comboBox = [this](const char* name, int width) {
        auto* box = named(new QComboBox(this), name);
        box->setFixedWidth(width);
        box->setStyleSheet(kItemStyle);
        box->setView(new QListView(box));
        return box;
    };
    auto styleButton = [this](const char* name, const char* part, const QString& tooltip) {
        auto* b = named(new VUILIB::VToolButton(this), name);
        b->setFixedSize(26, 22);
        b->setImage(PageForm::styleStrip(part, false), PageForm::styleStrip(part, true));
        b->setAutoDefault(false);
        b->setToolTip(tooltip);
        return b;
    };
    const QImage unchecked(QStringLiteral(":/dialog/Resources/dialog/btn_notcheck_dis_nor_hot_pre.png"));
    const QImage checked(QStringLiteral(":/dialog/Resources/dialog/btn_check_dis_nor_hot_pre.png"));
    auto checkBox = [&](const char* name, const QString& text) {
        auto* b = named(new VUILIB::VToolButton(this), name);
        b->setText(text);
        b->setCheckBox(unchecked, checked);
        b->setAutoDefault(false);
        b->setMinimumSize(kCheckWidth, 22);
        return b;
    };
    auto fixedText = [this](const char* name) {
        auto* l = named(new QLabel(tr("固定文字"), this), name);
        l->setFixedHeight(24);
        return l;
    };
    auto prefix = [this](const char* name, const QString& text) {
        auto* edit = named(new QLineEdit(text, this), name);
        edit->setFixedWidth(162);
        edit->setStyleSheet(QStringLiteral("font: 10pt \"Arial\";"));
        // setText() is cut to this length too, so a stored prefix of 60 characters is shown, and
        // later saved, as its first 50.
        edit->setMaxLength(kMaxPrefix);
        return edit;
    };

    m_fontBox = named(new VFontComboBox(this), "fontComboBox");
    m_fontBox->setFixedWidth(100);
    m_fontBox->setMinimumHeight(20);
    m_fontBox->setMaximumHeight(40);
    m_fontBox->setEditable(false);
    m_fontSize = named(new QComboBox(this), "cbFontSize");
    m_fontSize->setEditable(true);
    m_fontSize->setInsertPolicy(QComboBox::NoInsert);
    m_fontSize->setFixedWidth(80);
    m_fontSize->setStyleSheet(kItemStyle);
    m_textColour = named(new VUILIB::VColorSelectBtn(this), "btnFColor");
    m_textColour->setFixedSize(26, 22);
    m_textColour->setImage(kImages + QStringLiteral("FColor.png"), 4);
    m_bold = styleButton("btnBold", "jiacu", tip(tr("加粗:"), tr("将文本加粗")));
    m_italic = styleButton("btnItal", "xieti", tip(tr("斜体") + ':', tr("将文本变为斜体")));
    m_underline = styleButton("btnUnder", "xiahuaxian", tip(tr("下划线") + ':', tr("为文本添加下划线")));
    row({m_fontBox, m_fontSize, m_textColour, m_bold, m_italic, m_underline});

    m_multiLine = checkBox("MorecheckBox", tr("多行"));
    auto* backLabel = named(new QLabel(tr("颜色背景"), this), "label_6");
    backLabel->setMaximumWidth(80);
    m_backColour = named(new VUILIB::VColorSelectBtn(this), "btnBKColor");
    m_backColour->setFixedSize(26, 22);
    m_backColour->setImage(kImages + QStringLiteral("icon_bgcolor.png"), 4);
    m_backColour->setToolTip(tip(tr("颜色:"), tr("为背景设置颜色")));
    row({m_multiLine, backLabel, m_backColour});

    m_weather = checkBox("chWeather", tr("天气"));
    m_province = comboBox("ProviceBox", 70);
    m_city = comboBox("CityBox", 70);
    row({m_weather, fixedText("label_4"), m_province, m_city});
    // The shown values with the fixed text before each.
    const struct
    {
        // The references are bound to the dialog's own pointers, so assigning through the table in
        // the loop below sets m_temp, m_tempPrefix and the others. Those pointers must not be used
        // before the loop has run. The order of the entries is the order of the rows on the page.
        VUILIB::VToolButton*& check;
        const char* checkName;
        QString checkText;
        const char* labelName;
        QLineEdit*& prefixBox;
        const char* prefixName;
        QString prefixText;
    } values[] = {
        {m_temp, "chTemp", tr("温度"), "label_5", m_tempPrefix, "TempEdit", tr("温度：")},
        {m_wind, "chWind", tr("风力"), "label_7", m_windPrefix, "WindEdit", tr("风力：")},
        {m_humidity, "chHumidity", tr("湿度"), "label_8", m_humidityPrefix, "HumidityEdit", tr("湿度：")},
        {m_pm, "chPM", tr("空气指数"), "label_9", m_pmPrefix, "PMEdit", QStringLiteral("PM2.5：")},
        {m_wear, "chWear", tr("穿衣指数"), "label_10", m_wearPrefix, "WearEdit", tr("穿衣指数：")},
    };
    for (const auto& v : values) {
        v.check = checkBox(v.checkName, v.checkText);
        v.prefixBox = prefix(v.prefixName, v.prefixText);
        row({v.check, fixedText(v.labelName), v.prefixBox});
    }
}

// ---- place ----

void VWeatherDlg::on_ProviceChange(const QString& province)
{
    const int index = provinces().indexOf(province);
    // A name that is not in the list leaves the city box as it was.
    if (index < 0 || index >= m_provinceCities.size())
        return;
    m_city->clear();
    m_city->addItems(m_provinceCities.at(index));
    // A province without cities ends with nothing selected, and getParam then reads an empty
    // place.
    m_city->setCurrentIndex(m_city->count() > 0 ? 0 : -1);
}

void VWeatherDlg::selectCity(const QString& city)
{
    // A city found in no list leaves index 0. The first province is then shown with its first
    // city, since setCurrentText() on a box that cannot be edited ignores a text it does not hold.
    int index = 0;
    for (int i = 0; i < m_provinceCities.size(); ++i)
        if (m_provinceCities.at(i).contains(city))
            index = i;
    m_province->setCurrentIndex(index);
    // Needed although the line before may run the same handler: setCurrentIndex() emits nothing
    // when the province is already current, and the city list must be the right one before the
    // city is picked.
    on_ProviceChange(provinces().at(index));
    m_city->setCurrentText(city);
}

// ---- font and colours ----

void VWeatherDlg::on_FontSizeChange(const QString& text)
{
    // toInt() gives 0 for empty or non-numeric text, so the format keeps its last size while the
    // operator is still typing.
    const int points = qMin(text.toInt(), kMaxPoints);
    if (points > 0)
        m_format.setFontPointSize(points);
}

void VWeatherDlg::on_fontComboBox_currentFontChanged(const QFont& font)
{
    m_format.setFontFamily(font.family());
}

void VWeatherDlg::on_btn_clicked()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly
    // changes nothing. clicked() comes after the button has toggled, so isChecked() below is
    // already the new state.
    QObject* from = sender();
    if (from == m_textColour) {
        PageForm::chooseBrushColour(m_format, QTextFormat::ForegroundBrush, m_textColour);
    } else if (from == m_backColour) {
        PageForm::chooseBrushColour(m_format, QTextFormat::BackgroundBrush, m_backColour);
    } else if (from == m_bold) {
        m_format.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    } else if (from == m_italic) {
        m_format.setFontItalic(m_italic->isChecked());
    } else if (from == m_underline) {
        m_format.setFontUnderline(m_underline->isChecked());
    }
}

// ---- the record ----

VWeatherMediaItem* VWeatherDlg::editedItem() const
{
    return PageForm::liveItem<VWeatherMediaItem>(m_itemGuid);
}

void VWeatherDlg::setData(void* item)
{
    auto* weather = static_cast<VWeatherMediaItem*>(item);
    if (!weather)
        return;
    m_itemGuid = weather->guid();
    const _WeatherInfo& s = weather->settings();

    // Starts from an empty format so that nothing of a previously shown item stays behind.
    m_format = QTextCharFormat();
    m_format.setFont(s.font);
    m_format.setBackground(QBrush(s._bkgColor));
    m_format.setForeground(QBrush(s._color));
    // The size handler caps what it is given at 100 points.
    m_fontSize->setEditText(QString::number(s.font.pointSize()));
    // Called directly because the box emits no change when it already shows the same text. The
    // size that setFont() put into the format above would then stay uncapped.
    on_FontSizeChange(m_fontSize->currentText());
    m_multiLine->setChecked(s._bMultiLine);
    // setChecked() does not emit clicked(), so on_btn_clicked stays quiet here. m_format already
    // has these styles from the item's font.
    m_bold->setChecked(s.font.bold());
    m_italic->setChecked(s.font.italic());
    m_underline->setChecked(s.font.underline());

    // Texts from a file or a peer are held to what the boxes take.
    m_tempPrefix->setText(s._preTemp);
    m_windPrefix->setText(s._preWind);
    m_wearPrefix->setText(s._preWear);
    m_pmPrefix->setText(s._prePM25);
    m_humidityPrefix->setText(s._preHumidity);
    selectCity(s._strPlace);

    m_humidity->setChecked(s._bHumidityShow);
    m_pm->setChecked(s._bPM25Show);
    m_temp->setChecked(s._bTempShow);
    m_wear->setChecked(s._bWearShow);
    m_wind->setChecked(s._bWindShow);
    m_weather->setChecked(s._bPlaceShow);

    // A change of font here runs on_fontComboBox_currentFontChanged, which writes the family
    // alone, so the size and styles set above survive.
    m_fontBox->setCurrentFont(s.font);
    m_backColour->setColor(s._bkgColor);
    m_textColour->setColor(s._color);
}

void VWeatherDlg::getParam(void* record)
{
    if (!record)
        return;
    auto& s = *static_cast<_WeatherInfo*>(record);
    s._color = m_format.foreground().color();
    s._bkgColor = m_format.background().color();
    s._bMultiLine = m_multiLine->isChecked();
    s._bPlaceShow = m_weather->isChecked();
    s._bTempShow = m_temp->isChecked();
    s._bWindShow = m_wind->isChecked();
    s._bHumidityShow = m_humidity->isChecked();
    s._bPM25Show = m_pm->isChecked();
    s._bWearShow = m_wear->isChecked();
    s._strPlace = m_city->currentText().trimmed();
    s._preTemp = m_tempPrefix->text();
    s._preWind = m_windPrefix->text();
    s._preHumidity = m_humidityPrefix->text();
    s._prePM25 = m_pmPrefix->text();
    s._preWear = m_wearPrefix->text();
    // A format that was never given a size reports 0 and is raised to 10 as well.
    if (m_format.fontPointSize() < kMinPoints)
        m_format.setFontPointSize(kMinPoints);
    s.font = m_format.font();
}

void VWeatherDlg::onApply()
{
    VWeatherMediaItem* item = editedItem();
    if (!item)
        return;
    // Works on a copy: getParam overwrites the values the page shows and other fields keep the
    // item's. The item itself stays unchanged if the place is refused or the wait times out.
    _WeatherInfo settings = item->settings();
    getParam(&settings);
    if (cityKeyOf(settings._strPlace).isEmpty()) {
        // Nothing to ask the service for: the operator corrects the place first.
        VTipDlg::warning(this, tr("天气设置"), tr("地点输入有误！"), VFrameDialog::Ok);
        return;
    }
    QString error;
    const VWeatherMediaItem::FetchResult result = VWeatherMediaItem::fetchWeather(settings, this, &error);
    // The wait ran the thread's events: the item is found again before it is touched.
    item = editedItem();
    // Only a time-out or an item that is gone drops the settings; after another result they are
    // still stored.
    if (!item || result == VWeatherMediaItem::TimedOut)
        return;
    // The settings go in first, so that loadThumbnail() runs on an item that already has them.
    item->applySettings(settings);
    item->loadThumbnail();
}
