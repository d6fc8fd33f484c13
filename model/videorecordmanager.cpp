/*
 * Fills, saves and restores one settings record. The constructor allocates it and gives it
 * defaults; afterwards resetDefaults and loadFromPack write into that same object, so a pointer
 * handed out by settings() keeps showing the current values. Saving runs the page hook before the
 * record is read, loading runs it after the record is filled.
 */
#include "model/videorecordmanager.h"

#include "core/configer.h"
#include "core/hookledger.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

// Compares all thirteen fields, texts exactly. A field added to the struct also belongs here, in
// resetDefaults, saveToPack and loadFromPack.
bool st_VideoRecordSettings::operator==(const st_VideoRecordSettings& o) const
{
    return name == o.name && path == o.path && size == o.size && customSize == o.customSize
           && visible == o.visible && editable == o.editable && position == o.position
           && recordType == o.recordType && recordRegion == o.recordRegion && videoBitrate == o.videoBitrate
           && fps == o.fps && audioBitrate == o.audioBitrate && audioSampleRate == o.audioSampleRate;
}

QString VVideoRecordManager::recordFolderOf(const QString& saved)
{
    // Earlier versions wrote the default folder with backslashes.
    QString folder = saved;
    // Slashes come first because toNativeSeparators leaves backslashes alone on Unix: D:\a\b
    // becomes D:/a/b there and ends as D:\a\b again on Windows. An empty text stays empty.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::toNativeSeparators(folder);
}

VVideoRecordPageHooks& VVideoRecordManager::pageHooks()
{
    // Built at the first call, so static objects in other source files can reach the hooks
    // whatever their initialisation order.
    static VVideoRecordPageHooks hooks;
    return hooks;
}

VVideoRecordManager* VVideoRecordManager::instance()
{
    static VVideoRecordManager* manager = new VVideoRecordManager;
    return manager;
}

VVideoRecordManager::VVideoRecordManager() : m_settings(std::make_shared<st_VideoRecordSettings>())
{
    resetDefaults();
}

void VVideoRecordManager::resetDefaults()
{
    st_VideoRecordSettings& s = *m_settings;
    s.name = tr("合成");
    // The test below is for a valid value, not a non-empty one: a stored empty text gives an empty
    // path, and the desktop serves only when the lookup returns an invalid QVariant.
    const QVariant folder = readRegistryValue(QStringLiteral("ProjectPath"), QVariant());
    s.path = recordFolderOf(folder.isValid() ? folder.toString()
                                             : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    s.size = QStringLiteral("1920*1080");
    s.customSize = false;
    s.visible = false;
    s.editable = false;
    s.position = QStringLiteral("0,0,1920,1080");
    s.recordType = 0;
    s.recordRegion = 0;
    s.videoBitrate = 5;
    s.fps = 1;
    s.audioBitrate = 1;
    s.audioSampleRate = 3;
}

void VVideoRecordManager::saveToPack(VDataPack node)
{
    // Calling an empty std::function throws, hence the test. Run after the attributes are set, the
    // hook would leave the page's previous values in the node.
    if (const auto& save = pageHooks().saveSettings)
        save();
    else
        qInfo() << "VVideoRecordManager: no video-production page; the record is saved as it stands";
    const st_VideoRecordSettings& s = *m_settings;
    node.setName(QStringLiteral("VideoRecord"));
    node.setAttribute(QStringLiteral("name"), s.name);
    node.setAttribute(QStringLiteral("path"), s.path);
    node.setAttribute(QStringLiteral("visible"), s.visible);
    node.setAttribute(QStringLiteral("editable"), s.editable);
    node.setAttribute(QStringLiteral("customSize"), s.customSize);
    node.setAttribute(QStringLiteral("position"), s.position);
    node.setAttribute(QStringLiteral("recordType"), s.recordType);
    node.setAttribute(QStringLiteral("recordRegion"), s.recordRegion);
    node.setAttribute(QStringLiteral("size"), s.size);
    node.setAttribute(QStringLiteral("videoBitrate"), s.videoBitrate);
    node.setAttribute(QStringLiteral("fps"), s.fps);
    node.setAttribute(QStringLiteral("audioBitrate"), s.audioBitrate);
    node.setAttribute(QStringLiteral("audioSampleRate"), s.audioSampleRate);
}

void VVideoRecordManager::loadFromPack(const VDataPack& node)
{
    st_VideoRecordSettings& s = *m_settings;
    auto text = [&](const char* key) { return node.attribute(QLatin1String(key)).toString(); };
    auto flag = [&](const char* key) { return node.attribute(QLatin1String(key)).toBool(); };
    auto number = [&](const char* key) { return node.attribute(QLatin1String(key)).toInt(); };
    s.name = text("name");
    s.path = recordFolderOf(text("path"));
    s.size = text("size");
    s.visible = flag("visible");
    s.editable = flag("editable");
    s.position = text("position");
    s.recordType = number("recordType");
    s.recordRegion = number("recordRegion");
    s.videoBitrate = number("videoBitrate");
    s.fps = number("fps");
    s.audioBitrate = number("audioBitrate");
    s.audioSampleRate = number("audioSampleRate");
    s.customSize = flag("customSize");
    // Runs last so that the page finds every field already replaced.
    if (const auto& load = pageHooks().loadSettings)
        load();
    else
        qInfo() << "VVideoRecordManager: no video-production page shows the loaded record";
}

// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference pageHooks returns; with plain auto the ledger would get a
// copy instead of the hooks in use.
const VHookGroup kModelVideoRecordHooks("model.videoRecord",
                                        []() -> decltype(auto) { return VVideoRecordManager::pageHooks(); },
                                        OST_HOOK(VVideoRecordPageHooks, saveSettings),
                                        OST_HOOK(VVideoRecordPageHooks, loadSettings));

}  // namespace
