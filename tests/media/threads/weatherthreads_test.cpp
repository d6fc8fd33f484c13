// A weather item's pictures taken on an engine thread while the main thread
// fetches and applies other looks (a weather service on the loopback
// interface answers): every picture is whole, of one look or the other.
#include "core/configer.h"
#include "core/safeobject.h"
#include "media/weathermediaitem.h"
#include "tests/media/enginepictures.h"
#include "tests/media/weatherserver.h"

#include <gtest/gtest.h>

namespace {

// Points the weather items at the test server and puts the operator's
// address back afterwards.
class ServiceFor
{
public:
    explicit ServiceFor(const QString& address)
        : m_saved(VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress")))
    {
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), address);
    }
    ~ServiceFor() { VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_saved); }

private:
    QString m_saved;
};

}  // namespace

TEST(WeatherThreads, TheEngineThreadTakesImagesWhileTheSettingsChange)
{
    using namespace EnginePictures;
    WeatherTestServer answering;
    ServiceFor service(answering.address());
    VWeatherMediaItem item(VSafeObjectRegistry::createGuid());
    ASSERT_EQ(item.lastFetch(), VWeatherMediaItem::Fetched) << item.lastFetchError().toStdString();
    // Two looks told apart at a glance: red text on black on one line, and
    // blue text on green in a larger font on several lines.
    const QColor black(0, 0, 0), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    auto look = [&, fetched = item.settings()](bool second) {
        _WeatherInfo s = fetched;
        s.font = QFont(QStringLiteral("Noto Sans CJK SC"), second ? 26 : 14);
        s._color = second ? blue : red;
        s._bkgColor = second ? green : black;
        s._bMultiLine = second;
        return s;
    };
    // Each look's size, from the item's own pictures.
    QSize sizes[2];
    for (int second = 0; second < 2; ++second) {
        ASSERT_EQ(item.fetchAndApply(look(second)), VWeatherMediaItem::Fetched);
        sizes[second] = pictureNow(&item, nullptr).size();
    }
    ASSERT_NE(sizes[0], sizes[1]);
    EngineThread engine(&item, nullptr,
                        {{"one line", sizes[0], [=](const QImage& p) { return blendOf(p, black, red); }},
                         {"several lines", sizes[1], [=](const QImage& p) { return blendOf(p, green, blue); }}},
                        "weather");
    // The settings command's fetch-and-apply, as the operator changes the look.
    EXPECT_TRUE(changeUntilEveryLookSeen({&engine}, [&](int round) {
        EXPECT_EQ(item.fetchAndApply(look(round % 2)), VWeatherMediaItem::Fetched);
    })) << engine.summary();
    item.fetchAndApply(look(false));
    EXPECT_TRUE(waitForNewPictureOf(engine, 0)) << engine.summary();
    engine.stop();
    EXPECT_EQ(engine.torn(), 0) << engine.summary();
}
