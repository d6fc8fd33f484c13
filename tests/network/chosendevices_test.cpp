// The chosen-device list: its stored form (groups in text order, renumbered
// on save, missing values read as empty or 0), every change written at once
// so that a killed program keeps it and the next start reads it, the UDP
// side's use of it, and the master's links to its devices on 2403.
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/startuptables.h"
#include "network/customdevicemanager.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"
#include "network/udpmanager.h"
#include "network/udpservices.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "udptest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const char kChildMode[] = "OST_CHOSEN_CHILD";
// The parent's settings folder: the second start reads the same settings.
const char kChildConfig[] = "OST_CHOSEN_CONFIG";

st_LanDeviceStru device(const QString& ip, const QString& name, int role = 2, const QString& version = "2.2.0")
{
    st_LanDeviceStru d;
    d.mac = QStringLiteral("02:00:00:00:00:09");
    d.ip = ip;
    d.name = name;
    d.version = version;
    d.lastTick = 77;
    d.role = role;
    return d;
}

QStringList ips(const QList<st_LanDeviceStru>& devices)
{
    QStringList out;
    for (const st_LanDeviceStru& d : devices)
        out << d.ip;
    return out;
}

// Puts the process's list back as it was when the case started.
class ChosenList : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = VCustomDeviceManager::instance()->customDevices(); }
    void TearDown() override { VCustomDeviceManager::instance()->setCustomDevices(m_saved); }

    static QString fileText()
    {
        QFile file(VCustomDeviceManager::settingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static void writeFile(const QByteArray& text)
    {
        // Written as the settings class writes it, through the same writer.
        OstPlatform::IniFile ini;
        ini.parse(text);
        ASSERT_TRUE(OstPlatform::saveRegistryKey(settingsRegistryPath() + QStringLiteral("\\CustomDevices"), ini));
    }

    // Runs this program again as a second start of the program in the same
    // home: it prints the list it loads, then does what mode says.
    static QString runChild(const QString& mode, int* exitStatus = nullptr, int* exitCode = nullptr)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), mode);
        env.insert(QString::fromLatin1(kChildConfig), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChosenListChild.*")});
        EXPECT_TRUE(child.waitForFinished(60000));
        if (exitStatus)
            *exitStatus = int(child.exitStatus());
        if (exitCode)
            *exitCode = child.exitCode();
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("loaded ")))
                return line.mid(7);
        return QStringLiteral("<none>: ") + out;
    }

    QList<st_LanDeviceStru> m_saved;
};

}  // namespace

