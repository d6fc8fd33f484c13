// The weather item against a weather service on the loopback interface started
// by each case: the texts a reply fills, replies that cannot be used (refused,
// oversized, document types, broken XML, a missing detail), a silent service
// (time-out reported, the look applied, the texts kept), the drawn layouts, the
// record through save and load (images taken on the engine's thread are in
// threads/).
#include "core/configer.h"
#include "core/safeobject.h"
#include "media/entrancemediaitem.h"
#include "media/mediamanager.h"
#include "media/thumbnails.h"
#include "media/weatherfetch.h"
#include "media/weathermediaitem.h"
#include "tests/media/enginepictures.h"
#include "tests/media/weatherserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Waits for the init pool, then the thumbnail pool, then delivers the events posted to this
// thread. Those events may start pool work in turn, so one round would not be enough; a chain
// longer than three rounds is not waited for.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        VMediaManager::instance()->initPool()->waitForDone();
        VThumbnailManager::instance()->pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Points the weather items at a test server for the case and puts the
// operator's address back afterwards.
class WeatherCase : public ::testing::Test
{
protected:
    // The address is read before the case body runs, and the destructor writes it back even when a
    // failed ASSERT leaves the body early.
    WeatherCase() : m_saved(VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"))) {}
    ~WeatherCase() override { VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_saved); }
    // Writes the shared configuration, so a second call within a case redirects the later fetches,
    // including those of items made before it.
    static void useService(const QString& address)
    {
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), address);
    }
    // The look of the drawing tests: an installed font, so sizes do not depend on the fallback.
    static _WeatherInfo pinned()
    {
        _WeatherInfo s = _WeatherInfo::itemDefaults();
        s.font = QFont(QStringLiteral("Noto Sans CJK SC"), 20);
        return s;
    }

private:
    QString m_saved;
};

}  // namespace

TEST_F(WeatherCase, AReplyFillsTheTextsAndTheRequestNamesTheCityKey)
{
    WeatherTestServer server;
    useService(server.address());
    _WeatherInfo s = _WeatherInfo::itemDefaults();
    // A stale value, so that the wind check below shows the reply replacing a text and not just
    // filling an empty one.
    s._strWind = QStringLiteral("old wind");
    QString error;
    EXPECT_EQ(VWeatherMediaItem::fetchWeather(s, nullptr, &error), VWeatherMediaItem::Fetched) << error.toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    // The case sets no city, so this key comes from the default settings.
    EXPECT_EQ(server.requests[0], QStringLiteral("GET /WeatherApi?citykey=101010100 HTTP/1.1"));
    EXPECT_EQ(s._strPlace, QStringLiteral("北京"));
    EXPECT_EQ(s._strTemp, QStringLiteral("23"));
    EXPECT_EQ(s._strHumidity, QStringLiteral("45%"));
    EXPECT_EQ(s._strPM25, QStringLiteral("31"));
    // The sample holds three wind texts: 1级 for the present, 2级 for the day, 3级 for the night.
    // Taking the second gives the day's wind, while the second weather type is the night's 晴,
    // because the present conditions carry no type.
    EXPECT_EQ(s._strWind, QStringLiteral("2级"));
    EXPECT_EQ(s._strWeather, QStringLiteral("晴"));
    EXPECT_EQ(s._strWear, QStringLiteral("建议穿薄外套"));
    EXPECT_EQ(cityKeyOf(QStringLiteral("海淀")), QStringLiteral("101010200"));
    EXPECT_EQ(cityKeyOf(QStringLiteral("Nowhere")), QString());
    // The input lists key then name, and the table is looked up by name. "A" stands under 1 and 3
    // and must give 1; that also requires the leading byte order mark not to spoil the first pair.
    const QHash<QString, QString> twice = loadCityKeys(QStringLiteral("\xFEFF\"1\":\"A\",\"2\":\"B\",\"3\":\"A\""));
    EXPECT_EQ(twice.value(QStringLiteral("A")), QStringLiteral("1")) << "a name listed twice keeps its first key";
}

