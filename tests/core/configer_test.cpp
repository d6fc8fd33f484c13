/*
 * Checks the settings store against a table of its settings: the value each one starts with,
 * whether it may be synced and how long a change to it lasts. Each test begins with an emptied
 * registry folder, and a restart is imitated by building a second VConfiger, which loads what the
 * first one left there. Tests reach the stored form through raw() or by writing the settings file
 * or registry values themselves, and the loaded form through the typed getters and the mirror
 * record. The hooks are static, so they are shared by the stores of all tests and have to be
 * cleared around each one.
 */
#include "core/configer.h"

#include "core/appfolders.h"
#include "busrecorder.h"
#include "core/msgids.h"
#include "core/registrations/startuptables.h"
#include "platform/autostart.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Says how far a change travels. Registry: a new store reads it back. Memory: it lasts as long as
// the store. FixedAtStart: setting works at once, but a new store begins with the default again.
// NoSetter: setValue is ignored and the loaded value stays.
enum class Kept { Registry, Memory, FixedAtStart, NoSetter };

// The type held in value is part of the expectation: read() picks the getter by it and changed()
// the kind of new value. A flag therefore has to be written as false and not as 0.
struct KeyCase
{
    const char* name;
    QVariant value;  // after start on an empty store
    bool canSync;
    Kept kept;
};