// The second start of the cases below (skipped in an ordinary run).
TEST(ChosenListChild, LoadsThenActs)
{
    const QByteArray mode = qgetenv(kChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "run by the restart cases";
    qputenv("XDG_CONFIG_HOME", qgetenv(kChildConfig));
    QStringList loaded;
    for (const st_LanDeviceStru& d : VCustomDeviceManager::instance()->customDevices())
        loaded << QStringLiteral("%1=%2/%3/%4").arg(d.ip, d.name, d.version).arg(d.role);
    std::printf("loaded %s\n", loaded.join(QLatin1Char(',')).toUtf8().constData());
    std::fflush(stdout);
    if (mode == "set-and-kill") {
        VCustomDeviceManager::instance()->setCustomDevices(
            {device("10.0.0.31", "wall-left"), device("10.0.0.32", "wall-right", 2, "2.3.1")});
        // An abnormal end: nothing runs after this.
        std::raise(SIGKILL);
    }
    if (mode == "clear-and-kill") {
        VCustomDeviceManager::instance()->clearCustomDevices();
        std::raise(SIGKILL);
    }
}

TEST_F(ChosenList, AChangeIsStoredAtOnceAndAKilledProgramLeavesItForTheNextStart)
{
    VCustomDeviceManager::instance()->clearCustomDevices();
    int status = -1;
    // A start sets the list and is killed before any exit code runs.
    EXPECT_EQ(runChild(QStringLiteral("set-and-kill"), &status), QString());
    EXPECT_EQ(status, int(QProcess::CrashExit));
    // The next start reads what the killed one set; the file holds it too.
    EXPECT_EQ(runChild(QStringLiteral("show")), "10.0.0.31=wall-left/2.2.0/2,10.0.0.32=wall-right/2.3.1/2");
    EXPECT_EQ(ips(VCustomDeviceManager::load()), QStringList({"10.0.0.31", "10.0.0.32"}));
    // Emptied and killed: the empty list is what the next start finds.
    EXPECT_EQ(runChild(QStringLiteral("clear-and-kill"), &status),
              "10.0.0.31=wall-left/2.2.0/2,10.0.0.32=wall-right/2.3.1/2");
    EXPECT_EQ(runChild(QStringLiteral("show")), QString());

    // In this process: each change is in the file before the call returns.
    VCustomDeviceManager* manager = VCustomDeviceManager::instance();
    manager->setCustomDevices({device("10.0.0.40", "stage")});
    EXPECT_EQ(ips(VCustomDeviceManager::load()), QStringList({"10.0.0.40"}));
    const QString text = fileText();
    EXPECT_TRUE(text.contains("10.0.0.40")) << text.toStdString();
    EXPECT_FALSE(text.contains("02:00:00:00:00:09")) << "the mac is not stored";
    EXPECT_FALSE(text.contains("77")) << "the tick is not stored";
    manager->clearCustomDevices();
    EXPECT_TRUE(VCustomDeviceManager::load().isEmpty());
    EXPECT_FALSE(fileText().contains("custom")) << "an empty list leaves no group";
}

TEST_F(ChosenList, GroupsLoadInTextOrderAndSaveRenumbered)
{
    QByteArray text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("[custom %1]\nip=10.0.1.%1\nname=n%1\nversion=v%1\nrole=2\n").arg(i).toUtf8();
    // A group without role and one without name, and a role that is no number.
    text += "[custom 12]\nip=10.0.1.12\nname=no-role\nversion=v\n[custom 13]\nip=10.0.1.13\nrole=1\n"
            "[custom 14]\nip=10.0.1.14\nname=odd\nrole=two\n";
    writeFile(text);
    const QList<st_LanDeviceStru> loaded = VCustomDeviceManager::load();
    ASSERT_EQ(loaded.size(), 15);
    const QStringList expected = {"10.0.1.0",  "10.0.1.1", "10.0.1.10", "10.0.1.11", "10.0.1.12",
                                  "10.0.1.13", "10.0.1.14", "10.0.1.2", "10.0.1.3",  "10.0.1.4",
                                  "10.0.1.5",  "10.0.1.6",  "10.0.1.7", "10.0.1.8",  "10.0.1.9"};
    EXPECT_EQ(ips(loaded), expected);
    EXPECT_EQ(loaded[4].name, "no-role");
    EXPECT_EQ(loaded[4].role, 0);
    EXPECT_EQ(loaded[5].name, QString());
    EXPECT_EQ(loaded[5].role, 1);
    EXPECT_EQ(loaded[6].role, 0);
    for (const st_LanDeviceStru& d : loaded) {
        EXPECT_TRUE(d.mac.isEmpty());
        EXPECT_EQ(d.lastTick, 0u);
    }
    // Saved, the groups are renumbered 0.. in the loaded order.
    ASSERT_TRUE(VCustomDeviceManager::save(loaded));
    OstPlatform::IniFile ini;
    ASSERT_TRUE(ini.load(VCustomDeviceManager::settingsFile()));
    EXPECT_EQ(ini.value(QStringLiteral("custom 2"), QStringLiteral("ip"))->toString(), "10.0.1.10");
    EXPECT_EQ(ini.value(QStringLiteral("custom 14"), QStringLiteral("ip"))->toString(), "10.0.1.9");
    EXPECT_FALSE(ini.value(QStringLiteral("custom 15"), QStringLiteral("ip")).has_value());
    EXPECT_EQ(ips(VCustomDeviceManager::load()).size(), 15);

    // Duplicates stay, in order.
    VCustomDeviceManager::instance()->setCustomDevices({device("10.0.0.7", "a"), device("10.0.0.7", "b")});
    const QList<st_LanDeviceStru> twice = VCustomDeviceManager::load();
    ASSERT_EQ(twice.size(), 2);
    EXPECT_EQ(twice[0].name, "a");
    EXPECT_EQ(twice[1].name, "b");
}

TEST_F(ChosenList, AStoredRoleNumberThatNamesNoRoleReadsAsAMaster)
{
    struct Case
    {
        const char* stored;
        int role;
    };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"7", 0}, {"-1", 0}, {"2147483647", 0}};
    QByteArray text;
    int group = 0;
    for (const Case& c : cases)
        text += QStringLiteral("[custom %1]\nip=10.0.2.%1\nname=n%1\nrole=%2\n").arg(group++).arg(c.stored).toUtf8();
    writeFile(text);
    const QList<st_LanDeviceStru> loaded = VCustomDeviceManager::load();
    ASSERT_EQ(loaded.size(), int(std::size(cases)));
    for (int i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(loaded[i].ip, QStringLiteral("10.0.2.%1").arg(i));
        EXPECT_EQ(loaded[i].role, cases[i].role);
    }
}

