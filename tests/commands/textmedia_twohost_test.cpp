// A project holding a subtitle and a weather item is saved, opened again, and
// the open replayed on the peer host: both hosts end with the same items under
// the same ids, with the operator's names and equal settings.

#include "peerops_textmedia.h"
#include "twohostfixture.h"

#include "commands/projectcommands.h"
#include "core/configer.h"
#include "media/mediamanager.h"
#include "media/subtitlemediaitem.h"
#include "media/weathermediaitem.h"
#include "model/projectmanager.h"
#include "tests/media/weatherserver.h"

#include <QTemporaryDir>

using namespace CmdImpl;

namespace {

// Points host A's weather setting at a test server for one case. The setting lives in the
// process-wide VConfiger, so it is saved before the body runs and put back after it.
class TextMediaTwoHosts : public TwoHostCommandTest
{
protected:
    void SetUp() override
    {
        TwoHostCommandTest::SetUp();
        m_savedAddress = VConfiger::instance()->getString(QStringLiteral("WeatherServiceAddress"));
    }
    void TearDown() override
    {
        // The server is a local of the test body and is gone by now; without this line later cases
        // would keep its dead address.
        VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), m_savedAddress);
        TwoHostCommandTest::TearDown();
    }
    QString m_savedAddress;
};

}  // namespace

TEST_F(TextMediaTwoHosts, AnOpenedProjectGivesThePeerItsSubtitleAndWeatherWithEqualSettings)
{
    WeatherTestServer service;
    VConfiger::instance()->setValue(QStringLiteral("WeatherServiceAddress"), service.address());
    // Host B is another process with settings of its own, so it needs the address too, before the
    // replayed open builds a weather item there.
    m_link.call("settings.set", {{"values", QVariantMap{{"WeatherServiceAddress", service.address()}}}});

    QTemporaryDir dir;
    // Backups are off and their path lies in the temporary directory, which is deleted with the
    // case.
    VConfiger::instance()->setValue("AutoBackup", false);
    VConfiger::instance()->setValue("AutoBackupPath", dir.path() + "/backups");
    Project::installProjectCommands();
    VProjectManager* projects = VProjectManager::instance();
    const QString file = dir.path() + "/titles.orv";
    ASSERT_TRUE(projects->createProjectCommand(file));

    VMediaManager* library = VMediaManager::instance();
    VMediaGroup* media = library->getMediaGroup(1);
    ASSERT_NE(media, nullptr);
    st_SubtitleMediaStru::_SubtitleProp titles;
    titles.text = QStringLiteral("Doors open at seven\nWelcome");
    titles.font = QFont(QStringLiteral("Noto Sans CJK SC"), 30);
    titles.frontColor = QColor(250, 200, 10, 255);
    titles.bkColor = QColor(0, 0, 60, 180);
    titles.align = 4;
    titles.valign = 64;
    titles.areaWidth = 640;
    titles.areaHeight = 80;
    titles.scrollDirection = 1;
    titles.scrollSpeed = 3;
    titles.setFixedArea = true;
    // Fixed ids let the same items be looked up after the reopen and on the peer.
    VMediaItemBase* subtitle = library->addSubtitle(QStringLiteral("{sub-peer}"), media, titles);
    ASSERT_NE(subtitle, nullptr);
    // A name that does not occur in the text, so finding it again shows that the name itself was
    // stored.
    subtitle->rename(QStringLiteral("Door ticker"), false);
    auto* weather = dynamic_cast<VWeatherMediaItem*>(library->addWeather(QStringLiteral("{weather-peer}"), media));
    ASSERT_NE(weather, nullptr);
    _WeatherInfo look = weather->settings();
    look._bMultiLine = false;
    look._color = QColor(255, 0, 0, 128);
    look._prePM25 = QStringLiteral("Air: ");
    weather->applySettings(look);
    weather->rename(QStringLiteral("Roof weather"), false);
    const QVariantMap before = TextMediaState::dump();
    // Two entries are required here, as later comparisons of empty maps would pass without proving
    // anything.
    ASSERT_EQ(before.size(), 2);

    ASSERT_TRUE(projects->writeProjectFile(file, projects->buildProjectPack(false)));
    projects->closeProjectCommand();
    // The lookup must fail after the close: what is found after the open then comes from the file,
    // not from leftovers in memory.
    EXPECT_EQ(library->getMediaItem(QStringLiteral("{sub-peer}")), nullptr);
    ASSERT_TRUE(projects->openProject(file, false));
    EXPECT_TRUE(m_link.forwardedTypes().contains(Project::Open::Type));

    const QVariantMap here = TextMediaState::dump();
    EXPECT_EQ(here, before) << "saved and opened again on the issuing host";
    // Calls are answered after every command sent before them, so the peer has handled the open
    // when it reports.
    const QVariantMap peer = m_link.call("textmedia.state").value("items").toMap();
    // Map keys come out sorted, so the order of creation plays no part. A differing id set ends
    // the case before the loop looks ids up.
    ASSERT_EQ(peer.keys(), here.keys());
    for (const QString& guid : here.keys()) {
        SCOPED_TRACE(guid.toStdString());
        // Compared field by field, so a failure names the field as well as the item.
        const QVariantMap a = here.value(guid).toMap();
        const QVariantMap b = peer.value(guid).toMap();
        EXPECT_EQ(b.value("type").toInt(), a.value("type").toInt());
        EXPECT_EQ(b.value("name").toString(), a.value("name").toString());
        EXPECT_EQ(b.value("width").toInt(), a.value("width").toInt());
        EXPECT_EQ(b.value("height").toInt(), a.value("height").toInt());
        EXPECT_EQ(b.value("settings").toString(), a.value("settings").toString());
    }
    // Two hosts that had both lost the names would still be equal, hence the check against the
    // literal names.
    EXPECT_EQ(here.value("{sub-peer}").toMap().value("name").toString(), QStringLiteral("Door ticker"));
    EXPECT_EQ(here.value("{weather-peer}").toMap().value("name").toString(), QStringLiteral("Roof weather"));
    projects->closeProjectCommand();
}
