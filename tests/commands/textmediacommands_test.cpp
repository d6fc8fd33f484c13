// Subtitles and weather items added and set through their commands: the
// peer host replays them into equal items with equal settings, settings a
// pack leaves out take a new item's values, and packs a peer could bend
// (missing settings, oversized texts, fonts and areas) are refused before
// they are built. Weather comes from a web service on a thread of its own,
// which both hosts ask.

#include "commandfixture.h"
#include "peerops_textmedia.h"
#include "twohost.h"

#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"
#include "commands/weathercommands.h"
#include "commands/textmediakinds.h"
#include "core/configer.h"
#include "media/mediamanager.h"
#include "media/simulateclockinfo.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"
#include "tests/logcapture.h"
#include "tests/media/weatherserver.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

using namespace CmdImpl;

namespace {

using SubtitleProp = st_SubtitleMediaStru::_SubtitleProp;

// The weather service, answering on a thread of its own: host A's main
// thread may be blocked on host B while B fetches.
class WeatherServiceThread : public QThread
{
public:
    // Only stores the mode; the server is built in run(), on the thread that serves it.
    explicit WeatherServiceThread(WeatherTestServer::Mode mode) : m_mode(mode) {}
    // quit() ends the exec() in run(), which destroys the server on its own thread. wait() must
    // follow, because the thread still uses the members that are about to go.
    ~WeatherServiceThread() override
    {
        quit();
        wait();
    }
    // Starts the thread and blocks until run() has stored the address. The semaphore also orders
    // the two threads: m_address is written before the release and read after the acquire, so it
    // needs no lock. Call it once per object, as the semaphore is released once per run.
    QString begin()
    {
        start();
        m_ready.acquire();
        return m_address;
    }

protected:
    void run() override
    {
        // Built here and not in the constructor, so that what it creates belongs to this thread
        // and is served by the event loop below. The "17" is the temperature the tests expect to
        // read back.
        WeatherTestServer server(weatherSampleReply(QStringLiteral("17")), m_mode);
        m_address = server.address();
        m_ready.release();
        // Keeps the server answering until the destructor calls quit(); the local server is
        // destroyed when this returns.
        exec();
    }

private:
    WeatherTestServer::Mode m_mode;
    QSemaphore m_ready;
    QString m_address;
};

// Runs text media commands on host A alone. The library and the settings are shared by the whole
// process, so each case starts with fresh default groups and TearDown empties the library and
// restores the weather address.
class TextMediaCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        Media::installTextMediaKinds();
        Media::installWeatherCommands();
        manager()->createDefaultGroups();
        m_savedAddress = VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"));
    }
    void TearDown() override
    {
        // The order matters: running jobs finish first, then the events they posted are delivered
        // while the items still exist, and only then are the items dropped. The second wait covers
        // work still in the pool after clear().
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        manager()->clear();
        manager()->initPool()->waitForDone();
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_savedAddress);
        CommandTest::TearDown();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    // Looked up afresh on each use, so no group pointer outlives a clear(). It relies on
    // createDefaultGroups() in SetUp.
    static VMediaGroup* media() { return VMediaManager::instance()->getMediaGroup(1); }
    // Builds a command of type C, runs it and unwraps the item from the result. The type is tested
    // before the cast, so a command that returns something else gives nullptr, which the callers
    // assert on.
    template <class C, class... Args>
    static VMediaItemBase* add(Args&&... args)
    {
        const Any result = VCMD::runCommand(std::make_shared<C>(std::forward<Args>(args)...));
        return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
    }
    // Writes settings through the record's own save(), so the node has the same form as a stored
    // one.
    static VDataPack nodeOf(const SubtitleProp& settings)
    {
        VDataPack node;
        node.setName(QStringLiteral("settings"));
        settings.save(node);
        return node;
    }
    // Weather settings are saved by the record around them, so the values are first copied into a
    // temporary one.
    static VDataPack nodeOf(const _WeatherInfo& settings)
    {
        st_WeatherMediaStru record;
        record.info = settings;
        VDataPack node;
        node.setName(QStringLiteral("settings"));
        record.saveInfo(node);
        return node;
    }
    QString m_savedAddress;
};

