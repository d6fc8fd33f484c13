// The weather editor: provinces and cities from the built-in city list (and
// the province ranges on a list of our own), choosing a place from an item's
// settings, the font size and prefix limits, what getParam writes and leaves
// alone, and Apply against a weather service on the loopback interface: the
// fetched weather reaches the item, a place without a code is refused before
// anything is asked, no answer changes nothing, and an item removed during
// the wait is left alone. Screenshots go into the build folder.
#include "core/configer.h"
#include "dialogs/weatherdlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/weatherfetch.h"
#include "media/weathermediaitem.h"
#include "tests/media/weatherserver.h"
#include "tests/ui/guitestkit.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one. A missing field is reported by name, and the callers then use the pointer
// unchecked.
template <class T>
T* child(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Keeps the order of the box, so comparing with a list checks the sorting as well as the content.
QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The weather service on the loopback interface for the scope, and a library
// weather item that has fetched from it.
class WeatherFixture
{
public:
    // Two servers keep the item's first fetch apart from the tested one: server.requests starts
    // empty, and a Silent server does not get in the way of making the item. The old address is
    // read in the initialiser list, before the body overwrites it.
    explicit WeatherFixture(WeatherTestServer::Mode mode = WeatherTestServer::Answer)
        : server(weatherSampleReply(), mode),
          m_savedAddress(VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress")))
    {
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), answering.address());
        VMediaManager* media = VMediaManager::instance();
        // The media manager is shared by the whole process and cleared after each fixture, so the
        // default groups are made again whenever group 1 is missing.
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
        // The result is null if no weather item was made. A constructor cannot use ASSERT, so each
        // case checks item itself before going on.
        item = dynamic_cast<VWeatherMediaItem*>(
            media->addWeather(VSafeObjectRegistry::createGuid(), media->getMediaGroup(1)));
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), server.address());
    }
    // The order matters: the pool's jobs finish first, then events already posted are delivered
    // while the items still exist, and only then are the items removed. Both servers outlive all
    // this, since members are destroyed after the destructor's body.
    ~WeatherFixture()
    {
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_savedAddress);
        VMediaManager* media = VMediaManager::instance();
        media->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        media->clear();
    }

    // The item is made against a service that answers; the cases then talk to server.
    WeatherTestServer answering;
    WeatherTestServer server;
    VWeatherMediaItem* item = nullptr;

private:
    QString m_savedAddress;
};

// Starts from the item's own settings, so fields not named here keep their values. The
// background's alpha of 200 lets a comparison notice a page that loses transparency.
_WeatherInfo settingsWithPlace(const _WeatherInfo& base, const QString& place)
{
    _WeatherInfo s = base;
    s._strPlace = place;
    s._preTemp = QStringLiteral("T:");
    s.font = QFont(QStringLiteral("DejaVu Sans"), 24);
    s._color = QColor(250, 200, 10);
    s._bkgColor = QColor(10, 20, 30, 200);
    return s;
}

}  // namespace