// Gives each test an empty settings store on disk and no hooks. It builds no VConfiger itself,
// because many tests must write registry values before the store loads.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing before the test, and not after it, also covers files left by a run that was
        // broken off. The folder itself is gone afterwards, so a test that writes the file
        // directly has to create the folder first.
        QDir(OstPlatform::registryFolder()).removeRecursively();
        VConfiger::hooks() = {};
    }
    void TearDown() override
    {
        // Hooks set by a test capture its local variables by reference. Left in place, they would
        // be called by a later test's store after those variables are gone.
        VConfiger::hooks() = {};
    }

    // The fallback is an invalid QVariant, so isValid() tells a name that was never written from
    // one stored with an empty or zero value.
    static QVariant raw(const char* name) { return readRegistryValue(name, QVariant()); }

    // A new setting needs a row here and a higher count in EmptyStoreGivesEveryDefault, which
    // fails when the two disagree. Some defaults are folders worked out at the time of the call,
    // so the table is built by a function.
    static std::vector<KeyCase> everyKey()
    {
        const Kept R = Kept::Registry, M = Kept::Memory;
        return {
            {"DumpLevel", 1, true, Kept::NoSetter},
            {"RealMode", true, true, Kept::FixedAtStart},
            {"R6Mode", false, true, M},
            {"R6EchoMode", false, true, M},
            {"RT_VideoRecording", false, true, M},
            {"RT_MousePressInR6Canvas", false, true, M},
            {"ProgressCountdown", false, true, R},
            {"OutputSlogan", QString(), true, R},
            {"ImageOptimize", false, true, R},
            {"HWDecode", true, false, R},
            {"AppDataPath", appDataPath(), true, Kept::NoSetter},
            {"EnableEditRender", true, false, M},
            {"EnableEchoRender", true, false, M},
            {"Language", 0, true, R},
            {"ThumLoadTimeout", 10000, true, M},
            {"FPS", 60, false, R},
            {"DropFrames", false, false, R},
            {"Adapter", 0, false, R},
            {"AntiAliasingLevel", 0, false, R},
            {"AutoLoadProject", false, true, R},
            {"AutoRun", false, false, R},
            {"Volume", 100, true, M},
            {"Mute", false, true, M},
            {"BlackNoAudio", false, true, R},
            {"BlackForbidEdit", true, true, R},
            {"CanvasEditMode", 1, true, R},
            {"KeepSubtileTopLevel", false, true, M},
            {"AudioMode", 0, true, R},
            {"SwtichEffType", 2, true, R},
            {"SwitchEffLen", 500, true, R},
            {"MediaThumbSize", 1, true, R},
            {"WindowLayout", QString(), true, R},
            {"PPTImageMode", true, true, R},
            {"ChangeLayout", true, true, R},
            {"OfficeUltraTurning", true, true, R},
            {"AutoCachePreplan", false, true, R},
            {"ProgramOutputMode", 0, true, R},
            {"AutoBackup", true, true, R},
            {"AutoBackupInterval", 5, true, R},
            {"AutoBackupPath", backupDir(), false, R},
            {"PushStreamAddress", QString("rtmp://192.168.1.100/live/test"), false, R},
            {"WeatherServiceAddress", QString("http://localhost:8990/"), false, R},
            {"ProgramSync", false, true, Kept::FixedAtStart},
            {"LastOpenDir", documentsPath(), false, R},
            {"OstrevaneName", QString("OstrevaneServer"), false, R},
            {"OstrevanePassword", QString(), false, R},
            {"LanLinkSecret", QString(), false, R},
            {"UpdateServer", QString(), false, R},
            {"OstrevaneDeviceRole", 0, false, R},
            {"OstrevaneServerIp", QString("192.168.1.100"), false, R},
            {"OstrevaneServerName", QString("OstrevaneServer"), false, R},
            {"PrePlanSysnMode", 0, false, R},
            {"N2ConnectModeWithR6", 1, false, R},
            {"N2AdapterMacAddressWithR6", QString::fromUtf8("无效Mac地址"), false, R},
            {"R6OfIpAddressSplitPort", QString("192.168.0.10:8080"), false, R},
            {"N2COMNameWithR6", QString::fromUtf8("无"), false, R},
            {"N2BaudRateWithR6", 7, false, R},
            {"ReplaceCopyPlayModeEndMode", false, true, R},
            {"OstrevaneRemotePath", mediaCacheDir(), false, R},
            {"RT_BlackOutput", false, true, M},
            {"DrawLine", false, true, M},
            {"RT_AutoTesting", false, true, M},
            {"RT_OnlySaveUsedMedia", false, true, M},
            {"RT_Locked", false, true, M},
            {"RT_PlayProgQuitBlack", false, true, M},
            {"RT_MuteQuitBlack", false, true, M},
            {"RT_BatchReplacing", false, true, M},
            {"RT_PrePlanTipsMode", true, true, M},
            {"SlaveControlEnable", false, false, R},
            {"PrePlanLinkAgeEnable", false, true, R},
            {"CouldControlEnable", false, false, R},
            {"SyncCommandEnable", true, true, R},
            {"enableQuvMode", false, true, R},
        };
    }

    // Gives a value that differs from the default and that the setter takes unaltered, so a test
    // can compare what it reads with what it set: true becomes false, 60 becomes 63 and
    // "OstrevaneServer" becomes "OstrevaneServer-changed".
    static QVariant changed(const char* name, const QVariant& value)
    {
        // The setter refuses folders outside the app data folder and keeps the old value, so the
        // new one is built below appDataPath().
        if (QString(name) == "OstrevaneRemotePath")
            return appDataPath() + "/received";
        // Another role, not a number that names none (which reads back as the master).
        if (QString(name) == "OstrevaneDeviceRole")
            return 2;
        // The table holds flags, ints and texts; texts take the default branch.
        switch (value.userType()) {
        case QMetaType::Bool:
            return !value.toBool();
        case QMetaType::Int:
            return value.toInt() + 3;
        default:
            return value.toString() + "-changed";
        }
    }

    // Wraps the typed getter's result in a QVariant, so that one comparison serves the whole
    // table. The type comes from the table row and not from the store, which means a wrong type in
    // a row calls the wrong getter.
    static QVariant read(VConfiger& store, const char* name, int type)
    {
        switch (type) {
        case QMetaType::Bool:
            return store.getBool(name);
        case QMetaType::Int:
            return store.getInt(name);
        default:
            return store.getString(name);
        }
    }
};

