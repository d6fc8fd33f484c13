#pragma once
// The settings store: every named setting of the program with its getter,
// setter and loader, and whether a value received from a LAN peer may be
// applied to it. Persistent settings live in the settings registry under
// settingsRegistryPath(); run-time settings (names beginning with "RT_", and a
// few others) exist in memory only.

#include <QObject>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

// The mirror record: the values of most settings, read directly by other code.
struct st_ConfigerValuesStru
{
    int DumpLevel = 1;
    bool RealMode = true;
    bool ProgressCountdown = false;
    bool ImageOptimize = false;
    QString AppDataPath;
    QString OutputSlogan;
    int modeChoice = 2;
    bool HWDecode = true;
    int Language = 0;
    int ThumLoadTimeout = 10000;
    bool EnableEditRender = true;
    bool EnableEchoRender = true;
    int FPS = 60;
    int Adapter = 0;
    bool DropFrames = false;
    int AntiAliasingLevel = 0;
    bool AutoRun = false;
    bool AutoLoadProject = false;
    bool KeepSubtileTopLevel = false;
    int Volume = 100;
    bool Mute = false;
    int SwitchEffLen = 500;
    int SwtichEffType = 2;
    bool BlackNoAudio = false;
    bool BlackForbidEdit = true;
    int AudioMode = 0;
    int CanvasEditMode = 1;
    int MediaThumbSize = 1;
    QString WindowLayout;
    bool PPTImageMode = true;
    bool OfficeUltraTurning = true;
    bool AutoCachePreplan = false;
    int ProgramOutputMode = 0;
    bool AutoBackup = true;
    int AutoBackupInterval = 5;
    QString AutoBackupPath;
    bool ChangeLayout = true;
    QString PushStreamAddress;
    QString WeatherServiceAddress;
    bool ProgramSync = false;
    QString LastOpenDir;
    bool ReplaceCopyPlayModeEndMode = false;
    QString OstrevaneName;
    QString OstrevanePassword;
    QString OstrevaneServerName;
    QString OstrevaneServerIp;
    int OstrevaneDeviceRole = 0;
    int PrePlanSysnMode = 0;
    int N2ConnectModeWithR6 = 1;
    QString N2AdapterMacAddressWithR6;
    QString R6OfIpAddressSplitPort;
    QString N2COMNameWithR6;
    int N2BaudRateWithR6 = 7;
    QString OstrevaneRemotePath;
    bool SlaveControlEnable = false;
    bool PrePlanLinkAgeEnable = false;
    bool CouldControlEnable = false;
    bool SyncCommandEnable = true;
    bool enableQuvMode = false;
};

struct SettingEntry
{
    std::function<void(QVariant&)> setter;
    std::function<void()> loader;
    std::function<QVariant()> getter;
    bool canSync = true;
};

// What some settings hand on to other parts of the program. Those parts fill
// in their callables when they are created; an empty callable is skipped.
struct VConfigerHooks
{
    std::function<void(bool)> setHardwareDecoding;  // engine, HWDecode
    std::function<void(int)> setFps;                // engine, FPS
    std::function<void(bool)> setDropFrame;         // engine, DropFrames
    std::function<void(int)> setAntiAlias;          // engine, AntiAliasingLevel
    std::function<void()> startTabletServer;        // tablet server, device role 0
    std::function<void()> stopTabletServer;         // tablet server, other roles
    std::function<void(bool drawLine)> updateAnalogMonitors;  // display manager, project open or close
};

class VConfiger : public QObject
{
    Q_OBJECT
public:
    // The program's store, created on first use and never destroyed.
    static VConfiger* instance();
    static VConfigerHooks& hooks();

    // A store of its own: builds the table, runs every loader in name order
    // and follows the bus. The program uses instance().
    VConfiger();
    ~VConfiger() override;

    bool getBool(const QString& key) const;
    int getInt(const QString& key) const;
    QString getString(const QString& key) const;
    void setValue(const QString& key, QVariant value);
    bool canSync(const QString& key) const;

    st_ConfigerValuesStru& values() { return m_values; }
    int modeChoice() const { return m_values.modeChoice; }
    static void getCanvasMaxSize(int& width, int& height);

    // Every setting name, in name order.
    QStringList keys() const { return m_table.keys(); }

    // What the store does with a bus message (see customEvent).
    void handleBusMessage(int id, int actionId = 0);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildTable();
    template <typename T>
    SettingEntry& addMemory(const char* name, T& field);
    template <typename T>
    SettingEntry& addRegistry(const char* name, T& field, std::function<QVariant()> defaultValue, bool normalised);

    st_ConfigerValuesStru m_values;
    bool RT_Locked = false;
    bool RT_BlackOutput = false;
    bool RT_AutoTesting = false;
    bool RT_OnlySaveUsedMedia = false;
    bool RT_PlayProgQuitBlack = false;
    bool RT_MuteQuitBlack = false;
    bool DrawLine = false;
    bool RT_BatchReplacing = false;
    // The media library shows the busy tip when a preplan call meets a running switch.
    bool RT_PrePlanTipsMode = true;
    bool R6Mode = false;
    bool R6EchoMode = false;
    bool RT_VideoRecording = false;
    bool RT_MousePressInR6Canvas = false;
    QMap<QString, SettingEntry> m_table;
};

// One value directly under settingsRegistryPath(), through a fresh settings object.
QVariant readRegistryValue(const QString& key, const QVariant& defaultValue);
void writeRegistryValue(const QString& key, const QVariant& value);