TEST(WeatherEditor, ProvincesAndCitiesComeFromTheBuiltInCityList)
{
    VWeatherDlg page;
    auto* provinces = child<QComboBox>(&page, "ProviceBox");
    auto* cities = child<QComboBox>(&page, "CityBox");
    EXPECT_EQ(provinces->count(), 31);
    EXPECT_EQ(provinces->currentText(), QString::fromUtf8("北京"));
    EXPECT_EQ(cities->currentText(), QString::fromUtf8("北京"));
    // The list shipped with the program, in name order.
    EXPECT_EQ(items(cities), QString::fromUtf8("北京,朝阳,海淀").split(','));
    provinces->setCurrentText(QString::fromUtf8("广东"));
    EXPECT_EQ(items(cities), QString::fromUtf8("广州,深圳").split(','));
    EXPECT_EQ(cities->currentText(), QString::fromUtf8("广州")) << "the first city becomes current";
    provinces->setCurrentText(QString::fromUtf8("海南"));
    EXPECT_EQ(items(cities), QStringList{QString::fromUtf8("海口")}) << "香港 only closes 海南's range";

    // Every listed city has the code the weather fetch asks for.
    const QMap<QString, QString> map = VWeatherDlg::loadCityKeys();
    // Equal sizes show that the page's map has as many cities as the table the fetch uses.
    EXPECT_EQ(map.size(), cityKeys().size());
    for (const QStringList& list : VWeatherDlg::buildProvinceCities(map))
        for (const QString& city : list)
            EXPECT_FALSE(cityKeyOf(city).isEmpty()) << city.toStdString();

    // The ranges on a list of our own: a name twice keeps its first code
    // (built by the fetch's table), a missing capital reads as code 0.
    const QString text = QString::fromUtf8(
        "\xEF\xBB\xBF\"101010100\":\"北京\",\"101010300\":\"朝阳\",\"101020100\":\"上海\","
        "\"101020200\":\"宝山\",\"101070300\":\"朝阳\",\"101070101\":\"沈阳\",\"101070102\":\"苏家屯\","
        "\"101080101\":\"呼和浩特\",\"101320101\":\"香港\",\"no colon\"");
    // The hash has no fixed order; copying it into a QMap sorts it by name, which is the order the
    // expected lists below are written in. The byte order mark before the first entry must not
    // hide 北京, and the entry without a colon must not turn up as a city.
    QMap<QString, QString> own;
    const QHash<QString, QString> table = loadCityKeys(text);
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        own.insert(it.key(), it.value());
    const QVector<QStringList> lists = VWeatherDlg::buildProvinceCities(own);
    ASSERT_EQ(lists.size(), 31);
    // A province takes the codes from its own capital's up to, but not including, the next
    // capital's. From 北京, 101010100, to 上海, 101020100, that is 北京 itself and 朝阳 with 101010300.
    EXPECT_EQ(lists[0], QString::fromUtf8("北京,朝阳").split(','));
    EXPECT_TRUE(lists[1].isEmpty()) << "上海 up to the missing 天津 (code 0): nothing";
    EXPECT_EQ(lists[5], QString::fromUtf8("上海,北京,宝山,朝阳").split(','))
        << "from the missing 长春 (code 0) up to 沈阳: everything below";
    // The range from 101070101 up to 呼和浩特's 101080101 holds only these two. The second 朝阳,
    // 101070300, would fall in here too, but the name already has its first code and so belongs to
    // 北京.
    EXPECT_EQ(lists[6], QString::fromUtf8("沈阳,苏家屯").split(','));
    EXPECT_FALSE(lists[6].contains(QString::fromUtf8("朝阳")));
}

TEST(WeatherEditor, AnItemsPlaceChoosesProvinceAndCity)
{
    WeatherFixture weather;
    ASSERT_NE(weather.item, nullptr);
    struct Case
    {
        const char* place;
        const char* province;
        const char* city;
    } cases[] = {
        {"海淀", "北京", "海淀"},
        {"深圳", "广东", "深圳"},
        {"沈阳", "辽宁", "沈阳"},
        {"香港", "北京", "北京"},  // in no province: the first city of 北京
        {"", "北京", "北京"},
    };
    // A new page is made in every round, so a choice left over from the previous place cannot make
    // the fallback to 北京 look right.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        weather.item->applySettings(settingsWithPlace(weather.item->settings(), QString::fromUtf8(c.place)));
        VWeatherDlg page;
        page.setData(weather.item);
        EXPECT_EQ(child<QComboBox>(&page, "ProviceBox")->currentText(), QString::fromUtf8(c.province));
        EXPECT_EQ(child<QComboBox>(&page, "CityBox")->currentText(), QString::fromUtf8(c.city));
        _WeatherInfo out = weather.item->settings();
        page.getParam(&out);
        // getParam returns the city on show, not the place the item had: for 香港 the record gets
        // 北京, while the item itself still says 香港.
        EXPECT_EQ(out._strPlace, QString::fromUtf8(c.city));
        EXPECT_EQ(weather.item->settings()._strPlace, QString::fromUtf8(c.place)) << "filling writes nothing";
    }
}