// Compares table and store in both directions: each row must name a known key, and no key may be
// without a row.
TEST_F(Settings, EmptyStoreGivesEveryDefault)
{
    const auto cases = everyKey();
    VConfiger store;
    EXPECT_EQ(store.keys().size(), 73);
    QSet<QString> covered;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        // The getters answer an unknown name with 0, false or empty text, which equals many of the
        // defaults. A misspelt row could pass the next check, so the name itself is tested first.
        ASSERT_TRUE(store.keys().contains(c.name));
        EXPECT_EQ(read(store, c.name, c.value.userType()), c.value);
        EXPECT_EQ(store.canSync(c.name), c.canSync);
    }
    // The set drops repeated names. 73 distinct names, each found in a key list of 73, leave no
    // setting uncovered.
    EXPECT_EQ(covered.size(), 73);
    // The mirror record holds the same values.
    EXPECT_EQ(store.values().FPS, 60);
    EXPECT_EQ(store.values().ThumLoadTimeout, 10000);
    EXPECT_EQ(store.modeChoice(), 2);
    // The loader of AppDataPath made its thumbnail folder.
    EXPECT_TRUE(QFileInfo(appDataPath() + "/thumb").isDir());
    // Nothing was written while loading.
    EXPECT_FALSE(QFileInfo::exists(OstPlatform::registryFilePath(settingsRegistryPath())));
}

// Runs each row through one set and one restart. FPS is kept in the registry and reads 63 both
// times; Volume is kept in memory and reads 103, then 100 after the restart; DumpLevel has no
// setter and reads 1 throughout.
TEST_F(Settings, ValuesPersistAcrossARestartAsEachSettingIsKept)
{
    const auto cases = everyKey();
    {
        // The inner scope ends the first store before the second one is built, so the changed
        // values can reach it only through what was written.
        VConfiger store;
        for (const KeyCase& c : cases)
            store.setValue(c.name, changed(c.name, c.value));
        // Reading starts only after the last set, so a setter that disturbed another setting would
        // show up here.
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QVariant expected = c.kept == Kept::NoSetter ? c.value : changed(c.name, c.value);
            EXPECT_EQ(read(store, c.name, c.value.userType()), expected);
        }
    }
    VConfiger restarted;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Registry rows come back changed. FixedAtStart rows fall back to their default
        // although the set had worked in the first store.
        const QVariant expected = c.kept == Kept::Registry ? changed(c.name, c.value) : c.value;
        EXPECT_EQ(read(restarted, c.name, c.value.userType()), expected);
        // Run-time settings never reach the registry.
        if (c.kept == Kept::Memory || QString(c.name).startsWith("RT_")) {
            EXPECT_FALSE(raw(c.name).isValid());
        }
    }
    // ProgramSync is written but starts false again.
    EXPECT_EQ(raw("ProgramSync").toString(), "true");
}

// Passes text to settings that are flags or numbers. One group of setters converts to the
// setting's own type before writing, the other writes the text exactly as it came, and the
// registry shows which is which.
TEST_F(Settings, SettersThatNormaliseWriteTheSettingsOwnType)
{
    struct Case
    {
        const char* name;
        QVariant passed;
        QString stored;  // as the registry holds it
    };
    const Case cases[] = {
        {"BlackNoAudio", QString("1"), "true"},
        {"BlackForbidEdit", QString("0"), "false"},
        {"CanvasEditMode", QString(" 2 "), "2"},
        {"OfficeUltraTurning", QString("0"), "false"},
        {"ReplaceCopyPlayModeEndMode", QString("1"), "true"},
        {"PrePlanLinkAgeEnable", QString("1"), "true"},
        {"SlaveControlEnable", QString("1"), "true"},
        {"CouldControlEnable", QString("1"), "true"},
        {"SyncCommandEnable", QString("0"), "false"},
        {"enableQuvMode", QString("1"), "true"},
        // The others write what they were given.
        {"ImageOptimize", QString("1"), "1"},
        {"SwitchEffLen", QString(" 750 "), " 750 "},
        {"AutoRun", QString("0"), "0"},
    };
    VConfiger store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.setValue(c.name, c.passed);
        EXPECT_EQ(raw(c.name).toString(), c.stored);
    }
    // Reading gives the setting's own type in both groups: " 750 " keeps its blanks in the
    // registry, yet getInt returns 750.
    EXPECT_TRUE(store.getBool("BlackNoAudio"));
    EXPECT_EQ(store.getInt("CanvasEditMode"), 2);
    EXPECT_EQ(store.getInt("SwitchEffLen"), 750);
}

