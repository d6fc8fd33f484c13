/*
 * Keeps the program's settings in a table that maps a name to a getter and, where the setting has
 * them, a loader, a setter and a sync flag. The constructor builds the table, runs the loaders and
 * only then subscribes to the bus, so messages meet loaded values. The typed getters and setValue
 * go through the table; the closures there read and write plain fields, and for stored settings
 * also the registry. Some setters then call a hook so that another part of the program follows the
 * change. Bus messages change a few fields directly, without passing through a setter.
 */
#include "core/configer.h"

#include "core/appfolders.h"
#include "core/hookledger.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/startuptables.h"
#include "platform/autostart.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr char kPowerPointVersionKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\PowerPoint.Application\\CurVer";
constexpr char kRunKeyEntry[] = "Ostrevane";

// Defaults of the network-address settings: private-network addresses.
constexpr char kDefaultPushStreamAddress[] = "rtmp://192.168.1.100/live/test";
// The weather web service the weather items ask; the operator sets the real one.
constexpr char kDefaultWeatherServiceAddress[] = "http://localhost:8990/";
constexpr char kDefaultServerIp[] = "192.168.1.100";
constexpr char kDefaultR6Address[] = "192.168.0.10:8080";
constexpr char kDefaultDeviceName[] = "OstrevaneServer";

// The lenient conversion, used by setters and for defaults: a text that is no number becomes 0.
// Values read from the registry go through the strict checkedValue instead, so that a damaged
// entry can be told from a real 0 or false.
template <typename T>
T fromVariant(const QVariant& v);
template <>
bool fromVariant<bool>(const QVariant& v) { return v.toBool(); }
template <>
int fromVariant<int>(const QVariant& v) { return v.toInt(); }
template <>
QString fromVariant<QString>(const QVariant& v) { return v.toString(); }