TEST(WeatherEditor, FieldsLimitsAndWhatGetParamLeavesAlone)
{
    WeatherFixture weather;
    ASSERT_NE(weather.item, nullptr);
    _WeatherInfo in = settingsWithPlace(weather.item->settings(), QString::fromUtf8("海淀"));
    // The length limit also cuts text set from code, so 80 characters arrive in the field as 50.
    // The prefix for PM2.5 further down tests the same limit by typing.
    in._preWind = QString(80, QLatin1Char('w'));
    in._bWindShow = true;
    in._bPM25Show = false;
    in._strTemp = QStringLiteral("23");
    in._strWeather = QString::fromUtf8("晴");
    in.font.setBold(true);
    weather.item->applySettings(in);
    VWeatherDlg page;
    page.setData(weather.item);
    EXPECT_EQ(child<QComboBox>(&page, "cbFontSize")->currentText(), "24");
    EXPECT_EQ(child<QLineEdit>(&page, "TempEdit")->text(), "T:");
    EXPECT_EQ(child<QLineEdit>(&page, "WindEdit")->text().size(), 50) << "a prefix holds 50 characters";
    EXPECT_TRUE(child<VUILIB::VToolButton>(&page, "btnBold")->isChecked());
    EXPECT_FALSE(child<VUILIB::VToolButton>(&page, "chPM")->isChecked());

    // The page was filled with wind on and italic off, so one click each turns wind off and italic
    // on. Bold is not touched and must come through as it was.
    child<VUILIB::VToolButton>(&page, "chWind")->click();
    child<VUILIB::VToolButton>(&page, "btnItal")->click();
    auto* size = child<QComboBox>(&page, "cbFontSize");
    size->setEditText("200");
    _WeatherInfo out = in;
    // The item holds "23" here, so a getParam that copied the item's fetched text into the record
    // would be noticed.
    out._strTemp = QStringLiteral("kept");
    page.getParam(&out);
    EXPECT_EQ(out.font.pointSize(), 100) << "sizes above 100 act as 100";
    EXPECT_TRUE(out.font.italic());
    EXPECT_TRUE(out.font.bold());
    EXPECT_FALSE(out._bWindShow);
    EXPECT_EQ(out._strTemp, QStringLiteral("kept")) << "the fetched texts are left alone";
    EXPECT_EQ(out._strWeather, QString::fromUtf8("晴"));
    EXPECT_EQ(out._color, in._color);
    EXPECT_EQ(out._bkgColor, in._bkgColor);
    EXPECT_EQ(out._iWidth, in._iWidth);
    // Only the stored size is limited. getParam is called a second time on the same record, which
    // must go from 100 to 10.
    size->setEditText("5");
    page.getParam(&out);
    EXPECT_EQ(out.font.pointSize(), 10) << "never below 10";
    child<QLineEdit>(&page, "PMEdit")->clear();
    QTest::keyClicks(child<QLineEdit>(&page, "PMEdit"), QString(60, QLatin1Char('p')));
    page.getParam(&out);
    EXPECT_EQ(out._prePM25.size(), 50);
}