TEST_F(ChosenList, AnUnwritableStoreIsLoggedAndTheListStaysInMemory)
{
    // The key's file replaced by a folder: the write cannot replace it.
    const QString file = VCustomDeviceManager::settingsFile();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    auto restore = qScopeGuard([&] { QDir(file).removeRecursively(); });
    EXPECT_FALSE(VCustomDeviceManager::save({device("10.0.0.8", "x")}));
    VCustomDeviceManager::instance()->setCustomDevices({device("10.0.0.8", "x")});
    EXPECT_EQ(ips(VCustomDeviceManager::instance()->customDevices()), QStringList({"10.0.0.8"}));
}

// The UDP side as the program's start-up fills it: a role other than master
// empties the list (and the store); a master's table starts from it.
TEST_F(ChosenList, TheUdpRoleEmptiesItOrSeedsTheTable)
{
    udptest::Restore restore;
    setHostIpAddress(QStringLiteral("127.0.0.1"));
    VUdpServices& services = udpServices();
    services.chosenDevices = [] { return VCustomDeviceManager::instance()->customDevices(); };
    services.clearChosenDevices = [] { VCustomDeviceManager::instance()->clearCustomDevices(); };
    VCustomDeviceManager::instance()->setCustomDevices({device("10.0.0.51", "wall-a"), device("10.0.0.52", "wall-b")});
    udptest::setRole(0);
    {
        VUDPManager master(udptest::testEndpoints());
        EXPECT_EQ(ips(master.getDevices()), QStringList({"10.0.0.51", "10.0.0.52"}));
        EXPECT_EQ(master.deviceNameByIp("10.0.0.52"), "wall-b");
    }
    udptest::setRole(1);
    VUDPManager backup(udptest::testEndpoints());
    EXPECT_TRUE(VCustomDeviceManager::instance()->customDevices().isEmpty());
    EXPECT_TRUE(VCustomDeviceManager::load().isEmpty());
}

// A master links to each chosen device on 2403 and when its role is applied;
// a backup or slave does not, and an address that is no IPv4 address is not tried.
TEST_F(ChosenList, TheMasterLinksToItsChosenDevices)
{
    InvokerHelper::instance()->enable();
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QStringLiteral("chosen"));
    VLanNetWorkManager* manager = VLanNetWorkManager::instance();
    manager->setLinkPort(udptest::freeUdpPort());
    auto restore = qScopeGuard([&] {
        VCustomDeviceManager::instance()->clearCustomDevices();
        manager->applyRole(0, QString());
        manager->disconnectAll();
        if (manager->server())
            manager->server()->stop();
        manager->setLinkPort(6666);
        VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QString());
    });
    manager->applyRole(0, QStringLiteral("127.0.0.9"));
    ASSERT_EQ(manager->clients().size(), 1);
    VCustomDeviceManager::instance()->setCustomDevices(
        {device("127.0.0.21", "a"), device("not-an-address", "b"), device("127.0.0.9", "backup"),
         device("127.0.0.22", "c")});
    VMsgEngine::instance()->postMessage(MsgId::ChosenDevicesChanged, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->clients().size() == 3; }, 30000));
    EXPECT_EQ(manager->clientByIp("127.0.0.21")->linkKind(), 2);
    EXPECT_EQ(manager->clientByIp("127.0.0.22")->linkKind(), 2);
    EXPECT_EQ(manager->clientByIp("127.0.0.9")->linkKind(), 1) << "the backup stays the backup";
    EXPECT_EQ(manager->clientByIp("not-an-address"), nullptr);

    // Applying the master role again links to them at once.
    manager->applyRole(0, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(manager->clients().size(), 3);

    // A backup drives nobody.
    manager->applyRole(1, QString());
    VMsgEngine::instance()->postMessage(MsgId::ChosenDevicesChanged, false);
    EXPECT_TRUE(manager->clients().isEmpty());
}