// A stored value of the setting's own type, or nothing when it does not hold one.
template <typename T>
std::optional<T> checkedValue(const QVariant& v);
// Accepts a real bool or one of four words, after trimming and lowering: " TRUE " gives true and
// "0" gives false. A text such as "yes", or a value of a number type, gives nothing, and the
// loader then takes the default.
template <>
std::optional<bool> checkedValue<bool>(const QVariant& v)
{
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.userType() == QMetaType::QString ? v.toString().trimmed().toLower() : QString();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}
template <>
std::optional<int> checkedValue<int>(const QVariant& v)
{
    // A number may come back from the store as text: " 60 " gives 60, while "60.5", an empty text
    // or a bool gives nothing.
    if (v.userType() == QMetaType::Int)
        return v.toInt();
    if (v.userType() != QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
// Every stored number is a count, a choice or a length: none is negative,
// and the frame rate stays within what a display can show.
bool inRange(const QString& key, int value)
{
    if (key == "FPS")
        return value >= 1 && value <= 240;
    // Roles are a closed set, so the check is left to isOstrevaneRole and not to a numeric limit
    // kept here.
    if (key == "OstrevaneDeviceRole")
        return isOstrevaneRole(value);
    return value >= 0;
}
// The loader template calls inRange for each field type. Flags and texts have no limits, and these
// overloads let the same template serve them.
bool inRange(const QString&, bool) { return true; }
bool inRange(const QString&, const QString&) { return true; }

// A list of "Hall 1" and "Hall 2" comes back as the single text "Hall 1, Hall 2". A number or a
// bool is refused, not turned into text.
template <>
std::optional<QString> checkedValue<QString>(const QVariant& v)
{
    // A text with unquoted commas is stored as a list by the settings layout.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(", ");
    if (v.userType() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

// PowerPoint 2010 (version 14) shows documents live by default; every other
// version, and no PowerPoint at all, as page images.
bool powerPointImageModeDefault()
{
    const QString version =
        OstPlatform::readRegistryKeyValue(kPowerPointVersionKey, "Default").toString();
    if (version.isEmpty())
        return true;
    // The version is the part after the last dot: "PowerPoint.Application.14" gives 14 and so
    // false, and an ending of 16 gives true. An ending that is no number converts to 0 and so also
    // selects page images.
    return version.split('.').last().toInt() != 14;
}

}  // namespace

QVariant readRegistryValue(const QString& key, const QVariant& defaultValue)
{
    return OstPlatform::readRegistryKeyValue(settingsRegistryPath(), key, defaultValue);
}

void writeRegistryValue(const QString& key, const QVariant& value)
{
    OstPlatform::writeRegistryKeyValue(settingsRegistryPath(), key, value);
}

// The store is built at the first call, once even when several threads ask together. Code that the
// constructor runs must not call instance(): the once flag would still be in progress and the call
// could not return.
VConfiger* VConfiger::instance()
{
    static std::once_flag once;
    static VConfiger* store = nullptr;
    std::call_once(once, [] { store = new VConfiger; });
    return store;
}

// The hooks live apart from the store, so they can be installed before the store exists and
// without causing it to load.
VConfigerHooks& VConfiger::hooks()
{
    static VConfigerHooks h;
    return h;
}

VConfiger::VConfiger()
{
    buildTable();
    // Loaders in ascending name order, each from a copy of its entry.
    for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
        const SettingEntry entry = it.value();
        // Settings kept in memory alone mostly have no loader and start with the value their field
        // was given.
        if (entry.loader)
            entry.loader();
    }
    // The engine delivers these messages as events to customEvent. An id handled in
    // handleBusMessage must also be listed here, or its case is not reached through the
    // subscription.
    for (int id : {int(MsgId::UiActionTriggered), int(MsgId::ProjectLoadFinished), int(MsgId::ProjectClosing),
                   int(MsgId::ProjectOpened), int(MsgId::EditorBusyStart), int(MsgId::EditorBusyEnd)})
        VMsgEngine::instance()->subscribe(this, id);
}

VConfiger::~VConfiger()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

// An unknown name or an entry without a getter gives false. Other types are converted: asked for
// "FPS" with 60 stored, this returns true.
bool VConfiger::getBool(const QString& key) const
{
    const auto it = m_table.constFind(key);
    if (it == m_table.cend() || !it->getter)
        return false;
    QVariant v = it->getter();
    if (v.userType() == QMetaType::Bool)
        return v.toBool();
    return v.convert(QMetaType::Bool) && v.toBool();
}

int VConfiger::getInt(const QString& key) const
{
    const auto it = m_table.constFind(key);
    if (it == m_table.cend() || !it->getter)
        return 0;
    const QVariant v = it->getter();
    if (v.userType() == QMetaType::Int)
        return v.toInt();
    bool ok = false;
    // Text is parsed and a bool counts as 0 or 1; where the conversion fails the result is 0, so a
    // caller cannot tell a failure from a stored 0.
    const int value = v.toInt(&ok);
    return ok ? value : 0;
}

QString VConfiger::getString(const QString& key) const
{
    const auto it = m_table.constFind(key);
    if (it == m_table.cend() || !it->getter)
        return {};
    QVariant v = it->getter();
    if (v.userType() == QMetaType::QString)
        return v.toString();
    return v.convert(QMetaType::QString) ? v.toString() : QString();
}

// An unknown name is ignored, and so is an entry without a setter, such as "DumpLevel" or
// "AppDataPath", which makes those two read-only. The value is taken by copy because setters
// receive it by non-const reference.
void VConfiger::setValue(const QString& key, QVariant value)
{
    const auto it = m_table.constFind(key);
    if (it == m_table.cend() || !it->setter)
        return;
    it->setter(value);
}

// A name that is not in the table answers true; setValue then ignores that name anyway.
bool VConfiger::canSync(const QString& key) const
{
    const auto it = m_table.constFind(key);
    return it == m_table.cend() || it->canSync;
}

void VConfiger::getCanvasMaxSize(int& width, int& height)
{
    width = 49920;
    height = 27904;
}

void VConfiger::handleBusMessage(int id, int actionId)
{
    switch (id) {
    case MsgId::UiActionTriggered:
        // Four neighbouring action ids map to the choices 0 to 3: action 1156 gives 2. Other
        // actions leave the choice alone.
        if (actionId >= 1154 && actionId <= 1157)
            m_values.modeChoice = actionId - 1154;
        break;
    case MsgId::ProjectClosing:
    case MsgId::ProjectOpened: {
        m_values.KeepSubtileTopLevel = true;
        const bool drawLine = getBool("DrawLine");
        // The hook may not be installed, and calling an empty function would throw.
        if (hooks().updateAnalogMonitors)
            hooks().updateAnalogMonitors(drawLine);
        break;
    }
    case MsgId::ProjectLoadFinished:
        m_values.modeChoice = 1;
        m_values.KeepSubtileTopLevel = false;
        break;
    case MsgId::EditorBusyStart:
        // A flag, not a count: the first end message clears it, however many start messages came
        // before.
        RT_BatchReplacing = true;
        break;
    case MsgId::EditorBusyEnd:
        RT_BatchReplacing = false;
        break;
    default:
        break;
    }
}

void VConfiger::customEvent(QEvent* event)
{
    // The engine's message id is the event type itself, so it needs no lookup.
    const int id = int(event->type());
    int actionId = 0;
    // Only this message has its payload read. The others pass on the action id 0, which
    // handleBusMessage does not look at for them.
    if (id == MsgId::UiActionTriggered) {
        try {
            actionId = VMsgEngine::anyData(MsgId::UiActionTriggered, event);
        } catch (const Any::bad_cast_exception&) {
            return;  // not an action id: nothing to react to
        }
    }
    handleBusMessage(id, actionId);
}

// Makes an entry that reads and writes the field alone, with nothing stored. The closures keep the
// field's address, so the field must live as long as the entry. The returned reference lets the
// caller add a loader or replace the setter.
template <typename T>
SettingEntry& VConfiger::addMemory(const char* name, T& field)
{
    SettingEntry& e = m_table[name];
    T* f = &field;
    e.getter = [f] { return QVariant::fromValue(*f); };
    e.setter = [f](QVariant& v) { *f = fromVariant<T>(v); };
    return e;
}

// Extends the memory entry with a loader and a setter that also writes the registry. With
// normalised set, the setter writes the field's converted value; without it, the caller's value
// goes out as it came. A text "50" for a raw number thus sets the field to 50 but is stored as
// text, which checkedValue<int> reads back.
template <typename T>
SettingEntry& VConfiger::addRegistry(const char* name, T& field, std::function<QVariant()> defaultValue,
                                     bool normalised)
{
    SettingEntry& e = addMemory(name, field);
    T* f = &field;
    const QString key = name;
    e.loader = [f, key, defaultValue] {
        const QVariant fallback = defaultValue();
        // The invalid default tells a missing entry, which takes the fallback silently, from a
        // stored one that is unusable and is worth a warning.
        const QVariant stored = readRegistryValue(key, QVariant());
        std::optional<T> value;
        if (stored.isValid()) {
            value = checkedValue<T>(stored);
            // A stored "500" for "FPS" parses but lies above 240, so it is discarded and the field
            // gets 60. The registry keeps its old text, since a loader does not write.
            if (value && !inRange(key, *value))
                value.reset();
            // The message names the setting but not its value, because passwords and the link
            // secret pass through this loader too.
            if (!value)
                qWarning("setting %s: stored value is not of its type or out of range; the default is used", qPrintable(key));
        }
        *f = value ? *value : fromVariant<T>(fallback);
    };
    e.setter = [f, key, normalised](QVariant& v) {
        *f = fromVariant<T>(v);
        writeRegistryValue(key, normalised ? QVariant::fromValue(*f) : v);
    };
    return e;
}

namespace {
// Wraps a constant as a function, so that fixed defaults and those worked out at load time, such
// as a folder path, take the same form.
template <typename T>
std::function<QVariant()> fixed(T value)
{
    return [value] { return QVariant::fromValue(value); };
}
}  // namespace

// Later steps build on earlier ones: a wrapper copies the setter or loader that addRegistry has
// just made, and the loop at the end needs the entries in place. That loop indexes by name, so a
// misspelt name would add an empty entry and leave the intended one unmarked.
void VConfiger::buildTable()
{
    // v is another name for the member, so closures that capture it stay valid after this method
    // has returned.
    st_ConfigerValuesStru& v = m_values;
    constexpr bool raw = false;
    constexpr bool normalised = true;

    // 1 crash-dump level: its own key, never written by the store.
    {
        SettingEntry& e = m_table["DumpLevel"];
        e.getter = [&v] { return QVariant(v.DumpLevel); };
        e.loader = [&v] {
            v.DumpLevel = OstPlatform::readRegistryKeyValue(kDumpRegistryPath, "DumpLevel", 1).toInt();
        };
    }
    // The loader sets the mode to true at each start, so a change made through the setter lasts
    // for this run only.
    addMemory("RealMode", v.RealMode).loader = [&v] { v.RealMode = true; };
    addMemory("R6Mode", R6Mode);
    addMemory("R6EchoMode", R6EchoMode);
    addMemory("RT_VideoRecording", RT_VideoRecording);
    addMemory("RT_MousePressInR6Canvas", RT_MousePressInR6Canvas);
    addRegistry("ProgressCountdown", v.ProgressCountdown, fixed(false), raw);
    addRegistry("OutputSlogan", v.OutputSlogan, fixed(QString()), raw);
    addRegistry("ImageOptimize", v.ImageOptimize, fixed(false), raw);
    {
        SettingEntry& e = addRegistry("HWDecode", v.HWDecode, fixed(true), raw);
        // The plain setter is copied before it is replaced, then called first, so the hook gets
        // the converted value the field now holds. The loader does not call the hook: a value read
        // at start-up has to be fetched by whoever needs it. The other setters that wrap a hook
        // follow the same pattern.
        auto store = e.setter;
        e.setter = [store, &v](QVariant& value) {
            store(value);
            if (auto call = hooks().setHardwareDecoding)
                call(v.HWDecode);
        };
    }
    {
        SettingEntry& e = m_table["AppDataPath"];
        e.getter = [&v] { return QVariant(v.AppDataPath); };
        e.loader = [&v] {
            v.AppDataPath = appDataPath();
            const QString thumbs = v.AppDataPath + "/thumb";
            // mkdir makes only the last level, so the application data folder itself must already
            // exist.
            if (!QFileInfo::exists(thumbs))
                QDir().mkdir(thumbs);
        };
    }
    addMemory("EnableEditRender", v.EnableEditRender);
    addMemory("EnableEchoRender", v.EnableEchoRender);
    addRegistry("Language", v.Language, fixed(0), raw);
    addMemory("ThumLoadTimeout", v.ThumLoadTimeout);
    {
        SettingEntry& e = addRegistry("FPS", v.FPS, fixed(60), raw);
        auto store = e.setter;
        e.setter = [store, &v](QVariant& value) {
            store(value);
            // The hook receives the field, not the caller's value: a text "50" arrives as the
            // number 50.
            if (auto call = hooks().setFps)
                call(v.FPS);
        };
    }
    {
        SettingEntry& e = addRegistry("DropFrames", v.DropFrames, fixed(false), raw);
        auto store = e.setter;
        e.setter = [store, &v](QVariant& value) {
            store(value);
            if (auto call = hooks().setDropFrame)
                call(v.DropFrames);
        };
    }
    addRegistry("Adapter", v.Adapter, fixed(0), raw);
    {
        SettingEntry& e = addRegistry("AntiAliasingLevel", v.AntiAliasingLevel, fixed(0), raw);
        auto store = e.setter;
        e.setter = [store, &v](QVariant& value) {
            store(value);
            if (auto call = hooks().setAntiAlias)
                call(v.AntiAliasingLevel);
        };
    }
    addRegistry("AutoLoadProject", v.AutoLoadProject, fixed(false), raw);
    {
        SettingEntry& e = addRegistry("AutoRun", v.AutoRun, fixed(false), raw);
        // Replaces the stored setter outright, so it must set the field and write the registry
        // itself. The loader does not touch the start-up entry; that changes only when the setting
        // is set.
        e.setter = [&v](QVariant& value) {
            v.AutoRun = value.toBool();
            // Switched off, the entry stays but starts nothing.
            const QString program = v.AutoRun ? QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
                                              : QString();
            OstPlatform::setAutoStartEntry(kRunKeyEntry, program);
            writeRegistryValue("AutoRun", value);
        };
    }
    addMemory("Volume", v.Volume);
    addMemory("Mute", v.Mute);
    addRegistry("BlackNoAudio", v.BlackNoAudio, fixed(false), normalised);
    addRegistry("BlackForbidEdit", v.BlackForbidEdit, fixed(true), normalised);
    addRegistry("CanvasEditMode", v.CanvasEditMode, fixed(1), normalised);
    // Not stored: the project messages handled in handleBusMessage switch this one on and off
    // during the run.
    addMemory("KeepSubtileTopLevel", v.KeepSubtileTopLevel);
    addRegistry("AudioMode", v.AudioMode, fixed(0), raw);
    addRegistry("SwtichEffType", v.SwtichEffType, fixed(2), raw);
    addRegistry("SwitchEffLen", v.SwitchEffLen, fixed(500), raw);
    addRegistry("MediaThumbSize", v.MediaThumbSize, fixed(1), raw);
    addRegistry("WindowLayout", v.WindowLayout, fixed(QString()), raw);
    // The default is worked out when the loader runs, so it follows the PowerPoint found at that
    // start until the operator stores a choice.
    addRegistry("PPTImageMode", v.PPTImageMode, [] { return QVariant(powerPointImageModeDefault()); }, raw);
    addRegistry("ChangeLayout", v.ChangeLayout, fixed(true), raw);
    {
        SettingEntry& e = addRegistry("OfficeUltraTurning", v.OfficeUltraTurning, fixed(true), normalised);
        auto store = e.setter;
        e.setter = [store](QVariant& value) {
            store(value);
            // Posted after the value is stored, so a receiver that reads the setting finds the new
            // one. It goes out even when the value has not changed.
            VMsgEngine::instance()->postMessage(MsgId::OfficeUltraTurningChanged, true);
        };
    }
    // Kept as stored; a preplan's media are opened when the preplan is
    // pre-opened for its switch, and nothing opens them ahead of that.
    addRegistry("AutoCachePreplan", v.AutoCachePreplan, fixed(false), raw);
    addRegistry("ProgramOutputMode", v.ProgramOutputMode, fixed(0), raw);
    addRegistry("AutoBackup", v.AutoBackup, fixed(true), raw);
    {
        SettingEntry& e = addRegistry("AutoBackupInterval", v.AutoBackupInterval, fixed(5), raw);
        // The general range check lets 0 through, but an interval needs at least 1. A stored 0 is
        // loaded and then raised to 5 here; a stored -3 is already refused by inRange and becomes
        // the default 5.
        auto load = e.loader;
        e.loader = [load, &v] {
            load();
            if (v.AutoBackupInterval < 1)
                v.AutoBackupInterval = 5;
        };
    }
    {
        // Reading the folder creates nothing; the backup writer makes it when it writes.
        addRegistry("AutoBackupPath", v.AutoBackupPath, [] { return QVariant(backupDir()); }, raw);
    }
    addRegistry("PushStreamAddress", v.PushStreamAddress, fixed(QString(kDefaultPushStreamAddress)), raw);
    addRegistry("WeatherServiceAddress", v.WeatherServiceAddress, fixed(QString(kDefaultWeatherServiceAddress)), raw);
    // The loader is replaced, so a stored value is not read back: each start begins with false,
    // although the setter still writes the registry.
    addRegistry("ProgramSync", v.ProgramSync, fixed(false), raw).loader = [&v] { v.ProgramSync = false; };
    addRegistry("LastOpenDir", v.LastOpenDir, [] { return QVariant(documentsPath()); }, raw);
    addRegistry("OstrevaneName", v.OstrevaneName, fixed(QString(kDefaultDeviceName)), raw);
    // Kept as text because this host also presents it to its master; the
    // registry file is readable by the user alone, and it is never logged.
    // There is no built-in password: none is set until the operator sets one.
    addRegistry("OstrevanePassword", v.OstrevanePassword, fixed(QString()), raw);
    // The LAN link's shared secret has no default: the operator sets it on
    // every machine of the group. Like the password it lives in the user's
    // private registry file, is never logged and is never taken from a peer.
    {
        // Nothing else reads the secret: it is held by its entry alone.
        auto secret = std::make_shared<QString>();
        // addRegistry keeps only the bare address of the text, so something must own it.
        SettingEntry& e = addRegistry("LanLinkSecret", *secret, fixed(QString()), raw);
        // The getter holds the shared pointer, which keeps the text alive as long as the entry;
        // the loader and the setter rely on that. Replacing this getter without keeping the
        // pointer would leave them with a dead address.
        e.getter = [secret, get = e.getter] { return get(); };
    }
    {
        // The update server's https base address; no server is built in, and
        // while none is set the update check says so.
        auto server = std::make_shared<QString>();
        SettingEntry& e = addRegistry("UpdateServer", *server, fixed(QString()), raw);
        // The same ownership as for the secret: the text lives through this capture.
        e.getter = [server, get = e.getter] { return get(); };
    }
    {
        SettingEntry& e = addRegistry("OstrevaneDeviceRole", v.OstrevaneDeviceRole, fixed(0), raw);
        auto store = e.setter;
        e.setter = [store, &v](QVariant& value) {
            store(value);
            const bool master = v.OstrevaneDeviceRole == OstrevaneRole_Master;
            // Setting the role to master starts the tablet server, and any other role stops it.
            // The call is made at each set, even with an unchanged role, so both hooks must bear
            // being called again.
            auto call = master ? hooks().startTabletServer : hooks().stopTabletServer;
            if (call)
                call();
        };
    }
    addRegistry("OstrevaneServerIp", v.OstrevaneServerIp, fixed(QString(kDefaultServerIp)), raw);
    addRegistry("OstrevaneServerName", v.OstrevaneServerName, fixed(QString(kDefaultDeviceName)), raw);
    addRegistry("PrePlanSysnMode", v.PrePlanSysnMode, fixed(0), raw);
    addRegistry("N2ConnectModeWithR6", v.N2ConnectModeWithR6, fixed(1), raw);
    addRegistry("N2AdapterMacAddressWithR6", v.N2AdapterMacAddressWithR6,
                [] { return QVariant(VConfiger::tr("无效Mac地址")); }, raw);
    addRegistry("R6OfIpAddressSplitPort", v.R6OfIpAddressSplitPort, fixed(QString(kDefaultR6Address)), raw);
    addRegistry("N2COMNameWithR6", v.N2COMNameWithR6, [] { return QVariant(QObject::tr("无")); }, raw);
    addRegistry("N2BaudRateWithR6", v.N2BaudRateWithR6, fixed(7), raw);
    addRegistry("ReplaceCopyPlayModeEndMode", v.ReplaceCopyPlayModeEndMode, fixed(false), normalised);
    {
        // Received media are written here: it stays inside the application data folder.
        SettingEntry& e = addRegistry("OstrevaneRemotePath", v.OstrevaneRemotePath,
                                      [] { return QVariant(mediaCacheDir()); }, normalised);
        auto load = e.loader;
        e.loader = [load, &v] {
            load();
            // A stored path outside the application data folder is replaced in the field only; the
            // registry keeps it, and the check is repeated at the next start.
            if (!isInsideAppData(v.OstrevaneRemotePath))
                v.OstrevaneRemotePath = mediaCacheDir();
        };
        auto store = e.setter;
        e.setter = [store](QVariant& value) {
            // A path outside the folder is dropped without a message: the field and the registry
            // both keep their earlier value.
            if (isInsideAppData(value.toString()))
                store(value);
        };
    }
    // These flags describe the current run: they are not read from the registry at start-up and
    // not written back when set.
    addMemory("RT_BlackOutput", RT_BlackOutput);
    addMemory("DrawLine", DrawLine);
    addMemory("RT_AutoTesting", RT_AutoTesting);
    addMemory("RT_OnlySaveUsedMedia", RT_OnlySaveUsedMedia);
    addMemory("RT_Locked", RT_Locked);
    addMemory("RT_PlayProgQuitBlack", RT_PlayProgQuitBlack);
    addMemory("RT_MuteQuitBlack", RT_MuteQuitBlack);
    addMemory("RT_BatchReplacing", RT_BatchReplacing);
    addMemory("RT_PrePlanTipsMode", RT_PrePlanTipsMode);
    // The master's link to its backup, kept with the other settings.
    addRegistry("SlaveControlEnable", v.SlaveControlEnable, fixed(false), normalised);
    addRegistry("PrePlanLinkAgeEnable", v.PrePlanLinkAgeEnable, fixed(false), normalised);
    addRegistry("CouldControlEnable", v.CouldControlEnable, fixed(false), normalised);
    addRegistry("SyncCommandEnable", v.SyncCommandEnable, fixed(true), normalised);
    addRegistry("enableQuvMode", v.enableQuvMode, fixed(false), normalised);

    // Values from a LAN peer are not applied to these: engine and local
    // rendering set-up, local folders and addresses, identity and password,
    // and what a peer must not switch on this host (start-up entry, folder of
    // received files, tablet server, processor link).
    for (const char* name :
         {"HWDecode", "EnableEditRender", "EnableEchoRender", "FPS", "DropFrames", "Adapter", "AntiAliasingLevel",
          "AutoBackupPath", "PushStreamAddress", "WeatherServiceAddress", "LastOpenDir", "OstrevaneName", "OstrevanePassword", "LanLinkSecret", "UpdateServer",
          "OstrevaneDeviceRole", "OstrevaneServerIp", "OstrevaneServerName", "SlaveControlEnable", "PrePlanSysnMode",
          "AutoRun", "OstrevaneRemotePath", "CouldControlEnable", "N2ConnectModeWithR6",
          "N2AdapterMacAddressWithR6", "R6OfIpAddressSplitPort", "N2COMNameWithR6", "N2BaudRateWithR6"})
        m_table[name].canSync = false;
}


// The hooks above, in the hook ledger.
namespace {

// The lambda returns decltype(auto) so that the ledger gets a reference to the hooks themselves;
// plain auto would hand it a copy. The list names each hook used in this store, and a new hook
// needs its own line here.
const VHookGroup kCoreConfigerHooks(
    "core.configer",
    []() -> decltype(auto) { return VConfiger::hooks(); },
    OST_HOOK(VConfigerHooks, setHardwareDecoding),
    OST_HOOK(VConfigerHooks, setFps),
    OST_HOOK(VConfigerHooks, setDropFrame),
    OST_HOOK(VConfigerHooks, setAntiAlias),
    OST_HOOK(VConfigerHooks, startTabletServer),
    OST_HOOK(VConfigerHooks, stopTabletServer),
    OST_HOOK(VConfigerHooks, updateAnalogMonitors));

}  // namespace
