#pragma once
// Commands that add the clock kinds (digital clock, analogue clock,
// count-down and count-up) to a group of the library under a resource id the
// issuer chose, and that hand new settings to one of them; LAN peers replay
// each under the same ids.

#include "commands/commandpattern.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/simulateclockinfo.h"

class VMediaGroup;
class VMediaItemBase;
class VSimulateClockMediaItem;

namespace CmdImpl::Media {

// The shared base of the generated kinds: resource id (argument 0) and group
// (argument 1). Result: the new item as VMediaItemBase* (null when none).
class AddClockKind : public VCommand
{
public:
    AddClockKind(const QString& resourceId, VMediaGroup* group);
    explicit AddClockKind(VDataPack pack);
    void undo() override {}
    Any result() const override { return Any(m_created); }

protected:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    VMediaItemBase* m_created = nullptr;
};

class AddNumClock final : public AddClockKind
{
public:
    enum { Type = 215 };
    using AddClockKind::AddClockKind;
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    int typeId() const override { return Type; }
};

class AddSimClock final : public AddClockKind
{
public:
    enum { Type = 216 };
    using AddClockKind::AddClockKind;
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    int typeId() const override { return Type; }
};

// A count-down (flag true) or count-up (false); argument 2 is the flag.
class AddTimer final : public AddClockKind
{
public:
    enum { Type = 217 };
    AddTimer(const QString& resourceId, VMediaGroup* group, bool countDown);
    explicit AddTimer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    int typeId() const override { return Type; }

private:
    bool m_countDown = true;
};

// New settings for a digital clock (argument 1: a child with the settings' keys).
class NumClockSetting final : public VCommand
{
public:
    enum { Type = 223 };
    NumClockSetting(VClockMediaItem* item, const st_ClockMediaStru::_ClockInfo& settings);
    explicit NumClockSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VClockMediaItem* m_item = nullptr;
    st_ClockMediaStru::_ClockInfo m_settings = st_ClockMediaStru::_ClockInfo::newClock();
};

// New settings for an analogue clock (argument 1: a child with the record's keys).
class SimClockSetting final : public VCommand
{
public:
    enum { Type = 224 };
    SimClockSetting(VSimulateClockMediaItem* item, const st_SimulateClockMediaStru::_SimulateClockInfo& settings);
    explicit SimClockSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VSimulateClockMediaItem* m_item = nullptr;
    st_SimulateClockMediaStru::_SimulateClockInfo m_settings;
};

// New settings for a count-down or count-up: argument 1 the settings, 2 the
// item's name before the edit, 3 the edited name (so that peers rename too).
// The placements that show the item restart their count.
class TimerSetting final : public VCommand
{
public:
    enum { Type = 234 };
    TimerSetting(VCountDownMediaItem* item, const st_CountDownMediaStru::_CountDownInfo& settings,
                 const QString& previousName);
    explicit TimerSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Child}, {ArgKind::Text}, {ArgKind::Text, false}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VCountDownMediaItem* m_item = nullptr;
    st_CountDownMediaStru::_CountDownInfo m_settings;
    QString m_previousName;
};

// The largest font a peer's clock settings may carry (points).
constexpr qreal kMaxClockFontPoints = 1000;

// Makes tool tiles of the clock kinds run the add commands above.
void installClockCommands();

}  // namespace CmdImpl::Media