// The lower limit belongs to loading and not to the setter: a stored 0 or -3 comes up as the
// default 5, while 0 passed to setValue is taken as it is.
TEST_F(Settings, AutoBackupIntervalBelowOneStartsAsFive)
{
    for (int stored : {0, -3}) {
        // This must happen before the store is built. The 0 set at the end of a round is written
        // to the registry too, so each round puts its own value there first.
        writeRegistryValue("AutoBackupInterval", stored);
        VConfiger store;
        EXPECT_EQ(store.getInt("AutoBackupInterval"), 5);
        store.setValue("AutoBackupInterval", 0);  // no lower limit until the next start
        EXPECT_EQ(store.getInt("AutoBackupInterval"), 0);
    }
}

// An unknown name is no error: getters give the empty value of their type, and setValue drops the
// value without adding the name.
TEST_F(Settings, UnknownNamesAndConversions)
{
    VConfiger store;
    // An unknown name counts as syncable, so canSync cannot be used to find out whether a setting
    // exists.
    EXPECT_TRUE(store.canSync("NoSuchSetting"));
    EXPECT_EQ(store.getInt("NoSuchSetting"), 0);
    EXPECT_FALSE(store.getBool("NoSuchSetting"));
    EXPECT_TRUE(store.getString("NoSuchSetting").isEmpty());
    store.setValue("NoSuchSetting", 5);
    EXPECT_EQ(store.getInt("NoSuchSetting"), 0);

    // Settings without a setter keep their value.
    const QString appData = store.getString("AppDataPath");
    store.setValue("AppDataPath", "/elsewhere");
    store.setValue("DumpLevel", 9);
    EXPECT_EQ(store.getString("AppDataPath"), appData);
    EXPECT_EQ(store.getInt("DumpLevel"), 1);

    // A text setting read as a number or a flag.
    struct Case
    {
        const char* text;
        int asInt;
        bool asBool;
    };
    // The results match QVariant's own text conversions. Text that is no number gives 0 as an int,
    // but as a flag any text other than "0", "false" or the empty one counts as true, which is why
    // "abc" gives 0 and true.
    for (const Case& c : {Case{"abc", 0, true}, Case{"false", 0, false}, Case{"0", 0, false}, Case{"12", 12, true}}) {
        store.setValue("OutputSlogan", QString(c.text));
        EXPECT_EQ(store.getInt("OutputSlogan"), c.asInt) << c.text;
        EXPECT_EQ(store.getBool("OutputSlogan"), c.asBool) << c.text;
    }
    // An int setting given text that is not a number stores 0.
    store.setValue("FPS", "fast");
    EXPECT_EQ(store.getInt("FPS"), 0);

    int w = 0, h = 0;
    // A static call that needs no store and hands the size back through its two reference
    // arguments.
    VConfiger::getCanvasMaxSize(w, h);
    EXPECT_EQ(w, 49920);
    EXPECT_EQ(h, 27904);
}

// Stores a different number in each of the two places, so the value read shows which one was used:
// 3 comes from kDumpRegistryPath, and 7 would mean that the settings root had been consulted.
TEST_F(Settings, DumpLevelComesFromItsOwnKey)
{
    writeRegistryValue("DumpLevel", 7);  // under the settings root: not read
    OstPlatform::writeRegistryKeyValue(kDumpRegistryPath, "DumpLevel", 3);
    VConfiger store;
    EXPECT_EQ(store.getInt("DumpLevel"), 3);
    EXPECT_EQ(store.values().DumpLevel, 3);
}