// Adds host B to the fixture. Both hosts ask the same weather service, so they can end with equal
// readings.
class TextMediaCommandsTwoHosts : public TextMediaCommands
{
protected:
    void SetUp() override
    {
        // The base comes first, as it saves the old address before it is replaced here. The
        // service must be up before either host learns its address.
        TextMediaCommands::SetUp();
        const QString address = m_service.begin();
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), address);
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        // Host A made its groups before the link existed, so nothing was forwarded. B has to make
        // its own, or the add commands would name a group it lacks.
        m_link.call("media.defaultGroups");
        m_link.call("settings.set", {{"values", QVariantMap{{"WeatherServiceAddress", address}}}});
    }
    void TearDown() override
    {
        // The link goes first, so nothing the clean-up below does on host A is forwarded.
        m_link.stop();
        TextMediaCommands::TearDown();
    }
    QVariantMap peerItems() { return m_link.call("textmedia.state").value("items").toMap(); }

    // Declared before the link and therefore destroyed after it: the service outlasts the host
    // that asks it.
    WeatherServiceThread m_service{WeatherTestServer::Answer};
    TwoHostLink m_link;
};

}  // namespace

TEST_F(TextMediaCommandsTwoHosts, AddedAndSetSubtitlesAndWeatherAreEqualOnThePeer)
{
    SubtitleProp titles;
    titles.text = QStringLiteral("Doors open at seven");
    titles.font = QFont(QStringLiteral("Noto Sans CJK SC"), 30);
    titles.frontColor = QColor(250, 200, 10, 255);
    titles.bkColor = QColor(0, 0, 60, 180);
    titles.align = 4;
    titles.valign = 64;
    titles.areaWidth = 640;
    titles.areaHeight = 80;
    // Fixed ids, passed to the commands, under which both hosts file their items.
    const QString tickerId = QStringLiteral("{9b000000-0000-4000-8000-000000000001}");
    const QString plainId = QStringLiteral("{9b000000-0000-4000-8000-000000000002}");
    const QString weatherId = QStringLiteral("{9b000000-0000-4000-8000-000000000003}");
    auto* ticker = dynamic_cast<VSubtitleMediaItem*>(add<Media::AddSubtitle>(tickerId, media(), nodeOf(titles)));
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->settings().sameStored(titles));
    // No settings: a new subtitle's.
    auto* plain = dynamic_cast<VSubtitleMediaItem*>(add<Media::AddSubtitle>(plainId, media(), VDataPack()));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->settings().sameStored(SubtitleProp()));
    auto* weather = dynamic_cast<VWeatherMediaItem*>(add<Media::AddWeather>(weatherId, media()));
    ASSERT_NE(weather, nullptr);
    // Read straight after the add with no waiting: the fetch has ended by the time the command
    // returns.
    EXPECT_EQ(weather->lastFetch(), VWeatherMediaItem::Fetched) << weather->lastFetchError().toStdString();
    EXPECT_EQ(weather->settings()._strTemp, QStringLiteral("17"));

    // The operator's settings pages confirm new settings for both.
    titles.text = QStringLiteral("Doors open at eight, the bar at nine and the show at ten tonight");
    titles.scrollDirection = 1;
    titles.scrollSpeed = 3;
    titles.setFixedArea = true;
    // The node carries the whole record and not just the changed values, since a value left out
    // would fall back to a new subtitle's.
    VCMD::runCommand(std::make_shared<Media::SubtitleSetting>(ticker, nodeOf(titles)));
    EXPECT_TRUE(ticker->settings().sameStored(titles));
    EXPECT_TRUE(ticker->isScrolling());
    // The name follows the new text and is cut: its first 25 characters, "Doors open at eight, the
    // " with the trailing space, then three dots.
    EXPECT_EQ(ticker->name(), QStringLiteral("Doors open at eight, the ..."));
    EXPECT_EQ(ticker->info().width, 640);
    // Starts from the item's current settings, so everything but the four values changed below
    // stays as it was.
    _WeatherInfo look = weather->settings();
    look._bMultiLine = false;
    look._color = QColor(255, 0, 0, 128);
    look._prePM25 = QStringLiteral("Air: ");
    // A place outside ASCII also takes such text through the pack to the peer.
    look._strPlace = QStringLiteral("上海");
    VCMD::runCommand(std::make_shared<Media::WeatherSetting>(weather, nodeOf(look)));
    EXPECT_EQ(weather->lastFetch(), VWeatherMediaItem::Fetched) << weather->lastFetchError().toStdString();
    EXPECT_EQ(weather->settings()._prePM25, QStringLiteral("Air: "));
    EXPECT_EQ(weather->settings()._strPlace, QStringLiteral("上海"));
    EXPECT_FALSE(weather->settings()._bMultiLine);

    const QVariantMap here = TextMediaState::dump();
    ASSERT_EQ(here.size(), 3);
    const QVariantMap peer = peerItems();
    // Ids are matched before values, so a missing item shows up as such and not as an empty entry.
    ASSERT_EQ(peer.keys(), here.keys());
    for (const QString& guid : here.keys()) {
        SCOPED_TRACE(guid.toStdString());
        EXPECT_EQ(peer.value(guid), here.value(guid));
    }
    // The list must match exactly: one message per command, in the order issued. The groups and
    // settings of SetUp went to B as calls, which are not recorded here, and the name change that
    // came with the new text sent nothing of its own.
    EXPECT_EQ(m_link.forwardedTypes(), (QList<int>{Media::AddSubtitle::Type, Media::AddSubtitle::Type,
                                                   Media::AddWeather::Type, Media::SubtitleSetting::Type,
                                                   Media::WeatherSetting::Type}));
}

