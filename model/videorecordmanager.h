#pragma once
// How the project's last video production was set up, kept in one shared
// record and stored in the project as the node "VideoRecord". The integer
// fields are positions in the video-production page's choice lists, not
// physical values. The video-production page shows and edits the record; its
// start-up wiring fills the two page hooks so that a save takes the page's
// current values first and a load shows the loaded ones.

#include "core/datapack.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct st_VideoRecordSettings
{
    QString name;
    QString path;
    QString size;      // "width*height"
    bool customSize = false;
    bool visible = false;
    bool editable = false;
    QString position;  // "x,y,width,height"
    int recordType = 0;
    int recordRegion = 0;
    int videoBitrate = 0;
    int fps = 0;
    int audioBitrate = 0;
    int audioSampleRate = 0;

    bool operator==(const st_VideoRecordSettings& o) const;
    bool operator!=(const st_VideoRecordSettings& o) const { return !(*this == o); }
};

struct VVideoRecordPageHooks
{
    std::function<void()> saveSettings;  // the page stores its current values into the record
    std::function<void()> loadSettings;  // the page shows the record
};

class VVideoRecordManager : public QObject
{
    Q_OBJECT
public:
    // Created on first use and living until exit.
    static VVideoRecordManager* instance();

    std::shared_ptr<st_VideoRecordSettings> settings() const { return m_settings; }
    // Filled at start-up by the layer that holds the page.
    static VVideoRecordPageHooks& pageHooks();

    // Name "合成", the "ProjectPath" folder (else the desktop) with this
    // platform's separators, 1920*1080 at 0,0, rates 5, 1, 1, 3, every flag off.
    void resetDefaults();
    // A saved record folder in this platform's form (files of earlier
    // versions hold it with backslashes).
    static QString recordFolderOf(const QString& saved);
    // Takes the page's current values, then writes node as "VideoRecord".
    void saveToPack(VDataPack node);
    // Reads node (a missing key gives the empty value of its field), then
    // lets the page show it.
    void loadFromPack(const VDataPack& node);

private:
    VVideoRecordManager();

    std::shared_ptr<st_VideoRecordSettings> m_settings;
};
