#pragma once
// Commands that hand new settings to a clock kind (digital clock, analogue
// clock, count-down and count-up); LAN peers replay each for the same item.

#include "commands/commandpattern.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/simulateclockinfo.h"

class VSimulateClockMediaItem;

namespace CmdImpl::Media {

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
    VCMD::VOperationNote operationNote() const override;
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
    VCMD::VOperationNote operationNote() const override;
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
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VCountDownMediaItem* m_item = nullptr;
    st_CountDownMediaStru::_CountDownInfo m_settings;
    QString m_previousName;
};

// The largest font a peer's clock settings may carry (points).
constexpr qreal kMaxClockFontPoints = 1000;

// Makes tool tiles of the clock kinds run their add commands.
void installClockCommands();

}  // namespace CmdImpl::Media