TEST_F(WeatherCase, RepliesThatCannotBeUsedAreReportedAsFailures)
{
    const QByteArray sample = WeatherTestServer::sampleReply();
    QByteArray twoDetails = sample;
    // Takes out the third detail. The clothing advice goes by position, so the two that remain
    // must not be used in its place.
    twoDetails.replace("<zhishu><detail>建议穿薄外套</detail></zhishu>", "");
    QByteArray broken = sample;
    // Gives <shidu><b>45%</shidu>, where the inner element is never closed. The temperature stands
    // before this point and is read; the advice comes after it and stays empty. The result still
    // counts as Fetched.
    broken.replace("<shidu>", "<shidu><b>");
    // Entity b stands for five times a, and a for ten letters, so an expanded reply would give a
    // temperature of 50 letters. The table expects an empty one.
    const QByteArray withDtd =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<resp><wendu>&b;</wendu></resp>";
    QByteArray huge = sample;
    // 2 << 20 is 2,097,152 blanks. Blanks after the root element are valid XML, so the size alone
    // has to be what refuses this body.
    huge.append(QByteArray(2 << 20, ' '));
    struct Case
    {
        const char* what;
        QByteArray body;
        WeatherTestServer::Mode mode;
        VWeatherMediaItem::FetchResult result;
        QString temperature;
        QString wear;
    };
    const Case cases[] = {
        {"two details: no clothing advice", twoDetails, WeatherTestServer::Answer, VWeatherMediaItem::Fetched, "23", ""},
        {"an element inside a value: what was read before stays", broken, WeatherTestServer::Answer,
         VWeatherMediaItem::Fetched, "23", ""},
        {"a document type is refused", withDtd, WeatherTestServer::Answer, VWeatherMediaItem::Failed, "", ""},
        {"a body past the cap", huge, WeatherTestServer::Answer, VWeatherMediaItem::Failed, "", ""},
        {"the service refuses", sample, WeatherTestServer::Refuse, VWeatherMediaItem::Failed, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each turn has its own server on a port the system picks, so the address has to be set
        // again before the fetch.
        WeatherTestServer server(c.body, c.mode);
        useService(server.address());
        _WeatherInfo s = _WeatherInfo::itemDefaults();
        // Starting from "old" separates clearing from leaving alone: the empty texts expected in
        // the table show that a failed fetch wipes the former values. A time-out, tested further
        // down, keeps them.
        s._strTemp = QStringLiteral("old");
        s._strWear = QStringLiteral("old");
        QString error;
        EXPECT_EQ(VWeatherMediaItem::fetchWeather(s, nullptr, &error), c.result);
        EXPECT_EQ(s._strTemp, c.temperature);
        EXPECT_EQ(s._strWear, c.wear);
        if (c.result != VWeatherMediaItem::Fetched) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // An address that is no web address is never asked.
    for (const char* address : {"ftp://127.0.0.1/", "file:///etc/", "not an address", ""}) {
        SCOPED_TRACE(address);
        useService(QString::fromLatin1(address));
        _WeatherInfo s = _WeatherInfo::itemDefaults();
        QString error;
        EXPECT_EQ(VWeatherMediaItem::fetchWeather(s, nullptr, &error), VWeatherMediaItem::Failed);
        // A request that went out and failed would return Failed as well; the word in the error
        // text is what shows that the address was turned down.
        EXPECT_TRUE(error.contains(QStringLiteral("address")));
    }
}

TEST_F(WeatherCase, ASilentServiceTimesOutInBoundedTimeAndTheTextsStay)
{
    // The silent server reads the request and keeps the connection open, so neither a reply nor a
    // disconnect ends the wait, just the fetch's own limit.
    WeatherTestServer server(WeatherTestServer::sampleReply(), WeatherTestServer::Silent);
    useService(server.address());
    _WeatherInfo s = _WeatherInfo::itemDefaults();
    s._strTemp = QStringLiteral("19");
    QElapsedTimer waited;
    waited.start();
    QString error;
    EXPECT_EQ(VWeatherMediaItem::fetchWeather(s, nullptr, &error), VWeatherMediaItem::TimedOut);
    // The lower bound allows for a timer firing up to 100 ms early and shows that the fetch really
    // waited. The upper one leaves ten seconds for a busy machine.
    EXPECT_GE(waited.elapsed(), VWeatherMediaItem::kFetchWaitMs - 100);
    EXPECT_LT(waited.elapsed(), VWeatherMediaItem::kFetchWaitMs + 10000);
    EXPECT_EQ(s._strTemp, QStringLiteral("19"));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WeatherCase, TheLayoutsHaveTheSizesOfTheirShownLines)
{
    _WeatherInfo base = pinned();
    base._strTemp = QStringLiteral("23");
    base._strWeather = QStringLiteral("晴");
    base._strWind = QStringLiteral("2级");
    base._strHumidity = QStringLiteral("45%");
    base._strPM25 = QStringLiteral("31");
    base._strWear = QStringLiteral("建议穿薄外套");
    const QFontMetrics fm(base.font);
    // Height of one row in the multi-line layout: the font height plus 20. The single-line image
    // below has this same height.
    const int line = fm.height() + 20;
    auto w = [&fm](const QString& t) { return fm.horizontalAdvance(t); };

    struct Case
    {
        const char* what;
        // Edits a copy of the base settings. The expected size is then worked out from that edited
        // copy, so both functions of a row see the same texts and flags.
        std::function<void(_WeatherInfo&)> change;
        std::function<QSize(const _WeatherInfo&)> expected;
    };
    const Case cases[] = {
        {"six rows, the clothing line sets the width", [](_WeatherInfo&) {},
         [&](const _WeatherInfo& s) { return QSize(w(s._preWear + s._strWear) + 30, 6 * line); }},
        {"no clothing line: the widest of five, PM2.5 measured with 20",
         [](_WeatherInfo& s) {
             s._bWearShow = false;
             s._bPlaceShow = false;
             // Fifteen digits would make this the widest line if the real value were measured. The
             // width is taken with "20" in its place, so the value has no effect on it.
             s._strPM25 = QStringLiteral("123456789012345");
         },
         [&](const _WeatherInfo& s) {
             // Place and clothing are hidden, which leaves four rows, yet the hidden place line
             // still takes part in the width. The height follows the shown rows, the width all
             // five candidates.
             int widest = 0;
             for (const QString& t : {" " + s._strPlace + "：" + s._strWeather, " " + s._preWind + s._strWind,
                                      " " + s._preTemp + s._strTemp + "℃", " " + s._preHumidity + s._strHumidity,
                                      " " + s._prePM25 + "20"})
                 widest = qMax(widest, w(t));
             return QSize(widest + 30, 4 * line);
         }},
        {"single line, clothing hidden: ends with two blanks",
         [](_WeatherInfo& s) {
             s._bMultiLine = false;
             s._bWearShow = false;
             // An empty PM2.5 value is drawn as 暂无, and the expected text below counts those
             // characters.
             s._strPM25.clear();
         },
         [&](const _WeatherInfo& s) {
             // The parts are joined by two blanks. The blanks after the last part stay although
             // the clothing text that would follow is hidden, and they count in the width. The
             // margin is 20 here, against 30 in the multi-line layout.
             const QString t = s._strPlace + "：" + s._strWeather + "  " + s._preTemp + s._strTemp + "℃  " +
                               s._preWind + s._strWind + "  " + s._preHumidity + s._strHumidity + "  " + s._prePM25 +
                               "暂无  ";
             return QSize(w(t) + 20, fm.height() + 20);
         }},
        {"no temperature: the failure image", [](_WeatherInfo& s) { s._strTemp.clear(); },
         [](const _WeatherInfo&) { return QSize(1862, 528); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _WeatherInfo s = base;
        c.change(s);
        QImage image;
        // Takes the settings by reference and writes the image size into them, which is why each
        // turn works on its own copy. Without a temperature the size is a fixed 1862 by 528,
        // whatever the font and flags.
        VWeatherMediaItem::drawWeatherImage(s, image);
        EXPECT_EQ(image.size(), c.expected(s));
        EXPECT_EQ(QSize(s._iWidth, s._iHeight), image.size());
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    }
    // The temperature text is still set, so this is not the failure image: with every line hidden
    // there is nothing to draw, and the result is a null image with height 0.
    _WeatherInfo none = base;
    none._bPlaceShow = none._bTempShow = none._bWindShow = none._bHumidityShow = none._bPM25Show = none._bWearShow =
        false;
    QImage image;
    VWeatherMediaItem::drawWeatherImage(none, image);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(none._iHeight, 0);
}

TEST_F(WeatherCase, ANewSettingAppliesItsLookOnATimeOutAndReportsTheFailure)
{
    WeatherTestServer answering;
    useService(answering.address());
    // The constructor fetches before it returns, so the result and the texts can be checked at
    // once without running events.
    VWeatherMediaItem item(VSafeObjectRegistry::createGuid());
    EXPECT_EQ(item.lastFetch(), VWeatherMediaItem::Fetched);
    EXPECT_EQ(item.settings()._strTemp, QStringLiteral("23"));
    // Taking the picture uses it up: the next call returns a null image until the look or the
    // texts change.
    const QImage shown = item.currentImage(false);
    EXPECT_FALSE(shown.isNull());
    EXPECT_TRUE(item.currentImage(false).isNull()) << "nothing changed: no new picture";

    WeatherTestServer silent(WeatherTestServer::sampleReply(), WeatherTestServer::Silent);
    useService(silent.address());
    QList<int> reports;
    // Connected after the constructor's fetch, so that one is not counted. Without a context
    // object the lambda runs directly during the emit, and the list is filled when fetchAndApply
    // returns.
    QObject::connect(&item, &VWeatherMediaItem::fetchFinished, [&reports](int result, const QString&) {
        reports << result;
    });
    // The copy carries the texts of the first fetch, so the look can change while the temperature
    // stays 23.
    _WeatherInfo look = item.settings();
    look._color = QColor(255, 0, 0, 255);
    look._bMultiLine = false;
    EXPECT_EQ(item.fetchAndApply(look), VWeatherMediaItem::TimedOut);
    EXPECT_EQ(item.settings()._color, QColor(255, 0, 0, 255));
    EXPECT_FALSE(item.settings()._bMultiLine);
    EXPECT_EQ(item.settings()._strTemp, QStringLiteral("23"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], int(VWeatherMediaItem::TimedOut));
    const QImage relaid = item.currentImage(false);
    ASSERT_FALSE(relaid.isNull());
    EXPECT_LT(relaid.height(), shown.height()) << "the single-line layout applied";
    // The item's info must follow the new layout too, not keep the size of the former picture.
    EXPECT_EQ(QSize(item.info().width, item.info().height), relaid.size());
}

TEST_F(WeatherCase, ASavedItemLoadsWithItsSettingsAndNameWhileTheServiceIsSilent)
{
    WeatherTestServer answering;
    useService(answering.address());
    VMediaManager* manager = VMediaManager::instance();
    manager->createDefaultGroups();
    auto* item = dynamic_cast<VWeatherMediaItem*>(manager->addWeather(QStringLiteral("{weather-1}"), manager->getMediaGroup(1)));
    ASSERT_NE(item, nullptr);
    _WeatherInfo look = item->settings();
    look._color = QColor(255, 0, 0, 128);
    look._bkgColor = QColor(0, 0, 40, 200);
    look._preTemp = QStringLiteral("Temp: ");
    look._bHumidityShow = false;
    look.font = QFont(QStringLiteral("Noto Sans CJK SC"), 24);
    item->applySettings(look);
    item->rename(QStringLiteral("Roof weather"), false);
    // Lets the work started by adding and changing the item finish before its record is written.
    settle();
    VDataPack saved;
    manager->saveMedialibs(saved);
    QString colourText;
    // A std::function, because the lambda has to call itself to walk down the tree of packs. It
    // keeps the colour text of the node with the item's id.
    std::function<void(const VDataPack&)> find = [&](const VDataPack& n) {
        if (n.attribute("resourceid").toString() == QStringLiteral("{weather-1}"))
            colourText = n.attribute("_color").toString();
        for (const VDataPack& c : n.children())
            find(c);
    };
    find(saved);
    // Colours are saved as red, green, blue and alpha in decimal; the alpha of 128 must not be
    // lost.
    EXPECT_EQ(colourText, QStringLiteral("255,0,0,128"));
    // Empties the library first, so the item found after loading can only come from the saved
    // pack.
    manager->clear();
    settle();

    // With no answer from the service, the 23 and the clothing advice checked below can only come
    // from the record. Loading still tries a fetch, which the TimedOut result shows.
    WeatherTestServer silent(WeatherTestServer::sampleReply(), WeatherTestServer::Silent);
    useService(silent.address());
    ASSERT_TRUE(manager->loadMedialibs(saved, false, nullptr));
    settle();
    auto* loaded = dynamic_cast<VWeatherMediaItem*>(manager->getMediaItem(QStringLiteral("{weather-1}")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->settings()._color, QColor(255, 0, 0, 128));
    EXPECT_EQ(loaded->settings()._preTemp, QStringLiteral("Temp: "));
    EXPECT_EQ(loaded->settings()._strTemp, QStringLiteral("23"));
    EXPECT_EQ(loaded->settings()._strWear, QStringLiteral("建议穿薄外套"));
    EXPECT_FALSE(loaded->settings()._bHumidityShow);
    EXPECT_EQ(loaded->settings().font.family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(loaded->name(), QStringLiteral("Roof weather"));
    EXPECT_EQ(loaded->info().duration, 60000);
    EXPECT_EQ(loaded->lastFetch(), VWeatherMediaItem::TimedOut);
    // The manager is shared by the whole program, so the case leaves it empty and waits for its
    // work to end.
    manager->clear();
    settle();
}

TEST_F(WeatherCase, TheWeatherToolTileMakesAWeatherItem)
{
    WeatherTestServer answering;
    useService(answering.address());
    registerToolTiles();  // the start-up fills the tile table
    VMediaManager* manager = VMediaManager::instance();
    manager->createDefaultGroups();
    VMediaItemBase* tile = nullptr;
    for (VMediaItemBase* t : manager->getMediaGroup(16)->mediaItems(false))
        if (auto* e = dynamic_cast<VEntranceMeidaItem*>(t); e && e->entranceKind() == 0x100000)
            tile = t;
    ASSERT_NE(tile, nullptr);
    // The tile runs the command its kind registered; the commands' adding
    // command makes the item with addWeather (and tells the peers, which
    // this program has none of).
    const VMediaManager::EntranceCommand installed = VMediaManager::entranceCommand(VWeatherMediaItem::kMediaType);
    // Stands in for the installed command and adds the item straight to the library, passing on
    // the id and group it is given.
    VMediaManager::registerEntranceCommand(VWeatherMediaItem::kMediaType, [manager](const QString& id, VMediaGroup* g) {
        return manager->addWeather(id, g);
    });
    auto* weather =
        dynamic_cast<VWeatherMediaItem*>(manager->createFromEntrance("{weather-tile}", manager->getMediaGroup(1), tile));
    VMediaManager::registerEntranceCommand(VWeatherMediaItem::kMediaType, installed);
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->guid(), QStringLiteral("{weather-tile}"));
    EXPECT_EQ(weather->settings()._strTemp, QStringLiteral("23"));
    EXPECT_EQ(weather->mimeType(), QStringLiteral("vmedia/weather"));
    settle();
    // Checked after settle, because the item's set-up may still be running on the init pool when
    // createFromEntrance returns.
    EXPECT_EQ(weather->initState(), InitReady);
    manager->clear();
    settle();
}