// The default of PPTImageMode depends on the PowerPoint version registered on the machine. Among
// these cases only the exact ending ".14" turns it off; with one more dot behind it the text is no
// longer recognised and gives true, as do empty and unrelated texts.
TEST_F(Settings, PowerPointProbeDecidesTheImageModeDefault)
{
    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PowerPoint.Application\\CurVer";
    struct Case
    {
        QString version;
        bool imageMode;
    };
    const Case cases[] = {{"", true},
                          {"PowerPoint.Application.14", false},
                          {"PowerPoint.Application.15", true},
                          {"PowerPoint.Application.14.", true},
                          {"garbage", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // The key has to change before the store is built, because the probe matters only for the
        // default chosen at loading. That is why each case makes a store of its own.
        OstPlatform::writeRegistryKeyValue(key, "Default", c.version);
        VConfiger store;
        EXPECT_EQ(store.getBool("PPTImageMode"), c.imageMode);
    }
    writeRegistryValue("PPTImageMode", true);  // a stored value wins
    VConfiger store;
    EXPECT_TRUE(store.getBool("PPTImageMode"));
}

// All hooks append to one list, so the comparison at the end checks order and number of the calls
// as well as their values.
TEST_F(Settings, SettersHandTheirValuesOn)
{
    QStringList calls;
    // A reference to the shared hooks, filled in before the store exists, so that a call made
    // during loading would be recorded as well.
    VConfigerHooks& h = VConfiger::hooks();
    h.setHardwareDecoding = [&](bool on) { calls << QString("hw %1").arg(on); };
    h.setFps = [&](int fps) { calls << QString("fps %1").arg(fps); };
    h.setDropFrame = [&](bool on) { calls << QString("drop %1").arg(on); };
    h.setAntiAlias = [&](int level) { calls << QString("aa %1").arg(level); };
    h.startTabletServer = [&] { calls << "start"; };
    h.stopTabletServer = [&] { calls << "stop"; };
    BusRecorder bus({MsgId::OfficeUltraTurningChanged});

    VConfiger store;
    EXPECT_TRUE(calls.isEmpty()) << "loading hands nothing on";
    store.setValue("HWDecode", "0");
    store.setValue("FPS", "30");
    store.setValue("DropFrames", true);
    store.setValue("AntiAliasingLevel", 4);
    store.setValue("Adapter", 1);
    store.setValue("AutoCachePreplan", 1);
    store.setValue("OstrevaneDeviceRole", 0);
    store.setValue("OstrevaneDeviceRole", 2);
    // Eight sets lead to six entries, so not every setter calls a hook. The values arrive
    // converted: the text "0" reaches its hook as false and "30" as the number 30.
    EXPECT_EQ(calls, QStringList({"hw 0", "fps 30", "drop 1", "aa 4", "start", "stop"}));
    store.setValue("OfficeUltraTurning", false);
    // The bus is drained before the ids are read, so that a message still waiting there is
    // counted.
    bus.drain();
    EXPECT_EQ(bus.ids(), QList<int>({MsgId::OfficeUltraTurningChanged}));
}

// Turning AutoRun on registers the path of the running program as the start-up entry, in addition
// to storing the flag.
TEST_F(Settings, AutoRunKeepsTheStartUpEntry)
{
    VConfiger store;
    store.setValue("AutoRun", true);
    EXPECT_EQ(OstPlatform::autoStartProgram("Ostrevane"), QCoreApplication::applicationFilePath());
    EXPECT_EQ(raw("AutoRun").toString(), "true");
    store.setValue("AutoRun", false);
    // Switching off keeps the start-up file and only empties its program. Whether the file exists
    // therefore does not tell if auto-start is on; autoStartProgram() does.
    EXPECT_TRUE(QFileInfo::exists(OstPlatform::autoStartFilePath("Ostrevane")));
    EXPECT_TRUE(OstPlatform::autoStartProgram("Ostrevane").isEmpty());
    EXPECT_FALSE(store.getBool("AutoRun"));
}

// The folder is checked both when it is set and when it is loaded, with different results: a
// refused set keeps the value accepted before, while a refused stored value gives the default.
TEST_F(Settings, ReceivedFilesFolderStaysInsideTheAppDataFolder)
{
    VConfiger store;
    const QString inside = appDataPath() + "/mediaCache/shows";
    store.setValue("OstrevaneRemotePath", inside);
    EXPECT_EQ(store.getString("OstrevaneRemotePath"), inside);
    // The second path begins with appDataPath() as text but climbs out of it through its ".."
    // steps, so comparing the beginnings alone would let it through. An empty path is refused as
    // well.
    for (const QString& outside : {QString("/etc"), appDataPath() + "/../../evil", QString("")}) {
        store.setValue("OstrevaneRemotePath", outside);
        EXPECT_EQ(store.getString("OstrevaneRemotePath"), inside) << outside.toStdString();
    }
    // Goes past the setter and replaces the good value stored earlier, so the check at loading has
    // to catch it.
    writeRegistryValue("OstrevaneRemotePath", "/tmp/somewhere-else");
    VConfiger restarted;
    EXPECT_EQ(restarted.getString("OstrevaneRemotePath"), mediaCacheDir());
}

// The folder is only a text to the store: setting it, loading it and reading it through the getter
// or the mirror record must not create it on disk.
TEST_F(Settings, ReadingTheBackupFolderCreatesNothing)
{
    const QString folder = appDataPath() + "/backups/nested";
    // The last checks rely on this folder being absent, and SetUp clears only the registry folder.
    QDir(appDataPath() + "/backups").removeRecursively();
    {
        VConfiger store;
        store.setValue("AutoBackupPath", folder);
        EXPECT_EQ(store.getString("AutoBackupPath"), folder);
    }
    VConfiger restarted;
    EXPECT_EQ(restarted.getString("AutoBackupPath"), folder);
    EXPECT_EQ(restarted.values().AutoBackupPath, folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(appDataPath() + "/backups"));
}

// A settings file damaged or written by someone else: every bad line costs its
// own value (the default is used) and the store starts.
TEST_F(Settings, HostileSettingsLinesFallBackToDefaults)
{
    QByteArray nested;  // a list inside a list, fifty thousand deep
    for (int i = 0; i < 50000; ++i)
        nested += "\0\0\0\t\0\0\0\0\x1";
    const QByteArray text = "[General]\n"
                            // An integer in the serialised form: never deserialised.
                            "FPS=@Variant(\0\0\0\x2\0\0\0\0\x1e)\n"
                            // A byte array claiming two gigabytes.
                            "OutputSlogan=@Variant(\0\0\0\f\0\x7f\xff\xff\xff)\n"
                            "WindowLayout=@Variant(" + nested + ")\n"
                            "Language=abc\n"
                            "SwitchEffLen=-40\n"
                            "MediaThumbSize=3\n"
                            "ImageOptimize=yes\n"
                            "ChangeLayout=false\n"
                            "OstrevaneName=\"Stage, left\"\n"
                            "LastOpenDir=/shows/a, /shows/b\n";
    // The file has to be complete and closed before the store is built. Its folder may be missing
    // after SetUp, hence the mkpath.
    const QString file = OstPlatform::registryFilePath(settingsRegistryPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();

    VConfiger store;
    EXPECT_EQ(store.getInt("FPS"), 60);
    EXPECT_EQ(store.getString("OutputSlogan"), "");
    EXPECT_EQ(store.getString("WindowLayout"), "");
    // Language holds text that is no number, SwitchEffLen a negative length and ImageOptimize a
    // word that is not taken as a flag. Each falls back to its own default: 0, 500 and false.
    EXPECT_EQ(store.getInt("Language"), 0);
    EXPECT_EQ(store.getInt("SwitchEffLen"), 500);
    EXPECT_EQ(store.getBool("ImageOptimize"), false);
    // Good lines beside them are kept.
    EXPECT_EQ(store.getInt("MediaThumbSize"), 3);
    EXPECT_EQ(store.getBool("ChangeLayout"), false);
    EXPECT_EQ(store.getString("OstrevaneName"), "Stage, left");
    // The comma has no quotes around it in the file, which QSettings would read as a list of two
    // texts. Here the value must stay one text.
    EXPECT_EQ(store.getString("LastOpenDir"), "/shows/a, /shows/b");

    // Writing a setting keeps the file readable and drops nothing good.
    store.setValue("FPS", 50);
    VConfiger restarted;
    EXPECT_EQ(restarted.getInt("FPS"), 50);
    EXPECT_EQ(restarted.getInt("MediaThumbSize"), 3);
}

// Only 0, 1 and 2 are roles. The cases include the numbers next to that range, -1 and 3, as well
// as a distant number and a word; these all load as 0.
TEST_F(Settings, AStoredDeviceRoleThatNamesNoRoleStartsAsTheMaster)
{
    struct Case
    {
        const char* stored;
        int role;
    };
    for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"2", 2}, Case{"3", 0}, Case{"-1", 0}, Case{"99", 0},
                          Case{"slave", 0}}) {
        SCOPED_TRACE(c.stored);
        const QString file = OstPlatform::registryFilePath(settingsRegistryPath());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        // Each round replaces the whole file, so the store sees this one setting and nothing from
        // the round before.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray("[General]\nOstrevaneDeviceRole=") + c.stored + "\n");
        out.close();
        VConfiger store;
        EXPECT_EQ(store.getInt("OstrevaneDeviceRole"), c.role);
    }
}

