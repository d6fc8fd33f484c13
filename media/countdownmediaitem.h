#pragma once
// The count-down and count-up item: draws the time left (or passed) as text
// into memory images. Each user gets an engine object of its own and keeps its
// own count state, so every placement counts for itself.

#include "media/clockmediaitem.h"

#include <QDateTime>
#include <QHash>
#include <mutex>

#include <functional>
#include <map>

// The count of one placement: its reference time point, the seconds it holds,
// and whether it runs, is paused or waits for a reset.
struct VCountState
{
    QDateTime referenceTime;
    qint64 heldSeconds = 60;
    bool running = false;
    bool paused = false;
    bool resetPending = false;
};

// A user of a count-down item that keeps a count state (the program's
// count-down file item). The state is read and changed only through these,
// under the holder's own lock: the engine's memory-image thread reads and
// advances it while the main thread starts, pauses and resets it.
class VCountStateHolder
{
public:
    virtual ~VCountStateHolder() = default;
    virtual VCountState countState() const = 0;
    // Runs change on the state under the holder's lock.
    virtual void updateCountState(const std::function<void(VCountState&)>& change) = 0;
};

struct st_CountDownMediaStru final : st_MediaInfoStru
{
    struct _CountDownInfo
    {
        QString name;  // as edited; saved as the item's name, not with the settings
        qint64 _timingLength = 60;
        QString _prefixStr;
        QFont font;
        QColor _color;
        QColor _bkgColor;
        int _iWidth = 261;
        int _iHeight = 80;
        bool _bMultiLine = false;
        bool _bCountDown = true;
        QDateTime _strTargetDate;
        QDateTime _strBeginDate;
        bool _bViewMode = true;
        bool _bRelative = true;
        int _iNum = 60;
        int _iUnit = 0;  // 0 seconds, 1 minutes, 2 hours, 3 days
        bool _bDayShow = false;
        bool _bHourShow = false;
        bool _bMinuteShow = false;
        bool _bSecShow = true;

        _CountDownInfo();
        bool operator==(const _CountDownInfo& other) const;
    };

    _CountDownInfo info;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
    static void saveInfo(VDataPack node, const _CountDownInfo& info);
    static void loadInfo(const VDataPack& node, _CountDownInfo& info);
};

class VCountDownMediaItem final : public VCoreFileMediaItemBase, public VMemoryImageProducer
{
    Q_OBJECT
public:
    static constexpr int kCountDownType = 0x40000;
    static constexpr int kCountUpType = 0x400000;
    // How long a picture request waits after drawing (ms).
    static constexpr int kPaceMs = 300;

    // kind 1: count-down, otherwise count-up; name: the item's name (empty: the
    // next free default name of the kind).
    VCountDownMediaItem(const QString& guid, int kind, const QString& name = QString());

    VEngineObject* acquireCore(VCoreMediaUser* user) override;
    using VMediaItemBase::acquireCore;
    using VMediaItemBase::releaseCore;
    void releaseCore(VCoreMediaUser* user, VEngineObject* core) override;
    int openCore(VEngineObject* core) override;
    void onCoreEvent(VEngineObject* core, int code) override;
    void save(VDataPack node) override;
    void produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag) override;

    void applySettings(const st_CountDownMediaStru::_CountDownInfo& settings);
    // The settings with the item's name (main thread: the name is the main thread's).
    st_CountDownMediaStru::_CountDownInfo countInfo() const;
    bool countsDown() const { return m_info->type == kCountDownType; }

    // The text of a count (advances the state's seconds while it runs).
    static QString countText(const st_CountDownMediaStru::_CountDownInfo& settings, VCountState& state,
                             const QDateTime& now);
    // Draws the count into a new picture (the text's own size).
    static QImage drawCount(const st_CountDownMediaStru::_CountDownInfo& settings, const QString& text);

    // "倒计时1" (count-down) or "正计时1" (count-up) when the library holds no
    // item of the kind, else the word and the smallest number no such item is
    // named with.
    static QString defaultCountName(int type);

private:
    // Re-fits the render rects of one object's users to the item's size (main thread).
    void refitUsers(bool first, VEngineObject* core);
    QImage drawForState(VCountState& state) const;
    // The settings a picture is drawn from, without the name (any thread).
    st_CountDownMediaStru::_CountDownInfo drawnSettings() const;
    // Main thread: the record and the placements of one object take the size
    // the engine's thread drew.
    void followDrawnSize(const QSize& size, VEngineObject* core);

    std::shared_ptr<st_CountDownMediaStru> m_record;
    mutable std::mutex m_settingsMutex;  // guards m_settings
    st_CountDownMediaStru::_CountDownInfo m_settings;
    // The picture each engine object was last handed; its pixels stay valid
    // until the next request of that object (the engine copies them after the call).
    std::mutex m_handedMutex;
    std::map<VEngineObject*, QImage> m_handed;
};

// The creator of count-downs and count-ups from a saved "file" node.
VMediaItemBase* createCountDownMediaItem(VDataPack node);
