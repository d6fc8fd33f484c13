// The data side of the protocol on a controller whose transport records what
// it sends: names cut to fit, effect values held within their ranges, and the
// layouts of the recent-project list and the two status reports.
#include "control/basecontrol.h"
#include "control/centralcontrol.h"
#include "control/centralframe.h"
#include "control/controldata.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "media/mediamanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

class RecordingControl : public CBaseControl
{
public:
    QList<QByteArray> sent;

protected:
    bool transmit(const QByteArray& frame) override
    {
        sent << frame;
        return true;
    }
};

// The locale's 8-bit encoding set to UTF-8 for the case's duration.
class Utf8Locale
{
public:
    Utf8Locale() : m_saved(QTextCodec::codecForLocale()) { QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8")); }
    ~Utf8Locale() { QTextCodec::setCodecForLocale(m_saved); }

private:
    QTextCodec* m_saved;
};

TEST(CentralControlDataTest, NamesAreCutAtCharacterBoundaries)
{
    Utf8Locale utf8;
    const QString name = QStringLiteral("工程名称");  // three bytes a character
    EXPECT_EQ(CentralControlData::encodeName(name, 7), QStringLiteral("工程").toUtf8());
    EXPECT_EQ(CentralControlData::encodeName(name, 12), name.toUtf8());
    EXPECT_EQ(CentralControlData::encodeName(name, 2), QByteArray());
    // A character outside the basic plane (a surrogate pair) is never split.
    const QString wide = QString::fromUtf8("a\xF0\x9F\x8E\xAC" "b");
    EXPECT_EQ(CentralControlData::encodeName(wide, 4), QByteArray("a"));
    EXPECT_EQ(CentralControlData::encodeName(wide, 5), wide.toUtf8().left(5));
}

TEST(CentralControlDataTest, RecentProjectListFitsItsFrame)
{
    Utf8Locale utf8;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VConfigLoader* recent = VConfigLoader::instance();
    std::vector<RecentProject> saved;
    recent->projects(saved);
    // Nine projects with names far longer than a length byte can say.
    QStringList paths;
    for (int k = 0; k < 9; ++k) {
        const QString name = QString(300, QChar(0x5DE5 + k)) + QStringLiteral(".v1.orv");
        const QString path = dir.filePath(QStringLiteral("p%1.orv").arg(k));
        QFile(path).open(QIODevice::WriteOnly);
        recent->addProject({name, path, QString(), QStringLiteral("2024-03-01 10:00:0%1").arg(k)});
        paths << path;
    }
    RecordingControl control;
    control.sendProjectList();
    for (const QString& path : paths)
        recent->removeProject(path);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        recent->addProject(*it);

    ASSERT_EQ(control.sent.size(), 1);
    const QByteArray frame = control.sent.first();
    EXPECT_EQ(CentralFrame::checkDatagram(frame), CentralFrame::Fault::None);
    EXPECT_LE(frame.size(), CentralFrame::kMaxLength);
    int pos = 14;
    for (int k = 0; k < 9; ++k) {
        const int length = quint8(frame.at(5 + k));
        const QByteArray bytes = frame.mid(pos, length);
        pos += length;
        // Whole characters only: the bytes decode without a replacement.
        EXPECT_EQ(length % 3, 0) << k;
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter)) << k;
        EXPECT_FALSE(bytes.contains('.')) << "the name is cut before its last dot, and the first dot is far beyond";
    }
    EXPECT_EQ(pos + 3, frame.size());
    EXPECT_EQ(quint8(frame.at(5)), 255) << "the newest project's name fills its length byte";
}

TEST(CentralControlDataTest, EffectValuesStayWithinTheirRanges)
{
    const struct
    {
        int id;
        int v;
        const char* name;
        float value;
    } cases[] = {
        {25, 4050, "alpha", 0.0f},     {25, 0, "alpha", 1.0f},          {25, 65535, "alpha", 0.0f},
        {13, 4050, "offsetAngle", 360}, {13, 65535, "offsetAngle", 360}, {20, 4050, "period", 50},
        {20, 0, "period", 5050},        {14, 0, "r", -1},                {14, 65535, "r", 1},
        {27, 9000, "distance", 200},    {10, 2025, "border", 0.25f},
    };
    for (const auto& c : cases) {
        CentralControlData::EffectValue value;
        ASSERT_TRUE(CentralControlData::effectValueFor(c.id, float(c.v) / 4050.0f, value)) << c.id;
        EXPECT_TRUE(value.names.contains(QString::fromLatin1(c.name))) << c.id;
        EXPECT_NEAR(value.value, c.value, 0.001) << c.id << " v=" << c.v;
    }
    CentralControlData::EffectValue mirror;
    ASSERT_TRUE(CentralControlData::effectValueFor(3, 0.8f, mirror));
    EXPECT_TRUE(mirror.isBool);
    EXPECT_EQ(mirror.value, 1.0f);
    EXPECT_FALSE(CentralControlData::effectValueFor(2, 1.0f, mirror)) << "the cover effect is not set from a frame";
}