// Sends raw messages straight to host B, past the commands host A would build, so what is tested
// is B's own check of an incoming pack.
TEST_F(TextMediaCommandsTwoHosts, APeersBentSettingsNeverReachItsItems)
{
    const QString subtitleId = QStringLiteral("{9b000000-0000-4000-8000-000000000011}");
    auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(add<Media::AddSubtitle>(subtitleId, media(), VDataPack()));
    ASSERT_NE(subtitle, nullptr);
    const QVariantMap before = TextMediaState::dump();
    // Confirms that B holds the same subtitle first; an empty B would also look unchanged later
    // on.
    ASSERT_EQ(peerItems(), before);

    SubtitleProp wide;
    wide.areaWidth = 30000;
    VDataPack hostile;
    // The pack names an existing subtitle by its id, so the width is the one thing left to refuse.
    VDataPack::packArgs(hostile, subtitleId, nodeOf(wide));
    m_link.sendPeerMessage(Media::SubtitleSetting::Type, hostile.toBase64());
    VDataPack huge;
    // A new id and a real group, with a text one character past the limit: the length is the one
    // fault.
    VDataPack::packArgs(huge, QStringLiteral("{9b000000-0000-4000-8000-000000000012}"), media()->guid(),
                        nodeOf([] {
                            SubtitleProp p;
                            p.text = QString(kMaxSubtitleText + 1, QLatin1Char('x'));
                            return p;
                        }()));
    m_link.sendPeerMessage(Media::AddSubtitle::Type, huge.toBase64());
    // This call is answered after both messages were handled, so it cannot read B too early.
    // Equality covers both of them: the subtitle kept its area and no second item appeared.
    EXPECT_EQ(peerItems(), before);
}