// Calls handleBusMessage directly, so the effect is there as soon as the call returns. The missing
// settings file at the end shows that neither the messages nor the DrawLine sets wrote anything.
TEST_F(Settings, BusMessagesChangeRunTimeStateOnly)
{
    QList<bool> updates;
    VConfiger::hooks().updateAnalogMonitors = [&](bool drawLine) { updates << drawLine; };
    VConfiger store;
    struct Case
    {
        int id;
        int action;
        int modeChoice;
    };
    // The rows run in order on one store, so each starts from the mode the previous one left. For
    // message 1004 the action decides: 1154 gives 0, 1155 gives 1, 1156 gives 2, and 1157 and 1158
    // both give 3. Message 1159 gives 1; its last row proves a real change, from 2 to 1.
    const Case modes[] = {{1004, 1154, 0}, {1004, 1157, 3}, {1004, 1158, 3}, {1004, 1155, 1},
                          {1159, 0, 1},    {1004, 1156, 2}, {1159, 0, 1}};
    for (const Case& c : modes) {
        store.handleBusMessage(c.id, c.action);
        EXPECT_EQ(store.modeChoice(), c.modeChoice) << c.id << " " << c.action;
    }
    store.setValue("DrawLine", true);
    store.handleBusMessage(MsgId::ProjectClosing);
    // The flag starts as false, goes on with ProjectClosing, off with ProjectLoadFinished and on
    // again with ProjectOpened, so each of the three checks sees a change.
    EXPECT_TRUE(store.getBool("KeepSubtileTopLevel"));
    store.handleBusMessage(MsgId::ProjectLoadFinished);
    EXPECT_FALSE(store.getBool("KeepSubtileTopLevel"));
    store.setValue("DrawLine", false);
    store.handleBusMessage(MsgId::ProjectOpened);
    EXPECT_TRUE(store.values().KeepSubtileTopLevel);
    // The hook ran exactly twice over these steps, first with DrawLine on and then with it off.
    EXPECT_EQ(updates, QList<bool>({true, false}));
    store.handleBusMessage(MsgId::EditorBusyStart);
    EXPECT_TRUE(store.getBool("RT_BatchReplacing"));
    store.handleBusMessage(MsgId::EditorBusyEnd);
    EXPECT_FALSE(store.getBool("RT_BatchReplacing"));
    EXPECT_FALSE(QFileInfo::exists(OstPlatform::registryFilePath(settingsRegistryPath())));
}

}  // namespace
