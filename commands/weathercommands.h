#pragma once
// The weather kind's commands: adding a weather item under a resource id the
// issuer chose, and handing one its new settings; peers replay both, so the
// same item there gets the same settings. The weather item asks its web
// service and waits for the answer in an event loop: commands arriving
// meanwhile are held until the command has ended, so none of them runs
// inside it.

#include "commands/mediaaddcommands.h"
#include "commands/mediasettingcommands.h"

namespace CmdImpl::Media {

// Resource id (argument 0) and group (argument 1). Result: the item as
// VMediaItemBase* (null when none was made).
class AddWeather : public AddMediaWith2G
{
public:
    enum { Type = 218 };
    using AddMediaWith2G::AddMediaWith2G;
    int typeId() const override { return Type; }
};

// Weather settings; the settings (argument 1) must be there and be what a
// weather item may hold. A key the pack lacks keeps the value a new weather
// item has.
class WeatherSetting : public MediaSettingCommand
{
public:
    enum { Type = 228 };
    using MediaSettingCommand::MediaSettingCommand;
    static QString checkValues(const VDataPack& pack);
    int typeId() const override { return Type; }
};

// The factories by which the two commands are rebuilt when a peer sends them.
void registerWeatherCommands();
// How the commands make a weather item and apply its settings, and the
// weather tool tile's command; run at start-up.
void installWeatherCommands();

}  // namespace CmdImpl::Media