// Goes through a table of packs and checks only whether createChecked gives a command; none of
// them is run.
TEST_F(TextMediaCommands, PacksWithMissingOrOversizedSettingsAreRefusedBeforeTheyAreBuilt)
{
    // No item with this id is added, and yet some setting rows expect a command: the check judges
    // the pack, not whether its target exists.
    const QString item = QStringLiteral("{9b000000-0000-4000-8000-000000000021}");
    const QString group = media()->guid();
    // Starts from valid default settings and applies one change, so a refused row has a single
    // cause.
    auto subtitle = [](const std::function<void(SubtitleProp&)>& change) {
        SubtitleProp p;
        change(p);
        return nodeOf(p);
    };
    // As above, but starting from itemDefaults(), the values of a new weather item.
    auto weather = [](const std::function<void(_WeatherInfo&)>& change) {
        _WeatherInfo w = _WeatherInfo::itemDefaults();
        change(w);
        return nodeOf(w);
    };
    // Overwrites an attribute after the record was saved. This gives nodes the record could not
    // write itself, such as an area width held as text. The node is taken by value, so the
    // caller's stays as it was.
    auto withAttribute = [](VDataPack node, const char* key, const QVariant& value) {
        node.setAttribute(QString::fromLatin1(key), value);
        return node;
    };
    // Argument 0 is the item and argument 1 the settings. An invalid node is left out altogether,
    // which differs from an empty one.
    auto settingPack = [&item](const VDataPack& settings) {
        VDataPack pack;
        VDataPack::packArgs(pack, item);
        if (settings.isValid())
            VDataPack::packArg<1>(pack, settings);
        return pack;
    };
    // Here the group is argument 1, so the settings move to argument 2.
    auto addPack = [&item, &group](const VDataPack& settings) {
        VDataPack pack;
        VDataPack::packArgs(pack, item, group);
        if (settings.isValid())
            VDataPack::packArg<2>(pack, settings);
        return pack;
    };
    // No settings argument at all.
    const VDataPack none{std::shared_ptr<_Package>()};
    // Picks both the command and the pack layout for a row.
    enum Kind { AddSub, SubSetting, WeatherSet };
    // Accepted rows stand beside refused ones, so a check that refused everything would fail too.
    // Fonts are tried in points and in pixels because QFont keeps one of the two and reports -1
    // for the other. The colour text has 1 << 19 = 524288 characters of two bytes each, one
    // megabyte.
    struct Case
    {
        const char* what;
        Kind kind;
        VDataPack settings;
        // Whether createChecked must return a command for this pack.
        bool built;
    } cases[] = {
        {"a new subtitle's settings", AddSub, subtitle([](SubtitleProp&) {}), true},
        {"no settings: a new subtitle", AddSub, none, true},
        {"subtitle text past the limit", AddSub, subtitle([](SubtitleProp& p) { p.text = QString(kMaxSubtitleText + 1, 'x'); }), false},
        {"subtitle font of 100000 points", AddSub, subtitle([](SubtitleProp& p) { p.font.setPointSize(100000); }), false},
        {"subtitle font of 50000 pixels", SubSetting, subtitle([](SubtitleProp& p) { p.font.setPixelSize(50000); }), false},
        {"subtitle settings as they come", SubSetting, subtitle([](SubtitleProp& p) { p.areaWidth = 1920; p.scrollDirection = 4; }), true},
        {"no subtitle settings", SubSetting, none, false},
        {"subtitle area wider than any image", SubSetting, subtitle([](SubtitleProp& p) { p.areaWidth = 2000000000; }), false},
        {"negative subtitle area", SubSetting, subtitle([](SubtitleProp& p) { p.areaHeight = -5; }), false},
        {"unknown scroll direction", SubSetting, subtitle([](SubtitleProp& p) { p.scrollDirection = 9; }), false},
        {"negative scroll step", SubSetting, subtitle([](SubtitleProp& p) { p.scrollSpeed = -4; }), false},
        {"vertical flag as horizontal alignment", SubSetting, subtitle([](SubtitleProp& p) { p.align = 64; }), false},
        {"area given as text", SubSetting, withAttribute(subtitle([](SubtitleProp&) {}), "areaWidth", QStringLiteral("640")), false},
        {"colour text of a megabyte", SubSetting, withAttribute(subtitle([](SubtitleProp&) {}), "bkColor", QString(1 << 19, ',')), false},
        {"weather settings as they come", WeatherSet, weather([](_WeatherInfo&) {}), true},
        {"no weather settings", WeatherSet, none, false},
        {"weather label past the limit", WeatherSet, weather([](_WeatherInfo& w) { w._preTemp = QString(kMaxWeatherText + 1, 'x'); }), false},
        {"weather place past the limit", WeatherSet, weather([](_WeatherInfo& w) { w._strPlace = QString(kMaxWeatherText + 1, 'x'); }), false},
        {"weather font of 100000 points", WeatherSet, weather([](_WeatherInfo& w) { w.font.setPointSize(100000); }), false},
        {"negative weather width", WeatherSet, weather([](_WeatherInfo& w) { w._iWidth = -1; }), false},
        {"weather place given as a list", WeatherSet, withAttribute(weather([](_WeatherInfo&) {}), "_strPlace", QStringList{"a"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each row starts from null and never sees the command of the
        // row before.
        VCMD::CommandPtr command;
        switch (c.kind) {
        case AddSub:
            command = createChecked<Media::AddSubtitle>(addPack(c.settings));
            break;
        case SubSetting:
            command = createChecked<Media::SubtitleSetting>(settingPack(c.settings));
            break;
        case WeatherSet:
            command = createChecked<Media::WeatherSetting>(settingPack(c.settings));
            break;
        }
        EXPECT_EQ(command != nullptr, c.built);
    }
}

TEST_F(TextMediaCommands, SettingsAPackLeavesOutTakeANewItemsValues)
{
    // Gives the item values of its own first, so that one wrongly kept through the later setting
    // can be noticed.
    SubtitleProp shown;
    shown.text = QStringLiteral("Keep left");
    shown.frontColor = QColor(10, 20, 30, 255);
    shown.bkColor = QColor(0, 0, 0, 0);
    shown.areaWidth = 300;
    shown.areaHeight = 60;
    shown.font = QFont(QStringLiteral("Liberation Sans"), 22);
    auto* subtitle = dynamic_cast<VSubtitleMediaItem*>(
        add<Media::AddSubtitle>(QStringLiteral("{9b000000-0000-4000-8000-000000000031}"), media(), nodeOf(shown)));
    ASSERT_NE(subtitle, nullptr);

    // A peer's settings with the text alone: the other values are a new
    // subtitle's, not the item's and not those of an empty record (an opaque
    // black background, an area of nothing, the toolkit's font).
    VDataPack textOnly;
    textOnly.setAttribute(QStringLiteral("text"), QStringLiteral("Exit right"));
    VDataPack pack;
    VDataPack::packArgs(pack, subtitle, textOnly);
    // Built from the pack as a peer's command would be, since the constructor used elsewhere is
    // not the path under test.
    const VCMD::CommandPtr rebuilt = createChecked<Media::SubtitleSetting>(pack);
    ASSERT_TRUE(rebuilt);
    VCMD::runCommand(rebuilt);
    // A default record with the text alone changed is exactly what the item must hold now.
    SubtitleProp expected;
    expected.text = QStringLiteral("Exit right");
    EXPECT_TRUE(subtitle->settings().sameStored(expected))
        << fontToText(subtitle->settings().font).toStdString() << " "
        << subtitle->settings().bkColor.name(QColor::HexArgb).toStdString();
    // Checked apart from the whole record, so a missing colour read as opaque black is reported
    // plainly.
    EXPECT_EQ(subtitle->settings().bkColor.alpha(), 0);
    // Ten characters fit whole, so here the name is the text without dots.
    EXPECT_EQ(subtitle->name(), QStringLiteral("Exit right"));
}

TEST_F(TextMediaCommands, ASilentWeatherServiceStillGivesTheNewLookAndReportsTheFailure)
{
    // Runs on its own thread like the answering service, and is joined at the end of the body,
    // before TearDown restores the address.
    WeatherServiceThread silent(WeatherTestServer::Silent);
    VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), silent.begin());
    auto* weather = dynamic_cast<VWeatherMediaItem*>(
        add<Media::AddWeather>(QStringLiteral("{9b000000-0000-4000-8000-000000000041}"), media()));
    // A fetch that times out does not fail the add: the item exists and reports the outcome
    // through lastFetch().
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->lastFetch(), VWeatherMediaItem::TimedOut);

    _WeatherInfo look = weather->settings();
    look._bkgColor = QColor(0, 80, 0, 255);
    look._preHumidity = QStringLiteral("Humidity: ");
    // Starts after the add, whose own fetch timed out too, so a line found below belongs to the
    // setting command.
    LogCapture log;
    VCMD::runCommand(std::make_shared<Media::WeatherSetting>(weather, nodeOf(look)));
    EXPECT_EQ(weather->lastFetch(), VWeatherMediaItem::TimedOut);
    // The look is taken over although the fetch that came with it failed.
    EXPECT_EQ(weather->settings()._bkgColor, QColor(0, 80, 0, 255));
    EXPECT_EQ(weather->settings()._preHumidity, QStringLiteral("Humidity: "));
    // Both words must be in the message; if none matches, the captured lines are printed with the
    // failure.
    EXPECT_FALSE(log.matching({"weather", "did not answer"}).isEmpty()) << log.lines().join('\n').toStdString();
}
