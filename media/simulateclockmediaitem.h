#pragma once
// The analogue clock: a generated media kind showing the local time as a
// clock face. A tick marks the face stale every 500 ms; the engine's next
// picture request then gets a freshly painted face, every other request none
// (the engine keeps the last one).

#include "media/corebases.h"
#include "media/simulateclockinfo.h"

#include <QMap>
#include <mutex>
#include <QVariant>

#include <atomic>

class QTimer;

class VSimulateClockMediaItem final : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x200000;
    static constexpr int kFaceSide = 800;
    static constexpr int kTickMs = 500;

    explicit VSimulateClockMediaItem(const QString& guid);

    // A copy of the settings.
    st_SimulateClockMediaStru::_SimulateClockInfo clockInfo() const;
    // Takes every field; the next tick shows them.
    void applySettings(const st_SimulateClockMediaStru::_SimulateClockInfo& info);
    // Reads the saved clock keys ("s_family" ...).
    void loadClockSettings(const QMap<QString, QVariant>& attributes);

    // A new face when the face is stale or force is set, else a null image.
    QImage currentImage(bool force) const override;
    void save(VDataPack node) override;

    bool isDirty() const { return m_dirty.load(); }

private:
    void onTick();

    mutable std::mutex m_settingsMutex;  // the engine's thread paints from the settings
    st_SimulateClockMediaStru::_SimulateClockInfo m_settings;
    mutable std::atomic<bool> m_dirty{true};
    QTimer* m_tick = nullptr;
};

// The creator of analogue clocks from a saved "file" node.
VMediaItemBase* createSimClockMediaItem(VDataPack node);