TEST(CentralControlDataTest, StatusReportsWithoutAProject)
{
    if (effectCatalogue.isEmpty())
        initEffectCatalogue();
    VConfiger* config = VConfiger::instance();
    config->setValue("RT_BlackOutput", true);
    config->setValue("Volume", 70);
    RecordingControl control;
    control.sendStatus();
    control.setControlMode(3);
    control.sendStatusEx();
    config->setValue("RT_BlackOutput", false);
    config->setValue("Volume", 100);

    ASSERT_EQ(control.sent.size(), 2);
    const QByteArray status = control.sent.at(0);
    ASSERT_EQ(status.size(), 49);
    EXPECT_EQ(CentralFrame::checkDatagram(status), CentralFrame::Fault::None);
    EXPECT_EQ(status.left(5), QByteArray::fromHex("1402ff3100"));
    EXPECT_EQ(quint8(status.at(5)), 3) << "black output, and no program playing";
    EXPECT_EQ(status.mid(6, 40), QByteArray(40, '\0'));

    const QByteArray ex = control.sent.at(1);
    EXPECT_EQ(CentralFrame::checkDatagram(ex), CentralFrame::Fault::None);
    // 28 bytes, the preplan block of no group (4 bytes), the effect count and its bits.
    const int effects = int(effectCatalogue.size());
    EXPECT_EQ(ex.size(), 28 + 4 + 1 + (effects + 7) / 8 + 3);
    EXPECT_EQ(quint8(ex.at(11)) & 0x10, 0x10) << "black output";
    EXPECT_EQ(quint8(ex.at(19)), 70);
    EXPECT_EQ(quint8(ex.at(20)) * 255 + quint8(ex.at(21)), config->getInt("SwitchEffLen") / 100);
    EXPECT_EQ(quint8(ex.at(24)) * 255 + quint8(ex.at(25)), 200) << "the seek step's default";
    EXPECT_EQ(quint8(ex.at(32)), effects);
}

// The preplan groups are the media library's own, in its order, whether or
// not a preplan-group list is on screen (none is here): the lists and status
// reports name and count them, the main key visuals' group left out where
// the protocol leaves it out.
TEST(CentralControlDataTest, PreplanGroupsAreTheLibrarysOwn)
{
    if (effectCatalogue.isEmpty())
        initEffectCatalogue();
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    VMediaGroup* preplans = library->getMediaGroup(8);
    ASSERT_NE(preplans, nullptr);
    const QString mainKv = VMediaManager::mainKvGroupName();
    EXPECT_EQ(mainKv, QStringLiteral("主KV"));
    for (const QString& name : {mainKv, QStringLiteral("B"), QStringLiteral("A")})
        ASSERT_NE(library->addGroup(VSafeObjectRegistry::createGuid(), name, 8, preplans, -1, true, true), nullptr);

    EXPECT_EQ(CentralControlData::prePlanGroups(true).names, (QStringList{mainKv, "B", "A"}));
    EXPECT_EQ(CentralControlData::prePlanGroups(false).names, (QStringList{"B", "A"}));
    EXPECT_EQ(CentralControlData::mainKvPrePlans(), QList<VPrePlanMediaItem*>{});
    EXPECT_EQ(CentralControlData::currentPrePlan(), nullptr) << "no list holds a current preplan";
    EXPECT_EQ(CentralControlData::currentGroupRow(), -1);

    RecordingControl control;
    control.setControlMode(3);
    control.sendStatusEx();
    library->clear();
    ASSERT_EQ(control.sent.size(), 1);
    const QByteArray ex = control.sent.at(0);
    EXPECT_EQ(CentralFrame::checkDatagram(ex), CentralFrame::Fault::None);
    // The preplan block: no current preplan, no current row, then the two
    // groups besides the main key visuals', each without preplans.
    EXPECT_EQ(ex.mid(28, 6), QByteArray::fromHex("0000ff020000"));
}

TEST(CentralControlSettingsTest, UdpControlIsOffUntilTheSettingsSayOtherwise)
{
    const VCentralControlSettings defaults = VCentralControlSettings::read();
    EXPECT_FALSE(defaults.udpEnabled);
    EXPECT_TRUE(defaults.udpPeers.isEmpty());
    EXPECT_FALSE(defaults.shutdownEnabled);
    EXPECT_EQ(startCentralControl({}), nullptr);
    EXPECT_EQ(networkControl(), nullptr);

    writeRegistryValue(QStringLiteral("CentralControlUdpPeers"), QStringLiteral("10.0.0.1, 10.0.0.2;fe80::1"));
    const VCentralControlSettings listed = VCentralControlSettings::read();
    writeRegistryValue(QStringLiteral("CentralControlUdpPeers"), QString());
    EXPECT_EQ(listed.udpPeers, (QStringList{"10.0.0.1", "10.0.0.2", "fe80::1"}));
    EXPECT_FALSE(listed.udpEnabled) << "a peer list alone does not switch it on";
}

}  // namespace