TEST(WeatherEditor, ApplyFetchesForTheChosenCityOrStops)
{
    {
        SCOPED_TRACE("an answer in time");
        // Each block has its own fixture, so every request list starts empty and no block sees the
        // settings of another.
        WeatherFixture weather;
        ASSERT_NE(weather.item, nullptr);
        VWeatherDlg page;
        page.setData(weather.item);
        child<QComboBox>(&page, "ProviceBox")->setCurrentText(QString::fromUtf8("广东"));
        child<QComboBox>(&page, "CityBox")->setCurrentText(QString::fromUtf8("深圳"));
        child<QLineEdit>(&page, "TempEdit")->setText(QStringLiteral("Temp "));
        page.onApply();
        // onApply returns only when the fetch is over, so the results can be read at once. The
        // comparison is with the whole list: exactly one request was made, and it carries the code
        // of 深圳, not that of the city shown before.
        EXPECT_EQ(weather.server.requests, QStringList{"GET /WeatherApi?citykey=101280601 HTTP/1.1"});
        EXPECT_EQ(weather.item->settings()._strPlace, QString::fromUtf8("深圳"));
        EXPECT_EQ(weather.item->settings()._preTemp, QStringLiteral("Temp "));
        EXPECT_EQ(weather.item->settings()._strTemp, QStringLiteral("23"));
    }
    {
        SCOPED_TRACE("a place without a code");
        WeatherFixture weather;
        ASSERT_NE(weather.item, nullptr);
        const _WeatherInfo before = weather.item->settings();
        VWeatherDlg page;
        page.setData(weather.item);
        auto* cities = child<QComboBox>(&page, "CityBox");
        // Every city the page lists has a code, so one without a code has to be put into the box
        // by hand.
        cities->addItem(QString::fromUtf8("火星"));
        cities->setCurrentText(QString::fromUtf8("火星"));
        UiTest::TipAnswers warnings;
        page.onApply();
        // An entry in seen is the title and the text of a tip joined by a bar. Comparing the whole
        // list also shows that there was just one warning.
        EXPECT_EQ(warnings.seen, QStringList{QString::fromUtf8("天气设置|地点输入有误！")});
        EXPECT_TRUE(weather.server.requests.isEmpty()) << "nothing is asked after the warning";
        EXPECT_TRUE(weather.item->settings().sameStored(before));
    }
    {
        SCOPED_TRACE("an item removed during the wait");
        WeatherFixture weather;
        ASSERT_NE(weather.item, nullptr);
        // The guid is copied now because weather.item must not be used once the item has been
        // removed; the check afterwards goes through the manager.
        const QString guid = weather.item->guid();
        VWeatherDlg page;
        page.setData(weather.item);
        // A zero timer fires only when an event loop runs, which here is the wait inside onApply.
        // The removal thus falls between sending the request and handling its answer.
        QTimer::singleShot(0, [&] { VMediaManager::instance()->removeMediaItem(weather.item, true); });
        page.onApply();
        EXPECT_EQ(VMediaManager::instance()->getMediaItem(guid), nullptr);
        EXPECT_EQ(weather.server.requests.size(), 1) << "the request was sent";
    }
    {
        SCOPED_TRACE("no answer at all");
        // Only the server asked by the case is silent; the item was still made against the one
        // that answers.
        WeatherFixture weather(WeatherTestServer::Silent);
        ASSERT_NE(weather.item, nullptr);
        const _WeatherInfo before = weather.item->settings();
        VWeatherDlg page;
        page.setData(weather.item);
        child<QLineEdit>(&page, "TempEdit")->setText(QStringLiteral("changed "));
        QElapsedTimer clock;
        clock.start();
        page.onApply();
        // The page gives up after about three seconds. The limit is set slightly lower to allow
        // for timer tolerance, and there is no upper limit, so a slow machine does not fail the
        // case.
        EXPECT_GE(clock.elapsed(), 2900);
        EXPECT_EQ(weather.server.requests.size(), 1);
        EXPECT_TRUE(weather.item->settings().sameStored(before)) << "nothing is applied";
    }
}

TEST(WeatherEditor, RunsInItsFrame)
{
    WeatherFixture weather;
    ASSERT_NE(weather.item, nullptr);
    auto* page = new VWeatherDlg;
    VFrameDialog frame(QString::fromUtf8("天气"), page, VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply);
    frame.setContentData(weather.item);
    // Set up before exec, which blocks until the click on Ok at the end of this handler.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        // Only the province is changed; the city box follows by itself with its first entry, which
        // is why 沈阳 is expected at the end.
        child<QComboBox>(page, "ProviceBox")->setCurrentText(QString::fromUtf8("辽宁"));
        // Lets pending layout and paint events run, so the picture shows the new choice.
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("weather_editor.png"));
        UiTest::buttonWithCode(running, VFrameDialog::Ok)->click();
    });
    // ASSERT stops the case on another result, since the page's content is to be fetched after Ok
    // only.
    ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
    _WeatherInfo out = weather.item->settings();
    frame.getContentData(&out);
    EXPECT_EQ(out._strPlace, QString::fromUtf8("沈阳"));
}
